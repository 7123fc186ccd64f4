#include "ide/terminal/ui/inspectortree.h"

#include "common/htmltext.h"
#include "common/ui/cellspan.h"
#include "common/ui/htmldelegate.h"
#include "logs/packetinspector.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <array>

namespace {

// Row data kept on column 0: whether the row's texts are markup, and its fixed height (0: the font's).
constexpr int kHtmlRole = Qt::UserRole + 0x5A1;
constexpr int kHeightRole = Qt::UserRole + 0x5A2;

constexpr int kColumns = TInspectorRow::CellCount;

QFont GridFont(const QFont& base) {
    // The grids line their digits up in columns: a fixed-pitch face, 9 points.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(9);
    f.setBold(false);
    f.setStyleStrategy(base.styleStrategy());
    return f;
}

// The cell that draws over column `index`: the nearest cell to its left (or itself) that starts a
// text and whose span reaches it; the column itself where none does.
QModelIndex SpanOwner(const QModelIndex& index, int& span) {
    for (int c = index.column(); c >= 0; --c) {
        const QModelIndex cell = index.siblingAtColumn(c);
        const QVariant s = cell.data(CellSpanRole);
        if (!s.isValid() && cell.data(Qt::DisplayRole).toString().isEmpty())
            continue;
        span = std::max(1, s.toInt());
        if (c + span > index.column())
            return cell;
        break;
    }
    span = 1;
    return index;
}

bool IsHtml(const QModelIndex& index) {
    return index.siblingAtColumn(0).data(kHtmlRole).toBool();
}

// The width a cell's text needs in its font, with the item's text margins; markup is measured as
// its plain text, in bold where the markup has any (a few pixels more than a mix needs, never less).
int TextWidth(const QString& text, bool html, const QFont& font, const QStyle* style, const QWidget* widget) {
    if (text.isEmpty())
        return 0;
    const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1) + 2;
    if (!html)
        return QFontMetrics(font).horizontalAdvance(text) + margin;
    QFont f = font;
    if (text.contains(QLatin1String("<B>"), Qt::CaseInsensitive))
        f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(HTMLToText(text)) + margin;
}

void AddItem(QTreeWidget& tree, QTreeWidgetItem* parent, const TInspectorRow& row, const QFont& grid) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
    QFont font = row.Monospace ? grid : tree.font();
    if (row.Bold)
        font.setBold(true);
    for (int c = 0; c < kColumns; ++c) {
        if (!row.Cells[size_t(c)].isEmpty())
            item->setText(c, row.Cells[size_t(c)]);
        if (row.Spans[size_t(c)] > 0)
            item->setData(c, CellSpanRole, int(row.Spans[size_t(c)]));
        const int32_t color =
            row.CellColors[size_t(c)] != TInspectorRow::NoColor ? row.CellColors[size_t(c)] : row.Color;
        if (color != TInspectorRow::NoColor)
            item->setBackground(c, QColor(QRgb(uint32_t(color) | 0xFF000000u)));
        if (row.Monospace || row.Bold) {
            item->setFont(c, font);
            item->setForeground(c, row.Bold ? QColor(Qt::white) : QColor(Qt::black));
        }
    }
    item->setData(0, kHtmlRole, row.Html);
    if (row.Height > 0)
        item->setData(0, kHeightRole, row.Height);
    item->setToolTip(0, row.Hint);
    item->setDisabled(!row.Enabled);
    for (const TInspectorRow& child : row.Children)
        AddItem(tree, item, child, grid);
    item->setExpanded(row.Expanded);
}

struct TNeed {
    int Column;
    int Span;
    int Width;
};

void CollectNeeds(const QTreeWidget& tree, QTreeWidgetItem* item, int depth, std::vector<TNeed>& needs) {
    const bool html = item->data(0, kHtmlRole).toBool();
    const int indent = tree.indentation() * (depth + (tree.rootIsDecorated() ? 1 : 0));
    for (int c = 0; c < kColumns; ++c) {
        const QString text = item->text(c);
        if (text.isEmpty())
            continue;
        const QVariant f = item->data(c, Qt::FontRole);
        const QFont font = f.isValid() ? f.value<QFont>() : tree.font();
        const int span = std::clamp(item->data(c, CellSpanRole).toInt(), 1, kColumns - c);
        needs.push_back({c, span, TextWidth(text, html, font, tree.style(), &tree) + (c == 0 ? indent : 0)});
    }
    for (int i = 0; i < item->childCount(); ++i)
        CollectNeeds(tree, item->child(i), depth + 1, needs);
}

// Every column as wide as the cells that end in it need: single columns first, then the cells
// spread over several, each adding what its columns still lack to the last of them. Columns 7 to 9
// start from the widths the inspector asks for (its name span and labels).
void FitColumns(QTreeWidget& tree, const TPacketInspector& inspector) {
    std::vector<TNeed> needs;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        CollectNeeds(tree, tree.topLevelItem(i), 0, needs);
    std::stable_sort(needs.begin(), needs.end(),
                     [](const TNeed& a, const TNeed& b) { return a.Span < b.Span; });
    std::array<int, kColumns> widths{};
    for (int c = 7; c < kColumns; ++c)
        widths[size_t(c)] = inspector.ColumnWidth(c);
    widths[9] = std::max(widths[9], inspector.NameSpanWidth() - widths[7] - widths[8]);
    for (const TNeed& n : needs) {
        int sum = 0;
        for (int c = n.Column; c < n.Column + n.Span; ++c)
            sum += widths[size_t(c)];
        if (n.Width > sum)
            widths[size_t(n.Column + n.Span - 1)] += n.Width - sum;
    }
    for (int c = 0; c < kColumns; ++c)
        tree.setColumnWidth(c, widths[size_t(c)]);
}

} // namespace

void TInspectorDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Texts are laid out whole; the columns are made wide enough for them.
    option->textElideMode = Qt::ElideNone;
}

void TInspectorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    int span = 1;
    const QModelIndex owner = SpanOwner(index, span);
    QStyleOptionViewItem opt = option;
    const auto* view = qobject_cast<const QTreeView*>(option.widget);
    if (view && (owner != index || span > 1)) {
        // The whole cell's rectangle; this column paints its own slice of it.
        const int last = std::min(owner.column() + span, index.model()->columnCount(index.parent())) - 1;
        const QRect first = view->visualRect(owner);
        const QRect end = view->visualRect(owner.siblingAtColumn(last));
        opt.rect = QRect(QPoint(first.left(), option.rect.top()), QPoint(end.right(), option.rect.bottom()));
        if (owner != index)
            opt.state &= ~QStyle::State_HasFocus;
    }
    initStyleOption(&opt, owner);
    painter->save();
    painter->setClipRect(option.rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (IsHtml(owner)) {
        PaintHtmlItem(painter, opt, opt.text);
    } else {
        const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    }
    painter->restore();
}

QSize TInspectorDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int fixed = index.siblingAtColumn(0).data(kHeightRole).toInt();
    const int height = fixed > 0 ? fixed : opt.fontMetrics.height() + 4;
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // A cell spread over several columns asks nothing of its own column alone.
    const int width =
        index.data(CellSpanRole).toInt() > 1
            ? 0
            : TextWidth(index.data(Qt::DisplayRole).toString(), IsHtml(index), opt.font, style, opt.widget);
    return QSize(width, height);
}

void SetUpInspectorTree(QTreeWidget& tree, TPacketInspector& inspector) {
    tree.setColumnCount(kColumns);
    tree.setHeaderHidden(true);
    tree.header()->setStretchLastSection(false);
    tree.header()->setMinimumSectionSize(0);
    tree.setItemDelegate(new TInspectorDelegate(&tree));
    tree.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The inspector widens its name columns by the texts as this tree draws them.
    const QFont plain = tree.font();
    QFont bold = plain;
    bold.setBold(true);
    const QStyle* style = tree.style();
    const int margin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1);
    inspector.SetMeasure(
        [plain = QFontMetrics(plain), bold = QFontMetrics(bold), margin](const QString& text, bool isBold) {
            return (isBold ? bold : plain).horizontalAdvance(text) + margin;
        });
}

void FillInspectorTree(QTreeWidget& tree, const TPacketInspector& inspector) {
    // The rebuild sets the roots' expanded states from the project: the expand handlers, which store
    // what the user opens and closes, must not take it for the user's.
    const QSignalBlocker block(&tree);
    tree.setUpdatesEnabled(false);
    tree.clear();
    const QFont grid = GridFont(tree.font());
    for (const TInspectorRow& row : inspector.Rows())
        AddItem(tree, nullptr, row, grid);
    FitColumns(tree, inspector);
    // The row the user had selected, where the new tree has it.
    QTreeWidgetItem* selected = nullptr;
    for (int at : inspector.Selection()) {
        QTreeWidgetItem* next = selected ? selected->child(at) : tree.topLevelItem(at);
        if (!next)
            break;
        selected = next;
    }
    if (selected && !inspector.Selection().empty()) {
        tree.setCurrentItem(selected);
        tree.scrollToItem(selected);
    }
    tree.setUpdatesEnabled(true);
}

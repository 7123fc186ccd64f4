/*
 * Shows a TNodeInfoTree as two columns and keeps its open branches and current row in the open
 * project. ShowTree builds the items, opens the branches and selects the stored row; later signals
 * from the user write changes back through BranchToggled and AbsoluteIndex. FFilling separates the
 * two directions, so that filling the tree does not overwrite what it is being filled from. Cells
 * that start with HtmlMark are measured and drawn by the delegate through a QTextDocument, the
 * others by the standard delegate.
 */
#include "network/ui/nodeinfotreeview.h"

#include "network/ui/menuimages.h"
#include "state/project.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QLatin1String HtmlMark("<html>");

// A rich-text document of a cell; its pictures are named by their index in the image list.
void PrepareDocument(QTextDocument& doc, const QStyleOptionViewItem& option, const QString& html) {
    doc.setDocumentMargin(1);
    doc.setDefaultFont(option.font);
    static const QRegularExpression images(QStringLiteral("<img\\s+src=\"(\\d+)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    // A picture stands on the text's base line: no taller than the letters, it leaves the line (and
    // the text beside it) at the row's height.
    const int side = std::max(8, QFontMetrics(option.font).ascent());
    // The captured digits serve twice: for src="12" the picture MenuImage(12) is registered under
    // the URL "12", the name the document asks for when it lays out the HTML. The pictures go in
    // before setHtml so that the layout finds them.
    for (auto it = images.globalMatch(html); it.hasNext();) {
        const QString name = it.next().captured(1);
        doc.addResource(QTextDocument::ImageResource, QUrl(name),
                        MenuImage(name.toInt())
                            .toImage()
                            .scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    doc.setHtml(html.mid(HtmlMark.size()));
}

class TNodeInfoDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!text.startsWith(HtmlMark)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With the text emptied the style draws only the background, selection and focus; the
        // document is painted over them. Left in, the raw markup would show beneath.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextDocument doc;
        PrepareDocument(doc, opt, text);
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        painter->save();
        // Centres the document in the row: 16 pixels in a height of 20 start 2 lower. A document
        // taller than the row starts at the top and is clipped.
        painter->translate(r.left(), r.top() + std::max(0, (r.height() - int(doc.size().height())) / 2));
        painter->setClipRect(QRect(0, 0, r.width(), r.height()));
        QAbstractTextDocumentLayout::PaintContext ctx;
        const QVariant foreground = index.data(Qt::ForegroundRole);
        // The default text colour: a selected row takes the highlight colour, then comes the
        // item's own foreground (set by AddItems), then the palette's.
        ctx.palette.setColor(QPalette::Text, (opt.state & QStyle::State_Selected)
                                                 ? opt.palette.color(QPalette::HighlightedText)
                                             : foreground.isValid() ? foreground.value<QBrush>().color()
                                                                    : opt.palette.color(QPalette::Text));
        doc.documentLayout()->draw(painter, ctx);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (text.startsWith(HtmlMark)) {
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            QTextDocument doc;
            PrepareDocument(doc, opt, text);
            // The base class measured the raw markup as plain text, so its width is replaced. The
            // height only grows, rounded up: 16.2 becomes 17, so no fraction of a line is cut off.
            size.setWidth(int(doc.idealWidth()) + 8);
            size.setHeight(std::max(size.height(), int(std::ceil(doc.size().height()))));
        }
        return size;
    }
};

// Adds the items depth first. Branches are only collected in expand, inner ones before the branch
// that holds them, and the caller opens them once the whole tree stands.
void AddItems(QTreeWidgetItem* parent, const QList<TNodeInfoItem>& items, const QColor& colour,
              QList<std::pair<QTreeWidgetItem*, bool>>& expand) {
    for (const TNodeInfoItem& i : items) {
        auto* item = new QTreeWidgetItem(parent, {i.Text, i.Value});
        for (int c = 0; c < 2; ++c) {
            item->setForeground(c, colour);
            if (!i.Hint.isEmpty())
                item->setToolTip(c, i.Hint);
        }
        AddItems(item, i.Children, colour, expand);
        if (!i.Children.isEmpty())
            expand.append({item, i.Expanded});
    }
}

// Depth of an item: 0 at the top, 1 for its children. With the caption it forms the key by which
// BranchToggled finds the stored flag.
int Level(const QTreeWidgetItem* item) {
    int level = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++level;
    return level;
}

} // namespace

TNodeInfoTreeView::TNodeInfoTreeView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("TreeTableView"));
    setColumnCount(2);
    header()->hide();
    header()->setStretchLastSection(true);
    // The view does not take ownership of a delegate, so it is made a child of the view to be
    // deleted with it.
    setItemDelegate(new TNodeInfoDelegate(this));
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { BranchToggled(i, true); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { BranchToggled(i, false); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!FFilling && current && CurrentProject)
            CurrentProject->ORVNETMap.ExpandTreeTableView.SelectPosition = AbsoluteIndex(current);
    });
}

void TNodeInfoTreeView::ShowTree(const TNodeInfoTree& tree) {
    // setExpanded and setCurrentItem emit the same signals as the user's clicks. The flag must be
    // up before the first change and down after the last, or the handlers would write the
    // half-built state into the project.
    FFilling = true;
    clear();
    const QColor colour = tree.Current ? QColor(Qt::black) : QColor(Qt::gray);
    QList<std::pair<QTreeWidgetItem*, bool>> expand;
    AddItems(invisibleRootItem(), tree.Items, colour, expand);
    for (const auto& [item, expanded] : expand)
        item->setExpanded(expanded);
    // The kept row is selected without opening the branch it lies in.
    const bool scroll = hasAutoScroll();
    // Auto-scroll would bring the new current item into view, and scrolling to an item opens its
    // parents. The former setting is put back afterwards.
    setAutoScroll(false);
    if (CurrentProject)
        if (QTreeWidgetItem* selected = ItemAt(CurrentProject->ORVNETMap.ExpandTreeTableView.SelectPosition))
            setCurrentItem(selected);
    setAutoScroll(scroll);
    // Measured after the branches were opened, so that the rows inside them count for the width.
    resizeColumnToContents(0);
    setColumnWidth(0, columnWidth(0) + 16);
    FFilling = false;
}

// Counts in pre-order: for A with children B and C, followed by D, the positions are 0, 1, 2 and
// 3. Collapsed rows count too, so opening a branch does not shift a stored position. An item
// outside the tree gives -1.
int TNodeInfoTreeView::AbsoluteIndex(const QTreeWidgetItem* item) const {
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<TNodeInfoTreeView*>(this)); *it; ++it, ++n)
        if (*it == item)
            return n;
    return -1;
}

// The inverse of AbsoluteIndex. A negative position or one past the last item gives null, and
// ShowTree then selects nothing.
QTreeWidgetItem* TNodeInfoTreeView::ItemAt(int absoluteIndex) const {
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<TNodeInfoTreeView*>(this)); *it; ++it, ++n)
        if (n == absoluteIndex)
            return *it;
    return nullptr;
}

void TNodeInfoTreeView::BranchToggled(QTreeWidgetItem* item, bool expanded) {
    if (FFilling || !CurrentProject)
        return;
    // ExpandFlagOf gives null for a branch the project keeps no flag for; such a branch opens and
    // closes without marking the project as modified.
    if (bool* kept =
            ExpandFlagOf(CurrentProject->ORVNETMap.ExpandTreeTableView, item->text(0), Level(item))) {
        *kept = expanded;
        CurrentProject->Modifi();
    }
}

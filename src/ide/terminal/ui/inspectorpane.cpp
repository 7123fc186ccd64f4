/*
 * Shows the shared packet inspector's rows in a tree and carries the user's actions on that tree
 * back to the inspector and the project. Rows and tree items are matched by path, the child
 * indexes from the root down, so a path names the same row in both only while the tree is filled
 * from the current rows. Choices that outlast one record, such as following the last record and
 * which roots are open, are written to the current project. The tree is created elsewhere and
 * handed in, so its clicks, keys and mouse moves are picked up through signals and one event
 * filter.
 */
#include "ide/terminal/ui/inspectorpane.h"

#include "ide/terminal/inspectorlink.h"
#include "ide/terminal/ui/inspectortree.h"
#include "logs/logterminaltable.h"
#include "logs/packetinspector.h"
#include "state/project.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Climbs from the item to its root and puts each index in front, so the path reads root first: the
// third child of the second root gives {1, 2}. A null item gives an empty path.
TInspectorPath PathOf(QTreeWidgetItem* item) {
    TInspectorPath path;
    while (item) {
        QTreeWidgetItem* parent = item->parent();
        path.insert(path.begin(),
                    parent ? parent->indexOfChild(item) : item->treeWidget()->indexOfTopLevelItem(item));
        item = parent;
    }
    return path;
}

// The reverse of PathOf: the first index is looked up among the roots, the others among children.
// An empty path, or an index the tree lacks, gives null.
QTreeWidgetItem* ItemOf(QTreeWidget& tree, const TInspectorPath& path) {
    QTreeWidgetItem* item = nullptr;
    for (size_t k = 0; k < path.size(); ++k) {
        item = k == 0 ? tree.topLevelItem(path[0]) : (item ? item->child(path[k]) : nullptr);
        if (!item)
            return nullptr;
    }
    return item;
}

// Follows a path through the inspector's rows instead of the tree, giving null where an index is
// out of range. The pointer leads into the inspector's own vectors, so it must not be kept once
// the rows change.
const TInspectorRow* RowOf(const TInspectorPath& path) {
    const std::vector<TInspectorRow>* rows = &PacketInspector().Rows();
    const TInspectorRow* row = nullptr;
    for (int i : path) {
        if (i < 0 || i >= int(rows->size()))
            return nullptr;
        row = &(*rows)[size_t(i)];
        rows = &row->Children;
    }
    return row;
}

// Red is in the lowest byte and blue in the third, so the bytes are written from low to high:
// 0xF0C8A0 becomes #a0c8f0.
QString Rgb(uint32_t bgr) {
    return QStringLiteral("#%1%2%3")
        .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// The terminal-log pictures: a terminal, SPI, error, number, protocol, service-mode and network
// record, each a coloured tile with its letter.
QPixmap StatePicture(int image) {
    struct Tile {
        const char* Letter;
        QRgb Color;
    };
    static const Tile tiles[] = {{"T", 0x3C6EB4}, {"S", 0x2E8B57}, {"!", 0xCA0211}, {"#", 0x7A5AA8},
                                 {"K", 0x293955}, {"M", 0xB5651D}, {"N", 0x1F7F8F}};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    // An index outside the table, such as -1 for none, leaves the picture fully transparent.
    if (image < 0 || image >= int(std::size(tiles)))
        return pixmap;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // QColor ignores the alpha byte of a QRgb, so the table's colours paint opaque although they
    // carry none.
    p.setBrush(QColor(tiles[image].Color));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(tiles[image].Letter));
    return pixmap;
}

} // namespace

TInspectorPane::TInspectorPane(QTreeWidget& tree, QWidget* parent) : QWidget(parent), FTree(tree) {
    setObjectName(QStringLiteral("PacketInspectorPane"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);
    // The "Last Record:" bar: a press on it, like one on the state picture, focuses the dock panel.
    Panel3 = new QWidget;
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->installEventFilter(this);
    auto* bar = new QHBoxLayout(Panel3);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(new QLabel(QStringLiteral("Last Record:")));
    const char* const names[3] = {"DataInspectLastCheckBox", "DataInspectLastTxCheckBox",
                                  "DataInspectLastRxCheckBox"};
    const char* const texts[3] = {"Any", "Tx ", "Rx "};
    const char* const hints[3] = {"Show always last item of Terminal Log window",
                                  "Show always last Tx item of Terminal Log window",
                                  "Show always last Rx item of Terminal Log window"};
    for (int tag = 0; tag < 3; ++tag) {
        auto* box = new QCheckBox(QString::fromLatin1(texts[tag]));
        box->setObjectName(QString::fromLatin1(names[tag]));
        box->setToolTip(QString::fromLatin1(hints[tag]));
        // Connected to clicked and not toggled: setChecked does not emit clicked, so setting the
        // boxes from code never comes back here.
        connect(box, &QCheckBox::clicked, this,
                [this, tag](bool on) { DataInspectLastCheckBoxClick(tag, on); });
        LastChecks[size_t(tag)] = box;
        bar->addWidget(box);
    }
    bar->addStretch(1);
    ImageStav = new QLabel;
    ImageStav->setObjectName(QStringLiteral("ImageStav"));
    ImageStav->setFixedSize(16, 16);
    ImageStav->setProperty("HelpContext", 187);
    ImageStav->installEventFilter(this);
    bar->addWidget(ImageStav);
    root->addWidget(Panel3);
    // The layout makes the pane the tree's parent, so the tree is deleted with the pane.
    root->addWidget(&tree, 1);
    tree.setProperty("HelpContext", 186);
    // Without tracking, move events would come only while a button is held, and the hover panel
    // would not follow the mouse.
    tree.setMouseTracking(true);
    // Mouse events arrive at the viewport but key events at the tree itself, so both are watched.
    tree.viewport()->installEventFilter(this);
    tree.installEventFilter(this);
    connect(&tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { LinkItem(item); });
    // The row the user selects is selected again when the inspector shows another record.
    connect(&tree, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem* item) {
        if (item)
            PacketInspector().SetSelection(PathOf(item));
    });
    // Stores in the project whether a root is open. The root is known by its row's Tag, not by its
    // position, and a root with another tag leaves the project untouched.
    const auto expanded = [](QTreeWidgetItem* item, bool on) {
        if (item->parent() || !CurrentProject || PacketInspector().Filling())
            return;
        const TInspectorRow* row = RowOf(PathOf(item));
        if (!row)
            return;
        TInspector& v = CurrentProject->Terminal.Inspector;
        switch (row->Tag) {
        case 1:
            v.ViewMode = on;
            break;
        case 2:
            v.ViewKRO = on;
            break;
        case 3:
            v.ViewKROData = on;
            break;
        case 4:
            v.ViewData = on;
            break;
        case 5:
            v.ViewKROMap = on;
            break;
        default:
            return;
        }
        CurrentProject->Modifi();
    };
    connect(&tree, &QTreeWidget::itemExpanded, this, [expanded](QTreeWidgetItem* i) { expanded(i, true); });
    connect(&tree, &QTreeWidget::itemCollapsed, this, [expanded](QTreeWidgetItem* i) { expanded(i, false); });
    // A child of the tree outside any layout, so it floats over the rows and Hover places it by
    // hand.
    PanelPacketInspector = new QLabel(&tree);
    PanelPacketInspector->setObjectName(QStringLiteral("PanelPacketInspector"));
    PanelPacketInspector->setTextFormat(Qt::RichText);
    PanelPacketInspector->hide();
    ShowLastData();
}

void TInspectorPane::ShowStateImage(int image) {
    ImageStav->setProperty("StateImage", image);
    ImageStav->setPixmap(StatePicture(image));
}

void TInspectorPane::ShowLastData() {
    const uint8_t last = CurrentProject ? CurrentProject->Terminal.Inspector.LastData : 0;
    // Bit 0 is Any, bit 1 Tx and bit 2 Rx, so a LastData of 4 checks Rx alone. Without a project
    // all three are cleared.
    for (int tag = 0; tag < 3; ++tag)
        LastChecks[size_t(tag)]->setChecked(last & (1 << tag));
}

// Unchecking the current box is allowed and leaves none checked. The clicked box has already
// changed when this runs, so the mask read back from the boxes includes it: Tx alone gives 2.
void TInspectorPane::DataInspectLastCheckBoxClick(int tag, bool checked) {
    if (checked)
        for (int k = 0; k < 3; ++k)
            if (k != tag)
                LastChecks[size_t(k)]->setChecked(false);
    if (!CurrentProject)
        return;
    uint8_t last = 0;
    for (int k = 0; k < 3; ++k)
        if (LastChecks[size_t(k)]->isChecked())
            last |= uint8_t(1 << k);
    CurrentProject->Terminal.Inspector.LastData = last;
    CurrentProject->Modifi();
    // With no choice left the shown record stays, and an empty log has no last record. The
    // inspector must take the new record before Fill draws it.
    if (last != 0 && LogTerminalCount() > 0) {
        ShowPacketInspector(LogTerminalCount() - 1);
        Fill();
    }
}

// The tree is cleared and rebuilt, so item pointers taken before this call are no longer valid.
void TInspectorPane::Fill() {
    FillInspectorTree(FTree, PacketInspector());
    ShowStateImage(PacketInspector().StateImage());
}

void TInspectorPane::LinkItem(QTreeWidgetItem* item) {
    if (!item)
        return;
    const std::vector<TInspectorPath> targets = LinkInspectorItem(PacketInspector().Rows(), PathOf(item));
    if (targets.empty()) {
        FTree.setCurrentItem(item);
        return;
    }
    FTree.clearSelection();
    for (const TInspectorPath& t : targets)
        if (QTreeWidgetItem* target = ItemOf(FTree, t)) {
            // This also opens closed parents, so a target inside a closed root comes into view.
            FTree.scrollToItem(target);
            target->setSelected(true);
            // The Select flag adds to the selection, where the plain call could drop the targets
            // selected before. The last target found becomes current.
            FTree.setCurrentItem(target, 0, QItemSelectionModel::Select);
        }
    FTree.setFocus();
}

// Finds the row under the mouse, then the character of its first column, and lets InspectorHover
// decide what that character shows. Rows without a Node have no panel.
void TInspectorPane::Hover(const QPoint& at) {
    QTreeWidgetItem* item = FTree.itemAt(at);
    const TInspectorRow* row = item ? RowOf(PathOf(item)) : nullptr;
    if (!row || !row->Node) {
        PanelPacketInspector->hide();
        return;
    }
    // The symbol under the mouse, measured on the text as drawn: the row's font (and any font that
    // stands in for a symbol it lacks) decides where each symbol lies.
    const QString text = item->text(0);
    const QRect cell = FTree.visualRect(FTree.indexFromItem(item, 0));
    const int margin = FTree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &FTree) + 1;
    const int dx = at.x() - (cell.left() + margin);
    const QFontMetrics metrics(item->font(0));
    int under = 0;
    // Counts the characters that end at or before the mouse. With characters 8 pixels wide and dx
    // 35, the prefixes 8, 16, 24 and 32 pass and 40 does not, so under is 4 and col is 1.
    while (under < text.size() && metrics.horizontalAdvance(text.left(under + 1)) <= dx)
        ++under;
    const int col = dx < 0 ? -1 : under - 3;
    const TInspectorHover h = InspectorHover(*row->Node, text, col, LogTerminal(),
                                             CurrentProject ? CurrentProject->Terminal.KROVersionID : 0);
    if (!h.Shown) {
        PanelPacketInspector->hide();
        return;
    }
    PanelPacketInspector->setText(h.Caption + h.Text);
    PanelPacketInspector->setStyleSheet(
        QStringLiteral("background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 %1,stop:1 %2);"
                       "border:1px solid #7B93B7;padding:4px;")
            .arg(Rgb(h.Color1), Rgb(h.Color2)));
    PanelPacketInspector->resize(h.Width, h.Height);
    // With a height of 100, a mouse at y 200 puts the top at 140; at y 60 there is too little room
    // above, so the panel goes below the mouse, to 115.
    const int top = at.y() - h.Height < 0 ? at.y() + 55 : at.y() - h.Height + 40;
    const int left = std::min(FTree.viewport()->width() - h.Width - 20, at.x() + 10);
    PanelPacketInspector->move(left, top);
    PanelPacketInspector->show();
    PanelPacketInspector->raise();
}

bool TInspectorPane::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == ImageStav || watched == Panel3) && event->type() == QEvent::MouseButtonPress)
        FTree.setFocus();
    if (watched == FTree.viewport() && event->type() == QEvent::MouseMove) {
        Hover(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (watched == FTree.viewport() && event->type() == QEvent::Leave) {
        PanelPacketInspector->hide();
    } else if (watched == &FTree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter is consumed here so that the tree does not act on it as well; the other events
            // go on to their widget.
            LinkItem(FTree.currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

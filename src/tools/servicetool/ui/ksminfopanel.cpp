/*
 * Provides a panel that folds under a caption button, and a device panel built on it with a state
 * picture above a two-column tree. Callers hand over complete row lists: Show empties the tree,
 * AddRow turns each row and its children into items by recursion, and the picture is set last.
 * FBuilding is shared between Show and the tree's expand and collapse handlers, so only changes
 * outside a rebuild reach OnGroupToggled.
 */
#include "tools/servicetool/ui/ksminfopanel.h"

#include "network/ui/menuimages.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The 24-pixel pictures of the node states (coordinator, bonded, discovered, unbonded, prebonded).
QPixmap NodeStatePicture(int state) {
    QStyle::StandardPixmap which;
    switch (state) {
    case 1:
        which = QStyle::SP_ComputerIcon;
        break;
    case 2:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    case 3:
        which = QStyle::SP_DialogApplyButton;
        break;
    case 5:
        which = QStyle::SP_DialogCancelButton;
        break;
    case 6:
        which = QStyle::SP_FileDialogInfoView;
        break;
    // Other numbers, 0 or 4 for example, give a null pixmap, which leaves the picture label empty.
    default:
        return QPixmap();
    }
    return QApplication::style()->standardIcon(which).pixmap(24, 24);
}

} // namespace

TKSMCollapsePanel::TKSMCollapsePanel(const QString& caption, const char* name, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FHeader = new QToolButton(this);
    FHeader->setObjectName(QString::fromLatin1(name) + QStringLiteral("Header"));
    FHeader->setText(caption);
    FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FHeader->setArrowType(Qt::DownArrow);
    FHeader->setAutoRaise(true);
    FHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FHeader->setFixedHeight(28);
    layout->addWidget(FHeader);
    // Body comes without a layout; the derived panel installs its own, as TKSMInfoPanel does.
    Body = new QWidget(this);
    layout->addWidget(Body, 1);
    connect(FHeader, &QToolButton::clicked, this, [this] { SetExpanded(!Expanded()); });
}

bool TKSMCollapsePanel::Expanded() const {
    // isHidden() looks at Body's own flag. isVisible() would also be false while a parent is not
    // shown, and the panel would then count as collapsed.
    return !Body->isHidden();
}

void TKSMCollapsePanel::SetExpanded(bool expanded) {
    Body->setVisible(expanded);
    FHeader->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
}

TKSMInfoPanel::TKSMInfoPanel(QWidget* parent)
    : TKSMCollapsePanel(QStringLiteral("Device Info"), "KSMPanelInfo", parent) {
    auto* layout = new QVBoxLayout(Body);
    layout->setContentsMargins(4, 4, 4, 4);
    DevImage = new QLabel(Body);
    DevImage->setObjectName(QStringLiteral("DevImage"));
    layout->addWidget(DevImage);
    TreeDeviceInfo = new QTreeWidget(Body);
    TreeDeviceInfo->setObjectName(QStringLiteral("TreeDeviceInfo"));
    TreeDeviceInfo->setColumnCount(2);
    TreeDeviceInfo->setHeaderHidden(true);
    TreeDeviceInfo->setMinimumHeight(420);
    TreeDeviceInfo->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(TreeDeviceInfo, 1);
    Clear();
    const auto toggled = [this](QTreeWidgetItem* item, bool expanded) {
        // AddRow expands items itself while Show runs, and the tree signals that just like a
        // click. FBuilding keeps those signals from being reported as the user's choice.
        if (!FBuilding && OnGroupToggled)
            OnGroupToggled(item->text(0), expanded);
    };
    connect(TreeDeviceInfo, &QTreeWidget::itemExpanded, this,
            [toggled](QTreeWidgetItem* i) { toggled(i, true); });
    connect(TreeDeviceInfo, &QTreeWidget::itemCollapsed, this,
            [toggled](QTreeWidgetItem* i) { toggled(i, false); });
}

void TKSMInfoPanel::Clear() {
    TreeDeviceInfo->clear();
    ShowNodeUnknown();
}

void TKSMInfoPanel::ShowNodeUnknown() {
    // The property keeps the state number readable on the label, since a pixmap cannot be asked
    // which state it shows.
    DevImage->setProperty("ImageIndex", 5);
    DevImage->setPixmap(NodeStatePicture(5));
    DevImage->setToolTip(QStringLiteral("Node status"));
}

void TKSMInfoPanel::AddRow(QTreeWidgetItem* parent, const TKSMInfoRow& row) {
    // The item joins the tree at creation because the later calls for spanning, cell widgets and
    // expansion need an item that already belongs to a tree.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeDeviceInfo);
    // A separator is an inert 5-pixel strip; its texts, icons and children are not looked at.
    if (row.Separator) {
        item->setFlags(Qt::NoItemFlags);
        item->setSizeHint(0, QSize(1, 5));
        return;
    }
    item->setText(0, row.Text);
    QString value = row.Value;
    if (value.startsWith(QLatin1String("<html>")))
        value = value.mid(6);
    // A picture inside the value's text shows as the value's icon.
    static const QRegularExpression image(QStringLiteral(" ?<img src=\"(\\d+)\">"));
    const QRegularExpressionMatch m = image.match(value);
    // With the value `<html>Ready <img src="12">`, the prefix goes, picture 12 becomes the icon
    // and "Ready" stays, without the space before the tag. Only the first picture gives an icon,
    // but the tags of all are removed.
    if (m.hasMatch()) {
        item->setIcon(1, MenuImage(m.captured(1).toInt()));
        value.remove(image);
    }
    item->setText(1, value);
    if (!row.Hint.isEmpty()) {
        item->setToolTip(0, row.Hint);
        item->setToolTip(1, row.Hint);
    }
    if (row.Image >= 0)
        item->setIcon(0, MenuImage(row.Image));
    if (row.Group) {
        QFont f = item->font(0);
        f.setBold(true);
        item->setFont(0, f);
    }
    if (row.Span)
        item->setFirstColumnSpanned(row.Value.isEmpty());
    if (row.Bar) {
        auto* bar = new QProgressBar;
        bar->setRange(0, row.BarMaximum);
        // QProgressBar ignores a value outside its range, so 70 of 64 is cut to 64 and shows a
        // full bar.
        bar->setValue(std::min(row.BarValue, row.BarMaximum));
        bar->setTextVisible(false);
        bar->setMaximumHeight(14);
        bar->setStyleSheet(row.Good ? QStringLiteral("QProgressBar::chunk { background: #00AA00; }")
                                    : QStringLiteral("QProgressBar::chunk { background: #D20000; }"));
        auto* cell = new QWidget;
        auto* l = new QHBoxLayout(cell);
        l->setContentsMargins(0, 1, 0, 1);
        auto* label = new QLabel(row.Text);
        label->setMinimumWidth(label->sizeHint().width());
        bar->setMinimumWidth(60);
        l->addWidget(label);
        l->addWidget(bar, 1);
        // The cell widget draws the caption, so the item's own text is emptied to avoid drawing it
        // twice; the caption stays available under Qt::UserRole.
        item->setText(0, QString());
        item->setData(0, Qt::UserRole, row.Text);
        TreeDeviceInfo->setItemWidget(item, 0, cell);
        // The label column fits the caption and the bar.
        item->setSizeHint(0, cell->sizeHint());
    }
    for (const TKSMInfoRow& child : row.Children)
        AddRow(item, child);
    if (row.Group || !row.Children.isEmpty())
        item->setExpanded(row.Expanded);
}

void TKSMInfoPanel::Show(const QList<TKSMInfoRow>& rows, const TKSMNodeStatus& status) {
    // Must be set before the first AddRow and cleared after the last, as both expand items.
    FBuilding = true;
    TreeDeviceInfo->setUpdatesEnabled(false);
    TreeDeviceInfo->clear();
    for (const TKSMInfoRow& row : rows)
        AddRow(nullptr, row);
    TreeDeviceInfo->setUpdatesEnabled(true);
    if (TreeDeviceInfo->topLevelItemCount() > 0)
        TreeDeviceInfo->scrollToItem(TreeDeviceInfo->topLevelItem(0));
    FBuilding = false;
    if (status.Image >= 0) {
        DevImage->setProperty("ImageIndex", status.Image);
        DevImage->setPixmap(NodeStatePicture(status.Image));
        DevImage->setToolTip(status.Hint);
    } else {
        // A module that is neither coordinator nor node has no node state to picture; the hint
        // stays as it was.
        DevImage->setProperty("ImageIndex", -1);
        DevImage->setPixmap(QPixmap());
    }
}

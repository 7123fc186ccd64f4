/*
 * Builds a tabbed panel in its constructor and keeps its widgets in step with the tool's state.
 * User input leaves through the callbacks OnModeClick and OnCopyInfo, while state comes in through
 * ShowMode, ShowConnected and ApplyStates. SetDeviceActions and AddToControlPage extend the
 * Control page later and rely on the layouts made by the constructor. ApplyStates finds widgets by
 * object name, so renaming one here silently detaches it from its rule.
 */
#include "tools/servicetool/ui/raktpanel.h"

#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Hands back the pointer with its own type, so a widget is created, named and stored in one
// expression.
template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TRAKTPanel::TRAKTPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RAKTPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RAKTPager = Named(new QTabWidget(this), "RAKTPager");
    layout->addWidget(RAKTPager);

    RAKTPageControl = Named(new QWidget, "RAKTPageControl");
    auto* pageLayout = new QVBoxLayout(RAKTPageControl);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    ElScrollBox3 = Named(new QScrollArea(RAKTPageControl), "ElScrollBox3");
    ElScrollBox3->setWidgetResizable(true);
    ElScrollBox3->setFrameShape(QFrame::NoFrame);
    ElScrollBox3->setFocusPolicy(Qt::StrongFocus);
    pageLayout->addWidget(ElScrollBox3);
    auto* content = new QWidget;
    FControlLayout = new QVBoxLayout(content);

    GroupBoxRAKTMode = Named(new QGroupBox(QStringLiteral(" RAKT Tools "), content), "GroupBoxRAKTMode");
    auto* modes = new QVBoxLayout(GroupBoxRAKTMode);
    RadioButtonRAKTmodeRFP =
        Named(new QRadioButton(QStringLiteral(" RF Programmer  ")), "RadioButtonRAKTmodeRFP");
    RadioButtonRAKTmodeKSM =
        Named(new QRadioButton(QStringLiteral(" KRO Service Mode")), "RadioButtonRAKTmodeKSM");
    RadioButtonRAKTmodeRFS =
        Named(new QRadioButton(QStringLiteral(" RF Scanner  ")), "RadioButtonRAKTmodeRFS");
    // The tags 1, 2, 3 follow the order of the list below and must match the i + 1 test in
    // ShowMode. Each lambda captures its tag by value, so the later ++tag does not change it.
    uint8_t tag = 1;
    for (QRadioButton* b : {RadioButtonRAKTmodeRFP, RadioButtonRAKTmodeKSM, RadioButtonRAKTmodeRFS}) {
        modes->addWidget(b);
        b->setEnabled(false);
        // Only the user's choice of another mode switches the tool: pressing the mode the tool
        // runs is no switch, and a check set by the program (signals blocked) runs nothing.
        connect(b, &QRadioButton::toggled, this, [this, tag](bool checked) {
            if (checked && OnModeClick)
                OnModeClick(tag);
        });
        ++tag;
    }
    // Qt keeps a button that was disabled itself disabled when its group is enabled, so the group
    // and the wanted buttons both have to be enabled before a mode can be chosen.
    GroupBoxRAKTMode->setEnabled(false);
    FControlLayout->addWidget(GroupBoxRAKTMode);

    auto* info = Named(new QGroupBox(QStringLiteral(" RAKT Info "), content), "GroupBoxRAKTInfo");
    auto* form = new QFormLayout(info);
    LabelRAKTBand = Named(new QLabel, "LabelRAKTBand");
    LabelRAKTVersion = Named(new QLabel, "LabelRAKTVersion");
    LabelRAKTStatus = Named(new QLabel(QStringLiteral("disconnected")), "LabelRAKTStatus");
    LabelRAKTSupportedOS = Named(new QLabel, "LabelRAKTSupportedOS");
    form->addRow(QStringLiteral("RF Band:"), LabelRAKTBand);
    form->addRow(QStringLiteral("Version:"), LabelRAKTVersion);
    form->addRow(QStringLiteral("Status:"), LabelRAKTStatus);
    form->addRow(QStringLiteral("Supported OS:"), LabelRAKTSupportedOS);
    ButtonRAKTinfo = Named(new QPushButton(QStringLiteral("Copy")), "ButtonRAKTinfo");
    ButtonRAKTinfo->setToolTip(QStringLiteral("Copy information to the Clipboard"));
    ButtonRAKTinfo->setEnabled(false);
    // The callback is tested at the click, so it may be assigned after construction; calling an
    // empty std::function would throw.
    connect(ButtonRAKTinfo, &QPushButton::clicked, this, [this] {
        if (OnCopyInfo)
            OnCopyInfo();
    });
    form->addRow(QString(), ButtonRAKTinfo);
    FControlLayout->addWidget(info);

    GroupBoxRAKTDevice = Named(new QGroupBox(QStringLiteral(" RAKT Device "), content), "GroupBoxRAKTDevice");
    // The row starts empty; SetDeviceActions reaches it through layout().
    new QHBoxLayout(GroupBoxRAKTDevice);
    FControlLayout->addWidget(GroupBoxRAKTDevice);
    // The stretch stays last and takes the spare height, which keeps the groups at the top of the
    // page.
    FControlLayout->addStretch(1);
    ElScrollBox3->setWidget(content);

    // A click on the page, its groups or labels takes the keyboard focus away from the editors.
    for (QWidget* w : content->findChildren<QWidget*>())
        if (qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w))
            w->installEventFilter(this);
    // findChildren does not return the widget it is called on, so the content needs its own filter
    // for clicks between the groups.
    content->installEventFilter(this);

    RAKTPageKSM = Named(new QWidget, "RAKTPageKSM");
    RAKTPageRFScanner = Named(new QWidget, "RAKTPageRFScanner");
    new QVBoxLayout(RAKTPageKSM);
    new QVBoxLayout(RAKTPageRFScanner);
    RAKTPageKSM->layout()->setContentsMargins(0, 0, 0, 0);
    RAKTPageRFScanner->layout()->setContentsMargins(0, 0, 0, 0);
    // The tab order must match TPage: Control 0, service mode 1, RF scanner 2. addTab also takes
    // ownership of the pages, which were created without a parent.
    RAKTPager->addTab(RAKTPageControl, QStringLiteral("Control"));
    RAKTPager->addTab(RAKTPageKSM, QStringLiteral("KRO Service Mode"));
    RAKTPager->addTab(RAKTPageRFScanner, QStringLiteral("RF Scanner"));
}

void TRAKTPanel::SetDeviceActions(QAction* create, QAction* remove) {
    for (QAction* a : {create, remove}) {
        if (!a)
            continue;
        auto* b = new QToolButton(GroupBoxRAKTDevice);
        // The prefix gives the button a name that ApplyStates can look up: an action named "X"
        // yields "ButtonX". Text and enabled state come from the action, and a null action gets no
        // button.
        b->setObjectName(QStringLiteral("Button") + a->objectName());
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        GroupBoxRAKTDevice->layout()->addWidget(b);
    }
}

void TRAKTPanel::AddToControlPage(QWidget* group) {
    // Groups keep the order of the calls: the first goes to index 0, the second to index 1, and
    // the mode group moves down each time. Fill a group before adding it, since only the children
    // it has now get the filter.
    FControlLayout->insertWidget(FControlInsert++, group);
    // A group added later takes the focus click of the page's own groups and labels.
    const QList<QWidget*> children = group->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w))
            w->installEventFilter(this);
    if (qobject_cast<QGroupBox*>(group) || qobject_cast<QLabel*>(group))
        group->installEventFilter(this);
}

void TRAKTPanel::ShowMode(uint8_t mode) {
    QRadioButton* buttons[] = {RadioButtonRAKTmodeRFP, RadioButtonRAKTmodeKSM, RadioButtonRAKTmodeRFS};
    for (int i = 0; i < 3; ++i) {
        // Checking one button makes Qt uncheck the previous one, whose signals may no longer be
        // blocked. Going from mode 1 to 3, the first button still emits toggled(false), which the
        // handler ignores because it acts on checked buttons only.
        const QSignalBlocker block(buttons[i]);
        buttons[i]->setChecked(mode == i + 1);
    }
}

// The three texts are ignored when connected is false, so the caller may pass anything then. The
// Copy button and the mode buttons are not touched here.
void TRAKTPanel::ShowConnected(bool connected, const QString& band, const QString& version,
                               const QString& supportedOS) {
    LabelRAKTStatus->setText(connected ? QStringLiteral("connected") : QStringLiteral("disconnected"));
    LabelRAKTBand->setText(connected ? band : QString());
    LabelRAKTVersion->setText(connected ? version : QString());
    LabelRAKTSupportedOS->setText(connected ? supportedOS : QString());
}

void TRAKTPanel::ApplyStates(const QHash<QString, bool>& enabled) {
    // The search covers all descendants, including groups that other code put on the pages. A key
    // without a matching widget is skipped.
    for (auto it = enabled.cbegin(); it != enabled.cend(); ++it)
        if (QWidget* w = findChild<QWidget*>(it.key()))
            w->setEnabled(it.value());
}

bool TRAKTPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress)
        ElScrollBox3->setFocus(Qt::MouseFocusReason);
    // The base class returns false, so the press still reaches the widget that was clicked.
    return QWidget::eventFilter(watched, event);
}

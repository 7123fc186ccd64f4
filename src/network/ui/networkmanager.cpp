/*
 * Builds the network window (toolbar plus Control, Map View and Table View pages) and is the host
 * through which network operations ask for input and show progress, statistics and results.
 * Commands are found by action name, and one that runs usually disables itself, works on the
 * shared MeshKRO model and CurrentProject, then has UpdateNetworkActions recompute the enabled
 * states. The toolbar must be built before the map page, which connects commands registered there.
 * The rows above the map are made late, so their values wait in FMapTop until then. One event
 * filter handles focus, refused page changes and the map header's size.
 */
#include "network/ui/networkmanager.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "common/namedlookup.h"
#include "common/ui/balloonhint.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/editerrorlock.h"
#include "common/ui/edithelpers.h"
#include "common/ui/overflowmenu.h"
#include "common/ui/pageplace.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "logs/tableexport.h"
#include "logs/terminalfields.h"
#include "network/addresslist.h"
#include "network/batchoperations.h"
#include "network/bonding.h"
#include "network/codeverify.h"
#include "network/configuploadrows.h"
#include "network/discovery.h"
#include "network/exportcommands.h"
#include "network/mapdrawoptions.h"
#include "network/mapfile.h"
#include "network/mapfilecommands.h"
#include "network/mapinteraction.h"
#include "network/networkactions.h"
#include "network/networkbackup.h"
#include "network/networkconfiguration.h"
#include "network/networkdata.h"
#include "network/networkdevice.h"
#include "network/networkloading.h"
#include "network/networkmapdraw.h"
#include "network/networksettings.h"
#include "network/nodecommands.h"
#include "network/prebonding.h"
#include "network/ui/coordinatoraddressedit.h"
#include "network/ui/formfind.h"
#include "network/ui/formorvnetinfo.h"
#include "network/ui/networkconfigpage.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmapview.h"
#include "network/ui/networktableview.h"
#include "network/ui/networkuploadpage.h"
#include "network/ui/nodegridview.h"
#include "network/ui/nodemenu.h"
#include "network/ui/stickymenu.h"
#include "network/ui/valuefields.h"
#include "network/uploadsources.h"
#include "project/projectfilelists.h"
#include "project/projecttree.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// Dialog filters are written "Name (*.ext)|*.ext|..."; Qt takes the names only.
QString QtFilter(const QString& filter) {
    // The parts alternate between name and pattern, so a step of two keeps the names: "A
    // (*.a)|*.a|B (*.b)|*.b" becomes "A (*.a);;B (*.b)". The order is kept, which the export
    // relies on when it turns a filter's position into a filter index.
    const QStringList parts = filter.split(u'|');
    QStringList names;
    for (int i = 0; i < parts.size(); i += 2)
        names << parts[i];
    return names.join(QStringLiteral(";;"));
}

// The field is created without a parent; the caller has to put it into a layout, whose widget then
// owns it.
QLineEdit* ReadOnlyField(const char* name, int width) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setFixedWidth(width);
    return e;
}

// Written in the piped form: the AskOpenFile and AskSaveFile hooks receive it as it is, while a Qt
// dialog needs it passed through QtFilter first.
const char* const kMapFilter = "ORVA map file (*.orvamap)|*.orvamap";

// The frame round the map: light once the map was clicked, the panel colour otherwise.
constexpr unsigned kMapIdleRgb = 0xBCC7D8;
constexpr unsigned kMapFocusedRgb = 0xFFF4CC;
// The Control page's inner pager on its first page (bonding and discovery).
constexpr int kControlPagerWidth = 686;

} // namespace

// An unknown name is reported and gives null. Most callers in this window use the result at once
// without a check, so a command has to be registered by AddAction before it is looked up here.
QAction* TNetworkManager::Action(const QString& name) const {
    QAction* a = FActions.value(name);
    if (!a)
        ReportUnknownName("Network manager action", name);
    return a;
}

// Looks in this window first and then asks the main window. The report is made here only when no
// OnMainAction callback is set, so a missing name is not announced twice.
QAction* TNetworkManager::NodeMenuAction(const QString& name) const {
    if (QAction* a = FActions.value(name))
        return a;
    // The main window reports the names it lacks itself.
    if (OnMainAction)
        return OnMainAction(name);
    ReportUnknownName("Network manager action", name);
    return nullptr;
}

// The order of the steps matters: the toolbar registers the commands that BuildMapPage connects,
// and the pagers and ControlPage must exist before their signals, hooks and filters are attached.
// The first full UpdateNetworkActions runs when all pages are in place.
TNetworkManager::TNetworkManager(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WinNetworkMapContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildToolBar();
    layout->addWidget(ToolBarNetworkManager);

    NetworkManagerPager = new QTabWidget;
    NetworkManagerPager->setObjectName(QStringLiteral("NetworkManagerPager"));
    layout->addWidget(NetworkManagerPager, 1);

    NetworkManagerPageControl = new QWidget;
    NetworkManagerPageControl->setObjectName(QStringLiteral("NetworkManagerPageControl"));
    auto* controlLayout = new QVBoxLayout(NetworkManagerPageControl);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    ElScrollBox1 = new QScrollArea;
    ElScrollBox1->setObjectName(QStringLiteral("ElScrollBox1"));
    // The scroll box must not stretch its content: SizeControlPager gives the inner pager a fixed
    // size for each of its pages, and the scroll bars cover what does not fit.
    ElScrollBox1->setWidgetResizable(false);
    ControlPage = new TNetworkControlPage(*this);
    // The upload page's three steps are commands of this window: the operations and the action
    // states switch them by name.
    for (QAction* a : {ControlPage->UploadPage->ActionKROUpload, ControlPage->UploadPage->ActionKROVerify,
                       ControlPage->UploadPage->ActionKROLoad})
        FActions.insert(a->objectName(), a);
    connect(ControlPage->UploadPage, &TNetworkUploadPage::layoutChanged, this,
            [this] { SizeControlPager(); });
    ElScrollBox1->setWidget(ControlPage->ControlNetworkManagerPager);
    controlLayout->addWidget(ElScrollBox1);
    NetworkManagerPager->addTab(NetworkManagerPageControl, QStringLiteral("Control"));

    // The outer pages get their indexes from this order: Control 0, Map View 1, Table View 2.
    // PageChanged, FocusNetworkPager, Find and Export compare with these numbers directly, so
    // inserting or moving a page means changing them too.
    BuildMapPage();
    BuildTablePage();

    // Connected only after the pages were added, because adding the first tab already emits
    // currentChanged, and PageChanged tints PanelImageMap, which does not exist at that moment.
    connect(NetworkManagerPager, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    NetworkManagerPager->tabBar()->installEventFilter(this);
    ControlPage->ControlNetworkManagerPager->tabBar()->installEventFilter(this);
    connect(ControlPage->ControlNetworkManagerPager, &QTabWidget::currentChanged, this,
            [this] { SizeControlPager(); });
    connect(ControlPage->PaintBoxNodes, &TNodeGridView::nodeMenuRequested, this,
            [this](int address, QPoint at) { ShowNodeMenu(false, address, at); });
    connect(ControlPage->PaintBoxNodes, &TNodeGridView::showNodeRequested, this, [this](int address) {
        NetworkManagerPager->setCurrentIndex(1);
        MapView->ShowNode(address);
    });

    connect(ControlPage->ButtonDiscovery, &QPushButton::clicked, this, [this] {
        RunDiscovery();
        UpdateNetworkActions(true);
    });
    // The map's and the address grid's menus ask the main window through the callbacks.
    // Presses are ignored in the service tool's mode and while a USB interface has no kit.
    const auto inputAllowed = [this] {
        // A callback that is not set counts as permission, here and in the two checks below.
        // ConnectionUp works the other way round: without its callback there is no connection.
        return !(CurrentProject && CurrentProject->RAKT.Active) && (!OnDeviceReady || OnDeviceReady());
    };
    const auto deviceIdle = [this] { return !OnDeviceIdle || OnDeviceIdle(); };
    const auto moduleAccess = [this] { return !OnModuleAccess || OnModuleAccess(); };
    // The hooks are given by position, and the map and the address grid take them in a different
    // order: input, idle, access here, but idle, input, access in the next line. Keep each list in
    // its own order.
    MapView->SetHooks({inputAllowed, deviceIdle, moduleAccess, [] { return TFormORVNETinfo::HelpMode; }});
    ControlPage->PaintBoxNodes->SetHooks({deviceIdle, inputAllowed, moduleAccess});

    TFormORVNETinfo::SetWindows(this, nullptr);
    InstallControlPageFocus();
    UpdateNetworkActions(true);
    // The focus leaving the network window takes the balloon hint of a refused value with it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // True only when the focus goes from inside this window to somewhere outside it, which
        // includes no widget at all; a move between two fields of the window keeps the hint.
        if (old && isAncestorOf(old) && !(now && isAncestorOf(now)))
            HideMainBalloonHint();
        // The user put the focus elsewhere in the window: a parked focus stays where it is now.
        if (FParkedFocus && now && now != FFocusPlace && now->window() == window())
            FParkedFocus = nullptr;
        // The map's frame is light while the map has the focus. Another program taking the focus
        // (no widget of ours gets it) leaves the frame as it is.
        if (!now)
            return;
        // The map's child widgets count as the map, so the frame stays light while the focus is in
        // the node information panel inside it. The comparison with FMapPanelFocused spares a
        // repaint when nothing changed.
        const bool map = now == ImageMap || ImageMap->isAncestorOf(now);
        if (map != FMapPanelFocused)
            TintMapPanel(map);
    });
}

// Gathers the parts of the Control page that take no focus of their own, so that a click on them
// gives it to the scroll box. Widgets are covered only if they exist now; pages made later come in
// through the OnMade and OnPageMade callbacks, each with itself as the root to search.
void TNetworkManager::InstallControlPageFocus() {
    QTabWidget* inner = ControlPage->ControlNetworkManagerPager;
    QList<QWidget*> passive;
    for (int i = 0; i < inner->count(); ++i)
        passive << inner->widget(i);
    passive << ControlPage->EditBonded << ControlPage->EditDiscovered << ControlPage->PaintBoxNodes;
    InstallPassiveControls(passive, inner);
    // A page made later takes part as if it had been there from the start.
    ControlPage->UploadPage->OnMade = [this](QWidget* page) { InstallPassiveControls({page}, page); };
    ControlPage->ConfigPage->OnMade = [this](QWidget* page) { InstallPassiveControls({page}, page); };
    ControlPage->OnPageMade = [this](QWidget* page) { InstallPassiveControls({page}, page); };
    inner->installEventFilter(this);
    NetworkManagerPager->installEventFilter(this);
    ElScrollBox1->viewport()->installEventFilter(this);
    // A tab click is reported only when the press reaches the tab bar. When eventFilter swallows
    // the press because a field holds a refused value, this does not run and the focus stays in
    // that field.
    connect(inner, &QTabWidget::tabBarClicked, this, [this] { TakeFocus(ElScrollBox1); });
}

// Adds every label and group box below root, at any depth, to the widgets passed in. The root
// itself is covered only if it is in the list. FPassiveControls is what eventFilter consults to
// tell such a click, so a widget needs both the filter and the entry.
void TNetworkManager::InstallPassiveControls(QList<QWidget*> passive, QWidget* root) {
    for (QLabel* l : root->findChildren<QLabel*>())
        passive << l;
    for (QGroupBox* g : root->findChildren<QGroupBox*>())
        passive << g;
    for (QWidget* w : passive) {
        w->installEventFilter(this);
        FPassiveControls.insert(w);
    }
}

void TNetworkManager::TakeFocus(QWidget* widget) {
    // A control that cannot take the focus (hidden, disabled) is skipped.
    if (widget && widget->isVisible() && widget->isEnabled())
        widget->setFocus(Qt::MouseFocusReason);
}

void TNetworkManager::ControlClick() {
    TakeFocus(ElScrollBox1);
}

// Moves the focus only if it is outside this window or nowhere, since a field being edited here
// should keep it. The focus goes to the window first and then to the scroll box, so it still ends
// up in the window when the scroll box is hidden or disabled.
void TNetworkManager::ControlPagerMouseDown() {
    QWidget* focus = QApplication::focusWidget();
    if (focus != this && !isAncestorOf(focus)) {
        TakeFocus(this);
        TakeFocus(ElScrollBox1);
    }
}

void TNetworkManager::PagerMouseDown() {
    TakeFocus(this);
}

void TNetworkManager::ScrollBoxClick() {
    TakeFocus(this);
    TakeFocus(ElScrollBox1);
}

// The host registration is withdrawn only if it still points to this window; another host set in
// the meantime stays in place.
TNetworkManager::~TNetworkManager() {
    TFormORVNETinfo::CloseProgress();
    if (&NetworkHost() == this)
        SetNetworkHost(nullptr);
}

// Registers the command under its object name, which is the key for Action, SetActionEnabled and
// the node menus; a name used twice would replace the earlier entry. The shortcut works only while
// the focus is inside this window, and adding the action to the window keeps it alive for commands
// that sit on no toolbar.
QAction* TNetworkManager::AddAction(const char* name, const QString& caption, const QString& hint,
                                    const QString& shortcut) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setProperty("category", QStringLiteral("NetworkManager"));
    if (!shortcut.isEmpty()) {
        a->setShortcut(QKeySequence(shortcut));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    FActions.insert(a->objectName(), a);
    addAction(a);
    return a;
}

void TNetworkManager::BuildToolBar() {
    ToolBarNetworkManager = new QToolBar;
    ToolBarNetworkManager->setObjectName(QStringLiteral("ToolBarNetworkManager"));
    ToolBarNetworkManager->setIconSize(QSize(16, 16));
    ToolBarNetworkManager->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Label58 = new QLabel(QStringLiteral("Coordinator &Address:"));
    Label58->setObjectName(QStringLiteral("Label58"));
    EditMapNAdr = new TCoordinatorAddressEdit;
    // The field starts disabled and is opened by EnableCoordinatorAddress.
    EditMapNAdr->setEnabled(false);
    Label58->setBuddy(EditMapNAdr->Edit);
    // While the field has the focus, Delete edits it instead of removing project or watch items.
    connect(EditMapNAdr, &TCoordinatorAddressEdit::focusEntered, this, [] { TakeDeleteShortcut(); });
    connect(EditMapNAdr, &TCoordinatorAddressEdit::focusLeft, this, [] { RestoreDeleteShortcut(); });
    ToolBarNetworkManager->addWidget(Label58);
    ToolBarNetworkManager->addWidget(EditMapNAdr);
    TextMIDC = new QLabel;
    TextMIDC->setObjectName(QStringLiteral("TextMIDC"));
    TextMIDC->setMinimumWidth(70);
    ToolBarNetworkManager->addWidget(TextMIDC);
    ToolBarNetworkManager->addAction(
        AddAction("ActionSetMID", QStringLiteral("Clone"), QString(), QString()));
    ToolBarNetworkManager->addSeparator();

    const auto button = [this](const char* name, const QString& caption, const QString& hint,
                               const QString& shortcut = QString()) {
        QAction* a = AddAction(name, caption, hint, shortcut);
        ToolBarNetworkManager->addAction(a);
        return a;
    };
    button("ActionNetworkUpdate", QStringLiteral("ORVNET Network Map Update"), QStringLiteral("Update Data"),
           QStringLiteral("Ctrl+Shift+U"));
    button("ActionNetworkClear", QStringLiteral("Clear"), QStringLiteral("Clear map / table"));
    button("ActionNetworkFit", QStringLiteral("Fit"), QStringLiteral("Fit Map"), QStringLiteral("Ctrl+0"));
    button("ActionNetworkZoomIn", QStringLiteral("+"), QStringLiteral("Zoom In (Ctrl+plus)"));
    button("ActionNetworkZoomOut", QStringLiteral("-"), QStringLiteral("Zoom Out(Ctrl+minus)"));
    button("ActionNetworkFind", QStringLiteral("Find"), QStringLiteral("Find Node"));
    button("ActionNetworkPerform", QStringLiteral("Perform selected operations"),
           QStringLiteral("Perform selected operations"));
    ToolBarNetworkManager->addSeparator();
    Label56 = new QLabel(QStringLiteral("File:"));
    Label56->setObjectName(QStringLiteral("Label56"));
    MapFileName = new QLabel(QStringLiteral("none"));
    MapFileName->setObjectName(QStringLiteral("MapFileName"));
    QFont bold = MapFileName->font();
    bold.setBold(true);
    MapFileName->setFont(bold);
    MapFileName->setFixedWidth(140);
    ToolBarNetworkManager->addWidget(Label56);
    ToolBarNetworkManager->addWidget(MapFileName);
    button("ActionNetworkOpenMap", QStringLiteral("Open"), QStringLiteral("Open networking data "));
    button("ActionNetworkSaveMap", QStringLiteral("Save"), QStringLiteral("Save networking data"));
    button("ActionNetworkSaveAsMap", QStringLiteral("Save As"),
           QStringLiteral("Save networking data as ..."));
    button("ActionNetworkScreenShot", QStringLiteral("Copy"), QStringLiteral("Copy Graph to clipboard"));
    button("ActionNetworkExport", QStringLiteral("Export"), QStringLiteral("Export"));
    button("ActionNetworkImport", QStringLiteral("Import"), QStringLiteral("Import"));
    for (const char* n : {"ActionNetworkFit", "ActionNetworkZoomIn", "ActionNetworkZoomOut",
                          "ActionNetworkSaveMap", "ActionNetworkSaveAsMap"})
        Action(QString::fromLatin1(n))->setEnabled(false);
    // Commands whose operations live elsewhere stay disabled until they are connected.

    connect(Action(QStringLiteral("ActionNetworkOpenMap")), &QAction::triggered, this,
            &TNetworkManager::ActionNetworkOpenMapExecute);
    connect(Action(QStringLiteral("ActionNetworkSaveAsMap")), &QAction::triggered, this,
            &TNetworkManager::ActionNetworkSaveAsMapExecute);
    connect(Action(QStringLiteral("ActionNetworkSaveMap")), &QAction::triggered, this,
            &TNetworkManager::ActionNetworkSaveMapExecute);
    connect(Action(QStringLiteral("ActionNetworkExport")), &QAction::triggered, this,
            &TNetworkManager::ActionNetworkExportExecute);
    connect(Action(QStringLiteral("ActionNetworkImport")), &QAction::triggered, this,
            &TNetworkManager::ActionNetworkImportExecute);
    connect(Action(QStringLiteral("ActionNetworkClear")), &QAction::triggered, this,
            &TNetworkManager::ActionNetworkClearExecute);
    connect(Action(QStringLiteral("ActionNetworkScreenShot")), &QAction::triggered, this,
            &TNetworkManager::ActionNetworkScreenShotExecute);
    connect(Action(QStringLiteral("ActionSetMID")), &QAction::triggered, this,
            &TNetworkManager::ActionSetMIDExecute);
    // The update can change which network is loaded, so the states of all commands are computed
    // again after it. Most commands of this window end the same way.
    connect(Action(QStringLiteral("ActionNetworkUpdate")), &QAction::triggered, this, [this] {
        UpdateNetworkMap();
        UpdateNetworkActions(true);
    });
    PerformPopupMenu = new TStickyMenu(this);
    PerformPopupMenu->setObjectName(QStringLiteral("PerformPopupMenu"));
    // The number is the tag handed to PerformPopupMenuClick, and an entry without a caption is a
    // separator. Tag and row differ from the first separator on: tag 3 stands in row 4 and tag 6
    // in row 8, while ShowPerformChecks goes by rows.
    const std::pair<const char*, int> performItems[] = {
        {"Run Discovery", 0},
        {"Poll Nodes", 1},
        {"Enumerate", 2},
        {nullptr, -1},
        {"Send FRC from KRO Test Terminal", 3},
        {"Send Packet from KRO Test Terminal as Acknowledge Broadcast - Bits", 4},
        {"Send Packet from KRO Test Terminal as Acknowledge Broadcast - Bytes", 5},
        {nullptr, -1},
        {"Send FRC Read temperature", 6}};
    // The node-wide operations are one radio group of which none need be chosen.
    auto* nodeOperations = new QActionGroup(PerformPopupMenu);
    nodeOperations->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& [caption, tag] : performItems) {
        if (!caption) {
            PerformPopupMenu->addSeparator();
            continue;
        }
        QAction* item = PerformPopupMenu->addAction(QString::fromLatin1(caption));
        item->setCheckable(true);
        // Run Discovery, tag 0, stays out of the group and can therefore be combined with any one
        // of the node operations, which exclude each other.
        if (tag > 0)
            nodeOperations->addAction(item);
        connect(item, &QAction::triggered, this,
                [tag](bool checked) { PerformPopupMenuClick(tag, checked); });
    }
    connect(PerformPopupMenu, &QMenu::aboutToShow, this, &TNetworkManager::ShowPerformChecks);
    if (auto* perform = qobject_cast<QToolButton*>(
            ToolBarNetworkManager->widgetForAction(Action(QStringLiteral("ActionNetworkPerform"))))) {
        // The popup mode splits the button: its main part runs the command, its arrow opens the
        // choices.
        perform->setMenu(PerformPopupMenu);
        perform->setPopupMode(QToolButton::MenuButtonPopup);
        // The drop-down opens a little right of and below the button's bottom-left corner.
        PerformPopupMenu->installEventFilter(this);
    }
    // A narrow window moves the command into the toolbar's overflow menu, where a plain item could
    // not open its choices: there it is a submenu holding the command and the choices.
    PerformOverflowMenu = new QMenu(QStringLiteral("Perform selected operations"), this);
    PerformOverflowMenu->setObjectName(QStringLiteral("PerformOverflowMenu"));
    // The command names its stand-in: the overflow menu offers that in its place.
    Action(QStringLiteral("ActionNetworkPerform"))
        ->setProperty(kOverflowMenuProperty, QVariant::fromValue<QObject*>(PerformOverflowMenu));
    connect(PerformOverflowMenu, &QMenu::aboutToShow, this, [this] {
        // Clearing deletes only what this menu owns, such as its separator. The command belongs to
        // the window and the choices to PerformPopupMenu, so they survive and are added again on
        // each opening.
        PerformOverflowMenu->clear();
        PerformOverflowMenu->addAction(Action(QStringLiteral("ActionNetworkPerform")));
        PerformOverflowMenu->addSeparator();
        PerformOverflowMenu->addActions(PerformPopupMenu->actions());
        ShowPerformChecks();
    });
    // The button is found by the name Qt gives it inside the toolbar. The same name is tested in
    // eventFilter, so both places have to agree.
    if (QWidget* extension =
            ToolBarNetworkManager->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        extension->installEventFilter(this);
    connect(Action(QStringLiteral("ActionNetworkPerform")), &QAction::triggered, this, [this] {
        // The batch works on a copy of the packet text but on the terminal fields themselves
        // through the pointer. That is why the packet is copied back afterwards, while the data
        // text is saved beforehand and compared to learn whether the terminal must be told of a
        // change.
        TBatchInput input;
        if (KROPacketText)
            input.KROPacketText = *KROPacketText;
        input.Fields = TerminalFields;
        const QString data = TerminalFields ? TerminalFields->ComboBoxTermSend.Text : QString();
        ActionNetworkPerformExecute(input);
        if (TerminalFields && TerminalFields->ComboBoxTermSend.Text != data && OnTerminalDataChanged)
            OnTerminalDataChanged();
        // The packet the batch rebuilt is the terminal's from now on.
        if (KROPacketText)
            *KROPacketText = input.KROPacketText;
        // BadFrom is zero or more only when a part of the terminal data was refused; it is passed
        // on with the length so that the terminal can point at that part.
        if (input.BadFrom >= 0 && OnTerminalDataRefused)
            OnTerminalDataRefused(input.BadFrom, input.BadLength);
        UpdateNetworkActions(true);
    });
}

// Creates the map page and also registers the node menu, backup and network switching commands.
// Needs the toolbar's commands to exist. The table is built later, so TableModel and GridMeshMap
// may be used only inside the handlers here, not while the page is being built.
void TNetworkManager::BuildMapPage() {
    NetworkManagerPageMap = new QWidget;
    NetworkManagerPageMap->setObjectName(QStringLiteral("NetworkManagerPageMap"));
    auto* page = new QVBoxLayout(NetworkManagerPageMap);
    page->setContentsMargins(2, 2, 2, 2);
    page->setSpacing(2);

    // The statistics and selection rows over the map are made when the page first shows.
    ElPanel28 = new TPagePlace([this] { MakeMapTop(); });
    ElPanel28->setObjectName(QStringLiteral("ElPanel28"));
    ElPanel28->installEventFilter(this);
    page->addWidget(ElPanel28);

    PanelImageMap = new QWidget;
    PanelImageMap->setObjectName(QStringLiteral("PanelImageMap"));
    TintPanel(PanelImageMap, kMapIdleRgb);
    auto* mapLayout = new QHBoxLayout(PanelImageMap);
    // This margin of 2 pixels is where the panel's colour shows as the frame round the map;
    // without it TintMapPanel would have nothing visible to change.
    mapLayout->setContentsMargins(2, 2, 2, 2);
    MapView = new TNetworkMapView;
    // Both members point to one widget: ImageMap serves for focus and repainting, MapView for the
    // calls of the map itself.
    ImageMap = MapView;
    ImageMap->setObjectName(QStringLiteral("ImageMap"));
    mapLayout->addWidget(ImageMap, 1);
    // The node information panel lives inside the map view.
    PanelNetworkManager = MapView->HintPanel();
    page->addWidget(PanelImageMap, 1);
    NetworkManagerPager->addTab(NetworkManagerPageMap, QStringLiteral("Map View"));

    connect(MapView, &TNetworkMapView::zoomStateChanged, this, [this] { UpdateNetworkActions(true); });
    connect(MapView, &TNetworkMapView::mapClicked, this, [this] { TintMapPanel(true); });
    connect(MapView, &TNetworkMapView::focusNodeRow, this, [this](int address) {
        // AddressRow gives a negative row for an address the table does not hold; the current row
        // is then left alone.
        const int row = TableModel->AddressRow(address);
        if (row >= 0)
            GridMeshMap->setCurrentIndex(TableModel->index(row, 0));
    });
    // The map commands take the focus to the manager first, also where no map is loaded; a zoom
    // then hands it on to the map.
    const std::pair<const char*, void (TNetworkMapView::*)()> mapCommands[] = {
        {"ActionNetworkFit", &TNetworkMapView::Fit},
        {"ActionNetworkZoomIn", &TNetworkMapView::ZoomIn},
        {"ActionNetworkZoomOut", &TNetworkMapView::ZoomOut}};
    for (const auto& [name, command] : mapCommands)
        connect(Action(QString::fromLatin1(name)), &QAction::triggered, this, [this, command] {
            NetworkManagerPager->setFocus();
            // Called through a named view: GCC's null check of a member-function-pointer call on a
            // member of this window tests a register it never set (a false report under UBSan).
            TNetworkMapView& view = *MapView;
            (view.*command)();
        });
    // SetActionEnabled keeps an action disabled for as long as this property is true, whatever the
    // rules say. False hands Find over to the rules.
    Action(QStringLiteral("ActionNetworkFind"))->setProperty("unconnected", false);
    connect(Action(QStringLiteral("ActionNetworkFind")), &QAction::triggered, this, [this] {
        NetworkManagerPager->setFocus();
        // Find is disabled while its dialog is open, so it cannot be started a second time; the
        // UpdateNetworkActions below gives it back.
        Action(QStringLiteral("ActionNetworkFind"))->setEnabled(false);
        // The dialog's Help button is the main window's "What is this".
        QAction* help = OnMainAction ? OnMainAction(QStringLiteral("ActionHelpContext")) : nullptr;
        // A result of zero or more means a node was found. Only the Control page gives way to the
        // map then; a search started from the table stays on the table.
        if (FindNodeCommand(window(), *MapView, help) >= 0 && NetworkManagerPager->currentIndex() == 0)
            NetworkManagerPager->setCurrentIndex(1);
        UpdateNetworkActions(true);
    });
    connect(MapView, &TNetworkMapView::nodeMenuRequested, this,
            [this](int address, QPoint at) { ShowNodeMenu(true, address, at); });
    // The map's node menu commands of the selection.
    QAction* selectAll =
        AddAction("ActionPopupSelectAllNode", QStringLiteral("Select All"), QString(), QString());
    QAction* deselectAll =
        AddAction("ActionPopupDeselectAllNode", QStringLiteral("Unselect All"), QString(), QString());
    // One handler serves both commands and fixes at connection time which of them it is. The
    // global ShowFRCSelection has to be called with its scope, because the method of the same name
    // with a text and a count hides it here.
    for (QAction* a : {selectAll, deselectAll})
        connect(a, &QAction::triggered, this, [this, on = a == selectAll] {
            SetAllFRCSelected(on);
            ::ShowFRCSelection();
            DrawNetwork();
            FillTable();
        });
    // The node menus' operations on MeshKRO.NodeAddress (the menu set it); each is one network
    // operation of its own.
    struct TNodeCommand {
        const char* Name;
        const char* Caption;
        std::function<bool()> Run;
        // Copied to MeshKRO.SingleNode while the command runs. It is true for bonding, address
        // removal, prebonding and the backup of one node, and false for the device commands,
        // configuration, enumeration and the coordinator's backup.
        bool SingleNode;
    };
    const TNodeCommand nodeCommands[] = {
        {"ActionPopupBondNode", "Bond Node", [] { return BondNode(); }, true},
        {"ActionRemoveBond", "Unbond Node", [] { return UnbondNode(); }, true},
        {"ActionRebondNode", "Rebond Node", [] { return RebondNode(); }, true},
        {"ActionRemoveAdr", "Remove Node Address", [] { return RemoveNodeAddress(); }, true},
        {"ActionLEDRPulse", "LED Red Pulse", [] { return RunDeviceCommand(TDeviceCommand::LEDPulse); },
         false},
        {"ActionLEDROn", "LED Red On", [] { return RunDeviceCommand(TDeviceCommand::LEDOn); }, false},
        {"ActionLEDRoff", "LED Red Off", [] { return RunDeviceCommand(TDeviceCommand::LEDOff); }, false},
        {"ActionOSRead", "OS Read", [] { return RunDeviceCommand(TDeviceCommand::OSRead); }, false},
        {"ActionResetTR", "Reset TR", [] { return RunDeviceCommand(TDeviceCommand::Reset); }, false},
        {"ActionRestartTR", "Restart TR", [] { return RunDeviceCommand(TDeviceCommand::Restart); }, false},
        {"ActionConfigureTR", "Configure TR", [] { return ConfigureNetworkTR(); }, false},
        {"ActionEnumeration", "Enumerate", [] { return EnumerateNode(); }, false},
        {"ActionPopupBackupNode", "Backup", [] { return RunBackup(TBackupKind::Node, MeshKRO.NodeAddress); },
         true},
        {"ActionBackupC", "Backup", [] { return RunBackup(TBackupKind::Coordinator, 0); }, false},
        {"ActionPopupPrebondEnable", "Enable Prebonding", [] { return EnablePrebonding(); }, true},
        {"ActionPopupPrebondDisable", "Disable Prebonding", [] { return DisablePrebonding(); }, true},
        {"ActionClearPrebonded", "Clear flag: Prebonding provided", [] { return ClearPrebonded(); }, true},
    };
    for (const TNodeCommand& c : nodeCommands) {
        QAction* a = AddAction(c.Name, QString::fromLatin1(c.Caption), QString(), QString());
        // The function and the flag are captured as copies because the table is a local array that
        // is gone when the command is triggered.
        connect(a, &QAction::triggered, this, [this, run = c.Run, single = c.SingleNode] {
            MeshKRO.SingleNode = single;
            run();
            // Taken back straight after the run, so that a later operation on the whole network
            // does not inherit the restriction to one node.
            MeshKRO.SingleNode = false;
            UpdateNetworkActions(true);
        });
    }
    // The Backup page's node and whole-network backups; the rules enable them with its button.
    connect(AddAction("ActionBackupNode", QStringLiteral("Backup Node"), QString(), QString()),
            &QAction::triggered, this, [this] {
                // The address is read when the command is triggered, so it is the one shown in the
                // field at that moment.
                RunBackup(TBackupKind::Node, ControlPage->EditBackupAddr->value());
                UpdateNetworkActions(true);
            });
    connect(AddAction("ActionBackupNetwork", QStringLiteral("Whole Network"), QString(), QString()),
            &QAction::triggered, this, [this] {
                RunBackup(TBackupKind::WholeNetwork, 0);
                UpdateNetworkActions(true);
            });
    // Switching between the main network and a nested one names the coordinator to talk to and
    // reads that network afresh.
    const std::pair<const char*, const char*> switches[] = {
        {"ActionPopupSwitchToNested", "Switch to Nested Network"},
        {"ActionPopupSwitchToMain", "Switch to Main Network"}};
    for (const auto& [name, caption] : switches) {
        // This compares pointers, not texts. It works because name refers to the array's own
        // element, so the first entry is recognised by the very pointer it holds.
        const bool nested = name == switches[0].first;
        connect(AddAction(name, QString::fromLatin1(caption), QString(), QString()), &QAction::triggered,
                this, [this, nested] {
                    // The coordinator address field decides which network is read, so it has to be
                    // set before the update. "0" stands for the main network; for node 12 the
                    // field becomes "12" and the nested network behind that node is read.
                    EditMapNAdr->setText(nested ? QString::number(MeshKRO.NodeAddress) : QStringLiteral("0"));
                    UpdateNetworkMap();
                    UpdateNetworkActions(true);
                });
    }
    connect(AddAction("ActionPopupCopyMID", QStringLiteral("Copy MID"), QString(), QString()),
            &QAction::triggered, this, [] {
                const QString mid = NodeMIDText(MeshKRO.NodeAddress);
                // A node without a known MID leaves the clipboard as it was.
                if (!mid.isEmpty())
                    QGuiApplication::clipboard()->setText(mid);
            });
    // The rows are not made yet, so this only reserves the height they will need.
    LayoutMapTop();
}

// ElPanel29 doubles as the mark that the rows exist. Every access to the fields over the map has
// to ask here first and use FMapTop otherwise.
bool TNetworkManager::MapTopMade() const {
    return ElPanel29;
}

// Makes the fields, connects them and then fills them from the project and from what FMapTop
// collected before. A second call does nothing.
void TNetworkManager::MakeMapTop() {
    if (MapTopMade())
        return;
    // From this line on MapTopMade is true although the fields are still missing. Nothing before
    // the end of the construction may call LayoutMapTop or the setters, which would use
    // FSelectionRow and the fields at once.
    ElPanel29 = new QWidget(ElPanel28);
    ElPanel29->setObjectName(QStringLiteral("ElPanel29"));
    const auto caption = [](const char* text) { return new QLabel(QString::fromLatin1(text)); };
    EditZones = ReadOnlyField("EditZones", 40);
    EditNodes = ReadOnlyField("EditNodes", 40);
    EditDiscoveredNodes = ReadOnlyField("EditDiscoveredNodes", 40);
    ViewComboBoxValue = new QComboBox;
    ViewComboBoxValue->setObjectName(QStringLiteral("ViewComboBoxValue"));
    // The position in this list, 0 to 11, is what the project stores as MapViewValueType.
    // Inserting or reordering entries would give saved projects another view, and a new last entry
    // needs the limit of 11 raised here and in ProjectChanged.
    ViewComboBoxValue->addItems({"VRN", "FRC Response", "Module type", "MID", "KRO value", "RSSI",
                                 "Supply Voltage", "OS version", "KRO version", "HWPID", "Prebonding MID",
                                 "User Data"});
    CheckBoxSelectFRC = new QCheckBox(QStringLiteral(" Selective FRC "));
    CheckBoxSelectFRC->setObjectName(QStringLiteral("CheckBoxSelectFRC"));
    // The first row is made of groups (a caption with its field) that LayoutMapTop places side by
    // side, going on in another row where the window is too narrow for all of them.
    const auto group = [this](std::initializer_list<QWidget*> parts) {
        // The groups are placed by LayoutMapTop in the order they are appended here. They have no
        // common layout, so a group that is not in the list would never be positioned.
        auto* g = new QWidget(ElPanel29);
        auto* l = new QHBoxLayout(g);
        l->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : parts)
            l->addWidget(w);
        FMapTopGroups << g;
    };
    group({caption("Zones:"), EditZones});
    group({caption("Bonded Nodes:"), EditNodes});
    group({caption("Discovered Nodes:"), EditDiscoveredNodes});
    group({caption("View:"), ViewComboBoxValue});
    group({CheckBoxSelectFRC});
    auto* row2 = FSelectionRow = new QWidget(ElPanel29);
    auto* r2 = new QHBoxLayout(row2);
    r2->setContentsMargins(2, 0, 2, 0);
    EditFRCSelect = ReadOnlyField("EditFRCSelect", 40);
    EditFRCSelect->setText(QStringLiteral("0"));
    EditFRCSelectInterval = new QComboBox;
    EditFRCSelectInterval->setObjectName(QStringLiteral("EditFRCSelectInterval"));
    EditFRCSelectInterval->setEditable(true);
    // The drop-down list holds the examples and the batches' history; Enter adds nothing to it.
    EditFRCSelectInterval->setInsertPolicy(QComboBox::NoInsert);
    EditFRCSelectInterval->addItems({QStringLiteral("1, 5, 9"), QStringLiteral("<1,2>, <5,9>, 31,32")});
    // Adding items to an empty combo box selects the first one. This takes the selection back, so
    // that an example does not appear as the chosen nodes. The text handler is connected later and
    // does not see any of it.
    EditFRCSelectInterval->setCurrentIndex(-1);
    EditFRCSelectInterval->setMinimumWidth(60);
    // The combo box holds the focus and hands the typed keys to its edit part directly, past the
    // edit part's filters: the keys are filtered where they arrive.
    EditFRCSelectInterval->installEventFilter(this);
    EditFRCSelectInterval->lineEdit()->installEventFilter(this);
    r2->addWidget(caption("Selected Nodes:"));
    r2->addWidget(EditFRCSelect);
    // The address list takes the rest of the row.
    r2->addWidget(EditFRCSelectInterval, 1);
    row2->setObjectName(QStringLiteral("SelectionRow"));
    connect(ViewComboBoxValue, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!CurrentProject || index < 0)
            return;
        // A change to the value it already holds does not touch the project.
        if (CurrentProject->ORVNETMap.MapViewValueType == index)
            return;
        CurrentProject->ORVNETMap.MapViewValueType = uint8_t(index);
        CurrentProject->Modifi();
        LayoutMapTop();
        if (MeshKRO.Loaded)
            DrawNetwork();
    });
    // The signal is clicked, not toggled, so only the user's choice gets here. The setChecked
    // calls below and in ProjectChanged therefore need no signal blocker and do not mark the
    // project as modified.
    connect(CheckBoxSelectFRC, &QCheckBox::clicked, this, [this](bool checked) {
        if (CurrentProject) {
            CurrentProject->ORVNETMap.SelectFRC = checked;
            CurrentProject->Modifi();
        }
        // Deselecting is only needed while a selection is active. It happens before the redraw and
        // the refill, so that both already show the nodes without it.
        if (MeshKRO.SelectionActive)
            DeselectAllNodes();
        MeshKRO.SelectionActive = false;
        LayoutMapTop();
        if (MeshKRO.Loaded) {
            DrawNetwork();
            FillTable();
        }
    });
    connect(EditFRCSelectInterval, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (FSelectingText)
            return;
        // While this is set, ShowFRCSelection updates the count and the hint but leaves the text,
        // so the list is not rewritten under the user's hands. It also ends any nested call of
        // this handler.
        FSelectingText = true;
        FRCSelectionTextChanged(text);
        FSelectingText = false;
    });
    // What the rows would have shown had they been there from the start.
    {
        // Without the blocker a stored type above the list would be changed by merely showing it:
        // 14 selects entry 11, and the handler would write 11 to the project and mark it modified.
        const QSignalBlocker block(ViewComboBoxValue);
        ViewComboBoxValue->setCurrentIndex(
            CurrentProject ? std::min<int>(CurrentProject->ORVNETMap.MapViewValueType, 11) : 0);
    }
    CheckBoxSelectFRC->setChecked(CurrentProject && CurrentProject->ORVNETMap.SelectFRC);
    EditZones->setText(FMapTop.Zones);
    EditNodes->setText(FMapTop.Nodes);
    EditDiscoveredNodes->setText(FMapTop.Discovered);
    // MapTopMade is already true, so this goes to the combo box and replaces the entries added
    // above by the kept history.
    SetFRCSelectionHistory(FMapTop.History);
    {
        // Restoring the text must not count as typing, which would run the selection handler
        // again.
        const QSignalBlocker block(EditFRCSelectInterval);
        EditFRCSelectInterval->setEditText(FMapTop.SelectionText);
    }
    EditFRCSelectInterval->setToolTip(FMapTop.SelectionHint);
    EditFRCSelect->setText(FMapTop.SelectionCount);
    LayoutMapTop();
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    ElPanel29->show();
}

// Creates the model before the view that works on it, and ties the table to the map: a changed
// selection redraws the map, and a double click shows the node there.
void TNetworkManager::BuildTablePage() {
    NetworkManagerPageTable = new QWidget;
    NetworkManagerPageTable->setObjectName(QStringLiteral("NetworkManagerPageTable"));
    auto* l = new QVBoxLayout(NetworkManagerPageTable);
    l->setContentsMargins(0, 0, 0, 0);
    TableModel = new TNetworkTableModel(this);
    auto* view = new TNetworkTableView(*TableModel);
    GridMeshMap = view;
    l->addWidget(GridMeshMap);
    NetworkManagerPager->addTab(NetworkManagerPageTable, QStringLiteral("Table View"));
    connect(TableModel, &TNetworkTableModel::SelectionChanged, this, [this] { DrawNetwork(); });
    connect(view, &TNetworkTableView::NodeMenuRequested, this, [this](int address, QPoint at) {
        // The node menu only while no operation holds the device and a module can be reached.
        if ((OnDeviceIdle && !OnDeviceIdle()) || (OnModuleAccess && !OnModuleAccess()))
            return;
        // The node menu's commands act on MeshKRO.NodeAddress, so it has to be set before the menu
        // opens.
        MeshKRO.NodeAddress = address;
        ShowNodeMenu(true, address, at);
    });
    view->MenuAllowed = [this] { return ConnectionUp(); };
    connect(view, &TNetworkTableView::NodeDoubleClicked, this, [this](int address) {
        MapView->ShowNode(address);
        NetworkManagerPager->setCurrentIndex(1);
    });
    ApplyTableSpans();
}

// The cast holds because GridMeshMap is only ever given a TNetworkTableView, in BuildTablePage.
// The header is applied again after each change of the rows.
void TNetworkManager::ApplyTableSpans() {
    auto* view = static_cast<TNetworkTableView*>(GridMeshMap);
    view->ApplyHeader();
}

bool TNetworkManager::PageChangeRefused() const {
    // A tab takes no focus: the value field being edited is left first, as the click would leave it
    // where every click moves the focus, and a refused text keeps the page.
    TValueFields::CommitFocusedField();
    // Read only after the commit above, since that is what may refuse the text and so set the
    // lock.
    return EditErrorLocked();
}

// The checks are indexed by row with the separators counted: rows 3 and 7 are separators, so check
// 4 belongs to Send FRC and check 8 to the temperature reading. Setting a check emits no triggered
// signal, so PerformPopupMenuClick does not run.
void TNetworkManager::ShowPerformChecks() {
    const std::array<bool, 9> checks = PerformPopupMenuChecks();
    const QList<QAction*> items = PerformPopupMenu->actions();
    for (int i = 0; i < items.size() && i < int(checks.size()); ++i)
        if (!items[i]->isSeparator())
            items[i]->setChecked(checks[size_t(i)]);
}

void TNetworkManager::OfferPerformInOverflow(QMenu* overflow) {
    // Every command of the bar that names a stand-in is offered through it.
    const QList<QAction*> entries = overflow ? overflow->actions() : QList<QAction*>{};
    for (QAction* a : entries)
        if (auto* stand = qobject_cast<QMenu*>(a->property(kOverflowMenuProperty).value<QObject*>())) {
            overflow->insertAction(a, stand->menuAction());
            overflow->removeAction(a);
        }
}

namespace {

// A point on the check box or the title of a checkable group box, as the group box itself tells a
// click on them.
bool OnGroupBoxCheck(const QGroupBox& group, QPoint at) {
    // QGroupBox keeps the method that fills this option protected, so the option is built here
    // from the group's public state. It has to describe the box as it is drawn, or the hit test
    // would place the check box and the title elsewhere.
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = Qt::Alignment(group.alignment());
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox;
    // The label takes part only where there is a title; without one just the check box itself can
    // be hit.
    if (!group.title().isEmpty())
        option.subControls |= QStyle::SC_GroupBoxLabel;
    option.features = group.isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    option.state |= group.isChecked() ? QStyle::State_On : QStyle::State_Off;
    const QStyle::SubControl hit =
        group.style()->hitTestComplexControl(QStyle::CC_GroupBox, &option, at, &group);
    return hit == QStyle::SC_GroupBoxCheckBox || hit == QStyle::SC_GroupBoxLabel;
}

} // namespace

// One filter serves the menus, pagers, passive widgets, scroll box and selection field. Returning
// true keeps an event from its receiver. The refusal of a page change comes before the focus
// handling on purpose: a refused press on a tab must not take the focus out of the field with the
// bad value.
bool TNetworkManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PerformPopupMenu && event->type() == QEvent::Show)
        if (const QWidget* perform =
                ToolBarNetworkManager->widgetForAction(Action(QStringLiteral("ActionNetworkPerform")));
            perform && perform->isVisible())
            PerformPopupMenu->move(perform->mapToGlobal(QPoint(0, perform->height())) + QPoint(5, 5));
    // The overflow menu is filled when the toolbar lays itself out; it opens on a press.
    if (watched->objectName() == QLatin1String("qt_toolbar_ext_button") &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
        OfferPerformInOverflow(static_cast<QToolButton*>(watched)->menu());
    // The map page's header follows its own width, which its page's layout gives it.
    if (watched == ElPanel28 && event->type() == QEvent::Resize)
        LayoutMapTop();
    const bool tabBar = watched == NetworkManagerPager->tabBar() ||
                        watched == ControlPage->ControlNetworkManagerPager->tabBar();
    // Mouse, keyboard and wheel can each change a tab, so all three are stopped while a value is
    // refused. PageChangeRefused stands last because asking it commits the focused field, which
    // must not happen for other events.
    if (tabBar &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress ||
         event->type() == QEvent::Wheel) &&
        PageChangeRefused())
        return true;
    // Ctrl+Tab in a field of a page changes the page from the keyboard: the same check as a tab click.
    const bool pager = watched == NetworkManagerPager || watched == ControlPage->ControlNetworkManagerPager;
    if (pager && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool pageKey = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                             key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown;
        // The key is tested first, as the check commits the field being edited; an ordinary key
        // press reaching the pager must not do that.
        if (pageKey && (key->modifiers() & Qt::ControlModifier) && PageChangeRefused())
            return true;
    }
    const bool leftClick = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    // The press only moves the focus here and still goes on to the pager, which then changes the
    // page as usual.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == NetworkManagerPager || watched == NetworkManagerPager->tabBar())
            PagerMouseDown();
        else if (watched == ControlPage->ControlNetworkManagerPager ||
                 watched == ControlPage->ControlNetworkManagerPager->tabBar())
            ControlPagerMouseDown();
    }
    if (leftClick && watched->isWidgetType()) {
        const auto* w = static_cast<QWidget*>(watched);
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A click counts only if the button is released over the widget where it was pressed;
        // dragging off it moves no focus.
        const bool inside = w->rect().contains(at);
        // The title of a group box with a check box is that check box: its click is the user's
        // choice, not a click on a passive part of the page.
        const auto* group = qobject_cast<const QGroupBox*>(w);
        const bool groupCheck = group && group->isCheckable() && OnGroupBoxCheck(*group, at);
        if (inside && !groupCheck && FPassiveControls.contains(watched)) {
            ControlClick();
            // The click is this control's: it does not go on to the scroll box behind it. The
            // controls with mouse handling of their own keep it.
            return watched != ControlPage->PaintBoxNodes && watched != ControlPage->EditBonded &&
                   watched != ControlPage->EditDiscovered;
        }
        if (inside && watched == ElScrollBox1->viewport())
            ScrollBoxClick();
    }
    // The field is null until the map rows are made, while this filter already receives events
    // from the other widgets, so the pointer is tested before its edit part is asked for.
    if (EditFRCSelectInterval &&
        (watched == EditFRCSelectInterval || watched == EditFRCSelectInterval->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The list is typed, not edited backwards.
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Alt)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TNetworkManager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutMapTop();
    SizeControlPager();
}

// Works in two states: before the rows exist it only fixes the height of the placeholder,
// afterwards it places the groups, the selection row and both panels. It runs on each resize and
// whenever the project, the view type or the selective FRC choice changes.
void TNetworkManager::LayoutMapTop() {
    const bool select = CurrentProject && CurrentProject->ORVNETMap.SelectFRC;
    if (!MapTopMade()) {
        // These are the heights the finished rows take when all groups fit in one line, so the map
        // below does not jump when the rows are made.
        ElPanel28->setFixedHeight(select ? 59 : 33);
        return;
    }
    // Rows of 28 pixels (more where the font needs it) 2 apart, the selection row (24 high) under
    // the last; the panel holding them keeps 4 pixels below. One row gives 33 pixels, 59 with the
    // selection.
    const int width = ElPanel28->width();
    const int spacing = std::max(6, ElPanel29->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    int lineHeight = 28;
    for (const QWidget* g : std::as_const(FMapTopGroups))
        lineHeight = std::max(lineHeight, g->sizeHint().height());
    const int pitch = lineHeight + 2;
    int x = 2, y = 0, widest = 0;
    for (QWidget* g : std::as_const(FMapTopGroups)) {
        const QSize hint = g->sizeHint();
        // With a width of 300, a spacing of 6 and groups 100 wide, the first two start at 2 and
        // 108; the third would start at 214 and end at 314, beyond 298, so it begins a new line.
        // The test for x above 2 keeps a group wider than the window from wrapping endlessly into
        // empty lines.
        if (x > 2 && x + hint.width() > width - 2) {
            x = 2;
            y += pitch;
        }
        g->setGeometry(x, y, hint.width(), lineHeight);
        x += hint.width() + spacing;
        widest = std::max(widest, hint.width());
    }
    // For one line of 28 this is 30. Without the selection the inner panel is then 29 high and the
    // outer one 33; with it 30 + 24 + 1 = 55 and 59. A second line adds 30 to each.
    const int top = y + pitch;
    const int selectionHeight = std::max(24, FSelectionRow->sizeHint().height());
    FSelectionRow->setGeometry(0, top, width, selectionHeight);
    FSelectionRow->setVisible(select);
    ElPanel29->setGeometry(0, 0, width, select ? top + selectionHeight + 1 : top - 1);
    // The window can shrink until the widest single group or the selection row just fits; narrower
    // than that, wrapping would not help any more.
    ElPanel28->setMinimumWidth(std::max(widest, FSelectionRow->minimumSizeHint().width()) + 4);
    ElPanel28->setFixedHeight(ElPanel29->height() + 4);
}

// Only the width is replaced; the height stays the one Qt computes from the layout.
QSize TNetworkManager::sizeHint() const {
    QSize s = QWidget::sizeHint();
    // The inner pager as its first page sizes it, in the scroll box with its vertical scroll bar,
    // on the outer pager's page. The toolbar keeps what has no room behind its extension button.
    const int scrollBar =
        ElScrollBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ElScrollBox1);
    const int frames = 2 * ElScrollBox1->frameWidth() +
                       2 * NetworkManagerPager->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr,
                                                                     NetworkManagerPager);
    // With a scroll bar of 17 pixels and frames of 1 and 2 pixels this is 686 + 17 + 6 + 4 = 713,
    // enough to show the first Control page without a horizontal scroll bar.
    s.setWidth(kControlPagerWidth + scrollBar + frames + 4);
    return s;
}

// Gives the inner pager the width and the content height of its current page. Pages without an
// entry keep their width and simply fill the height. Must be called again when the page, the
// window's height or the Upload page's layout changes.
void TNetworkManager::SizeControlPager() {
    QTabWidget* inner = ControlPage->ControlNetworkManagerPager;
    const int page = inner->currentIndex();
    int w = inner->width(), a = 0;
    switch (page) {
    case 0:
        w = kControlPagerWidth;
        a = 678;
        break;
    case 1:
        w = 584;
        a = 462;
        break;
    case 2:
        w = 486;
        a = 297;
        break;
    case 3:
        w = 767;
        // The Upload page is 150 pixels taller while its source panel shows; its layoutChanged
        // signal brings the control back here when that changes.
        a = ControlPage->UploadSourceVisible() ? 780 : 630;
        break;
    case 4:
        w = 767;
        a = 344;
        break;
    default:
        break;
    }
    const int outer = NetworkManagerPager->height();
    // The pager is never lower than its content but fills a taller window: with a content of 678
    // and an outer height of 900 it becomes 865, with an outer height of 600 it stays 678 and the
    // scroll box scrolls.
    const int h = a + 35 < outer ? outer - 35 : a;
    inner->resize(w, h);
    // Each call scrolls back to the top, also the ones caused by a resize.
    ElScrollBox1->verticalScrollBar()->setValue(0);
}

void TNetworkManager::PageChanged() {
    if (FFitPending && NetworkManagerPager->currentIndex() == 1 && MeshKRO.Loaded) {
        FFitPending = false;
        // The fit waits for the event loop, so that the page just shown has been laid out and the
        // view has its real size. Using MapView as the context drops the call if the view is
        // destroyed first.
        QTimer::singleShot(0, MapView, [this] { MapView->Fit(); });
    }
    // While RAKT is active in the project the commands keep their states; only the frame's colour
    // is reset.
    if (!(CurrentProject && CurrentProject->RAKT.Active))
        UpdateNetworkActions(true);
    TintMapPanel(false);
}

// The flag and the colour are changed together, as the focus handler compares with the flag to
// decide whether a new tint is needed.
void TNetworkManager::TintMapPanel(bool focused) {
    FMapPanelFocused = focused;
    TintPanel(PanelImageMap, focused ? kMapFocusedRgb : kMapIdleRgb);
}

// Brings all three pages to the current project and also works with none, when the view falls back
// to entry 0 and the check is off. The open information row is closed before the table gets its
// new context. The action states come last, because they read the choices that were reset just
// before.
void TNetworkManager::ProjectChanged() {
    ControlPage->SetViewNetworkProperties();
    if (MapTopMade()) {
        // Blocked for the same reason as in MakeMapTop: showing a stored type that had to be
        // limited must not write it back to the project.
        const QSignalBlocker block(ViewComboBoxValue);
        ViewComboBoxValue->setCurrentIndex(
            CurrentProject ? std::min<int>(CurrentProject->ORVNETMap.MapViewValueType, 11) : 0);
        CheckBoxSelectFRC->setChecked(CurrentProject && CurrentProject->ORVNETMap.SelectFRC);
    }
    CollapseNodeInfoRow();
    TableModel->Context = CurrentNetworkTableContext();
    static_cast<TNetworkTableView*>(GridMeshMap)->ApplyColumnSettings();
    LayoutMapTop();
    // A project starts with the coordinator chosen for backup, like the upload and TR Config pages.
    ControlPage->RadioButtonBackupC->setChecked(true);
    ControlPage->UploadPage->ResetForProject();
    ControlPage->ConfigPage->ResetForProject();
    UpdateNetworkActions(true);
}

// Unchecks an upload source when the walked tree section is the one its kind of file comes from:
// the hex section for a HEX source, the plug-in section for ORVA, the configuration section for an
// XML configuration. With an ORVA source a walk over the hex section changes nothing. Without a
// project there is nothing to compare.
void TNetworkManager::ProjectSectionWalked(int section) {
    if (!CurrentProject)
        return;
    TNetworkUploadPage& upload = *ControlPage->UploadPage;
    TNetworkConfigPage& config = *ControlPage->ConfigPage;
    const TKROUpload code = CurrentProject->ORVNETMap.Upload.UpType;
    if (upload.SourceChecked() && ((section == TProjectTree::HexRoot && code == upKRO_HEX) ||
                                   (section == TProjectTree::PluginRoot && code == upKRO_ORVA)))
        upload.CheckSource(false);
    if (section == TProjectTree::ConfigRoot && config.SourceChecked() &&
        CurrentProject->ORVNETMap.UploadCfg.UpType == upKRO_XML)
        config.CheckSource(false);
}

void TNetworkManager::ProjectFilesRemoved() {
    ControlPage->UploadPage->CheckSource(false);
    ControlPage->ConfigPage->CheckSource(false);
}

void TNetworkManager::ApplyDeviceActionStates(const QHash<QString, bool>& enabled, bool networkUpload,
                                              bool clearSourceGroups, bool clearSourceCfgCheck,
                                              bool checkCoordinator) {
    // Names that neither this window nor its Control page has are skipped here, as
    // SetActionEnabled would pass them on to the main window.
    for (auto it = enabled.cbegin(); it != enabled.cend(); ++it)
        if (HasCommand(it.key()))
            SetActionEnabled(it.key(), it.value());
    if (networkUpload)
        ControlPage->UploadPage->EnableNetworkUpload();
    if (clearSourceGroups) {
        // Clearing the groups takes precedence over the state given for GroupBoxSourceCfg, which
        // is looked at only in the other branch. A map without that name leaves the configuration
        // source as it is.
        ControlPage->UploadPage->ClearSourceGroup();
        ControlPage->ConfigPage->ClearSourceGroup();
    } else if (const auto source = enabled.constFind(QStringLiteral("GroupBoxSourceCfg"));
               source != enabled.cend()) {
        ControlPage->ConfigPage->ShowSourceChoice(source.value() && !clearSourceCfgCheck);
    }
    // The choice of all nodes is replaced by the coordinator only if it is the one currently made;
    // the other choices are kept.
    if (checkCoordinator && ControlPage->ConfigPage->AllNodesChosen())
        ControlPage->ConfigPage->ChooseCoordinator();
}

// ---- TNetworkHost

QString TNetworkManager::CoordinatorAddressText() const {
    return EditMapNAdr->text();
}

// Disabling also puts the field back to "0", so that the operations that follow address the main
// network. Enabling leaves the text alone.
void TNetworkManager::EnableCoordinatorAddress(bool enabled) {
    EditMapNAdr->setEnabled(enabled);
    // The shown model (a map file's) stays: the field only says which network it is.
    if (!enabled)
        EditMapNAdr->SetTextKeepingModel(QStringLiteral("0"));
}

void TNetworkManager::ShowCoordinatorMID(const QString& text) {
    TextMIDC->setText(text);
}

void TNetworkManager::ModuleMIDChanged(const QString& mid) {
    if (OnModuleMIDChanged)
        OnModuleMIDChanged(mid);
}

void TNetworkManager::FocusNetworkPager() {
    NetworkManagerPager->setFocus();
    // The operation's results are drawn on the map: the control page gives way to it.
    if (NetworkManagerPager->currentIndex() == 0)
        NetworkManagerPager->setCurrentIndex(1);
}

// Override cursors are stacked in Qt, so each one set has to be restored exactly once. Ignoring a
// repeated state guarantees that, but it is no counter: after two calls with true a single false
// already ends the busy state.
void TNetworkManager::SetBusy(bool busy) {
    if (busy == FBusy)
        return;
    FBusy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool TNetworkManager::HasCommand(const QString& name) const {
    return FActions.contains(name) || ControlPage->HasCommand(name);
}

bool TNetworkManager::CommandEnabled(const QString& name) const {
    if (const QAction* a = FActions.value(name))
        return a->isEnabled();
    return ControlPage->CommandEnabled(name);
}

// Switches a command wherever it lives: among this window's actions, on the Control page or, if
// neither knows the name, in the main window. The focus is parked before the control is disabled,
// because Qt moves it away in that very moment, and handed back only after everything is enabled
// again.
void TNetworkManager::SetActionEnabled(const QString& action, bool enabled) {
    if (!enabled)
        ParkFocusOf(action);
    if (QAction* a = FActions.value(action))
        a->setEnabled(enabled && !a->property("unconnected").toBool());
    else if (!ControlPage->HasCommand(action) && OnMainAction)
        if (QAction* m = OnMainAction(action))
            m->setEnabled(enabled);
    // Done for each name, also when an action was found above, since a control on the page can
    // carry the same name as an action. Names the page does not know are ignored there.
    ControlPage->SetCommandEnabled(action, enabled);
    if (enabled)
        RestoreParkedFocus();
}

// Acts only if the focused widget runs this very command, either as its control on the Control
// page or as a tool button with the action as its default. Disabling any other command leaves the
// focus alone.
void TNetworkManager::ParkFocusOf(const QString& action) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return;
    const QAction* a = FActions.value(action);
    const auto* tool = qobject_cast<QToolButton*>(focus);
    if (focus != ControlPage->CommandControl(action) && !(a && tool && tool->defaultAction() == a))
        return;
    // A command disables its own control while it runs; Qt would hand the focus to the next control
    // (Clear All Bonds after Unbond Node), where a key press would start that one. The scroll box
    // holds the focus meanwhile, and the control takes it back once it is enabled again.
    QWidget* place = ElScrollBox1->isVisible() ? static_cast<QWidget*>(ElScrollBox1) : this;
    // Both members have to be set before TakeFocus. The focus handler in the constructor runs
    // during that call and forgets the parked control if the focus goes to anything other than
    // FFocusPlace.
    FParkedFocus = focus;
    FFocusPlace = place;
    TakeFocus(place);
}

// Called whenever a command is enabled. While the parked control is still disabled or hidden it
// stays parked, and a later call tries again.
void TNetworkManager::RestoreParkedFocus() {
    if (!FParkedFocus || !FParkedFocus->isEnabled() || !FParkedFocus->isVisible())
        return;
    // The control is forgotten in any case, even if the focus is elsewhere by now; a focus the
    // user has moved is not taken back.
    QWidget* control = std::exchange(FParkedFocus, nullptr);
    // Nothing else has taken the focus meanwhile.
    if (QApplication::focusWidget() == FFocusPlace)
        control->setFocus(Qt::OtherFocusReason);
}

QString TNetworkManager::MapNAdrText() const {
    return EditMapNAdr->text();
}

// Without the callback there is no connection, so the commands that depend on it stay off. The
// other checks, such as DeviceReady, allow the operation when their callback is missing.
bool TNetworkManager::ConnectionUp() const {
    return OnConnectionUp ? OnConnectionUp() : false;
}

void TNetworkManager::SetStatusPanelText(const QString& html) {
    if (OnStatusText)
        OnStatusText(html);
}

void TNetworkManager::SetStatusPanelProgress(int position, int maximum) {
    if (OnStatusProgress)
        OnStatusProgress(position, maximum);
}

void TNetworkManager::EndStatusPanelProgress() {
    if (OnStatusProgressEnd)
        OnStatusProgressEnd();
}

void TNetworkManager::ShowLoading(int maximum) {
    TFormORVNETinfo::ShowLoading(maximum);
}

// The text goes to one of two places: onto the bar itself when barLabel is set, or to the dialog's
// first step line, in which case the bar is given an empty label. The status panel gets the
// position either way, also when no dialog is open.
void TNetworkManager::SetLoadingProgress(int position, int maximum, const QString& text, bool barLabel) {
    if (FormORVNETinfo) {
        TFormORVNETinfo::SetBar(position, maximum, barLabel ? text : QString());
        // Lets the dialog repaint during a long load but holds back mouse and keyboard input, so
        // that the user cannot start something else in the middle of it.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    SetStatusPanelProgress(position, maximum);
    // Without the bar's own label the dialog's first step line carries the percentage; the status
    // bar keeps counting.
    if (!barLabel)
        TFormORVNETinfo::SetLabel(0, text, true);
}

void TNetworkManager::SetStepState(int step, int image, const QString& text, bool highlight) {
    TFormORVNETinfo::SetStepState(step, image, text, highlight);
}

void TNetworkManager::CloseProgress() {
    TFormORVNETinfo::CloseProgress();
}

bool TNetworkManager::ShowProgress(int kind) {
    return TFormORVNETinfo::ShowProgress(kind);
}

void TNetworkManager::ShowDiscovery() {
    TFormORVNETinfo::ShowDiscovery();
}

void TNetworkManager::ShowEnumeration() {
    TFormORVNETinfo::ShowEnumeration();
}

void TNetworkManager::ShowBonding() {
    TFormORVNETinfo::ShowBonding();
}

void TNetworkManager::ShowPrebonding() {
    TFormORVNETinfo::ShowPrebonding();
}

void TNetworkManager::ShowUpdateMap(bool adjustWidth) {
    TFormORVNETinfo::ShowUpdateMap(adjustWidth);
}

void TNetworkManager::ShowVerifyChecksum() {
    TFormORVNETinfo::ShowVerifyChecksum();
}

void TNetworkManager::ShowUpload(bool osChange, bool verifyOnly) {
    TFormORVNETinfo::ShowUpload(osChange, verifyOnly);
}

void TNetworkManager::RunConfigurationEditor(const QString& caption) {
    if (OnRunConfigurationEditor)
        OnRunConfigurationEditor(caption);
}

void TNetworkManager::ShowUploadCfg() {
    TFormORVNETinfo::ShowUploadCfg();
}

bool TNetworkManager::ConfigAllNodesChosen() const {
    return ControlPage->ConfigPage->AllNodesChosen();
}

QString TNetworkManager::ConfigHWPIDText() const {
    return ControlPage->ConfigPage->HWPIDText();
}

void TNetworkManager::ConfigUploadRowsChanged() {
    TFormORVNETinfo::FillUploadCfgTree(ConfigUploadRows());
}

QList<int> TNetworkManager::CheckedConfigUploadRows() const {
    return TFormORVNETinfo::CheckedUploadCfgRows();
}

void TNetworkManager::SetConfigUploadRunning(bool running) {
    TFormORVNETinfo::SetUploadCfgRunning(running);
}

// A call with a function begins the wait and a call with an empty one ends it, and the two must
// come in pairs. The saved check is static: a second beginning would overwrite it with the
// temporary one, and an end without a beginning would leave ConfigEditorOpen empty.
void TNetworkManager::SetConfigUploadWait(std::function<void()> retry) {
    static std::function<bool()> saved;
    if (retry) {
        // Close ends the wait only; the upload's own end closes the dialog.
        saved = std::exchange(TFormORVNETinfo::ConfigEditorOpen, [] { return true; });
        TFormORVNETinfo::OnTryUploadCfgSelected = std::move(retry);
    } else {
        TFormORVNETinfo::ConfigEditorOpen = std::exchange(saved, nullptr);
        TFormORVNETinfo::OnTryUploadCfgSelected = nullptr;
    }
}

void TNetworkManager::SetProgressText(TProgressText label, const QString& text, bool enabled) {
    TFormORVNETinfo::SetLabel(int(label), text, enabled);
}

void TNetworkManager::SetProgressPosition(int bar, int position, int maximum, bool endless) {
    TFormORVNETinfo::SetBarOf(bar, position, maximum, endless);
}

void TNetworkManager::SetProgressButton(const QString& caption) {
    TFormORVNETinfo::SetAbortCaption(caption);
}

// Does nothing while there is no progress dialog, as an operation can also run without one.
void TNetworkManager::EnableProgressNext(bool enabled) {
    if (FormORVNETinfo)
        FormORVNETinfo->ButtonNext->setEnabled(enabled);
}

void TNetworkManager::ClearProgressDecision() {
    TFormORVNETinfo::ProgressDecision = false;
}

void TNetworkManager::UploadTreeChanged() {
    TFormORVNETinfo::FillUploadTree(UploadTreeRows());
}

void TNetworkManager::FocusUploadTree() {
    if (!FormORVNETinfo)
        return;
    FormORVNETinfo->UploadTree->setEnabled(true);
    FormORVNETinfo->UploadTree->setFocus();
}

// Unlike the loading progress this lets user input through, so a click on Abort is handled, but
// any other handler may run as well before the call returns.
void TNetworkManager::ProcessEvents() {
    QCoreApplication::processEvents();
}

// Before the rows exist the kept text is the valid one; afterwards the combo box is, and
// FMapTop.SelectionText is no longer kept up to date with it.
QString TNetworkManager::FRCSelectionText() const {
    return MapTopMade() ? EditFRCSelectInterval->currentText() : FMapTop.SelectionText;
}

QStringList TNetworkManager::FRCSelectionHistory() const {
    if (!MapTopMade())
        return FMapTop.History;
    QStringList items;
    for (int i = 0; i < EditFRCSelectInterval->count(); ++i)
        items << EditFRCSelectInterval->itemText(i);
    return items;
}

// Clearing an editable combo box also empties its text, so the text is read first and put back at
// the end. The blocker hides both changes from the handler, which would otherwise take them for an
// empty and then a new selection.
void TNetworkManager::SetFRCSelectionHistory(const QStringList& items) {
    if (!MapTopMade()) {
        FMapTop.History = items;
        return;
    }
    const QSignalBlocker block(EditFRCSelectInterval);
    const QString text = EditFRCSelectInterval->currentText();
    EditFRCSelectInterval->clear();
    EditFRCSelectInterval->addItems(items);
    EditFRCSelectInterval->setEditText(text);
}

void TNetworkManager::ShowNetworkProperties() {
    ControlPage->SetViewNetworkProperties();
}

void TNetworkManager::StopProgressBar() {
    TFormORVNETinfo::StopBar();
}

// Waits in a local event loop until the user closes the dialog. FormORVNETinfo is read again on
// each pass, because the dialog may be gone after the events were handled.
void TNetworkManager::WaitProgressClosed() {
    TFormORVNETinfo::SetAbortCaption(QStringLiteral("OK"));
    while (FormORVNETinfo && FormORVNETinfo->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void TNetworkManager::AddBackupItem(int address, const QString& mid) {
    TFormORVNETinfo::AddBackupItem(address, mid);
}

void TNetworkManager::RemoveBackupItem(int address) {
    TFormORVNETinfo::RemoveBackupItem(address);
}

// Unlocks the backup tree and its buttons and waits until the dialog is closed. What was collected
// is kept only if three things hold at the end: the decision was positive before, the dialog did
// not take it back, and no abort was requested. Without a dialog the decision stays as it was.
void TNetworkManager::WaitBackupDecision() {
    TFormORVNETinfo* f = FormORVNETinfo;
    if (!f)
        return;
    // The pass over the network has decided to keep what it collected: a Try Selected that reads the
    // remaining nodes closes the dialog with that decision standing; Cancel, Abort, a No to Save and
    // a failed retry take it back.
    TFormORVNETinfo::ProgressDecision = BackupDecision();
    // The function is called for the user's Try Selected during the wait, so it must be in place
    // before the buttons are enabled.
    TFormORVNETinfo::OnTryBackupSelected = [] {
        return BackupSelectedNodes(TFormORVNETinfo::CheckedBackupItems());
    };
    f->BackupTree->setEnabled(true);
    f->ButtonAbort2->setText(QStringLiteral("Cancel"));
    f->ButtonSave->setEnabled(true);
    f->ButtonTrySelected->setEnabled(TFormORVNETinfo::IsBackupChecked());
    while (FormORVNETinfo && FormORVNETinfo->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The retry belongs to this wait only and is removed before the decision is evaluated.
    TFormORVNETinfo::OnTryBackupSelected = nullptr;
    // Save keeps what was collected; Cancel and Abort drop it.
    SetBackupDecision(BackupDecision() && TFormORVNETinfo::ProgressDecision && !MeshKRO.Abort.load());
}

// The field holds node addresses, so the value is limited to 1 to 239: an address of 0 shows as 1
// and 240 as 239.
void TNetworkManager::ShowBondAddress(int address) {
    ControlPage->EditBondAddr->setValue(std::clamp(address, 1, 239));
}

// The information row is closed before the refill, and the node's row is looked up after it,
// because a refill can move the rows. An address that is not in the table only causes a repaint.
void TNetworkManager::SelectNode(int address) {
    // The node's row selected and clicked: its information opens below it.
    CollapseNodeInfoRow();
    FillTable();
    const int row = TableModel->AddressRow(address);
    if (row >= 0) {
        GridMeshMap->setCurrentIndex(TableModel->index(row, 0));
        static_cast<TNetworkTableView*>(GridMeshMap)->OpenNodeInfoRow(address);
    }
    GridMeshMap->viewport()->update();
}

void TNetworkManager::CollapseNodeInfoRow() {
    static_cast<TNetworkTableView*>(GridMeshMap)->CollapseNodeInfoRow();
}

// Returns the chosen path, or an empty text if the user cancelled. The dialog does not ask before
// replacing a file, so that question is left to the caller. A set AskSaveFile hook takes the place
// of the dialog and gets the filter before the proposed name, the other way round than here.
QString TNetworkManager::AskSaveFileName(const QString& folder, const QString& proposed,
                                         const QString& filter, const QString& title) {
    int index = 1;
    if (AskSaveFile)
        return AskSaveFile(folder, filter, proposed, title, &index);
    QFileDialog dialog(this, title, folder, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString TNetworkManager::AskOpenFileName(const QString& folder, const QString& filter, const QString& title) {
    if (AskOpenFile)
        return AskOpenFile(folder, filter, title);
    return QFileDialog::getOpenFileName(this, title, folder, QtFilter(filter));
}

bool TNetworkManager::DeviceReady() const {
    return !OnDeviceReady || OnDeviceReady();
}

void TNetworkManager::KROVersionSwitched(int index) {
    ControlPage->SetDiscoveryLimitLabel(index);
    if (OnKROVersionSwitched)
        OnKROVersionSwitched(index);
}

bool TNetworkManager::CheckKROTreeItem() {
    return OnCheckKROTreeItem ? OnCheckKROTreeItem() : false;
}

void TNetworkManager::SetKROTreeItemText(const QString& html) {
    if (OnKROTreeItemText)
        OnKROTreeItemText(html);
}

void TNetworkManager::AddPrebonded(int32_t device, uint32_t mid, uint32_t userData) {
    TFormORVNETinfo::AddPrebonded(device, mid, userData);
}

int TNetworkManager::PrebondedCount() const {
    return TFormORVNETinfo::PrebondedCount();
}

int64_t TNetworkManager::GetPrebondedMID(int index) const {
    return TFormORVNETinfo::GetPrebondedMID(index);
}

void TNetworkManager::SetPrebondedRow(int index, const QString& text, int image) {
    TFormORVNETinfo::SetPrebondedRow(index, text, image);
}

bool TNetworkManager::ProgressDecision() const {
    return TFormORVNETinfo::ProgressDecision;
}

bool TNetworkManager::ProgressRestore() const {
    return TFormORVNETinfo::ProgressRestore;
}

bool TNetworkManager::ProgressVisible() const {
    return FormORVNETinfo && FormORVNETinfo->isVisible();
}

// Brings the table and the map to the empty model. The view is reset before it is redrawn, so that
// no zoom or position of the former network remains.
void TNetworkManager::NetworkModelFreed() {
    TableModel->Clear();
    ApplyTableSpans();
    MapSize = QSize();
    MapView->ResetView();
    MapView->Redraw();
}

// Keeps a copy for the export, which names the module only if its ID is not empty and the device
// is connected by USB.
void TNetworkManager::SetConnectedModule(const TModuleInfo& info) {
    ModuleInfo = info;
}

void TNetworkManager::ShowModuleInfo(bool show) {
    if (OnShowModuleInfo)
        OnShowModuleInfo(show);
}

void TNetworkManager::ClearTransportBreaks() {
    if (TFormORVNETinfo::OnTransportAbort)
        TFormORVNETinfo::OnTransportAbort(false);
}

// Without a callback the check counts as passed. The coordinator's type is handed over as it
// stands in MeshKRO at this moment.
bool TNetworkManager::CheckFastSPIModeKRO() {
    return !OnCheckFastSPIModeKRO || OnCheckFastSPIModeKRO(MeshKRO.CoordinatorRM4x);
}

// Empties the model first, then the displays that show it. The file label has to be reset before
// the last line, because UpdateNetworkActions reads it to learn whether a map file is named.
void TNetworkManager::ProjectClosed() {
    MeshKRO.Selected.clear();
    FreeNetworkModel();
    ClearNodeFlags();
    ShowNetworkStatistics(true);
    DrawAddressGrid();
    EnableCoordinatorAddress(true);
    SetMapFileLabel(QString());
    UpdateNetworkActions(true);
}

// The values always go to FMapTop first, so that they are not lost while the rows over the map do
// not exist; MakeMapTop shows them later. A negative number of zones is shown as 0.
void TNetworkManager::ShowStatistics(bool clear, int zones, int bonded, int discovered) {
    FMapTop.Zones = clear ? QString() : QString::number(std::max(0, zones));
    FMapTop.Nodes = clear ? QString() : QString::number(bonded);
    FMapTop.Discovered = clear ? QString() : QString::number(discovered);
    if (clear) {
        // The selection fields go blank with the counts; the list itself is kept.
        FMapTop.SelectionText.clear();
        FMapTop.SelectionHint.clear();
        FMapTop.SelectionCount.clear();
    }
    if (!MapTopMade())
        return;
    EditZones->setText(FMapTop.Zones);
    EditNodes->setText(FMapTop.Nodes);
    EditDiscoveredNodes->setText(FMapTop.Discovered);
    if (clear) {
        // Blanking the field is not an input of the user; the blocker keeps the selection handler
        // from treating it as one.
        const QSignalBlocker block(EditFRCSelectInterval);
        EditFRCSelectInterval->setEditText(QString());
        EditFRCSelectInterval->setToolTip(QString());
        EditFRCSelect->clear();
    }
}

void TNetworkManager::SetMapSize(int width, int height) {
    MapSize = QSize(width, height);
}

void TNetworkManager::FillTable() {
    TableModel->Refill();
    ApplyTableSpans();
}

// The options are built anew from the project and the coordinator address on each call. Only the
// font family is carried over from the view, as the new set would replace it otherwise.
void TNetworkManager::DrawNetwork() {
    TMapDrawOptions o = MapDrawOptionsOfProject(EditMapNAdr->text());
    o.FontFamily = MapView->DrawOptions().FontFamily;
    MapView->SetDrawOptions(o);
    MapView->Redraw();
}

void TNetworkManager::DrawAddressGrid() {
    ControlPage->DrawNodeGrid();
}

// Fits at once if the map is visible. Otherwise FFitPending stays set, and PageChanged makes up
// for it when the Map View page is opened.
void TNetworkManager::ResetMapView() {
    MapView->ResetView();
    DrawNetwork();
    MapView->Fit();
    // A hidden view has no size to fit to: it fits when its page shows it.
    FFitPending = !MapView->isVisible();
}

// Collects the facts, lets NetworkActionStates decide and applies the result by name. The rules
// are kept there, so a new condition needs a fact here and a rule in that function. Table, pager
// and file label are tested for null, as they are made one after the other during construction.
void TNetworkManager::UpdateNetworkActions(bool full) {
    TNetworkActionFacts f;
    f.Full = full;
    f.Loaded = MeshKRO.Loaded;
    // The model counts its header rows too, so the table has nodes only when there are more rows
    // than those.
    f.TableHasNodes = TableModel && TableModel->rowCount() > NetworkTableHeaderRows;
    f.Page = NetworkManagerPager ? NetworkManagerPager->currentIndex() : 0;
    f.ZoomInLimit = MeshKRO.ZoomInLimit;
    f.ZoomOutLimit = MeshKRO.ZoomOutLimit;
    // The label is the record of the open file: SetMapFileLabel writes "none" when there is no
    // file, and the text must match this comparison exactly.
    f.MapFileNamed = MapFileName && MapFileName->text() != QLatin1String("none");
    f.ConnectionUp = ConnectionUp();
    if (const TProject* p = CurrentProject) {
        f.KROVersion = p->Terminal.KROVersion;
        f.KROVersionID = p->Terminal.KROVersionID;
    }
    f.CoordinatorAtProgrammer = EditMapNAdr->text() == QLatin1String("0");
    f.ConfigAllChecked = ControlPage->ConfigPage->AllNodesChosen();
    const TNetworkActionStates s = NetworkActionStates(f);
    for (auto it = s.Enabled.cbegin(); it != s.Enabled.cend(); ++it)
        SetActionEnabled(it.key(), it.value());
    ControlPage->UploadPage->EnableNetworkUpload();
    ControlPage->ConfigPage->ShowSourceChoice(!s.ClearSourceCfgCheck);
    if (s.CheckConfigC)
        ControlPage->ConfigPage->ChooseCoordinator();
    // The discovery button is switched directly and not through the rules, and only by a full
    // update.
    if (full)
        ControlPage->ButtonDiscovery->setEnabled(f.ConnectionUp);
    if (!s.ExportHint.isEmpty())
        Action(QStringLiteral("ActionNetworkExport"))->setToolTip(s.ExportHint);
    // Some controls were enabled above without SetActionEnabled, which would have returned a
    // parked focus itself, so it is tried once more at the end.
    RestoreParkedFocus();
}

// Switches two fixed lists without asking the rules. The next UpdateNetworkActions computes the
// states again from the facts and can change them.
void TNetworkManager::MapFileOpened() {
    // A map from a file can be looked at and exported; what needs the coordinator behind it
    // waits for the next update of the network.
    for (const char* name :
         {"ActionNetworkFit", "ActionNetworkZoomIn", "ActionNetworkZoomOut", "ActionNetworkFind",
          "ActionNetworkPerform", "ActionNetworkExport", "ActionNetworkSaveAsMap", "ActionNetworkSaveMap",
          "ActionNetworkImport", "ActionNetworkScreenShot"})
        SetActionEnabled(QString::fromLatin1(name), true);
    // The list mixes actions with controls such as ButtonBackup and the RadioButtonCfg names;
    // SetActionEnabled finds the right place for each.
    for (const char* name :
         {"ActionBackupC", "ActionBackupNode", "ActionBackupNetwork", "ButtonBackup", "ActionRestoreC",
          "ActionSetMID", "ActionKROUpload", "ActionKROLoad", "ActionKROVerify", "ActionGetFRCParams",
          "ActionSetFRCParams", "ActionKROConfig", "ActionKROReset", "ActionKRORestart", "RadioButtonCfgC",
          "RadioButtonCfgN", "RadioButtonCfgAll"})
        SetActionEnabled(QString::fromLatin1(name), false);
    ControlPage->UploadPage->DropSourceChoice();
    ControlPage->ConfigPage->DropSourceChoice();
    // The choice of all nodes was disabled just now, so it must not remain the chosen one.
    if (ControlPage->ConfigPage->AllNodesChosen())
        ControlPage->ConfigPage->ChooseCoordinator();
}

// The list can contain angle brackets, as the example with ranges shows, which a tooltip could
// take for markup; so the hint is converted to HTML. The field itself gets the plain text.
void TNetworkManager::ShowFRCSelection(const QString& text, int count) {
    FMapTop.SelectionHint = TextToHTML(text);
    FMapTop.SelectionCount = QString::number(count);
    if (!MapTopMade()) {
        FMapTop.SelectionText = text;
        return;
    }
    // During typing the text in the field is the source of this selection and must not be
    // replaced; only the count and the hint follow it.
    if (!FSelectingText) {
        const QSignalBlocker block(EditFRCSelectInterval);
        EditFRCSelectInterval->setEditText(text);
    }
    EditFRCSelectInterval->setToolTip(FMapTop.SelectionHint);
    EditFRCSelect->setText(QString::number(count));
}

void TNetworkManager::FocusUploadField(int field) {
    ControlPage->UploadPage->FocusField(field);
}

void TNetworkManager::MarkProjectFileMissing(int fileType, int index, const QString& /*path*/) {
    if (!CurrentProject || !CurrentProject->Tree || !CurrentProject->Files)
        return;
    // Plug-ins and both kinds of configuration files have sections of their own; any other type is
    // looked up in the hex section. The index is the tag of the file's node there. The search may
    // end at the section's root, which is no file and is not marked.
    const int section = fileType == orvaFile                              ? TProjectTree::PluginRoot
                        : fileType == cnfgFile || fileType == cnfgZipFile ? TProjectTree::ConfigRoot
                                                                          : TProjectTree::HexRoot;
    TTreeNode* root = CurrentProject->Tree->Top(section);
    // The entry's node shows the missing file as every missing project file is shown.
    if (TTreeNode* node = TProjectTree::FindTreeItemByTag(root, index); node && node != root) {
        CurrentProject->Files->MarkMissing(node, true);
        CurrentProject->Tree->Changed();
    }
}

// The callback takes the password before the content, the other way round than this method.
// Without a callback the answer is false, as if the user had given no password.
bool TNetworkManager::AskConfigPassword(const QByteArray& archive, QByteArray& content, QString& password) {
    return OnAskArchivePassword && OnAskArchivePassword(archive, password, content);
}

int TNetworkManager::LoadTRConfigXML(const QString& path, const QByteArray* content) {
    return ReadTRConfigXML(path, content, false, false);
}

// ---- Commands

void TNetworkManager::ShowNodeMenu(bool map, int address, QPoint globalPos) {
    // Fills a context for the menu, makes the node the bonding address and shows the menu at the
    // given point. A negative address from the map means that no node was hit, and the bonding
    // address is then left unchanged.
    TNodeMenuContext c;
    c.Map = map;
    c.Address = address;
    c.MainNetwork = EditMapNAdr->text() == QLatin1String("0");
    if (const TProject* p = CurrentProject) {
        // The mask clears bit 7 and keeps the rest, so 0x0280 is passed on as 0x0200.
        c.KROVersion = p->Terminal.KROVersion & 0xFF7F;
        c.KROVersionID = p->Terminal.KROVersionID;
        c.RemoteBond = p->ORVNETMap.RemoteBond;
    }
    // The node the menu is for becomes the bonding address, as a pick on the address grid makes it.
    if (!(map && address < 0))
        ShowBondAddress(address);
    // The menu lives only during this call, which waits until it is closed. Its items belong to
    // the windows and remain after it.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ORVNETPopupMenu"));
    // The items are this window's commands or the main window's.
    FillNodeMenu(menu, c, [this](const QString& name) { return NodeMenuAction(name); });
    if (!menu.isEmpty())
        menu.exec(globalPos);
}

// The label also stores the path: the text is only a shortened name, the full path is in the
// tooltip, and Save reads it from there. Text and tooltip must therefore be changed together, and
// only here.
void TNetworkManager::SetMapFileLabel(const QString& path) {
    if (path.isEmpty()) {
        MapFileName->setText(QStringLiteral("none"));
        MapFileName->setToolTip(QString());
        Label56->setToolTip(QString());
        return;
    }
    MapFileName->setText(ShortenLabelText(QFileInfo(path).completeBaseName(), MapFileName));
    MapFileName->setToolTip(path);
    Label56->setToolTip(path);
}

// The command is disabled while the dialog is open. UpdateNetworkActions enables it again on both
// ways out, so an exception is passed on only after the states are restored.
void TNetworkManager::ActionNetworkOpenMapExecute() {
    NetworkManagerPager->setFocus();
    Action(QStringLiteral("ActionNetworkOpenMap"))->setEnabled(false);
    try {
        const QString folder = CurrentProject ? CurrentProject->FMapDir : QString();
        const QString file =
            AskOpenFile ? AskOpenFile(folder, QLatin1String(kMapFilter), QStringLiteral("Open map file"))
                        : QFileDialog::getOpenFileName(this, QStringLiteral("Open map file"), folder,
                                                       QtFilter(QLatin1String(kMapFilter)));
        if (!file.isEmpty()) {
            // The folder is remembered as soon as a file was chosen, even if opening it then
            // fails. The label changes only after the map was really opened.
            if (CurrentProject) {
                CurrentProject->FMapDir = QFileInfo(file).absolutePath();
                CurrentProject->Modifi();
            }
            if (OpenMapFile(file))
                SetMapFileLabel(QFileInfo(file).absoluteFilePath());
        }
    } catch (...) {
        UpdateNetworkActions(true);
        throw;
    }
    UpdateNetworkActions(true);
}

// Runs like Open, with a file name proposed from the project, the coordinator's MID and today's
// date. A cancelled dialog leaves an empty name, and nothing is saved or remembered.
void TNetworkManager::ActionNetworkSaveAsMapExecute() {
    NetworkManagerPager->setFocus();
    Action(QStringLiteral("ActionNetworkSaveAsMap"))->setEnabled(false);
    try {
        const QString folder = CurrentProject ? CurrentProject->FMapDir : QString();
        const QString proposed = MapFileProposedName(CurrentProject ? CurrentProject->FName : QString(),
                                                     MeshKRO.CoordinatorMID, QDate::currentDate());
        int index = 1;
        QString chosen;
        if (AskSaveFile) {
            chosen = AskSaveFile(folder, QLatin1String(kMapFilter), proposed, QStringLiteral("Save map file"),
                                 &index);
        } else {
            QFileDialog dialog(this, QStringLiteral("Save map file"), folder,
                               QtFilter(QLatin1String(kMapFilter)));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // The replacement is asked by the save itself.
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
            dialog.selectFile(proposed);
            if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                chosen = dialog.selectedFiles().constFirst();
        }
        if (!chosen.isEmpty()) {
            // The extension is completed before anything else uses the name, so that the save's
            // question about replacing a file and the label both refer to the file that is
            // written.
            const QString file = MapFileNameWithExtension(chosen);
            if (CurrentProject) {
                CurrentProject->FMapDir = QFileInfo(file).absolutePath();
                CurrentProject->Modifi();
            }
            if (SaveMapFile(file, true))
                SetMapFileLabel(QFileInfo(file).absoluteFilePath());
        }
    } catch (...) {
        UpdateNetworkActions(true);
        throw;
    }
    UpdateNetworkActions(true);
}

// Saves to the path kept in the label's tooltip and, unlike Save As, passes false, so that the
// file it came from can be replaced without a question. The command is enabled again directly,
// without the rules being asked.
void TNetworkManager::ActionNetworkSaveMapExecute() {
    NetworkManagerPager->setFocus();
    QAction* save = Action(QStringLiteral("ActionNetworkSaveMap"));
    save->setEnabled(false);
    const QString file = MapFileName->toolTip();
    if (!file.isEmpty() && MapFileName->text() != QLatin1String("none"))
        SaveMapFile(file, false);
    save->setEnabled(true);
}

QImage TNetworkManager::MapPicture() const {
    return MapView->Picture();
}

void TNetworkManager::ActionNetworkExportExecute() {
    NetworkManagerPager->setFocus();
    Action(QStringLiteral("ActionNetworkExport"))->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Answers the export's request for a file name, either through the hook or with a dialog. The
    // filter index counts from 1 in both directions, and no file means that the user cancelled.
    const auto ask = [this](const TSaveDialogRequest& r) -> std::optional<TSaveDialogAnswer> {
        int index = r.FilterIndex;
        QString file;
        if (AskSaveFile) {
            file = AskSaveFile(r.Folder, r.Filter, r.FileName, r.Title, &index);
        } else {
            QFileDialog dialog(this, r.Title, r.Folder, QtFilter(r.Filter));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
            const QStringList filters = QtFilter(r.Filter).split(QStringLiteral(";;"));
            // The index counts from 1 and the list from 0, so index 2 selects the second name. An
            // index outside the list gives an empty name.
            dialog.selectNameFilter(filters.value(r.FilterIndex - 1));
            dialog.selectFile(r.FileName);
            // The wait cursor of the export is still set; the arrow is laid over it while the user
            // works in the dialog and removed again directly afterwards.
            QApplication::setOverrideCursor(Qt::ArrowCursor);
            const bool ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
            QApplication::restoreOverrideCursor();
            if (ok) {
                file = dialog.selectedFiles().constFirst();
                // The reverse of the step above: the second name, at position 1, gives 2. A name
                // that is not in the list gives 0, which the limit below turns into 1.
                index = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
            }
        }
        if (file.isEmpty())
            return std::nullopt;
        return TSaveDialogAnswer{file, std::max(1, index)};
    };
    try {
        const bool newer = MeshKRO.NetworkRM4x;
        // The Table View page exports the table, the two other pages export the map. The open
        // information row is closed first, so that it does not get into the exported rows.
        if (NetworkManagerPager->currentIndex() == 2) {
            CollapseNodeInfoRow();
            ExportNetworkTable(TableModel->ExportTable(), newer, MeshKRO.CoordinatorMID, ask);
        } else {
            // The network data name the module behind the USB programmer when one is identified.
            const TmyUSBDevice* device = MainDeviceThread();
            const TModuleInfo* module =
                device && device->DeviceInterface() == iUSB && !ModuleInfo.ID.isEmpty() ? &ModuleInfo
                                                                                        : nullptr;
            ExportNetworkMap(MapPicture(), NetworkDataOfModel(), module, MeshKRO.CoordinatorMID, ask);
        }
    } catch (const std::exception& e) {
        // The exception ends here with a message instead of being passed on, so the two lines
        // after it still restore the commands and the cursor set at the beginning.
        InfoShow(0, mtError, QString::fromLocal8Bit(e.what()), cbClose, 350, 2);
    }
    UpdateNetworkActions(true);
    QApplication::restoreOverrideCursor();
}

// Runs like Open, but the file name is asked by the import itself through the function passed to
// it. If it returns false, nothing on the pages is touched.
void TNetworkManager::ActionNetworkImportExecute() {
    NetworkManagerPager->setFocus();
    Action(QStringLiteral("ActionNetworkImport"))->setEnabled(false);
    const auto ask = [this](const QString& folder, const QString& filter, const QString& title) {
        return AskOpenFile ? AskOpenFile(folder, filter, title)
                           : QFileDialog::getOpenFileName(this, title, folder, QtFilter(filter));
    };
    try {
        if (ImportNetworkMap(ask)) {
            // The imported network is no longer the open map file: Save must not overwrite it.
            SetMapFileLabel(QString());
            ImageMap->repaint();
            FillTable();
            ShowNetworkStatistics(false);
            DrawNetwork();
            DrawAddressGrid();
            // Has to be set before the UpdateNetworkActions below, which takes it as the fact that
            // a network is loaded.
            MeshKRO.Loaded = true;
        }
    } catch (...) {
        UpdateNetworkActions(true);
        throw;
    }
    UpdateNetworkActions(true);
}

// Drops the selection together with the model, so that no selected address outlives its node. The
// map file label is not touched by this method.
void TNetworkManager::ActionNetworkClearExecute() {
    NetworkManagerPager->setFocus();
    MeshKRO.Selected.clear();
    FreeNetworkModel();
}

// Puts the picture on the clipboard twice, as an ordinary image and as a block of its own format
// made by AlphaChannelBlock, so that a program knowing that format can use it. The clipboard takes
// ownership of the data object.
void TNetworkManager::ActionNetworkScreenShotExecute() {
    const QImage picture = MapPicture();
    auto* data = new QMimeData;
    data->setImageData(picture);
    data->setData(QString::fromLatin1(AlphaClipboardFormat), AlphaChannelBlock(picture));
    QGuiApplication::clipboard()->setMimeData(data);
}

// Leaves before anything is held or disabled if the clone is refused for the shown MID. Otherwise
// the device is held for the whole time the wizard is open.
void TNetworkManager::ActionSetMIDExecute() {
    if (KROCloneRefused(TextMIDC->text()))
        return;
    // Goes through SetActionEnabled and not the action itself, so that a focus on the Clone button
    // is parked and returned when the command is enabled again.
    SetActionEnabled(QStringLiteral("ActionSetMID"), false);
    // The device stays with the wizard until it closes; the wizard itself is used with the normal
    // cursor, its transfer shows the busy one.
    SetBusy(true);
    NetworkDevice().Hold(true);
    SetBusy(false);
    if (OnStartKROClone)
        OnStartKROClone(MeshKRO.CoordinatorMID);
    // The wizard's requests may have left panel 6 as a progress bar.
    SetStatusPanelText(QString());
    if (CurrentProject) {
        CurrentProject->FProg = false;
        CurrentProject->ForgetConnectAnnouncements();
    }
    UpdateNetworkActions(true);
    // The hold ends last, after the status panel and the commands are up to date again; each way
    // past the first check has to reach this line, or the device would stay held.
    NetworkDevice().Hold(false);
}

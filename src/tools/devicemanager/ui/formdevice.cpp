/*
 * Builds the device manager window, keeps its tree in step with the device lists and turns clicks
 * and keys into pages and actions. AddDeviceTree rebuilds the device rows and RefreshDevice
 * refills one, both through FillRow. TreeDeviceChanging stores the selection in FSelectInterface,
 * FSelectCloudKey and FSelectKey, from which commands and the context menu work. FFilling tells
 * the row handlers that code, not the user, is changing rows. PrepareDeviceManager restores saved
 * states on opening, done ends the edits, and the destructor writes the expanded states and
 * histories back.
 */
#include "tools/devicemanager/ui/formdevice.h"
#include "tools/devicemanager/ui/editwatch.h"

#include "common/ansitext.h"
#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/namedlookup.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "device/udp.h"
#include "device/usbenumeration.h"
#include "state/setupide.h"
#include "state/transportlists.h"
#include "tools/devicemanager/deviceconnection.h"
#include "tools/devicemanager/devicerows.h"
#include "tools/devicemanager/ui/deviceimages.h"
#include "tools/devicemanager/ui/devicetreedelegate.h"
#include "tools/devicemanager/ui/pagewidgets.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>

#include <iterator>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

// Points to the window created last. The destructor clears it just when it still points to the
// window being destroyed.
TFormDevice* FormDevice = nullptr;

namespace {

// The version column's width when its texts fit (the tree's hint places are measured with it).
constexpr int kVersionColumnWidth = 60;

// Holds the device's key, or the account's key on a cloud account row. DeviceItem finds rows by it
// and TreeDeviceChanging reads the selection from it. The root, group and family rows have none,
// which reads as 0.
constexpr int TagRole = Qt::UserRole;
// Holds the row's own hint. A single space stands for no hint, and TreeDeviceLineHint and the
// tooltip code test for it.
constexpr int HintRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;
constexpr int HiddenRole = Qt::UserRole + 3;

const char* const PageNames[] = {"Preferences", "DeviceUSB", "DeviceCLOUD", "DeviceFirmware",
                                 "Cloud",       "UDP",       "DeviceUDP",   "DeviceCOM"};

// The history of a drop-down as the transports keep it between windows: its entries as ANSI
// lines, each ended by CR LF.
QStringList HistoryEntries(const QByteArray& stream) {
    // Skipping empty parts drops the piece after the last line end: "a", CR LF, "b", CR LF gives
    // two entries, not three. An empty stream gives an empty list.
    return AnsiToString(stream).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The reverse of HistoryEntries. The last entry gets its CR LF too, so a stream can be split again
// without a special case.
QByteArray HistoryStream(const QComboBox* combo) {
    QByteArray stream;
    for (int i = 0; i < combo->count(); ++i)
        stream += StringToAnsi(combo->itemText(i)) + "\r\n";
    return stream;
}

} // namespace

TFormDevice::TFormDevice(const TDeviceManagerServices& services, QWidget* parent) : QDialog(parent), FS(services) {
    setObjectName(QStringLiteral("FormDevice"));
    FormDevice = this;
    Notebook1 = Named(new QStackedWidget(this), QStringLiteral("Notebook1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(Notebook1);
    // The actions come first because the device page fetches them by name for its tool bar.
    CreateActions();
    CreateInfoPage();
    CreateDevicesPage();
    CreateEditPopup();
    // The histories of the server, user name, host and MAC editors live on in the transports.
    for (const auto& [name, stream] : HistoryStreams()) {
        // Each name in HistoryStreams must belong to a registered combo box, since the result of
        // the cast is used without a test. This is also why the loop runs after the pages are
        // built.
        auto* combo = qobject_cast<QComboBox*>(Control(QString::fromLatin1(name)));
        combo->clear();
        combo->addItems(HistoryEntries(*stream));
        // Filling the empty list selects its first entry and would show it in the editor. The
        // field is cleared so the history is offered but not entered.
        combo->setEditText(QString());
    }
}

// Pairs each history editor with the byte array that keeps its entries. The constructor reads
// through these pointers and the destructor writes through them, so FS.Lists must outlive the
// window.
std::array<std::pair<const char*, QByteArray*>, 4> TFormDevice::HistoryStreams() const {
    return {{{"EditCloudPath", &FS.Lists->CloudNameH},
             {"EditCloudUserName", &FS.Lists->CloudUserH},
             {"EditUDPHost", &FS.Lists->UDPHost},
             {"EditUDPMAC", &FS.Lists->UDPMAC}}};
}

TFormDevice::~TFormDevice() {
    // The editors' leave handlers read the window: none may run as the dialog part hides them.
    qDeleteAll(findChildren<TEditWatch*>());
    // The expanded states live on in the settings; the histories in the transports.
    TDeviceManagerTree& t = SetupIDE.DeviceManagerTree;
    // The indexes follow the order used in PrepareDeviceManager: groups 0 to 3 are USB, cloud, UDP
    // and COM, and families 0 to 4 are the USB families in the order of the fields here. A change
    // of order has to be made in both places.
    t.Usb = FGroups[0]->isExpanded();
    t.Usb_PK = FFamilies[0]->isExpanded();
    t.Usb_GW = FFamilies[1]->isExpanded();
    t.Usb_GSM = FFamilies[2]->isExpanded();
    t.Usb_Eth = FFamilies[3]->isExpanded();
    t.Usb_Wifi = FFamilies[4]->isExpanded();
    t.Cloud = FGroups[1]->isExpanded();
    t.Udp = FGroups[2]->isExpanded();
    t.Com = FGroups[3]->isExpanded();
    for (const auto& [name, stream] : HistoryStreams())
        *stream = HistoryStream(qobject_cast<QComboBox*>(Control(QString::fromLatin1(name))));
    // The COM page may have closed the port of the device in use.
    if (FS.Device && FS.Connection && FS.Device->DeviceInterface() == iCOM) {
        // The port is opened again if this instance's slot still counts a COM device as used and
        // the port is closed. A port that is still open is left alone.
        const TInstanceSlot* slot = FS.Connection->OwnSlot();
        if (slot && slot->COMUsed && !FS.COM->Connected())
            FS.COM->Open();
    }
    if (FormDevice == this)
        FormDevice = nullptr;
}

// Creates an action, adds it to the window and registers it in FActions, where Action finds it by
// name. Adding it to the window together with the WidgetWithChildrenShortcut context lets its key
// work with the focus anywhere inside the window, whether or not a tool bar or menu shows the
// action.
QAction* TFormDevice::AddAction(const QString& name, const QString& caption, const QString& shortcut,
                                const std::function<void()>& handler) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty()) {
        a->setShortcut(QKeySequence(shortcut));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(a);
    connect(a, &QAction::triggered, this, [handler] { handler(); });
    FActions.insert(name, a);
    return a;
}

// Looks up an action made by CreateActions. An unknown name is reported and gives null, and
// callers here use the result directly, so a name must be registered before it is asked for.
QAction* TFormDevice::Action(const QString& name) const {
    QAction* a = FActions.value(name, nullptr);
    if (!a)
        ReportUnknownName("Device manager action", name);
    return a;
}

// Works like Action, for the registered controls. A control can be found once its page has been
// created, so the order of the page calls matters to code that looks controls up.
QWidget* TFormDevice::Control(const QString& name) const {
    QWidget* w = FControls.value(name, nullptr);
    if (!w)
        ReportUnknownName("Device manager control", name);
    return w;
}

TDeviceTables TFormDevice::Tables() const {
    return {*FS.USB, *FS.Lists};
}

// The account key has a meaning for cloud gateways alone. Other interfaces carry -1 there: a
// selected COM device with key 3 gives iCOM, -1, 3.
TDeviceRef TFormDevice::Selection() const {
    return {FSelectInterface, FSelectInterface == iCloud ? FSelectCloudKey : -1, FSelectKey};
}

void TFormDevice::CreateActions() {
    AddAction("ActionDeviceConnect", "&Connect", "", [this] { ActionDeviceConnectExecute(); });
    AddAction("ActionDeviceDisconnect", "&Disconnect", "", [this] { ActionDeviceDisconnectExecute(); });
    // The handlers read FSelectKey when the action fires, not when it is created, so they act on
    // the row selected at that moment.
    AddAction("ActionDeviceUSBLock", "&Lock", "", [this] { FS.Connection->LockUSBDevice(FSelectKey, true, true); });
    AddAction("ActionDeviceUSBUnlock", "&Unlock", "",
              [this] { FS.Connection->LockUSBDevice(FSelectKey, false, true); });
    AddAction("ActionDeviceUSBIndicate", "&Indicate Device", "F11", [this] { ActionDeviceUSBIndicateExecute(); });
    AddAction("ActionDeviceShortcut", "Create &Shortcut", "", [this] { ActionDeviceShortcutExecute(); });
    AddAction("ActionDeviceFirmware", "Upload &FW", "Ctrl+F", [this] { ActionDeviceFirmwareExecute(); })
        ->setToolTip(QStringLiteral("Upload firmware"));
    AddAction("ActionDeviceUpdate", "Update", "Shift+Ctrl+U", [this] { ActionDeviceUpdateExecute(); });
    AddAction("ActionDeviceDeleteAlias", "Delete &Alias", "", [this] { ActionDeviceDeleteAliasExecute(); });
    AddAction("ActionDeviceDeleteQuick", "Delete &Quick Access", "", [this] { ActionDeviceDeleteQuickExecute(); });
    // The tool bar keeps its short caption: the longer ones of the groups ("Delete UDP devices", ...)
    // name it in the popup menu and the hint, and would push Update and "?" off the tool bar.
    AddAction("ActionDeviceDeleteDevice", "Delete device", "", [this] {
        ActionDeviceDeleteDeviceExecute();
    })->setIconText(QStringLiteral("Delete device"));
    // The lambda captures n by value because the loop variable is gone when the action fires. The
    // action named ActionDeviceQuick2 thus calls ActionDeviceQuickExecute(2).
    for (int n = 1; n <= 3; ++n) {
        QAction* a = AddAction(QStringLiteral("ActionDeviceQuick%1").arg(n), QStringLiteral("Quick Access %1").arg(n),
                               "", [this, n] { ActionDeviceQuickExecute(n); });
        a->setCheckable(true);
        a->setData(n);
    }
    AddAction("ActionDeviceExpandAll", "Expand All", "", [this] { ExpandAll(); })->setToolTip("Expand all (Ctrl++)");
    AddAction("ActionDeviceColapseAll", "Collapse All", "", [this] { CollapseAll(); })
        ->setToolTip("Collapse all (Ctrl+-)");
    AddAction("ActionDeviceEditClear", "Clear", "Ctrl+D", [this] { ActionDeviceEditExecute("Clear"); });
    AddAction("ActionDeviceEditCut", "Cut", "Ctrl+X", [this] { ActionDeviceEditExecute("Cut"); });
    AddAction("ActionDeviceEditCopy", "Copy", "Ctrl+C", [this] { ActionDeviceEditExecute("Copy"); });
    AddAction("ActionDeviceEditPaste", "Paste", "Ctrl+V", [this] { ActionDeviceEditExecute("Paste"); });
    AddAction("ActionDeviceEditSelectAll", "Select All", "Ctrl+A", [this] { ActionDeviceEditExecute("SelectAll"); });
    AddAction("ActionDeviceEditClearHistory", "Clear History", "",
              [this] { ActionDeviceEditExecute("ClearHistory"); });
    AddAction("ActionDeviceExport", "Export", "Ctrl+E", [this] { ActionDeviceExportExecute(); });
    AddAction("ActionDevicePreferences", "Preferences", "Ctrl+P", [this] {
        // Selecting the root is what brings up the preferences, as TreeDeviceChanging gives level
        // 0 that page.
        if (NotebookPage() == QLatin1String("Devices"))
            SelectItem(FRoot);
    });
    QAction* view = AddAction("ActionDeviceViewUnconnect", "View Unconnect", "Ctrl+U", [this] {
        // Away from the device tree the key changes nothing: the check mark keeps telling what the
        // tree shows.
        if (NotebookPage() != QLatin1String("Devices")) {
            // A checkable action has already changed its mark when this handler runs, so changing
            // it once more restores the former state.
            QAction* self = Action(QStringLiteral("ActionDeviceViewUnconnect"));
            self->setChecked(!self->isChecked());
            return;
        }
        // The mark already has its new state here, and FillRow reads it for each row of the
        // rebuild to decide which ones to hide.
        AddDeviceTree();
    });
    view->setCheckable(true);
    view->setChecked(true);
    view->setToolTip("Show unavailable devices");
    AddAction("ActionCloudMAdd", "Add ORVA Cloud", "Shift+Ctrl+C", [this] { ActionCloudMAddExecute(); });
    AddAction("ActionUDPAdd", "Add UDP device", "Shift+Ctrl+D", [this] { ActionUDPAddExecute(); });
    AddAction("ActionCOMAdd", "Add COM device", "Shift+Ctrl+M", [this] { ActionCOMAddExecute(); });
    AddAction("ActionCloudAdd", "&Add", "", [this] { ActionCloudAddExecute(); });
    AddAction("ActionCloudListGW", "&Refresh gateways", "", [this] { ActionCloudListGWExecute(); });
    AddAction("ActionCloudUpdateGW", "&Update", "", [this] { ActionCloudUpdateGWExecute(); });
    AddAction("ActionUDPAddGW", "&Add", "", [this] { ActionUDPAddGWExecute(); });
    AddAction("ActionUDPSearch", "&Search", "", [this] { ActionUDPSearchExecute(); });
    AddAction("ActionUDPUpdateGW", "Update", "", [this] { ActionUDPUpdateGWExecute(); });
    AddAction("ActionUDPReset", "Reset", "", [this] { ActionUDPResetExecute(); });
    AddAction("ActionCOMDefault", "Defa&ult", "", [this] { ActionCOMDefaultExecute(); });
    AddAction("ActionCOMIndicate", "I&ndicate Device", "", [this] { ActionCOMIndicateExecute(); });
    AddAction("ActionCOMReset", "&Reset", "", [this] { ActionCOMResetExecute(); });
    AddAction("ActionCOMUpdate", "&Update", "", [this] { ActionCOMUpdateExecute(); });
}

void TFormDevice::CreateDevicesPage() {
    auto* page = Named(new QWidget, QStringLiteral("Devices"));
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    ToolBar = Named(new QToolBar(page), QStringLiteral("ToolBarDevice"));
    for (const char* name : {"ActionDeviceExpandAll", "ActionDeviceColapseAll", "ActionDeviceViewUnconnect",
                             "ActionCloudMAdd", "ActionUDPAdd", "ActionCOMAdd", "ActionDeviceDeleteDevice",
                             "ActionDeviceExport", "ActionDeviceUpdate"})
        ToolBar->addAction(Action(QString::fromLatin1(name)));
    ToolBar->addWidget(WhatIsThisButton(QStringLiteral("HelpButtonDevice"), ToolBar));
    v->addWidget(ToolBar);
    // Programmers the system refuses are in no list of the tree; this says which and what to do, and
    // what failed when the USB layer itself fails.
    auto* refused = Named(new QLabel(page), QStringLiteral("LabelUSBAccessDenied"));
    refused->setWordWrap(true);
    refused->setTextFormat(Qt::PlainText);
    refused->setStyleSheet(QStringLiteral("color: #D20000"));
    refused->setTextInteractionFlags(Qt::TextSelectableByMouse);
    refused->hide();
    v->addWidget(refused);
    auto* split = new QSplitter(page);
    v->addWidget(split, 1);

    TreeDevice = Named(new QTreeWidget(split), QStringLiteral("TreeDevice"));
    TreeDevice->setColumnCount(4);
    TreeDevice->setHeaderHidden(true);
    TreeDevice->setItemDelegate(new TDeviceTreeDelegate(TreeDevice));
    // The delegate gives all rows the same height, so the view may measure one row and use the
    // result for the rest.
    TreeDevice->setUniformRowHeights(true);
    TreeDevice->setMinimumWidth(420);
    TreeDevice->header()->setStretchLastSection(false);
    // The pixel ranges in TreeDeviceLineHint rest on these widths. The version column starts at
    // 235 + 80 = 315 and the quick-access column at 315 + 60 = 375, which is why their hints
    // answer at 323 to 374 and 380 to 397. A changed width needs changed ranges.
    TreeDevice->setColumnWidth(0, 235);
    TreeDevice->setColumnWidth(1, 80);
    TreeDevice->setColumnWidth(2, kVersionColumnWidth);
    TreeDevice->setColumnWidth(3, 30);
    TreeDevice->setContextMenuPolicy(Qt::CustomContextMenu);
    // Keys arrive at the tree itself, mouse and tooltip events at its viewport, so eventFilter has
    // to watch both objects.
    TreeDevice->installEventFilter(this);
    TreeDevice->viewport()->installEventFilter(this);
    // The root, group and family rows are made once and live as long as the tree. AddDeviceTree
    // removes just the device rows below them, so the pointers in FRoot, FGroups and FFamilies
    // stay valid.
    FRoot = new QTreeWidgetItem(TreeDevice, {QString::fromLatin1(DeviceTreeRoot)});
    for (int g = 0; g < 4; ++g)
        FGroups[g] = new QTreeWidgetItem(FRoot, {QString::fromLatin1(DeviceTreeGroups[size_t(g)])});
    for (int f = 0; f < 5; ++f)
        FFamilies[f] = new QTreeWidgetItem(FGroups[0], {QString::fromLatin1(USBFamilyNames[size_t(f)])});
    connect(TreeDevice, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { TreeDeviceChanging(item); });
    connect(TreeDevice, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // A tick set by the user starts a connection. FFilling keeps out ticks set by FillRow, and
        // taking a tick away does nothing here.
        if (column == 0 && !FFilling && item->checkState(0) == Qt::Checked)
            TreeDeviceItemChecked(item);
    });
    connect(TreeDevice, &QTreeWidget::itemDoubleClicked, this, [this] { ActionDeviceUSBIndicateExecute(); });
    connect(TreeDevice, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { TreeDeviceContextPopup(pos); });
    connect(TreeDevice, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (FFilling)
            return;
        // For a cloud account row the state goes into the account's Flag, from which
        // PrepareDeviceManager restores it. The contains test comes first because the index
        // operator of a Qt map adds an entry for a key it does not have.
        if (item == FRoot)
            TreeDevice->expandItem(FRoot); // the root never collapses
        else if (LevelOf(item) == 2 && GroupOf(item) == 1 && FS.Lists->CloudsInfo.contains(item->data(0, TagRole).toInt()))
            FS.Lists->CloudsInfo[item->data(0, TagRole).toInt()].Flag = false;
    });
    connect(TreeDevice, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!FFilling && LevelOf(item) == 2 && GroupOf(item) == 1 && FS.Lists->CloudsInfo.contains(item->data(0, TagRole).toInt()))
            FS.Lists->CloudsInfo[item->data(0, TagRole).toInt()].Flag = true;
    });

    DeviceAction = Named(new QStackedWidget(split), QStringLiteral("DeviceAction"));
    auto* preferences = Named(new QWidget, QStringLiteral("Preferences"));
    // The order of these calls sets the page indexes. ShowPage casts a TPage value to an index and
    // the help topics below are listed by index, so a page added or moved here must be matched in
    // both.
    DeviceAction->addWidget(preferences);
    DeviceAction->addWidget(CreateUSBPage());
    DeviceAction->addWidget(CreateCloudGWPage());
    DeviceAction->addWidget(CreateFirmwarePage());
    DeviceAction->addWidget(CreateCloudPage());
    DeviceAction->addWidget(CreateUDPAddPage());
    DeviceAction->addWidget(CreateUDPPage());
    DeviceAction->addWidget(CreateCOMPage());
    // Context help follows the page shown (the serial page by its notebook's page).
    auto* notebookCOM = qobject_cast<QStackedWidget*>(Control("NotebookCOM"));
    const auto helpContext = [this, notebookCOM] {
        // Covers the first seven pages, by index. The serial page comes eighth and gets 291 or 288
        // depending on whether its CDC page is shown. An index of -1 gives 0.
        static const int topics[] = {177, 274, 279, 231, 277, 281, 283};
        const int page = DeviceAction->currentIndex();
        int topic = page >= 0 && page < int(std::size(topics)) ? topics[page] : 0;
        if (page == pgDeviceCOM)
            topic = notebookCOM->currentWidget() == Control("CDC") ? 291 : 288;
        DeviceAction->setProperty("HelpContext", topic);
        notebookCOM->setProperty("HelpContext", topic);
    };
    connect(DeviceAction, &QStackedWidget::currentChanged, this, helpContext);
    connect(notebookCOM, &QStackedWidget::currentChanged, this, helpContext);
    // The first page was already current when the signals were connected, so its topic is set by
    // this direct call.
    helpContext();
    split->setStretchFactor(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonBack = Named(new QPushButton(QStringLiteral("< Back"), page), QStringLiteral("ButtonBack"));
    ButtonBack->hide();
    ButtonClose = Named(new QPushButton(QStringLiteral("Close"), page), QStringLiteral("ButtonClose"));
    connect(ButtonBack, &QPushButton::clicked, this, [this] { ButtonBackClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { accept(); });
    buttons->addWidget(ButtonBack);
    buttons->addWidget(ButtonClose);
    v->addLayout(buttons);
    Notebook1->addWidget(page);
}

QString TFormDevice::NotebookPage() const {
    return Notebook1->currentWidget() ? Notebook1->currentWidget()->objectName() : QString();
}

QString TFormDevice::DevicePage() const {
    return DeviceAction->currentWidget() ? DeviceAction->currentWidget()->objectName() : QString();
}

// True while the firmware page is open at its "Info" part with a result text in place.
// AddDeviceTree asks this before it changes the page. Notebook2 and the label are tested for null,
// so the question may also be put before they exist.
bool TFormDevice::FirmwareResultShown() const {
    const auto* result = qobject_cast<const QLabel*>(findChild<QWidget*>(QStringLiteral("LabelFinall")));
    return DeviceAction->currentIndex() == int(pgDeviceFirmware) && Notebook2 &&
           Notebook2->currentWidget() == findChild<QWidget*>(QStringLiteral("Info")) && result &&
           !result->text().isEmpty();
}

void TFormDevice::ShowPage(TPage page) {
    // "< Back" returns from the firmware page only: no other page offers it.
    if (page != pgDeviceFirmware)
        ButtonBack->hide();
    DeviceAction->setCurrentIndex(int(page));
}

void TFormDevice::ShowNotebookPage(const QString& name) {
    QWidget* shown = Control(name);
    // Captions and rows changed while the window was hidden tell the outer layouts their new sizes
    // only through posted requests, which would grow the window after it is shown: a resize that
    // races the window manager and can be lost, leaving the fields cut. They are taken now.
    for (QWidget* w : shown->findChildren<QWidget*>())
        w->updateGeometry();
    // A stack asks every page for its size: the hidden ones must not widen the small windows.
    for (int i = 0; i < Notebook1->count(); ++i) {
        QWidget* page = Notebook1->widget(i);
        page->setSizePolicy(page == shown ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                                          : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
    }
    Notebook1->setCurrentWidget(shown);
    // A hidden page's new policy reaches no layout by itself: the sizes are taken again here.
    Notebook1->layout()->invalidate();
    Notebook1->updateGeometry();
    layout()->invalidate();
    // Applies the new sizes at once instead of at the next layout request, so a resize that
    // follows, as in PrepareDeviceManager, starts from the page now shown.
    layout()->activate();
}

// ---- Opening and closing

void TFormDevice::PrepareDeviceManager() {
    FModuleInfoMode = false;
    // Check Mode is remembered and switched off for as long as the window is open, and done hands
    // the remembered value back. Without the callback the remembered value is false.
    FCheckModeOnClose = FS.ProjectCheckMode ? FS.ProjectCheckMode() : false;
    if (FS.SetProjectCheckMode)
        FS.SetProjectCheckMode(false);
    setWindowTitle(QStringLiteral("ORVA Device Manager"));
    ShowNotebookPage(QStringLiteral("Devices"));
    resize(900, 560);
    // The rebuild has to come before the states are restored, because the account rows expanded
    // below are created by it.
    AddDeviceTree();
    // Keeps the expand and collapse handlers idle while the saved states are applied, so that
    // restoring a state is not recorded as an action of the user.
    FFilling = true;
    TreeDevice->collapseAll();
    const TDeviceManagerTree& t = SetupIDE.DeviceManagerTree;
    const bool families[] = {t.Usb_PK, t.Usb_GW, t.Usb_GSM, t.Usb_Eth, t.Usb_Wifi};
    for (int f = 0; f < 5; ++f)
        FFamilies[f]->setExpanded(families[f]);
    FRoot->setExpanded(true);
    const bool groups[] = {t.Usb, t.Cloud, t.Udp, t.Com};
    for (int g = 0; g < 4; ++g)
        FGroups[g]->setExpanded(groups[g]);
    for (int i = 0; i < FGroups[1]->childCount(); ++i) {
        QTreeWidgetItem* account = FGroups[1]->child(i);
        account->setExpanded(FS.Lists->CloudsInfo.value(account->data(0, TagRole).toInt()).Flag);
    }
    FFilling = false;
    // Opens the two levels above the current row so that it can be seen. FFilling is off again by
    // now, so an account opened here gets its Flag set like one opened by hand.
    if (QTreeWidgetItem* item = TreeDevice->currentItem()) {
        if (item->parent())
            item->parent()->setExpanded(true);
        if (item->parent() && item->parent()->parent())
            item->parent()->parent()->setExpanded(true);
    }
    // With no device in use on the interface the root is selected.
    bool inUse = false;
    if (const TInstanceSlot* slot = FS.Connection->OwnSlot()) {
        // Each interface has its own sign of a device in use: a device ID other than 0 for USB,
        // and a flag in the slot for the others. An interface not listed counts as not in use.
        switch (FS.Device->DeviceInterface()) {
        case iUSB:
            inUse = slot->Device.ID != 0;
            break;
        case iCloud:
            inUse = slot->CloudUsed;
            break;
        case iUDP:
            inUse = slot->UDPUsed;
            break;
        case iCOM:
            inUse = slot->COMUsed;
            break;
        default:
            break;
        }
    }
    if (!inUse || !TreeDevice->currentItem())
        SelectItem(FRoot);
    else
        TreeDevice->setFocus(); // the keys move from the device in use, as the mouse would
}

int TFormDevice::ShowDeviceManager() {
    PrepareDeviceManager();
    return exec();
}

void TFormDevice::closeEvent(QCloseEvent* event) {
    // Refuses the window's close event. The same test stands in done, which accept and reject
    // reach without a close event.
    if (FS.FirmwareUpdateRunning && FS.FirmwareUpdateRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormDevice::done(int result) {
    // Closing is refused while a programmer firmware update runs; otherwise Check Mode returns.
    if (FS.FirmwareUpdateRunning && FS.FirmwareUpdateRunning())
        return;
    // A window closed by its caption or a key moves no focus: the editor being edited keeps its
    // edit as a Close click (which takes the focus) would.
    for (TEditWatch* watch : findChildren<TEditWatch*>())
        watch->Finish();
    // FCheckModeOnClose goes to both callbacks, and either may be absent. This runs after the
    // editors have finished, and before QDialog::done ends the window.
    if (FS.SetProjectCheckMode)
        FS.SetProjectCheckMode(FCheckModeOnClose);
    if (FS.SetCheckMode)
        FS.SetCheckMode(FCheckModeOnClose);
    QDialog::done(result);
}

void TFormDevice::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // The editors and the tree use Esc themselves.
        QWidget* focus = QApplication::focusWidget();
        for (const char* name : {"USBEditAlias", "ComboBoxCDC", "EditCloudPassword", "COMEditAlias", "UDPEditGWAlias",
                                 "EditCloudAlias", "CloudEditGWAlias", "CloudEditGWPwd", "TreeDevice"})
            if (focus && focus == Control(QString::fromLatin1(name)))
                return;
        reject();
        return;
    }
    // Ctrl+M leaves the module window with Cancel. The key is not passed on: no command of the
    // main window answers it.
    if (event->key() == Qt::Key_M && (event->modifiers() & Qt::ControlModifier) && FModuleInfoMode) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}


// ---- The tree

int TFormDevice::LevelOf(QTreeWidgetItem* item) const {
    // Counts the parents. The root is 0 and groups are 1; USB families, cloud accounts, UDP and
    // COM devices are 2; USB devices and gateways are 3. A null item also gives 0, so callers that
    // must tell it from the root test for null themselves.
    int level = 0;
    for (QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

// Climbs until the parent is the root and returns that row's group: 0 USB, 1 cloud, 2 UDP, 3 COM.
// A gateway climbs through its account to 1. The root and a null item give -1.
int TFormDevice::GroupOf(QTreeWidgetItem* item) const {
    while (item && item->parent() && item->parent() != FRoot)
        item = item->parent();
    for (int g = 0; g < 4; ++g)
        if (item == FGroups[g])
            return g;
    return -1;
}

bool TFormDevice::IsUSBRow(QTreeWidgetItem* item) const {
    return item && LevelOf(item) == 3 && GroupOf(item) == 0;
}

bool TFormDevice::IsGatewayRow(QTreeWidgetItem* item) const {
    return item && LevelOf(item) == 3 && GroupOf(item) == 1;
}

bool TFormDevice::IsUDPOrCOMRow(QTreeWidgetItem* item) const {
    const int g = GroupOf(item);
    return item && LevelOf(item) == 2 && (g == 2 || g == 3);
}

void TFormDevice::FillRow(QTreeWidgetItem* item, const TDeviceRow& row) {
    // The flag is saved and put back rather than cleared, because AddDeviceTree calls this in the
    // middle of its own filling and needs the flag to stay set.
    const bool filling = FFilling;
    FFilling = true;
    item->setText(0, row.Text);
    item->setText(1, row.TypeText);
    item->setText(2, row.VersionText);
    item->setText(3, row.QuickText);
    item->setData(0, TagRole, row.Tag);
    item->setData(0, HintRole, row.Hint);
    item->setData(0, ImageRole, row.Image);
    item->setData(0, HiddenRole, row.Hidden);
    // A negative picture number means a row without an icon.
    item->setIcon(0, row.Image >= 0 ? QIcon(DeviceMenuImage(row.Image)) : QIcon());
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (row.CheckBox) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
    } else {
        // Removing the value altogether, not unticking it, is what takes the check box away.
        // TreeDeviceKeyDown and TreeDeviceLineHint recognise a row without a box by this invalid
        // value.
        item->setData(0, Qt::CheckStateRole, QVariant());
    }
    // A device that is not available keeps its row; only its check box is out of reach.
    if (row.CheckBox && !row.CheckEnabled)
        flags &= ~Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    // A hidden row stays in the tree, so lookups by key still find it and the row positions
    // counted in AddDeviceTree include it.
    item->setHidden(row.Hidden && !Action(QStringLiteral("ActionDeviceViewUnconnect"))->isChecked());
    FFilling = filling;
}

void TFormDevice::AddDeviceTree() {
    // The selected row is remembered by its position in a walk over the whole tree, because the
    // item itself may be deleted below. Position 0 is the root.
    int remembered = -1;
    if (QTreeWidgetItem* current = TreeDevice->currentItem()) {
        int index = 0;
        for (QTreeWidgetItemIterator it(TreeDevice); *it; ++it, ++index)
            if (*it == current)
                remembered = index;
    }
    TreeDevice->setUpdatesEnabled(false);
    FFilling = true;
    // Holds back the tree's signals until the function returns, also while rows are deleted and
    // the current item is set. No selection handler runs by itself, so TreeDeviceChanging is
    // called directly further down.
    const QSignalBlocker block(TreeDevice);
    for (QTreeWidgetItem* f : FFamilies)
        qDeleteAll(f->takeChildren());
    // Starts at 1 because the children of the USB group are the family rows, which are kept. Their
    // devices were removed just above.
    for (int g = 1; g < 4; ++g)
        qDeleteAll(FGroups[g]->takeChildren());
    FS.COM->DetectCOMAll();
    if (auto* refused = findChild<QLabel*>(QStringLiteral("LabelUSBAccessDenied"))) {
        const QStringList texts = ProgramUsbLinkFailures().Texts() + ProgramUsbRefusals().Texts();
        refused->setText(texts.join(u'\n'));
        refused->setVisible(!texts.isEmpty());
    }
    const TDeviceTreeRows rows = BuildDeviceTreeRows(*FS.USB, *FS.Lists, FS.Connection->Own());
    QTreeWidgetItem* used = nullptr;
    auto add = [&](QTreeWidgetItem* parent, const TDeviceRow& row) {
        auto* item = new QTreeWidgetItem(parent);
        FillRow(item, row);
        // Rows are added in the order USB, cloud, UDP, COM, and a later ticked row replaces an
        // earlier one as the device in use.
        if (row.Checked)
            used = item;
        return item;
    };
    for (int f = 0; f < 5; ++f)
        for (const TDeviceRow& row : rows.USB[size_t(f)])
            add(FFamilies[f], row);
    for (const TDeviceTreeRows::TAccount& account : rows.Cloud) {
        QTreeWidgetItem* a = add(FGroups[1], account.Row);
        for (const TDeviceRow& gw : account.Gateways)
            add(a, gw);
        // The account row is new and starts collapsed, so its state is set again once its gateways
        // are in place. The signals are blocked, so Flag is not written.
        a->setExpanded(account.Row.Expanded);
    }
    for (const TDeviceRow& row : rows.UDP)
        add(FGroups[2], row);
    for (const TDeviceRow& row : rows.COM)
        add(FGroups[3], row);
    FFilling = false;
    // A version text longer than the column (a cloud service's own version text) widens it.
    int versionWidth = kVersionColumnWidth;
    // The column takes the widest text plus 12 pixels, but no less than its first width: a text of
    // 40 leaves it at 60, a text of 70 makes it 82. It starts from 60 at each rebuild, so it can
    // also shrink again.
    for (QTreeWidgetItemIterator it(TreeDevice); *it; ++it)
        if (!(*it)->text(2).isEmpty())
            versionWidth =
                std::max(versionWidth, DeviceCellTextWidth((*it)->text(2), TreeDevice->font()) + 12);
    TreeDevice->setColumnWidth(2, versionWidth);
    TreeDevice->setUpdatesEnabled(true);

    // The device in use is chosen when no row was current, as on the first fill. Otherwise the
    // remembered position wins, cut to the last row if the tree became shorter: position 12 in a
    // tree of 10 rows gives row 9.
    QTreeWidgetItem* target = used;
    if (remembered >= 0) {
        QList<QTreeWidgetItem*> all;
        for (QTreeWidgetItemIterator it(TreeDevice); *it; ++it)
            all.append(*it);
        target = all.value(std::min<int>(remembered, int(all.size()) - 1));
    }
    if (target) {
        TreeDevice->setCurrentItem(target);
        TreeDevice->scrollToItem(target);
        // The restored row is where the user goes on, also after a command run from a page.
        if (remembered >= 0)
            TreeDevice->setFocus();
        // Selection handling ran blocked; the page follows the item unless a command holds it, or a
        // firmware update's result is shown: the device's comings and goings after the update keep
        // rebuilding the tree, and the result stays until the user leaves it.
        if (!FTreeRebuild && !FirmwareResultShown())
            TreeDeviceChanging(target);
    }
    // A group row gets its page here even when FTreeRebuild kept TreeDeviceChanging from running.
    // Deleting a whole group stays off after a rebuild until the row is selected anew.
    if (target && LevelOf(target) == 1 && !FirmwareResultShown()) {
        ShowPage(pgPreferences);
        FSelectKey = -1;
        SetGroupActions(GroupOf(target), false);
        Action(QStringLiteral("ActionDeviceDeleteDevice"))->setEnabled(false);
    }
    ShowUsedDeviceStatus(FS.Device->DeviceInterface());
    if (FS.ShowDevicePanel)
        ShowUsedDevicePanel(FS.Device->DeviceInterface());
    // The hold lasts for one rebuild. While it is set, TreeDeviceChanging returns early for a row
    // and leaves the selection fields as they are.
    FTreeRebuild = false;
}

// The rebuilt list tells whether the USB device in use is there; the status of the other interfaces
// comes with their connection, so the panel only loses what an earlier device left in it.
void TFormDevice::ShowUsedDeviceStatus(TDeviceInterface iface) {
    const TUSBDeviceInfo* own = FS.Connection->Own();
    if (!own || !FS.ShowDeviceStatus || iface == iNone)
        return;
    const bool missing = iface == iUSB && !own->Connect;
    FS.ShowDeviceStatus(missing, missing ? QStringLiteral("<> USB device not connected") : QString());
}

void TFormDevice::ShowUsedDevicePanel(TDeviceInterface iface) {
    const TInstanceSlot* slot = FS.Connection->OwnSlot();
    if (!slot || !FS.ShowDevicePanel)
        return;
    // The USB panel is built from the slot's own device record, the others from the lists through
    // the keys in the slot. A slot whose entry has gone from its list therefore gets an empty
    // panel.
    switch (iface) {
    case iUSB:
        FS.ShowDevicePanel(USBDevicePanel(slot->Device, *FS.USB));
        break;
    case iCloud: {
        // constFind looks the account up without adding it. The result is compared with the end
        // before it is used, and the gateway is tested before it is read.
        const auto account = FS.Lists->CloudsInfo.constFind(slot->CloudUserKey);
        if (slot->CloudUsed && account != FS.Lists->CloudsInfo.constEnd() &&
            account->Gateways.contains(slot->CloudGatewayKey))
            FS.ShowDevicePanel(CloudDevicePanel(account->Gateways[slot->CloudGatewayKey]));
        else
            FS.ShowDevicePanel({});
        break;
    }
    case iUDP:
        if (slot->UDPUsed && FS.Lists->UDPInfo.contains(slot->UDPKey))
            FS.ShowDevicePanel(UDPDevicePanel(FS.Lists->UDPInfo[slot->UDPKey]));
        else
            FS.ShowDevicePanel({});
        break;
    case iCOM:
        if (slot->COMUsed && FS.Lists->COMInfo.contains(slot->COMKey))
            FS.ShowDevicePanel(COMDevicePanel(FS.Lists->COMInfo[slot->COMKey]));
        else
            FS.ShowDevicePanel({});
        break;
    default:
        break;
    }
}

QTreeWidgetItem* TFormDevice::DeviceItem(TDeviceInterface iface, int32_t account, int32_t key) const {
    // Searches one parent's direct children for the tag. A null parent gives null, which lets a
    // gateway search follow an account search that found nothing.
    auto find = [&](QTreeWidgetItem* parent, int32_t tag) -> QTreeWidgetItem* {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (parent->child(i)->data(0, TagRole).toInt() == tag)
                return parent->child(i);
        return nullptr;
    };
    switch (iface) {
    case iUSB:
        // A USB key does not say which family the device is in, so the families are searched in
        // turn.
        for (QTreeWidgetItem* f : FFamilies)
            if (QTreeWidgetItem* item = find(f, key))
                return item;
        return nullptr;
    case iCloud: {
        QTreeWidgetItem* a = find(FGroups[1], account);
        // Key -1 asks for the account's own row, and another key for a gateway below it.
        return key == -1 ? a : find(a, key);
    }
    case iUDP:
        return find(FGroups[2], key);
    case iCOM:
        return find(FGroups[3], key);
    default:
        return nullptr;
    }
}

void TFormDevice::RefreshDevice(TDeviceInterface iface, int32_t account, int32_t key) {
    // The row is filled by the rebuild's own row builders, so it reads the same whichever way it was
    // last filled: a COM row of another protocol than CDC ORVA keeps its empty type column, and a
    // broadcast entry's hint follows its alias at once instead of waiting for the next rebuild.
    QTreeWidgetItem* item = DeviceItem(iface, account, key);
    // The row and the page are handled apart: a device without a row can still have its page
    // refilled below. An entry that has gone from its list leaves the row as it was, and the
    // contains tests keep the index operator from adding an empty one.
    if (item) {
        TreeDevice->setUpdatesEnabled(false);
        switch (iface) {
        case iUSB:
            if (FS.USB->contains(key))
                FillRow(item, USBDeviceRow((*FS.USB)[key], key, FS.Connection->Own()));
            break;
        case iCloud:
            if (key == -1 && FS.Lists->CloudsInfo.contains(account))
                FillRow(item, CloudAccountRow(FS.Lists->CloudsInfo[account]));
            else if (FS.Lists->CloudsInfo.contains(account) && FS.Lists->CloudsInfo[account].Gateways.contains(key))
                FillRow(item, CloudGatewayRow(FS.Lists->CloudsInfo[account].Gateways[key]));
            break;
        case iUDP:
            if (FS.Lists->UDPInfo.contains(key))
                FillRow(item, UDPDeviceRow(FS.Lists->UDPInfo[key]));
            break;
        case iCOM:
            if (FS.Lists->COMInfo.contains(key))
                FillRow(item, COMDeviceRow(FS.Lists->COMInfo[key]));
            break;
        default:
            break;
        }
        TreeDevice->setUpdatesEnabled(true);
    }
    // The page follows when it shows this device.
    if (FSelectInterface != iface || FSelectKey != key || (iface == iCloud && FSelectCloudKey != account))
        return;
    switch (iface) {
    case iUSB:
        ShowUSBPage(key);
        break;
    case iCloud:
        // With key -1 the account itself is refreshed. Its row has been refilled above, and its
        // page is left as it is.
        if (key != -1)
            ShowCloudGWPage(account, key);
        break;
    case iUDP:
        ShowUDPPage(key);
        break;
    case iCOM:
        ShowCOMPage(key);
        break;
    default:
        break;
    }
}

bool TFormDevice::CanDeleteUSBDevice(int32_t key) const {
    const TUSBDeviceInfo* own = FS.Connection->Own();
    // Allows deletion for a listed USB device that is unplugged and not the one this instance
    // uses. Key 0 stands for no device. With no own device record the last test passes.
    return key != 0 && FS.USB->contains(key) && !(*FS.USB)[key].Connect && (!own || own->ID != key);
}

void TFormDevice::SelectItem(QTreeWidgetItem* item) {
    if (!item)
        return;
    TreeDevice->setCurrentItem(item);
    TreeDevice->scrollToItem(item);
    TreeDevice->setFocus();
    // Setting the current item sends a signal just when the item changes, so this call also brings
    // back the page of a row that was already current. After a real change the handler runs twice,
    // so it must bear repeating.
    TreeDeviceChanging(item);
}

void TFormDevice::TreeDeviceChanging(QTreeWidgetItem* item) {
    QAction* remove = Action(QStringLiteral("ActionDeviceDeleteDevice"));
    if (!item) {
        remove->setEnabled(false);
        remove->setToolTip(QString());
        return;
    }
    if (FTreeRebuild)
        return;
    // The fields are reset first, and each branch then sets what its level has. After a COM row
    // FSelectKey holds the port's entry while FSelectCloudKey and FSelectUSBGroup remain -1.
    FSelectKey = FSelectCloudKey = -1;
    FSelectUSBGroup = -1;
    FSelectInterface = iNone;
    const int level = LevelOf(item);
    const int group = GroupOf(item);
    const int32_t tag = item->data(0, TagRole).toInt();
    if (level == 0) {
        ShowPage(pgPreferences);
        SetGroupActions(-1, false);
        remove->setEnabled(false);
        remove->setToolTip(QString());
        return;
    }
    // Relies on the interfaces following iNone in the order of the groups: group 0 becomes iUSB, 1
    // iCloud, 2 iUDP and 3 iCOM.
    FSelectInterface = TDeviceInterface(group + 1);
    if (level == 1) {
        ShowPage(pgPreferences);
        bool canDelete = false;
        // One unplugged USB device is enough to allow deletion for the group. For the other groups
        // the value stays false, as SetGroupActions looks at their lists instead.
        if (group == 0)
            for (const TUSBDeviceInfo& r : *FS.USB)
                canDelete = canDelete || !r.Connect;
        SetGroupActions(group, canDelete);
        return;
    }
    if (group == 0 && level == 2) {
        // The family's number is its place in FFamilies. Level 2 rows of the USB group are those
        // family rows, so the search finds a match.
        FSelectUSBGroup = int(std::find(std::begin(FFamilies), std::end(FFamilies), item) - std::begin(FFamilies));
        bool canDelete = false;
        if (item->childCount() > 0)
            for (const TUSBDeviceInfo& r : *FS.USB)
                canDelete = canDelete || (!r.Connect && USBTypeInFamily(r.DType, FSelectUSBGroup));
        ShowPage(pgPreferences);
        SetGroupActions(0, canDelete);
        return;
    }
    if (group == 0) {
        FSelectKey = tag;
        // A tag missing from the list reads as a default record here instead of being added to it.
        FSelectUSBGroup = USBFamilyOf((*FS.USB).value(tag).DType);
        ShowPage(pgDeviceUSB);
        ShowUSBPage(tag);
        remove->setEnabled(CanDeleteUSBDevice(tag));
        return;
    }
    if (group == 1 && level == 2) {
        FSelectCloudKey = tag;
        ShowPage(pgCloud);
        ShowCloudPage(tag);
        remove->setEnabled(true);
        return;
    }
    if (group == 1) {
        // A gateway's key is looked up within its account, so the account's key is taken from the
        // parent row.
        FSelectCloudKey = item->parent()->data(0, TagRole).toInt();
        FSelectKey = tag;
        ShowPage(pgDeviceCLOUD);
        ShowCloudGWPage(FSelectCloudKey, tag);
        // The gateway in use is known by its account and gateway keys, not by a USB device's ID.
        const TInstanceSlot* slot = FS.Connection->OwnSlot();
        remove->setEnabled(!(slot && slot->CloudUsed && slot->CloudUserKey == FSelectCloudKey &&
                             slot->CloudGatewayKey == tag));
        return;
    }
    // Just UDP and COM rows get this far, as the USB and cloud branches have returned.
    FSelectKey = tag;
    if (group == 2) {
        ShowPage(pgDeviceUDP);
        ShowUDPPage(tag);
    } else {
        ShowPage(pgDeviceCOM);
        // A port plugged in since the page was last shown is offered at once.
        COMEditPortAltButtonClick();
        ShowCOMPage(tag);
    }
}

void TFormDevice::TreeDeviceItemChecked(QTreeWidgetItem* item) {
    // Connect works on the selection fields, not on the ticked item. The row is made current first
    // so that TreeDeviceChanging fills those fields from it.
    TreeDevice->setCurrentItem(item);
    if (IsUSBRow(item) || IsGatewayRow(item) || IsUDPOrCOMRow(item)) {
        // Lets pending events, such as the repaint of the ticked box, run before the connection
        // starts.
        QCoreApplication::processEvents();
        Action(QStringLiteral("ActionDeviceConnect"))->trigger();
    }
}

void TFormDevice::TreeDeviceKeyDown(QKeyEvent* key, bool& handled) {
    QTreeWidgetItem* item = TreeDevice->currentItem();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        handled = true;
        // Enter on a USB, gateway or UDP row connects it unless it is already ticked, then closes
        // the window. COM rows are not in this test, so Enter there closes the window without
        // connecting.
        if (IsUSBRow(item) || IsGatewayRow(item) || (item && LevelOf(item) == 2 && GroupOf(item) == 2)) {
            const QVariant check = item->data(0, Qt::CheckStateRole);
            if (!check.isValid())
                return; // a USB device in its bootloader: the window stays
            if (check.toInt() != Qt::Checked)
                Action(QStringLiteral("ActionDeviceConnect"))->trigger();
        }
        reject();
        return;
    }
    if (key->key() == Qt::Key_Escape) {
        handled = true;
        reject();
        return;
    }
    // Space on a ticked USB row switches its lock. On other rows handled stays false and the tree
    // gets the key, which may then tick a box.
    if (key->key() == Qt::Key_Space && IsUSBRow(item) && item->checkState(0) == Qt::Checked) {
        handled = true;
        const bool locked = FS.USB->value(FSelectKey).Lock;
        Action(locked ? QStringLiteral("ActionDeviceUSBUnlock") : QStringLiteral("ActionDeviceUSBLock"))->trigger();
    }
}

void TFormDevice::TreeDeviceMouseUp(const QPoint& pos) {
    QTreeWidgetItem* item = TreeDevice->currentItem();
    // Pixels 84 to 99 hold the lock picture of a USB row, the place TreeDeviceLineHint describes
    // at 86 to 97. The itemAt test demands that the button is released over the current row, so
    // letting go over another row changes nothing.
    if (IsUSBRow(item) && item->checkState(0) == Qt::Checked && pos.x() >= 84 && pos.x() <= 99 &&
        TreeDevice->itemAt(pos) == item) {
        const bool locked = FS.USB->value(FSelectKey).Lock;
        Action(locked ? QStringLiteral("ActionDeviceUSBUnlock") : QStringLiteral("ActionDeviceUSBLock"))->trigger();
    }
}

QString TFormDevice::TreeDeviceLineHint(QTreeWidgetItem* item, int x) const {
    if (!SetupIDE.ShowHint || !item)
        return QString();
    const QString own = item->data(0, HintRole).toString();
    const bool check = item->data(0, Qt::CheckStateRole).isValid();
    const bool checked = check && item->checkState(0) == Qt::Checked;
    const int image = item->data(0, ImageRole).toInt();
    const bool versionImage = item->text(2).contains(QLatin1String("img src=\""));
    const bool quickImage = item->text(3).contains(QLatin1String("img src=\""));
    // The hint places are those of the columns at their first widths: a widened version column
    // moves the quick-access column, and its places with it.
    const int widened = TreeDevice->columnWidth(2) - kVersionColumnWidth;
    // With a version column of 82, widened is 22 and the quick-access column starts at 397 in an
    // unscrolled tree. A pointer at 405 is moved back to 383, inside 380 to 397. One at 380 is
    // still over the version column and becomes 374, the last pixel of that column's range.
    const int quickStart = TreeDevice->columnViewportPosition(3);
    if (widened > 0 && x >= quickStart)
        x -= widened;
    else if (widened > 0 && x >= quickStart - widened)
        x = quickStart - widened - 1; // still in the version column
    auto in = [x](int a, int b) { return x >= a && x <= b; };
    if (IsUSBRow(item)) {
        if (in(65, 75) && check)
            return QStringLiteral("Select device");
        if (in(86, 97) && checked)
            return QStringLiteral("Lock/unlock the device with ORVA IDE");
        if (in(86, 97) && !check)
            return QStringLiteral("Bootloader mode");
        if (in(105, 231) && own != QLatin1String(" "))
            return own;
        if (in(323, 374) && versionImage)
            return QStringLiteral("New firmware version available");
        if (in(323, 358))
            return QStringLiteral("Firmware version");
        if (in(380, 397) && quickImage)
            return QStringLiteral("Quick Access");
        return QString();
    }
    if (IsUDPOrCOMRow(item)) {
        const bool udp = GroupOf(item) == 2;
        // These rows sit one level higher than USB and gateway rows, so the check box is 21 pixels
        // further left: 44 to 54 instead of 65 to 75.
        if (in(44, 54) && check)
            return QStringLiteral("Select device");
        if (udp && in(66, 76) && image == ImgWAN)
            return QStringLiteral("WAN connection");
        // On UDP rows the WAN picture's place comes before the text, so the row's own hint starts
        // at 86. COM rows have no such place and start at 66.
        if (in(udp ? 86 : 66, 231) && own != QLatin1String(" "))
            return own;
        if (in(323, 358) && (udp || own != QLatin1String(" ")))
            return QStringLiteral("Firmware version");
        if (in(380, 397) && quickImage)
            return QStringLiteral("Quick Access");
        return QString();
    }
    if (IsGatewayRow(item)) {
        if (in(65, 75) && check)
            return QStringLiteral("Select device");
        if (in(86, 97) && image == ImgGWPasswordError)
            return QStringLiteral("Incorrect or missing GW password");
        if (in(86, 97) && image == ImgGWInfoFlag)
            return QStringLiteral("GW password in the gateway and on the server does not match");
        if (in(105, 231) && own != QLatin1String(" "))
            return own;
        if (in(380, 397) && quickImage)
            return QStringLiteral("Quick Access");
        return QString();
    }
    // The root, groups, USB families and cloud accounts are left here.
    if (in(323, 374) && !item->text(2).isEmpty())
        return QStringLiteral("ORVA Cloud version");
    if (x <= 230)
        return own;
    return QString();
}

QUrl DeviceHostLink(const QString& host);

bool TFormDevice::eventFilter(QObject* watched, QEvent* event) {
    // The clicked signal of a button carries no keyboard modifiers, so Shift is noted at the
    // press. The event is passed on, and the button still works as usual.
    if (event->type() == QEvent::MouseButtonPress && (watched == ButtonCopy || watched == ButtonSetProject)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        FShiftClick = mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ShiftModifier);
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == Control(QStringLiteral("CloudEditGWIP")) || watched == Control(QStringLiteral("UDPEditGWIP")) ||
         watched == Control(QStringLiteral("UDPEditGWPublicIP")))) {
        const QString text = static_cast<QLineEdit*>(watched)->text();
        const QUrl url = DeviceHostLink(text);
        if (text != QLatin1String("N/A") && url.isValid())
            QDesktopServices::openUrl(url);
        // The double click is consumed even when no link is opened, so the field does not select a
        // word.
        return true;
    }
    // The account's server and user name open as web addresses; other text is not handed to the desktop.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == Control(QStringLiteral("LabelEditCloudPath")) ||
         watched == Control(QStringLiteral("LabelEditCloudUserName")))) {
        OpenLink(static_cast<QLineEdit*>(watched)->text());
        return true;
    }
    // Filters may already report events while the pages are being built. The tests below need the
    // tree and its viewport, so until the tree exists the event goes straight to the base class.
    if (!TreeDevice)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && watched == Control(QStringLiteral("ListUDPSearch"))) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ListUDPSearchDblClick();
            return true;
        }
    }
    if (watched == TreeDevice && event->type() == QEvent::KeyPress) {
        bool handled = false;
        TreeDeviceKeyDown(static_cast<QKeyEvent*>(event), handled);
        if (handled)
            return true;
    }
    if (watched == TreeDevice->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                TreeDeviceMouseUp(mouse->position().toPoint());
        } else if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString hint = TreeDeviceLineHint(TreeDevice->itemAt(help->pos()), help->pos().x());
            // A single space is treated like no hint at all. The event is consumed either way, so
            // the tree shows no tooltip of its own.
            if (hint.isEmpty() || hint == QLatin1String(" "))
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos() + QPoint(20, 0), hint, TreeDevice);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormDevice::TreeDeviceContextPopup(const QPoint& pos) {
    QTreeWidgetItem* item = TreeDevice->itemAt(pos);
    // The item under the pointer decides whether a menu opens. The commands in it, and their
    // enabled states below, go by the selection fields.
    if (!item || item == FRoot)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("DevicePopupMenu"));
    // The menu shares its action objects with the tool bar and the shortcuts, so the visibility,
    // captions and enabled states set for the selection apply here without further work.
    auto add = [&](const char* name) { menu.addAction(Action(QString::fromLatin1(name))); };
    add("ActionDeviceUSBIndicate");
    add("ActionDeviceConnect");
    add("ActionDeviceDisconnect");
    add("ActionDeviceFirmware");
    menu.addSeparator();
    add("ActionDeviceUSBLock");
    add("ActionDeviceUSBUnlock");
    menu.addSeparator();
    add("ActionDeviceDeleteAlias");
    add("ActionDeviceDeleteQuick");
    add("ActionDeviceDeleteDevice");
    menu.addSeparator();
    add("ActionDeviceShortcut");
    // One row for each interface, with the picture for Connect first and for Disconnect second.
    // The index is the interface less one, so iUSB takes 137 and 136. The range test below keeps
    // iNone from giving -1.
    const int images[][2] = {{137, 136}, {201, 202}, {203, 204}, {206, 207}};
    if (FSelectInterface >= iUSB && FSelectInterface <= iCOM) {
        Action("ActionDeviceConnect")->setIcon(QIcon(DeviceMenuImage(images[FSelectInterface - 1][0])));
        Action("ActionDeviceDisconnect")->setIcon(QIcon(DeviceMenuImage(images[FSelectInterface - 1][1])));
    }
    // The pointer is null with no device selected. A field value of 0 means the device has no
    // quick access to delete.
    const uint8_t* quick = FSelectKey == -1 ? nullptr : QuickFieldOf(Tables(), Selection());
    Action("ActionDeviceDeleteQuick")->setEnabled(quick && *quick != 0);
    QString alias;
    switch (FSelectInterface) {
    case iUSB:
        // A key or account missing from its list reads as an empty record, so the alias is empty
        // and the command is disabled. Nothing is added to the lists.
        alias = FS.USB->value(FSelectKey).Alias.Text();
        break;
    case iCloud:
        alias = FS.Lists->CloudsInfo.value(FSelectCloudKey).Gateways.value(FSelectKey).Alias;
        break;
    case iUDP:
        alias = FS.Lists->UDPInfo.value(FSelectKey).Alias;
        break;
    case iCOM:
        alias = FS.Lists->COMInfo.value(FSelectKey).Alias;
        break;
    default:
        break;
    }
    Action("ActionDeviceDeleteAlias")->setEnabled(FSelectKey != -1 && !alias.isEmpty());
    // The device may have been plugged in or taken by this instance since it was selected.
    if (FSelectInterface == iUSB && FSelectKey != -1)
        Action("ActionDeviceDeleteDevice")->setEnabled(CanDeleteUSBDevice(FSelectKey));
    menu.exec(TreeDevice->viewport()->mapToGlobal(pos));
}

void TFormDevice::ExpandAll() {
    TreeDevice->setUpdatesEnabled(false);
    TreeDevice->expandAll();
    // Flag is written directly for each account, including those without gateways, so the states
    // are stored without relying on the expanded signal.
    for (TCloudInfo& account : FS.Lists->CloudsInfo)
        account.Flag = true;
    TreeDevice->setUpdatesEnabled(true);
}

void TFormDevice::CollapseAll() {
    TreeDevice->setUpdatesEnabled(false);
    // Rows are collapsed one by one because the root has to stay open. The inner rows are
    // collapsed too, so a group opened later shows its families or accounts closed.
    for (QTreeWidgetItemIterator it(TreeDevice); *it; ++it)
        if (*it != FRoot)
            (*it)->setExpanded(false);
    FRoot->setExpanded(true);
    for (TCloudInfo& account : FS.Lists->CloudsInfo)
        account.Flag = false;
    TreeDevice->setUpdatesEnabled(true);
}

// Shows or hides the device commands in four sets. In Qt an invisible action is disabled as well,
// so the F11 and Ctrl+F shortcuts do nothing while usbTools is false.
void TFormDevice::SetDeviceActionsVisible(bool connect, bool lock, bool usbTools, bool aliasQuick) {
    for (const char* name : {"ActionDeviceConnect", "ActionDeviceDisconnect"})
        Action(QString::fromLatin1(name))->setVisible(connect);
    for (const char* name : {"ActionDeviceUSBLock", "ActionDeviceUSBUnlock"})
        Action(QString::fromLatin1(name))->setVisible(lock);
    for (const char* name : {"ActionDeviceUSBIndicate", "ActionDeviceShortcut", "ActionDeviceFirmware"})
        Action(QString::fromLatin1(name))->setVisible(usbTools);
    for (const char* name : {"ActionDeviceDeleteAlias", "ActionDeviceDeleteQuick"})
        Action(QString::fromLatin1(name))->setVisible(aliasQuick);
}

void TFormDevice::SetGroupActions(int group, bool canDelete) {
    SetDeviceActionsVisible(false, false, false, false);
    QAction* remove = Action(QStringLiteral("ActionDeviceDeleteDevice"));
    // Deletion is turned off first, so a group of -1, as passed for the root, leaves it off. For
    // USB the caller decides through canDelete, because connected devices do not count. The other
    // groups allow it as soon as their list has an entry.
    remove->setEnabled(false);
    switch (group) {
    case 0:
        remove->setToolTip(QStringLiteral("Delete USB devices"));
        remove->setText(QStringLiteral("Delete USB devices"));
        remove->setEnabled(canDelete);
        break;
    case 1:
        remove->setToolTip(QStringLiteral("Delete ORVA Clouds"));
        remove->setText(QStringLiteral("Delete ORVA Clouds"));
        remove->setEnabled(!FS.Lists->CloudsInfo.isEmpty());
        break;
    case 2:
        remove->setToolTip(QStringLiteral("Delete UDP devices"));
        remove->setText(QStringLiteral("Delete UDP devices"));
        remove->setEnabled(!FS.Lists->UDPInfo.isEmpty());
        break;
    case 3:
        remove->setToolTip(QStringLiteral("Delete COM devices"));
        remove->setText(QStringLiteral("Delete COM devices"));
        remove->setEnabled(!FS.Lists->COMInfo.isEmpty());
        break;
    default:
        break;
    }
}

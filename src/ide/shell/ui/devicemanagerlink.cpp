/*
 * Joins the device connection, the quick device slots and the device dialogs to the main window's
 * commands, shortcuts and status bar. Attach must run first: it makes the connection and quick
 * access objects that nearly all other methods use, and hooks the callbacks through which device
 * messages arrive. User input comes from actions, Ctrl+1 to Ctrl+3 and an event filter on status
 * panels 0 to 5, and ends in a connect call, a device command or a dialog. The connection reports
 * back through the host methods at the end, which pass its requests to the status bar, the
 * actions, the terminal and the connection commands. Dialogs live for one call each, and the
 * shared FormDevice pointer tells whether one exists. Commands that talk to the held device first
 * stop its check cycle through HoldDevice.
 */
#include "ide/shell/ui/devicemanagerlink.h"

#include "common/displaynames.h"
#include "common/namedlookup.h"
#include "common/instancetable.h"
#include "common/messagesink.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "state/transportlists.h"
#include "device/udp.h"
#include "device/usbtransfer.h"
#include "ide/shell/ui/savefiledialog.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/mainterminal.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/questionturns.h"
#include "logs/devicemanagerexport.h"
#include "network/ui/networkmanager.h"
#include "logs/logfile.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/devicemanager/devicerows.h"
#include "tools/devicemanager/firmwareupdate.h"
#include "tools/devicemanager/quickaccess.h"
#include "tools/devicemanager/ui/deviceimages.h"
#include "tools/devicemanager/ui/formcdc.h"
#include "tools/devicemanager/ui/formdevice.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTextDocument>
#include <QTreeWidget>

namespace {

// A panel's hint is HTML with its outside texts escaped once. Qt reads a text without a tag as
// plain text and would show the escapes themselves ("&amp;"): such a hint is marked as HTML.
QString PanelHintHTML(const QString& hint) {
    // A hint without an ampersand holds no escape to decode, and one Qt already takes for rich
    // text needs no wrapper, so both pass unchanged.
    if (!hint.contains(u'&') || Qt::mightBeRichText(hint))
        return hint;
    return QStringLiteral("<qt>") + hint + QStringLiteral("</qt>");
}

// A project object with an empty name counts as not open. The status bar's event filter depends on
// this.
bool ProjectOpen() {
    return CurrentProject && !CurrentProject->FName.isEmpty();
}

} // namespace

// The form is the parent, so the link is deleted with it at the latest. The lists are held by
// reference and have to outlive the link. FConnection and FQuick stay empty until Attach.
TDeviceManagerLink::TDeviceManagerLink(TFormMain& form, TTransportLists& lists)
    : QObject(&form), FForm(form), FLists(lists) {}

// Defined here, where the types behind FConnection and FQuick are complete, because unique_ptr
// needs the full type to delete its object.
TDeviceManagerLink::~TDeviceManagerLink() = default;

// Null while no device window exists, so callers must test it. WindowExists reads the same
// pointer.
TFormDevice* TDeviceManagerLink::Window() const {
    return FormDevice;
}

// The form's Connection, Actions, Status and USB device must exist before this call. Run it once:
// a second call would connect the commands twice, and one click would then start them twice.
void TDeviceManagerLink::Attach() {
    TConnectionCommands& c = *FForm.Connection;
    FConnection = std::make_unique<TDeviceConnection>(*FForm.USBDevice(), c.COM(), c.UDP(), c.Cloud(),
                                                      SetupIDE.DevicesInfo, *this);
    // The instance table and slot are handed over here, so they must be set up before Attach runs.
    FConnection->Table = InstanceTable;
    FConnection->Slot = InstanceSlot;
    FQuick = std::make_unique<TQuickAccess>(TDeviceTables{SetupIDE.DevicesInfo, FLists}, SetupIDE.QuickDevice);
    // Quick slots 1 to 3 occupy status panels 3 to 5: slot 1 is drawn on panel 2 + 1 = 3. The
    // callback has to be in place before UpdateQuickDevices at the end of Attach, or the first
    // fill would have nowhere to go.
    FQuick->ShowPanel = [this](int slot, int image, const QString& caption) {
        SetPanelImage(2 + slot, image);
        FForm.Status->SetHintTitle(2 + slot, caption);
    };
    FQuick->RowChanged = [this](const TDeviceRef& d) {
        if (FormDevice)
            FormDevice->RefreshDevice(d.Interface, d.Account, d.Key);
    };

    TMainActions& a = *FForm.Actions;
    connect(a.Action(QStringLiteral("ActionDeviceManager")), &QAction::triggered, this,
            [this] { ActionDeviceManagerExecute(); });
    a.SetLive(QStringLiteral("ActionDeviceManager"));
    a.Action(QStringLiteral("ActionDeviceManager"))->setEnabled(true);
    connect(a.Action(QStringLiteral("ActionDeviceInfo")), &QAction::triggered, this,
            [this] { ActionDeviceInfoExecute(); });
    a.SetLive(QStringLiteral("ActionDeviceInfo"));
    connect(a.Action(QStringLiteral("ActionCDCOff")), &QAction::triggered, this, [this] { ActionCDCOffExecute(); });
    a.SetLive(QStringLiteral("ActionCDCOff"));
    c.OnModuleInfoShown = [this] { ShowModuleInfoWindow(); };

    // The instance messages refresh the lists and disconnect a COM device whose port went away.
    TInstanceMessages& m = c.Messages();
    // Own is asked for after the USB list is updated, so the test sees the new state. A device of
    // this instance that is locked but has NoWinUSB set loses its lock.
    m.RefreshDeviceLists = [this] {
        FConnection->UpdateUSBDevices();
        if (const TUSBDeviceInfo* own = FConnection->Own(); own && own->Lock && own->NoWinUSB)
            FConnection->LockUSBDevice(own->ID, false, false);
    };
    m.DeviceListsShown = [this] { DeviceListsChanged(); };
    m.DisconnectCOM = [this] { FConnection->DisconnectCOM(); };
    // The offer waits for the user; the instance messages that arrive meanwhile must not wait for it.
    // It waits its turn among the program's own questions: at the start, for the window to show.
    m.OfferFirmwareUpdate = [this] {
        QMetaObject::invokeMethod(
            this, [this] { FForm.Questions->Ask([this] { OfferFirmwareUpdate(); }); }, Qt::QueuedConnection);
    };
    // Both account and gateway have to match the cloud connection this instance uses; a disconnect
    // of some other gateway leaves the connection alone.
    c.Cloud().OnDisconnectGateway = [this](int32_t account, int32_t gateway) {
        const TInstanceSlot* slot = FConnection->OwnSlot();
        if (slot && slot->CloudUsed && slot->CloudUserKey == account && slot->CloudGatewayKey == gateway)
            FConnection->DisconnectCloud();
    };
    // A removed gateway is also taken out of quick access, so that no slot goes on pointing at it.
    c.Cloud().OnGatewayRemoved = [this](int32_t account, int32_t gateway) {
        FQuick->RemoveQuickDevice({iCloud, account, gateway});
    };

    for (int panel = 0; panel <= 5; ++panel)
        FForm.Status->Panel(panel)->installEventFilter(this);
    // The shortcuts work in the whole application, not just while the main window has the focus.
    // They connect without holding the device, unlike a click on the same slot's panel.
    for (int slot = 1; slot <= 3; ++slot) {
        auto* key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(slot)), &FForm);
        key->setObjectName(QStringLiteral("ShortcutQuickDevice%1").arg(slot));
        key->setContext(Qt::ApplicationShortcut);
        connect(key, &QShortcut::activated, this, [this, slot] { ConnectQuick(slot, false); });
    }
    // Comes last because it needs the callbacks set above to show the slots.
    FQuick->UpdateQuickDevices();
}

// ---- The window's commands

std::unique_ptr<TFormDevice> TDeviceManagerLink::CreateWindow() {
    // The window reaches the rest of the program through this set of pointers and callbacks. They
    // refer to objects of the link and the form, so the window must not outlive either. The caller
    // owns the result, and deleting it early also removes it from the form's children.
    TDeviceManagerServices s;
    TConnectionCommands& c = *FForm.Connection;
    s.Connection = FConnection.get();
    s.Quick = FQuick.get();
    s.COM = &c.COM();
    s.UDP = &c.UDP();
    s.Cloud = &c.Cloud();
    s.USB = &SetupIDE.DevicesInfo;
    s.Lists = &FLists;
    s.Device = FForm.USBDevice();
    s.ShowDevicePanel = [this](const TDevicePanelText& p) { ShowDevicePanel(p); };
    s.ShowDeviceStatus = [this](bool dark, const QString& text) { FForm.Status->SetDeviceStatus(text, dark); };
    s.SetInterfaceHint = [this](const QString& hint) { SetPanelHint(2, hint); };
    // The project callbacks look at CurrentProject when they are called, not now, because there
    // may be no project. They then answer false or 0.
    s.ProjectCheckMode = [] { return CurrentProject && CurrentProject->FCheckMode; };
    // The connection is told to follow the project's check mode even when there is no project to
    // store it in.
    s.SetProjectCheckMode = [this](bool on) {
        if (CurrentProject)
            CurrentProject->FCheckMode = on;
        FForm.Connection->FollowProjectCheckMode();
    };
    s.SetCheckMode = [this](bool on) { FForm.Connection->SetCheckMode(on); };
    s.ServiceToolActive = [] { return CurrentProject && CurrentProject->RAKT.Active; };
    s.ServiceToolProgrammerVersion = [] { return CurrentProject ? int(CurrentProject->RAKT.RFProgrammer.Version) : 0; };
    // Mode 0 triggers ActionCDCORVA, 1 ActionCDCSPI and 2 ActionCDCUART, so the order of the names
    // matters. Other modes are ignored.
    s.SwitchCDC = [this](int mode) {
        const char* names[] = {"ActionCDCORVA", "ActionCDCSPI", "ActionCDCUART"};
        if (mode >= 0 && mode < 3)
            if (QAction* a = FForm.Actions->Action(QString::fromLatin1(names[mode])))
                a->trigger();
    };
    s.Export = [this] { ExportDevices(); };
    // A device in use is reached over the link this instance already holds; another one is
    // addressed by its USB path. An unknown key yields a default entry, not an access outside the
    // list.
    s.IndicateUSB = [this](int32_t key, bool inUse) {
        if (inUse)
            IndicateOwnDevice(true);
        else
            IndicateUSBDevice(SetupIDE.DevicesInfo.value(key).Path.Text());
    };
    // Follows the same split as IndicateUSB: the held link for a device in use, the path for
    // another.
    s.SetSPIMode = [this](int32_t key, bool inUse, bool fast) {
        if (inUse)
            RunOnHeldDevice([this, fast] { FForm.USBDevice()->CommandSetSPIMode(fast); });
        else
            SetUSBDeviceSPIMode(SetupIDE.DevicesInfo.value(key).Path.Text(), fast);
    };
    s.ProgramFile = QCoreApplication::applicationFilePath();
    s.UserPictureFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("User"));
    s.ModuleInfo = [] { return &ModuleInfo; };
    s.SetModuleAndOS = [this](int type, int os) {
        if (FForm.Pages && FForm.Pages->Properties)
            FForm.Pages->Properties->SetModuleAndOS(type, os, true);
    };
    s.FirmwareUpdateRunning = [] { return InstanceTable && InstanceTable->FirmwareUpdateRunning; };
    TInstanceMessages& m = c.Messages();
    s.FirmwareFolder = SetupIDE.PathFirmware;
    s.EnumerateUSB = [&m] { m.Enumerate(); };
    // No real device count equals -1, so the next comparison sees a change even if the number of
    // devices stayed the same.
    s.ForceDeviceRecount = [&m] { m.USBDeviceCount = -1; };
    s.DeviceChangePending = [&m] { return m.DeviceChangePending; };
    s.ClearDeviceChangePending = [&m] { m.DeviceChangePending = false; };
    s.Broadcast = [this](int code, int param) { Broadcast(code, param); };
    s.USBListReady = [&m] { return m.DeviceListsRefreshed; };
    s.ClearUSBListReady = [&m] { m.DeviceListsRefreshed = false; };
    return std::make_unique<TFormDevice>(s, &FForm);
}

// Refused while an operation holds the device or while a device window exists, since FormDevice
// can stand for just one window.
void TDeviceManagerLink::ActionDeviceManagerExecute() {
    if (FForm.USBDevice()->Manual() || FormDevice)
        return;
    std::unique_ptr<TFormDevice> window = CreateWindow();
    // If no window of the program is active, the main window is activated first, so that the
    // dialog has an active window to open over.
    if (!QApplication::activeWindow())
        FForm.activateWindow();
    FForm.StopTermRepeat();
    window->ShowDeviceManager();
    window.reset();
    // The own device is looked up after the window has gone, because the user may have connected
    // another one or none there. The status bar then shows what is true now.
    const TUSBDeviceInfo* own = FConnection->Own();
    if (own && own->StatusConnect)
        UpdateDeviceStatus(true, NO);
    else
        UpdateDeviceStatus(false, USB_DEVICE_NOTFOUND);
}

void TDeviceManagerLink::ActionCDCOffExecute() {
    if (FForm.USBDevice()->Manual())
        return;
    TConnectionCommands& c = *FForm.Connection;
    // The dialog receives a function rather than a finished list, so it can ask for the COM ports
    // again while it is open.
    TCDCForm dialog([&c] { return c.COM().EnumComPorts(); }, SetupIDE.ShowHint, &FForm);
    if (!QApplication::activeWindow())
        FForm.activateWindow();
    dialog.exec();
    // The device lists itself again after a switch; the next device change rebuilds the lists.
    c.Messages().USBDeviceCount = -1;
}

// Runs from the question queue, some time after the message that asked for it. The device's state
// is therefore checked again here instead of being taken from the message.
void TDeviceManagerLink::OfferFirmwareUpdate() {
    if (FormDevice && FormDevice->isVisible())
        return;
    // The tests below stop at the first that fails, so the question itself, the last of them, is
    // put just when all the others pass. The leading :: picks the global function, not this
    // method.
    TUSBDeviceInfo* own = FConnection->Own();
    // Asked once per connection, while the device is still connected.
    if (!own || !own->StatusConnect || !own->UpdateFW || own->UpdateFWShow ||
        ::OfferFirmwareUpdate(*own, SetupIDE.DevicesInfo, SetupIDE.Firmware, SetupIDE.PathFirmware) !=
            TFirmwareOffer::Accepted)
        return;
    // After a yes, the device manager opens for a connected device unless a device window already
    // exists.
    if (own->Connect && !FormDevice) {
        std::unique_ptr<TFormDevice> window = CreateWindow();
        if (!QApplication::activeWindow())
            FForm.activateWindow();
        window->ShowDeviceManager();
    }
    if (own->StatusConnect)
        UpdateDeviceStatus(true, NO);
    else
        UpdateDeviceStatus(false, USB_DEVICE_NOTFOUND);
}

void TDeviceManagerLink::ActionDeviceInfoExecute() {
    if (FForm.USBDevice()->Manual() || FormDevice)
        return;
    // The command stays disabled while the window is up, so it can't be started a second time.
    QAction* action = FForm.Actions->Action(QStringLiteral("ActionDeviceInfo"));
    action->setEnabled(false);
    // Kept for the end, to tell a device that was lost meanwhile from one that wasn't ready at the
    // start.
    const bool wasReady = FForm.FDeviceReady;
    if (CurrentProject) {
        if (CurrentProject->RFProgrammer.Active)
            CurrentProject->FViewInfoConnectRFProg = false;
        if (CurrentProject->RAKT.Active)
            CurrentProject->FViewInfoConnectRAKT = false;
    }
    AddLog(QStringLiteral("Command: Get USB Module Info"));
    std::unique_ptr<TFormDevice> window = CreateWindow();
    if (!QApplication::activeWindow())
        FForm.activateWindow();
    window->ShowUSBDeviceInfo();
    // The window goes before the command is enabled again, so a new start no longer finds
    // FormDevice in its way.
    window.reset();
    // A device that went away while the window was up has taken the command with it.
    action->setEnabled(FForm.FDeviceReady || !wasReady);
}

// Unlike the menu commands, this doesn't test whether the device is held; an existing device
// window is all that stops it. The window is deleted when the method returns.
void TDeviceManagerLink::ShowModuleInfoWindow() {
    if (FormDevice)
        return;
    std::unique_ptr<TFormDevice> window = CreateWindow();
    if (!QApplication::activeWindow())
        FForm.activateWindow();
    window->ShowModuleInfo();
}

void TDeviceManagerLink::ExportDevices() {
    if (!CurrentProject)
        return;
    TSaveDialogRequest request;
    request.Folder = CurrentProject->FExportDir;
    request.Filter = QStringLiteral(
        "Text files (*.txt)|*.txt|HTML files (*.html)|*.html|CSV files (*.csv)|*.csv|XML files (*.xml)|*.xml");
    // Filter numbers start at 1, so this is the text format.
    request.FilterIndex = 1;
    request.Title = QStringLiteral("Save devices to file");
    // The save dialog opens over the device window if there is one, else over the main window.
    const std::optional<TSaveDialogAnswer> answer = SaveFileDialog(FormDevice ? static_cast<QWidget*>(FormDevice)
                                                                              : static_cast<QWidget*>(&FForm))(request);
    if (!answer || answer->FileName.isEmpty())
        return;
    const char* ext[] = {".txt", ".html", ".csv", ".xml"};
    // The chosen filter decides the extension, whatever was typed: "list.dat" with filter 3
    // becomes "list.csv". The clamp keeps the index inside the table, so a filter number of 0
    // gives ".txt".
    const QString file = ChangeFileExt(answer->FileName, QLatin1String(ext[std::clamp(answer->FilterIndex, 1, 4) - 1]));
    const QFileInfo info(file);
    CurrentProject->FProjectDir = QDir::toNativeSeparators(info.absolutePath()) + QDir::separator();
    // The extension may have changed since the dialog closed, so the question about replacing is
    // asked for the final name. An answer other than 1 leaves the existing file as it is.
    if (info.exists() && InfoShow(0, mtConfirmation,
                                  QStringLiteral("File \"") + info.fileName() + QStringLiteral("\" already exists.\rReplace it?"),
                                  cbYesNo, 380, 1) != 1)
        return;
    // The export borrows these lists by pointer for the length of the call.
    TDeviceManagerLists lists;
    lists.USB = &SetupIDE.DevicesInfo;
    lists.Transports = &FLists;
    lists.Instance = CurrentGatewayIdentity();
    // A failed save is shown to the user and ends the method, so the export folder below is
    // remembered only after a successful write.
    try {
        ExportDeviceManager(QStringLiteral("ORVA Device Manager: "), file, true, lists);
    } catch (const ELogSaveError& e) {
        ShowError(QString::fromUtf8(e.what()), 380);
        return;
    }
    CurrentProject->FExportDir = info.absolutePath();
    CurrentProject->Modifi();
}

// ---- Quick access and the status bar

void TDeviceManagerLink::HoldDevice(bool hold) {
    // The hold is a plain on and off, not a count: a nested release would end the outer hold too.
    // Code that may run inside a hold goes through RunOnHeldDevice.
    TmyUSBDevice& d = *FForm.USBDevice();
    if (hold) {
        SetBusyCursor(true);
        // Manual is set before the wait. The other way round, a new check could begin between the
        // end of the wait and the hold.
        d.SetManual(true);
        // The window stays responsive, and sleeps until the device thread reports the check's end.
        d.WaitCheckInactive();
    } else {
        d.SetManual(false);
        SetBusyCursor(false);
    }
}

void TDeviceManagerLink::RunOnHeldDevice(const std::function<void()>& command) {
    // The device this instance holds is reached over the device thread's link: its check cycle
    // stays off the shared buffers meanwhile (an operation that holds it already keeps it held).
    const bool held = FForm.USBDevice()->Manual();
    // Only the call that took the hold gives it back, so a command run inside a longer operation
    // leaves that operation's hold in place.
    if (!held)
        HoldDevice(true);
    command();
    if (!held)
        HoldDevice(false);
}

void TDeviceManagerLink::IndicateOwnDevice(bool log) {
    RunOnHeldDevice([this, log] { FForm.USBDevice()->CommandCheck(log); });
}

void TDeviceManagerLink::ConnectQuick(int slot, bool holdDevice) {
    // The slot is resolved before the device is held, so a slot without a target costs no wait and
    // no busy cursor.
    TDeviceRef device;
    if (!FQuick->ConnectTarget(slot, device))
        return;
    if (holdDevice)
        HoldDevice(true);
    // A cloud gateway needs its account as well as its key; for the other interfaces the key is
    // enough.
    switch (device.Interface) {
    case iUSB:
        FConnection->ConnectUSB(device.Key);
        break;
    case iCloud:
        FConnection->ConnectCloud(device.Account, device.Key);
        break;
    case iUDP:
        FConnection->ConnectUDP(device.Key);
        break;
    case iCOM:
        FConnection->ConnectCOM(device.Key);
        break;
    default:
        break;
    }
    if (holdDevice)
        HoldDevice(false);
}

// Lists the devices of the interface in use now that could be switched to: connected or online,
// and not in use. Each caption is the name, a line break and the type, and the second value is the
// key for ConnectQuickSwitch. With another interface value the list is empty.
QList<QPair<QString, int32_t>> TDeviceManagerLink::QuickSwitchItems() const {
    QList<QPair<QString, int32_t>> items;
    const TInstanceSlot* slot = FConnection->OwnSlot();
    switch (FForm.USBDevice()->DeviceInterface()) {
    case iUSB:
        // A device without an alias shows its serial number in brackets.
        for (auto it = SetupIDE.DevicesInfo.cbegin(); it != SetupIDE.DevicesInfo.cend(); ++it)
            if (it->Connect && !it->Used)
                items.append({(it->Alias.IsEmpty() ? QStringLiteral("[") + it->SN.Text() + QStringLiteral("]")
                                                   : it->Alias.Text()) +
                                  QStringLiteral("\n") + DeviceTypeToStr(uint8_t(it->DType)),
                              it.key()});
        break;
    case iCloud:
        // Tested first because there may be no slot, or the account may be gone from the list;
        // indexing a missing account would add an empty one.
        if (slot && FLists.CloudsInfo.contains(slot->CloudUserKey))
            for (const TGWInfo& gw : FLists.CloudsInfo[slot->CloudUserKey].Gateways)
                if (gw.State[gwOnline] && !gw.State[gwUsed])
                    items.append({(gw.Alias.isEmpty() ? QStringLiteral("[") + gw.IDText + QStringLiteral("]") : gw.Alias) +
                                      QStringLiteral("\n") + DeviceTypeToStr(uint8_t(gw.Type)),
                                  gw.ID});
        break;
    case iUDP:
        for (const TUDPGWInfo& gw : FLists.UDPInfo)
            if (gw.Connect && !gw.Used) {
                // The alias comes first. Without one, the broadcast entry reads [BROADCAST] and a
                // gateway shows its ID in brackets.
                const QString name = gw.Broadcast ? (gw.Alias.isEmpty() ? QStringLiteral("[BROADCAST]") : gw.Alias)
                                     : gw.Alias.isEmpty() ? QStringLiteral("[") + gw.IDText + QStringLiteral("]")
                                                          : gw.Alias;
                items.append({name + QStringLiteral("\n") + (gw.Broadcast ? QStringLiteral("BROADCAST") : UDPTypeName(gw)),
                              gw.Key});
            }
        break;
    case iCOM:
        for (const TCOMDeviceInfo& e : FLists.COMInfo)
            if (e.Connect && !e.Used)
                items.append({(e.Alias.isEmpty() ? e.Port : e.Alias) + QStringLiteral("\n") + COMProtocolToStr(e.Protocol),
                              e.Key});
        break;
    default:
        break;
    }
    return items;
}

void TDeviceManagerLink::ConnectQuickSwitch(int32_t key) {
    // The window handles events during this wait, so the slot and the lists are read after it. The
    // key comes from a menu built earlier, and each case checks that its entry still exists before
    // connecting.
    HoldDevice(true);
    const TInstanceSlot* slot = FConnection->OwnSlot();
    switch (FForm.USBDevice()->DeviceInterface()) {
    case iUSB:
        if (SetupIDE.DevicesInfo.contains(key))
            FConnection->ConnectUSB(key);
        break;
    case iCloud:
        if (slot && FLists.CloudsInfo.contains(slot->CloudUserKey) &&
            FLists.CloudsInfo[slot->CloudUserKey].Gateways.contains(key))
            FConnection->ConnectCloud(slot->CloudUserKey, key);
        break;
    case iUDP:
        if (FLists.UDPInfo.contains(key))
            FConnection->ConnectUDP(key);
        break;
    case iCOM:
        if (FLists.COMInfo.contains(key))
            FConnection->ConnectCOM(key);
        break;
    default:
        break;
    }
    HoldDevice(false);
}

void TDeviceManagerLink::DeviceListsChanged() {
    FQuick->UpdateQuickDevices();
    // The tree is rebuilt just while the Devices page is in front; rebuilding empties it, so the
    // focus is then put back on it.
    if (FormDevice && FormDevice->NotebookPage() == QLatin1String("Devices")) {
        FormDevice->AddDeviceTree();
        FormDevice->Tree()->setFocus();
    }
}

bool TDeviceManagerLink::eventFilter(QObject* watched, QEvent* event) {
    TMainStatusBar& bar = *FForm.Status;
    // Finds which panel got the event; -1 stands for some other object. Such events, and all of
    // them while no project is open, take the default path.
    int panel = -1;
    for (int p = 0; p <= 5; ++p)
        if (watched == bar.Panel(p))
            panel = p;
    if (panel < 0 || !ProjectOpen())
        return QObject::eventFilter(watched, event);
    // Null when this instance has no USB device, so each use below tests it first.
    const TUSBDeviceInfo* own = FConnection->Own();
    TmyUSBDevice& device = *FForm.USBDevice();
    // A right click on a panel is always taken here, even when nothing is shown, so it doesn't
    // travel on to the parent widgets.
    if (event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (panel == 0) {
            const auto items = QuickSwitchItems();
            if (items.isEmpty())
                return true;
            QMenu menu(&FForm);
            menu.setObjectName(QStringLiteral("StatusBarPopupMenu"));
            // The order follows the interface values, which start at 1: value 2 picks the second
            // text, "ORVA Cloud Devices". The clamp keeps other values inside the table.
            const char* headers[] = {"ORVA USB Devices", "ORVA Cloud Devices", "UDP Devices", "COM Devices"};
            const int iface = int(device.DeviceInterface());
            QAction* header = menu.addAction(QString::fromLatin1(headers[std::clamp(iface, 1, 4) - 1]));
            QFont bold = header->font();
            bold.setBold(true);
            header->setFont(bold);
            // The header is an action too, so it is disabled to keep it from being chosen.
            header->setEnabled(false);
            menu.addSeparator();
            for (const auto& [caption, key] : items) {
                // A menu entry has one line, so the break between name and type becomes a dash.
                QAction* item = menu.addAction(QString(caption).replace(QLatin1Char('\n'), QStringLiteral("  -  ")));
                connect(item, &QAction::triggered, this, [this, key] { ConnectQuickSwitch(key); });
            }
            menu.exec(menuEvent->globalPos());
            return true;
        }
        if (panel >= 3) {
            // Panel 3 stands for the first quick device, at index 0. An ID of 0 marks an empty
            // slot, and only a connected USB device is made to indicate itself.
            const TQuickDeviceSlot& s = SetupIDE.QuickDevice[size_t(panel - 3)];
            if (s.DeviceID != 0 && s.Interface == iUSB && SetupIDE.DevicesInfo.value(s.DeviceID).Connect) {
                if (SetupIDE.DevicesInfo.value(s.DeviceID).Used)
                    IndicateOwnDevice(false);
                else
                    IndicateUSBDevice(SetupIDE.DevicesInfo.value(s.DeviceID).Path.Text());
            }
            return true;
        }
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A click on panel 1 toggles the lock of the device in use.
        if (panel == 1 && own && own->Used && own->ID != 0) {
            FConnection->LockUSBDevice(own->ID, !own->Lock, false);
            return true;
        }
        if (panel >= 3) {
            // Panel 3 is slot 1, hence the 2. The device is held during the connect.
            ConnectQuick(panel - 2, true);
            return true;
        }
    }
    // Qt sends a button release both before and after a double click. Panel 1 therefore opens the
    // manager just for a device not in use, where the release does nothing; for one in use each
    // release toggles the lock.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (panel == 0) {
            // The info window is for a connected USB device, or for a COM connection that speaks
            // the pCDC_ORVA protocol.
            const TDeviceInterface iface = device.DeviceInterface();
            TCOM& com = FForm.Connection->COM();
            if ((iface == iUSB && own && own->Connect) ||
                (iface == iCOM && com.Connected() && com.Protocol == pCDC_ORVA))
                ActionDeviceInfoExecute();
        } else if ((panel == 1 && own && !own->Used) || panel == 2) {
            ActionDeviceManagerExecute();
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- TDeviceConnectionHost

void TDeviceManagerLink::AddLog(const QString& html) {
    FForm.Connection->AddLog(html);
}

void TDeviceManagerLink::SetPanelImage(int panel, int image) {
    TMainStatusBar& bar = *FForm.Status;
    QLabel* label = bar.Panel(panel);
    // Panel 2 shows no picture: the number is just kept as a property.
    if (panel == 2) {
        label->setProperty("image", image); // its text names the interface
    } else if (panel >= 3 && panel <= 5) {
        label->setProperty("image", image);
        label->setAlignment(Qt::AlignCenter);
        // 255 and negative numbers mean no picture, so they are caught before DeviceMenuImage is
        // asked. The property still keeps the number as given.
        if (image == 255 || image < 0)
            label->clear();
        else
            label->setPixmap(DeviceMenuImage(image));
    } else {
        bar.SetImage(panel, image);
    }
}

void TDeviceManagerLink::SetPanelText(int panel, const QString& text) {
    FForm.Status->SetText(panel, text);
}

void TDeviceManagerLink::SetPanelHint(int panel, const QString& hint) {
    FForm.Status->SetHintTitle(panel, PanelHintHTML(hint));
}

void TDeviceManagerLink::SetPanelDark(int panel, bool dark) {
    FForm.Status->SetPanelDark(panel, dark);
}

void TDeviceManagerLink::SetPanelEnabled(int panel, bool enabled) {
    FForm.Status->SetPanelEnabled(panel, enabled);
}

// The connect operations name commands of this window and of the network manager (its network
// commands and prebond controls); a name neither holds is a fault.
void TDeviceManagerLink::SetActionEnabled(const QString& name, bool enabled) {
    // The name is looked for among the window's actions, then the network manager's commands, then
    // the form's child widgets by object name. The first match wins. The network manager may not
    // exist yet.
    if (FForm.Actions->Has(name)) {
        FForm.Actions->ApplyAvailability({{name, enabled}});
        return;
    }
    if (FForm.Network && FForm.Network->HasCommand(name)) {
        FForm.Network->SetActionEnabled(name, enabled);
        return;
    }
    if (QWidget* w = FForm.findChild<QWidget*>(name)) {
        w->setEnabled(enabled);
        return;
    }
    ReportUnknownName("Device command", name);
}

// Searches in the same order as SetActionEnabled, and has to stay that way so that both mean the
// same object for a name. An unknown name is reported and counts as disabled.
bool TDeviceManagerLink::ActionEnabled(const QString& name) const {
    if (FForm.Actions->Has(name))
        return FForm.Actions->Action(name)->isEnabled();
    if (FForm.Network && FForm.Network->HasCommand(name))
        return FForm.Network->CommandEnabled(name);
    if (const QWidget* w = FForm.findChild<QWidget*>(name))
        return w->isEnabled();
    ReportUnknownName("Device command", name);
    return false;
}

// Without a project the mode is 1.
int TDeviceManagerLink::TerminalMode() const {
    return CurrentProject ? int(CurrentProject->Terminal.Mode) : 1;
}

void TDeviceManagerLink::SetTerminalMode(int mode) {
    FForm.Connection->SetTerminalMode(mode);
}

// The terminal's pane is made when its window first shows: its state takes the choice, and the pane
// shows it whenever it exists.
void TDeviceManagerLink::SetTerminalUnit(const QString& text) {
    // Without a terminal for this form the choice is dropped.
    if (TMainTerminal* terminal = TMainTerminal::Of(&FForm))
        terminal->SetRepeatUnit(text);
}

void TDeviceManagerLink::SetDeviceButtonEnabled(int button, bool enabled) {
    if (TMainTerminal* terminal = TMainTerminal::Of(&FForm))
        terminal->SetModeButtonEnabled(button, enabled);
}

void TDeviceManagerLink::UpdateDeviceStatus(bool check, TStatusUSB status) {
    FForm.Connection->UpdateDeviceStatus(check, status);
}

void TDeviceManagerLink::UpdateDeviceActions(bool ready, bool keepToolPanel) {
    FForm.Connection->UpdateDeviceActions(ready, keepToolPanel);
}

void TDeviceManagerLink::SetCheckMode(bool enabled) {
    FForm.Connection->SetCheckMode(enabled);
}

void TDeviceManagerLink::SetBusyCursor(bool busy) {
    FForm.Connection->SetBusyCursor(busy);
}

// The :: inside is needed: without it the call would find this method again and never end.
void TDeviceManagerLink::ShowWarning(const QString& text, int width) {
    ::ShowWarning(text, width);
}

void TDeviceManagerLink::Broadcast(int code, int param) {
    FForm.Connection->Messages().Broadcast(code, param);
}

void TDeviceManagerLink::CheckRAKTConnection() {
    FForm.Connection->CheckRAKTConnection();
}

// Without a project the answer is false, as in ProjectRemoteBond.
bool TDeviceManagerLink::ProjectKRO() const {
    return CurrentProject && CurrentProject->FKRO;
}

bool TDeviceManagerLink::ProjectRemoteBond() const {
    return CurrentProject && CurrentProject->ORVNETMap.RemoteBond;
}

void TDeviceManagerLink::SetNetworkInterfaces(bool udpNetwork, bool comNetwork) {
    UDPNetwork = udpNetwork;
    COMNetwork = comNetwork;
}

bool TDeviceManagerLink::WindowExists() const {
    return FormDevice != nullptr;
}

// With no window open the setting is lost; it isn't kept for one made later.
void TDeviceManagerLink::SetCheckModeOnClose(bool enabled) {
    if (FormDevice)
        FormDevice->SetCheckModeOnClose(enabled);
}

void TDeviceManagerLink::RefreshDevice(TDeviceInterface iface, int32_t account, int32_t key) {
    if (FormDevice)
        FormDevice->RefreshDevice(iface, account, key);
}

void TDeviceManagerLink::UpdateQuickDevices() {
    FQuick->UpdateQuickDevices();
}

// Used by the device window for panel 0. With KeepHint set the text changes and the hint shown so
// far stays.
void TDeviceManagerLink::ShowDevicePanel(const TDevicePanelText& panel) {
    FForm.Status->SetText(0, panel.Text);
    if (!panel.KeepHint)
        FForm.Status->SetHintTitle(0, panel.Hint);
}

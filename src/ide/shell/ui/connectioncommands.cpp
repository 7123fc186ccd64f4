/*
 * Ties the device transports, the main window's device actions and the status bar together. The
 * transports are built first; attaching the device then wires bus, power, hot-plug and action
 * signals to it, and starting begins the LED timer. User commands hold the device through its
 * Manual flag while events are still served, so a second command is refused, not nested. Status
 * flows the other way: facts are gathered from the current transport, project and instance slot, a
 * rule function turns them into a view, and that view is applied to the panels. The current
 * project is shared state throughout and may be null, so handlers test it before use.
 */
#include "ide/shell/ui/connectioncommands.h"

#include "ide/shell/ui/debuggerlink.h"
#include "ide/shell/ui/devicemanagerlink.h"

#include "common/displaynames.h"
#include "common/instancetable.h"
#include "common/messagesink.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/devicecommands.h"
#include "device/myusbdevice.h"
#include "device/programmingtexts.h"
#include "device/rfprogrammerrules.h"
#include "device/spiframe.h"
#include "device/transportcommands.h"
#include "device/udp.h"
#include "device/usbhotplug.h"
#include "device/usblink.h"
#include "ide/programming/ui/programmingpage.h"
#include "ide/programming/ui/programmingui.h"
#include "ide/shell/deviceactions.h"
#include "ide/shell/devicestatus.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/logpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/mainterminal.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/shell/ui/servicemodelink.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "network/meshkro.h"
#include "platform/clock.h"
#include "platform/instancebus.h"
#include "platform/powerevents.h"
#include "project/projectfilelists.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace {

// Module OS builds left unfinished by an interrupted over-the-air upgrade: OS version byte and the
// checksums such a module reports.
bool InterruptedOSUpgrade(uint8_t osB, uint16_t checksum) {
    // A checksum counts only together with its own OS byte: 0x38 with 0xD476 gives true, while
    // 0x39 with 0xD476 gives false.
    if (osB == 0x38)
        return checksum == 0xD476 || checksum == 0x233B || checksum == 0xC58E;
    if (osB == 0x39)
        return checksum == 0xCD15 || checksum == 0x1CDA || checksum == 0xBE2D;
    // Any other OS byte gives false whatever its checksum, so ActionModuleInfoExecute offers no
    // recovery for it.
    return false;
}

} // namespace

// No device is known yet: FDevice is set in AttachDevice, which is why so many methods here test
// it. The hooks placed in Hosts capture this object, and Hosts also gets the bare pointer of FCOM,
// so none of them may be used after this object is gone.
TConnectionCommands::TConnectionCommands(TFormMain& form, TTransportLists& lists)
    : QObject(&form), FForm(form) {
    FCOM = std::make_unique<TCOM>(lists, this);
    FUDP = std::make_unique<TUDP>(lists, this);
    FCloud = std::make_unique<TCloud>(lists, this);
    FForm.Hosts->COM = FCOM.get();
    FForm.Hosts->OnRFProgActive = [this](bool active) { SetRFProgActive(active); };
    FForm.Hosts->OnRAKTConnected = [this](bool connected) { SetRAKTConnected(connected); };
    FForm.Hosts->OnDeviceReady = [this] { return FForm.FDeviceReady; };
    FForm.Hosts->OnCheckRAKTConnection = [this] { CheckRAKTConnection(); };
    FForm.Hosts->OnCheckModeOff = [this] { SetCheckMode(false); };
    FPower = new TPowerEvents(this);
    FHotplug = new TUSBHotplug(this);
    FTimerLED = new QTimer(this);
    // One LED step every 100 ms; the timer does not run until Start.
    FTimerLED->setInterval(100);
    connect(FTimerLED, &QTimer::timeout, this, &TConnectionCommands::LEDTick);
}

TConnectionCommands::~TConnectionCommands() {
    // Stop may already have been called by then. A second call does no harm, since it only removes
    // connections and stops timers.
    Stop();
}

QAction* TConnectionCommands::Action(const char* name) const {
    return FForm.Actions->Action(QString::fromLatin1(name));
}

// Must run before a device event or action can do anything. FMessages is created ahead of the
// connections because their handlers use it without a test. Its table and slot are copied from the
// globals here, so InstanceTable and InstanceSlot have to be set before this call.
void TConnectionCommands::AttachDevice(TmyUSBDevice& device) {
    FDevice = &device;
    RegisterTransportHandlers(device, *FCOM, *FUDP, FCloud.get(), *this, *FForm.Hosts);
    FMessages = std::make_unique<TInstanceMessages>(device, *this);
    FMessages->Table = InstanceTable;
    FMessages->Slot = InstanceSlot;
    FMessages->COM = FCOM.get();
    // Instance messages arrive only once the device thread exists.
    // Queued: the handlers wait for the device thread and serve events meanwhile, which must not
    // happen inside the bus's read of its socket.
    connect(
        &InstanceBus(), &TInstanceBus::USBChangeReceived, this,
        [this](int code, int param) { FMessages->USBChange(code, param); }, Qt::QueuedConnection);
    // With the default connection type, a signal emitted in this object's thread runs Suspend
    // before the emitter goes on. The bus and LinkGone connections are queued and run later from
    // the event loop.
    connect(FPower, &TPowerEvents::Suspending, this,
            [this](bool hibernate) { FMessages->Suspend(hibernate); });
    connect(FPower, &TPowerEvents::Resumed, this, [this] { FMessages->Resume(); });
    connect(FHotplug, &TUSBHotplug::DevicesChanged, this, [this] { FMessages->DeviceChange(); });
    // A command that found the programmer gone is a device change the window hears first: the
    // same routine runs now, so that the window stops offering the device at once (the system's
    // own event then finds the count already taken).
    connect(
        &device, &TmyUSBDevice::LinkGone, this, [this] { FMessages->DeviceChange(); }, Qt::QueuedConnection);

    TMainActions& a = *FForm.Actions;
    // The helper itself ends with this method, so the handlers passed to it capture only this
    // object and nothing local. An action is declared live once its handler is connected.
    const auto live = [&a, this](const char* name, auto fn) {
        const QString n = QString::fromLatin1(name);
        connect(a.Action(n), &QAction::triggered, this, fn);
        a.SetLive(n);
    };
    live("ActionCheck", [this] { ActionCheckExecute(); });
    live("ActionSSpin", [this] { ActionSSpinExecute(); });
    live("ActionReset", [this] { ActionResetExecute(); });
    live("ActionCheckMode", [this] { ActionCheckModeExecute(); });
    live("ActionModuleInfo", [this] { ActionModuleInfoExecute(); });
    live("ActionCDCSPI", [this] { ActionCDCExecute(CDC_SPI); });
    live("ActionCDCUART", [this] { ActionCDCExecute(CDC_UART); });
    live("ActionCDCORVA", [this] { ActionCDCExecute(CDC_ORVA); });
    live("ActionReleaseUSB", [this] { ActionReleaseUSBExecute(); });

    for (int panel : {0, 7, 8, 9, 10})
        FForm.Status->Panel(panel)->installEventFilter(this);
}

// The check mode comes last and brings the panel, the action and the hosts in line with the
// project; without a project it is switched off.
void TConnectionCommands::Start() {
    FTimerLED->start();
    FPower->Listen();
    // A bus other than libusb has no hot-plug events of its own: its programmers are counted.
    FHotplug->Start(UsbLinkFactoryInstalled());
    SetCheckMode(CurrentProject && CurrentProject->FCheckMode);
}

// Each pointer is tested because this also runs from the destructor, possibly with no device ever
// attached. Connections are cut before the hot-plug watcher is stopped, so nothing it signals
// while stopping reaches FMessages.
void TConnectionCommands::Stop() {
    // Nothing reaches the device thread any more: it ends after this.
    disconnect(&InstanceBus(), nullptr, this, nullptr);
    if (FPower)
        disconnect(FPower, nullptr, this, nullptr);
    if (FDevice)
        disconnect(FDevice, &TmyUSBDevice::LinkGone, this, nullptr);
    if (FHotplug) {
        disconnect(FHotplug, nullptr, this, nullptr);
        FHotplug->Stop();
    }
    if (FTimerLED)
        FTimerLED->stop();
}

// ---- status bar

// Cloud, UDP and COM show the status their transport holds now, not one a caller passes: after
// connecting a caller only knows "connected", while the transport may already have failed or
// heard the gateway, and the bar must not show a state the transport has left.
void TConnectionCommands::UpdateDeviceStatus(bool check, TStatusUSB usbStatus) {
    // Without a device the interface counts as iNone and takes the USB path. The status passed in
    // is used on that path only.
    const TDeviceInterface iface = FDevice ? FDevice->DeviceInterface() : iNone;
    if (iface == iUSB || iface == iNone)
        FForm.Hosts->ShowDeviceStatus(check, usbStatus);
    else
        ShowTransportStatus(iface, check);
    // Copied after the status has been shown, because ShowTransportStatus writes LEDState; taken
    // earlier, the device would get the previous LED.
    if (FDevice)
        FDevice->SetStavLED(uint8_t(FForm.Hosts->LEDState));
}

// Collects what TransportDeviceStatus needs, then applies only the parts of the view whose Set
// flags are on. Panels without a flag keep their content, so a caller cannot count on this method
// to clear them.
void TConnectionCommands::ShowTransportStatus(TDeviceInterface iface, bool check) {
    TMainStatusBar& bar = *FForm.Status;
    TTransportStatusFacts f;
    f.Interface = iface;
    f.Check = check;
    f.CheckMode = CurrentProject && CurrentProject->FCheckMode;
    f.ServiceToolActive = CurrentProject && CurrentProject->RAKT.Active;
    f.PanelText = bar.Text(6);
    f.Panel7Enabled = bar.Panel(7)->isEnabled();
    f.OSPanelText = bar.Text(9);
    f.OSOfficial = ModuleInfo.OS_Official;
    // Stays null without an instance table. The slot's facts are then skipped and the alias, ID
    // and model keep their defaults.
    const TInstanceSlot* slot = InstanceTable ? &InstanceTable->Slots[InstanceSlot] : nullptr;
    switch (iface) {
    case iCloud:
        f.Cloud = FCloud->Status();
        f.StatusText = FCloud->StatusToStr();
        if (slot && slot->CloudUsed) {
            f.DeviceInUse = true;
            // The slot stores keys, not the gateway itself, so account and gateway are looked up
            // again on each call. If either has left the list, the device still counts as in use,
            // but its alias, ID and model stay at their defaults.
            const auto acc = FCloud->CloudsInfo().constFind(slot->CloudUserKey);
            if (acc != FCloud->CloudsInfo().constEnd()) {
                const auto gw = acc->Gateways.constFind(slot->CloudGatewayKey);
                if (gw != acc->Gateways.constEnd()) {
                    f.Alias = gw->Alias;
                    f.ID = uint32_t(gw->ID);
                    f.Model = DeviceTypeToStr(uint8_t(gw->Type));
                }
            }
        }
        break;
    case iUDP:
        f.UDP = FUDP->Status();
        f.StatusText = FUDP->StatusToStr();
        f.ModuleStatus = FUDP->ModuleStatus();
        f.ModuleStatusText = ModuleStatusText(f.ModuleStatus, FForm.Hosts->StatusContext());
        if (slot && slot->UDPUsed) {
            f.DeviceInUse = true;
            // A key that is no longer listed yields a default-constructed entry, not an error. The
            // COM case below relies on the same behaviour of value().
            const TUDPGWInfo gw = FUDP->UDPInfo().value(slot->UDPKey);
            f.Alias = gw.Alias;
            f.ID = uint32_t(gw.ID);
            f.Broadcast = gw.Broadcast;
            // Type 32 shows the text the gateway carries in UserType; any other type goes through
            // the table of device names.
            f.Model = gw.Type == 32 ? gw.UserType : DeviceTypeToStr(uint8_t(gw.Type));
        }
        break;
    case iCOM:
        f.COM = FCOM->Status();
        f.StatusText = FCOM->StatusToStr();
        f.ModuleStatus = FCOM->ModuleStatus();
        f.ModuleStatusText = ModuleStatusText(f.ModuleStatus, FForm.Hosts->StatusContext());
        f.CDCText = FCOM->Protocol == pCDC_ORVA;
        if (slot && slot->COMUsed) {
            f.DeviceInUse = true;
            const TCOMDeviceInfo dev = FCOM->COMInfo().value(slot->COMKey);
            f.Alias = dev.Alias;
            f.PortName = dev.Port;
            f.ProtocolName = COMProtocolToStr(dev.Protocol);
            f.Model = DeviceTypeToStr(uint8_t(dev.DType));
        }
        break;
    default:
        return;
    }
    const TTransportStatusView v = TransportDeviceStatus(f);
    // Stored even when the view changes no text, because LEDTick reads LEDState on its next tick.
    FForm.Hosts->LEDState = v.LED;
    if (v.SetText)
        bar.SetDeviceStatus(v.Text, v.Dark);
    if (v.SetModulePanels) {
        bar.SetPanelEnabled(7, v.ModulePanelsEnabled);
        bar.SetPanelEnabled(8, v.ModulePanelsEnabled);
        bar.SetPanelEnabled(9, v.OSPanelEnabled);
    }
    if (v.SetPanel0) {
        bar.SetText(0, v.Panel0Text);
        bar.SetHintTitle(0, v.Panel0Hint);
    }
}

// This can only take the action and panel 10 away, never give them back: enabling is left to
// SetCheckMode and ActionResetExecute. Callers should use the returned view's Enabled and not
// their own argument, since the rules decide the final state. Without a device the rules for USB
// apply.
TCheckModeView TConnectionCommands::ShowCheckModePanel(bool enabled) {
    const bool broadcast = FDevice && FDevice->DeviceInterface() == iUDP && FUDP->Broadcast;
    const TCheckModeView v = CheckModeView(enabled, FDevice ? FDevice->DeviceInterface() : iUSB, broadcast);
    TMainStatusBar& bar = *FForm.Status;
    if (!v.Available) {
        Action("ActionCheckMode")->setEnabled(false);
        bar.SetPanelEnabled(10, false);
    }
    bar.SetImage(10, v.Image);
    bar.SetHintTitle(10, v.Hint);
    return v;
}

// The project is written before the hosts are told to follow it. The action's check mark, the
// project and the panel all come from the same view, so they agree even when the request was
// turned down.
void TConnectionCommands::SetCheckMode(bool enabled) {
    const TCheckModeView v = ShowCheckModePanel(enabled);
    if (CurrentProject)
        CurrentProject->FCheckMode = v.Enabled;
    FForm.Hosts->FollowProjectCheckMode();
    Action("ActionCheckMode")->setChecked(v.Enabled);
    // Skipped when the mode is unavailable; otherwise it could enable the action that
    // ShowCheckModePanel has just disabled. When available, the action still needs a named project
    // that is not being debugged.
    if (v.Available)
        FForm.Actions->ApplyAvailability(
            {{QStringLiteral("ActionCheckMode"),
              CurrentProject && !CurrentProject->FName.isEmpty() && !CurrentProject->FDebug}});
    if (!v.Enabled)
        FForm.StopTermRepeat();
    // Only USB has a search to report. An Instance of 255 adds the log line about looking for a
    // free device.
    if (v.Enabled && FDevice && FDevice->DeviceInterface() == iUSB && InstanceDevice) {
        if (!InstanceDevice->Connect)
            UpdateDeviceStatus(false, USB_DEVICE_NOTFOUND);
        if (InstanceDevice->Instance == 255)
            AddLog(QStringLiteral("Searching for free USB devices"));
    }
}

// Shows the state the project already holds. Unlike SetCheckMode it writes nothing to the project,
// does not stop the terminal's repeat and leaves the action's availability to the panel rules.
void TConnectionCommands::FollowProjectCheckMode() {
    const TCheckModeView v = ShowCheckModePanel(CurrentProject && CurrentProject->FCheckMode);
    Action("ActionCheckMode")->setChecked(v.Enabled);
    FForm.Hosts->FollowProjectCheckMode();
}

bool TConnectionCommands::CheckFastSPIMode() {
    // Uses ModuleInfo.MType, so the module information must have been read first.
    return FastSPICheck(IsModuleInSeries(ModuleInfo.MType, 0), true);
}

bool TConnectionCommands::CheckFastSPIModeKRO(bool coordinatorOfNewerSeries) {
    // The argument is inverted: a coordinator of the newer series needs no question. On a No the
    // device is left untouched, as restoreOnNo is false.
    return FastSPICheck(!coordinatorOfNewerSeries, false);
}

// True means the caller may go on, either because there is no conflict or because the speed was
// changed; false means the user declined. With DType 14, fast mode on and an older module, Ver_I
// 0x112 brings up the question, while 0x111 returns true at once.
bool TConnectionCommands::FastSPICheck(bool olderModule, bool restoreOnNo) {
    TUSBDeviceInfo* d = InstanceDevice;
    if (!d || !FDevice || d->DType != 14 || d->Ver_I < 0x112 || !d->FastSPIMode || !olderModule)
        return true;
    const int answer =
        InfoShow(0, mtConfirmation,
                 QStringLiteral(
                     "Incompatibility detected: RM-2xM module connected to the USB device working at RM-4xM "
                     "fast SPI mode.\r Would you like to switch the SPI speed of connected USB device to the "
                     "RM-2xM legacy mode?"),
                 cbYesNo, 380, 1);
    // Only 7, the No button, declines. Every other answer goes on to the switch below.
    if (answer == 7) {
        // Programming had already put the module in programming mode at the slow speed.
        if (restoreOnNo) {
            FDevice->SetModuleStatus(0);
            FDevice->CommandSetSPIMode(true);
        }
        return false;
    }
    // The device gets the command first, then the saved entry and the live one are cleared, so the
    // next check finds FastSPIMode at 0 and does not ask again. The contains test keeps operator[]
    // from creating an entry for a device that was never saved.
    FDevice->CommandSetSPIMode(false);
    if (SetupIDE.DevicesInfo.contains(d->ID))
        SetupIDE.DevicesInfo[d->ID].FastSPIMode = 0;
    d->FastSPIMode = 0;
    return true;
}

// Takes a snapshot of the facts, lets LEDTimerStep decide, then applies the step. The decisions
// belong in that function; this method only gathers input and carries out the result.
void TConnectionCommands::LEDTick() {
    TMainStatusBar& bar = *FForm.Status;
    TProject* p = CurrentProject;
    TLEDFacts f;
    f.ProjectExists = p != nullptr;
    if (!p)
        return;
    // Refreshed on every tick while a project exists, so a change of the project's flag is passed
    // on within about 100 ms, without each place that changes it having to do so.
    FForm.Hosts->AutoUploadOn.store(p->FAutoUpload);
    const TDeviceInterface iface = FDevice ? FDevice->DeviceInterface() : iNone;
    f.ModuleStatus = InstanceDevice ? InstanceDevice->ModuleStatus : 0;
    f.RAKTStatus = p->FRAKTStatus;
    f.ViewInfoDisConnectRAKT = p->FViewInfoDisConnectRAKT;
    f.RFProgramingStatus = p->FRFProgramingStatus;
    f.ViewInfoDisConnectRFProg = p->FViewInfoDisConnectRFProg;
    f.Manual = FDevice && FDevice->Manual();
    f.Programming = p->FProg;
    f.CheckMode = p->FCheckMode;
    f.Phase = FLEDPhase;
    f.StavLED = FForm.Hosts->LEDState;
    f.FlashCount = FForm.Hosts->LEDFlashCount.load();
    f.FlashImage = FForm.Hosts->LEDFlashImage.load();
    f.Panel0Image = FLEDImage;
    f.Panel6Dark = bar.PanelDark(6);
    f.Panel6Text = bar.Text(6);
    f.TerminalMode = p->Terminal.Mode;
    f.UDPBroadcast = iface == iUDP && FUDP->Broadcast;
    // While the device manager is open its connection texts stay in panel 6.
    f.DeviceManagerOpen = FForm.DeviceManager && FForm.DeviceManager->Window();
    switch (iface) {
    case iUSB:
        f.InterfaceConnected = InstanceDevice && InstanceDevice->Connect;
        break;
    case iCloud:
        f.InterfaceConnected = FCloud->Connected.load();
        break;
    case iCOM:
        f.InterfaceConnected = FCOM->Connected();
        break;
    case iUDP:
        // A broadcast socket is open but reaches no particular gateway, so it does not count as
        // connected here. ModuleAccess and the double-click in eventFilter exclude it too.
        f.InterfaceConnected = FUDP->Connected() && !FUDP->Broadcast;
        break;
    default:
        break;
    }
    const TLEDStep s = LEDTimerStep(f);
    // The announcement flags decide whether a message is due, so they are changed together with
    // the log line. Clearing the disconnect flag and setting the connect flag prepares the message
    // for the tool's next arrival.
    if (s.AnnounceRAKTGone) {
        AddLog(QStringLiteral("<FONT color=\"#D20000\">RAKT disconnected</FONT>"));
        // A file chosen now would go to a tool that is no longer there.
        TServiceModeLink::CloseOpenFileDialogs();
        p->FViewInfoDisConnectRAKT = false;
        p->FViewInfoConnectRAKT = true;
        p->RFProgrammer.Block = false;
        SetRAKTConnected(false);
        // Has to follow SetRAKTConnected(false), which has just made this action unavailable; a
        // blocked tool gets it back.
        if (p->RAKT.Block)
            FForm.Actions->ApplyAvailability({{QStringLiteral("ActionRAKTremove"), true}});
    }
    if (s.AnnounceRFProgGone) {
        AddLog(QStringLiteral("<FONT color=\"#D20000\">RF Programmer disconnected</FONT>"));
        p->FViewInfoDisConnectRFProg = false;
        p->RFProgrammer.Block = false;
        SetRAKTConnected(false);
    }
    // Tested after the announcements, so a lost tool is still reported on a tick that stops. The
    // phase, the flash count and the image stay as they were.
    if (s.Stop) {
        if (InstanceDevice)
            InstanceDevice->SetModuleStatusText(QString());
        return;
    }
    FLEDPhase = s.Phase;
    FForm.Hosts->LEDFlashCount.store(s.FlashCount);
    // An image of -2 means leave it alone. This differs from -1, which ClearStatusPanels sets as
    // the panel's image, so both values must stay distinct.
    if (s.Image != -2) {
        FLEDImage = s.Image;
        bar.SetImage(0, s.Image);
    }
    // The device's status text is updated only when SetDeviceStatus returns true, so a text the
    // bar did not take is not passed on.
    if (s.SetText && bar.SetDeviceStatus(s.Text, false) && InstanceDevice)
        InstanceDevice->SetModuleStatusText(s.Text);
}

// Being connected is not enough for UDP and COM: the device manager's own network flag must be set
// as well, and COM also needs a protocol. Cloud and no device fall to the default and give false.
bool TConnectionCommands::ModuleAccess() const {
    const TDeviceManagerLink* manager = FForm.DeviceManager;
    switch (FDevice ? FDevice->DeviceInterface() : iNone) {
    case iUSB:
        return FForm.FDeviceReady;
    case iUDP:
        return FUDP->Connected() && !FUDP->Broadcast && manager && manager->UDPNetwork;
    case iCOM:
        return FCOM->Connected() && FCOM->Protocol != pNone && manager && manager->COMNetwork;
    default:
        return false;
    }
}

bool TConnectionCommands::eventFilter(QObject* watched, QEvent* event) {
    // Without a named project and a device, the panels' mouse events take the normal path and
    // start nothing.
    const bool projectOpen = CurrentProject && !CurrentProject->FName.isEmpty();
    if (!projectOpen || !FDevice)
        return QObject::eventFilter(watched, event);
    TMainStatusBar& bar = *FForm.Status;
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && watched == bar.Panel(10)) {
        // The click is consumed even when it does nothing, as during debugging or with the panel
        // disabled.
        if (!CurrentProject->FDebug && bar.Panel(10)->isEnabled())
            ActionCheckModeExecute();
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == bar.Panel(7) || watched == bar.Panel(8) || watched == bar.Panel(9))) {
        const TDeviceInterface iface = FDevice->DeviceInterface();
        // Each interface has its own condition: UDP must not be broadcasting, COM must be
        // connected with the pCDC_ORVA protocol, and USB must be connected outside service mode.
        // For other interfaces the double-click is consumed without a read.
        const bool fits = (iface == iUDP && !FUDP->Broadcast) ||
                          (iface == iCOM && FCOM->Connected() && FCOM->Protocol == pCDC_ORVA) ||
                          (iface == iUSB && InstanceDevice && InstanceDevice->Connect && !FDevice->KSM());
        if (fits)
            ActionModuleInfoExecute();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- RF programming and the service tool

void TConnectionCommands::CheckRAKTConnection() {
    // Module status 0x81 keeps both RF programming and the tool, 7 keeps only the tool, and any
    // other value ends both. With status 7 and FRFProgramingStatus set, for example, the first
    // block drops RF programming and the method then returns.
    TProject* p = CurrentProject;
    if (!p || !InstanceDevice)
        return;
    const uint8_t status = InstanceDevice->ModuleStatus;
    // Cleanup shared by both losses; the reference selects which Active flag is cleared. The flag
    // goes false before the tree is reloaded and the device actions updated, since these follow
    // the project's state.
    const auto dropped = [this, p](bool& active) {
        if (QAction* rf = FForm.Actions->Action(QStringLiteral("ActionRFProg")))
            rf->setChecked(false);
        active = false;
        // The tree's "RF Programming" item and the page's check box follow the project again.
        if (FForm.Programming && FForm.Programming->Page())
            FForm.Programming->Page()->CheckDeviceRFProg->setChecked(false);
        if (FForm.ProjectTree)
            FForm.ProjectTree->ReloadFromProject();
        p->Modifi();
        FForm.Hosts->ShowRFProgrammerPanel(true);
        p->RFProgrammer.Block = false;
        FForm.Hosts->SetViewRFProgrammerProperties(1);
        FForm.UpdateDeviceActions(true, false);
    };
    if (status != 0x81 && p->FRFProgramingStatus) {
        // Cleared before the cleanup so that this loss is handled once; a later call with the same
        // status skips the block. FRAKTStatus below works the same way.
        p->FRFProgramingStatus = false;
        dropped(p->RFProgrammer.Active);
    }
    if (status == 7 || status == 0x81)
        return;
    if (p->FRAKTStatus) {
        p->FRAKTStatus = false;
        // A service-mode session whose tool went away ends as when its keep-alive finds the module
        // gone, whichever notices first: the editor and the wizards open on that module close and
        // the user is told.
        if (FDevice && FDevice->KSM())
            FForm.Hosts->KSMTerminated();
        dropped(p->RAKT.Active);
        // Order matters around this call. The KSM() test above must come first, because this call
        // clears that state, and RAKT.Active must already be false, because it is read as a fact
        // here. SetRAKTConnected(false) comes later, so that the terminal layout ends at 0 and not
        // at the 1 set here.
        SetKSMActive(false);
        AddLog(QStringLiteral("<FONT color=\"#D20000\">RAKT disconnected</FONT>"));
        p->FViewInfoDisConnectRAKT = false;
        p->FViewInfoConnectRAKT = true;
        SetRAKTConnected(false);
        if (FDevice)
            FDevice->SetGetInfo(true);
    }
}

// Sets the actions, terminal layout, status panel and device for entering or leaving service mode.
// The MeshKRO replies must have been read before entering, as the facts are taken straight from
// their bytes.
void TConnectionCommands::SetKSMActive(bool active) {
    TProject* p = CurrentProject;
    if (!p)
        return;
    TKSMFacts f;
    f.Active = active;
    f.ServiceToolActive = p->RAKT.Active;
    f.RAKTVersion = p->RAKT.Version;
    f.KSMVersion = p->RAKT.KSM.Version;
    // The module in service mode: its OS-read reply (the version after the four MID bytes) and its
    // peripheral enumeration (the embedded-peripheral bitmap after the version and the user count).
    f.ModuleOSByte = MeshKRO.KSMModuleInfo[4];
    f.Peripherals0 = MeshKRO.KSMEnumeration[3];
    f.Peripherals1 = MeshKRO.KSMEnumeration[4];
    // Only the lowest bit counts: 0x03 reads as bonded, 0x02 does not.
    f.Bonded = MeshKRO.KSMNodeInfo[11] & 1;
    // Layout 2 is for a running service session and 1 for a connected tool without one;
    // SetRAKTConnected uses 0 when the tool is gone.
    SetTerminalKSMLayout(active ? 2 : 1);
    const TDeviceActionResult r = KSMActions(f);
    FForm.ApplyDeviceRules(r);
    // Runs after the rules so that they cannot undo it. It only ever takes the action away:
    // leaving service mode keeps whatever the rules decided.
    if (QAction* rf = FForm.Actions->Action(QStringLiteral("ActionRFProg")))
        rf->setEnabled(!active && rf->isEnabled());
    FForm.Status->SetImage(2, active ? 15 : 14);
    FForm.Status->SetText(2, active ? QStringLiteral("KSM") : QStringLiteral("USB"));
    FForm.Status->SetHintTitle(2, QString());
    if (FDevice)
        FDevice->SetKSM(active);
}

// A request to activate counts only with a device ready. With active true and no device, the else
// branch runs and Active is set back to false at its end, so the project does not claim a
// programmer that cannot be used.
void TConnectionCommands::SetRFProgActive(bool active) {
    TProject* p = CurrentProject;
    if (!p)
        return;
    p->RFProgrammer.Active = active;
    TMainActions& a = *FForm.Actions;
    if (active && FForm.FDeviceReady) {
        // Automatic upload and RF programming exclude each other here: the flag, the action's
        // availability and its check mark are all switched off together.
        p->FAutoUpload = false;
        a.ApplyAvailability({{QStringLiteral("ActionAutoProg"), false},
                             {QStringLiteral("ActionEnterProg"), false},
                             {QStringLiteral("ActionEndProg"), true},
                             {QStringLiteral("ActionRFProgrammerRemove"), true}});
        if (QAction* autoProg = a.Action(QStringLiteral("ActionAutoProg")))
            autoProg->setChecked(false);
        if (QAction* rf = a.Action(QStringLiteral("ActionRFProg")))
            rf->setChecked(true);
    } else {
        a.ApplyAvailability({{QStringLiteral("ActionAutoProg"), true},
                             {QStringLiteral("ActionEnterProg"), FForm.FDeviceReady},
                             {QStringLiteral("ActionEndProg"), false}});
        if (QAction* rf = a.Action(QStringLiteral("ActionRFProg")))
            rf->setChecked(false);
        p->FRFProgramingStatus = false;
        if (!FForm.FDeviceReady)
            p->RFProgrammer.Active = false;
    }
    // The page's check box, the tree's RF Programming and Auto Upload items and the programmer's
    // parameters follow.
    const bool shown = p->RFProgrammer.Active && FForm.FDeviceReady;
    if (FForm.Programming && FForm.Programming->Page())
        FForm.Programming->Page()->CheckDeviceRFProg->setChecked(shown);
    // The panel is left as it is when the device is ready but RF programming is off or the
    // programmer's version is 0. It is hidden only when no device is ready.
    if (shown && p->RFProgrammer.Version != 0)
        FForm.Hosts->ShowRFProgrammerPanel(true);
    else if (!FForm.FDeviceReady)
        FForm.Hosts->ShowRFProgrammerPanel(false);
    if (FForm.ProjectTree)
        FForm.ProjectTree->ReloadFromProject();
    p->Modifi();
}

void TConnectionCommands::SetTerminalKSMLayout(int mode) {
    if (TMainTerminal* terminal = TMainTerminal::Of(&FForm))
        terminal->SetKSMLayout(mode);
}

// Brings the project, actions, terminal layout, programming page and tree in line with the tool's
// arrival or loss. LEDTick, CheckRAKTConnection and the host hook all come through here, so it has
// to tolerate being called again with the same value.
void TConnectionCommands::SetRAKTConnected(bool connected) {
    TProject* p = CurrentProject;
    if (!p)
        return;
    if (connected)
        SetTerminalMode(mKROTest);
    // In mode 1 the programmer follows the tool unless it is blocked. This is settled before the
    // connected branch, which tests Active to decide whether to show RF programming as running.
    if (!p->RFProgrammer.Block && p->RAKT.Mode == 1)
        p->RFProgrammer.Active = connected;
    TMainActions& a = *FForm.Actions;
    const bool ready = FForm.FDeviceReady;
    // The scanner needs a connected tool of version 20 or later: 20 enables its action, 19 does
    // not.
    const bool scanner = connected && p->RAKT.Version >= 20;
    a.ApplyAvailability({{QStringLiteral("ActionRAKTcreate"), ready},
                         {QStringLiteral("ActionRAKTCreateRFProgrammer"), ready},
                         {QStringLiteral("ActionRAKTremove"), connected},
                         {QStringLiteral("ActionKSMConnect"), connected},
                         {QStringLiteral("ActionScannerRunStop"), scanner},
                         {QStringLiteral("ActionConfiguration"), !connected}});
    // The Active flag is cleared here without regard to mode or block, so a lost tool never leaves
    // the programmer marked as active.
    if (!connected) {
        SetTerminalKSMLayout(0);
        a.ApplyAvailability({{QStringLiteral("ActionKSMScanner"), false},
                             {QStringLiteral("ActionRFProgrammerRemove"), false},
                             {QStringLiteral("ActionEndProg"), false}});
        p->RFProgrammer.Active = false;
        if (QAction* rf = a.Action(QStringLiteral("ActionRFProg")))
            rf->setChecked(false);
        if (FForm.Programming && FForm.Programming->Page())
            FForm.Programming->Page()->CheckDeviceRFProg->setChecked(false);
        p->RAKT.RFScanner.Run = false;
    } else {
        SetTerminalKSMLayout(1);
        // The threshold is on the KSM version, not on the tool's own: 18 enables the action, 17
        // does not.
        a.ApplyAvailability({{QStringLiteral("ActionKSMScanner"), p->RAKT.KSM.Version >= 18}});
        const TSilentLPView v =
            SilentLPView(ModuleInfo.OS_B, p->RAKT.RFProgrammer.Version, p->RAKT.RFProgrammer.RM4x,
                         p->RFProgrammer.SystemPacket, p->RFProgrammer.LPMode);
        // The view can only force the system packet on; it is never switched off here, so a choice
        // already made by the user survives.
        if (v.ForceSystemPacket)
            p->RFProgrammer.SystemPacket = true;
        p->FAutoUpload = false;
        a.ApplyAvailability({{QStringLiteral("ActionAutoProg"), false}});
        if (QAction* autoProg = a.Action(QStringLiteral("ActionAutoProg")))
            autoProg->setChecked(false);
        if (FForm.ProjectTree)
            FForm.ProjectTree->Lists.DisableAutoUpload();
        if (p->RAKT.Mode == 1 && !p->RFProgrammer.Block && p->RFProgrammer.Active && ready) {
            a.ApplyAvailability({{QStringLiteral("ActionEnterProg"), false},
                                 {QStringLiteral("ActionEndProg"), true},
                                 {QStringLiteral("ActionRFProgrammerRemove"), true}});
            if (QAction* rf = a.Action(QStringLiteral("ActionRFProg")))
                rf->setChecked(true);
            if (FForm.Programming && FForm.Programming->Page())
                FForm.Programming->Page()->CheckDeviceRFProg->setChecked(true);
            if (p->RFProgrammer.Version != 0)
                FForm.Hosts->ShowRFProgrammerPanel(true);
        }
    }
    // The tree's RF Programming item follows the programmer's state (the disconnected tool's too).
    if (FForm.ProjectTree)
        FForm.ProjectTree->ReloadFromProject();
    // Called once the project and the actions hold the new state, so the listener can read either.
    // The callback is optional.
    if (OnRAKTConnected)
        OnRAKTConnected(connected);
    p->Modifi();
}

// ---- device commands

void TConnectionCommands::WaitMs(int ms) {
    // Events are served between 1 ms sleeps, so any handler may run during the wait. Callers need
    // to hold the device's Manual flag if no other command may start meanwhile. Zero or a negative
    // time returns at once.
    const int64_t end = Clock().NowMs() + ms;
    while (Clock().NowMs() < end) {
        QCoreApplication::processEvents();
        Clock().SleepMs(1);
    }
}

void TConnectionCommands::ClearAnnouncements() {
    if (CurrentProject)
        CurrentProject->ForgetConnectAnnouncements();
}

// Runs fn with the device held, the action disabled and the busy cursor on. False means the
// command was refused before anything was changed; true means only that fn ran, not that the
// device succeeded. The action must exist, as its pointer is used untested.
bool TConnectionCommands::DeviceCommand(const QString& name, bool udpReenable,
                                        const std::function<void()>& fn) {
    if (!FDevice || FDevice->Manual())
        return false;
    QAction* action = FForm.Actions->Action(name);
    action->setEnabled(false);
    SetBusyCursor(true);
    FDevice->SetManual(true);
    // Restoring in a destructor covers every way out of fn, including its early returns and
    // exceptions.
    struct TRestore {
        TConnectionCommands& C;
        QAction* A;
        bool Udp;
        ~TRestore() {
            C.SetBusyCursor(false);
            C.FDevice->SetManual(false);
            bool enabled = false;
            // The interface is read again at the end, because the command may have changed what is
            // connected. On UDP the caller's argument decides: ActionReset passes true and becomes
            // available again, ActionCheck passes false. Cloud and no device leave the action
            // unavailable.
            switch (C.FDevice->DeviceInterface()) {
            case iUSB:
                enabled = C.FForm.FDeviceReady;
                break;
            case iUDP:
                enabled = Udp;
                break;
            case iCOM:
                enabled = C.FCOM->Connected();
                break;
            default:
                break;
            }
            C.FForm.Actions->ApplyAvailability({{A->objectName(), enabled}});
        }
    } restore{*this, action, udpReenable};
    // Manual is already set at this point, so no other command can slip in while a running check
    // is awaited.
    FDevice->WaitCheckInactive();
    fn();
    return true;
}

void TConnectionCommands::ActionCheckExecute() {
    DeviceCommand(QStringLiteral("ActionCheck"), false, [this] { FDevice->PostAndWait(CmdCheck); });
}

void TConnectionCommands::ActionSSpinExecute() {
    // A command refused because another operation holds the device leaves its action alone.
    if (DeviceCommand(QStringLiteral("ActionSSpin"), false, [this] {
            // The announcements are forgotten after the command here, and the 500 ms wait still
            // lies inside DeviceCommand, so other commands stay refused until it is over.
            FDevice->PostAndWait(CmdSSpin);
            ClearAnnouncements();
            WaitMs(500);
        }))
        FForm.Actions->ApplyAvailability({{QStringLiteral("ActionSSpin"), FForm.FDeviceReady}});
}

void TConnectionCommands::ActionResetExecute() {
    DeviceCommand(QStringLiteral("ActionReset"), true, [this] {
        ClearAnnouncements();
        FDevice->PostAndWait(CmdReset);
        if (!CurrentProject)
            return;
        // The debugger is told before FDebug is cleared, so it can still see that debugging was
        // on.
        if (FForm.Debugger)
            FForm.Debugger->ModuleReset();
        CurrentProject->FDebug = false;
        FForm.Actions->ApplyAvailability(
            {{QStringLiteral("ActionCheckMode"), true}, {QStringLiteral("ActionStartDebug"), false}});
        // Enabled first and then left to ShowCheckModePanel, which disables the panel and the
        // action again when the mode is unavailable on this interface.
        FForm.Status->SetPanelEnabled(10, true);
        ShowCheckModePanel(CurrentProject->FCheckMode);
    });
}

void TConnectionCommands::ActionCheckModeExecute() {
    TProject* p = CurrentProject;
    if (!p)
        return;
    // The action's own check mark has already flipped on the click; the project holds the state.
    // A running device operation switches Check Mode itself around its work.
    if (FDevice && FDevice->Manual()) {
        Action("ActionCheckMode")->setChecked(p->FCheckMode);
        return;
    }
    // In any other terminal mode the click only changes the terminal to mode 1. Check Mode keeps
    // its state, and a further click is needed to switch it.
    if (p->Terminal.Mode != mTerminal && p->Terminal.Mode != mKROTest) {
        Action("ActionCheckMode")->setChecked(p->FCheckMode);
        SetTerminalMode(1);
        return;
    }
    SetCheckMode(!p->FCheckMode);
    // The flag is read back, because SetCheckMode stores what the rules allowed, which need not be
    // the value asked for.
    if (p->FCheckMode) {
        AddLog(QStringLiteral("Check Mode enabled by user"));
        p->FDebug = false;
    } else {
        AddLog(QStringLiteral("Check Mode disable by user"));
    }
    if (!p->FName.isEmpty())
        p->Modifi();
}

void TConnectionCommands::ActionModuleInfoExecute() {
    // A true result also proves that FDevice is set, which the interface test after the command
    // relies on.
    const bool ran = DeviceCommand(QStringLiteral("ActionModuleInfo"), true, [this] {
        AddLog(QStringLiteral("Command: Get TR Module Info - please wait"));
        ClearAnnouncements();
        TDeviceCommands& commands = *FForm.DeviceCommands();
        // Taken before the read, so a failure is reported for the interface the command began on.
        const TDeviceInterface iface = FDevice->DeviceInterface();
        if (!commands.ReadModuleInfo()) {
            if (iface == iUSB) {
                ShowModuleInfo(false);
                AddLog(
                    QStringLiteral("<FONT color=\"#D20000\">Programming mode can not be activated</FONT>"));
                if (CurrentProject && CurrentProject->RFProgrammer.Active)
                    InfoShow(0, mtError,
                             QStringLiteral("RF programming enabled.\rEnter programming mode failed."), cbOK,
                             380, 2);
                else
                    InfoShow(0, mtError, progtext::ProgModeFailure(FDevice->LinkLost()), cbClose, 380, 2);
            } else if (iface == iCOM) {
                InfoShow(0, mtError, QStringLiteral("TR module is missing or corrupted."), cbClose, 380, 2);
            }
        } else if (CheckFastSPIMode()) {
            // Evaluated from left to right: the question appears only if an uploader is installed
            // and the checksum matches, for example OS_B 0x38 with 0xD476, and only the answer 1,
            // Yes, starts the recovery. CheckFastSPIMode comes earlier, as a declined speed change
            // must end the command before anything is uploaded.
            if (UploadPluginFile && InterruptedOSUpgrade(ModuleInfo.OS_B, ModuleInfo.OS_CheckSum) &&
                InfoShow(0, mtError,
                         QStringLiteral(
                             "Incorrect ORVA OS checksum detected.\rThis could be caused by interrupted "
                             "OTA upgrade process.\rDo you want to recover it?"),
                         cbYesNo, 280, 2) == 1) {
                const QString file = QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/Plug-ins/ClearBelowAPPLICATION.orva");
                // Leaves only the inner function: DeviceCommand still restores the action and
                // returns true, so the USB status is updated afterwards.
                if (!UploadPluginFile(file))
                    return;
                // The module is read again so that the panels show its state after the recovery
                // and not the values that led to the question.
                commands.ReadModuleInfo();
            }
            if (!FForm.Hosts->ShowModulePanels(true)) {
                AddLog(QStringLiteral("<FONT color=\"#D20000\">TR module information read error</FONT>"));
                progtext::LoadErrorBox(FDevice->LinkLost(),
                                       QStringLiteral("TR module information read error."), 320);
            } else if (OnModuleInfoShown) {
                OnModuleInfoShown();
            }
        }
    });
    // The status belongs to the operation that holds the device while this one was refused.
    if (ran && FDevice->DeviceInterface() == iUSB)
        UpdateDeviceStatus(true, NO);
}

void TConnectionCommands::ActionCDCExecute(TCDCMode mode) {
    if (!FDevice || FDevice->Manual())
        return;
    const QString question = mode == CDC_SPI    ? QStringLiteral("Switch to CDC SPI mode?")
                             : mode == CDC_UART ? QStringLiteral("Switch to CDC UART mode?")
                                                : QStringLiteral("Switch to CDC ORVA mode?");
    if (InfoShow(0, mtConfirmation, question, cbYesNo, 280, 1) != 1)
        return;
    // A device without the newer CDC modes knows only the old one.
    if (mode == CDC_ORVA && !Action("ActionCDCSPI")->isEnabled())
        mode = CDC_OLD;
    // Set only after the user has agreed, so that an open question does not hold the device. The
    // guard below releases it on every way out.
    FDevice->SetManual(true);
    struct TRelease {
        TmyUSBDevice& D;
        ~TRelease() { D.SetManual(false); }
    } release{*FDevice};
    FDevice->WaitCheckInactive();
    // CmdGotoCDC carries no mode of its own, so the mode has to be stored in the device before the
    // command is posted.
    FDevice->SetCDCmode(mode);
    FDevice->PostAndWait(CmdGotoCDC);
}

void TConnectionCommands::ActionReleaseUSBExecute() {
    // FMessages does not exist until a device is attached; before that the action does nothing.
    if (FMessages)
        FMessages->ReleaseUSB();
}

// ---- TTransportHost

TTerminalMode TConnectionCommands::TerminalMode() const {
    return FForm.Hosts->TerminalMode();
}

bool TConnectionCommands::TerminalUseNumbers() const {
    return FForm.Hosts->TerminalUseNumbers();
}

bool TConnectionCommands::DeviceManagerShown() const {
    return FForm.DeviceManager && FForm.DeviceManager->Window();
}

bool TConnectionCommands::TerminalAutoRepeat() const {
    return CurrentProject && CurrentProject->Terminal.AutoRepeat;
}

uint16_t TConnectionCommands::KROVersion() const {
    return FForm.Hosts->ProjectView().KROVersion;
}

void TConnectionCommands::TransportStatus(TDeviceInterface iface, const QString& /*text*/, bool flash) {
    // The LED flashes for traffic on any transport, but the status is shown only for the interface
    // in use. The text argument is ignored because ShowTransportStatus asks the transport itself.
    if (flash)
        FForm.Hosts->FlashLED(2, 2);
    if (FDevice && FDevice->DeviceInterface() == iface)
        ShowTransportStatus(iface, true);
}

void TConnectionCommands::TerminalLogged() {
    const int32_t count = LogTerminalCount();
    // Integer division gives the fill in whole steps of 2000 records: 1999 shows 0 and 5999 shows
    // 2.
    FForm.Hosts->ShowTerminalFill(count / 2000);
    // True from MaxRecords records on, since the count must exceed MaxRecords - 1.
    if (count > TLogTerminalTable::MaxRecords - 1)
        FForm.Hosts->TerminalBufferFull();
}

void TConnectionCommands::ShowModuleInfoSync() {
    FForm.Hosts->ShowModuleInfo();
}

void TConnectionCommands::HoldTerminalLogView(bool on) {
    if (FForm.LogTerminalView)
        FForm.LogTerminalView->Blok.store(on);
}

// ---- TInstanceMessagesHost

void TConnectionCommands::AddLog(const QString& html) {
    ::AddLog(html);
}

void TConnectionCommands::UpdateDeviceActions(bool ready, bool keepToolPanel) {
    FForm.UpdateDeviceActions(ready, keepToolPanel);
}

void TConnectionCommands::ShowModuleInfo(bool show) {
    FForm.Hosts->ShowModulePanels(show);
}

void TConnectionCommands::ShowAutomaticSelection() {
    FForm.Status->SetImage(1, 7);
    FForm.Status->SetHintTitle(1, QStringLiteral("Automatic selection of USB device"));
    FForm.Actions->ApplyAvailability({{QStringLiteral("ActionReleaseUSB"), true}});
}

int TConnectionCommands::OutputLogSelectedLine() const {
    const QListView* list = FForm.Logs->LogOutList;
    // Gives -1 both without a list and without a current line, so callers need to test for it
    // before using the row.
    return list && list->currentIndex().isValid() ? list->currentIndex().row() : -1;
}

void TConnectionCommands::UnlockUSBDevice(uint32_t id) {
    // The lookup casts the ID to a signed key, so 0x80000001 is searched as -2147483647. An
    // unknown ID adds no entry, yet the bar still changes to automatic selection.
    if (auto it = SetupIDE.DevicesInfo.find(int32_t(id)); it != SetupIDE.DevicesInfo.end())
        it->Lock = 0;
    ShowAutomaticSelection();
}

void TConnectionCommands::ClearDevicePanel() {
    FForm.Status->SetText(0, QString());
    FForm.Status->SetHintTitle(0, QString());
}

void TConnectionCommands::ClearStatusPanels() {
    TMainStatusBar& bar = *FForm.Status;
    for (int panel : {6, 0, 7, 8, 9}) {
        bar.SetText(panel, QString());
        bar.SetHintTitle(panel, QString());
    }
    // Kept equal to the image set on the bar, because LEDTick passes FLEDImage on as the image
    // panel 0 shows now; a stale value would make its next step start from the wrong one.
    FLEDImage = -1;
    bar.SetImage(0, -1);
    bar.SetPanelDark(9, false);
    bar.SetPanelDark(6, false);
}

void TConnectionCommands::CloseMenus() {
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

bool TConnectionCommands::TerminalSPITest() const {
    return CurrentProject && CurrentProject->Terminal.Mode == mSPItest;
}

void TConnectionCommands::SetTerminalMode(int mode) {
    // The callback, when set, takes over completely and the project is not written here. Without
    // it, only the project's mode changes.
    if (OnSetTerminalMode)
        OnSetTerminalMode(mode);
    else if (CurrentProject)
        CurrentProject->Terminal.Mode = TTerminalMode(mode);
}

void TConnectionCommands::SetBusyCursor(bool busy) {
    FForm.Hosts->SetBusyCursor(busy);
}

void TConnectionCommands::ProcessMessages() {
    // Any pending handler may run inside this call, so callers must not rely on state they read
    // before it.
    QCoreApplication::processEvents();
}

#include "ide/shell/ui/mainterminal.h"

#include "common/instancetable.h"
#include "common/ui/forminfo.h"
#include "common/ui/pageplace.h"
#include "device/autoreply.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "ide/shell/deviceactions.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/devicemanagerlink.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/logpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/terminal/terminallogview.h"
#include "ide/terminal/terminalsession.h"
#include "ide/terminal/ui/formmacro.h"
#include "ide/terminal/ui/terminallogpane.h"
#include "ide/terminal/ui/terminalpane.h"
#include "logs/logterminaltable.h"
#include "logs/packetinspector.h"
#include "network/meshkro.h"
#include "network/ui/networkmanager.h"
#include "state/project.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QScrollArea>

namespace {

// The macro form is modal, so the window's shortcuts do not reach it: its fields share the
// window's Paste and Clear (and their rules) through the form.
void ShareEditCommands(TFormMacro& form, TFormMain& w) {
    for (const char* name : {"ActionPopupPaste", "ActionPopupClear"})
        form.addAction(w.Actions->Action(QString::fromLatin1(name)));
}

} // namespace

TMainTerminal::TMainTerminal(TFormMain& form)
    : QObject(&form), Session(std::make_unique<TTerminalSession>(*CurrentProject, form.TerminalFields)),
      FForm(form) {
    setObjectName(QStringLiteral("MainTerminal"));
    TFormMain* const w = &form;
    QDockWidget* dock = w->Docks->DockByName(QStringLiteral("WinTerminal"));
    FPlace = new TPagePlace([this] { MakePane(); });
    FPlace->setObjectName(QStringLiteral("TerminalPlace"));
    delete dock->widget();
    dock->setWidget(FPlace);
    TTerminalSession* const session = Session.get();
    w->Edit->TermSendLimit = [session](const QString& text) { return session->Control.TerminalCharLimit(text); };
    // The send box's Clear History: the box is on the pane.
    w->Edit->ClearTermSendHistory = [this] {
        if (TTerminalPane* pane = Pane())
            pane->ClearSendHistory();
    };

    TTerminalDeviceHost& host = Session->Host;
    host.Device = w->USBDevice();
    const auto comDevice = [this, w](TCOMDeviceInfo& info) {
        if (!w->USBDevice() || w->USBDevice()->DeviceInterface() != iCOM || !InstanceTable)
            return false;
        const TInstanceSlot& slot = InstanceTable->Slots[InstanceSlot];
        info = w->Connection->COM().COMInfo().value(slot.COMKey);
        return true;
    };
    host.OnLimitInput = [this, w, comDevice] {
        TTermDataLimitInput in;
        TCOMDeviceInfo info;
        if (comDevice(info)) {
            in.Com = true;
            in.ComDeviceType = info.DType;
            in.ComNoProtocol = w->Connection->COM().Protocol == pNone;
        }
        return in;
    };
    host.OnComWithoutCdc = [this, w] {
        return w->USBDevice() && w->USBDevice()->DeviceInterface() == iCOM &&
               w->Connection->COM().Protocol != pCDC_ORVA;
    };
    host.OnCheckMode = [this, w](int mode) {
        if (mode == mSPItest) {
            w->Connection->SetCheckMode(false);
            // The module's status text, where the device check and the LED timer keep it.
            if (InstanceDevice && InstanceDevice->Connect) {
                w->Status->SetDeviceStatus(SPITestStatusText(), false);
                if (w->USBDevice())
                    w->USBDevice()->SetsModuleStatus(SPITestStatusText());
            }
            return;
        }
        LeaveSPITestStatus();
        if (!(w->DeviceManager && w->DeviceManager->Window())) {
            // The device manager pauses Check Mode while its window is open and restores it as it
            // closes; a mode forced meanwhile (its own connect) must not start the checks.
            w->Connection->SetCheckMode(true);
        }
    };

    // Every part of the program that forces a mode, stops the repeat or reads the data field.
    w->Connection->OnSetTerminalMode = [this](int mode) {
        if (FDropped) {
            if (CurrentProject)
                CurrentProject->Terminal.Mode = TTerminalMode(mode);
            return;
        }
        Session->Control.SetTerminalMode(mode);
        Refresh();
    };
    w->Hosts->OnTermSendBoxText = [this, w] { return w->TerminalFields.ComboBoxTermSend.Text; };
    w->Hosts->OnTermSendText = [w](const QString& text) { w->TerminalFields.FSendText = text; };
    w->Hosts->OnUpdateTermSendButton = [this, w] {
        if (FDropped)
            return;
        Session->Control.ComboBoxTermSendChange(w->TerminalFields.ComboBoxTermSend.Text,
                                                Session->Control.DataSelStart);
        Refresh();
    };
    if (w->Network) {
        w->Network->OnStopTermRepeat = [this] { StopTermRepeat(); };
        // The refused piece is shown selected in the data field, on the pane.
        w->Network->OnTerminalDataRefused = [this](int from, int length) {
            if (TTerminalPane* pane = Pane())
                pane->SelectDataPiece(from, length);
        };
        // The batch re-formatted the data text in the fields.
        w->Network->OnTerminalDataChanged = [w] { w->Hosts->UpdateTermSendButton(); };
    }
    host.OnClearLogNetworkPackets = [] { MeshKRO.LogPackets = false; };

    // The terminal log: one column layout per mode, the log's own "Use Numbers ". Its pane is made
    // when its window first shows; until then the project's layouts stay as they are.
    TLogPanes* const logs = w->Logs;
    host.OnSaveColumns = [logs](int mode) {
        if (logs->TerminalLog)
            logs->TerminalLog->SaveTermColumns(mode);
    };
    host.OnLoadColumns = [logs](int mode) {
        if (!logs->TerminalLog)
            return;
        logs->TerminalLog->LoadTermColumns(mode);
        logs->TerminalLog->ModeChanged(mode);
    };
    host.OnUseNumbers = [logs](bool) {
        if (logs->TerminalLog)
            logs->TerminalLog->ModeChanged(CurrentProject->Terminal.Mode);
    };
    const auto logMade = [this](TTerminalLogPane* log) {
        log->OnUseNumbers = [this](bool) {
            Session->Control.PublishAutoReply();
            Refresh();
        };
        log->OnInspect = [this](int record) { InspectRecord(record); };
        // The options and the column layout of the project's mode as they stand now.
        if (CurrentProject)
            log->LoadTermColumns(CurrentProject->Terminal.Mode);
        log->ShowOptions();
    };
    if (logs->TerminalLog)
        logMade(logs->TerminalLog);
    else
        connect(logs, &TLogPanes::TerminalLogMade, this, [logs, logMade] { logMade(logs->TerminalLog); });
    // The selected record of the log's view; none before the view exists.
    const auto selectedRecord = [logs] { return logs->TerminalLog ? logs->TerminalLog->SelectedRecord() : -1; };

    // The log popup's row commands and the network manager's send.
    const auto connectAction = [this, w](const char* name, auto run) {
        if (QAction* a = w->Actions->Action(QString::fromLatin1(name)))
            QObject::connect(a, &QAction::triggered, this, run);
    };
    connectAction("ActionPopupInspect", [this, selectedRecord] { InspectRecord(selectedRecord()); });
    connectAction("ActionPopupCopyToTerminal", [this, w, logs, selectedRecord] {
        const int record = selectedRecord();
        if (record < 0 || record >= LogTerminalCount())
            return;
        CopyRecordToTerminal(LogTerminalData(record), w->TerminalFields, CurrentProject->Terminal,
                             CurrentProject->ViewDataTerm);
        logs->TerminalLog->ModeChanged(CurrentProject->Terminal.Mode);
        Session->Control.ComboBoxTermSendChange(w->TerminalFields.ComboBoxTermSend.Text,
                                                int(w->TerminalFields.ComboBoxTermSend.Text.size()));
        Refresh();
    });
    connectAction("ActionPopupResent", [this, w, selectedRecord] {
        const int record = selectedRecord();
        if (record < 0 || record >= LogTerminalCount())
            return;
        const TData& r = LogTerminalData(record);
        const QString text = ResendRecordText(r, CurrentProject->Terminal);
        if (text.isEmpty())
            return;
        // The record's own numbers setting holds for this one send.
        TTerminal& t = CurrentProject->Terminal;
        const bool numbers = t.UseNumbers;
        t.UseNumbers = r.UseNumbers;
        w->TerminalFields.FSendText = text;
        Session->Control.SendTermData();
        t.UseNumbers = numbers;
        Refresh();
    });
    connectAction("ActionSendPacket", [this, w] {
        Session->Control.ActionSendPacketExecute(w->Network ? w->Network->MapNAdrText() : QStringLiteral("0"),
                                                 MeshKRO.NodeAddress);
        w->FKROPacketText = w->TerminalFields.FSendText;
        Refresh();
    });
    // The macro form: the editor of a macro button, the rename page and the two wizards, which
    // wait while a manual device operation runs.
    TMacroPanel& macros = Session->Macros;
    macros.RenameDialog = [this, w](QString& name) {
        TFormMacro form(*CurrentProject, &Session->Macros, w->TerminalFields, w);
        ShareEditCommands(form, *w);
        return form.RenameMacroSet(name) == QDialog::Accepted;
    };
    const auto wizard = [this, w](bool exporting) {
        if (w->USBDevice() && w->USBDevice()->Manual())
            return;
        if (!w->isActiveWindow())
            w->activateWindow();
        TMacroPanel& m = Session->Macros;
        // The form's wizard forgets the popup's kind as the form closes.
        {
            TFormMacro form(*CurrentProject, &m, w->TerminalFields, w);
            ShareEditCommands(form, *w);
            const int result =
                exporting ? form.ExportMacros(m.FMacroPopupKind, m.ShownSet()) : form.ImportMacros();
            if (result == QDialog::Accepted) {
                CurrentProject->Modifi();
                m.ShowMacroSets();
            }
        }
        Session->Control.PublishAutoReply();
        Refresh();
    };
    FWizard = wizard;
    connectAction("ActionImportMacros", [wizard] { wizard(false); });
    connectAction("ActionExportMacros", [wizard] { wizard(true); });
    // The File menu's macro commands export every kind: a tabs' popup that opened without a command
    // chosen leaves its kind behind, which the menu forgets as it opens.
    connect(w->Actions->Menu(QStringLiteral("MFile")), &QMenu::aboutToShow, this, [this, w] {
        if (FormInfo || !CurrentProject || CurrentProject->FName.isEmpty())
            return;
        for (const char* name : {"ActionImportMacros", "ActionExportMacros"})
            w->Actions->Action(QString::fromLatin1(name))->setEnabled(true);
        Session->Macros.FMacroPopupKind = 0;
    });
    Session->Control.PublishAutoReply();
}

TMainTerminal::~TMainTerminal() = default;

QString TMainTerminal::SPITestStatusText() {
    return QStringLiteral("<> SPI test");
}

void TMainTerminal::LeaveSPITestStatus() {
    TFormMain* const w = &FForm;
    if (w->Status->Text(6) == SPITestStatusText())
        w->Status->SetDeviceStatus(QString(), false);
    if (w->USBDevice() && w->USBDevice()->sModuleStatus() == SPITestStatusText())
        w->USBDevice()->SetsModuleStatus(QString());
}

void TMainTerminal::ProjectClosed() {
    LeaveSPITestStatus();
    // The closed project's replies go with it: no received packet is answered from its macros.
    PublishAutoReplyRules(TAutoReplyRules{});
}

TTerminalPane* TMainTerminal::Pane() {
    if (!FDropped)
        FPlace->Make();
    return FPane;
}

void TMainTerminal::MakePane() {
    TFormMain* const w = &FForm;
    FPane = new TTerminalPane(*Session);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("TermScrollBox"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(FPane);
    FPlace->layout()->addWidget(scroll);
    FPane->KROPacketText = &w->FKROPacketText;
    // The macro form: the editor of a macro button and the two wizards of the tabs' popup.
    FPane->OnEditMacro = [this, w](int set, int macro) {
        if (!w->isActiveWindow())
            w->activateWindow();
        TTermDataLimitInput limit = Session->Host.LimitInput();
        limit.ModuleType = CurrentProject->FModuleType;
        limit.UseNumbers = CurrentProject->Terminal.UseNumbers;
        TFormMacro form(*CurrentProject, &Session->Macros, w->TerminalFields, w);
        ShareEditCommands(form, *w);
        form.EditMacro(set, macro, limit);
    };
    FPane->OnImportMacros = [this] { FWizard(false); };
    FPane->OnExportMacros = [this] { FWizard(true); };
}

void TMainTerminal::Refresh() {
    if (FPane)
        FPane->Refresh();
}

void TMainTerminal::ModuleChanged() {
    if (FDropped || !Session || !CurrentProject || CurrentProject->Terminal.Mode != mTerminal)
        return;
    TTerminalControl& control = Session->Control;
    control.DataMaxLength = control.TerminalCharLimit(control.Fields().ComboBoxTermSend.Text);
    Refresh();
}

void TMainTerminal::StopTermRepeat() {
    if (FDropped)
        return;
    Session->Control.StopTermRepeat();
    Refresh();
}

void TMainTerminal::SetModeButtonEnabled(int button, bool enabled) {
    if (!Session || button < 1 || button > 3)
        return;
    Session->Control.ModeButtonEnabled[size_t(button - 1)] = enabled;
    Refresh();
}

void TMainTerminal::SetKSMLayout(int mode) {
    if (!Session)
        return;
    const TTerminalLayout t = TerminalKSMLayout(mode);
    TTerminalControl& c = Session->Control;
    if (mode >= 0 && mode <= 2) {
        c.ModeButtonEnabled[0] = t.Terminal;
        c.ModeButtonEnabled[1] = t.SPITest;
    }
    c.KSMSendAllowed = t.Send;
    c.KSMNodeFields = t.NodeFields;
    if (!t.Send)
        c.StopTermRepeat();
    // The send button follows the form at once.
    c.ComboBoxTermSendChange(FForm.TerminalFields.ComboBoxTermSend.Text, c.DataSelStart);
    Refresh();
}

void TMainTerminal::SetRepeatUnit(const QString& text) {
    if (!Session)
        return;
    Session->Control.LabelTerminalUnit = text;
    Refresh();
}

void TMainTerminal::DropPane() {
    FDropped = true;
    delete FPane;
    FPane = nullptr;
    Session.reset();
}

void TMainTerminal::InspectRecord(int record) {
    TFormMain* const w = &FForm;
    if (QDockWidget* dock = w->Docks->DockByName(QStringLiteral("WinPacketInspect"))) {
        dock->show();
        dock->raise();
    }
    if (record < 0 || record >= LogTerminalCount())
        return;
    w->Logs->InspectRecord(record);
}

// The main window's terminal: the pane in the "Terminal" dock and every hook of the window, the
// connection, the programming commands, the device check and the network manager that reaches it.

#include "common/instancetable.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/terminal/ui/terminalpane.h"
#include "network/ui/networkmanager.h"
#include "state/project.h"

#include <QDockWidget>
#include <QScrollArea>

void TFormMain::CreateTerminal() {
    QDockWidget* dock = Docks->DockByName(QStringLiteral("WinTerminal"));
    Terminal = new TTerminalPane(*CurrentProject, TerminalFields);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("TermScrollBox"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(Terminal);
    delete dock->widget();
    dock->setWidget(scroll);
    Terminal->KROPacketText = &FKROPacketText;

    TTerminalDeviceHost& host = Terminal->Host;
    host.Device = FUSBDevice.get();
    const auto comDevice = [this](TCOMDeviceInfo& info) {
        if (!FUSBDevice || FUSBDevice->DeviceInterface() != iCOM || !InstanceTable)
            return false;
        const TInstanceSlot& slot = InstanceTable->Slots[InstanceSlot];
        info = Connection->COM().COMInfo().value(slot.COMKey);
        return true;
    };
    host.OnLimitInput = [this, comDevice] {
        TTermDataLimitInput in;
        TCOMDeviceInfo info;
        if (comDevice(info)) {
            in.Com = true;
            in.ComDeviceType = info.DType;
            in.ComNoProtocol = Connection->COM().Protocol == pNone;
        }
        return in;
    };
    host.OnComWithoutCdc = [this] {
        return FUSBDevice && FUSBDevice->DeviceInterface() == iCOM && Connection->COM().Protocol != pCDC_ORVA;
    };
    host.OnCheckMode = [this](int mode) {
        if (mode == mSPItest) {
            Connection->SetCheckMode(false);
            if (InstanceDevice && InstanceDevice->Connect) {
                Status->SetText(4, QStringLiteral("<> SPI test"));
                if (FUSBDevice)
                    FUSBDevice->SetsModuleStatus(QStringLiteral("<> SPI test"));
            }
        } else {
            Connection->SetCheckMode(true);
        }
    };

    // Every part of the program that forces a mode, stops the repeat or reads the data field.
    Connection->OnSetTerminalMode = [this](int mode) { Terminal->SetTerminalMode(mode); };
    Hosts->OnTermSendBoxText = [this] { return TerminalFields.ComboBoxTermSend.Text; };
    Hosts->OnUpdateTermSendButton = [this] {
        Terminal->Control.ComboBoxTermSendChange(TerminalFields.ComboBoxTermSend.Text,
                                                 Terminal->Control.DataSelStart);
        Terminal->Refresh();
    };
    if (Network) {
        Network->OnStopTermRepeat = [this] { Terminal->StopTermRepeat(); };
        Network->OnTerminalDataRefused = [this](int from, int length) { Terminal->SelectDataPiece(from, length); };
    }
    Terminal->Control.PublishAutoReply();
}

#include "tools/servicetool/servicemode.h"

#include "common/displaynames.h"
#include "common/kro.h"
#include "common/messagesink.h"
#include "common/protocolconstants.h"
#include "common/texthelpers.h"
#include "device/devicecommands.h"
#include "device/myusbdevice.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "network/kroversion.h"
#include "network/meshkro.h"
#include "network/networkdevice.h"
#include "network/networkhost.h"
#include "network/peripheraltexts.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/servicetool/midscan.h"
#include "tools/servicetool/servicetoolcommands.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// The internal failures of Connect; each reaches the common clean-up.
struct EKSMFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
constexpr const char* KROError = "KRO error";
constexpr const char* KROVersionError = "KRO version error";

void ErrorBox(const QString& text, int width = 380) {
    InfoShow(0, mtError, text, cbClose, width, 2);
}

void WarningBox(const QString& text, int width = 380) {
    InfoShow(0, mtWarning, text, cbOK, width, 0);
}

// Fills the short service-mode request (PNUM, PCMD, data) into the buffer.
void SetKSMRequest(uint8_t pnum, uint8_t pcmd, const QByteArray& data = QByteArray()) {
    MeshKRO.Packet[0] = pnum;
    MeshKRO.Packet[1] = pcmd;
    const int n = std::min<int>(int(data.size()), int(sizeof MeshKRO.Packet) - 2);
    std::memcpy(MeshKRO.Packet + 2, data.constData(), size_t(n));
    MeshKRO.Length = uint8_t(n + 2);
    MeshKRO.ShowStatus = true;
}

uint16_t SnapshotVersion() {
    return uint16_t(MeshKRO.KSMEnumeration[0] | MeshKRO.KSMEnumeration[1] << 8);
}

} // namespace

TServiceMode::TServiceMode(TmyUSBDevice& device, TDeviceCommands& commands, TServiceToolCommands* tool,
                           TServiceModeHost& host)
    : FDevice(device), FCommands(commands), FTool(tool), FHost(host) {}

bool TServiceMode::Active() const {
    return FDevice.KSM();
}

int TServiceMode::ChannelLimit(bool toolActive, uint8_t band, int moduleType, uint8_t os) {
    if (!toolActive)
        return 255;
    const bool older = moduleType < 8 || os < 56;
    switch (band) {
    case 0:
        return 67;
    case 1:
        return older ? 188 : 255;
    case 2:
        return older ? 15 : 16;
    default:
        return 255;
    }
}

void TServiceMode::SetRFDefault(TKSM& ksm) {
    ksm.Sensitivity = 0;
    ksm.Power = 7;
    ksm.Channel = 0;
}

QString TServiceMode::NormalizeHex4(const QString& text, uint16_t fallback) {
    const QString t = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    return QString::asprintf("%.4X", ok && v <= 0xFFFF ? v : uint(fallback));
}

void TServiceMode::HoldDevice() {
    FDevice.SetManual(true);
    FDevice.WaitCheckInactive();
}

bool TServiceMode::SendKSMRequest() {
    TMeshKRO& k = MeshKRO;
    FDevice.SetKROExchange(&MeshKRO);
    k.State = ERRNO;
    FDevice.SetCmdStatus(NO);
    FDevice.PostAndWait(CmdKSMCommand);
    if (k.State == ERRNO) {
        QString text;
        bool warning = false;
        const TStatusKRO result = FDevice.ResultKRO();
        // Without the programmer nothing came back: the user is told what went away, not what
        // the module seemed to do.
        if (result != KRO_OK && result != KRO_BREAK && FDevice.LinkLost()) {
            k.State = ERRKRO_NORESPONSE;
            FDevice.SetManual(false);
            if (!k.Abort.load() && k.ShowErrors)
                ErrorBox(DeviceLostText());
            return false;
        }
        switch (result) {
        case KRO_OK:
            return true;
        case KRO_NO:
            k.State = ERRKRO_NORESPONSE;
            text = QStringLiteral("KRO error: no response.");
            break;
        case KRO_NOSPI:
            k.State = ERRSPI_NO;
            text = QStringLiteral("Connected TR module is not in communication mode.");
            warning = true;
            break;
        case KRO_ERRSPI:
            k.State = ERRSPI;
            text = QStringLiteral("SPI communication error.");
            break;
        case KRO_BREAK:
            break;
        default:
            k.State = ERRKRO;
            text = QStringLiteral("KRO protokol error.");
            break;
        }
        FDevice.SetManual(false);
        if (!k.Abort.load() && k.ShowErrors && !text.isEmpty()) {
            if (warning)
                WarningBox(text);
            else
                ErrorBox(text);
        }
        return false;
    }
    if (k.ShowErrors) {
        FDevice.SetManual(false);
        if (k.RestoreRunning && k.State == ERRKRO_PDATA)
            InfoShow(0, mtError,
                     QStringLiteral("Restore process failed.\rPlease ensure that the restored TR module "
                                    "contains the same\rAccess Password like the backed up TR module."),
                     cbClose, 380, 2, QStringLiteral("Restore Error"));
        else
            ErrorBox(QStringLiteral("KRO error: ") + TerminalErrorToStr(k.State));
    }
    return false;
}

void TServiceMode::SendTerminalKSMRequest(const QString& sendText) {
    TMeshKRO& k = MeshKRO;
    // The text: NADR (2 bytes), PNUM, PCMD, HWPID (2 bytes), data; each byte two digits and a dot.
    QByteArray request;
    bool valid = true;
    for (int pos = 6; pos < sendText.size(); pos += pos == 9 ? 9 : 3) {
        const QString pair = sendText.mid(pos, 2).toUpper();
        bool ok = pair.size() == 2;
        const uint v = ok ? pair.toUInt(&ok, 16) : 0;
        if (!ok) {
            valid = false;
            break;
        }
        request.append(char(v));
    }
    if (!valid || request.size() < 2) {
        InfoShow(0, mtError, QStringLiteral("Incorrect data."), cbClose, 200, 2);
        return;
    }
    const char pnum = request[0];
    const char response = char(uint8_t(request[1]) + 0x80);
    SetKSMRequest(uint8_t(request[0]), uint8_t(request[1]), request.mid(2));
    k.ShowErrors = false;
    const auto log = [](bool rx, const QByteArray& bytes, TTerminalError error) {
        TLogTerminalAppend record(LogTerminal());
        if (!record)
            return;
        record->RX_TX = rx;
        record->Error = error;
        record->UseNumbers = false;
        record->TerminalMode = mKROKSM;
        record.SetData(bytes);
    };
    log(false, request, ERRNO);
    if (SendKSMRequest()) {
        log(true,
            QByteArray(1, pnum) + response + QByteArray(reinterpret_cast<const char*>(k.Packet), k.Length),
            ERRNO);
    } else if (k.State != ERRKRO_NORESPONSE) {
        log(true, QByteArray(1, pnum) + response, k.State);
    }
}

void TServiceMode::EndOperation() {
    FHost.SetStatusPanelHTML();
    if (CurrentProject)
        CurrentProject->FProg = false;
    FHost.SetBusy(false);
    FDevice.SetManual(false);
}

void TServiceMode::ActionKSMConnectExecute() {
    TProject* project = CurrentProject;
    // The session runs through the tool on this instance's programmer: none, none to connect.
    if (!project || Active() || !FDevice.Connect())
        return;
    TProject& p = *project;
    // A running MID scan ends first: the connect needs the device.
    if (EndScan)
        EndScan();
    TKSMsecurity& sec = FDevice.FKSM;
    StoreKSMAccessPassword(FDevice, FHost);
    FHost.SetActionEnabled(QStringLiteral("ActionKSMConnect"), false);
    FHost.SetBusy(true);
    HoldDevice();
    if (FTool)
        FTool->SetRAKTMode(2, false);
    FDevice.SetManual(true);
    if (!p.RAKT.Active)
        FHost.SetStatusPanelText(QString());
    FHost.SetStatusPanelHTML();
    FDevice.WaitCheckInactive();
    bool ok = false;
    sec.USEC = uint16_t(FHost.UserSecText().toUInt(&ok, 16));
    bool connected = false;
    try {
        connected = ConnectSession();
    } catch (const EKSMFailure& e) {
        TNetworkHost& net = NetworkHost();
        if (QLatin1String(e.what()) == QLatin1String(KROVersionError)) {
            net.StopProgressBar();
            net.CloseProgress();
            WarningBox(QStringLiteral("Not supported KRO version (") +
                           WordVersionToStr(SnapshotVersion(), 0x7F) + QStringLiteral(").") +
                           QStringLiteral("\r") + QStringLiteral("Upgrade ORVA IDE, please."),
                       350);
        }
    }
    NetworkHost().CloseProgress();
    FHost.SetStatusPanelHTML();
    p.FProg = false;
    // A programmer that went away took the tool with it: Connect waits for the next one.
    if (!Active() && FDevice.Connect() && !FDevice.LinkLost())
        FHost.SetActionEnabled(QStringLiteral("ActionKSMConnect"), true);
    FHost.SetBusy(false);
    FDevice.SetManual(false);
    if (p.RFProgrammer.Active)
        p.FViewInfoConnectRFProg = false;
    if (p.RAKT.Active)
        p.FViewInfoConnectRAKT = false;
    if (connected) {
        const auto& info = MeshKRO.KSMModuleInfo;
        if (!(info[3] & 0x80) && !(MeshKRO.KSMEnumeration[0] & 0x80) && info[4] < 0x41)
            WarningBox(QStringLiteral("Connected KRO device is not KRM.\rApplication will not work."));
    }
}

bool TServiceMode::ConnectSession() {
    TProject& p = *CurrentProject;
    TNetworkHost& net = NetworkHost();
    if (FDevice.LinkLost()) {
        ErrorBox(DeviceLostText());
        return false;
    }
    AddLog(QStringLiteral("KRO Service Mode: KSM connect"));
    FCommands.SetRFKSMMode();
    AddLog(KSMRFParametersLine(p));
    FHost.ClearDeviceInfo();
    if (p.RAKT.KSM.Version > 17)
        FHost.ShowScanPanel();
    MeshKRO.Abort = false;
    FDevice.SetKROExchange(&MeshKRO);
    if (p.RAKT.KSM.SelectHiPacket) {
        FHost.CommitMIDEntry();
        net.ShowProgress(1);
        FDevice.SetCmdStatus(NO);
        FDevice.PostAndWait(CmdKSMListening);
    } else {
        net.ShowProgress(1);
    }
    // The user's Abort during the listening ends the connect before the session start.
    if (MeshKRO.Abort.load()) {
        net.StopProgressBar();
        return false;
    }
    FDevice.SetCmdStatus(NO);
    FDevice.PostAndWait(cmdKSMStart);
    const TStatusKRO result = FDevice.ResultKRO();
    // The programmer went away while the tool listened: no module answered, none refused.
    if (result != KRO_OK && result != KRO_BREAK && FDevice.LinkLost()) {
        ErrorBox(DeviceLostText());
        net.StopProgressBar();
        return false;
    }
    if (result != KRO_OK) {
        switch (result) {
        case KRO_NO:
            WarningBox(QStringLiteral("Connected TR module does not support the KRO protocol.\rThus, ORVNET "
                                      "Network Manager can not be used."));
            break;
        case KRO_NOSPI:
            WarningBox(QStringLiteral("Connected TR module is not in communication mode."));
            break;
        case KRO_ERRSPI:
            ErrorBox(QStringLiteral("SPI communication error."));
            break;
        case KRO_BREAK:
            break;
        default:
            ErrorBox(QStringLiteral("Authorization failed."));
            break;
        }
        if (result != KRO_BREAK)
            AddLog(
                QStringLiteral("<FONT color=\"#D20000\">KRO Service Mode: KSM authorization failed</FONT>"));
        net.StopProgressBar();
        return false;
    }
    std::memcpy(MeshKRO.KSMModuleInfo.data(), MeshKRO.Packet, MeshKRO.KSMModuleInfo.size());
    ReadModuleSnapshot();

    FHost.UpdateKSMDeviceInfo();
    FHost.ExpandDeviceInfo();
    FHost.MarkConnectedMID();

    const uint16_t version = SnapshotVersion();
    const int index = FindKROVersionIndex(version);
    const bool switched = p.Terminal.KROVersion != (version & 0x7FFF);
    if (switched) {
        AddLog(QStringLiteral("KRO Service Mode: KRO protocol changed from ") +
               KROVersionToStr(p.Terminal.KROVersion) + QStringLiteral(" to ") + KROVersionToStr(version));
        p.Terminal.KROVersionID = uint8_t(index);
        net.KROVersionSwitched(index);
        LoadKRODefinition(SetupIDE.KRO, SetupIDE.PathConfiguration, index);
        p.Terminal.KROVersion = uint16_t(version & 0x7FFF);
    }
    // The version switch has put the terminal into KRO Test already (and said so).
    if (!switched)
        FHost.SetTerminalMode(3);
    FHost.UpdateDeviceActions(false, true);
    FHost.SetKSMActive(true);
    AddLog(QStringLiteral("KRO Service Mode: KSM access allowed"));
    if (net.CheckKROTreeItem()) {
        p.FKRO = true;
        p.Modifi();
    }
    const uint16_t pv = p.Terminal.KROVersion;
    net.SetKROTreeItemText(QStringLiteral("<html>KRO version: ") + WordVersionToStr(pv, 0x7F) +
                           ((pv & 0x80) ? QStringLiteral(" Demo") : QString()));
    net.StopProgressBar();
    return true;
}

void TServiceMode::ReadModuleSnapshot() {
    TMeshKRO& k = MeshKRO;
    const auto request = [this, &k](uint8_t pnum, uint8_t pcmd) {
        SetKSMRequest(pnum, pcmd);
        k.ShowErrors = true;
        if (!SendKSMRequest())
            throw EKSMFailure(KROError);
    };
    request(0xFF, 0x3F);
    k.KSMEnumeration.fill(0);
    std::memcpy(k.KSMEnumeration.data(), k.Packet, std::min<size_t>(k.Length, k.KSMEnumeration.size()));
    TConfig& c = SetupIDE.Config;
    c.KSMKROVersionID = FindKROVersionIndex(SnapshotVersion());
    if (c.KSMKROVersionID < 0)
        throw EKSMFailure(KROVersionError);

    request(2, 2);
    if (k.Length < 34)
        throw EKSMFailure(KROError);
    for (int i = 0; i < 32; ++i)
        c.KSMDataF[size_t(i)] = k.Packet[i] ^ ProtocolConstants::ConfigurationReadMask;
    c.KSMDataE[7] = k.Packet[32];
    c.KSMDataE[11] = k.Packet[33];

    k.KSMPeripherals.clear();
    for (int r = 0; r < 3; ++r) {
        request(0xFF, uint8_t(r * 14));
        const int entries = std::min(14, int(k.Length) / 4);
        for (int i = 0; i < entries; ++i) {
            const uint8_t* e = k.Packet + 4 * i;
            if (e[1] == 0)
                continue;
            OrvNetMap::TPeripheral per;
            per.Number = uint8_t(i + r * 14);
            per.ExtType = e[0];
            per.PerType = e[1];
            per.Par1 = e[2];
            per.Par2 = e[3];
            k.KSMPeripherals.insert(per.Number, per);
        }
        if (k.Length < 56)
            break;
    }
    k.KSMNodeInfo.fill(0);
    if (k.KSMPeripherals.contains(1)) {
        request(1, 0);
        std::memcpy(k.KSMNodeInfo.data(), k.Packet, std::min<size_t>(k.Length, k.KSMNodeInfo.size()));
    }
}

void TServiceMode::ActionKSMDisconnectExecute() {
    TProject* p = CurrentProject;
    if (!p)
        return;
    if (!p->RAKT.Active)
        FHost.SetStatusPanelText(QString());
    FHost.SetStatusPanelHTML();
    FHost.SetActionEnabled(QStringLiteral("ActionKSMDisconnect"), false);
    FHost.SetBusy(true);
    HoldDevice();
    SetKSMRequest(2, 1);
    MeshKRO.ShowErrors = false;
    SendKSMRequest();
    FHost.SetStatusPanelHTML();
    p->FProg = false;
    FHost.SetBusy(false);
    FHost.UpdateDeviceActions(true, false);
    FHost.UpdateRFProgActions(false);
    FHost.SetKSMActive(false);
    FDevice.SetManual(false);
    AddLog(QStringLiteral("KRO Service Mode: KSM disconnect"));
}

void TServiceMode::EditUserSecButtonClick() {
    if (!CurrentProject)
        return;
    FHost.SetStatusPanelText(QString());
    FHost.SetStatusPanelHTML();
    FHost.SetBusy(true);
    HoldDevice();
    bool ok = false;
    const uint16_t value = uint16_t(NormalizeHex4(FHost.UserSecText(), FDevice.FKSM.USEC).toUInt(&ok, 16));
    SetKSMRequest(2, 6, QByteArray(1, char(value & 0xFF)) + char(value >> 8));
    MeshKRO.ShowErrors = true;
    if (SendKSMRequest())
        FDevice.FKSM.USEC = value;
    else
        FHost.ShowUserSec(FDevice.FKSM.USEC);
    EndOperation();
}

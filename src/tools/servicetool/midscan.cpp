#include "tools/servicetool/midscan.h"

#include "common/displaynames.h"
#include "common/messagesink.h"
#include "common/texthelpers.h"
#include "common/timing.h"
#include "device/devicecommands.h"
#include "device/myusbdevice.h"
#include "logs/outputlogs.h"
#include "network/meshkro.h"
#include "network/networkdevice.h"
#include "network/networkhost.h"
#include "state/project.h"
#include "tools/servicetool/servicemode.h"
#include "tools/servicetool/servicetoolcommands.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <stdexcept>

void StoreKSMAccessPassword(TmyUSBDevice& device, const TServiceModeHost& host) {
    TPWDByte password{};
    try {
        StrToPassword(host.PasswordIsHex(), host.PasswordText().toLatin1(), password);
    } catch (const EConvertError&) {
        password.fill(0);
    }
    std::memcpy(device.FKSM.PWDAccess, password.data(), 16);
}

QString KSMRFParametersLine(const TProject& p) {
    const TKSM& k = p.RAKT.KSM;
    return QStringLiteral("Command: Set RAKT - KRO Service Mode [Band: ") +
           RFBandToStr(p.RFProgrammer.Band, true) + QStringLiteral(", Channel: ") +
           QString::number(k.Channel) + QStringLiteral(", Sensitivity: ") + RFPowerToStr(k.Sensitivity) +
           QStringLiteral(", Power: ") + QString::number(k.Power) + QStringLiteral("]");
}

TMIDScan::TMIDScan(TmyUSBDevice& device, TDeviceCommands& commands, TServiceToolCommands* tool,
                   TServiceModeHost& host)
    : FDevice(device), FCommands(commands), FTool(tool), FHost(host) {}

void TMIDScan::StopAndWait() {
    if (!FRunning)
        return;
    FStop = true;
    MeshKRO.Abort = true;
    FDevice.WaitIdle();
    // The scan's command has ended: the abort flag belongs to the caller's commands now.
    if (FLatch)
        FLatch->stop();
}

void TMIDScan::RunScanCommands() {
    // Stop sets the abort flag, which the scan command clears when it starts: a Stop seen once is
    // kept and the flag set again until the command has ended.
    QTimer latch;
    latch.setInterval(5);
    QObject::connect(&latch, &QTimer::timeout, [this] {
        if (MeshKRO.Abort.load())
            FStop = true;
        if (FStop)
            MeshKRO.Abort = true;
    });
    latch.start();
    FLatch = &latch;
    while (!FStop && !MeshKRO.Abort.load()) {
        // A paused scan waits before its next command.
        while (MeshKRO.ScanStop.load() && !FStop && !MeshKRO.Abort.load()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        if (FStop || MeshKRO.Abort.load())
            break;
        FDevice.SetCmdStatus(NO);
        FDevice.PostAndWait(CmdKSMScanning);
        // A device error ends the scan as Stop does.
        if (FDevice.CmdStatus() != USB_OK || FDevice.Gone())
            break;
    }
    FLatch = nullptr;
}

void TMIDScan::ActionKSMScannerExecute() {
    TProject* project = CurrentProject;
    if (!project || FRunning || FDevice.KSM() || !FDevice.Connect())
        return;
    TProject& p = *project;
    FRunning = true;
    FStop = false;
    StoreKSMAccessPassword(FDevice, FHost);
    FHost.SetActionEnabled(QStringLiteral("ActionKSMScanner"), false);
    FHost.SetBusy(true);
    TNetworkHost& net = NetworkHost();
    try {
        FDevice.SetManual(true);
        FDevice.WaitCheckInactive();
        if (FTool)
            FTool->SetRAKTMode(2, false);
        FDevice.SetManual(true);
        if (!p.RAKT.Active)
            FHost.SetStatusPanelText(QString());
        FHost.SetStatusPanelHTML();
        FDevice.WaitCheckInactive();
        bool ok = false;
        FDevice.FKSM.USEC = uint16_t(FHost.UserSecText().toUInt(&ok, 16));
        if (FDevice.LinkLost())
            throw std::runtime_error("device lost");

        AddLog(QStringLiteral("KRO Service Mode: KSM connect"));
        FCommands.SetRFKSMMode();
        AddLog(KSMRFParametersLine(p));

        FHost.ClearDeviceInfo();
        // The scan command announces MID 1.
        FDevice.FKSM.MID = 1;
        FHost.ShowScanPanel();
        net.ShowProgress(9);
        MeshKRO.Abort = false;
        MeshKRO.ScanStop = false;
        FDevice.SetKROExchange(&MeshKRO);
        RunScanCommands();
    } catch (...) {
        // The scan ends quietly; the device thread has logged what went wrong.
    }
    FLatch = nullptr;
    net.CloseProgress();
    FHost.SetStatusPanelHTML();
    p.FProg = false;
    // The scan ends by the user or by a device error, which the device thread has logged; a
    // programmer that went away or did not answer is said, and one that went away takes the
    // scanner with it.
    const bool lost = FDevice.LinkLost();
    if (lost)
        InfoShow(0, mtError, DeviceLostText(), cbClose, 380, 2);
    // A programmer that left the scan request unanswered is still there: the next scan may reach it.
    const TStatusUSB status = FDevice.CmdStatus();
    const bool gone = !FDevice.Connect() || status == USB_WRITE_ERROR || status == USB_PIPE_ERROR;
    if (!gone && !FDevice.KSM() && p.RAKT.KSM.Version > 17)
        FHost.SetActionEnabled(QStringLiteral("ActionKSMScanner"), true);
    FHost.SetBusy(false);
    // A Connect that ended the scan runs on its own and clears the flag itself.
    if (!FDevice.KSM())
        FDevice.SetManual(false);
    FRunning = false;
}

QString MIDScanLogText(const TLogKSMData& row, int column, const QList<TTypeModule>& types) {
    const TModuleInfo& m = row.ModuleInfo;
    const auto frame = [](const QString& text) {
        return QStringLiteral("<html><FONT color=\"#293955\"><P align=\"center\">") + text +
               QStringLiteral("</FONT>");
    };
    // A module the session connected to shows its values in its own colour.
    const auto value = [&row](const QString& text) {
        const QString escaped = text.toHtmlEscaped();
        return QStringLiteral("<html><P align=\"center\">") +
               (row.Connect ? QStringLiteral("<FONT color=\"#CC0099\">") + escaped + QStringLiteral("</FONT>")
                            : escaped);
    };
    switch (column) {
    case 0:
        return QStringLiteral("<html><FONT color=\"#293955\"><B><P align=\"right\">") +
               QString::asprintf("%6d", row.Line) + QStringLiteral(" </B></FONT>");
    case 1:
        // Milliseconds take three digits; the clock has nothing finer to show.
        return frame(row.DateTime.toString(QStringLiteral("hh:mm:ss.zzz")));
    case 2:
        return row.DeltaTime > 0 ? frame(MsToTimeStr(row.DeltaTime)) : QStringLiteral("N/A");
    case 3:
        return value(m.ID);
    case 4:
        return value(m.ID == QLatin1String("unknown ") ? QString()
                                                       : GetModuleTypeName(types, m.MType, true, m.KRM));
    case 5:
        return value(m.OS);
    case 6:
        return value(m.OS_Build);
    default:
        return QString();
    }
}

QString NormalizeMIDEntry(const QString& text, uint32_t& mid) {
    const QString t = text.trimmed();
    mid = 0;
    if (t.isEmpty() || t == QLatin1String("First available"))
        return QStringLiteral("First available");
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, 16);
    if (!ok || v == 0 || v > 0xFFFFFFFFull)
        return QStringLiteral("First available");
    mid = uint32_t(v);
    return QString::asprintf("%.8X", mid);
}

bool PutMIDInHistory(QStringList& items, const QString& mid) {
    if (items.isEmpty() || items.first() != QLatin1String("First available"))
        items.prepend(QStringLiteral("First available"));
    const qsizetype at = items.indexOf(mid, 1);
    if (at == 1)
        return false;
    if (at > 1)
        items.move(at, 1);
    else
        items.insert(1, mid);
    while (items.size() > MIDHistoryMax)
        items.removeLast();
    return true;
}

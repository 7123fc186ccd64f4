/*
 * Polls the connected module once and acts on its status. CheckUSB runs one exchange, recovers
 * from an SPI error, fetches announced data, updates the status text, and then handles
 * identification and breakpoint stops. Project data is changed inside d.Synchronize, on the
 * user-interface thread; GetInfo and DebugSeen are kept in the device and make those last steps
 * run on a change rather than on each poll. RegisterCheckUSB installs the routine for iUSB
 * together with the debug handlers.
 */
#include "device/checkusb.h"

#include "common/sound.h"
#include "device/autoreply.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/terminalcommands.h"
#include "logs/logterminal.h"
#include "logs/terminaldata.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QDateTime>

#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t StatusDebug = 0x82;
constexpr uint8_t StatusUserStop = 0x07;

bool Skipping(const TProject& p) {
    return p.FSkipBreakPoint || p.FAutoSkipBreak || p.FAutoSkipOutBreak;
}

// The first exchange of a check; returns the module's status.
uint8_t FirstExchange(TmyUSBDevice& d, bool& dataRead) {
    const TThreadDevice dev = d.Device();
    dataRead = d.DataInBuf;
    uint8_t status = 0;
    // With data waiting, the poll itself is a frame of n zero bytes and the status comes behind
    // the payload: for n = 10 it is byte 13. Otherwise it is byte 3 of the short reply.
    if (d.DataInBuf) {
        const uint8_t cmd = d.Host().ProjectView().Mode == mKROTest ? 0xFA : SpiCmdData;
        const uint8_t zeros[SpiMaxData] = {};
        const int n = d.PocInDat;
        d.SendFrame(0x01, cmd, uint8_t(n), zeros, 200, 200, d.StatusUSB);
        status = d.RxUSBBuffer64[n + 3];
    } else {
        d.ClearBuffers();
        d.TxUSBBuffer[0] = 0x01;
        d.TransferUSBThread(5, 4, 200, 200, d.StatusUSB);
        status = d.RxUSBBuffer[3];
    }
    if (dev.DType == 1 && dev.VerI == 0x0202) {
        // This device gets one more try after 200 ms, with a shorter transfer that puts the status
        // in byte 2.
        if (d.StatusUSB != USB_OK) {
            Clock().SleepMs(200);
            d.ClearBuffers();
            d.TxUSBBuffer[0] = 0x01;
            d.TransferUSBThread(4, 3, 200, 200, d.StatusUSB);
            status = d.RxUSBBuffer[2];
        }
        // A programming status that was not read with data counts only when the first three bytes
        // are all 0x81. Otherwise the stored module status stays as it was, though the status read
        // is still returned.
        const bool accepted =
            dataRead || status != SpiStatusProgramming ||
            (d.RxUSBBuffer[0] == 0x81 && d.RxUSBBuffer[1] == 0x81 && d.RxUSBBuffer[2] == 0x81);
        if (accepted)
            d.SetModuleStatus(status);
    } else {
        d.SetModuleStatus(status);
    }
    return status;
}

// Data a status announced: scanner measurements or a terminal-log record. False when the check ends
// here (scanner data).
bool ReceiveData(TmyUSBDevice& d, TCheckHost& host) {
    const int n = d.PocInDat;
    const uint8_t zeros[SpiMaxData] = {};
    d.SendFrame(0x01, SpiCmdData, uint8_t(n), zeros, 200, 200, d.StatusUSB);
    const uint8_t* data = d.RxUSBBuffer64 + 2;
    const TDeviceProjectView view = d.Host().ProjectView();
    if (view.RAKTActive) {
        if (view.RAKTMode == 3 && n > 0) {
            d.Synchronize([&] {
                if (!CurrentProject)
                    return;
                auto& scanner = CurrentProject->RAKT.RFScanner.Data;
                // data[0] is the first channel and the readings follow. With n = 5 and data[0] =
                // 10, channels 10 to 13 are filled, i ends at 5 and the range passed on is 10 to
                // 13.
                int i = 1;
                for (; i < n && data[0] + i - 1 < int(scanner.size()); ++i)
                    scanner[size_t(data[0] + i - 1)] = data[i];
                UpdateRFScanner(data[0], data[0] + i - 2);
                if (!host.ScannerFrozen())
                    host.RedrawScanner();
            });
        }
        d.DataInBuf = false;
        return false;
    }
    TTerminalError error = ERRNO;
    if (!d.CheckCRCS64())
        error = ERRCRCS;
    else if (d.RxUSBBuffer64[n + 3] != SpiStatusCrcmOk)
        error = ERRCRCM;
    bool useNumbers = false;
    d.Synchronize([&] { useNumbers = CurrentProject && CurrentProject->ViewDataTerm.UseNumbers; });
    d.AppendTerminalRecord(true, data, n, error, view.Mode, view.Mode != mKROTest && useNumbers);
    // The rules come from the copy the user-interface thread published; only the reply itself (with
    // the data field's text) runs there.
    const TAutoReplyMatch reply =
        MatchAutoReply(PublishedAutoReplyRules(), QString::fromLatin1(reinterpret_cast<const char*>(data), n));
    if (reply.Matched) {
        d.Synchronize([&] {
            const QString text = reply.DataField ? host.TermSendBoxText() : reply.Text;
            if (!text.isEmpty())
                host.SendTerminalText(d, text);
        });
    }
    d.DataInBuf = false;
    return true;
}

// Shows a changed status text at once, except the two states that must be seen 100 times in a row.
void ShowStatusText(TmyUSBDevice& d, const QString& text, uint8_t& viewStatus) {
    if (text == d.sModuleStatus()) {
        viewStatus = 100;
        return;
    }
    // Counting down from 100, the text is shown on the hundredth check in a row; a different text
    // in between starts the count again.
    if (text == QStringLiteral("<> Module ready - communication mode") ||
        text == QStringLiteral("<> SPI - User Stop"))
        --viewStatus;
    else
        viewStatus = 0;
    if (viewStatus != 0)
        return;
    viewStatus = 100;
    d.SetsModuleStatus(text);
    d.ShowStatusUSB();
}

void ReturnFromDebugging(TCheckHost& host) {
    TProject& p = *CurrentProject;
    if (!p.FDebug)
        return;
    p.FDebug = false;
    host.ReturnFromDebug();
    host.MarkCurrentBreakpoint(0);
    host.SetMainCaptionEdit();
    host.UpdateTermSendButton();
}

void BreakpointStop(TmyUSBDevice& d, TCheckHost& host) {
    TProject& p = *CurrentProject;
    if (p.FDebug)
        return;
    p.FDebug = true;
    host.DebugStopStarted();
    host.ProgressStart();
    d.ExpectedStatus = StatusDebug;
    if (!DebugStop(d, host)) {
        // The programmer went away during the report: no breakpoint was read to take up.
        host.ProgressDone();
        // Needs FDebug still set, since ReturnFromDebugging does nothing once it is clear.
        ReturnFromDebugging(host);
        host.SwitchLayoutToEdit();
        return;
    }
    host.DebugStopShown(d.DebugID);
    host.ProgressDone();
    d.Host().ShowStatusPanel(6, QStringLiteral("<> Downloading Successful"));
    d.SetsModuleStatus(QString());
    host.AddLog(QStringLiteral("Command: Breakpoint ") + QString::number(d.DebugID));
    const bool skipping = Skipping(p);
    if (SetupIDE.Sound.DebugBeep && (!skipping || p.FAutoSkipAlert))
        host.PlayDebugSound();
    if (skipping) {
        HandleSkip(d, host);
        // With the flag clear again, CheckUSB sets DebugSeen to false, so another debug status in
        // a later check starts a new stop.
        p.FDebug = false;
        host.MarkCurrentBreakpoint(0);
        host.UpdateTermSendButton();
        host.DebugRunOn();
    } else {
        // The debug flag is set: the terminal's Send button goes off while the module waits.
        host.UpdateTermSendButton();
        host.DebugWaiting();
    }
}

} // namespace

void TCheckHost::ReadIdentification(TmyUSBDevice& device) {
    TProgModeHost plain;
    IdentifyModule(device, plain);
}

void TCheckHost::SendTerminalText(TmyUSBDevice& device, const QString& text) {
    // HandleSendDatTerm receives only the device, so the text has to be stored there first.
    device.TermSendText = text;
    HandleSendDatTerm(device);
}

void TCheckHost::PlayDebugSound() {
    PlayWav(wDEBUG, SetupIDE.Sound);
}

void UpdateRFScanner(int first, int last) {
    if (!CurrentProject)
        return;
    TRFScanner& s = CurrentProject->RAKT.RFScanner;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock().SystemMs());
    // A report may carry only part of the range: the channels it did not carry keep their figures.
    const int from = std::max<int>(first, s.RFChannelMin);
    // Channels outside the set limits are left out: a report for 10 to 13 with RFChannelMin at 12
    // updates only 12 and 13.
    const int to = std::min({last, int(s.RFChannelMax), 255});
    for (int ch = from; ch <= to; ++ch) {
        const uint8_t v = s.Data[size_t(ch)];
        if (s.DataMax[size_t(ch)] < v) {
            s.DataMax[size_t(ch)] = v;
            s.DateTimeMax[size_t(ch)] = now;
            s.AbsoluteMax = std::max(s.AbsoluteMax, v);
        }
        if (s.DataMin[size_t(ch)] == 0 || s.DataMin[size_t(ch)] > v) {
            s.DataMin[size_t(ch)] = v;
            s.DateTimeMin[size_t(ch)] = now;
        }
        uint8_t& avg = s.DataAvg[size_t(ch)];
        // 255 marks an average with no reading yet, and the first reading is taken as it is. After
        // that each new one weighs half: 40 and 61 give 50.5, which rounds to the even 50.
        avg = avg == 255 ? v : uint8_t(std::nearbyint((avg + v) / 2.0));
    }
}

void CheckUSB(TmyUSBDevice& d, TCheckHost& host) {
    if (d.CheckBlock())
        return;
    bool dataRead = false;
    uint8_t status = FirstExchange(d, dataRead);
    if (status == SpiStatusError) {
        status = d.RecoverFromSpiError();
        d.SetModuleStatus(status);
    }
    QString text;
    d.ModuleStatusToStr(status, text);
    // Scanner data ends the check here, so status text, identification and debug state wait for a
    // later one.
    if (d.DataInBuf && !ReceiveData(d, host))
        return;
    ShowStatusText(d, text, d.ViewStatus);
    const bool manual = d.Manual();
    // GetInfo lets identification run once per stay in programming mode. It is cleared below even
    // when no ID was read, and set again when the status becomes something other than programming
    // or user stop.
    if (!manual && status == SpiStatusProgramming && d.GetInfo()) {
        if (!(d.Device().DType == 1 && host.AutoUploadPending()))
            d.Synchronize([&] { host.ReadIdentification(d); });
        if (!ModuleInfo.ID.isEmpty())
            d.Synchronize([&] {
                host.ShowModuleInfo();
                host.AddUploadLogModule();
            });
        d.SetGetInfo(false);
        const TDeviceProjectView view = d.Host().ProjectView();
        if (view.RFProgrammerActive && (!view.RAKTActive || view.RAKTMode == 1))
            d.Synchronize([&] { host.SetEndProgEnabled(true); });
    }
    if (status != SpiStatusProgramming && status != StatusUserStop && !d.GetInfo()) {
        d.SetGetInfo(true);
        d.Synchronize([&] { host.SetEndProgEnabled(false); });
    }
    // The project's debug flag lives on the user-interface thread; DebugSeen mirrors it so that a
    // plain check does not cross threads.
    if (!manual && CurrentProject && (status == StatusDebug) != d.DebugSeen) {
        d.Synchronize([&] {
            if (status == StatusDebug)
                BreakpointStop(d, host);
            else
                ReturnFromDebugging(host);
            // The flag is read back instead of being derived from status, because a failed or
            // skipped stop leaves it false. The project is tested again since the handlers have
            // run in between.
            d.DebugSeen = CurrentProject && CurrentProject->FDebug;
        });
    }
}

void RegisterCheckUSB(TmyUSBDevice& device, TCheckHost* host) {
    static TCheckHost defaultHost;
    // The routine keeps the bare pointer, so a host passed in must live as long as the routine can
    // be called; the static default serves when host is null.
    TCheckHost* h = host ? host : &defaultHost;
    device.SetCheckRoutine(iUSB, [h](TmyUSBDevice& d) { CheckUSB(d, *h); });
    RegisterDebugHandlers(device, h);
}

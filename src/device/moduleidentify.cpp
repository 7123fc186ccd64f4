/*
 * Drives a module over USB in and out of programming mode and, once it is in, finds out what is
 * attached: a plain module, a standard or Lite RF programmer, or the service tool. The mailbox
 * handlers at the end enter the mode with EnterAttempt, then run a short-lived TIdentifier, which
 * probes with one frame and lets the form byte of the reply choose the longer read that follows.
 * Results land in the global ModuleInfo, the current project's RAKT and RFProgrammer parts and the
 * device's result flags, while TProgModeHost shows them. Every step reads its reply from the one
 * shared RxUSBBuffer, so each reply must be used before the next exchange.
 */
#include "device/moduleidentify.h"

#include "common/displaynames.h"
#include "common/messagesink.h"
#include "common/sound.h"
#include "common/texthelpers.h"
#include "device/myusbdevice.h"
#include "device/progframe.h"
#include "device/rfprogrammerannounce.h"
#include "device/spiframe.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

TModuleInfo ModuleInfo;

namespace {

constexpr uint8_t kCmdIdentify = 0xF5;
constexpr uint8_t kCmdReadArea = 0xF2;
constexpr uint8_t kCmdWriteEeprom = 0xF3;
// The low six bits of a form byte give the count of waiting bytes: 0x60 & 0x3F is 32, 0x4A & 0x3F
// is 10 and 0x48 & 0x3F is 8. ReadIL relies on the same rule to size its read.
constexpr uint8_t kFormServiceTool = 0x60;  // 32 bytes waiting
constexpr uint8_t kFormRFProgrammer = 0x4A; // 10 bytes waiting
constexpr uint8_t kFormModule = 0x48;       // 8 bytes waiting
constexpr int kIdentifyPasses = 3;
constexpr int kAttemptSteps = 50;
constexpr int kFirstPollStep = 26;
constexpr uint16_t kFirstCheckedBuild = 0x870;

// One SPI frame with USB command 0x01, written and read with the given lengths; the reply's
// position k is RxUSBBuffer[k]. A failed transfer leaves a zero reply.
bool Frame(TmyUSBDevice& d, uint8_t cmd, uint8_t ptype, std::initializer_list<uint8_t> data, int w, int r,
           int writeTimeoutMs, int readTimeoutMs) {
    // The low seven bits of ptype are the data length, so 0x83 sends three bytes and a plain 32
    // asks for 32. A list shorter than n is padded by the zeroed array, which is why ReadFrame can
    // pass an empty one; a list longer than SpiMaxData would overrun it.
    const int n = ptype & 0x7F;
    uint8_t bytes[SpiMaxData] = {};
    std::copy(data.begin(), data.end(), bytes);
    BuildProgFrame(d, UsbCmdSpi, cmd, ptype, bytes, n);
    // Callers here ignore the returned value and judge the reply bytes instead, which works
    // because a failed transfer reads as zeros and so matches no form or status they look for.
    return ExchangeProgFrame(d, w, r, writeTimeoutMs, readTimeoutMs);
}

// A read frame of n zero bytes.
bool ReadFrame(TmyUSBDevice& d, uint8_t cmd, int n, int w, int r, int writeTimeoutMs, int readTimeoutMs) {
    return Frame(d, cmd, static_cast<uint8_t>(n), {}, w, r, writeTimeoutMs, readTimeoutMs);
}

// Checks against the PTYPE of the frame built last, so it must be called before another frame is
// built; n must be the data length of that same frame.
bool ReplyCrcsOk(const TmyUSBDevice& d, int n) {
    return CheckCRCS(d.PTYPE, d.RxUSBBuffer, n);
}

// Leaves programming mode: the internal EEPROM write 0xDE, 0x01, 0xFF.
void LeaveProgramming(TmyUSBDevice& d, int readTimeoutMs) {
    Frame(d, kCmdWriteEeprom, 0x83, {0xDE, 0x01, 0xFF}, 9, 8, 200, readTimeoutMs);
}

// All three conditions must hold: device type 14, version 0x112 or higher, and fast SPI switched
// on. Other devices get no mode command at all from SlowSpi and FastSpi.
bool UseSlowSpi(const TmyUSBDevice& d) {
    const TThreadDevice dev = d.Device();
    return dev.DType == 14 && dev.VerI >= 0x112 && dev.FastSPIMode;
}

// Pairs with FastSpi: a handler that calls this has no early return before the matching FastSpi,
// and a new exit path must keep it so, or the device stays in slow mode.
void SlowSpi(TmyUSBDevice& d) {
    if (UseSlowSpi(d))
        d.CommandSetSPIMode(false);
}

void FastSpi(TmyUSBDevice& d) {
    if (UseSlowSpi(d))
        d.CommandSetSPIMode(true);
}

// One attempt to enter programming mode: the request, the module's restart time, then up to 25
// status polls 20 ms apart. position runs on across attempts.
bool EnterAttempt(TmyUSBDevice& d, TProgModeHost& host, int& position) {
    d.SendPacket({0x02, 0xE6, 0xB9}, 3000, 1000);
    Clock().SleepMs(SetupIDE.TimeOutProg);
    for (int i = 0; i <= kAttemptSteps; ++i) {
        host.ProgressPosition(position++);
        // Steps 0 to 25 only move the progress and wait, giving 26 x 20 = 520 ms on top of
        // TimeOutProg before the first poll at step 26. The left operand must stay first, since it
        // keeps the poll from being sent early.
        if (i >= kFirstPollStep && ProgStatusPoll(d, 5, 4, 800, 800) == SpiStatusProgramming)
            return true;
        Clock().SleepMs(20);
    }
    // A failed attempt has used 51 positions, so a second attempt with the same counter starts at
    // 51 instead of jumping back to zero.
    return false;
}

// Device type 1 needs 400 ms more before the identification, so a call with 100 waits 500 ms there
// and 100 ms elsewhere.
void SleepAfterEntry(const TmyUSBDevice& d, int ms) {
    Clock().SleepMs(ms);
    if (d.Device().DType == 1)
        Clock().SleepMs(400);
}

} // namespace

// The prefix has to open the <B> element, because the text built here closes it after the
// parameters. The values come from the project's RFProgrammer, not from the module, so they are
// the settings in force when the line is built.
QString RFProgrammerParameterLine(const QString& prefix, const QString& version) {
    const TRFProgrammer& p = CurrentProject->RFProgrammer;
    QString line = prefix + version + QStringLiteral(", <FONT color=\"#00AA00\">[Band: ") +
                   RFBandToStr(p.Band, true) + QStringLiteral(", Channel A: ") + QString::number(p.ChannelA);
    // Channel B appears only in dual-channel operation; otherwise the line goes straight from
    // channel A to the power.
    if (p.DualChannel)
        line += QStringLiteral(", Channel B: ") + QString::number(p.ChannelB);
    line += QStringLiteral(", Power: ") + QString::number(p.Power) +
            QStringLiteral(", Packet repeat count: ") + QString::number(p.RepeatCount) +
            QStringLiteral(", Silent mode: ") +
            (p.SystemPacket ? QStringLiteral("On") : QStringLiteral("Off")) + QStringLiteral(", LP mode: ") +
            (p.LPMode ? QStringLiteral("On") : QStringLiteral("Off")) + QStringLiteral("]</B></FONT>");
    return line;
}

// Chooses one of three ways to announce. With ConnectRFProg set, the setup opens with the
// project's band and the module's band is not compared; with equal bands only the view and the
// sound change; with different bands the user is warned and the setup opens with the module's
// band, marked as changed.
bool AnnounceRFProgrammer(TProgModeHost& host, uint8_t moduleBand) {
    const TRFProgrammer& p = CurrentProject->RFProgrammer;
    if (SetupIDE.ConnectRFProg) {
        host.ShowRFProgrammerSetup(p.Band, false);
    } else if (moduleBand == p.Band) {
        host.SetViewRFProgrammerProperties(2);
        host.PlayRFConnect();
    } else {
        // The warning quotes both bands, so it has to come before the setup call that is given the
        // new one; p refers to the live project, not to a copy.
        ShowWarning(QStringLiteral("RF band conflict.\rTR module: ") + RFBandToStr(moduleBand, true) +
                        QStringLiteral(", RF Programmer Parameters: ") + RFBandToStr(p.Band, true) +
                        QStringLiteral("\rRF Programmer Parameters will be changed to ") +
                        RFBandToStr(moduleBand, true) + QStringLiteral("."),
                    380);
        host.ShowRFProgrammerSetup(moduleBand, true);
    }
    // Readiness is asked after the dialogs, not before. Callers take false as "not announced yet"
    // and leave their connect flag set for a later identification.
    return host.DeviceReady();
}

namespace {

// One identification run, built for a single call of Run. FRfDetect selects the form that reports
// through ResultRFdetect and leaves out the connection announcements and most of the project's
// status flags.
class TIdentifier {
public:
    // P is bound to the project current at construction, while AnnounceRFProgrammer and
    // RFProgrammerParameterLine look up CurrentProject themselves. The two agree only as long as
    // the project is not replaced during the run.
    TIdentifier(TmyUSBDevice& device, TProgModeHost& host, bool rfDetect)
        : d(device), FHost(host), FRfDetect(rfDetect), P(*CurrentProject) {}

    void Run() {
        d.SetResult(false);
        if (FRfDetect)
            d.SetResultRFdetect(false);
        // A pass ends the loop once a form has been recognised and confirmed. An unknown form, or
        // a reply that fails its confirmation, clears ModuleInfo and uses up one pass.
        for (int pass = 0; pass < kIdentifyPasses; ++pass) {
            Frame(d, kCmdIdentify, 0x81, {0x00}, 20, 19, 200, 800);
            // The probe reads 19 bytes, and the last of them, position 18, shows which form is
            // waiting. The same command is then repeated as a read of that form's length.
            const uint8_t form = d.RxUSBBuffer[18];
            bool done = false;
            if (form == kFormServiceTool) {
                done = ServiceTool();
            } else if (form == kFormRFProgrammer) {
                done = RFProgrammer();
            } else if (form == kFormModule) {
                ReadFrame(d, kCmdIdentify, 8, 14, 13, 200, 800);
                if (MidIsZero()) {
                    // This increment adds to the one in the loop header: an empty MID at pass 0
                    // leads to pass 2, and another one there to 4, which ends the loop. So an
                    // empty MID is read at most twice. A failed transfer also looks like an empty
                    // MID.
                    ++pass; // an empty MID counts twice
                    continue;
                }
                Module();
                done = true;
            } else {
                ClearModuleInfo();
            }
            if (done)
                break;
        }
        // Runs after the loop whatever its outcome; ReadIL decides from ModuleInfo and RAKT.Active
        // whether there is anything to read.
        ReadIL();
    }

private:
    // The data starts after the first two reply positions. The pointer leads into the live receive
    // buffer, so values taken through it are valid only until the next exchange.
    const uint8_t* Data() const { return d.RxUSBBuffer + 2; }
    bool MidIsZero() const {
        return !(d.RxUSBBuffer[2] | d.RxUSBBuffer[3] | d.RxUSBBuffer[4] | d.RxUSBBuffer[5]);
    }
    void Decode() {
        DecodeModuleInfo(Data(), [this](const QString& build) { return FHost.IsOriginalOS(build); });
    }

    // 32 bytes: the module runs the service tool. False for an unconfirmed reply (next pass).
    bool ServiceTool() {
        ReadFrame(d, kCmdIdentify, 32, 37, 36, FRfDetect ? 200 : 800, 800);
        // The reply confirms itself twice: position 1 must still show the form, and the check
        // status must stand at the data length plus 3, here 32 + 3 = 35. RFProgrammer does the
        // same with 10 + 3 = 13.
        if (d.RxUSBBuffer[1] != kFormServiceTool || d.RxUSBBuffer[35] != SpiCheckOk()) {
            ClearModuleInfo();
            return false;
        }
        // Set before the checksum test, so the result says that a module answered, not that its
        // data was good. A bad checksum still ends the passes, but ModuleInfo is not decoded and,
        // outside RF detection, the connect flag is set again for the next identification.
        d.SetResult(true);
        if (!ReplyCrcsOk(d, 32)) {
            if (!FRfDetect) {
                P.FRAKTStatus = false;
                P.FViewInfoConnectRAKT = true;
            }
            return true;
        }
        const uint8_t* v = Data();
        // Must come before the IL bit is taken from v[14] below, because decoding resets
        // ModuleInfo.IL to false.
        Decode();
        P.RAKT.Block = false;
        if (!FRfDetect) {
            d.SetModuleStatus(SpiStatusProgramming);
            P.FRAKTStatus = true;
            P.RFProgrammer.Block = false;
            P.FViewInfoDisConnectRAKT = true;
        }
        // Only the two low bits are the band, so a byte of 0x06 gives band 2. It is stored for
        // both the tool and the RF programmer, since the announcement compares it with the
        // programmer's own band setting.
        P.RAKT.HWBand = P.RFProgrammer.HWBand = v[8] & 3;
        P.RAKT.Mode = v[9];
        P.RAKT.Version = v[10];
        P.RAKT.RFProgrammer.Version = P.RFProgrammer.Version = v[11];
        P.RAKT.KSM.Version = v[12];
        P.RAKT.KSM.SelectHiPacket = v[12] >= 18;
        P.RAKT.RFScanner.Version = v[13];
        P.RAKT.RFProgrammer.RM4x = ModuleInfo.MType > 7;
        // Versions above 22 deliver the IL bit and the original build in the block itself. The
        // build comes low byte first: v[15] = 0x34 and v[16] = 0x12 give "1234".
        if (P.RAKT.RFProgrammer.Version > 22) {
            ModuleInfo.IL = v[14] & 0x40;
            ModuleInfo.OS_OriginalBuild = UpperHex(v[16], 2) + UpperHex(v[15], 2);
        }
        // While Active is set, ReadIL does nothing. RemoveUnsupportedTool clears it again, so this
        // assignment has to stay ahead of the version test.
        P.RAKT.Active = true;
        // Version 21 and everything above 22 are refused; 22 itself and versions up to 20 are
        // accepted.
        const bool supported = !(P.RAKT.Version > 22 || P.RAKT.Version == 21);
        if (!supported)
            RemoveUnsupportedTool();
        if (FRfDetect) {
            if (supported) {
                d.SetResultRFdetect(true);
                // RF detection needs the tool in mode 1. The project's mode is changed first
                // because SetRAKTMode sends the mode the project holds.
                if (P.RAKT.Mode != 1) {
                    P.RAKT.Mode = 1;
                    FHost.SetRAKTMode(d);
                }
            }
            return true;
        }
        AnnounceServiceTool();
        return true;
    }

    void RemoveUnsupportedTool() {
        // Clearing the connect flag also silences the AnnounceServiceTool call that follows in a
        // normal run: it finds the flag down and returns without announcing a connection.
        P.FViewInfoConnectRAKT = false;
        P.FRAKTStatus = false;
        P.RAKT.Active = false;
        const QString version = ByteVersionToStr(P.RAKT.Version);
        FHost.AddLog(QStringLiteral("<FONT color=\"#D20000\">RAKT connected: Version: ") + version +
                     QStringLiteral(" - Not supported</FONT>"));
        if (P.RAKT.Version == 21)
            ShowError(QStringLiteral("Not supported RAKT version (") + version + QStringLiteral(").") +
                          QStringLiteral("\rClick the Remove RAKT button, upgrade/downgrade ORVA OS") +
                          QStringLiteral("\rto required version and then create RAKT again."),
                      350);
        else
            ShowError(QStringLiteral("Not supported RAKT version (") + version + QStringLiteral(").") +
                          QStringLiteral("\rUpgrade ORVA IDE, please."),
                      350);
        FHost.SetRAKTModeNone(d);
        d.SetModuleStatus(0);
        P.RAKT.Block = true;
    }

    void AnnounceServiceTool() {
        const uint8_t mode = P.RAKT.Mode;
        if (!P.FViewInfoConnectRAKT) {
            if (mode == 2)
                FHost.UpdateRFProgActions(false);
            return;
        }
        // The flag makes the announcement happen once per connection. It is lowered before any
        // dialog opens and raised again on the two exits where the window was not ready.
        P.FViewInfoConnectRAKT = false;
        const QString band = RFBandToStr(P.RAKT.HWBand, true);
        if (mode == 3 || mode == 2) {
            // The identification can finish before the main window has taken the device as ready;
            // the connection is then announced at the next pass, once the tool's commands can be
            // enabled with it (an announcement spent now would leave Connect disabled for good).
            if (!FHost.DeviceReady()) {
                P.FViewInfoConnectRAKT = true;
                return;
            }
            if (SetupIDE.ConnectRFProg) {
                if (mode == 3)
                    FHost.ShowInfoRFScanner(P.RAKT.HWBand);
                else
                    FHost.ShowInfoKROService(P.RAKT.HWBand);
            } else {
                FHost.PlayRFConnect();
            }
            if (mode == 3)
                FHost.AddLog(QStringLiteral("RAKT - RF Scanner connected: <B>Version ") +
                             ByteVersionToStr(P.RAKT.RFScanner.Version) +
                             QStringLiteral(", <FONT color=\"#00AA00\">[Band: ") + band +
                             QStringLiteral("]</B></FONT>"));
            else
                FHost.AddLog(QStringLiteral("RAKT - KRO Service Mode connected: <B>Version ") +
                             ByteVersionToStr(P.RAKT.KSM.Version) +
                             QStringLiteral(", <FONT color=\"#00AA00\">[Band: ") + band +
                             QStringLiteral(", Channel: ") + QString::number(P.RAKT.KSM.Channel) +
                             QStringLiteral(", Sensitivity: ") + RFPowerToStr(P.RAKT.KSM.Sensitivity) +
                             QStringLiteral(", Power: ") + QString::number(P.RAKT.KSM.Power) +
                             QStringLiteral("]</B></FONT>"));
        } else {
            if (!AnnounceRFProgrammer(FHost, P.RAKT.HWBand)) {
                P.FViewInfoConnectRAKT = true;
                return;
            }
            FHost.AddLog(
                RFProgrammerParameterLine(QStringLiteral("RAKT - RF Programmer connected: <B>Version "),
                                          ByteVersionToStr(P.RAKT.Version)));
        }
        // Asked once more because dialogs may have run since the last check; the tool is marked
        // connected only with a ready window. Its RF programmer actions are then enabled for modes
        // other than 2 and 3.
        if (!FHost.DeviceReady())
            return;
        FHost.SetRAKTConnected(true);
        FHost.UpdateRFProgActions(mode != 2 && mode != 3);
    }

    // 10 bytes: the standard RF programmer.
    bool RFProgrammer() {
        ReadFrame(d, kCmdIdentify, 10, 15, 14, 200, 800);
        if (d.RxUSBBuffer[1] != kFormRFProgrammer || d.RxUSBBuffer[13] != SpiCheckOk()) {
            ClearModuleInfo();
            return false;
        }
        d.SetResult(true);
        if (!ReplyCrcsOk(d, 10)) {
            if (!FRfDetect) {
                P.FRFProgramingStatus = false;
                P.FViewInfoConnectRFProg = true;
            }
            return true;
        }
        const uint8_t* v = Data();
        Decode();
        P.RFProgrammer.Version = v[8];
        P.RFProgrammer.HWBand = v[9] & 3;
        // Detection stops here with its answer, before the project's status flags and the host are
        // touched; the version and band above are stored in both forms.
        if (FRfDetect) {
            d.SetResultRFdetect(true);
            return true;
        }
        d.SetModuleStatus(SpiStatusProgramming);
        P.FRFProgramingStatus = true;
        P.RFProgrammer.Block = false;
        P.RAKT.Block = false;
        P.FViewInfoDisConnectRFProg = true;
        if (P.FViewInfoConnectRFProg) {
            // With the window not ready this returns before the programmer is marked active. The
            // connect flag stays set, so a later identification makes the announcement.
            if (!AnnounceRFProgrammer(FHost, P.RFProgrammer.HWBand))
                return true;
            FHost.AddLog(
                RFProgrammerParameterLine(QStringLiteral("RF Programmer connected: <B>Version Standard "),
                                          ByteVersionToStr(P.RFProgrammer.Version)));
        }
        FHost.SetRFProgActive(true);
        FHost.UpdateRFProgActions(true);
        P.FViewInfoConnectRFProg = true;
        return true;
    }

    // 8 bytes: a plain module (the MID is not zero).
    void Module() {
        d.SetResult(true);
        if (!ReplyCrcsOk(d, 8)) {
            ClearModuleInfo();
            return;
        }
        // Decoding has to happen now: the extended read below overwrites the same buffer, and its
        // own condition needs the MCU and OS_B decoded here.
        Decode();
        if (!FRfDetect)
            d.SetModuleStatus(SpiStatusProgramming);
        // Position 12 is one past the check status of the 8-byte reply (8 + 3 = 11). The read was
        // made one byte longer than the other forms' to catch it, and it must show programming
        // status before 16 bytes are requested.
        if (ModuleInfo.MCU == PIC16LF1938 && ModuleInfo.OS_B >= 50 &&
            d.RxUSBBuffer[12] == SpiStatusProgramming) {
            ReadFrame(d, kCmdIdentify, 16, 21, 20, 200, 800);
            const uint8_t* v = Data();
            // Position 17 is the last of the 16 data bytes, which begin at 2. Zero there, with
            // programming status at position 1, marks the Lite programmer.
            if (d.RxUSBBuffer[1] == SpiStatusProgramming && d.RxUSBBuffer[17] == 0) {
                // An RF programmer Lite answers the extended identification with zeros.
                P.RFProgrammer.Version = 0;
                if (FRfDetect) {
                    d.SetResultRFdetect(true);
                    return;
                }
                P.FRFProgramingStatus = true;
                P.RFProgrammer.Block = false;
                P.RAKT.Block = false;
                P.FViewInfoDisConnectRFProg = true;
                if (P.FViewInfoConnectRFProg) {
                    InfoShow(5, mtInformation, QStringLiteral("RF Programmer connected."), cbOK, 300, 3);
                    FHost.AddLog(QStringLiteral("RF Programmer connected: <B>Version: Lite 1.02"));
                }
                FHost.SetRFProgActive(true);
                P.FViewInfoConnectRFProg = true;
                FHost.ShowRFProgrammerPanel(false);
                return;
            }
            // The two values have opposite byte orders. The checksum is high byte first, so 0x12,
            // 0x34 give 0x1234; the build is low byte first, so v[10] = 0x34 and v[11] = 0x12 give
            // "1234".
            ModuleInfo.OS_CheckSum = static_cast<uint16_t>(v[8] * 256 + v[9]);
            ModuleInfo.OS_OriginalBuild = UpperHex(v[11], 2) + UpperHex(v[10], 2);
            if (!FRfDetect) {
                P.FRFProgramingStatus = false;
                P.FViewInfoConnectRFProg = true;
            }
            return;
        }
        // A plain module in RF detection leaves ResultRFdetect at the false that Run set at the
        // start, which is the answer "no programmer".
        if (FRfDetect)
            return;
        P.FRFProgramingStatus = false;
        P.FViewInfoConnectRFProg = true;
        P.RFProgrammer.Version = 0;
        FHost.ShowRFProgrammerPanel(false);
    }

    // Whether the module is of the IL variant, read from its memory after the identification.
    void ReadIL() {
        // An empty ID stands for "no module" because ClearModuleInfo does not reset OS_B. An
        // active service tool is left out, since ServiceTool handles the IL bit for it.
        if (ModuleInfo.ID.isEmpty() || ModuleInfo.OS_B <= 54 || P.RAKT.Active)
            return;
        // OS_B selects both the address and the place of the flag: above 0x40 it is byte 0 of the
        // area at 0xC0, otherwise byte 11 of the area at 0xD0. The two choices belong together and
        // must change together.
        const bool newer = ModuleInfo.OS_B > 0x40;
        Frame(d, kCmdReadArea, 0x82, {static_cast<uint8_t>(newer ? 0xC0 : 0xD0), 0x00}, 32, 31, 800, 800);
        if (d.RxUSBBuffer[5] != SpiCheckOk() && d.RxUSBBuffer[30] != kFormServiceTool) {
            d.SetResultLoad(LOAD_ERROR);
            return;
        }
        // The form byte gives the length: 0x60 yields n = 32, so 38 bytes are written and 37 read.
        // Take it before ReadFrame, which replaces the buffer.
        const int n = d.RxUSBBuffer[30] & 0x3F;
        ReadFrame(d, SpiCmdData, n, n + 6, n + 5, 200, 200);
        if (!ReplyCrcsOk(d, n)) {
            d.SetResultLoad(LOAD_CRC_ERROR);
            return;
        }
        ModuleInfo.IL = Data()[newer ? 0 : 11] & 0x40;
    }

    static constexpr uint8_t SpiCheckOk() { return SpiStatusCrcmOk; }

    TmyUSBDevice& d;
    TProgModeHost& FHost;
    const bool FRfDetect;
    TProject& P;
};

} // namespace

void TProgModeHost::PlayRFConnect() {
    if (SetupIDE.Sound.RFConnectBeep)
        PlayWav(wRFCONNECT, SetupIDE.Sound);
}

// Only these five fields are reset. OS_B and the build texts keep the values of the last module,
// so test for an empty ID before using them.
void ClearModuleInfo() {
    ModuleInfo.MType = 255;
    ModuleInfo.ID.clear();
    ModuleInfo.OS.clear();
    ModuleInfo.IL = false;
    ModuleInfo.MCU = MCUUNKNOWN;
}

bool IsOriginalOSBuild(const QString& build) {
    return SetupIDE.OriginalOS.contains(build);
}

// block must hold at least 8 readable bytes. IL and KRM get defaults here, and callers that know
// better set IL afterwards.
void DecodeModuleInfo(const uint8_t* block, const std::function<bool(const QString&)>& isOriginalOS) {
    ModuleInfo.ID =
        UpperHex(block[0], 2) + UpperHex(block[1], 2) + UpperHex(block[2], 2) + UpperHex(block[3], 2);
    ModuleInfo.MCU = CodeToPICType(block[5]);
    ModuleInfo.OS_B = block[4];
    ModuleInfo.OS =
        ByteVersionToStr(block[4]) + (ModuleInfo.MCU == PIC16LF1938 ? QStringLiteral("D") : QString());
    ModuleInfo.FCC = block[5] & 0x08;
    ModuleInfo.MType = MTypeToModuleIndex(block[5]);
    // The build is stored low byte first: block[6] = 0x70 and block[7] = 0x08 give the text "0870"
    // and the number 0x870, the first build that is looked up in the list.
    ModuleInfo.OS_Build = UpperHex(block[7], 2) + UpperHex(block[6], 2);
    ModuleInfo.KRM = true;
    ModuleInfo.IL = false;
    const uint16_t build = static_cast<uint16_t>(block[7] << 8 | block[6]);
    // Earlier builds, and module types up to 2, count as official without a lookup. For the rest
    // an empty isOriginalOS gives false rather than a call on an empty function.
    if (build >= kFirstCheckedBuild && ModuleInfo.MType > 2)
        ModuleInfo.OS_Official = isOriginalOS && isOriginalOS(ModuleInfo.OS_Build);
    else
        ModuleInfo.OS_Official = true;
}

void IdentifyModule(TmyUSBDevice& device, TProgModeHost& host) {
    TIdentifier(device, host, false).Run();
}

void IdentifyModuleRFDetect(TmyUSBDevice& device, TProgModeHost& host) {
    TIdentifier(device, host, true).Run();
}

void HandleGotoCDC(TmyUSBDevice& d) {
    std::memset(d.TxUSBBuffer, 0, sizeof d.TxUSBBuffer);
    // Two bytes is the usual length, 0xF6 and the mode; the old form is the single byte 0xF9 and
    // shortens it to 1.
    int n = 2;
    QString line;
    switch (d.CDCmode()) {
    case CDC_OLD:
        d.TxUSBBuffer[0] = 0xF9;
        n = 1;
        line = QStringLiteral("Command: Switch to CDC ORVA mode");
        break;
    case CDC_ORVA:
        d.TxUSBBuffer[0] = 0xF6;
        d.TxUSBBuffer[1] = 0x00;
        line = QStringLiteral("Command: Switch to CDC ORVA mode");
        break;
    case CDC_SPI:
        d.TxUSBBuffer[0] = 0xF6;
        d.TxUSBBuffer[1] = 0x01;
        line = QStringLiteral("Command: Switch to CDC SPI mode");
        break;
    case CDC_UART:
        d.TxUSBBuffer[0] = 0xF6;
        d.TxUSBBuffer[1] = 0x02;
        line = QStringLiteral("Command: Switch to CDC UART mode");
        break;
    }
    d.WriteLogOut(line);
    TStatusUSB s = NO;
    // Nothing is read back, so the status reports only how the transfer itself went.
    d.TransferUSBThread(n, 0, 1000, 1000, s);
    d.SetCmdStatus(s);
}

// Makes a single attempt, unlike the two of HandleProgMode2 and HandleModuleInf. The result is
// lowered first and raised only by the identification, so a failed entry reports false.
void HandleProgMode(TmyUSBDevice& d, TProgModeHost& host) {
    SlowSpi(d);
    d.SetResult(false);
    host.ProgressStart();
    int position = 0;
    if (EnterAttempt(d, host, position)) {
        host.ProgressDone();
        if (d.Device().DType == 1)
            Clock().SleepMs(400);
        IdentifyModule(d, host);
    }
    FastSpi(d);
}

void HandleProgMode2(TmyUSBDevice& d, TProgModeHost& host) {
    SlowSpi(d);
    d.SetResult(false);
    host.ProgressStart();
    // Polling first spares a module that is already in programming mode the restart, and with it
    // the progress display and the settling time.
    const uint8_t status = ProgStatusPoll(d, 5, 4, 200, 200);
    d.SetModuleStatus(status);
    if (status == SpiStatusProgramming) {
        IdentifyModuleRFDetect(d, host);
    } else {
        int position = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A failed attempt goes on to the next one; after a successful entry the break keeps
            // the module from being restarted a second time.
            if (!EnterAttempt(d, host, position))
                continue;
            host.ProgressDone();
            SleepAfterEntry(d, 100);
            IdentifyModuleRFDetect(d, host);
            break;
        }
    }
    FastSpi(d);
}

void HandleModuleInf(TmyUSBDevice& d, TProgModeHost& host) {
    SlowSpi(d);
    d.SetResult(false);
    bool entered = false;
    // Entry is skipped when the stored status already says programming, and also while an RF
    // programmer is active. In the second case, without that status, the handler goes straight to
    // the final poll.
    if (d.ModuleStatus() != SpiStatusProgramming && !CurrentProject->RFProgrammer.Active) {
        host.ProgressStart();
        int position = 0;
        for (int attempt = 0; attempt < 2 && !entered; ++attempt)
            entered = EnterAttempt(d, host, position);
        if (entered)
            host.ProgressDone();
    }
    if (entered || d.ModuleStatus() == SpiStatusProgramming) {
        SleepAfterEntry(d, 100);
        IdentifyModule(d, host);
        // The mode is left even if the module was in it before the call, so a caller that still
        // needs programming mode has to enter it again.
        LeaveProgramming(d, 800);
    }
    FastSpi(d);
    // The identification may have stored programming status, so this poll after leaving brings it
    // up to date. Only a reply of 0 resets it; any other leaves the stored value alone.
    if (ProgStatusPoll(d, 4, 3, 200, 200) == 0)
        d.SetModuleStatus(0);
}

void HandleEndProg(TmyUSBDevice& d) {
    LeaveProgramming(d, 1000);
    if (!CurrentProject->RFProgrammer.Active)
        return;
    // With an active RF programmer the handler waits until both ready positions show programming
    // status. It gives up without an error after 50 polls, which is at least 500 ms.
    for (int i = 0; i < 50; ++i) {
        Clock().SleepMs(10);
        ProgStatusPoll(d, 64, 63, 200, 200);
        if (d.RxUSBBuffer[ReadyPositionA] == SpiStatusProgramming &&
            d.RxUSBBuffer[ReadyPositionB] == SpiStatusProgramming)
            break;
    }
}

void RegisterProgModeHandlers(TmyUSBDevice& device, TProgModeHost& host) {
    // This handler needs no host and runs with the flag false, on the device thread. The others
    // pass true because their progress, dialogs and project changes belong to the user-interface
    // thread.
    device.SetHandler(iUSB, CmdGotoCDC, false, [](TmyUSBDevice& d) { HandleGotoCDC(d); });
    device.SetHandler(iUSB, CmdProgMode, true, [&host](TmyUSBDevice& d) { HandleProgMode(d, host); });
    device.SetHandler(iUSB, CmdProgMode2, true, [&host](TmyUSBDevice& d) { HandleProgMode2(d, host); });
    device.SetHandler(iUSB, CmdModuleInf, true, [&host](TmyUSBDevice& d) { HandleModuleInf(d, host); });
    device.SetHandler(iUSB, CmdEndProg, true, [](TmyUSBDevice& d) { HandleEndProg(d); });
}

/*
 * Reads the state of a module stopped at a breakpoint into the shared DebugBuffers() images and
 * later lets the module run on. Data arrive one frame late: the bytes of a request come in the
 * reply to the next frame, so TReportPlan remembers the pending request and stores its data once
 * that next exchange succeeds, and a chain of requests closes with a frame that merely fetches.
 * DebugStop picks a full report or a short breakpoint read, and HandleSkip sends back the INFO and
 * COM images that the report left.
 */
#include "device/debugreport.h"

#include "common/messagesink.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/programmingtexts.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QScopeGuard>

#include <cstring>

namespace {

constexpr uint8_t CmdRead = 0xF0;
constexpr uint8_t CmdRAM = 0xF1;
constexpr uint8_t CmdEEPROM = 0xF2;
constexpr uint8_t CmdInfo = 0xF5;
constexpr uint8_t CmdInfoWrite = 0xF7;
constexpr uint8_t StatusDebug = 0x82;

// The top two bits decide: 0x40 to 0x7F announce data, so 0x63 does, while StatusDebug (0x82) does
// not.
bool AnnouncesData(uint8_t status) {
    return (status & 0xC0) == 0x40;
}

// Where the data of a debug request lands and which images it feeds.
enum class Target { None, RAM, EEPROM, Info, COM };
// Describes data still to come; with the default Kind of None, Store drops the bytes of the reply.
struct TRequest {
    Target Kind = Target::None;
    uint16_t Address = 0;
    int Length = 0;
};

// Callers must stop at the first false: a further exchange would clear DataError and hide the
// failure from DebugStop.
class TReportPlan {
public:
    TReportPlan(TmyUSBDevice& device, TDebugHost& host) : d(device), H(host), B(DebugBuffers()) {}

    // The read frame of 41 bytes; its data (the previous request's, or the COM buffer) go to dest.
    bool ReadFrame() {
        d.DLEN = 41;
        std::memset(d.TxDATA, 0, sizeof d.TxDATA);
        return Fetched(DebugExchange(d, H, CmdRead, true));
    }
    bool RAM(uint16_t address, uint8_t length) {
        Prepare(3);
        d.TxDATA[0] = uint8_t(address & 0xFF);
        d.TxDATA[1] = uint8_t(address >> 8);
        d.TxDATA[2] = length;
        return Fetched(DebugExchange(d, H, CmdRAM, false), {Target::RAM, address, length});
    }
    bool EEPROM(uint8_t address, uint8_t length) {
        Prepare(2);
        d.TxDATA[0] = address;
        d.TxDATA[1] = length;
        return Fetched(DebugExchange(d, H, CmdEEPROM, false), {Target::EEPROM, address, length});
    }
    bool Info() {
        // DLEN is fixed at 35 instead of following rxDLEN, so the request before this one must not
        // leave more than 35 bytes to fetch; both openings put a zero-length RAM request there.
        d.DLEN = 35;
        std::memset(d.TxDATA, 0, sizeof d.TxDATA);
        d.TxDATA[2] = 35;
        return Fetched(DebugExchange(d, H, CmdInfo, false), {Target::Info, 0, 35});
    }
    // The next fetch is the COM buffer (a read frame right at the stop).
    void ExpectCOM(uint16_t ramAddress) { FPending = {Target::COM, ramAddress, 41}; }
    // Where the next fetched data come from (a RAM request of length 0 only fetches).
    void StartRAMChain() { d.rxDLEN = 5; }

private:
    void Prepare(int n) {
        // The frame has to carry its own parameters and also bring in what the last reply
        // announced. With 41 bytes announced, a 3-byte RAM request goes out with DLEN 41, padded
        // with zeros.
        d.DLEN = std::max<uint8_t>(d.rxDLEN, uint8_t(n));
        std::memset(d.TxDATA, 0, sizeof d.TxDATA);
    }
    bool Fetched(bool ok, TRequest next = TRequest()) {
        if (!ok)
            return false;
        // The data follow two status bytes and belong to the previous request, so they are stored
        // before FPending is replaced.
        Store(FPending, d.RxUSBBuffer + 2);
        FPending = next;
        return true;
    }
    void StoreRAM(uint16_t address, const uint8_t* data, int length) {
        for (int i = 0; i < length; ++i) {
            const int a = address + i;
            int bank = 0, offset = 0;
            // Below 0x2000 an address splits into banks of 0x80 bytes. From 0x2000 on, blocks of
            // 80 bytes map to offset 0x20 of successive banks: 0x2259 lies 601 bytes in, 601 / 80
            // is 7 with remainder 41, so it is bank 7, offset 0x49.
            if (a < 0x2000) {
                bank = a / 0x80;
                offset = a % 0x80;
            } else {
                bank = (a - 0x2000) / 80;
                offset = 0x20 + (a - 0x2000) % 80;
            }
            if (bank < int(B.RAM.size()))
                B.RAM[bank][offset] = data[i];
        }
    }
    void Store(const TRequest& r, const uint8_t* data) {
        switch (r.Kind) {
        case Target::None:
            return;
        case Target::COM:
            std::memcpy(B.COM.data(), data, 41);
            StoreRAM(r.Address, data, 41);
            return;
        // The newer series delivers INFO in two parts, 35 bytes from 0x21E0 and 29 from 0x2203,
        // and the last 23 bytes of COM from 0x2259, behind the 41 of the read frame.
        case Target::RAM:
            StoreRAM(r.Address, data, std::min(r.Length, 59));
            // The length counts here because StartRM2x also sends a zero-length request at 0x0020,
            // whose reply must not overwrite INFO.
            if (r.Address == 0x0020 && r.Length == 35)
                std::memcpy(B.INFO.data(), data, 35);
            else if (r.Address == 0x21E0)
                std::memcpy(B.INFO.data(), data, 35);
            else if (r.Address == 0x2203)
                std::memcpy(B.INFO.data() + 0x23, data, 29);
            else if (r.Address == 0x2259)
                std::memcpy(B.COM.data() + 0x29, data, 23);
            return;
        case Target::EEPROM:
            // The image is chosen byte by byte, so a request may cross a border: 0x9F goes to
            // EEP[0x9F], 0xA0 to EEPAPP[0].
            for (int i = 0; i < r.Length && i < 59; ++i) {
                const int a = r.Address + i;
                if (a < 0xA0)
                    B.EEP[a] = data[i];
                else if (a < 0xC0)
                    B.EEPAPP[a - 0xA0] = data[i];
                else if (a < 0x100)
                    B.EEPOS[a - 0xC0] = data[i];
            }
            return;
        case Target::Info:
            DecodeModuleInfo(data, IsOriginalOSBuild);
            return;
        }
    }

    TmyUSBDevice& d;
    TDebugHost& H;
    TDebugBuffers& B;
    TRequest FPending;
};

// The project's module against the module that stopped. False (with its message) when they
// differ.
bool CheckModule(TDebugHost& host, bool compareOS) {
    // Needs the module data of this stop, so the Info reply must have been fetched before. Either
    // mismatch also switches automatic skipping off.
    if (ProjectMCU() != ModuleInfo.MCU) {
        ShowError(QStringLiteral("TR Module does not match the type selected in the project.\rCan not be "
                                 "debugged."),
                  480);
        host.ClearAutoSkip();
        return false;
    }
    if (compareOS && CurrentProject && CurrentProject->FModuleOS < SetupIDE.OS.size() &&
        QStringLiteral("OS ") + ModuleInfo.OS != SetupIDE.OS[CurrentProject->FModuleOS].Text) {
        ShowError(
            QStringLiteral("OS version of TR Module does not match the one selected in the project.\rCan "
                           "not be debugged."),
            480);
        host.ClearAutoSkip();
        return false;
    }
    return true;
}

// Steps 1 to 4 of the older report.
bool StartRM2x(TmyUSBDevice& d, TDebugHost& host, TReportPlan& plan) {
    // Has to come before the read frame, whose own reply already carries the COM bytes; they would
    // be dropped otherwise.
    plan.ExpectCOM(0x00A0);
    if (!plan.ReadFrame())
        return false;
    // A read frame leaves rxDLEN alone, so it may still hold an older count. Setting it to 5 gives
    // the next RAM request a DLEN of max(5, 3) = 5.
    plan.StartRAMChain();
    if (!plan.RAM(0x0020, 35) || !plan.RAM(0x0000, 0))
        return false;
    d.SetModuleStatus(StatusDebug);
    // Info only asks; the zero-length request after it brings the 35 bytes in for decoding, so
    // both must succeed before the module is shown or checked.
    if (!plan.Info() || !plan.RAM(0x0020, 0))
        return false;
    host.ShowModuleInfo();
    return CheckModule(host, true);
}

// Works like StartRM2x, with COM at 0x03A0 and INFO in two pieces. The OS is not compared, so a
// frame error or a different MCU ends it, but no OS mismatch.
bool StartRM4x(TmyUSBDevice& d, TDebugHost& host, TReportPlan& plan) {
    plan.ExpectCOM(0x03A0);
    if (!plan.ReadFrame())
        return false;
    plan.StartRAMChain();
    if (!plan.RAM(0x2259, 23) || !plan.RAM(0x21E0, 35) || !plan.RAM(0x2203, 29) || !plan.RAM(0x0000, 0))
        return false;
    if (!plan.Info() || !plan.RAM(0x0000, 0))
        return false;
    d.SetModuleStatus(StatusDebug);
    host.ShowModuleInfo();
    return CheckModule(host, false);
}

// The breakpoint of a newer module: its number and program address; false when the report ends
// here.
bool BreakpointRM4x(TmyUSBDevice& d, TDebugHost& host, TReportPlan& plan, bool shortForm) {
    // The full report reads the number again at its end; the short one has only this read to
    // learn which breakpoint stopped, whatever the OS.
    const bool reportsAddress = ModuleInfo.OS_B >= 0x34;
    if (!reportsAddress && !shortForm)
        return true;
    // The 32 bytes from 0x03E0 fill bank 7 from 0x60 to 0x7F, which holds the number and address
    // used below; the read frame fetches them.
    if (!plan.RAM(0x03E0, 32) || !plan.ReadFrame())
        return false;
    const auto& ram7 = DebugBuffers().RAM[7];
    d.DebugID = ram7[0x7C];
    // The stored value, low byte first, is one past the address: 0x12 at 0x6D and 0x35 at 0x6C
    // give 0x1234. A stored zero wraps to 0xFFFF.
    d.DebugAddr = uint16_t(ram7[0x6D] * 256 + ram7[0x6C] - 1);
    if (!reportsAddress)
        return true;
    // An address missing from the list shows the message but does not end the report by itself;
    // that depends on stop, which begins as true.
    bool stop = true;
    if (!host.BreakpointHit(d.DebugAddr, stop))
        ShowError(QStringLiteral("Application debugged in TR Module does not match the breakpoint list.\rCan "
                                 "not be debugged."),
                  480);
    const bool skipFlag =
        CurrentProject && (shortForm ? CurrentProject->FAutoSkipOutBreak : CurrentProject->FAutoSkipBreak);
    if (host.HasBreakpointTable() && skipFlag)
        host.ClearAutoSkip();
    return shortForm || stop;
}

// Offsets 0x70 to 0x7F are the same memory in every bank of these MCUs, so the reports read them
// through bank 0 and copy them up.
void CopyCommonRAM(TDebugBuffers& b, int lastBank) {
    for (int bank = 1; bank <= lastBank; ++bank)
        std::memcpy(b.RAM[bank].data() + 0x70, b.RAM[0].data() + 0x70, 16);
}

} // namespace

// The single instance starts zeroed and lives on between stops. The reports do not clear it first,
// so one cut short leaves new bytes beside old ones.
TDebugBuffers& DebugBuffers() {
    static TDebugBuffers buffers;
    return buffers;
}

void TDebugHost::ClearAutoSkip() {
    if (!CurrentProject)
        return;
    CurrentProject->FAutoSkipBreak = false;
    CurrentProject->FAutoSkipOutBreak = false;
    CurrentProject->Modifi();
}

// MCUUNKNOWN stands for a missing project or a type outside the table; DebugStop then reads no
// report and HandleSkip sends no frame.
TPICType ProjectMCU() {
    if (!CurrentProject || CurrentProject->FModuleType >= SetupIDE.TypeModule.size())
        return MCUUNKNOWN;
    return SetupIDE.TypeModule[CurrentProject->FModuleType].Procesor.PIC;
}

void ReadStatus64(TmyUSBDevice& d) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0x01;
    TStatusUSB s = NO;
    d.TransferUSBThread(64, 63, 200, 200, s);
}

void ReadStatus33(TmyUSBDevice& d) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0x01;
    TStatusUSB s = NO;
    d.TransferUSBThread(33, 32, 200, 200, s);
}

namespace {

// Steps 3 to 8 of the exchange on a reply whose last two statuses lie at positions last - 1, last.
bool CheckDebugReply(TmyUSBDevice& d, uint8_t command, bool read, const uint8_t* reply, bool crcsOk,
                     int last) {
    // Only frames that write are acknowledged, right behind the data: with DLEN 35 the CRCM status
    // is reply[38].
    bool ok = crcsOk && (read || reply[d.DLEN + 3] == SpiStatusCrcmOk);
    uint8_t s1 = reply[last - 1], s2 = reply[last];
    if (ok && command == CmdRead) {
        ok = reply[0] == d.ExpectedStatus && reply[1] == d.ExpectedStatus && s1 == StatusDebug &&
             s2 == StatusDebug;
    } else if (ok && command != CmdInfoWrite) {
        ok = s1 == s2;
        if (ok && !AnnouncesData(s1) && d.TxDATA[2] != 0) {
            ReadStatus33(d);
            s1 = d.RxUSBBuffer[30];
            s2 = d.RxUSBBuffer[31];
        }
        if (ok && AnnouncesData(s1)) {
            const int n = AnnouncedDataCount(s1);
            // Fewer bytes than requested are accepted, more are an error: 35 announced for a
            // request of 32 fails. The count becomes the minimum DLEN of the next request.
            if ((command == CmdRAM && n > d.TxDATA[2]) || (command == CmdEEPROM && n > d.TxDATA[1]))
                ok = false;
            else
                d.rxDLEN = uint8_t(n);
        }
    }
    if (!ok) {
        d.SetDataError(true);
        ReadStatus64(d);
        return false;
    }
    d.ExpectedStatus = s2;
    return true;
}

// Whether the device went away since the link failure count was taken.
bool LinkGoneSince(const TmyUSBDevice& d, unsigned linkFailures) {
    // The counter also catches a device that dropped out and is connected again, which Connect()
    // alone would miss.
    return d.LinkFailures() != linkFailures || !d.Connect();
}

int ProgressStepOf(TPICType mcu) {
    return mcu == PIC16F886 ? 5 : mcu == PIC16LF1938 ? 3 : 0;
}

} // namespace

bool DebugExchange(TmyUSBDevice& d, TDebugHost& host, uint8_t command, bool read) {
    d.ClearBuffers();
    if (const int step = ProgressStepOf(ProjectMCU()))
        host.ProgressStep(step);
    // At most 58 data bytes fit with the three header bytes, which puts the CRCM at index 61. DLEN
    // takes the capped value because CheckDebugReply finds the CRCM status by it.
    const int n = std::min<int>(d.DLEN, 58);
    d.DLEN = uint8_t(n);
    d.PTYPE = uint8_t(read ? n : n | SpiWriteBit);
    d.TxUSBBuffer[0] = 0x01;
    d.TxUSBBuffer[1] = command;
    d.TxUSBBuffer[2] = d.PTYPE;
    std::memcpy(d.TxUSBBuffer + 3, d.TxDATA, size_t(n));
    d.TxUSBBuffer[n + 3] = d.CalcCRCM();
    d.SetDataError(false);
    TStatusUSB s = NO;
    d.TransferUSBThread(64, 63, 200, 200, s);
    return CheckDebugReply(d, command, read, d.RxUSBBuffer, d.CheckCRCS(), 62);
}

bool DebugExchange64(TmyUSBDevice& d, TDebugHost& host, uint8_t command, bool read) {
    d.ClearBuffers();
    if (const int step = ProgressStepOf(ProjectMCU()))
        host.ProgressStep(step);
    d.DLEN = 64;
    d.PTYPE = uint8_t(read ? 64 : 64 | SpiWriteBit);
    std::memset(d.TxUSBBuffer64, 0, sizeof d.TxUSBBuffer64);
    std::memset(d.RxUSBBuffer64, 0, sizeof d.RxUSBBuffer64);
    d.TxUSBBuffer64[0] = 0x01;
    d.TxUSBBuffer64[1] = command;
    d.TxUSBBuffer64[2] = d.PTYPE;
    std::memcpy(d.TxUSBBuffer64 + 3, d.TxDATA, 64);
    d.TxUSBBuffer64[67] = d.CalcCRCM64();
    d.SetDataError(false);
    TStatusUSB s = NO;
    // The frame has 3 + 64 + 1 = 68 bytes. This packet takes indices 0 to 34; the second opens
    // with its own 0x01 and goes on from index 35, including the CRCM at 67.
    std::memcpy(d.TxUSBBuffer, d.TxUSBBuffer64, 35);
    d.TransferUSBThread(35, 34, 200, 200, s);
    // The first part of the reply must be saved before ClearBuffers and the second transfer reuse
    // RxUSBBuffer.
    std::memcpy(d.RxUSBBuffer64, d.RxUSBBuffer, 34);
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0x01;
    std::memcpy(d.TxUSBBuffer + 1, d.TxUSBBuffer64 + 35, 35);
    d.TransferUSBThread(37, 36, 200, 200, s);
    std::memcpy(d.RxUSBBuffer64 + 34, d.RxUSBBuffer, 36);
    return CheckDebugReply(d, command, read, d.RxUSBBuffer64, d.CheckCRCS64(), 68);
}

bool ReadDebugReportRM2x(TmyUSBDevice& d, TDebugHost& host) {
    TReportPlan plan(d, host);
    if (!StartRM2x(d, host, plan))
        return false;
    // The list leaves out what StartRM2x has already stored: 0x0020 to 0x0042 and 0x00A0 to
    // 0x00C8.
    const std::pair<uint16_t, uint8_t> ram[] = {{0x0100, 41}, {0x0129, 41}, {0x0152, 30}, {0x0000, 32},
                                                {0x0043, 41}, {0x006C, 18}, {0x0080, 32}, {0x00C9, 39},
                                                {0x0180, 41}, {0x01A9, 41}, {0x01D2, 30}};
    for (const auto& [address, length] : ram)
        if (!plan.RAM(address, length))
            return false;
    // The counter is an int because it must reach 0x100 to end the loop; a uint8_t would wrap from
    // 0xE0 to 0.
    for (int a = 0; a < 0x100; a += 0x20)
        if (!plan.EEPROM(uint8_t(a), 32))
            return false;
    if (!plan.RAM(0x0000, 0))
        return false;
    TDebugBuffers& b = DebugBuffers();
    std::memcpy(b.RF.data(), b.RAM[2].data() + 0x10, 64);
    std::memcpy(b.AUX.data(), b.RAM[3].data() + 0x40, 32);
    std::memcpy(b.RAMUser.data(), b.RAM[3].data() + 0x10, 40);
    CopyCommonRAM(b, 3);
    // No request covers 0x01F8, so this byte is there only through the copy of the common RAM
    // above.
    d.DebugID = b.RAM[3][0x78];
    host.ShowWatchdogPrescaled(b.RAM[1][0x01], b.RAM[2][0x05]);
    host.ShowBuffers();
    return true;
}

bool ReadDebugReportRM4x(TmyUSBDevice& d, TDebugHost& host) {
    TReportPlan plan(d, host);
    if (!StartRM4x(d, host, plan) || !BreakpointRM4x(d, host, plan, false))
        return false;
    if (!plan.RAM(0x000C, 50) || !plan.RAM(0x003E, 50) || !plan.RAM(0x0070, 16))
        return false;
    for (int bank = 1; bank <= 8; ++bank)
        if (!plan.RAM(uint16_t(bank * 0x80 + 0x0C), 50) || !plan.RAM(uint16_t(bank * 0x80 + 0x3E), 50))
            return false;
    for (int bank = 9; bank <= 12; ++bank)
        if (!plan.RAM(uint16_t(bank * 0x80 + 0x20), 50) || !plan.RAM(uint16_t(bank * 0x80 + 0x52), 30))
            return false;
    for (int a = 0; a < 0x100; a += 0x20)
        if (!plan.EEPROM(uint8_t(a), 32))
            return false;
    if (!plan.ReadFrame())
        return false;
    TDebugBuffers& b = DebugBuffers();
    CopyCommonRAM(b, 12);
    std::memcpy(b.RF.data(), b.RAM[9].data() + 0x20, 80);
    std::memcpy(b.RF.data() + 80, b.RAM[10].data() + 0x20, 48);
    std::memcpy(b.AUX.data(), b.RAM[8].data() + 0x20, 64);
    std::memcpy(b.RAMUser.data(), b.RAM[11].data() + 0x40, 48);
    std::memcpy(b.RAMUser.data() + 48, b.RAM[12].data() + 0x20, 48);
    // The loop over banks 1 to 8 has read banks 6 and 7 again; the COM and INFO bytes taken at the
    // start of the report replace offsets 0x20 to 0x5F.
    std::memcpy(b.RAM[7].data() + 0x20, b.COM.data(), 64);
    std::memcpy(b.RAM[6].data() + 0x20, b.INFO.data(), 64);
    d.DebugID = b.RAM[7][0x7C];
    host.ShowWatchdog(b.RAM[1][0x17]);
    host.ShowBuffers();
    return true;
}

bool ReadBreakInfoRM2x(TmyUSBDevice& d, TDebugHost& host) {
    TReportPlan plan(d, host);
    if (!StartRM2x(d, host, plan) || !plan.RAM(0x006C, 18) || !plan.RAM(0x0000, 0))
        return false;
    // The short form makes no copy of the common RAM, so the number is taken from bank 0, where
    // the 18 bytes from 0x6C reach 0x7D.
    d.DebugID = DebugBuffers().RAM[0][0x78];
    return true;
}

bool ReadBreakInfoRM4x(TmyUSBDevice& d, TDebugHost& host) {
    TReportPlan plan(d, host);
    return StartRM4x(d, host, plan) && BreakpointRM4x(d, host, plan, true);
}

bool DebugStop(TmyUSBDevice& d, TDebugHost& host) {
    host.SetBusyCursor(true);
    host.SetStatusImage(3);
    // The default cursor comes back however the report ends.
    const auto cursor = qScopeGuard([&host] { host.SetBusyCursor(false); });
    // Taken before the report, because a failed module check clears the flag on the way.
    const bool outBreak = CurrentProject && CurrentProject->FAutoSkipOutBreak;
    if (!outBreak)
        host.SwitchLayoutToDebug();
    d.SetDataError(false);
    const unsigned linkFailures = d.LinkFailures();
    // The results of the reports are not needed: a mismatch has shown its own message, and a
    // failed frame leaves DataError set.
    switch (ProjectMCU()) {
    case PIC16F886:
        outBreak ? ReadBreakInfoRM2x(d, host) : ReadDebugReportRM2x(d, host);
        break;
    case PIC16LF1938:
        outBreak ? ReadBreakInfoRM4x(d, host) : ReadDebugReportRM4x(d, host);
        break;
    default:
        break;
    }
    // A programmer unplugged during the read fails its frames too: that, not a checksum, is the
    // cause, and no stop was read.
    const bool lost = d.DataError() && LinkGoneSince(d, linkFailures);
    if (d.DataError()) {
        if (lost)
            ShowError(progtext::kDeviceLost, 380);
        else
            ShowError(QStringLiteral("SPI CRCS error."), 350, QStringLiteral("SPI Communication Error"));
        host.SetupDebugBuffers();
    }
    return !lost;
}

void HandleSkip(TmyUSBDevice& d, TDebugHost& host) {
    const unsigned linkFailures = d.LinkFailures();
    d.ClearBuffers();
    std::memset(d.TxDATA, 0, sizeof d.TxDATA);
    const TDebugBuffers& b = DebugBuffers();
    TStatusUSB status = NO;
    const TPICType mcu = ProjectMCU();
    // INFO goes back before COM in both branches, 35 bytes of it on the older series and 64 on the
    // newer.
    if (mcu == PIC16F886) {
        d.DLEN = 35;
        std::memcpy(d.TxDATA, b.INFO.data(), 35);
        DebugExchange(d, host, CmdInfoWrite, false);
        d.ClearBuffers();
        // The COM frame goes in the debug exchange's whole packet (64 written, 63 read).
        d.SendFrame(0x01, CmdRead, 0xA3, b.COM.data(), 200, 200, status, 64 - (35 + 5));
    } else if (mcu == PIC16LF1938) {
        std::memcpy(d.TxDATA, b.INFO.data(), 64);
        DebugExchange64(d, host, CmdInfoWrite, false);
        d.ClearBuffers();
        // As the 64-byte debug exchange: the second packet 37 written, 36 read.
        d.SendFrame(0x01, CmdRead, 0xC0, b.COM.data(), 200, 200, status, 2);
    }
    const QString id = QString::number(d.DebugID);
    const TProject* p = CurrentProject;
    // Unplugged on the way, the module was told nothing: say so instead of logging the skip.
    if (LinkGoneSince(d, linkFailures))
        ShowError(progtext::kDeviceLost, 380);
    else if (p && p->FAutoSkipOutBreak)
        host.AddLog(QStringLiteral("Command: Auto Skip Breakpoint ") + id +
                    QStringLiteral(" - no Debug data read"));
    else if (p && p->FAutoSkipBreak)
        host.AddLog(QStringLiteral("Command: Auto Skip Breakpoint ") + id);
    else
        host.AddLog(QStringLiteral("Command: Skip Breakpoint ") + id);
    host.SetMainCaptionEdit();
    host.UpdateTermSendButton();
    host.SwitchLayoutToEdit();
    // The module left its stop: the next status 130 the check sees is a new stop.
    d.DebugSeen = false;
    d.SetCmdStatus(status);
}

void RegisterDebugHandlers(TmyUSBDevice& d, TDebugHost* host) {
    // Static because the handler keeps the bare pointer after this function has returned.
    static TDebugHost defaultHost;
    TDebugHost* h = host ? host : &defaultHost;
    d.SetHandler(iUSB, CmdSkip, true, [h](TmyUSBDevice& device) { HandleSkip(device, *h); });
}

/*
 * Writes the plugin, flash and EEPROM images into a module in programming mode and can read flash
 * and EEPROM back for comparison. The handlers turn table entries into frames and pass them to
 * TUploader, which sends a frame, looks for its acknowledgement and waits until the module is
 * ready for the next one. A frame that fails ends the handler, so the read-back starts only after
 * a complete upload. The outcome travels in the device's ResultLoad: it starts as LOAD_OK and is
 * overwritten on a break or failure.
 */
#include "device/moduleupload.h"

#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/progframe.h"
#include "device/spiframe.h"
#include "image/hexdata.h"
#include "image/plugindata.h"
#include "platform/clock.h"
#include "state/project.h"

#include <functional>
#include <utility>

namespace {

constexpr uint8_t kCmdWriteFlash = 0xF6;  // Flash and the external EEPROM
constexpr uint8_t kCmdWriteEeprom = 0xF3; // internal EEPROM
constexpr uint8_t kCmdWritePlugin = 0xF9;
constexpr uint8_t kCmdReadFlash = 0xFC;
constexpr uint8_t kCmdReadEeprom = 0xF2;
constexpr uint8_t kCmdReadExtEeprom = 0xF6;
constexpr int kExtEepromBase = 0x200; // word address of the first external EEPROM byte
constexpr int kPauseAfterFirstFlashPacket = 200;
constexpr int kPauseAfterModeClear = 500;
constexpr uint8_t kMinOSFlashVerify = 50;
constexpr uint8_t kMinOSEepromVerify = 55;
constexpr uint8_t kMinOSModeClearTarget = 55;
constexpr uint8_t kModeClearTarget = 0x9F;

enum class TSent { Ok, Stop };

// What one upload packet needs: the frame and where its acknowledgement lies.
struct TUploadFrame {
    uint8_t Cmd = 0;
    const uint8_t* Data = nullptr;
    // Payload length without the write bit. It also places the acknowledgement, so 34 payload
    // bytes are acknowledged at RxUSBBuffer[37].
    int N = 0;
    int W = 64, R = 64;
    int WriteTimeoutMs = 500, ReadTimeoutMs = 800;
    bool AdvanceWizard = false;
};

class TUploader {
public:
    TUploader(TmyUSBDevice& device, TProgModeHost& host) : d(device), FHost(host) {}

    // Must run before the first Send: Send writes ResultLoad only when it fails, so a full upload
    // keeps the LOAD_OK stored here.
    void Start() {
        FHost.ProgressShow();
        d.SetResultLoad(LOAD_OK);
    }

    // Sends one packet with its second try and the ready poll; Stop ends the upload with ResultLoad
    // set (break, no acknowledgement, module not ready). A break that came while the previous
    // packet was finished sends nothing more.
    TSent Send(const TUploadFrame& f) {
        if (d.TakeBreak())
            return Fail(LOAD_BREAK);
        const uint8_t ptype = static_cast<uint8_t>(f.N | SpiWriteBit);
        if (!BuildProgFrame(d, UsbCmdSpiProg, f.Cmd, ptype, f.Data, f.N))
            return Fail(LOAD_ERROR);
        bool acknowledged = false;
        // The frame is built once and exchanged at most twice. The break is looked at before the
        // acknowledgement, so a packet the module accepted still ends as LOAD_BREAK when a break
        // arrived during its exchange.
        for (int attempt = 0; attempt < 2 && !acknowledged; ++attempt) {
            ExchangeProgFrame(d, f.W, f.R, f.WriteTimeoutMs, f.ReadTimeoutMs);
            if (d.TakeBreak())
                return Fail(LOAD_BREAK);
            acknowledged = d.RxUSBBuffer[f.N + 3] == SpiStatusCrcmOk;
        }
        if (!acknowledged)
            return Fail(LOAD_ERROR);
        // Progress moves after the acknowledgement, so a packet that needed its second try counts
        // once.
        FHost.ProgressStep();
        if (f.AdvanceWizard)
            FHost.UpgradeOSProgressStep();
        FHost.ProcessMessages();
        SleepForSlowProgrammer(d);
        if (!WaitModuleReady(d))
            return Fail(LOAD_ERROR);
        return TSent::Ok;
    }

    TmyUSBDevice& d;
    TProgModeHost& FHost;

private:
    TSent Fail(TStatusLoad result) {
        d.SetResultLoad(result);
        return TSent::Stop;
    }
};

// Read-back needs the project's flag, a high enough OS, the RF programmer switched off and this
// one MCU. With OS_B at 52, flash (minimum 50) may be verified but EEPROM (minimum 55) may not.
bool VerificationAllowed(bool projectFlag, uint8_t minOS) {
    return projectFlag && ModuleInfo.OS_B >= minOS && !CurrentProject->RFProgrammer.Active &&
           ModuleInfo.MCU == PIC16LF1938;
}

bool NewerSeries() {
    return ModuleInfo.MType > 7;
}

// Turns the packet's word address into an offset from the start of the external EEPROM: 0x240
// becomes 0x40.
int ExtEepromAddress(const THexPacket& p) {
    return PacketAddress(p) - kExtEepromBase;
}

// Goes through all packets even after a mismatch or a missing answer. LOAD_OK is set only before
// the loop, so a failure found early is not wiped out by later packets that match.
void VerifyFlash(TmyUSBDevice& d, TProgModeHost& host) {
    const int count = HexData.countAppPacket;
    host.ProgressRange(0, count + 1);
    host.ProgressShow();
    SleepForSlowProgrammer(d);
    d.SetResultLoad(LOAD_OK);
    for (int i = 0; i < count; ++i) {
        if (d.TakeBreak()) {
            d.SetResultLoad(LOAD_BREAK);
            return;
        }
        const THexPacket& p = HexData.appData[i];
        const int n = RequestProgBlock(d, kCmdReadFlash, p[1], p[2], 20, 19, 200, 200, 17);
        if (d.TakeBreak()) {
            d.SetResultLoad(LOAD_BREAK);
            return;
        }
        if (n < 0) {
            d.SetResultLoad(LOAD_ERROR);
            continue;
        }
        ReadProgBlockData(d, n);
        if (d.TakeBreak()) {
            d.SetResultLoad(LOAD_BREAK);
            return;
        }
        // The module answers one byte per program word: the XOR of its two bytes.
        for (int k = 0; k < kFlashWordsPerPacket; ++k) {
            // For a word stored as 0x28 and 0x05 the module must answer 0x2D. The answers start at
            // index 2 of the reply, in word order.
            if ((p[kFlashDataFirst + 2 * k] ^ p[kFlashDataFirst + 1 + 2 * k]) != d.RxUSBBuffer[k + 2]) {
                d.SetResultLoad(LOAD_CRC_ERROR);
                // Leaves only the comparison of this packet; the next packet is still read.
                break;
            }
        }
        host.ProgressStep();
        SleepForSlowProgrammer(d);
        host.ProcessMessages();
    }
}

// The read-back of the internal or external EEPROM: every packet with data, two attempts each.
struct TEepromVerify {
    const TDataHex* Table = nullptr;
    int Count = 0;
    bool External = false;
};

// Does not store LOAD_OK itself but relies on the value left by the upload. A block that gets no
// answer is recorded as LOAD_ERROR and the next packet follows, while a CRC error or a second
// mismatch ends the read-back.
void VerifyEeprom(TmyUSBDevice& d, TProgModeHost& host, const TEepromVerify& v) {
    host.ProgressRange(0, v.Count);
    host.ProgressShow();
    const bool newer = NewerSeries();
    for (int i = 0; i < v.Count; ++i) {
        const THexPacket& p = (*v.Table)[i];
        const int n = p[0];
        if (n == 0)
            continue;
        // Internal packets hold count and offset before the data; external ones have a two-byte
        // address there, so their data starts one byte later.
        const int first = v.External ? 3 : 2;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (d.TakeBreak()) {
                d.SetResultLoad(LOAD_BREAK);
                return;
            }
            int announced;
            if (v.External) {
                const int a = ExtEepromAddress(p);
                // Read requests address blocks above a fixed base. Offset 0x40 gives 0x402 in the
                // newer series (32-byte blocks) and 0x804 otherwise (16-byte blocks); the low byte
                // is sent first.
                const int addr = newer ? (a >> 5) + 0x400 : (a >> 4) + 0x800;
                announced = RequestProgBlock(d, kCmdReadExtEeprom, static_cast<uint8_t>(addr & 0xFF),
                                             static_cast<uint8_t>(addr >> 8), 32, 31, 200, 200, 30);
                if (d.TakeBreak()) {
                    d.SetResultLoad(LOAD_BREAK);
                    return;
                }
            } else {
                announced =
                    RequestProgBlock(d, kCmdReadEeprom, p[1], static_cast<uint8_t>(n), 32, 31, 800, 800, 30);
            }
            if (announced < 0) {
                d.SetResultLoad(LOAD_ERROR);
                break;
            }
            host.ProgressStep();
            host.ProcessMessages();
            const bool crcsOk = ReadProgBlockData(d, announced);
            if (!v.External && d.TakeBreak()) {
                d.SetResultLoad(LOAD_BREAK);
                return;
            }
            // The second attempt is for data that differs; a reply with a bad checksum ends the
            // read-back at once.
            if (!crcsOk) {
                d.SetResultLoad(LOAD_CRC_ERROR);
                return;
            }
            bool same = true;
            for (int k = 0; k < n && same; ++k)
                same = d.RxUSBBuffer[k + 2] == p[first + k];
            if (same)
                break;
            if (attempt == 1) {
                d.SetResultLoad(LOAD_CRC_ERROR);
                return;
            }
        }
    }
}

} // namespace

void HandleLoadPlugin(TmyUSBDevice& d, TProgModeHost& host) {
    if (d.ClearModeRAKT()) {
        // Dropped before the frame goes out, so one request clears the mode once and the next
        // plugin upload does not repeat it.
        d.SetClearModeRAKT(false);
        // Laid out like an internal EEPROM upload: offset, count, data. It writes a single zero
        // byte, at offset 0x00 for OS_B 54 and at 0x9F for OS_B 55. The 0x83 below is the count of
        // 3 with the write bit.
        const uint8_t clear[3] = {
            static_cast<uint8_t>(ModuleInfo.OS_B < kMinOSModeClearTarget ? 0x00 : kModeClearTarget), 0x01,
            0x00};
        BuildProgFrame(d, UsbCmdSpi, kCmdWriteEeprom, 0x83, clear, 3);
        ExchangeProgFrame(d, 9, 8, 200, 800);
        Clock().SleepMs(kPauseAfterModeClear);
    }
    TUploader up(d, host);
    up.Start();
    // Both limits matter: pluginPacket is the number of loaded records, kPluginRecordCount the
    // size of the table.
    for (int i = 0; i < PluginData.pluginPacket && i < kPluginRecordCount; ++i) {
        const TPluginRecord& r = PluginData.pluginData[i];
        if (r[0] == 0)
            continue;
        TUploadFrame f;
        f.Cmd = kCmdWritePlugin;
        // Byte 0 of a record is its length and is not sent; the payload starts behind it.
        f.Data = r.data() + 1;
        f.N = r[0];
        f.AdvanceWizard = true;
        if (up.Send(f) == TSent::Stop)
            return;
    }
}

void HandleLoadApp(TmyUSBDevice& d, TProgModeHost& host) {
    TUploader up(d, host);
    up.Start();
    for (int i = 0; i < HexData.countAppPacket && i < kHexPacketCount; ++i) {
        const THexPacket& p = HexData.appData[i];
        if (p[0] != 0) {
            TUploadFrame f;
            f.Cmd = kCmdWriteFlash;
            f.Data = p.data() + 1;
            // The two address bytes in front of the data are part of the payload, so 32 data bytes
            // make N 34.
            f.N = p[0] + 2;
            if (up.Send(f) == TSent::Stop)
                return;
        }
        // Tied to index 0, not to the first frame sent: the pause is made even if that packet was
        // empty.
        if (i == 0)
            Clock().SleepMs(kPauseAfterFirstFlashPacket);
    }
    if (VerificationAllowed(CurrentProject->FFLASHVerification, kMinOSFlashVerify))
        VerifyFlash(d, host);
}

namespace {

// Uploads the packets of an EEPROM table: each frame is a two-byte address, then the packet's
// bytes (count in byte 0, data from dataFirst); then the read-back when allowed.
void LoadEepromTable(TmyUSBDevice& d, TProgModeHost& host, const TEepromVerify& v, uint8_t cmd, int dataFirst,
                     bool verify,
                     const std::function<std::pair<uint8_t, uint8_t>(const THexPacket&)>& address) {
    TUploader up(d, host);
    up.Start();
    for (int i = 0; i < v.Count && i < kHexPacketCount; ++i) {
        const THexPacket& p = (*v.Table)[i];
        const int n = p[0];
        if (n == 0)
            continue;
        const auto [a0, a1] = address(p);
        // Lives until Send returns, which covers both tries of the frame. The loop below stops at
        // the end of the source packet, so an oversized count leaves zeros in the rest.
        uint8_t data[kHexPacketSize + 1] = {a0, a1};
        for (int k = 0; k < n && dataFirst + k < kHexPacketSize; ++k)
            data[2 + k] = p[dataFirst + k];
        TUploadFrame f;
        f.Cmd = cmd;
        f.Data = data;
        f.N = n + 2;
        f.W = 60;
        f.WriteTimeoutMs = 200;
        if (up.Send(f) == TSent::Stop)
            return;
    }
    if (verify)
        VerifyEeprom(d, host, v);
}

} // namespace

// A packet with count 4 and offset 0x10 goes out as 0x10, 0x04 and the four bytes, so N is 6.
void HandleLoadEEP(TmyUSBDevice& d, TProgModeHost& host) {
    // Offset and count, then the bytes.
    LoadEepromTable(d, host, {&HexData.eepromData, HexData.countEEPacket, false}, kCmdWriteEeprom, 2,
                    VerificationAllowed(CurrentProject->FEEPROMVerification, kMinOSEepromVerify),
                    [](const THexPacket& p) { return std::pair<uint8_t, uint8_t>(p[1], p[0]); });
}

void HandleLoadEEEP(TmyUSBDevice& d, TProgModeHost& host) {
    // The block address (a byte offset, or in the newer series a 32-byte block number), then the bytes.
    const bool newer = NewerSeries();
    LoadEepromTable(d, host, {&HexData.eeepromData, HexData.countEEEPacket, true}, kCmdWriteFlash, 3,
                    VerificationAllowed(CurrentProject->FEEEPROMVerification, kMinOSEepromVerify),
                    [newer](const THexPacket& p) {
                        // Offset 0x40 is sent as 0x02, 0x00 in the newer series and as 0x40, 0x00
                        // otherwise. The bases that VerifyEeprom adds belong to read requests and
                        // are not used here.
                        const int a = ExtEepromAddress(p);
                        const int block = newer ? a >> 5 : a;
                        return std::pair<uint8_t, uint8_t>(static_cast<uint8_t>(block & 0xFF),
                                                           static_cast<uint8_t>(block >> 8));
                    });
}

// The true flag has RunCommand pass these handlers through Synchronize. The device thread is
// blocked meanwhile, so the handlers have the link and the packet buffers to themselves.
void RegisterUploadHandlers(TmyUSBDevice& device, TProgModeHost& host) {
    device.SetHandler(iUSB, CmdLoadPlugin, true, [&host](TmyUSBDevice& d) { HandleLoadPlugin(d, host); });
    device.SetHandler(iUSB, CmdLoadApp, true, [&host](TmyUSBDevice& d) { HandleLoadApp(d, host); });
    device.SetHandler(iUSB, CmdLoadEEP, true, [&host](TmyUSBDevice& d) { HandleLoadEEP(d, host); });
    device.SetHandler(iUSB, CmdLoadEEEP, true, [&host](TmyUSBDevice& d) { HandleLoadEEEP(d, host); });
}

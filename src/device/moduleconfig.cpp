/*
 * Reads and writes a module's configuration, passwords and identity blocks in programming mode,
 * one handler per command. A handler first sets the load result to LOAD_OK; the steps after it
 * only replace that with an error, so the last value set is the outcome. Writes are described by a
 * TWrite and sent by WriteFrame, while reads leave their block in RxUSBBuffer from offset 2.
 * Values come from and go to SetupIDE.Config and CurrentProject. ModuleInfo.OS_B selects the
 * EEPROM targets, so it must describe the connected module before a handler runs.
 */
#include "device/moduleconfig.h"

#include "common/configimage.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/progframe.h"
#include "device/spiframe.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

#include <vector>

namespace {

constexpr uint8_t kCmdWriteFlash = 0xF6;
constexpr uint8_t kCmdWriteEeprom = 0xF3;
constexpr uint8_t kCmdReadFlash = 0xFC;
constexpr uint8_t kCmdReadEeprom = 0xF2;
constexpr uint8_t kRetlw = 0x34; // high byte of the return-literal word that holds a byte
constexpr uint8_t kTableLow = 0xC0, kTableHigh = 0x37;
constexpr uint8_t kTable2Low = 0xD0;
constexpr uint8_t kMidProtection = 0xE0;
constexpr uint8_t kRecordLow = 0x00, kRecordHigh = 0x09; // identity / access password record
constexpr uint8_t kRecordEnd = 0x57;
constexpr int kPauseBetweenTableFrames = 200;
constexpr uint8_t kErasedInTable = 0xF4; // a blank word (0x3FFF) read back through the XOR

// 0x40 itself still counts as older; the newer layout starts at 0x41.
bool NewerOS() {
    return ModuleInfo.OS_B > 0x40;
}
// On older systems the EEPROM targets are 0xD0 plus the index in DataE: 0xD7 for byte 7, 0xDB for
// byte 11. Newer ones keep just these two, byte 11 at 0xC0 and byte 7 at 0xC1. The write targets
// and TargetDataERead must stay in step, or a read-back mixes up the bytes.
uint8_t TargetDataE7() {
    return NewerOS() ? 0xC1 : 0xD7;
}
uint8_t TargetDataE11() {
    return NewerOS() ? 0xC0 : 0xDB;
}
uint8_t TargetDataERead() {
    return NewerOS() ? 0xC0 : 0xD0;
}

// Selects how WriteFrame waits after a write: WaitModuleReady with PollReadLength, or
// ModuleReadyAfterWrite, which does not use that length.
enum class TAfter { ReadyPoll, ReadyCheck };

// One write for WriteFrame. Data starts with two bytes of address, or of target and count, and the
// payload follows; the lengths and timeouts go to ExchangeProgFrame as they are.
struct TWrite {
    uint8_t UsbCmd = UsbCmdSpiProg;
    uint8_t Cmd = 0;
    std::vector<uint8_t> Data;
    int W = 60, R = 64, WriteTimeoutMs = 200, ReadTimeoutMs = 800;
    bool Progress = false;
    TAfter After = TAfter::ReadyPoll;
    int PollReadLength = 64;
    // A frame that was not acknowledged still goes on to its ready check.
    bool CheckEvenIfUnacknowledged = false;
};

// Keeps the frame data out of the packet log while a password frame is on the wire.
class TMaskPackets {
public:
    // The destructor switches masking off outright instead of restoring an earlier state, so two
    // of these must not be nested.
    explicit TMaskPackets(TmyUSBDevice& device) : FDevice(device) { FDevice.SetMaskPacketData(true); }
    ~TMaskPackets() { FDevice.SetMaskPacketData(false); }

private:
    TmyUSBDevice& FDevice;
};

// Writes one frame with its second try and its ready poll or check. False ends the handler.
bool WriteFrame(TmyUSBDevice& d, TProgModeHost* host, const TWrite& w) {
    const int n = static_cast<int>(w.Data.size());
    if (!BuildProgFrame(d, w.UsbCmd, w.Cmd, static_cast<uint8_t>(n | SpiWriteBit), w.Data.data(), n)) {
        d.SetResultLoad(LOAD_ERROR);
        return false;
    }
    bool acknowledged = false;
    for (int attempt = 0; attempt < 2 && !acknowledged; ++attempt) {
        ExchangeProgFrame(d, w.W, w.R, w.WriteTimeoutMs, w.ReadTimeoutMs);
        // The status byte follows the data, so its place depends on the length: a table frame has
        // 2 + 32 = 34 data bytes and its status at index 37, a one-byte EEPROM frame has 3 and its
        // status at index 6.
        acknowledged = d.RxUSBBuffer[n + 3] == SpiStatusCrcmOk;
    }
    if (acknowledged) {
        SleepForSlowProgrammer(d);
        if (w.Progress && host)
            host->ProgressStep();
    } else {
        // This error stays even if the ready check below passes. True from this function therefore
        // means the module is ready, not that the frame was acknowledged; the load result tells
        // that.
        d.SetResultLoad(LOAD_ERROR);
        if (!w.CheckEvenIfUnacknowledged)
            return false;
    }
    const bool ready =
        w.After == TAfter::ReadyPoll ? WaitModuleReady(d, w.PollReadLength) : ModuleReadyAfterWrite(d);
    if (!ready) {
        d.SetResultLoad(LOAD_ERROR);
        return false;
    }
    return true;
}

// Packs 16 configuration bytes as 16 flash words, low byte first, each with the return-literal
// high byte. Sixteen words are 0x10 addresses, so the half from index 0 goes to 0xC0 and the half
// from index 16 to 0xD0.
TWrite TableFrame(uint8_t low, int first) {
    const auto& dataF = SetupIDE.Config.DataF;
    TWrite w;
    w.Cmd = kCmdWriteFlash;
    w.Data = {low, kTableHigh};
    for (int i = first; i < first + 16; ++i) {
        w.Data.push_back(dataF[i]);
        w.Data.push_back(kRetlw);
    }
    w.W = 64;
    w.WriteTimeoutMs = 500;
    w.Progress = true;
    return w;
}

// The count sent to the module is a single byte and must match the number of bytes that follow it.
TWrite EepromFrame(uint8_t target, const uint8_t* bytes, int count) {
    TWrite w;
    w.Cmd = kCmdWriteEeprom;
    w.Data = {target, static_cast<uint8_t>(count)};
    w.Data.insert(w.Data.end(), bytes, bytes + count);
    return w;
}

// The 0x0900 record: payload, zeros up to 33 bytes, the end mark.
TWrite RecordFrame(const uint8_t* payload, int n) {
    TWrite w;
    w.Cmd = kCmdWriteFlash;
    w.Data = {kRecordLow, kRecordHigh};
    w.Data.insert(w.Data.end(), payload, payload + n);
    // The fixed size keeps the end mark at the same place for every payload: 2 + 33 + 1 = 36 bytes
    // in all. A payload over 33 bytes would be cut here.
    w.Data.resize(2 + 33, 0);
    w.Data.push_back(kRecordEnd);
    return w;
}

// Refusal and damage are kept apart because HandleSendCnfgR reports them as LOAD_ERROR and
// LOAD_CRC_ERROR; the other readers turn both into LOAD_ERROR.
enum class TBlockRead : uint8_t { NotAccepted, CrcsError, Ok };

// Reads a block of the internal EEPROM (target, count) into RxUSBBuffer.
TBlockRead ReadEepromBlock(TmyUSBDevice& d, uint8_t target, uint8_t count, int timeoutMs) {
    const int n = RequestProgBlock(d, kCmdReadEeprom, target, count, 32, 31, timeoutMs, timeoutMs, 30);
    if (n < 0)
        return TBlockRead::NotAccepted;
    return ReadProgBlockData(d, n) ? TBlockRead::Ok : TBlockRead::CrcsError;
}

void BeginRead(TmyUSBDevice& d) {
    d.SetResult(false);
    d.SetResultLoad(LOAD_OK);
    SleepForSlowProgrammer(d);
}

} // namespace

void HandleSendCnfgW(TmyUSBDevice& d, TProgModeHost& host) {
    auto& config = SetupIDE.Config;
    // The bit is set in the shared configuration, not in a copy, and before the check byte is
    // computed; the other way round the check byte would be taken from the old table.
    config.DataF[1] |= 0x04;
    config.DataF[0] = ConfigCheckByte(config.DataF);
    d.SetResultLoad(LOAD_OK);
    if (!WriteFrame(d, &host, TableFrame(kTableLow, 0)))
        return;
    Clock().SleepMs(kPauseBetweenTableFrames);
    d.SetResultLoad(LOAD_OK);
    TWrite second = TableFrame(kTable2Low, 16);
    second.PollReadLength = 63;
    if (!WriteFrame(d, &host, second))
        return;
    // The EEPROM bytes are not written through the RF programmer.
    if (CurrentProject->RFProgrammer.Active)
        return;
    // Clears bits 0x20 and 0x08 in the byte that is sent, so 0xFF goes out as 0xD7. DataE[7]
    // itself keeps them.
    const uint8_t e7 = config.DataE[7] & 0xD7;
    TWrite third = EepromFrame(TargetDataE7(), &e7, 1);
    third.After = TAfter::ReadyCheck;
    third.CheckEvenIfUnacknowledged = true;
    // The result is not tested, so byte 11 is written even if byte 7 failed. The error is not
    // lost: nothing resets the load result before the fourth frame.
    WriteFrame(d, &host, third);
    TWrite fourth = EepromFrame(TargetDataE11(), &config.DataE[11], 1);
    fourth.After = TAfter::ReadyCheck;
    WriteFrame(d, &host, fourth);
}

void HandleSendCnfgR(TmyUSBDevice& d) {
    auto& config = SetupIDE.Config;
    BeginRead(d);
    const int n = RequestProgBlock(d, kCmdReadFlash, kTableLow, kTableHigh, 20, 19, 200, 200, 18);
    if (n < 0) {
        // A refused request leaves DataF as it was and still goes on to the EEPROM read, whose
        // success does not clear the error.
        d.SetResultLoad(LOAD_ERROR);
    } else if (!ReadProgBlockData(d, n)) {
        // The table arrived damaged: its values are not taken, whatever its own check byte says.
        d.SetResultLoad(LOAD_CRC_ERROR);
        return;
    } else {
        const uint8_t* data = d.RxUSBBuffer + 2;
        // Table bytes arrive XORed with the high byte 0x34, so a received 0x34 means 0. Index 0 is
        // the check byte: it is compared below but not stored in DataF.
        for (int i = 1; i < 32; ++i)
            config.DataF[i] = data[i] ^ kRetlw;
        if (ConfigCheckByte(config.DataF) != (data[0] ^ kRetlw)) {
            // A table that was never written reads blank: its first half is taken as zeros.
            bool foreign = false;
            for (int i = 1; i <= 16; ++i) {
                if (config.DataF[i] == kErasedInTable)
                    config.DataF[i] = 0;
                else
                    foreign = true;
            }
            if (foreign)
                d.SetResultLoad(LOAD_CRC_ERROR);
        }
    }
    switch (ReadEepromBlock(d, TargetDataERead(), 0x00, 800)) {
    case TBlockRead::NotAccepted:
        d.SetResultLoad(LOAD_ERROR);
        return;
    case TBlockRead::CrcsError:
        d.SetResultLoad(LOAD_CRC_ERROR);
        return;
    case TBlockRead::Ok:
        break;
    }
    const uint8_t* data = d.RxUSBBuffer + 2;
    // Reached only after a good read, so a failed one keeps the old values. Newer systems deliver
    // two bytes, and clearing makes the rest zero instead of leftovers from another module.
    config.DataE.fill(0);
    if (NewerOS()) {
        config.DataE[11] = data[0];
        config.DataE[7] = data[1];
    } else {
        for (int i = 1; i < 32; ++i)
            config.DataE[i] = data[i];
    }
}

void HandleGetEEINITPHY(TmyUSBDevice& d) {
    BeginRead(d);
    if (ReadEepromBlock(d, TargetDataERead(), 0x00, 200) != TBlockRead::Ok) {
        d.SetResultLoad(LOAD_ERROR);
        return;
    }
    // The same byte that HandleSendCnfgR stores as DataE[11]: first in the block on newer systems,
    // at index 11 on older ones.
    d.SetResultB(d.RxUSBBuffer[2 + (NewerOS() ? 0 : 11)]);
}

void HandleReadProtectionMID(TmyUSBDevice& d) {
    BeginRead(d);
    if (ReadEepromBlock(d, kMidProtection, 0x20, 200) != TBlockRead::Ok) {
        d.SetResultLoad(LOAD_ERROR);
        return;
    }
    // Copied only after a good read, so a failure leaves the earlier backup untouched.
    // HandleWriteProtectionMID sends this same block back.
    auto& block = CurrentProject->FBackupDataMID;
    std::copy_n(d.RxUSBBuffer + 2, block.size(), block.begin());
}

void HandleWriteProtectionMID(TmyUSBDevice& d) {
    d.SetResultLoad(LOAD_OK);
    const auto& block = CurrentProject->FBackupDataMID;
    TWrite w = EepromFrame(kMidProtection, block.data(), static_cast<int>(block.size()));
    w.After = TAfter::ReadyCheck;
    w.CheckEvenIfUnacknowledged = true;
    WriteFrame(d, nullptr, w);
}

void HandleSetMID(TmyUSBDevice& d) {
    d.SetResultLoad(LOAD_OK);
    const auto& identity = CurrentProject->FCloneDataMID;
    WriteFrame(d, nullptr, RecordFrame(identity.data(), static_cast<int>(identity.size())));
}

void HandleSetBondPWD(TmyUSBDevice& d, TProgModeHost& host) {
    d.SetResultLoad(LOAD_OK);
    const auto& pwd = SetupIDE.Config.PWDAccess;
    // Older systems take the access password through the record that HandleSetMID also writes,
    // newer ones through the EEPROM at 0xD0.
    TWrite w = NewerOS() ? EepromFrame(0xD0, pwd.data(), static_cast<int>(pwd.size()))
                         : RecordFrame(pwd.data(), static_cast<int>(pwd.size()));
    w.Progress = true;
    // Lives until the function returns, so it covers the second try and the ready poll as well and
    // ends on failure too.
    TMaskPackets mask(d);
    WriteFrame(d, &host, w);
}

void HandleSetUserPWD(TmyUSBDevice& d, TProgModeHost& host) {
    d.SetResultLoad(LOAD_OK);
    const auto& pwd = SetupIDE.Config.PWDUser;
    // Unlike the access password, this one goes to the EEPROM on both kinds of system; only the
    // target differs.
    TWrite w = EepromFrame(NewerOS() ? 0xD1 : 0xF0, pwd.data(), static_cast<int>(pwd.size()));
    w.Progress = true;
    TMaskPackets mask(d);
    WriteFrame(d, &host, w);
}

// The lambdas keep a reference to host, so it must outlive the handlers installed in the device.
void RegisterConfigHandlers(TmyUSBDevice& device, TProgModeHost& host) {
    device.SetHandler(iUSB, CmdSendCnfgW, true, [&host](TmyUSBDevice& d) { HandleSendCnfgW(d, host); });
    device.SetHandler(iUSB, CmdSendCnfgR, true, [](TmyUSBDevice& d) { HandleSendCnfgR(d); });
    device.SetHandler(iUSB, CmdGetEEINITPHY, true, [](TmyUSBDevice& d) { HandleGetEEINITPHY(d); });
    device.SetHandler(iUSB, cmdReadProtectionMID, true, [](TmyUSBDevice& d) { HandleReadProtectionMID(d); });
    device.SetHandler(iUSB, cmdWriteProtectionMID, true,
                      [](TmyUSBDevice& d) { HandleWriteProtectionMID(d); });
    device.SetHandler(iUSB, cmdSetMID, true, [](TmyUSBDevice& d) { HandleSetMID(d); });
    device.SetHandler(iUSB, cmdSetBondPWD, true, [&host](TmyUSBDevice& d) { HandleSetBondPWD(d, host); });
    device.SetHandler(iUSB, cmdSetUserPWD, true, [&host](TmyUSBDevice& d) { HandleSetUserPWD(d, host); });
}

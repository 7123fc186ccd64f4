/*
 * Talks to the module through the USB programmer, one packet at a time. Frame builds a request in
 * FTx, Transfer exchanges it and raises USB errors, and the answer stays in FRx until the next
 * transfer, so whatever is needed later must be copied out first. EnterProgMode has to come before
 * the memory steps because it fills FModule, whose OS_B, MCU and MType choose addresses, request
 * codes and whether a verify runs. Uploads share UploadPackets and verifies share VerifyRecords;
 * both leave their outcome in FResultLoad, and a verify runs only while that is still LOAD_OK.
 */
#include "cmd/transfer_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/errorlist_cmd.h"
#include "cmd/program_cmd.h"
#include "common/configimage.h"
#include "device/moduleconfig.h"
#include "device/spiframe.h"
#include "platform/clock.h"

#include <algorithm>
#include <memory>

namespace cmd {

// The cases have no break and so count on RaiseToken not returning. A status not listed, such as
// NO, passes without an error.
void RaiseUSBStatus(TStatusUSB status) {
    switch (status) {
    case USB_READ_ERROR:
        RaiseToken("USB_READ_ERROR");
    case USB_WRITE_ERROR:
        RaiseToken("USB_WRITE_ERROR");
    case USB_RECEIVELEN_ERROR:
        RaiseToken("USB_RECEIVELEN_ERROR");
    case USB_SENDLEN_ERROR:
        RaiseToken("USB_SENDLEN_ERROR");
    case USB_DEVICE_NOTFOUND:
        RaiseToken("USB_DEVICE_NOTFOUND");
    case USB_PIPE_ERROR:
        RaiseToken("USB_PIPE_ERROR");
    default:
        break;
    }
}

namespace {

// Module control codes, each sent with its check (code XOR 0x5F).
constexpr uint8_t kEnterProgramming = 0xE6;
constexpr uint8_t kResetModule = 0x8B;
// Acknowledges a request; SendAcknowledged looks for it at the position that follows from the
// frame length.
constexpr uint8_t kReady = 0x3F;
// Reported by a module that can take the next request; EnterProgMode, Busy and WaitFree test for
// it.
constexpr uint8_t kFree = 0x81;
// A pending read must fit the 64-byte buffers: 0xF0, length, n data bytes, check, status.
constexpr int kMaxPending = 58;

// The leading zero matters because callers join the results: 0x0A must give "0A" for an ID to keep
// its eight digits.
QString Hex2(uint8_t b) {
    return QString::asprintf("%02X", b);
}

// The bar of one memory step, drawn unless /NoInfo.
std::unique_ptr<TProgressBar> MakeBar(bool noInfo, int count, const QString& caption) {
    // A null bar is a valid result; Advance skips it, so the memory steps need no test of their
    // own.
    if (noInfo || !Console) {
        return nullptr;
    }
    return std::make_unique<TProgressBar>(*Console, count, u'=', u'-', caption);
}

void Advance(const std::unique_ptr<TProgressBar>& bar) {
    if (bar) {
        bar->Update(true);
    }
}

} // namespace

void TModuleTransfer::Clear() {
    FTx.fill(0);
    FRx.fill(0);
}

// Covers the command, the length byte and the data, so it must run after all of them are in FTx.
// The top bit of the length byte is a flag and is masked off for the count.
uint8_t TModuleTransfer::TxCheckByte() const {
    return CalcCRCM(FTx[1], FTx[2], FTx.data() + 3, FTx[2] & 0x7F);
}

// Takes the length byte that was sent, since the check includes it. The bound keeps the byte after
// the data, at index dlen + 2, inside FRx.
bool TModuleTransfer::RxCheckOK(uint8_t lengthByte) const {
    const int dlen = lengthByte & 0x7F;
    return dlen + 2 < int(FRx.size()) && CheckCRCS(lengthByte, FRx.data(), dlen);
}

// Lays out USB command, SPI command, length byte, data from index 3 and the check byte behind the
// data: length byte 0x82 means two data bytes and the check at index 5. Data shorter than the
// length is padded with the zeros from Clear, longer data is cut. The data must not lie in FTx or
// FRx, which are wiped first, and callers must keep dlen + 3 inside FTx.
void TModuleTransfer::Frame(uint8_t usbCmd, uint8_t spiCmd, uint8_t lengthByte,
                            std::span<const uint8_t> data) {
    Clear();
    FTx[0] = usbCmd;
    FTx[1] = spiCmd;
    FTx[2] = lengthByte;
    const int dlen = lengthByte & 0x7F;
    std::copy_n(data.begin(), std::min<size_t>(data.size(), size_t(dlen)), FTx.begin() + 3);
    FTx[dlen + 3] = TxCheckByte();
}

void TModuleTransfer::Transfer(int writeLen, int readLen, int writeTimeout, int readTimeout) {
    // Without this a short answer would leave bytes of the previous one to be taken for a status.
    // FTx is not cleared, which lets SendAcknowledged repeat a frame.
    FRx.fill(0);
    TStatusUSB status = NO;
    FPort.TransferUSB(writeLen, readLen, writeTimeout, status, FRx.data(), FTx.data(), readTimeout);
    FPort.RaiseUSBError();
}

// A status above 0x40 announces that many waiting bytes: 0x60 gives 32 and 0x4A gives 10. 0x3F and
// 0x7B are out of range and give -1.
int TModuleTransfer::PendingLength(uint8_t status) {
    const int n = status - 0x40;
    return (n >= 1 && n <= kMaxPending) ? n : -1;
}

bool TModuleTransfer::ReadPending(int n) {
    if (n < 1 || n > kMaxPending) {
        return false;
    }
    // The request carries zeros as data, only to make room for the n answer bytes. They arrive
    // from FRx[2] on; with n = 58 the write is exactly 64 bytes.
    Frame(0x01, 0xF0, uint8_t(n), {});
    Transfer(n + 6, n + 5, 200, 200);
    return true;
}

// Judges the last answer, so it must be called before another transfer and after one that read 64
// bytes. One free mark is enough here, whereas WaitFree wants both.
bool TModuleTransfer::Busy() const {
    return FRx[61] != kFree && FRx[62] != kFree;
}

// Polls up to 25 times with 10 ms before each. Each poll overwrites FTx, so the frame sent before
// can't be repeated afterwards.
bool TModuleTransfer::WaitFree() {
    for (int i = 0; i < 25; ++i) {
        Clock().SleepMs(10);
        Clear();
        FTx[0] = 0x01;
        Transfer(64, 64, 200, 200);
        if (FRx[61] == kFree && FRx[62] == kFree) {
            return true;
        }
    }
    return false;
}

// Sends the frame already in FTx at most twice. ackAt is the data length plus 3: length byte 0xA2
// means 34 data bytes and an acknowledgement at 37.
bool TModuleTransfer::SendAcknowledged(int writeLen, int writeTimeout, int ackAt) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Transfer(writeLen, 64, writeTimeout, 800);
        if (FRx[ackAt] == kReady) {
            return true;
        }
    }
    return false;
}

bool TModuleTransfer::EnterProgMode() {
    const bool fastCapable =
        FPort.DeviceType() == 14 && FPort.DeviceVersion() > 273 && FPort.DeviceFastSPIMode();
    // Entry and identification run in slow SPI mode; the fast mode comes back only after
    // ReadModuleInfo has found out the module type.
    if (fastCapable) {
        FPort.SetSPIMode(false);
    }
    Clear();
    FTx[0] = 0x02;
    FTx[1] = kEnterProgramming;
    FTx[2] = kEnterProgramming ^ 0x5F;
    Transfer(3, 0, 3000, 1000);
    Clock().SleepMs(200);
    bool programming = false;
    for (int i = 0; i <= 50; ++i) {
        // The first 26 passes only wait, about 520 ms on top of the 200 ms above; the remaining 25
        // poll for the free status.
        if (i > 25) {
            Clear();
            FTx[0] = 0x01;
            Transfer(5, 4, 800, 800);
            if (FRx[3] == kFree) {
                programming = true;
                break;
            }
        }
        Clock().SleepMs(20);
    }
    if (!programming) {
        return false;
    }
    if (FPort.DeviceType() == 1) {
        Clock().SleepMs(400);
    }
    const bool result = ReadModuleInfo();
    if (fastCapable && !FSlow && TModule::GetMemberTRFamily(FModule.MType, 1)) {
        FPort.SetSPIMode(true);
    }
    return result;
}

// Works in two stages: a one-byte request makes the module announce the length of its information
// at FRx[18], then a second request fetches it. 0x60 stands for 32 bytes, 0x4A for 10 and 0x48 for
// 8, and the form found decides FRAKT and FRFProg.
bool TModuleTransfer::ReadModuleInfo() {
    FRAKT = false;
    FRFProg = false;
    static constexpr uint8_t zeros[32] = {};
    bool eightBytes = false;
    bool read = false;
    for (int attempts = 0; attempts < 3 && !read; ++attempts) {
        Frame(0x01, 0xF5, 0x81, std::span(zeros, 1));
        Transfer(20, 19, 200, 800);
        const uint8_t announced = FRx[18];
        bool valid = false;
        uint8_t lengthByte = 0;
        eightBytes = false;
        if (announced == 0x60) {
            lengthByte = 0x20;
            Frame(0x01, 0xF5, lengthByte, zeros);
            Transfer(37, 36, 800, 800);
            valid = FRx[1] == 0x60 && FRx[35] == kReady;
            if (valid) {
                FRAKT = true;
            }
        } else if (announced == 0x4A) {
            lengthByte = 0x0A;
            Frame(0x01, 0xF5, lengthByte, zeros);
            Transfer(15, 14, 200, 800);
            valid = FRx[1] == 0x4A && FRx[13] == kReady;
            if (valid) {
                FRFProg = true;
            }
        } else if (announced == 0x48) {
            lengthByte = 0x08;
            eightBytes = true;
            Frame(0x01, 0xF0, lengthByte, zeros);
            Transfer(14, 13, 200, 800);
            // This form is accepted by its four ID bytes, not by a ready status: all zeros means
            // that no ID came.
            valid = FRx[2] != 0 || FRx[3] != 0 || FRx[4] != 0 || FRx[5] != 0;
            if (!valid) {
                ++attempts; // a module that answers without a MID gets one more try only
            }
        }
        // An answer with a wrong check byte is asked for again, never taken as read.
        if (valid && RxCheckOK(lengthByte)) {
            read = true;
        } else {
            // A flag set by an answer that then failed its check must not survive into the next
            // attempt.
            FRAKT = false;
            FRFProg = false;
        }
    }
    if (!read) {
        return false;
    }
    // Must precede the requests below, which overwrite FRx and depend on the OS_B and MCU parsed
    // here.
    ParseModuleInfo(&FRx[2]);
    FModuleStatus = kFree;
    if (eightBytes && FModule.MCU == PIC16LF1938 && FModule.OS_B > 0x31 && FRx[12] == kFree) {
        Frame(0x01, 0xF5, 0x10, zeros);
        Transfer(21, 20, 200, 800);
        if (FRx[1] == kFree && FRx[17] == 0) {
            FRFProg = true;
        } else {
            // The checksum has its high byte first, the build its low byte first: 0x12, 0x34 give
            // 0x1234, while 0xC8, 0x08 give "08C8".
            FModule.OS_CheckSum = uint16_t(FRx[10] * 256 + FRx[11]);
            FModule.OS_OriginalBuild = Hex2(FRx[13]) + Hex2(FRx[12]);
        }
    }
    // The return value is not used: the module counts as read even when the extended
    // identification fails.
    if (!FModule.ID.isEmpty() && FModule.OS_B > 0x34 && !FRAKT) {
        ExtendedIdentification();
    }
    return true;
}

// Reads a block and takes one byte from it for IL and EEInitPhy. A refused request gives up at
// once, a wrong check byte allows a second pass.
bool TModuleTransfer::ExtendedIdentification() {
    const bool old = FModule.OS_B < 0x41;
    for (int pass = 0; pass < 2; ++pass) {
        const uint8_t request[2] = {uint8_t(old ? 0xD0 : 0xC0), 0x00};
        Frame(0x01, 0xF2, 0x82, request);
        Transfer(32, 31, 800, 800);
        if (FRx[5] != kReady && FRx[30] != 0x60) {
            FResultLoad = LOAD_ERROR;
            return false;
        }
        const uint8_t status = FRx[30];
        if (!ReadPending(PendingLength(status))) {
            FResultLoad = LOAD_ERROR;
            return false;
        }
        // For an accepted status the mask gives the same count as PendingLength: 0x60 becomes
        // 0x20, the length byte ReadPending sent.
        if (!RxCheckOK(status & 0x3F)) {
            FResultLoad = LOAD_CRC_ERROR;
            continue;
        }
        // Data starts at FRx[2], so index 13 in the block read from 0xD0 is address 0xDB, and
        // index 2 in the block from 0xC0 is 0xC0 itself. UploadConfigModule writes rfBand to the
        // same addresses.
        const uint8_t g = old ? FRx[13] : FRx[2];
        FModule.IL = g & 0x40;
        FModule.EEInitPhy = g;
        FResultLoad = LOAD_OK;
        return true;
    }
    return false;
}

// Needs eight bytes: four for the ID, then OS_B, a byte that holds MCU, module type and the FCC
// bit together, and the build with its low byte first. IL starts as false and is set only by
// ExtendedIdentification.
void TModuleTransfer::ParseModuleInfo(const uint8_t* d) {
    FModule.ID = Hex2(d[0]) + Hex2(d[1]) + Hex2(d[2]) + Hex2(d[3]);
    FModule.FCC = d[5] & 0x08;
    FModule.OS_B = d[4];
    FModule.OS = TORVAOS::VerBtoStr(d[4]);
    FModule.OS_Build = Hex2(d[7]) + Hex2(d[6]);
    FModule.MCU = TModule::GetPicType(d[5]);
    FModule.MType = FModule.MCU == PIC16F886 ? 0 : TModule::GetModuleType(d[5]);
    if (FModule.MCU == PIC16LF1938) {
        FModule.OS += u'D';
    }
    FModule.IL = false;
}

// Has the form of an EEPROM write: address 0xDE, one byte, value 0xFF. The answer is not examined.
void TModuleTransfer::EndProgMode() {
    static constexpr uint8_t data[3] = {0xDE, 0x01, 0xFF};
    Frame(0x01, 0xF3, 0x83, data);
    Transfer(9, 8, 200, 1000);
}

// A control code goes out as three bare bytes without Frame; its check is the XOR value, here
// 0xD4. No answer is read.
void TModuleTransfer::ResetRequest() {
    Clear();
    FTx[0] = 0x02;
    FTx[1] = kResetModule;
    FTx[2] = kResetModule ^ 0x5F;
    Transfer(3, 0, 1000, 1000);
}

// The record address is low byte first and starts at 0x200. Types above 7 count in units of 32:
// 0x240 becomes 0x40 for type 7 and 2 for type 8.
uint16_t TModuleTransfer::EEepromAddress(const TTransferPacket& packet) const {
    uint16_t a = uint16_t((packet[1] | packet[2] << 8) - 0x200);
    if (FModule.MType > 7) {
        a >>= 5;
    }
    return a;
}

// Byte 0 of a record is its data count n. Flash and external EEPROM records follow it with two
// address bytes, internal EEPROM with one, and plug-in records with data directly. The first
// packet that fails ends the upload; captions are indexed by TMemory, so their order must match
// it.
void TModuleTransfer::UploadPackets(TMemory memory, int count,
                                    const std::function<const uint8_t*(int)>& record) {
    static const QString captions[4] = {
        QStringLiteral("Uploading FLASH"), QStringLiteral("Uploading internal EEPROM"),
        QStringLiteral("Uploading external EEPROM"), QStringLiteral("Uploading plugin")};
    FResultLoad = LOAD_OK;
    FBlock = true;
    std::unique_ptr<TProgressBar> bar = MakeBar(FNoInfo, count, captions[int(memory)]);
    bool first = true;
    for (int i = 0; i < count; ++i) {
        // Tested between packets, so a packet already begun is finished, including its wait for
        // the module.
        if (TConsole::UserBreak()) {
            FResultLoad = LOAD_BREAK;
            break;
        }
        const uint8_t* r = record(i);
        const int n = r[0];
        if (n == 0) {
            continue;
        }
        uint8_t data[64] = {};
        int writeLen = 64;
        int writeTimeout = 500;
        // The two extra bytes are the address, or the address and count for internal EEPROM. 32
        // data bytes give 0xA2; plug-in records have no such prefix and set their own value below.
        uint8_t lengthByte = uint8_t(0x80 + n + 2);
        switch (memory) {
        case TMemory::Flash:
            Frame(0x07, 0xF6, lengthByte, std::span(r + 1, n + 2));
            break;
        case TMemory::Eeprom:
            data[0] = r[1];
            data[1] = uint8_t(n);
            std::copy_n(r + 2, n, data + 2);
            Frame(0x07, 0xF3, lengthByte, data);
            writeLen = 60;
            writeTimeout = 200;
            break;
        case TMemory::EEeprom: {
            TTransferPacket packet{};
            std::copy_n(r, 3, packet.begin());
            const uint16_t a = EEepromAddress(packet);
            data[0] = uint8_t(a & 0xFF);
            data[1] = uint8_t(a >> 8);
            std::copy_n(r + 3, n, data + 2);
            Frame(0x07, 0xF6, lengthByte, data);
            writeLen = 60;
            writeTimeout = 200;
            break;
        }
        case TMemory::Plugin:
            lengthByte = uint8_t(0x80 + n);
            Frame(0x07, 0xF9, lengthByte, std::span(r + 1, n));
            break;
        }
        if (!SendAcknowledged(writeLen, writeTimeout, (lengthByte & 0x7F) + 3)) {
            FResultLoad = LOAD_ERROR;
            break;
        }
        Advance(bar);
        if (FPort.DeviceType() == 1) {
            Clock().SleepMs(1);
        }
        // Looks at the answer that carried the acknowledgement; the next packet must wait until
        // the module is free again.
        if (Busy() && !WaitFree()) {
            FResultLoad = LOAD_ERROR;
            break;
        }
        // Only the first packet really sent gets this pause, since empty records leave the loop
        // body before first is cleared.
        if (memory == TMemory::Flash && first) {
            Clock().SleepMs(200);
        }
        first = false;
    }
    FBlock = false;
}

void TModuleTransfer::UploadAppToModule(std::span<const TTransferPacket> packets) {
    UploadPackets(TMemory::Flash, int(packets.size()), [&](int i) { return packets[i].data(); });
}

void TModuleTransfer::UploadEEPToModule(std::span<const TTransferPacket> packets) {
    UploadPackets(TMemory::Eeprom, int(packets.size()), [&](int i) { return packets[i].data(); });
}

void TModuleTransfer::UploadEEEPToModule(std::span<const TTransferPacket> packets) {
    UploadPackets(TMemory::EEeprom, int(packets.size()), [&](int i) { return packets[i].data(); });
}

void TModuleTransfer::UploadPluginToModule(std::span<const TPluginPacket> packets) {
    UploadPackets(TMemory::Plugin, int(packets.size()), [&](int i) { return packets[i].data(); });
}

// Asks the module to prepare one record and reports in pending how many bytes wait. The status
// lies at index 17 of the short Flash answer and at 30 of the others. ReadPending must follow
// before any other transfer.
bool TModuleTransfer::RequestRead(TMemory memory, const TTransferPacket& r, int& pending) {
    int statusAt = 30;
    switch (memory) {
    case TMemory::Flash: {
        const uint8_t data[2] = {r[1], r[2]};
        Frame(0x01, 0xFC, 0x82, data);
        Transfer(20, 19, 200, 200);
        statusAt = 17;
        break;
    }
    case TMemory::Eeprom: {
        const uint8_t data[2] = {r[1], r[0]};
        Frame(0x01, 0xF2, 0x82, data);
        Transfer(32, 31, 800, 800);
        break;
    }
    default: {
        const uint16_t a = uint16_t((r[1] | r[2] << 8) - 0x200);
        // Reading uses other address units than writing: record address 0x240 becomes 0x804 for
        // types below 8 and 0x402 for the others.
        const uint16_t v = FModule.MType < 8 ? uint16_t((a >> 4) + 0x800) : uint16_t((a >> 5) + 0x400);
        const uint8_t data[2] = {uint8_t(v & 0xFF), uint8_t(v >> 8)};
        Frame(0x01, 0xF6, 0x82, data);
        Transfer(32, 31, 200, 200);
        break;
    }
    }
    pending = PendingLength(FRx[statusAt]);
    return (FRx[5] == kReady || FRx[statusAt] == 0x60) && pending > 0;
}

// The return value says only that a comparison ran; the verdict is in FResultLoad. A mismatch is
// read once more, and a second one ends the verify with LOAD_CRC_ERROR. A refused request lets the
// loop go on and becomes LOAD_ERROR at the end, unless a mismatch or a break was recorded.
bool TModuleTransfer::VerifyRecords(TMemory memory, std::span<const TTransferPacket> packets) {
    static const QString captions[3] = {QStringLiteral("Verifying FLASH"),
                                        QStringLiteral("Verifying internal EEPROM"),
                                        QStringLiteral("Verifying external EEPROM")};
    FResultLoad = LOAD_OK;
    FBlock = true;
    std::unique_ptr<TProgressBar> bar = MakeBar(FNoInfo, int(packets.size()), captions[int(memory)]);
    bool requestFailed = false;
    for (const TTransferPacket& r : packets) {
        if (TConsole::UserBreak()) {
            FResultLoad = LOAD_BREAK;
            break;
        }
        const int n = r[0];
        // A record that was not written has nothing to compare.
        if (n == 0) {
            Advance(bar);
            continue;
        }
        bool match = false;
        bool accepted = true;
        for (int reading = 0; reading < 2 && !match && accepted; ++reading) {
            int pending = 0;
            accepted = RequestRead(memory, r, pending) && ReadPending(pending);
            if (!accepted) {
                break;
            }
            if (memory == TMemory::Flash) {
                match = true;
                for (int k = 1; k <= 16; ++k) {
                    // For Flash the answer holds one byte per two-byte word, the XOR of its
                    // halves. With k = 1 the bytes 0x12 and 0x34 at r[3] and r[4] must give 0x26
                    // at FRx[2].
                    match = match && uint8_t(r[2 * k + 1] ^ r[2 * k + 2]) == FRx[k + 1];
                }
            } else {
                // The data offset follows the record layout used by UploadPackets. The test n <=
                // pending keeps the comparison within the bytes that were read.
                const int first = memory == TMemory::Eeprom ? 2 : 3;
                match = RxCheckOK(uint8_t(pending)) && n <= pending &&
                        std::equal(r.begin() + first, r.begin() + first + n, FRx.begin() + 2);
            }
        }
        if (!accepted) {
            requestFailed = true; // the memory is reported as not uploaded; the others are compared
        } else if (!match) {
            FResultLoad = LOAD_CRC_ERROR;
            break;
        }
        Advance(bar);
        if (memory == TMemory::Flash && FPort.DeviceType() == 1) {
            Clock().SleepMs(1);
        }
    }
    if (requestFailed && FResultLoad == LOAD_OK) {
        FResultLoad = LOAD_ERROR;
    }
    FBlock = false;
    return true;
}

// False means that nothing was compared and FResultLoad is unchanged. LOAD_OK is required so that
// a failed or stopped upload keeps its own result.
bool TModuleTransfer::VerifyAppToModule(std::span<const TTransferPacket> packets) {
    if (!FVerify || FModule.MCU != PIC16LF1938 || FModule.OS_B < 0x32 || FResultLoad != LOAD_OK) {
        return false;
    }
    return VerifyRecords(TMemory::Flash, packets);
}

bool TModuleTransfer::VerifyEEPToModule(std::span<const TTransferPacket> packets) {
    // Both EEPROM verifies need OS_B of at least 0x37, while Flash is content with 0x32.
    if (!FVerify || FModule.MCU != PIC16LF1938 || FModule.OS_B < 0x37 || FResultLoad != LOAD_OK) {
        return false;
    }
    return VerifyRecords(TMemory::Eeprom, packets);
}

bool TModuleTransfer::VerifyEEEPToModule(std::span<const TTransferPacket> packets) {
    if (!FVerify || FModule.MCU != PIC16LF1938 || FModule.OS_B < 0x37 || FResultLoad != LOAD_OK) {
        return false;
    }
    return VerifyRecords(TMemory::EEeprom, packets);
}

void TModuleTransfer::UploadConfigModule(std::array<uint8_t, 32>& image, uint8_t rfpgm, uint8_t rfBand) {
    // Changes the caller's image and must come before the packets are built, as byte 0 goes into
    // the first of them.
    image[0] = ConfigCheckByte(image);
    FResultLoad = LOAD_OK;
    // Each configuration byte becomes a return-with-value instruction word.
    for (int half = 0; half < 2; ++half) {
        if (half == 1) {
            Clock().SleepMs(200);
        }
        // The two halves go to 0x37C0 and 0x37D0, low byte first, 16 words each. An image byte
        // 0x12 is sent as 0x12, 0x34, the word 0x3412.
        uint8_t data[34] = {uint8_t(half == 0 ? 0xC0 : 0xD0), 0x37};
        for (int i = 0; i < 16; ++i) {
            data[2 + 2 * i] = image[16 * half + i];
            data[3 + 2 * i] = 0x34;
        }
        Frame(0x07, 0xF6, 0xA2, data);
        if (!SendAcknowledged(64, 500, 37) || (Busy() && !WaitFree())) {
            FResultLoad = LOAD_ERROR;
            return;
        }
    }
    const bool old = FModule.OS_B < 0x41;
    // Each entry is address, count 1 and value, in the form of an EEPROM write. The mask 0xD7
    // clears the bits 0x28 of rfpgm.
    const uint8_t bytes[2][3] = {{uint8_t(old ? 0xD7 : 0xC1), 0x01, uint8_t(rfpgm & 0xD7)},
                                 {uint8_t(old ? 0xDB : 0xC0), 0x01, rfBand}};
    for (const auto& data : bytes) {
        Frame(0x07, 0xF3, 0x83, data);
        // Unlike the two halves above, a module still busy after these bytes is an error at once,
        // without WaitFree.
        if (!SendAcknowledged(60, 200, 6) || Busy()) {
            FResultLoad = LOAD_ERROR;
            return;
        }
    }
}

// Common end of both password uploads: the caller must have framed the packet, and ackAt must fit
// its length byte, 39 for 0xA4 and 21 for 0x92.
bool TModuleTransfer::SetPassword(int writeLen, int ackAt) {
    if (!SendAcknowledged(writeLen, 200, ackAt) || (Busy() && !WaitFree())) {
        FResultLoad = LOAD_ERROR;
        return false;
    }
    FResultLoad = LOAD_OK;
    return true;
}

void TModuleTransfer::SetAccessPWD(std::span<const uint8_t, 16> password) {
    uint8_t data[36] = {};
    // Below 0x41 the password is sent as a Flash write to 0x0900: two address bytes, 16 password
    // bytes, zeros and a last byte 0x57, 36 in all. From 0x41 on it is an EEPROM write of 16 bytes
    // at 0xD0.
    if (FModule.OS_B < 0x41) {
        data[0] = 0x00;
        data[1] = 0x09;
        std::copy(password.begin(), password.end(), data + 2);
        data[35] = 0x57;
        Frame(0x07, 0xF6, 0xA4, data);
        SetPassword(60, 39);
    } else {
        data[0] = 0xD0;
        data[1] = 0x10;
        std::copy(password.begin(), password.end(), data + 2);
        Frame(0x07, 0xF3, 0x92, std::span(data, 18));
        SetPassword(64, 21);
    }
}

void TModuleTransfer::SetUserPWD(std::span<const uint8_t, 16> key) {
    // Both generations use the EEPROM form here, so only the address depends on OS_B; 0x10 is the
    // key length.
    uint8_t data[18] = {uint8_t(FModule.OS_B < 0x41 ? 0xF0 : 0xD1), 0x10};
    std::copy(key.begin(), key.end(), data + 2);
    Frame(0x07, 0xF3, 0x92, data);
    SetPassword(60, 21);
}

} // namespace cmd

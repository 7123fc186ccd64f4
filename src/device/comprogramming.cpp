// Module programming over the serial transport: ">PM" packets with one retry on an error reply,
// and the read-back check.
#include "device/com.h"

#include "common/configimage.h"
#include "common/moduleinfo.h"
#include "device/moduleidentify.h"
#include "image/hexdata.h"
#include "image/plugindata.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

namespace {

// Where a write has a matching read, the two differ in the top bit: 0x85 writes what 0x05 reads
// back, 0x80 what 0x00 does. The plugin and password commands have no read counterpart among
// these.
constexpr uint8_t PmWriteFlash = 0x85;
constexpr uint8_t PmWriteEeprom = 0x86;
constexpr uint8_t PmWriteExtEeprom = 0x87;
constexpr uint8_t PmWritePlugin = 0x88;
constexpr uint8_t PmWriteConfig = 0x80;
constexpr uint8_t PmWriteRFPGM = 0x81;
constexpr uint8_t PmWriteRFBand = 0x82;
constexpr uint8_t PmWriteAccessPwd = 0x83;
constexpr uint8_t PmWriteUserPwd = 0x84;
constexpr uint8_t PmReadConfig = 0x00;
constexpr uint8_t PmReadRFPGM = 0x01;
constexpr uint8_t PmReadRFBand = 0x02;
constexpr uint8_t PmReadFlash = 0x05;
constexpr uint8_t PmReadEeprom = 0x06;
constexpr uint8_t PmReadExtEeprom = 0x07;
constexpr int ExtEepromBase = 0x200;
// Start value of the XOR check byte. UploadConfig and DownloadConfig must use the same one, or a
// configuration read back wouldn't match.
constexpr uint8_t ConfigSeed = 0x5F;
constexpr uint8_t MinOSReadBack = 0x32;

QByteArray Pm(uint8_t cmd, std::initializer_list<uint8_t> head, const uint8_t* data = nullptr, int n = 0) {
    QByteArray p(1, char(cmd));
    for (uint8_t b : head)
        p.append(char(b));
    if (data && n > 0)
        p.append(reinterpret_cast<const char*>(data), n);
    return p;
}

// The address with the external EEPROM's base taken off: 0x0310 becomes 0x0110 and is sent low
// byte first, as 0x10, 0x01.
int ExtAddress(const THexPacket& p) {
    return PacketAddress(p) - ExtEepromBase;
}

} // namespace

bool TCOM::BreakRequested() {
    // The break source gives its flag up when asked, so the answer is kept in FBreakRequest.
    // Otherwise a break seen inside a packet's wait would be gone when SendPM looks for it after
    // the wait.
    if (FBreakSource && FBreakSource())
        FBreakRequest.store(true);
    return FBreakRequest.load();
}

// One packet: accepted only on a reply that is no error reply. A kit that stays silent has not
// taken the packet, so silence counts as a failed attempt as an error reply does. The programming
// commands run on the user-interface thread: while a packet waits for its reply the window's events
// go on (the user's Cancel among them), and a break ends the wait at once and sends nothing more.
TCOM::TStep TCOM::SendPM(const QByteArray& packet, int expected, int attempts) {
    // Taking the break also clears it, so the next programming command doesn't stop on the same
    // one.
    const auto broken = [this] {
        if (!BreakRequested())
            return false;
        FBreakRequest.store(false);
        return true;
    };
    bool replied = false;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (broken())
            return TStep::Break;
        // The expected length and the empty buffer have to be in place before the command is sent,
        // as the reply arrives on the port's thread.
        FExpectedPMLength.store(expected);
        {
            std::lock_guard lock(FRxMutex);
            FProgReply.clear();
        }
        replied = SendCommand(">PM", reinterpret_cast<const uint8_t*>(packet.constData()), 2000, rPM,
                              int(packet.size()), [this] {
                                  if (FUploadHost)
                                      FUploadHost->ProcessMessages();
                                  return BreakRequested();
                              });
        FStatus.store(replied ? COM_READY : COM_NORESPONSE);
        if (broken())
            return TStep::Break;
        // The reply flag and an error reply can both be set, since WaitFlag lets the flag win, so
        // both are tested.
        if (replied && !FErrorReply.load())
            return TStep::Ok;
    }
    FPMUnanswered.store(!replied);
    return TStep::Failed;
}

void TCOM::ProgressStep(TProgModeHost& host) {
    host.ProgressStep();
    host.ProcessMessages();
}

bool TCOM::VerificationAllowed() const {
    return FResultLoad.load() == LOAD_OK && CurrentProject && CurrentProject->FFLASHVerification &&
           !CurrentProject->RFProgrammer.Active && ModuleInfo.MCU == PIC16LF1938 &&
           ModuleInfo.OS_B >= MinOSReadBack;
}

bool TCOM::SendUploadPacket(const QByteArray& packet) {
    // Two attempts at most, with no reply data expected. FUploadHost must be set by now, as the
    // progress step uses it; the callers here set it before their first packet.
    switch (SendPM(packet, 0, 2)) {
    case TStep::Break:
        FResultLoad.store(LOAD_BREAK);
        return false;
    case TStep::Failed:
        FResultLoad.store(LOAD_ERROR);
        return false;
    default:
        ProgressStep(*FUploadHost);
        return true;
    }
}

// Sends the write packets of an image (make gives an empty packet for an unused one), then runs the
// read-back when the project and the module allow it.
void TCOM::UploadImage(TProgModeHost& host, int count, const std::function<QByteArray(int)>& make,
                       const std::function<void()>& verify) {
    FPMUnanswered.store(false);
    FUploadHost = &host;
    FResultLoad.store(LOAD_OK);
    host.ProgressShow();
    for (int i = 0; i < count; ++i) {
        const QByteArray packet = make(i);
        // An empty packet is passed over without a progress step. A packet that fails ends the
        // upload here, with ResultLoad already set and the read-back not run.
        if (!packet.isEmpty() && !SendUploadPacket(packet))
            return;
    }
    if (verify && VerificationAllowed())
        verify();
}

void TCOM::LoadApp(TProgModeHost& host) {
    UploadImage(
        host, std::min(HexData.countAppPacket, kHexPacketCount),
        [](int i) {
            // p[0] marks the record as used; after it come two address bytes and 32 data bytes, so
            // the packet has 35 bytes with the command.
            const THexPacket& p = HexData.appData[i];
            return p[0] != 0 ? Pm(PmWriteFlash, {}, p.data() + 1, 34) : QByteArray();
        },
        [&] { VerifyFlash(host); });
}

void TCOM::LoadEEP(TProgModeHost& host) {
    UploadImage(
        host, std::min(HexData.countEEPacket, kHexPacketCount),
        [](int i) {
            const THexPacket& p = HexData.eepromData[i];
            // p[0] is the data length, held to what the record can contain. A record of 16 bytes
            // for address 0x20 goes out as 0x86, 0x20, 0x00 and the data, 19 bytes in all.
            const int n = std::min<int>(p[0], kHexPacketSize - 2);
            return n > 0 ? Pm(PmWriteEeprom, {p[1], 0x00}, p.data() + 2, n) : QByteArray();
        },
        [&] { VerifyEeprom(host, false); });
}

void TCOM::LoadEEEP(TProgModeHost& host) {
    UploadImage(
        host, std::min(HexData.countEEEPacket, kHexPacketCount),
        [](int i) {
            const THexPacket& p = HexData.eeepromData[i];
            // The data begins at p[3] here, so its limit is one byte lower than in LoadEEP.
            const int n = std::min<int>(p[0], kHexPacketSize - 3);
            const int a = ExtAddress(p);
            return n > 0 ? Pm(PmWriteExtEeprom, {uint8_t(a & 0xFF), uint8_t(a >> 8)}, p.data() + 3, n)
                         : QByteArray();
        },
        [&] { VerifyEeprom(host, true); });
}

void TCOM::LoadPlugin(TProgModeHost& host) {
    UploadImage(host, std::min(PluginData.pluginPacket, kPluginRecordCount), [](int i) {
        const TPluginRecord& r = PluginData.pluginData[i];
        const int n = std::min<int>(r[0], kPluginRecordSize - 1);
        return n > 0 ? Pm(PmWritePlugin, {}, r.data() + 1, n) : QByteArray();
    });
}

void TCOM::UploadConfig(TProgModeHost& host) {
    FPMUnanswered.store(false);
    FUploadHost = &host;
    FResultLoad.store(LOAD_OK);
    TConfig& c = SetupIDE.Config;
    // This bit has to be set before the check byte is computed, which covers bytes 1 to 31. With
    // DataF[1] at 0x04 and the rest zero, the check byte is 0x5F ^ 0x04 = 0x5B. Both changes stay
    // in SetupIDE.Config.
    c.DataF[1] |= 0x04;
    uint8_t check = ConfigSeed;
    for (int i = 1; i < 32; ++i)
        check ^= c.DataF[i];
    c.DataF[0] = check;
    // The mask clears bits 0x20 and 0x08 in the sent byte only, while DataE[7] keeps them: 0xFF is
    // sent as 0xD7.
    const QByteArray steps[] = {Pm(PmWriteConfig, {}, c.DataF.data(), 32),
                                Pm(PmWriteRFPGM, {uint8_t(c.DataE[7] & 0xD7)}),
                                Pm(PmWriteRFBand, {c.DataE[11]})};
    for (const QByteArray& step : steps)
        if (!SendUploadPacket(step))
            return;
}

void TCOM::SetAccessPWD(TProgModeHost& host) {
    FPMUnanswered.store(false);
    FUploadHost = &host;
    FResultLoad.store(LOAD_OK);
    SendUploadPacket(Pm(PmWriteAccessPwd, {}, SetupIDE.Config.PWDAccess.data(), 16));
}

void TCOM::SetUserPWD(TProgModeHost& host) {
    FPMUnanswered.store(false);
    FUploadHost = &host;
    FResultLoad.store(LOAD_OK);
    SendUploadPacket(Pm(PmWriteUserPwd, {}, SetupIDE.Config.PWDUser.data(), 16));
}

void TCOM::DownloadConfig(TProgModeHost& host) {
    FPMUnanswered.store(false);
    FUploadHost = &host;
    FResultLoad.store(LOAD_OK);
    TConfig& c = SetupIDE.Config;
    // A single attempt. When it fails, the two byte reads below are still made, and LOAD_ERROR
    // stays as the result even if they succeed.
    const TStep first = SendPM(Pm(PmReadConfig, {}), 32, 1);
    if (first == TStep::Break) {
        FResultLoad.store(LOAD_BREAK);
        return;
    }
    QByteArray reply;
    {
        std::lock_guard lock(FRxMutex);
        reply = FProgReply;
    }
    if (first == TStep::Ok && reply.size() >= 32) {
        uint8_t check = ConfigSeed;
        for (int i = 1; i < 32; ++i) {
            c.DataF[i] = uint8_t(reply[i]);
            check ^= c.DataF[i];
        }
        // On a check mismatch bytes 1 to 16 decide: if they are all 0xF4 they become zero and the
        // result stays LOAD_OK, while one byte of another value makes it LOAD_CRC_ERROR. The
        // received bytes are already in the configuration in both cases.
        if (check != uint8_t(reply[0]))
            for (int i = 1; i <= 16; ++i) {
                if (c.DataF[i] == 0xF4)
                    c.DataF[i] = 0x00;
                else
                    FResultLoad.store(LOAD_CRC_ERROR);
            }
    } else {
        // Nothing (or too little) came back: the configuration image is left as it was.
        FResultLoad.store(LOAD_ERROR);
    }
    const std::pair<uint8_t, int> bytes[] = {{PmReadRFPGM, 7}, {PmReadRFBand, 11}};
    for (const auto& [cmd, index] : bytes) {
        Clock().SleepMs(100);
        const TStep step = SendPM(Pm(cmd, {}), 1, 2);
        if (step == TStep::Break) {
            FResultLoad.store(LOAD_BREAK);
            return;
        }
        std::lock_guard lock(FRxMutex);
        if (step == TStep::Ok && !FProgReply.isEmpty()) {
            c.DataE[index] = uint8_t(FProgReply[0]);
            // The configuration editor counts the accepted byte reads while it is open.
            RaiseConfigTransferCount();
        } else {
            FResultLoad.store(LOAD_ERROR);
        }
    }
}

void TCOM::GetEEINITPHY(TProgModeHost& host) {
    FPMUnanswered.store(false);
    FUploadHost = &host;
    FResultLoad.store(LOAD_OK);
    // The same read that DownloadConfig uses for DataE[11], but here the byte goes to ResultB and
    // the configuration isn't touched.
    const TStep step = SendPM(Pm(PmReadRFBand, {}), 1, 2);
    if (step == TStep::Break) {
        FResultLoad.store(LOAD_BREAK);
        return;
    }
    std::lock_guard lock(FRxMutex);
    if (step == TStep::Ok && !FProgReply.isEmpty()) {
        FResultB.store(uint8_t(FProgReply[0]));
        host.ProgressStep();
        host.ProcessMessages();
    } else {
        FResultLoad.store(LOAD_ERROR);
    }
}

// ---- read-back

namespace {

// The reply carries one byte for two record bytes, their XOR: 0x34 and 0x12 in the record must
// come back as 0x26. So 16 reply bytes check the record's 32, and from selects the half of the
// reply to use.
bool FlashMatches(const QByteArray& reply, int from, const THexPacket& p) {
    for (int k = 0; k < 16; ++k)
        if (uint8_t(reply[from + k]) != uint8_t(p[3 + 2 * k] ^ p[4 + 2 * k]))
            return false;
    return true;
}

} // namespace

void TCOM::VerifyFlash(TProgModeHost& host) {
    const int count = std::min(HexData.countAppPacket, kHexPacketCount);
    // One read can check two records, so the range is half the count, rounded up: 5 records give 3
    // steps.
    host.ProgressRange(0, (count + 1) / 2);
    FResultLoad.store(LOAD_OK);
    for (int i = 0; i < count; ++i) {
        const THexPacket& p = HexData.appData[i];
        if (p[0] == 0)
            continue;
        const TStep step = SendPM(Pm(PmReadFlash, {p[1], p[2]}), 32, 1);
        if (step == TStep::Break) {
            FResultLoad.store(LOAD_BREAK);
            return;
        }
        QByteArray reply;
        {
            std::lock_guard lock(FRxMutex);
            reply = FProgReply;
        }
        // Without a full reply the check stops here, whereas a mismatch below is only recorded and
        // the remaining records are still read.
        if (step != TStep::Ok || reply.size() < 32) {
            FResultLoad.store(LOAD_ERROR);
            return;
        }
        if (!FlashMatches(reply, 0, p))
            FResultLoad.store(LOAD_CRC_ERROR);
        if (i + 1 < count) {
            const THexPacket& next = HexData.appData[i + 1];
            // The reply's second half covers the next record only if its address is 16 higher with
            // the same upper byte: 0x20 and 0x30 share one read. From 0xF0 the low byte would wrap
            // to 0x00 and match a lower address, so such a record is read on its own.
            if (next[0] != 0 && next[1] == uint8_t(p[1] + 16) && next[2] == p[2] && p[1] < 0xF0) {
                if (!FlashMatches(reply, 16, next))
                    FResultLoad.store(LOAD_CRC_ERROR);
                ++i;
            }
        }
        ProgressStep(host);
    }
}

void TCOM::VerifyEeprom(TProgModeHost& host, bool external) {
    const TDataHex& table = external ? HexData.eeepromData : HexData.eepromData;
    const int count = std::min(external ? HexData.countEEEPacket : HexData.countEEPacket, kHexPacketCount);
    host.ProgressRange(0, count);
    FResultLoad.store(LOAD_OK);
    for (int i = 0; i < count; ++i) {
        const THexPacket& p = table[i];
        const int first = external ? 3 : 2;
        const int n = std::min<int>(p[0], std::min(32, kHexPacketSize - first));
        if (n == 0)
            continue;
        const int a = ExtAddress(p);
        const QByteArray read = external ? Pm(PmReadExtEeprom, {uint8_t(a & 0xFF), uint8_t(a >> 8)})
                                         : Pm(PmReadEeprom, {p[1], 0x00});
        bool matched = false;
        // Only a mismatch leads to a second read. A failed packet, or a reply shorter than the
        // record's data, ends the whole check at once.
        for (int attempt = 0; attempt < 2 && !matched; ++attempt) {
            const TStep step = SendPM(read, 32, 1);
            if (step == TStep::Break) {
                FResultLoad.store(LOAD_BREAK);
                return;
            }
            QByteArray reply;
            {
                std::lock_guard lock(FRxMutex);
                reply = FProgReply;
            }
            if (step != TStep::Ok || reply.size() < n) {
                FResultLoad.store(LOAD_ERROR);
                return;
            }
            matched = reply.left(n) == QByteArray(reinterpret_cast<const char*>(p.data() + first), n);
            ProgressStep(host);
        }
        if (!matched)
            FResultLoad.store(LOAD_CRC_ERROR);
    }
}

/*
 * Uploads flash, EEPROM, external EEPROM and plug-in images to a simulated module and checks what
 * its memories hold afterwards. The image builders fill HexData with a pattern computed from the
 * address, and the Expected helpers compute the same pattern for the comparison. A test sets up
 * the globals the handlers work from (HexData, PluginData, ModuleInfo, CurrentProject), calls a
 * handler with Device and the recording host Host2, then reads the result, the memory and the
 * received frames. The last test posts the command to the started device instead of calling the
 * handler.
 */
#include "progfixture.h"

#include "device/moduleupload.h"
#include "image/hexdata.h"
#include "image/plugindata.h"

namespace {

// A program word that differs per address and position, in the 14-bit range.
uint16_t WordAt(int address) {
    // 37 is odd, so under the 14-bit mask no two addresses less than 0x4000 apart share a word.
    // Address 0x3A00 gives 14848 * 37 + 4660 = 554036, which masks to 0x3434.
    return static_cast<uint16_t>((address * 37 + 0x1234) & 0x3FFF);
}

// Word k occupies bytes 3 + 2k and 4 + 2k, low byte first like the address before it, so word 1
// sits in bytes 5 and 6. Bytes that nothing overwrites keep 0xFF.
void SetFlashPacket(THexPacket& p, int wordAddress) {
    p.fill(0xFF);
    p[0] = kFlashPacketUsed;
    p[1] = static_cast<uint8_t>(wordAddress & 0xFF);
    p[2] = static_cast<uint8_t>(wordAddress >> 8);
    for (int k = 0; k < kFlashWordsPerPacket; ++k) {
        p[3 + 2 * k] = static_cast<uint8_t>(WordAt(wordAddress + k) & 0xFF);
        p[4 + 2 * k] = static_cast<uint8_t>(WordAt(wordAddress + k) >> 8);
    }
}

// Flash packets from word 0x3A00 on.
void MakeFlashImage(int count) {
    HexData.Clear();
    for (int i = 0; i < count; ++i)
        SetFlashPacket(HexData.appData[i], 0x3A00 + 16 * i);
    HexData.countAppPacket = count;
}

// The pattern takes 256 different values before it repeats; offset 3 gives 3 * 13 + 7 = 46.
uint8_t ByteAt(int offset) {
    return static_cast<uint8_t>(offset * 13 + 7);
}

// Internal EEPROM packets of n bytes each, back to back from offset 0.
void MakeEepromImage(int count, int n) {
    HexData.Clear();
    for (int i = 0; i < count; ++i) {
        THexPacket& p = HexData.eepromData[i];
        p[0] = static_cast<uint8_t>(n);
        // The offset has a single byte, so a packet must start below 256; five packets of 32 bytes
        // start at 0 to 128.
        p[1] = static_cast<uint8_t>(i * n);
        for (int k = 0; k < n; ++k)
            p[2 + k] = ByteAt(i * n + k);
    }
    HexData.countEEPacket = count;
}

// External EEPROM packets of h bytes from word address 0x200 + first.
void MakeExtEepromImage(int count, int h, int first = 0) {
    HexData.Clear();
    for (int i = 0; i < count; ++i) {
        THexPacket& p = HexData.eeepromData[i];
        // The address carries the 0x200 base but the data pattern does not. With first = 0x40 the
        // packet is addressed 0x240 and starts with ByteAt(0x40), which is 839 cut to 71.
        const int a = 0x200 + first + i * h;
        p[0] = static_cast<uint8_t>(h);
        p[1] = static_cast<uint8_t>(a & 0xFF);
        p[2] = static_cast<uint8_t>(a >> 8);
        for (int k = 0; k < h; ++k)
            p[3 + k] = ByteAt(first + i * h + k);
    }
    HexData.countEEEPacket = count;
}

// The length is in words and each yields two bytes, so 384 words make 768 bytes.
QByteArray ExpectedFlash(int wordAddress, int words) {
    QByteArray out;
    for (int k = 0; k < words; ++k) {
        out.append(char(WordAt(wordAddress + k) & 0xFF));
        out.append(char(WordAt(wordAddress + k) >> 8));
    }
    return out;
}

QByteArray ExpectedBytes(int first, int n) {
    QByteArray out;
    for (int k = 0; k < n; ++k)
        out.append(char(ByteAt(first + k)));
    return out;
}

class ModuleUploadTest : public ProgFixture {
protected:
    // The base set-up creates CurrentProject, so it has to run before the flags are set. A test
    // that wants write traffic alone switches its flag off again.
    void SetUp() override {
        ProgFixture::SetUp();
        CurrentProject->FFLASHVerification = true;
        CurrentProject->FEEPROMVerification = true;
        CurrentProject->FEEEPROMVerification = true;
    }
    // HexData and PluginData are globals that outlive a test, so they are emptied to keep one
    // image from reaching the next test.
    void TearDown() override {
        HexData.Clear();
        PluginData = TPluginData();
        ProgFixture::TearDown();
    }
};

TEST_F(ModuleUploadTest, FlashImageLandsAndVerifies) {
    MakeFlashImage(24);
    HandleLoadApp(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 24 * 16), ExpectedFlash(0x3A00, 24 * 16));
    EXPECT_EQ(FramesOf(0xF6).size(), 24u);
    EXPECT_EQ(FramesOf(0xFC).size(), 24u); // one read-back per packet
    // One step for each of the 24 writes and one for each of the 24 read-backs.
    EXPECT_EQ(Host2.Steps, 48);
}

TEST_F(ModuleUploadTest, EmptyFirstFlashPacketStillPausesBeforeTheRest) {
    MakeFlashImage(3);
    // A zero marker makes the packet unused, though countAppPacket still includes it, so two of
    // the three are sent.
    HexData.appData[0][0] = 0;
    CurrentProject->FFLASHVerification = false;
    const int64_t t0 = Clock().NowMs();
    HandleLoadApp(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    const auto trace = Bus.Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_GE(trace.front().AtMs - t0, 200);
    EXPECT_EQ(FramesOf(0xF6).size(), 2u);
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 16), QByteArray("\xFF\x3F").repeated(16))
        << "the skipped packet's words stay blank";
}

TEST_F(ModuleUploadTest, InternalEepromLandsAndVerifies) {
    MakeEepromImage(5, 32);
    HandleLoadEEP(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    EXPECT_EQ(Sim().Memories().EepromAt(0, 160), ExpectedBytes(0, 160));
    EXPECT_EQ(FramesOf(0xF2).size(), 5u);
}

// The address of the write frame and of the read-back request for a packet at word address 0x240.
TEST_F(ModuleUploadTest, ExternalEepromAddressingBySeries) {
    // The older series is addressed by byte offset, 0x40. The newer one is addressed by block, and
    // 0x40 / 32 gives 2.
    struct Case {
        bool newer;
        int h;
        int writeAddress;
        int verifyAddress;
    } cases[] = {{false, 16, 0x0040, 0x0804}, {true, 32, 0x0002, 0x0402}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newer);
        // Received frames accumulate, so without this the second case would also find the first
        // one's write and read.
        Sim().ClearReceivedFrames();
        SetGeneration(true, c.newer);
        MakeExtEepromImage(1, c.h, 0x40);
        HandleLoadEEEP(*Device, Host2);
        EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
        std::vector<int> writes, reads;
        // Writes and read-back requests share command 0xF6 and are told apart by packet type 0x82.
        // The uint8_t casts keep address bytes above 0x7F from being sign-extended.
        for (const auto& f : FramesOf(0xF6))
            (f.PType != 0x82 ? writes : reads).push_back(uint8_t(f.Data[0]) | uint8_t(f.Data[1]) << 8);
        EXPECT_EQ(writes, std::vector<int>{c.writeAddress});
        EXPECT_EQ(reads, std::vector<int>{c.verifyAddress});
        EXPECT_EQ(Sim().Memories().ExtEepromAt(0x40, c.h), ExpectedBytes(0x40, c.h));
    }
}

TEST_F(ModuleUploadTest, FullExternalEepromLandsByteExact) {
    // 128 packets of 16 bytes make 2048 bytes, 512 of 32 make 16384. The last newer packet is
    // addressed 0x200 + 511 * 32 = 0x41E0.
    struct Case {
        bool newer;
        int h, count;
    } cases[] = {{false, 16, 128}, {true, 32, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newer);
        SetGeneration(true, c.newer);
        MakeExtEepromImage(c.count, c.h);
        HandleLoadEEEP(*Device, Host2);
        EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
        EXPECT_EQ(Sim().Memories().ExtEepromAt(0, c.h * c.count), ExpectedBytes(0, c.h * c.count));
    }
}

TEST_F(ModuleUploadTest, PluginFramesLandAndAdvanceTheWizard) {
    PluginData = TPluginData();
    // Frames of a word address and program words, as the plug-in files carry them.
    for (int i = 0; i < 3; ++i) {
        TPluginRecord& r = PluginData.pluginData[i];
        const int a = 0x3B00 + 8 * i;
        const QByteArray words = ExpectedFlash(a, 8);
        // The length covers what follows it: two address bytes and eight words of two bytes.
        r[0] = 18;
        r[1] = static_cast<uint8_t>(a & 0xFF);
        r[2] = static_cast<uint8_t>(a >> 8);
        std::copy(words.begin(), words.end(), r.begin() + 3);
    }
    PluginData.pluginPacket = 4; // the last record is empty and skipped
    HandleLoadPlugin(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3B00, 24), ExpectedFlash(0x3B00, 24));
    EXPECT_EQ(FramesOf(0xF9).size(), 3u);
    EXPECT_EQ(Host2.WizardSteps, 3);
}

TEST_F(ModuleUploadTest, ServiceToolUploadClearsTheModuleModeFirst) {
    struct Case {
        uint8_t os;
        uint8_t target;
    } cases[] = {{54, 0x00}, {55, 0x9F}};
    for (const Case& c : cases) {
        Sim().ClearReceivedFrames();
        ModuleInfo.OS_B = c.os;
        PluginData = TPluginData();
        // The request is a one-shot flag: the handler sends one 0xF3 frame for it and leaves it
        // cleared, even with no plug-in records to load.
        Device->SetClearModeRAKT(true);
        HandleLoadPlugin(*Device, Host2);
        EXPECT_FALSE(Device->ClearModeRAKT());
        const auto frames = FramesOf(0xF3);
        ASSERT_EQ(frames.size(), 1u);
        // The explicit length 2 is needed because the data ends in a zero byte, which a plain
        // string literal would lose.
        EXPECT_EQ(frames[0].Data, QByteArray::fromRawData(reinterpret_cast<const char*>(&c.target), 1) +
                                      QByteArray("\x01\x00", 2));
    }
}

// The flipped word is 0x3A35, inside packet 3. Packets 4 and 5 are still requested after the
// mismatch, hence six read-backs.
TEST_F(ModuleUploadTest, FlashMismatchReadsOnAndReportsCrcError) {
    MakeFlashImage(6);
    // The module loses a word of packet 3 before it is read back.
    Host2.OnRange = [this] {
        Sim().EditMemories([](SimMemories& m) { m.Flash[0x3A00 + 3 * 16 + 5] ^= 0x0001; });
    };
    HandleLoadApp(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_CRC_ERROR);
    EXPECT_EQ(FramesOf(0xFC).size(), 6u);
}

TEST_F(ModuleUploadTest, EepromMismatchGetsASecondRead) {
    MakeEepromImage(3, 16);
    // Byte 3 lies in the first packet. Healed, that packet takes two requests and the other two
    // one each, four in all; left wrong, verification stops after the second request.
    struct Case {
        bool healOnSecondRead;
        TStatusLoad result;
        size_t requests;
    } cases[] = {{true, LOAD_OK, 4u}, {false, LOAD_CRC_ERROR, 2u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.healOnSecondRead);
        Sim().ClearReceivedFrames();
        Host2.Steps = 0;
        int verifySteps = 0;
        Host2.OnRange = [this] {
            Sim().EditMemories([](SimMemories& m) { m.Eeprom[3] = char(~ByteAt(3)); });
        };
        Host2.OnStep = [&](int) {
            // The first request has taken its answer; the module has the byte right for the second.
            if (Host2.Ranges > 0 && ++verifySteps == 1 && c.healOnSecondRead)
                Sim().EditMemories([](SimMemories& m) { m.Eeprom[3] = char(ByteAt(3)); });
        };
        // OnStep counts steps only once Ranges is above zero. Without this reset the second case
        // would start with the first one's count and take write steps for verification steps.
        Host2.Ranges = 0;
        HandleLoadEEP(*Device, Host2);
        EXPECT_EQ(Device->ResultLoad(), c.result);
        EXPECT_EQ(FramesOf(0xF2).size(), c.requests);
    }
}

TEST_F(ModuleUploadTest, UnacknowledgedPacketEndsTheUpload) {
    MakeFlashImage(4);
    // Two lost answers use up the first send and its single repeat, so the upload ends at the
    // first packet.
    Programmer->Faults().OnCommand(0x07, 0xF6, {SimFault::NoReply, 0}, 2);
    HandleLoadApp(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_ERROR);
    EXPECT_EQ(TransfersWith(0x07), 2);
    EXPECT_TRUE(FramesOf(0xFC).empty()) << "no verification after a failed upload";
}

TEST_F(ModuleUploadTest, OneLostAcknowledgementIsRetried) {
    MakeEepromImage(2, 8);
    Programmer->Faults().OnCommand(0x07, 0xF3, {SimFault::NoReply, 0}, 1);
    HandleLoadEEP(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    EXPECT_EQ(Sim().Memories().EepromAt(0, 16), ExpectedBytes(0, 16));
}

TEST_F(ModuleUploadTest, ModuleBusyPastTwentyFivePolls) {
    // 24 busy polls are still tolerated and the 25th is an error. Unlike a lost acknowledgement,
    // running out of polls does not cause the packet to be sent again.
    struct Case {
        int busyPolls;
        TStatusLoad result;
    } cases[] = {{24, LOAD_OK}, {25, LOAD_ERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyPolls);
        MakeFlashImage(2);
        CurrentProject->FFLASHVerification = false;
        // TransfersWith counts over the whole trace, so the previous case's transfers have to go
        // first.
        Bus.ClearTrace();
        Programmer->Faults().OnCommand(0x07, 0xF6, {SimFault::BusyPolls, c.busyPolls}, 1);
        HandleLoadApp(*Device, Host2);
        EXPECT_EQ(Device->ResultLoad(), c.result);
        if (c.result == LOAD_ERROR) {
            EXPECT_EQ(TransfersWith(0x07), 1) << "the upload ends at the packet the module did not finish";
        }
    }
}

TEST_F(ModuleUploadTest, BreakEndsTheUploadWithoutVerification) {
    MakeFlashImage(8);
    Device->SetBreakOn(true);
    int pumped = 0;
    // The equality test raises the break once, on the second call, however often the host is
    // pumped afterwards.
    Host2.OnProcessMessages = [&] {
        if (++pumped == 2)
            Device->BreakUpload();
    };
    HandleLoadApp(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_BREAK);
    // The break came after the second packet: no packet follows it.
    EXPECT_EQ(FramesOf(0xF6).size(), 2u);
    EXPECT_TRUE(FramesOf(0xFC).empty());
    EXPECT_FALSE(Device->TakeBreak()) << "the break is consumed";
}

TEST_F(ModuleUploadTest, VerificationIsSkippedWhenTheModuleCannotAnswer) {
    struct Case {
        const char* what;
        std::function<void()> set;
        bool flash;
    } cases[] = {
        {"OS 4.9 (Flash)", [] { ModuleInfo.OS_B = 49; }, true},
        {"OS 5.4 (EEPROM)", [] { ModuleInfo.OS_B = 54; }, false},
        {"other MCU", [] { ModuleInfo.MCU = PIC16F886; }, true},
        {"RF programming", [] { CurrentProject->RFProgrammer.Active = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes one condition, so all three are put back first; otherwise an earlier
        // case's setting could be what suppresses the read-back.
        ModuleInfo.OS_B = 0x41;
        ModuleInfo.MCU = PIC16LF1938;
        CurrentProject->RFProgrammer.Active = false;
        Sim().ClearReceivedFrames();
        c.set();
        if (c.flash) {
            MakeFlashImage(2);
            HandleLoadApp(*Device, Host2);
        } else {
            MakeEepromImage(2, 4);
            HandleLoadEEP(*Device, Host2);
        }
        EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
        EXPECT_TRUE(FramesOf(0xFC).empty());
        EXPECT_TRUE(FramesOf(0xF2).empty());
    }
}

TEST_F(ModuleUploadTest, UploadThroughTheMailbox) {
    // Handlers and interface are set before the device starts, and the image is ready before the
    // command is posted. PostAndWait returns once the command is handled, so the result can be
    // read right after it.
    RegisterUploadHandlers(*Device, Host2);
    Device->SetDeviceInterface(iUSB);
    Device->start();
    MakeEepromImage(2, 8);
    Device->PostAndWait(CmdLoadEEP);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    Device->Terminate();
    EXPECT_EQ(Sim().Memories().EepromAt(0, 16), ExpectedBytes(0, 16));
}

} // namespace

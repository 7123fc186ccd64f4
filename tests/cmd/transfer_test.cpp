/*
 * Drives TModuleTransfer against a simulated programmer and module, from entering programming mode
 * to writing and verifying Flash, EEPROM and external EEPROM. Frames pass from Transfer through
 * the port onto the simulated bus. The tests judge the outcome by FResultLoad and FModule, by the
 * module's memories and by the bus trace of written packets. Time runs on a virtual clock. A
 * session begins with EnterProgMode, and a further one in the same test follows only after
 * EndProgMode and a pause of 1000 ms. Trouble on the module's side ends up in FResultLoad, while a
 * programmer that gives no reply raises ECmdError.
 */
#include "cmd/errorlist_cmd.h"
#include "cmd/transfer_cmd.h"
#include "simtransferport.h"

#include <gtest/gtest.h>

using namespace cmd;

namespace {

// A programmer with a PIC16LF1938 module (RM-41x, OS 4.04D build 08C8) on the virtual clock.
class TransferFixture : public ::testing::Test {
protected:
    // The extended record mixes byte orders: bytes 8 and 9 are read high byte first and give
    // OS_CheckSum 0x1234, while bytes 10 and 11 are low byte first and give build 08C8. EEPROM
    // byte 0xC0 comes back as EEInitPhy 0x41 with IL set. The first test expects exactly these
    // values, so both places have to change together.
    void SetUp() override {
        Programmer = &Bus.AddProgrammer();
        Module().SetMode(SimModule::Mode::Communication);
        QByteArray extended(16, '\0');
        extended[8] = char(0x12); // OS checksum
        extended[9] = char(0x34);
        extended[10] = char(0xC8); // original build, low byte first
        extended[11] = char(0x08);
        extended[15] = char(0x01);
        Module().SetIdentification(Identification8(0x44, 0x24, 0x08C8), extended);
        Module().EditMemories([](SimMemories& m) {
            m.NewerOS = true;
            m.Eeprom[0xC0] = char(0x41); // RF band 1, IL
        });
        Port = std::make_unique<SimTransferPort>(Bus, Programmer->Key());
        Transfer = std::make_unique<TModuleTransfer>(*Port);
        Transfer->FNoInfo = true;
    }
    SimModule& Module() { return Programmer->Module(); }
    // Searches the whole trace, so the counts of several uploads in one test add up. Records of
    // fewer than two bytes are passed over before their bytes are read.
    int Count(uint8_t usbCmd, uint8_t spiCmd) const {
        int n = 0;
        for (const SimTransferRecord& r : Bus.Trace())
            n += r.Written.size() > 1 && uint8_t(r.Written[0]) == usbCmd && uint8_t(r.Written[1]) == spiCmd;
        return n;
    }

    // The order of these members matters. Transfer is built on Port and Port on Bus, so
    // destruction in reverse order removes each user before the thing it uses; Scoped follows
    // VClock for the same reason.
    TVirtualClock VClock;
    TScopedClock Scoped{VClock};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    // Returns by value, so the result is a snapshot of that moment and editing it does not touch
    // the module; changes go through EditMemories.
    SimMemories Memories() { return Module().Memories(); }
    std::unique_ptr<SimTransferPort> Port;
    std::unique_ptr<TModuleTransfer> Transfer;
};

// Byte 0 counts the data bytes only, not the address bytes of the head. Packet({0x10}, 16, 5)
// gives 16, 0x10, then 5, 12, 19 and so on from index 2; everything behind the data stays zero.
// The step of 7 makes neighbouring bytes differ, so shifted or swapped data is noticed.
TTransferPacket Packet(std::initializer_list<uint8_t> head, int n, uint8_t seed) {
    TTransferPacket p{};
    p[0] = uint8_t(n);
    int i = 1;
    for (uint8_t b : head)
        p[i++] = b;
    for (int k = 0; k < n; ++k)
        p[i + k] = uint8_t(seed + 7 * k);
    return p;
}

// A Flash packet holds 14-bit program words: the high byte of each word keeps its low six bits.
TTransferPacket FlashPacket(uint8_t low, uint8_t high, uint8_t seed) {
    TTransferPacket p = Packet({low, high}, 32, seed);
    // With two address bytes the data starts at index 3, so odd k hits the high bytes. For seed 1
    // and k = 31 the value 218 (0xDA) becomes 0x1A. Unmasked bits would be lost in Flash and the
    // packet could not match what is read back.
    for (int k = 1; k < 32; k += 2)
        p[3 + k] &= 0x3F;
    return p;
}

// The offset skips the count and the address bytes: 2 after a one-byte address, 3 after a two-byte
// one.
QByteArray Bytes(const TTransferPacket& p, int from, int n) {
    return QByteArray(reinterpret_cast<const char*>(p.data() + from), n);
}

} // namespace

TEST_F(TransferFixture, EnterProgModeIdentifiesAnRm4xModuleAfterTheFixedWaits) {
    const int64_t start = VClock.NowMs();
    ASSERT_TRUE(Transfer->EnterProgMode());
    const TModuleInfo& m = Transfer->FModule;
    EXPECT_EQ(m.ID, "81023A5C");
    EXPECT_EQ(m.OS, "4.04D");
    EXPECT_EQ(m.OS_B, 0x44);
    EXPECT_EQ(m.OS_Build, "08C8");
    EXPECT_EQ(m.MCU, PIC16LF1938);
    EXPECT_EQ(m.MType, 8);
    EXPECT_FALSE(m.FCC);
    EXPECT_EQ(m.OS_CheckSum, 0x1234);
    EXPECT_EQ(m.OS_OriginalBuild, "08C8");
    EXPECT_EQ(m.EEInitPhy, 0x41);
    EXPECT_TRUE(m.IL);
    EXPECT_EQ(Transfer->FModuleStatus, 0x81);
    EXPECT_FALSE(Transfer->FRAKT);
    EXPECT_FALSE(Transfer->FRFProg);
    // 200 ms after the request and 26 x 20 ms before the first poll.
    EXPECT_GE(VClock.NowMs() - start, 720);
}

TEST_F(TransferFixture, IdentificationFormsOfProgrammerAndServiceTool) {
    // The forms are told apart here by length: 10 bytes set FRFProg, 32 bytes set FRAKT. The
    // fixture's own identification, with its extended record, leaves both false.
    QByteArray ten = Identification8(0x44, 0x24, 0x08C8) + QByteArray(2, '\0');
    QByteArray rakt = Identification8(0x44, 0x24, 0x08C8) + QByteArray(24, '\x55');
    struct Case {
        QByteArray Reply;
        bool RFProg, RAKT;
    } cases[] = {{ten, true, false}, {rakt, false, true}};
    for (const Case& c : cases) {
        Module().SetMode(SimModule::Mode::Communication);
        Module().SetIdentification(c.Reply);
        ASSERT_TRUE(Transfer->EnterProgMode()) << c.Reply.size();
        EXPECT_EQ(Transfer->FModule.ID, "81023A5C");
        EXPECT_EQ(Transfer->FModule.OS, "4.04D");
        EXPECT_EQ(Transfer->FRFProg, c.RFProg);
        EXPECT_EQ(Transfer->FRAKT, c.RAKT);
        Transfer->EndProgMode();
        VClock.AdvanceMs(1000);
    }
}

TEST_F(TransferFixture, IdentificationWithBadCheckByteIsAskedAgain) {
    Programmer->Faults().OnCommand(0x01, 0xF0, {SimFault::BadCheckByte}, 1);
    ASSERT_TRUE(Transfer->EnterProgMode());
    EXPECT_EQ(Transfer->FModule.ID, "81023A5C");
    EXPECT_EQ(Count(0x01, 0xF0) >= 2, true);

    Transfer->EndProgMode();
    VClock.AdvanceMs(1000);
    // Clears the identity read by the first session; otherwise the old ID would still be there and
    // the check for an empty one would prove nothing.
    Transfer->FModule = TModuleInfo();
    // One bad reply was made good by asking again, but three in a row use up the attempts.
    Programmer->Faults().OnCommand(0x01, 0xF0, {SimFault::BadCheckByte}, 3);
    EXPECT_FALSE(Transfer->EnterProgMode());
    EXPECT_TRUE(Transfer->FModule.ID.isEmpty());
}

TEST_F(TransferFixture, ModuleThatNeverEntersProgrammingModeGivesUpAfter25Polls) {
    Module().SetMode(SimModule::Mode::Absent);
    EXPECT_FALSE(Transfer->EnterProgMode());
    int polls = 0;
    // A poll is recognised by its shape, five written bytes starting with 0x01, because this
    // module never answers.
    for (const SimTransferRecord& r : Bus.Trace())
        polls += r.Written.size() == 5 && uint8_t(r.Written[0]) == 0x01;
    EXPECT_EQ(polls, 25);
}

TEST_F(TransferFixture, PendingLengthOnlyFromAnAnnouncedCountThatFits) {
    // 58 is the largest announced count accepted here. With 60 nothing is taken over, so EEInitPhy
    // stays 0x00 and FResultLoad turns to LOAD_ERROR, yet EnterProgMode still returns true.
    for (int announced : {32, 58, 60}) {
        Module().SetMode(SimModule::Mode::Communication);
        Module().SetFrameHandler(0xF2, [announced](SimModule& m, const SimModule::Frame&) {
            QByteArray id(announced, '\0');
            id[0] = 0x02;
            m.QueueData(id);
            return true;
        });
        Transfer->FResultLoad = cmd::LOAD_OK;
        ASSERT_TRUE(Transfer->EnterProgMode());
        EXPECT_EQ(Transfer->FResultLoad, announced <= 58 ? cmd::LOAD_OK : cmd::LOAD_ERROR) << announced;
        EXPECT_EQ(Transfer->FModule.EEInitPhy, announced <= 58 ? 0x02 : 0x00) << announced;
        // Without this reset the 0x02 read in one round would still be in EEInitPhy at the next,
        // and the round with 60 could not show that nothing was read.
        Transfer->FModule = TModuleInfo();
        Transfer->EndProgMode();
        VClock.AdvanceMs(1000);
    }
}

TEST_F(TransferFixture, MemoriesAreWrittenAndVerified) {
    ASSERT_TRUE(Transfer->EnterProgMode());
    // The third packet is blank, with a count of 0. It must neither be written nor stop the packet
    // behind it.
    std::vector<TTransferPacket> flash = {FlashPacket(0x00, 0x3A, 1), FlashPacket(0x10, 0x3A, 2),
                                          TTransferPacket{}, FlashPacket(0x20, 0x3A, 3)};
    std::vector<TTransferPacket> eeprom = {Packet({0x00}, 16, 4), Packet({0x10}, 16, 5)};
    std::vector<TTransferPacket> ext = {Packet({0x00, 0x02}, 16, 6), Packet({0x10, 0x02}, 16, 7)};
    Transfer->UploadAppToModule(flash);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    EXPECT_TRUE(Transfer->VerifyAppToModule(flash));
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    Transfer->UploadEEPToModule(eeprom);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    EXPECT_TRUE(Transfer->VerifyEEPToModule(eeprom));
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    Transfer->FModule.MType = 2; // an RM-2x module addresses its external EEPROM by byte
    Transfer->UploadEEEPToModule(ext);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    EXPECT_TRUE(Transfer->VerifyEEEPToModule(ext));
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);

    const SimMemories m = Memories();
    // A packet of 32 bytes fills 16 words, so Flash addresses advance by 0x10 per packet. The
    // blank packet takes up no address: packet 3 carries 0x3A20, hence the factor 2 instead of 3.
    for (int r : {0, 1, 3})
        EXPECT_EQ(m.FlashBytes(0x3A00 + 0x10 * (r == 3 ? 2 : r), 16), Bytes(flash[r], 3, 32));
    EXPECT_EQ(m.Eeprom.mid(0x10, 16), Bytes(eeprom[1], 2, 16));
    EXPECT_EQ(m.ExtEeprom.mid(0x10, 16), Bytes(ext[1], 3, 16));
}

TEST_F(TransferFixture, ExternalEepromOfRm4xIsAddressedByBlock) {
    ASSERT_TRUE(Transfer->EnterProgMode());
    // MType is still the 8 found by the identification, so the transfer addresses by block, and
    // the simulated memory has to be switched to match. Each packet carries 32 bytes instead of
    // the 16 used with byte addressing.
    Module().EditMemories([](SimMemories& m) { m.BlockExtEeprom = true; });
    std::vector<TTransferPacket> ext = {Packet({0x00, 0x02}, 32, 6), Packet({0x20, 0x02}, 32, 7)};
    Transfer->UploadEEEPToModule(ext);
    ASSERT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    EXPECT_EQ(Memories().ExtEeprom.mid(0x20, 32), Bytes(ext[1], 3, 32));
    EXPECT_TRUE(Transfer->VerifyEEEPToModule(ext));
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
}

TEST_F(TransferFixture, WriteAcknowledgedOnlyAtTheSecondTryGoesOn) {
    ASSERT_TRUE(Transfer->EnterProgMode());
    std::vector<TTransferPacket> flash = {Packet({0x00, 0x3A}, 32, 1)};
    // The module restarts for a moment: the first frame finds it silent.
    Programmer->SetLatency(3, 3);
    Module().Restart(SimModule::Mode::Programming, 2);
    Transfer->UploadAppToModule(flash);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    // One packet and two write frames: the unanswered one and its repetition. The count is taken
    // before the next upload because the trace keeps growing.
    EXPECT_EQ(Count(0x07, 0xF6), 2);

    // This restart outlasts the repetitions, so the same upload now fails.
    Module().Restart(SimModule::Mode::Programming, 100000);
    Transfer->UploadAppToModule(flash);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_ERROR);
}

TEST_F(TransferFixture, ModuleBusyBeyondTwentyFivePollsIsAnError) {
    ASSERT_TRUE(Transfer->EnterProgMode());
    std::vector<TTransferPacket> eeprom = {Packet({0x00}, 16, 4)};
    // The bytes beyond the module's 16-byte write buffer keep it busy: 16 x 12 ms, then 16 x 25 ms.
    SimModule::Timing timing = Module().GetTiming();
    timing.EepromByteWriteMs = 12;
    Module().SetTiming(timing);
    // Only the count is raised. The 16 additional bytes are zeros from the packet's own tail, and
    // writing them takes 192 ms in the first upload and 400 ms in the second; the limit of the
    // polling lies between the two.
    eeprom[0][0] = 32;
    Transfer->UploadEEPToModule(eeprom);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    timing.EepromByteWriteMs = 25;
    Module().SetTiming(timing);
    Transfer->UploadEEPToModule(eeprom);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_ERROR);
}

TEST_F(TransferFixture, FlashReadBackThatDiffersOnceStillPasses) {
    ASSERT_TRUE(Transfer->EnterProgMode());
    std::vector<TTransferPacket> flash = {FlashPacket(0x00, 0x3A, 1)};
    Transfer->UploadAppToModule(flash);
    Programmer->Faults().OnCommand(0x01, 0xFC, {SimFault::ReadBackMismatch, 0}, 1);
    EXPECT_TRUE(Transfer->VerifyAppToModule(flash));
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    // Two differing reads in succession exhaust the second chance. The return value stays true
    // because it tells that a verification took place; its outcome is in FResultLoad.
    Programmer->Faults().OnCommand(0x01, 0xFC, {SimFault::ReadBackMismatch, 0}, 2);
    EXPECT_TRUE(Transfer->VerifyAppToModule(flash));
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_CRC_ERROR);
    // No verification for an OS without read-back, nor with /NoVerify.
    Transfer->FResultLoad = cmd::LOAD_OK;
    Transfer->FVerify = false;
    EXPECT_FALSE(Transfer->VerifyAppToModule(flash));
}

TEST_F(TransferFixture, ConfigurationAndPasswordsLandInTheirPlaces) {
    ASSERT_TRUE(Transfer->EnterProgMode());
    std::array<uint8_t, 32> image{};
    for (int i = 1; i < 32; ++i)
        image[i] = uint8_t(i * 3);
    // The call also changes image: it stores the check byte in image[0], which was 0 until now.
    // The comparisons below rely on the updated array, including the one for i = 0.
    Transfer->UploadConfigModule(image, 0xFF, 0x42);
    ASSERT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    // Each image byte occupies one Flash word, in the low eight bits under a fixed 0x34.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(Memories().Flash[size_t(0x37C0 + i)], 0x3400 | image[i]) << i;
    uint8_t check = 0x5F;
    for (int i = 1; i < 32; ++i)
        check ^= image[i];
    EXPECT_EQ(image[0], check);
    EXPECT_EQ(uint8_t(Memories().Eeprom[0xC1]), 0xD7);
    EXPECT_EQ(uint8_t(Memories().Eeprom[0xC0]), 0x42);

    std::array<uint8_t, 16> pwd{}, key{};
    for (int i = 0; i < 16; ++i) {
        pwd[i] = uint8_t(0xA0 + i);
        key[i] = uint8_t(0x10 + i);
    }
    Transfer->SetAccessPWD(pwd);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    Transfer->SetUserPWD(key);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    const QByteArray password(reinterpret_cast<const char*>(pwd.data()), 16);
    EXPECT_EQ(Memories().AccessPassword, password);
    EXPECT_EQ(Memories().UserPassword, QByteArray(reinterpret_cast<const char*>(key.data()), 16));

    // An older OS keeps the access password in the Flash security record.
    Transfer->FModule.OS_B = 0x40;
    Transfer->SetAccessPWD(pwd);
    EXPECT_EQ(Transfer->FResultLoad, cmd::LOAD_OK);
    // Flash keeps 14-bit words: the high byte of each word loses its top two bits.
    QByteArray record = password + QByteArray(16, '\0') + QByteArray("\x00\x57", 2);
    // The record is 34 bytes, or 17 words with the low byte first. Odd indexes are high bytes, so
    // 0xA1 becomes 0x21 and the closing 0x57 becomes 0x17. The explicit length 2 above is needed
    // because the literal starts with a zero byte.
    for (int i = 1; i < record.size(); i += 2)
        record[i] = char(record[i] & 0x3F);
    EXPECT_EQ(Memories().FlashBytes(0x0900, 17).toHex().toStdString(), record.toHex().toStdString());
}

TEST_F(TransferFixture, UsbFailureEndsTheStepWithItsToken) {
    ASSERT_TRUE(Transfer->EnterProgMode());
    Programmer->Faults().OnCommand(0x07, 0xF6, {SimFault::NoReply}, 1);
    std::vector<TTransferPacket> flash = {Packet({0x00, 0x3A}, 32, 1)};
    // A missing USB reply is thrown as an exception whose text is the token, unlike the silent
    // module above, which only leaves LOAD_ERROR in FResultLoad.
    try {
        Transfer->UploadAppToModule(flash);
        FAIL() << "no error raised";
    } catch (const ECmdError& e) {
        EXPECT_STREQ(e.what(), "USB_READ_ERROR");
    }
}

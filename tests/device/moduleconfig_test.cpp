/*
 * Runs the handlers that write and read a module's configuration, protection block, identity
 * record and passwords against a simulated module. Values go from SetupIDE or CurrentProject
 * through a handler to the simulator, where a test looks at the frames sent or at the memory they
 * changed, and several tests then overwrite the local copy and read it back. SetupIDE outlives a
 * single test, so the fixture saves and restores its configuration. Injected faults show which
 * load status a failed transfer leaves behind.
 */
#include "progfixture.h"

#include "device/moduleconfig.h"
#include "state/setupide.h"
#include "testsupport.h"

namespace {

template <size_t N> QByteArray ToBytes(const std::array<uint8_t, N>& a) {
    return QByteArray(reinterpret_cast<const char*>(a.data()), N);
}

class ModuleConfigTest : public ProgFixture {
protected:
    // The base fixture comes up first and goes down last, so the device and simulator exist for as
    // long as the configuration is being changed.
    void SetUp() override {
        ProgFixture::SetUp();
        SavedConfig = SetupIDE.Config.DataF;
        SavedE = SetupIDE.Config.DataE;
    }
    void TearDown() override {
        SetupIDE.Config.DataF = SavedConfig;
        SetupIDE.Config.DataE = SavedE;
        // The passwords are emptied rather than restored, so none set by a test reaches the next
        // one.
        SetupIDE.Config.PWDAccess = {};
        SetupIDE.Config.PWDUser = {};
        ProgFixture::TearDown();
    }
    TByte SavedConfig{}, SavedE{};
};

TEST_F(ModuleConfigTest, BlankConfigurationFrameAndItsReadBack) {
    SetupIDE.Config.DataF.fill(0);
    SetupIDE.Config.DataE.fill(0);
    HandleSendCnfgW(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    // The write changes the caller's table too: byte 1 goes from 0 to 0x04 and the checksum lands
    // in byte 0.
    EXPECT_EQ(SetupIDE.Config.DataF[0], 0x5B);
    EXPECT_EQ(SetupIDE.Config.DataF[1], 0x04);
    const auto flash = FramesOf(0xF6);
    ASSERT_EQ(flash.size(), 2u);
    // The frame opens with the flash address 0x37C0, low byte first, followed by one word per
    // table byte, also low byte first: 5B 34 is the word 0x345B, holding the table byte 0x5B.
    EXPECT_TRUE(flash[0].Data.startsWith(Bytes({0xC0, 0x37, 0x5B, 0x34, 0x04, 0x34, 0x00, 0x34})));
    EXPECT_EQ(Host2.Steps, 2);

    // A filler that differs from what was written, so the zeros expected below can only come from
    // the read.
    SetupIDE.Config.DataF.fill(0x77);
    HandleSendCnfgR(*Device);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    EXPECT_FALSE(Device->Result());
    EXPECT_EQ(SetupIDE.Config.DataF[1], 0x04);
    // Starts at 2 because byte 0 holds the checksum and byte 1 the bit set by the write.
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(SetupIDE.Config.DataF[i], 0) << i;
}

TEST_F(ModuleConfigTest, ConfigurationRoundTripsForBothOSGenerations) {
    for (bool newer : {false, true}) {
        SCOPED_TRACE(newer);
        SetGeneration(newer, true);
        Sim().ClearReceivedFrames();
        TByte f{}, e{};
        for (int i = 0; i < 32; ++i) {
            // Each position gets its own value, from 1 up to 156 at index 31, so a shifted or
            // swapped byte is noticed.
            f[i] = static_cast<uint8_t>(i * 5 + 1);
            e[i] = static_cast<uint8_t>(0xA0 + i);
        }
        SetupIDE.Config.DataF = f;
        SetupIDE.Config.DataE = e;
        HandleSendCnfgW(*Device, Host2);
        ASSERT_EQ(Device->ResultLoad(), LOAD_OK);
        f = SetupIDE.Config.DataF; // bit 2 of byte 1 set, checksum in byte 0

        // Where the module keeps the two EEPROM bytes.
        const int at7 = newer ? 0xC1 : 0xD7;
        // The older generation keeps byte i at 0xD0 + i, which gives 0xD7 and 0xDB; the newer one
        // has separate places for the two.
        const int at11 = newer ? 0xC0 : 0xDB;
        const SimMemories mem = Sim().Memories();
        // The mask 0xD7 drops bits 3 and 5: e[7] is 0xA7 and is stored as 0x87. Byte 11 is stored
        // whole.
        EXPECT_EQ(uint8_t(mem.Eeprom[at7]), e[7] & 0xD7);
        EXPECT_EQ(uint8_t(mem.Eeprom[at11]), e[11]);
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(mem.Flash[0x37C0 + i], 0x3400 + f[i]) << i;

        SetupIDE.Config.DataF.fill(0);
        // 0x55 is in none of the expected results, so a byte the read fails to set shows up in the
        // comparison of the whole array.
        SetupIDE.Config.DataE.fill(0x55);
        HandleSendCnfgR(*Device);
        EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
        for (int i = 1; i < 32; ++i)
            EXPECT_EQ(SetupIDE.Config.DataF[i], f[i]) << i;
        // On the newer generation the read fills two bytes and zeroes the rest. On the older one
        // it brings back the EEPROM bytes from 0xD1 to 0xEF, whatever they hold, and byte 0 is
        // zero.
        TByte expectedE{};
        if (newer) {
            expectedE[7] = e[7] & 0xD7;
            expectedE[11] = e[11];
        } else {
            for (int i = 1; i < 32; ++i)
                expectedE[i] = uint8_t(mem.Eeprom[0xD0 + i]);
        }
        EXPECT_EQ(SetupIDE.Config.DataE, expectedE);

        // This handler fetches byte 11 by itself and returns it in ResultB, so it has to follow
        // the same generation-dependent address.
        HandleGetEEINITPHY(*Device);
        EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
        EXPECT_EQ(Device->ResultB(), e[11]);
    }
}

TEST_F(ModuleConfigTest, BlankTableReadsAsZerosWithoutError) {
    // A never written table reads 0xC0 for every word (0x3FFF).
    HandleSendCnfgR(*Device);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    for (int i = 1; i <= 16; ++i)
        EXPECT_EQ(SetupIDE.Config.DataF[i], 0) << i;
    for (int i = 17; i < 32; ++i)
        EXPECT_EQ(SetupIDE.Config.DataF[i], 0xF4) << i;
}

TEST_F(ModuleConfigTest, ForeignTableWithWrongChecksumIsACrcError) {
    // The words have the same 0x34 upper byte as a written table, so it is the checksum that gives
    // this one away, unlike the never written table above.
    Sim().EditMemories([](SimMemories& m) {
        for (int i = 0; i < 32; ++i)
            m.Flash[0x37C0 + i] = 0x3411;
    });
    HandleSendCnfgR(*Device);
    EXPECT_EQ(Device->ResultLoad(), LOAD_CRC_ERROR);
}

// The frame that carries the table arrives with a wrong CRCS: the table's own check byte rides in
// the same frame, so it proves nothing, and none of the values is taken.
TEST_F(ModuleConfigTest, DamagedTableFrameIsACrcErrorAndKeepsTheValues) {
    SetupIDE.Config.DataF.fill(0x12);
    HandleSendCnfgW(*Device, Host2);
    ASSERT_EQ(Device->ResultLoad(), LOAD_OK);
    // The local values must differ from those just stored, or a read that wrongly took them over
    // would go unnoticed.
    SetupIDE.Config.DataF.fill(0x77);
    SetupIDE.Config.DataE.fill(0x55);
    const TByte f = SetupIDE.Config.DataF, e = SetupIDE.Config.DataE;
    Programmer->Faults().OnCommand(0x01, 0xF0, {SimFault::BadCheckByte, 0}, 1);
    HandleSendCnfgR(*Device);
    EXPECT_EQ(Device->ResultLoad(), LOAD_CRC_ERROR);
    EXPECT_EQ(SetupIDE.Config.DataF, f);
    EXPECT_EQ(SetupIDE.Config.DataE, e);
}

TEST_F(ModuleConfigTest, RFProgrammerWritesOnlyTheFlashTable) {
    CurrentProject->RFProgrammer.Active = true;
    HandleSendCnfgW(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    EXPECT_EQ(FramesOf(0xF6).size(), 2u);
    EXPECT_TRUE(FramesOf(0xF3).empty());
}

TEST_F(ModuleConfigTest, UnacknowledgedWriteSendsNoReadyPoll) {
    // Two replies are suppressed, and exactly two write transfers are expected: the handler gives
    // up at that point, though a third would have been answered.
    Programmer->Faults().OnCommand(0x07, 0xF6, {SimFault::NoReply, 0}, 2);
    HandleSendCnfgW(*Device, Host2);
    EXPECT_EQ(Device->ResultLoad(), LOAD_ERROR);
    EXPECT_EQ(TransfersWith(0x07), 2);
    EXPECT_EQ(TransfersWith(0x01), 0);
}

TEST_F(ModuleConfigTest, MidProtectionBlockRoundTrips) {
    std::array<uint8_t, 16> block{};
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<uint8_t>(0x30 + i);
    CurrentProject->FBackupDataMID = block;
    HandleWriteProtectionMID(*Device);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    EXPECT_EQ(Sim().Memories().EepromAt(0xE0, 16), ToBytes(block));
    CurrentProject->FBackupDataMID = {};
    HandleReadProtectionMID(*Device);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    EXPECT_EQ(CurrentProject->FBackupDataMID, block);

    // The same fault gives LOAD_ERROR here, where the configuration read reports LOAD_CRC_ERROR.
    Programmer->Faults().OnCommand(0x01, 0xF0, {SimFault::BadCheckByte, 0}, 1);
    HandleReadProtectionMID(*Device);
    EXPECT_EQ(Device->ResultLoad(), LOAD_ERROR);
}

TEST_F(ModuleConfigTest, SetMIDWritesTheIdentityRecord) {
    std::array<uint8_t, 24> identity{};
    for (int i = 0; i < 24; ++i)
        identity[i] = static_cast<uint8_t>(0x80 + i);
    CurrentProject->FCloneDataMID = identity;
    HandleSetMID(*Device);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    const QByteArray record = Sim().Memories().FlashBytes(0x0900, 18);
    // A flash word has 14 bits, so the upper byte of each pair keeps 6 of them: identity[1] is
    // 0x81 and comes back as 0x01, while identity[0] stays 0x80.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(uint8_t(record[i]), identity[i] & (i % 2 ? 0x3F : 0xFF)) << i;
}

// Each password lands where the OS generation keeps it, and neither the packet log nor the Output
// log ever holds it.
TEST_F(ModuleConfigTest, PasswordsLandAndStayOutOfTheLogs) {
    for (bool newer : {false, true}) {
        SCOPED_TRACE(newer);
        SetGeneration(newer, true);
        TPWDByte access{}, user{};
        for (int i = 0; i < 16; ++i) {
            // The values run from 0x21 to 0x30, below 0x40, so they survive in the upper half of a
            // 14-bit flash word and the older generation's record can be compared without a mask.
            access[i] = static_cast<uint8_t>(0x21 + i);
            user[i] = static_cast<uint8_t>(0x11 + 2 * i);
        }
        SetupIDE.Config.PWDAccess = access;
        SetupIDE.Config.PWDUser = user;
        HandleSetBondPWD(*Device, Host2);
        EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
        HandleSetUserPWD(*Device, Host2);
        EXPECT_EQ(Device->ResultLoad(), LOAD_OK);

        const SimMemories mem = Sim().Memories();
        if (newer) {
            EXPECT_EQ(mem.AccessPassword, ToBytes(access));
            EXPECT_EQ(mem.UserPassword, ToBytes(user));
        } else {
            const QByteArray record = mem.FlashBytes(0x0900, 8);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(uint8_t(record[i]), access[i]) << i;
            EXPECT_EQ(mem.EepromAt(0xF0, 16), ToBytes(user));
        }

        // The wire carries them (the check below would prove nothing otherwise) ...
        bool onWire = false;
        for (const SimTransferRecord& r : Bus.Trace())
            onWire |= r.Written.contains(ToBytes(access).left(8));
        EXPECT_TRUE(onWire);
        // ... no log does.
        for (const auto& e : Packets.Entries()) {
            // Four leading bytes are enough for a match, so a password logged in part is caught as
            // well.
            EXPECT_FALSE(e.Bytes.contains(ToBytes(access).left(4)));
            EXPECT_FALSE(e.Bytes.contains(ToBytes(user).left(4)));
        }
        for (const QString& line : Host.Logs)
            EXPECT_FALSE(line.contains(QString::fromLatin1(ToBytes(access).left(4))));
    }
    // Frames after the password frames are logged whole again.
    CurrentProject->FBackupDataMID.fill(0x6B);
    HandleWriteProtectionMID(*Device);
    const auto entries = Packets.Entries();
    // The 0x6B block is no secret and must appear whole in a sent packet, which shows that the
    // hiding ended with the password frames.
    bool logged = false;
    for (const auto& e : entries)
        logged |= !e.Rx && e.Bytes.contains(QByteArray(16, char(0x6B)));
    EXPECT_TRUE(logged);
}

} // namespace

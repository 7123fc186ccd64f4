/*
 * Exchanges SPI frames between the device object and a simulated programmer and module, and checks
 * both ends. Each test opens the device, prepares queued data, a fault or a timing in the
 * simulator, and then drives the device with a framed send, a raw transfer or a status read. The
 * results are read from the device's receive buffers and status fields, from the recorded bus
 * trace and from the frames the module took in. Faults and data have to be in place before the
 * exchange they are meant for. Mode changes of the module depend on a virtual clock that the tests
 * move forward.
 */
#include "devicefixture.h"

#include <cstring>

namespace {

using SpiExchangeTest = DeviceFixture;

// Counts up from 0x11, so a lost, repeated or misplaced byte breaks a comparison. The longest use
// here, 66 bytes, ends at 0x52 and repeats no value.
QByteArray Pattern(int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(0x11 + i));
    return b;
}

TEST_F(SpiExchangeTest, LongReadsCrossTwoPacketsAndJoin) {
    OpenQuietly();
    struct Case {
        int N;
        QList<int> Written, Read;
    };
    // A frame takes N + 5 bytes with its leading 0x01, and the reply is one byte shorter. N = 59
    // gives 64 and 63, still one packet. N = 60 would need 65, so 34 frame bytes go first and 30
    // follow, each packet with its own 0x01: 35 and 31 written, 34 and 30 read.
    const std::vector<Case> cases = {{59, {64}, {63}}, {60, {35, 31}, {34, 30}}, {64, {35, 35}, {34, 34}}};
    for (const Case& c : cases) {
        Programmer->Module().QueueData(Pattern(c.N));
        // Cleared in every round, so that the trace holds the packets of this frame alone.
        Bus.ClearTrace();
        const uint8_t zeros[64] = {};
        TStatusUSB status = NO;
        // The count goes in without bit 0x80, which makes the frame a read; the zeros fill the
        // data places while the module's bytes come back.
        ASSERT_TRUE(Device->SendFrame(0x01, 0xF0, uint8_t(c.N), zeros, 200, 200, status)) << c.N;
        QList<int> written, read;
        for (const SimTransferRecord& r : Bus.Trace()) {
            written << int(r.Written.size());
            read << r.ReadLen;
            EXPECT_EQ(uint8_t(r.Written[0]), 0x01);
        }
        EXPECT_EQ(written, c.Written) << c.N;
        EXPECT_EQ(read, c.Read) << c.N;
        // Reply byte k of the whole frame is byte k of the joined buffer.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Device->RxUSBBuffer64 + 2), c.N), Pattern(c.N));
        EXPECT_TRUE(Device->CheckCRCS64()) << c.N;
        // The reply is two status bytes, N data bytes, the check byte and a final status, which
        // puts that last one at index N + 3.
        EXPECT_EQ(Device->RxUSBBuffer64[c.N + 3], 0x3F) << c.N;
        EXPECT_TRUE(Programmer->Module().PendingData().isEmpty());
        const auto frames = Programmer->Module().ReceivedFrames();
        ASSERT_FALSE(frames.empty());
        EXPECT_TRUE(frames.back().CrcmOk);
    }
    Bus.ClearTrace();
    TStatusUSB status = NO;
    // 67 is one byte more than a frame can carry. The refusal comes before any packet goes out, so
    // the null data pointer does not matter.
    EXPECT_FALSE(Device->SendFrame(0x01, 0xF0, 67, nullptr, 200, 200, status));
    EXPECT_EQ(status, USB_SENDLEN_ERROR);
    EXPECT_TRUE(Bus.Trace().empty());
}

TEST_F(SpiExchangeTest, LongWriteArrivesWhole) {
    OpenQuietly();
    // Up to the longest request the frame buffer holds.
    for (const int n : {62, 66}) {
        Programmer->Module().ClearReceivedFrames();
        const QByteArray data = Pattern(n);
        TStatusUSB status = NO;
        // Bit 0x80 marks a write and the lower bits hold the count: 62 becomes 0xBE and 66 becomes
        // 0xC2.
        ASSERT_TRUE(Device->SendFrame(0x01, 0xFA, uint8_t(0x80 | n),
                                      reinterpret_cast<const uint8_t*>(data.constData()), 200, 200, status))
            << n;
        const auto frames = Programmer->Module().ReceivedFrames();
        ASSERT_EQ(frames.size(), 1u) << n;
        EXPECT_EQ(frames[0].Cmd, 0xFA);
        EXPECT_EQ(frames[0].Data, data);
        EXPECT_TRUE(frames[0].CrcmOk) << n;
        EXPECT_EQ(Device->RxUSBBuffer64[n + 3], 0x3F) << n;
        EXPECT_TRUE(Device->CheckCRCS64()) << n;
    }
}

TEST_F(SpiExchangeTest, BadCheckBytesShowOnBothSides) {
    OpenQuietly();
    // The module's CRCS is wrong.
    Programmer->Module().QueueData(Pattern(5));
    // A wrong check byte does not fail the transfer: SendFrame still returns true, and the damage
    // shows only when CheckCRCS64 is called. A caller has to test both.
    Programmer->Faults().OnCommand(0x01, 0xF0, {SimFault::BadCheckByte});
    TStatusUSB status = NO;
    const uint8_t zeros[8] = {};
    ASSERT_TRUE(Device->SendFrame(0x01, 0xF0, 5, zeros, 200, 200, status));
    EXPECT_FALSE(Device->CheckCRCS64());
    // The master's CRCM is wrong: the module answers 0x3E after the frame even though CRCS is right.
    const QByteArray packet = QByteArray::fromHex("01FA8207080000"); // data 07 08, CRCM 00
    // Built by hand because SendFrame works out the check byte itself. The matching value would be
    // 0x5F^0xFA^0x82^0x07^0x08 = 0x28. Seven bytes go out and six come back, the final status at
    // index 5.
    std::memset(Device->TxUSBBuffer, 0, 64);
    std::memcpy(Device->TxUSBBuffer, packet.constData(), packet.size());
    ASSERT_TRUE(Device->TransferUSBThread(7, 6, 200, 200, status));
    EXPECT_EQ(Device->RxUSBBuffer[5], 0x3E);
    EXPECT_FALSE(Programmer->Module().ReceivedFrames().back().CrcmOk);
    EXPECT_EQ(Device->ReadModuleStatus(), 0x3E); // buffer full, last CRCM wrong
}

TEST_F(SpiExchangeTest, StatusReadRecoversFromSpiError) {
    OpenQuietly();
    Programmer->Module().RaiseSpiError();
    EXPECT_EQ(Device->ReadModuleStatus(), 0x80);
    // On 0xA1 the status read sends command 0xF4 by itself. Its result comes from the later bytes
    // of that second reply, since the first one still carries 0xA1.
    EXPECT_EQ(Trace(), (QStringList{"01 00 00 00 00 -> A1 A1 A1 A1", "01 F4 00 00 00 -> A1 80 80 80"}));
    EXPECT_EQ(Device->ModuleStatus(), 0x80);
    EXPECT_EQ(Device->sModuleStatus(), "<> Module ready - communication mode");
}

TEST_F(SpiExchangeTest, StatusReadRecordsAnnouncedData) {
    OpenQuietly();
    Programmer->Module().QueueData(Pattern(5));
    // 0x45 is 0x40 plus the five bytes waiting. The status read also stores the flag and the
    // count.
    EXPECT_EQ(Device->ReadModuleStatus(), 0x45);
    EXPECT_TRUE(Device->DataInBuf);
    EXPECT_EQ(Device->PocInDat, 5);
    Programmer->Module().QueueData(Pattern(64));
    // 64 does not fit in the six count bits, so it is announced as a bare 0x40 and must be stored
    // as 64, not 0.
    EXPECT_EQ(Device->ReadModuleStatus(), 0x40);
    EXPECT_EQ(Device->PocInDat, 64);
    // A failed transfer reads as zeros: "SPI not active".
    Programmer->Faults().OnCommand(0x01, -1, {SimFault::NoReply}, 2);
    EXPECT_EQ(Device->ReadModuleStatus(), 0x00);
    // StatusUSB tells a failed transfer from a module that really answered 0x00.
    EXPECT_EQ(Device->StatusUSB, USB_READ_ERROR);
    EXPECT_EQ(Device->sModuleStatus(), "<> SPI not active");
}

TEST_F(SpiExchangeTest, ClearSpiThrowsAwayUpToTwoDataFrames) {
    OpenQuietly();
    Programmer->Module().QueueData(Pattern(60));
    // The first status is 0x40 + 60 = 0x7C, and 60 data bytes are one too many for a single
    // packet.
    Device->CommandClearSPI();
    EXPECT_TRUE(Programmer->Module().PendingData().isEmpty());
    EXPECT_FALSE(Device->DataInBuf);
    EXPECT_EQ(Device->ModuleStatus(), 0x80);
    EXPECT_EQ(Trace().size(), 4); // status, two packets of data, status
}

TEST_F(SpiExchangeTest, AnnouncedCountOutsideDataStatusesIsNeverRead) {
    OpenQuietly();
    Device->PocInDat = 0;
    EXPECT_FALSE(Device->ReadAnnouncedData());
    Device->PocInDat = 200;
    EXPECT_FALSE(Device->ReadAnnouncedData());
    EXPECT_TRUE(Trace().isEmpty());
}

TEST_F(SpiExchangeTest, ProgrammingModeEntryTakesItsTime) {
    OpenQuietly();
    SimModule::Timing timing;
    timing.EnterProgMs = 500;
    Programmer->Module().SetTiming(timing);
    std::memset(Device->TxUSBBuffer, 0, 64);
    Device->TxUSBBuffer[0] = 0x02;
    Device->TxUSBBuffer[1] = 0xE6;
    // The third byte is the check over the command: 0x5F ^ 0xE6 = 0xB9.
    Device->TxUSBBuffer[2] = 0xB9;
    TStatusUSB status = NO;
    ASSERT_TRUE(Device->TransferUSBThread(3, 0, 3000, 1000, status));
    const int64_t t0 = Clock().NowMs();
    EXPECT_EQ(Device->ReadModuleStatus(), 0x00);
    // The time already used since t0 is taken off, so the clock stands at 499 ms, one short of the
    // 500 set above.
    VirtualClock.AdvanceMs(499 - (Clock().NowMs() - t0));
    EXPECT_EQ(Device->ReadModuleStatus(), 0x00);
    VirtualClock.AdvanceMs(5);
    EXPECT_EQ(Device->ReadModuleStatus(), 0x81);
    // The end-of-programming frame restarts the module into communication mode.
    const uint8_t end[3] = {0xDE, 0x01, 0xFF};
    ASSERT_TRUE(Device->SendFrame(0x01, 0xF3, 0x83, end, 200, 1000, status));
    EXPECT_EQ(Device->ReadModuleStatus(), 0x00);
    VirtualClock.AdvanceMs(timing.LeaveProgMs);
    EXPECT_EQ(Device->ReadModuleStatus(), 0x80);
    // A control packet with a wrong check byte is ignored.
    Device->TxUSBBuffer[0] = 0x02;
    Device->TxUSBBuffer[1] = 0xE6;
    // One bit away from the matching 0xB9. Reading 0x80 straight afterwards, and not 0x00, shows
    // that no mode change has begun.
    Device->TxUSBBuffer[2] = 0xB8;
    ASSERT_TRUE(Device->TransferUSBThread(3, 0, 3000, 1000, status));
    EXPECT_EQ(Device->ReadModuleStatus(), 0x80);
}

TEST_F(SpiExchangeTest, BusyForSomePolls) {
    OpenQuietly();
    // 0x00 is the command byte of a status poll. Each read returns the busy status at once instead
    // of waiting for it to pass, so three faults give three 0x3F.
    Programmer->Faults().OnCommand(0x01, 0x00, {SimFault::BusyPolls, 3});
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i)
        seen.push_back(Device->ReadModuleStatus());
    EXPECT_EQ(seen, (std::vector<int>{0x3F, 0x3F, 0x3F, 0x80, 0x80}));
}

} // namespace

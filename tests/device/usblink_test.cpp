/*
 * Drives the device thread's USB link and the program-wide link against a simulated programmer and
 * compares the packets, statuses and time-outs that result. The thread's calls work on the
 * device's own TxUSBBuffer and RxUSBBuffer, while TransferUSB goes through the global TxUSB and
 * RxUSB buffers and the link from ProgramUsbLink. The bus keeps a trace of transfers, so tests
 * clear it before the step they want to look at alone. The tests that use the program-wide link
 * reset it at their start and end, because it is shared by the whole program.
 */
#include "devicefixture.h"

#include "device/usbtransfer.h"

#include <cstring>

namespace {

using LinkTest = DeviceFixture;

// Taking a device sends FD 01, and some types also get FB: type 7 sees both packets, type 8 only
// the first. Each pass closes the device again, so the next type starts from a released one.
TEST_F(LinkTest, OpenSetsInUseFlagAndIndicatesByDeviceType) {
    struct Case {
        uint16_t DType;
        bool Indicates;
    };
    const std::vector<Case> cases = {{0, true},   {1, true},   {7, true},   {8, false},
                                     {9, true},   {10, false}, {13, false}, {14, true},
                                     {18, false}, {19, true},  {21, true},  {22, false}};
    for (const Case& c : cases) {
        Device->SetDevice(TThreadDevice{Programmer->Key(), c.DType});
        Bus.ClearTrace();
        ASSERT_EQ(Device->ReOpen(), USB_OK);
        QStringList expected = {"FD 01 ->"};
        if (c.Indicates)
            expected << "FB ->";
        EXPECT_EQ(Trace(), expected) << "device type " << c.DType;
        EXPECT_TRUE(Programmer->InUse());
        EXPECT_TRUE(Device->Connect());
        Device->Close();
    }
    // The last pass cleared the trace before opening, so the front record is the FD 01 sent for
    // type 22.
    const std::vector<SimTransferRecord> trace = Bus.Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front().WriteTimeoutMs, 500); // taking the device: 500/500 ms
    EXPECT_EQ(trace.front().ReadTimeoutMs, 500);
}

TEST_F(LinkTest, CloseReleasesInUseFlagAndClearsState) {
    OpenQuietly();
    Device->SetCheckBlock(true);
    Device->Close();
    EXPECT_EQ(Trace(), QStringList{"FD FF ->"});
    EXPECT_EQ(Bus.Trace().back().WriteTimeoutMs, 200); // releasing: 200/200 ms
    EXPECT_FALSE(Programmer->InUse());
    EXPECT_FALSE(Device->Connect());
    EXPECT_FALSE(Device->CheckBlock());
    // A second close sends nothing and still clears the flags.
    Bus.ClearTrace();
    // The first close already cleared this flag; it is set again so that the check below depends
    // on the second close.
    Device->SetCheckBlock(true);
    Device->Close();
    EXPECT_TRUE(Trace().isEmpty());
    EXPECT_FALSE(Device->CheckBlock());
}

// Three outcomes of ReOpen: a claimed interface gives USB_PIPE_ERROR, a released one USB_OK, and a
// key that is not on the bus NO.
TEST_F(LinkTest, ReOpenFailures) {
    // Held by someone else: the interface cannot be claimed.
    std::unique_ptr<TUsbLink> other = Bus.CreateLink();
    ASSERT_EQ(other->Open(Programmer->Key()), TUsbOpenResult::Ok);
    EXPECT_EQ(Device->ReOpen(), USB_PIPE_ERROR);
    EXPECT_FALSE(Device->Connect());
    // Preset to the opposite of the expected result, so that the error must come from the transfer
    // itself.
    TStatusUSB status = USB_OK;
    Device->TxUSBBuffer[0] = 0xFB;
    EXPECT_FALSE(Device->TransferUSBThread(1, 0, 1000, 1000, status));
    EXPECT_EQ(status, USB_PIPE_ERROR);
    other->Close();
    EXPECT_EQ(Device->ReOpen(), USB_OK);
    // Not attached at all.
    Device->SetDevice(TThreadDevice{"9-9", 2});
    EXPECT_EQ(Device->ReOpen(), NO);
}

TEST_F(LinkTest, TransferStatusesInTheThread) {
    OpenQuietly();
    // Sends five bytes, the command 01 and four zeros, and asks for four back with 200 ms for each
    // direction. The cases below differ only in the fault set before the call.
    auto statusRead = [this](TStatusUSB& status) {
        std::memset(Device->TxUSBBuffer, 0, 64);
        Device->TxUSBBuffer[0] = 0x01;
        return Device->TransferUSBThread(5, 4, 200, 200, status);
    };
    TStatusUSB status = NO;
    EXPECT_TRUE(statusRead(status));
    EXPECT_EQ(status, USB_OK);
    EXPECT_EQ(Device->RxUSBBuffer[3], 0x80);

    // No answer: the read times out after its time-out on the clock.
    Programmer->Faults().OnCommand(0x01, -1, {SimFault::NoReply});
    int64_t t0 = Clock().NowMs();
    EXPECT_FALSE(statusRead(status));
    EXPECT_EQ(status, USB_READ_ERROR);
    EXPECT_GE(Clock().NowMs() - t0, 200);

    // A late answer is a time-out too; a slightly late one is not.
    Programmer->Faults().OnCommand(0x01, -1, {SimFault::Delay, 250});
    EXPECT_FALSE(statusRead(status));
    EXPECT_EQ(status, USB_READ_ERROR);
    Programmer->Faults().OnCommand(0x01, -1, {SimFault::Delay, 150});
    EXPECT_TRUE(statusRead(status));

    // A short reply is accepted in the thread, except in the terminal's SPI-test mode.
    Programmer->Faults().OnCommand(0x01, -1, {SimFault::ShortReply, 3}, 2);
    EXPECT_TRUE(statusRead(status));
    EXPECT_EQ(status, USB_OK);
    Host.SPITest = true;
    EXPECT_FALSE(statusRead(status));
    EXPECT_EQ(status, USB_RECEIVELEN_ERROR);
    EXPECT_EQ(Device->rxDLEN, 3);
    Host.SPITest = false;

    // Unplugged: the write fails.
    Programmer->Faults().AtTransfer(Programmer->TransferCount(), {SimFault::Disconnect});
    EXPECT_FALSE(statusRead(status));
    EXPECT_EQ(status, USB_WRITE_ERROR);

    // More than one packet is never sent.
    EXPECT_FALSE(Device->TransferUSBThread(65, 0, 200, 200, status));
    EXPECT_EQ(status, USB_SENDLEN_ERROR);
}

TEST_F(LinkTest, ProgramWideLinkTreatsShortReplyAsError) {
    ResetProgramUsbLink();
    ASSERT_EQ(ProgramUsbLink().Open(Programmer->Key()), TUsbOpenResult::Ok);
    std::memset(TxUSB, 0, sizeof TxUSB);
    TxUSB[0] = 0xF8;
    TStatusUSB status = NO;
    EXPECT_TRUE(TransferUSB(1, 5, 1000, 2000, status));
    EXPECT_EQ(status, USB_OK);
    EXPECT_EQ(RxUSB[1], 2);    // device type
    EXPECT_EQ(RxUSB[2], 0xA1); // serial number, most significant first
    // Three of the five requested bytes arrive. The thread's link takes such a reply as USB_OK
    // outside the SPI-test mode; this one does not.
    Programmer->Faults().OnCommand(0xF8, -1, {SimFault::ShortReply, 3});
    EXPECT_FALSE(TransferUSB(1, 5, 1000, 2000, status));
    EXPECT_EQ(status, USB_RECEIVELEN_ERROR);
    ProgramUsbLink().Close();
    EXPECT_FALSE(TransferUSB(1, 5, 1000, 2000, status));
    EXPECT_EQ(status, USB_PIPE_ERROR);
    ResetProgramUsbLink();
}

TEST_F(LinkTest, IndicateAndSpiModeOutsideTheThread) {
    ResetProgramUsbLink();
    IndicateUSBDevice(Programmer->Key());
    SetUSBDeviceSPIMode(Programmer->Key(), true);
    EXPECT_EQ(Programmer->IndicateCount(), 1);
    EXPECT_TRUE(Programmer->FastSPI());
    EXPECT_EQ(Trace(), (QStringList{"FB -> status 1", "EF 01 ->"}));
    // A device that cannot be opened is passed over.
    Bus.ClearTrace();
    IndicateUSBDevice("7-7");
    EXPECT_TRUE(Bus.Trace().empty());
    ResetProgramUsbLink();
}

TEST_F(LinkTest, DeviceCommandsWithTheirTimeouts) {
    OpenQuietly();
    Device->CommandSSPin();
    Device->CommandCheck(false);
    Device->CommandSetSPIMode(false);
    Device->CommandResetDevice();
    EXPECT_EQ(Trace(), (QStringList{"10 ->", "FB ->", "EF 00 ->", "FF ->"}));
    EXPECT_EQ(Device->CmdStatus(), USB_OK);
    EXPECT_EQ(Host.Logs, QStringList{"Command: SS pin Activating"});
    for (const SimTransferRecord& r : Bus.Trace()) {
        EXPECT_EQ(r.WriteTimeoutMs, 1000);
        EXPECT_EQ(r.ReadLen, 0);
    }
}

TEST_F(LinkTest, ModuleResetWaitsByDeviceType) {
    for (uint16_t dtype : {uint16_t(2), uint16_t(1)}) {
        Device->SetDevice(TThreadDevice{Programmer->Key(), dtype});
        OpenQuietly();
        // Taken after the open, so only the wait of the reset is measured: at least 2000 ms for
        // type 1 and 500 ms for type 2.
        const int64_t t0 = Clock().NowMs();
        Device->CommandModuleReset();
        EXPECT_GE(Clock().NowMs() - t0, dtype == 1 ? 2000 : 500);
        EXPECT_EQ(Trace(), QStringList{"02 8B D4 ->"});
        EXPECT_EQ(Device->CmdStatus(), USB_OK);
    }
}

TEST_F(LinkTest, EveryPacketReachesTheLogger) {
    OpenQuietly();
    Device->ReadModuleStatus();
    const auto entries = Packets.Entries();
    // The sent and the received packet are the last two entries; with fewer than two, the index
    // below would fall outside the list.
    ASSERT_GE(entries.size(), 2u);
    const auto& tx = entries[entries.size() - 2];
    const auto& rx = entries.back();
    EXPECT_FALSE(tx.Rx);
    EXPECT_EQ(tx.Bytes, QByteArray::fromHex("0100000000"));
    EXPECT_TRUE(rx.Rx);
    EXPECT_EQ(rx.Bytes, QByteArray::fromHex("80808080"));
}

} // namespace

#include "devicefixture.h"

#include "device/terminalpacketlogger.h"
#include "logs/logterminaltable.h"

namespace {

// The packet tracer that writes every packet into the program's terminal log.
class TerminalPacketLogTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        Device = std::make_unique<TmyUSBDevice>(&Host);
        Device->SetDevice(TThreadDevice{Programmer->Key(), Programmer->GetIdentity().DType, 0x0312, false});
        Device->SetPacketLogger(&Logger);
        ASSERT_EQ(Device->ReOpen(), USB_OK);
        LogTerminal().Clear();
    }

    TTerminalPacketLogger Logger{Host};
    struct Expected {
        bool Rx;
        QByteArray Bytes;
        TTerminalError Error;
    };
    void ExpectRecords(const std::vector<Expected>& expected, TTerminalMode mode, bool useNumbers) {
        const TLogTerminalTable& log = LogTerminal();
        ASSERT_EQ(log.Count(), int32_t(expected.size()));
        for (int32_t i = 0; i < log.Count(); ++i) {
            const TData& r = log.Record(i);
            SCOPED_TRACE(i);
            EXPECT_EQ(r.Line, i + 1);
            EXPECT_EQ(r.RX_TX, expected[i].Rx);
            EXPECT_EQ(r.Length, expected[i].Bytes.size());
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r.Data.data()), r.Length), expected[i].Bytes);
            EXPECT_EQ(r.Error, expected[i].Error);
            EXPECT_EQ(r.TerminalMode, mode);
            EXPECT_EQ(r.UseNumbers, useNumbers);
        }
    }
};

TEST_F(TerminalPacketLogTest, ExchangedPacketsAppearInOrder) {
    Host.Mode = mTerminal;
    Host.UseNumbers = true;
    Device->ReadModuleStatus();
    Device->CommandModuleReset();
    ExpectRecords({{false, QByteArray::fromHex("0100000000"), ERRNO},
                   {true, QByteArray::fromHex("80808080"), ERRNO},
                   {false, QByteArray::fromHex("028bd4"), ERRNO}},
                  mTerminal, true);
}

TEST_F(TerminalPacketLogTest, FailedTransfersCarryTheirError) {
    // No reply: the request is marked and no reply record is written.
    Programmer->Faults().OnCommand(0x01, 0x00, SimFault{SimFault::NoReply, 0});
    Host.Mode = mKROTest;
    Host.UseNumbers = true; // never for KRO test records
    Device->ReadModuleStatus();
    ExpectRecords({{false, QByteArray::fromHex("0100000000"), ERRSPI}}, mKROTest, false);

    // A short reply in SPI test keeps the bytes that arrived.
    LogTerminal().Clear();
    Host.Mode = mSPItest;
    Host.SPITest = true;
    Host.UseNumbers = false;
    Programmer->Faults().OnCommand(0x01, 0x00, SimFault{SimFault::ShortReply, 2});
    Device->ReadModuleStatus();
    ExpectRecords(
        {{false, QByteArray::fromHex("0100000000"), ERRNO}, {true, QByteArray::fromHex("8080"), ERRDLEN}},
        mSPItest, false);
}

} // namespace

#include "devicefixture.h"

#include "device/terminalpacketlogger.h"
#include "logs/logterminaltable.h"
#include "state/project.h"

#include "testsupport.h"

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
    Host.Mode = mKROTest;
    Device->ReadModuleStatus();
    Device->CommandModuleReset();
    ExpectRecords({{false, QByteArray::fromHex("0100000000"), ERRNO},
                   {true, QByteArray::fromHex("80808080"), ERRNO},
                   {false, QByteArray::fromHex("028bd4"), ERRNO}},
                  mKROTest, false);
}

// Sent records of the terminal mode carry their text: completion never makes one for them, so the
// view and every saved log would show them empty. Other records keep theirs for completion.
TEST_F(TerminalPacketLogTest, SentTerminalPacketsCarryTheirText) {
    Host.Mode = mTerminal;
    Host.UseNumbers = true;
    Device->ReadModuleStatus();
    Device->CommandModuleReset();
    const TLogTerminalTable& log = LogTerminal();
    ASSERT_EQ(log.Count(), 3);
    EXPECT_EQ(log.Record(0).sData, ".....");
    EXPECT_FALSE(log.Record(0).UseNumbers); // no number run in the bytes
    EXPECT_EQ(log.Record(1).sData, QString());
    EXPECT_TRUE(log.Record(1).UseNumbers);
    EXPECT_EQ(log.Record(2).sData, "...");
    for (int32_t i = 0; i < log.Count(); ++i)
        LogTerminal().Complete(i, CurrentKROProtocol());
    EXPECT_EQ(RecordSData(log.Record(0)), ".....");
    EXPECT_EQ(RecordSData(log.Record(1)), "....");
    EXPECT_EQ(RecordHData(log.Record(2)), "02.8B.D4.");

    LogTerminal().Clear();
    Host.Mode = mSPItest;
    Device->CommandModuleReset();
    EXPECT_EQ(LogTerminal().Record(0).sData, QString());
}

// The record that fills the log is still written; the user is told once and Check Mode goes off,
// which stops the polling; later records are not written.
TEST_F(TerminalPacketLogTest, FullLogIsReportedAndSwitchesCheckModeOff) {
    TMessageRecorder messages;
    CreateCurrentProject();
    CurrentProject->FCheckMode = true;
    TLogTerminalTable& log = LogTerminal();
    for (int32_t i = 0; i < TLogTerminalTable::MaxRecords - 1; ++i) {
        TLogTerminalAppend record(log);
        record.SetData("x");
    }
    const uint8_t sent[] = {'h', 'i', '\r'};
    Device->AppendTerminalRecord(false, sent, 3, ERRNO, mTerminal);
    EXPECT_EQ(log.Count(), TLogTerminalTable::MaxRecords);
    EXPECT_EQ(log.Record(TLogTerminalTable::MaxRecords - 1).sData, "hi.");
    EXPECT_EQ(Host.FillPositions, std::vector<int>{100});
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "Terminal buffer is full.\r\nTo re-enable data receiving,\r\n"
                                         "the Terminal Log window must be cleared.");
    EXPECT_EQ(messages.Messages[0].NWidth, 350);
    EXPECT_FALSE(CurrentProject->FCheckMode);

    CurrentProject->FCheckMode = true; // switched on again by the user without clearing
    Device->AppendTerminalRecord(true, sent, 3, ERRNO, mTerminal);
    EXPECT_EQ(log.Count(), TLogTerminalTable::MaxRecords);
    EXPECT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(Host.FillPositions.size(), 1u);

    // After a clear the log takes records again; the bar, set back by the clear, stays at 0.
    ClearTerminalLog();
    Device->AppendTerminalRecord(true, sent, 3, ERRNO, mTerminal);
    EXPECT_EQ(log.Count(), 1);
    EXPECT_EQ(Host.FillPositions.size(), 1u);
    ClearTerminalLog();
    FreeCurrentProject();
}

} // namespace

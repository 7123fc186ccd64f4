#include "cmdharness.h"

#include "cmd/program_cmd.h"
#include "cmd/selectdevicesession_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "common/instancetable.h"
#include "platform/clock.h"
#include "sim/simbus.h"
#include "testpaths.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

using cmd::TSelectDeviceSession;
using cmd::TSelectOutcome;
using cmd::TUsbDevice;

namespace {

SimProgrammer::Identity Kit(uint8_t type, uint32_t serial, uint16_t version) {
    SimProgrammer::Identity id;
    id.DType = type;
    id.Serial = serial;
    id.Version = version;
    return id;
}

const QString kDialogProgram = QStringLiteral(ORVA_BINARY_DIR "/ORVA_IDE_SelectDevice");
const QString kAnswerProgram = QStringLiteral(ORVA_BINARY_DIR "/tests/orva_select_answer");

// Three programmers on the simulated bus: two supported ones and one of a type whose firmware this
// program does not accept. The display is there, so /SELECT=GUI goes to the dialog.
class SelectDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bus.InstallAsFactory();
        SetInstanceTableName(QStringLiteral("/orva-seldlg-test-%1").arg(getpid()));
    }
    void TearDown() override {
        TUsbDevice::SetSelectDialog({});
        SetInstanceTableName(QString());
    }
    // Enumerates the bus into the harness's device list.
    TUsbDevice& Listed() {
        TUsbDevice& device = *cmd::UsbDevice;
        device.FMask.set();
        device.EnumUSBDevices();
        device.EnumWinUSBDevices();
        return device;
    }
    // The dialog answers with these lines, sent by a stand-in program over the dialog's pipes.
    void Answer(const QByteArray& script) {
        Script.emplace("ORVA_SELECT_ANSWER", script);
        TUsbDevice::SetSelectDialog(
            [](TUsbDevice& device) { return cmd::RunSelectDeviceProgram(device, kAnswerProgram); });
    }

    TVirtualClock VClock;
    TScopedClock ScopedClock{VClock};
    SimBus Bus;
    SimProgrammer& Good = Bus.AddProgrammer(Kit(14, 0x00ABCD, 0x0114), "1-1");   // 0E00ABCD
    SimProgrammer& Second = Bus.AddProgrammer(Kit(5, 0x000001, 0x0104), "1-2");  // 05000001
    SimProgrammer& Unknown = Bus.AddProgrammer(Kit(2, 0x000102, 0x0312), "1-3"); // 02000102
    TScopedEnv Display{"DISPLAY", QByteArrayLiteral(":99")};
    std::optional<TScopedEnv> Script;
};

TEST_F(SelectDeviceTest, RowsCarryTheCellsOfEachListedDevice) {
    TCmdHarness harness;
    const QList<QByteArray> lines = TSelectDeviceSession(Listed()).Rows().split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[3], "END");
    EXPECT_EQ(lines[4], "");
    const struct {
        const char *Index, *SN, *Name, *FW, *SPI;
        bool Unsupported;
    } expected[] = {{"  1", "0E00ABCD", "PK-U2A", "1.14", "Fast", false},
                    {"  2", "05000001", "PK-U2", "1.04", "", false},
                    {"  3", "02000102", "unknown", "3.12", "", true}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        cmd::TSelectRow row;
        ASSERT_TRUE(cmd::ParseSelectRow(lines[i], row));
        EXPECT_EQ(S(row.Index), expected[i].Index);
        EXPECT_EQ(S(row.SN), expected[i].SN);
        EXPECT_EQ(S(row.Name), expected[i].Name);
        EXPECT_EQ(S(row.FW), expected[i].FW);
        EXPECT_EQ(S(row.SPI), expected[i].SPI);
        EXPECT_EQ(S(row.Driver), "WINUSB");
        EXPECT_EQ(row.Unsupported, expected[i].Unsupported);
    }
    // Cell texts cannot break the line apart.
    cmd::TSelectRow odd{"\t1", "a\nb", "50% <b>", "", "", "MPUSB", false};
    cmd::TSelectRow back;
    ASSERT_TRUE(cmd::ParseSelectRow(cmd::SelectRowLine(odd), back));
    EXPECT_EQ(S(back.Index), "\t1");
    EXPECT_EQ(S(back.SN), "a\nb");
    EXPECT_EQ(S(back.Name), "50% <b>");
    for (const char* bad : {"", "ROW", "ROW\ta\tb\tc\td\te\tf", "ROW\ta\tb\tc\td\te\tf\t2",
                            "COL\ta\tb\tc\td\te\tf\t0", "ROW\ta\tb\tc\td\te\tf\t0\tx"}) {
        EXPECT_FALSE(cmd::ParseSelectRow(bad, back)) << bad;
    }
}

TEST_F(SelectDeviceTest, DialogLinesAreCheckedBeforeTheyAct) {
    TCmdHarness harness;
    TUsbDevice& device = Listed();
    TSelectDeviceSession session(device);
    const struct {
        const char* Line;
        int Index; // the device index afterwards
    } cases[] = {
        {"SELECT 0", 1},   {"SELECT 2", -2}, // its firmware is refused
        {"SELECT 1", 2},   {"SELECT 3", 2},  {"SELECT -1", 2},  {"SELECT +0", 2},
        {"SELECT 0x1", 2}, {"SELECT  0", 2}, {"SELECT 0 1", 2}, {"SELECT 4294967296", 2},
        {"SELECT", 2},     {"select 0", 2},  {"INDICATE 7", 2}, {"OKAY", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(session.HandleLine(c.Line), TSelectOutcome::Running);
        EXPECT_EQ(device.FDeviceIndex, c.Index);
    }
    EXPECT_EQ(Good.IndicateCount() + Second.IndicateCount() + Unknown.IndicateCount(), 0);
    // Indicate flashes the row's device, also one that may not be selected.
    EXPECT_EQ(session.HandleLine("INDICATE 2"), TSelectOutcome::Running);
    EXPECT_EQ(Unknown.IndicateCount(), 1);
    EXPECT_EQ(device.FDeviceIndex, 2);
    Unknown.Unplug();
    EXPECT_EQ(Raised([&] { session.HandleLine("INDICATE 2"); }), "USB_DEVICE_NOTFOUND");
    EXPECT_EQ(session.HandleLine("OK"), TSelectOutcome::Ok);
    EXPECT_EQ(session.HandleLine("ABORT"), TSelectOutcome::Abort);
    EXPECT_EQ(S(harness.Out()), "");
    EXPECT_EQ(session.HandleLine("SHOW"), TSelectOutcome::Running);
    EXPECT_EQ(S(harness.Out()), "\n");
}

TEST_F(SelectDeviceTest, SelectGuiEndsAsTheDialogAnswers) {
    const struct {
        const char* Name;
        QByteArray Script;
        int Code;
        int GoodFlashes; // -i flashes the chosen device
        int SecondFlashes;
    } cases[] = {
        {"OK on the second row", "SHOW|SELECT 0|SELECT 9|SELECT|nonsense|SELECT 1|OK", 0, 0, 1},
        {"OK on the first row", "SHOW|SELECT 0|INDICATE 1|OK", 0, 1, 1},
        {"OK on refused firmware", "SHOW|SELECT 0|SELECT 2|OK", 4, 0, 0},
        {"OK before any row", "OK", 2, 0, 0},
        {"Abort", "SHOW|SELECT 1|ABORT", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int good = Good.IndicateCount();
        const int second = Second.IndicateCount();
        Answer(c.Script);
        const TRunResult r = RunTool({"-i", "/SELECT=GUI"});
        EXPECT_EQ(r.ExitCode, c.Code) << S(r.Out) << S(r.Err);
        EXPECT_EQ(Good.IndicateCount() - good, c.GoodFlashes);
        EXPECT_EQ(Second.IndicateCount() - second, c.SecondFlashes);
        EXPECT_FALSE(r.Out.contains("Select device_index"));
        // The abort is a warning on standard output, not an error line.
        EXPECT_EQ(r.Out.contains(" User aborted!\n"), c.Code == 1) << S(r.Out);
        EXPECT_FALSE(r.Err.contains("aborted")) << S(r.Err);
    }
    // An indication that fails ends the run with its USB error, and the dialog with it.
    Second.Faults().OnCommand(0xFB, -1, {SimFault::Disconnect});
    Answer("SHOW|SELECT 0|INDICATE 1|OK");
    const TRunResult r = RunTool({"-i", "/SELECT=GUI"});
    EXPECT_EQ(r.ExitCode, 101);
    EXPECT_EQ(S(r.Err), S(" USB device error: USB_WRITE_ERROR.\n"));
}

TEST_F(SelectDeviceTest, WithoutAWorkingDialogTheConsoleAsks) {
    // A dialog that ends without an answer leaves nothing selected from the rows it showed.
    Answer("SHOW|SELECT 1|-die");
    TRunResult r = RunToolWithInput({"-i", "/SELECT=GUI"}, "1\n");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(Good.IndicateCount(), 1);
    EXPECT_TRUE(r.Out.startsWith("\n\n The \"Select Device\" dialog ended unexpectedly.\n\n"
                                 " Multiple ORVA USB devices connected, specify the device.\n"))
        << S(r.Out);

    // No dialog program where the tool looks for it.
    TUsbDevice::SetSelectDialog([](TUsbDevice& device) {
        return cmd::RunSelectDeviceProgram(device, QStringLiteral("/nonexistent/ORVA_IDE_SelectDevice"));
    });
    r = RunToolWithInput({"-i", "/SELECT=GUI"}, "1\n");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Out.startsWith("\n The \"Select Device\" dialog could not be started.\n\n"
                                 " Multiple ORVA USB devices connected, specify the device.\n"))
        << S(r.Out);
}

// The real dialog program under the offscreen platform: it takes the rows, reports the first row as
// selected when it shows, and closes with Abort when the console stops listening.
TEST_F(SelectDeviceTest, DialogProgramSpeaksTheLineProtocol) {
    TCmdHarness harness;
    const QByteArray rows = TSelectDeviceSession(Listed()).Rows();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto start = [&env](QProcess& process, const QByteArray& input) {
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(kDialogProgram, {});
        const bool started = process.waitForStarted(10000);
        process.write(input);
        return started;
    };

    QProcess dialog;
    ASSERT_TRUE(start(dialog, rows));
    QByteArray said;
    while (!said.contains("SELECT 0\n") && dialog.waitForReadyRead(20000)) {
        said += dialog.readAll();
    }
    EXPECT_EQ(said, "SHOW\nSELECT 0\n");
    dialog.closeWriteChannel();
    ASSERT_TRUE(dialog.waitForFinished(20000));
    EXPECT_EQ(dialog.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dialog.exitCode(), 0);
    EXPECT_EQ(dialog.readAll(), "ABORT\n");

    // Input that is not a row list is refused before anything shows.
    for (const QByteArray& bad :
         {QByteArray("ROW\tx\nEND\n"), QByteArray("END\n"), rows.left(rows.size() - 4)}) {
        QProcess refused;
        ASSERT_TRUE(start(refused, bad));
        refused.closeWriteChannel();
        ASSERT_TRUE(refused.waitForFinished(20000));
        EXPECT_EQ(refused.exitCode(), 2);
        EXPECT_EQ(refused.readAll(), "");
    }
}

} // namespace

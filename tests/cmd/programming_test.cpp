#include "cmdharness.h"
#include "simmemory.h"

#include "cmd/errorlist_cmd.h"
#include "common/instancetable.h"
#include "platform/clock.h"
#include "sim/simbus.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// One programmer with an RM-41x module (OS 4.02D) on the simulated bus and the virtual clock.
class ProgrammingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bus.InstallAsFactory();
        SetInstanceTableName(QStringLiteral("/orva-prog-test-%1").arg(getpid()));
        SimProgrammer::Identity kit;
        kit.DType = 14;
        kit.Version = 0x0114;
        Programmer = &Bus.AddProgrammer(kit);
        Identify(0x42, 0x24, 0x08B8);
        Memory.Attach(Programmer->Module());
    }
    void TearDown() override { SetInstanceTableName(QString()); }
    void Identify(uint8_t osB, uint8_t mcuByte, uint16_t build) {
        QByteArray extended(16, '\0');
        extended[8] = char(0xAB);
        extended[9] = char(0xCD);
        extended[10] = char(0xB8);
        extended[11] = char(0x08);
        extended[15] = char(0x01);
        Programmer->Module().SetIdentification(Identification8(osB, mcuByte, build), extended);
    }

    TVirtualClock VClock;
    TScopedClock Scoped{VClock};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    SimMemoryModel Memory;
};

} // namespace

TEST_F(ProgrammingTest, ModuleInfoPrintsTheSevenLinesAndLeavesProgrammingMode) {
    const TRunResult r = RunTool({"-m"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QStringList expected = {
        " Module type:          (K)RM-41x-IL", " FCC ID:               -",
        " MCU type:             PIC 16LF1938", " MID:                  81023A5C",
        " OS version:           4.02D (08B8)", " Original OS version:  4.02D (08B8)",
        " OS checksum:          ABCD",
    };
    for (const QString& line : expected)
        EXPECT_TRUE(r.Out.contains(line + u'\n')) << line.toStdString() << "\n" << r.Out.toStdString();
    VClock.AdvanceMs(1000);
    EXPECT_EQ(Programmer->Module().GetMode(), SimModule::Mode::Communication);
}

TEST_F(ProgrammingTest, ModuleChecksEndTheRunWithTheirCodes) {
    struct Case {
        uint8_t OsB, McuByte;
        uint16_t Build;
        int Code;
    } cases[] = {
        {0x42, 0x54, 0x08B8, 22}, // module type the tables do not know
        {0x42, 0x24, 0x1234, 24}, // OS build the tables do not know
    };
    for (const Case& c : cases) {
        Identify(c.OsB, c.McuByte, c.Build);
        Programmer->Module().SetMode(SimModule::Mode::Communication);
        const TRunResult r = RunTool({"-m"});
        EXPECT_EQ(r.ExitCode, c.Code) << r.Err.toStdString();
        VClock.AdvanceMs(1000);
    }
    // /Admin shows the module without checking it.
    Programmer->Module().SetMode(SimModule::Mode::Communication);
    EXPECT_EQ(RunTool({"-m", "/Admin"}).ExitCode, 0);
}

TEST_F(ProgrammingTest, NoModuleGivesNoProgrammingMode) {
    Programmer->Module().SetMode(SimModule::Mode::Absent);
    EXPECT_EQ(RunTool({"-m"}).ExitCode, 20);
}

TEST_F(ProgrammingTest, ResetWaitsForTheModuleToRestart) {
    const int64_t start = VClock.NowMs();
    EXPECT_EQ(RunTool({"-r"}).ExitCode, 0);
    const int64_t elapsed = VClock.NowMs() - start;
    EXPECT_GE(elapsed, 500);
    EXPECT_LT(elapsed, 2000);
}

TEST_F(ProgrammingTest, AutoRepeatShowsEveryInsertedModuleUntilCtrlC) {
    EXPECT_EXIT(
        {
            int cycles = 0;
            // The module is pulled after it was read and put back a few polls later; after two
            // modules the user presses Ctrl+C.
            Programmer->Module().SetFrameHandler(0xF5, [&cycles](SimModule& m, const SimModule::Frame& f) {
                if (f.PType != 0x81)
                    return false;
                if (++cycles >= 2)
                    cmd::TConsole::SetUserBreak();
                m.QueueData(Identification8(0x42, 0x24, 0x08B8));
                m.SetMode(SimModule::Mode::Absent);
                return true;
            });
            const TRunResult r = RunTool({"-m", "/AUTO=Repeat"});
            const bool ok = r.Out.count(QStringLiteral(" MID:")) >= 1 &&
                            r.Out.contains(QStringLiteral("Remove the TR module, please.")) &&
                            r.Err.contains(QStringLiteral("User aborted!"));
            std::exit(ok ? r.ExitCode : 99);
        },
        ::testing::ExitedWithCode(1), "");
}

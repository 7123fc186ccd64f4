#include "cmdharness.h"
#include "modulekitfixture.h"
#include "testsupport.h"

#include "cmd/errorlist_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/programming_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "common/instancetable.h"
#include "platform/clock.h"
#include "sim/simbus.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Words [from, to] of a Flash image set to one value.
void FillWords(std::vector<uint16_t>& flash, int from, int to, uint16_t value) {
    for (int a = from; a <= to; ++a)
        flash[size_t(a)] = value;
}

// The kit with an IL module in RF band 1. The erase tests compare against Erased().
class ProgrammingTest : public TModuleKitTest {
protected:
    void SetUp() override {
        SetUpKit("orva-prog-test", 0x41);
        Module().EditMemories([](SimMemories& m) { m.Eeprom[0xDB] = char(0x41); }); // older OS's copy
    }
    // The memories after an erase of an RM-41x with a 4.0x OS: Flash of the OS's application
    // and extended areas blank (RETLW 0xFF), the first 0xA0 EEPROM bytes zero, the whole external
    // EEPROM zero.
    static SimMemories Erased(SimMemories m) {
        FillWords(m.Flash, 0x2B00, 0x37BF, 0x34FF);
        FillWords(m.Flash, 0x3A00, 0x3FFF, 0x34FF);
        m.Eeprom.replace(0, 0xA0, QByteArray(0xA0, '\0'));
        m.ExtEeprom.fill('\0');
        return m;
    }
};

} // namespace

TEST_F(ProgrammingTest, ModuleInfoPrintsTheSevenLinesForEachIdentificationForm) {
    struct Case {
        const char* Name;
        TForm Form;
        uint8_t OsB, McuByte;
        uint16_t Build;
        QStringList Lines;
    } cases[] = {
        {"plain module, newer OS",
         TForm::Plain8,
         0x42,
         0x24,
         0x08B8,
         {" Module type:          (K)RM-41x-IL", " FCC ID:               -",
          " MCU type:             PIC 16LF1938", " MID:                  81023A5C",
          " OS version:           4.02D (08B8)", " Original OS version:  4.02D (08B8)",
          " OS checksum:          ABCD",
          // The table holds no checksum of this build to check against.
          " The checksum of ORVA OS build 08B8 is not known. The OS checksum check is skipped."}},
        // The RF programmer's form carries neither checksum nor original build.
        {"RF programmer",
         TForm::RFProgrammer10,
         0x42,
         0x24,
         0x08B8,
         {" Module type:          (K)RM-41x-IL", " MID:                  81023A5C",
          " OS version:           4.02D (08B8)", " Original OS version:  \n", " OS checksum:          0000"}},
        {"service tool",
         TForm::ServiceTool32,
         0x42,
         0x24,
         0x08B8,
         {" Module type:          (K)RM-41x\n", " OS version:           4.02D (08B8)",
          " OS checksum:          0000"}},
        // Below OS 3.05 the type and FCC lines are not known; below 3.07 there is no checksum.
        {"older OS",
         TForm::Plain8,
         0x30,
         0x03,
         0x116A,
         {" Module type:          -", " FCC ID:               -", " MCU type:             PIC 16F886",
          " MID:                  81023A5C", " OS version:           3.00 (116A)", " Original OS version:  -",
          " OS checksum:          -"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Identify(c.OsB, c.McuByte, c.Build, c.Form);
        const TRunResult r = RunTool({"-m"});
        EXPECT_EQ(r.ExitCode, 0) << S(r.Err);
        for (QString line : c.Lines) {
            if (!line.endsWith(u'\n'))
                line += u'\n';
            EXPECT_TRUE(r.Out.contains(line)) << S(line) << "\n" << S(r.Out);
        }
        EXPECT_EQ(r.Out.contains(QStringLiteral("check is skipped")), c.OsB >= 0x37);
        // -m leaves programming mode again.
        VClock.AdvanceMs(1000);
        EXPECT_EQ(Module().GetMode(), SimModule::Mode::Communication);
    }
}

TEST_F(ProgrammingTest, ModuleChecksEndTheRunWithTheirCodesBeforeAnythingIsWritten) {
    struct Case {
        const char* Name;
        uint8_t OsB, McuByte;
        uint16_t Build;
        QStringList Options;
        int Code;
    } cases[] = {
        {"unknown module type", 0x42, 0x54, 0x08B8, {}, 22},
        {"unknown OS build", 0x42, 0x24, 0x1234, {}, 24},
        // A build whose checksum is known, reported with another one.
        {"OS checksum", 0x37, 0x24, 0x0707, {}, 36},
        {"other module type than /Module", 0x42, 0x24, 0x08B8, {"/Module=RM-44x"}, 21},
        {"other build than /OS", 0x42, 0x24, 0x08B8, {"/OS=08B7"}, 23},
    };
    const SimMemories before = Memories();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Identify(c.OsB, c.McuByte, c.Build);
        const TRunResult r = RunTool(QStringList{"-c"} + c.Options);
        EXPECT_EQ(r.ExitCode, c.Code) << S(r.Err);
        VClock.AdvanceMs(1000);
    }
    ExpectSameMemories(Memories(), before);
    // /Admin shows the module without checking it.
    Identify(0x42, 0x54, 0x08B8);
    EXPECT_EQ(RunTool({"-m", "/Admin"}).ExitCode, 0);
}

TEST_F(ProgrammingTest, NoModuleGivesNoProgrammingMode) {
    Module().SetMode(SimModule::Mode::Absent);
    EXPECT_EQ(RunTool({"-m"}).ExitCode, 20);
}

TEST_F(ProgrammingTest, ProgramWithoutFilesEndsBeforeTheModuleIsTouched) {
    const TRunResult r = RunTool({"-p"});
    EXPECT_EQ(r.ExitCode, 14);
    EXPECT_TRUE(r.Err.contains(QStringLiteral(" Missing file parameter."))) << S(r.Err);
    EXPECT_TRUE(Module().ReceivedFrames().empty());
}

TEST_F(ProgrammingTest, ResetWaitsForTheModuleToRestartByProgrammerType) {
    struct Case {
        uint8_t DType;
        uint16_t Version;
        int64_t WaitMs;
    } cases[] = {{14, 0x0114, 500}, {1, 0x0200, 2000}};
    for (const Case& c : cases) {
        for (SimProgrammer* p : Bus.Programmers())
            p->Unplug();
        SimProgrammer::Identity kit;
        kit.DType = c.DType;
        kit.Version = c.Version;
        Bus.AddProgrammer(kit).Module().SetMode(SimModule::Mode::Communication);
        const int64_t start = VClock.NowMs();
        EXPECT_EQ(RunTool({"-r"}).ExitCode, 0);
        const int64_t elapsed = VClock.NowMs() - start;
        EXPECT_GE(elapsed, c.WaitMs);
        EXPECT_LT(elapsed, c.WaitMs + 100);
    }
}

TEST_F(ProgrammingTest, EraseLeavesBlankMemoriesAndReportsEachStep) {
    const SimMemories before = Memories();
    const TRunResult r = RunTool({"-c"});
    EXPECT_EQ(r.ExitCode, 0) << S(r.Err);
    ExpectSameMemories(Memories(), Erased(before));
    for (const char* line :
         {" Erasing FLASH                 .... OK", " Verifying FLASH               .... OK",
          " Erasing internal EEPROM       .... OK", " Verifying internal EEPROM     .... OK",
          " Erasing external EEPROM       .... OK", " Verifying external EEPROM     .... OK"})
        EXPECT_TRUE(r.Out.contains(QLatin1String(line) + u'\n')) << line << "\n" << S(r.Out);
    EXPECT_FALSE(r.Out.contains(QStringLiteral("Uploading configuration")));
}

TEST_F(ProgrammingTest, EraseOfSelectedMemoriesWithoutVerification) {
    SimMemories expected = Memories();
    const TRunResult r = RunTool({"-c", "/EE", "/NoVerify"});
    EXPECT_EQ(r.ExitCode, 0) << S(r.Err);
    expected.Eeprom.replace(0, 0xA0, QByteArray(0xA0, '\0'));
    ExpectSameMemories(Memories(), expected);
    EXPECT_TRUE(r.Out.contains(QStringLiteral(" Erasing internal EEPROM       .... OK\n")));
    EXPECT_FALSE(r.Out.contains(QStringLiteral("Verifying")));
    EXPECT_FALSE(r.Out.contains(QStringLiteral("FLASH")));
}

TEST_F(ProgrammingTest, FactoryErasesAndWritesTheDefaultConfigurationAndSecrets) {
    struct Case {
        uint8_t OsB;
        uint16_t Build;
    } cases[] = {{0x42, 0x08B8}, {0x40, 0x08B1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.OsB);
        Identify(c.OsB, 0x24, c.Build);
        const bool newer = c.OsB >= 0x41;
        const SimMemories before = Memories();
        const TRunResult r = RunTool({"--Factory"});
        ASSERT_EQ(r.ExitCode, 0) << S(r.Err);
        const SimMemories after = Memories();

        // The configuration block sits in Flash as return-with-value words: a check byte over the
        // other 31 bytes, bit 2 of the first data byte set.
        QByteArray block;
        for (int a = 0x37C0; a < 0x37E0; ++a) {
            EXPECT_EQ(after.Flash[size_t(a)] >> 8, 0x34) << std::hex << a;
            block.append(char(after.Flash[size_t(a)] & 0xFF));
        }
        uint8_t check = 0x5F;
        for (int i = 1; i < 32; ++i)
            check ^= uint8_t(block[i]);
        EXPECT_EQ(uint8_t(block[0]), check);
        EXPECT_TRUE(uint8_t(block[1]) & 0x04);
        // Everything else is the erased image, apart from the RFPGM and RF band bytes and the secrets.
        SimMemories expected = Erased(before);
        for (int a = 0x37C0; a < 0x37E0; ++a)
            expected.Flash[size_t(a)] = after.Flash[size_t(a)];
        // The module keeps its RF band with the bits above it.
        const int rfpgmAt = newer ? 0xC1 : 0xD7, bandAt = newer ? 0xC0 : 0xDB;
        EXPECT_EQ(uint8_t(after.Eeprom[bandAt]), 0x41);
        expected.Eeprom[bandAt] = char(0x41);
        EXPECT_EQ(uint8_t(after.Eeprom[rfpgmAt]) & ~0xD7, 0);
        expected.Eeprom[rfpgmAt] = after.Eeprom[rfpgmAt];
        // The default secrets are empty: sixteen zeros each, in the slots of the OS.
        if (newer) {
            expected.AccessPassword = QByteArray(16, '\0');
            expected.UserPassword = QByteArray(16, '\0');
        } else {
            // The password record: sixteen password bytes, sixteen zeros, then 0x00 0x57.
            FillWords(expected.Flash, 0x0900, 0x090F, 0x0000);
            expected.Flash[0x0910] = 0x1700;
            expected.Eeprom.replace(0xF0, 16, QByteArray(16, '\0')); // user key
        }
        ExpectSameMemories(after, expected);
        for (const char* line :
             {" Erasing FLASH                 .... OK", " Verifying external EEPROM     .... OK",
              " Uploading configuration       .... OK", " Set default Access password   .... OK",
              " Set default User key          .... OK"})
            EXPECT_TRUE(r.Out.contains(QLatin1String(line) + u'\n')) << line << "\n" << S(r.Out);
        VClock.AdvanceMs(1000);
    }
}

TEST_F(ProgrammingTest, VerificationErrorsAreReportedAndTheRunGoesOn) {
    struct Case {
        const char* Name;
        uint8_t SpiCmd; // the read request whose answers come back wrong
        int Times;      // each record is read twice before it counts as different
        const char* Line;
        int Code;
    } cases[] = {
        {"Flash", 0xFC, 2, " Verifying FLASH               .... Error", 28},
        // The first EEPROM read is the module's identification.
        {"internal EEPROM", 0xF2, 3, " Verifying internal EEPROM     .... Error", 29},
        {"external EEPROM", 0xF6, 2, " Verifying external EEPROM     .... Error", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Identify(0x42, 0x24, 0x08B8);
        const SimMemories before = Memories();
        Programmer->Faults().Clear();
        Programmer->Faults().OnCommand(0x01, c.SpiCmd, {SimFault::ReadBackMismatch, 0}, c.Times);
        const TRunResult r = RunTool({"-c"});
        EXPECT_EQ(r.ExitCode, c.Code);
        EXPECT_TRUE(r.Err.contains(QLatin1String(c.Line) + u'\n')) << S(r.Err);
        // Every memory is still erased, the ones after the failing one too.
        ExpectSameMemories(Memories(), Erased(before));
        EXPECT_TRUE(r.Out.contains(QStringLiteral(" Erasing external EEPROM       .... OK\n")));
        VClock.AdvanceMs(1000);
    }
}

TEST_F(ProgrammingTest, AFailedWriteEndsTheRunWithTheMemorysUploadError) {
    // The module stays busy after the first Flash frame.
    Programmer->Faults().OnCommand(0x07, 0xF6, {SimFault::BusyPolls, 1000});
    const TRunResult r = RunTool({"-c"});
    EXPECT_EQ(r.ExitCode, cmd::TokenToCode(QStringLiteral("FLASH_UPLOAD_ERROR")));
    EXPECT_FALSE(r.Out.contains(QStringLiteral("internal EEPROM")));
}

TEST_F(ProgrammingTest, AutoModeWaitsForTheModuleToBeInserted) {
    Module().SetMode(SimModule::Mode::Absent);
    Module().PlanPresence(VClock.NowMs() + 5000, true);
    const SimMemories before = Memories();
    const TRunResult r = RunTool({"-c", "/AUTO"}, true);
    EXPECT_EQ(r.ExitCode, 0) << S(r.Err);
    EXPECT_TRUE(
        r.Out.contains(QStringLiteral("AUTO mode is active! Press Ctrl + C or Ctrl + Break to exit.")));
    EXPECT_EQ(r.Out.count(QStringLiteral("Waiting for inserting a TR module.")), 1);
    EXPECT_GE(VClock.NowMs(), 5000);
    ExpectSameMemories(Memories(), Erased(before));
}

TEST_F(ProgrammingTest, AutoModeReportsAFailedCheckAndSkipsTheOperation) {
    const SimMemories before = Memories();
    const TRunResult r = RunTool({"-c", "/AUTO", "/Module=RM-44x"});
    EXPECT_EQ(r.ExitCode, 21);
    EXPECT_FALSE(r.Out.contains(QStringLiteral("Erasing")));
    ExpectSameMemories(Memories(), before);
}

// A failed check ends the identification call at once; the cycle's end leaves programming mode,
// once.
TEST_F(ProgrammingTest, AutoModeModuleInfoWithAFailedCheckLeavesProgrammingModeOnce) {
    Identify(0x42, 0x24, 0x1234);
    Bus.ClearTrace();
    const TRunResult r = RunTool({"-m", "/AUTO"});
    EXPECT_EQ(r.ExitCode, 24);
    int endRequests = 0;
    for (const SimTransferRecord& t : Bus.Trace())
        endRequests += t.Written.size() > 2 && uint8_t(t.Written[0]) == 0x01 && uint8_t(t.Written[1]) == 0xF3;
    EXPECT_EQ(endRequests, 1);
    VClock.AdvanceMs(1000);
    EXPECT_EQ(Module().GetMode(), SimModule::Mode::Communication);
}

TEST_F(ProgrammingTest, AutoRepeatShowsEveryInsertedModuleUntilCtrlC) {
    // Module 1 (OS 4.02D) is in from the start and pulled at 6 s, module 2 (OS 4.01D) goes in at
    // 10 s and out at 16 s; while the tool waits for a third one, the user presses Ctrl+C.
    EXPECT_EXIT(
        {
            Module().PlanPresence(6000, false);
            Module().PlanAt(9000,
                            [](SimModule& m) { m.SetIdentification(Identification8(0x41, 0x24, 0x08B7)); });
            Module().PlanPresence(10000, true);
            Module().PlanPresence(16000, false);
            Module().PlanAt(20000, [](SimModule&) { cmd::TConsole::SetUserBreak(); });
            const TRunResult r = RunTool({"-m", "/AUTO=Repeat"}, true);
            const bool ok = r.Out.count(QStringLiteral(" MID:")) == 2 &&
                            r.Out.contains(QStringLiteral(" OS version:           4.02D (08B8)")) &&
                            r.Out.contains(QStringLiteral(" OS version:           4.01D (08B7)")) &&
                            r.Out.count(QStringLiteral("Remove the TR module, please.")) == 2 &&
                            r.Out.count(QStringLiteral("Waiting for inserting a TR module.")) == 3 &&
                            r.Out.contains(QStringLiteral(" User aborted!\n")) &&
                            !r.Err.contains(QStringLiteral("aborted"));
            std::exit(ok ? r.ExitCode : 99);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(UploadLogTest, OneLinePerFileWithModuleTimeAndFileParts) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TCmdHarness harness;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("app.hex"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(":00000001FF\n");
    }
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1700000000000);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    cmd::TUsbDevice& device = *cmd::UsbDevice;
    device.FLogName = dir.filePath(QStringLiteral("upload.txt"));
    device.FSeparator = QStringLiteral(";");
    cmd::TModuleProgrammer programmer(device);
    cmd::TModuleInfo& m = programmer.Transfer().FModule;
    m.MType = 8;
    m.OS = QStringLiteral("4.02D");
    m.OS_Build = QStringLiteral("08B8");
    m.ID = QStringLiteral("81023A5C");
    programmer.LogFile(file, QStringLiteral(" (only FLASH)"));
    programmer.LogFile(file, QString());

    auto stamp = [](int64_t ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(
            QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    };
    const QString head = stamp(clock.SystemMs()) +
                         QStringLiteral(";   (K)RM-41x;   OS: 4.02D; (08B8);  MID: 81023A5C;   File: ") +
                         stamp(modified.toMSecsSinceEpoch()) + QStringLiteral(";  app.hex");
    const QByteArray expected = " " + head.toLatin1() + "; (only FLASH)\r\n " + head.toLatin1() + "\r\n";
    EXPECT_EQ(ReadFileBytes(device.FLogName).toStdString(), expected.toStdString());

    // The log is proved writable before the module is touched: a folder that does not exist gives
    // FILE_WRITE.
    device.FLogName = dir.filePath(QStringLiteral("missing/upload.txt"));
    EXPECT_EQ(Raised([&] { device.LogUploadSave(QByteArray()); }), "FILE_WRITE");
}

TEST_F(ProgrammingTest, CtrlCDuringAMemoryStepStopsAtTheNextPacket) {
    EXPECT_EXIT(
        {
            const SimMemories before = Memories();
            // Identification is over after about a second; the Flash erase takes seconds.
            Module().PlanAt(1500, [](SimModule&) { cmd::TConsole::SetUserBreak(); });
            const TRunResult r = RunTool({"-c"});
            const SimMemories after = Memories();
            const bool ok = r.Out.contains(QStringLiteral(" User aborted!\n")) &&
                            !r.Err.contains(QStringLiteral("aborted")) &&
                            !r.Out.contains(QStringLiteral("Erasing FLASH")) &&
                            after.Eeprom == before.Eeprom && after.Flash[0x3FFF] == before.Flash[0x3FFF] &&
                            after.Flash[0x2B00] == 0x34FF;
            std::exit(ok ? r.ExitCode : 99);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(ProgrammingTest, AutoRepeatSkipsAModuleThatFailsItsCheckAndErasesTheNext) {
    // An RM-44x is in first and pulled at 4 s; an RM-41x goes in at 8 s and stays. Ctrl+C follows
    // once the second module was erased.
    EXPECT_EXIT(
        {
            Identify(0x42, 0xD4, 0x08B8);
            const SimMemories before = Memories();
            Module().PlanPresence(4000, false);
            Module().PlanAt(6000,
                            [](SimModule& m) { m.SetIdentification(Identification8(0x42, 0x24, 0x08B8)); });
            Module().PlanPresence(8000, true);
            Module().PlanAt(30000, [](SimModule&) { cmd::TConsole::SetUserBreak(); });
            const TRunResult r = RunTool({"-c", "/AUTO=Repeat", "/Module=RM-41x"});
            const SimMemories after = Memories();
            const bool ok = r.Err.contains(QStringLiteral(" Type of connected TR module does not match.")) &&
                            r.Out.contains(QStringLiteral(" User aborted!\n")) &&
                            !r.Err.contains(QStringLiteral("aborted")) &&
                            r.Out.count(QStringLiteral(" Erasing FLASH                 .... OK")) == 1 &&
                            after.Flash == Erased(before).Flash &&
                            after.ExtEeprom == Erased(before).ExtEeprom;
            std::exit(ok ? r.ExitCode : 99);
        },
        ::testing::ExitedWithCode(1), "");
}

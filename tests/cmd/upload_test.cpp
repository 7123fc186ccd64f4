#include "cmdharness.h"
#include "fileevents.h"
#include "modulekitfixture.h"
#include "testfifo.h"
#include "testsupport.h"

#include "cmd/errorlist_cmd.h"
#include "cmd/program_cmd.h"
#include "common/instancetable.h"
#include "platform/clock.h"
#include "sim/simbus.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <unistd.h>

namespace {

QString Fixture(const char* name) {
    return TestDataPath(QStringLiteral("cmd/upload/") + QLatin1String(name));
}

const QString kOtherModule = QStringLiteral(
    " File error: The file is not intended for the connected TR module. It cannot be uploaded.");

// The 32-byte configuration images of the fixtures, with their check byte.
using TImage = std::array<uint8_t, 32>;
TImage Image(std::initializer_list<std::pair<int, uint8_t>> bytes) {
    TImage f{};
    for (const auto& [at, value] : bytes)
        f[size_t(at)] = value;
    uint8_t check = 0x5F;
    for (int i = 1; i < 32; ++i)
        check ^= f[size_t(i)];
    f[0] = check;
    return f;
}
// config3.trcnfg: definition 3.00 defaults with the OS flag set, version byte 3.
const TImage kTrcnfgImage =
    Image({{1, 0xFC}, {2, 0x02}, {6, 0x2A}, {8, 7}, {10, 6}, {11, 6}, {17, 52}, {18, 2}, {30, 3}});
// config3.xml: the same defaults with RF channel A 60 and TX power 5; no version byte.
const TImage kXmlImage =
    Image({{1, 0xFC}, {2, 0x02}, {6, 0x2A}, {8, 5}, {10, 6}, {11, 6}, {17, 60}, {18, 2}});

// config433.xml: the defaults with the 433 MHz band (2) and RF channel A 8.
const TImage kConfig433Image =
    Image({{1, 0xFC}, {2, 0x02}, {6, 0x2A}, {8, 7}, {10, 6}, {11, 6}, {17, 8}, {18, 2}});

// The kit with an IL module in the 868 MHz band (RF band 0).
class UploadTest : public TModuleKitTest {
protected:
    void SetUp() override { SetUpKit("orva-upload-test", 0x40); }

    // What each fixture leaves in the module.
    static void FullHex(SimMemories& m) {
        for (int i = 0; i < 16; ++i)
            m.Flash[size_t(0x3A00 + i)] = i < 8 ? uint16_t(0x3001 + i) : 0x34FF; // the row's other half blank
        m.Eeprom.replace(0, 4, QByteArray::fromHex("11223344"));
        m.ExtEeprom.replace(0, 32, QByteArray::fromHex("a1a2a3a4a5a6").leftJustified(32, '\0'));
    }
    static void FlashHex(SimMemories& m) {
        for (int i = 0; i < 16; ++i)
            m.Flash[size_t(0x3A00 + i)] = i < 8 ? uint16_t(0x3001 + i) : 0x34FF;
    }
    static void Plugin(SimMemories& m) {
        const uint16_t words[] = {0x3001, 0x3002, 0x3003, 0x3004, 0x3005};
        for (int i = 0; i < 5; ++i)
            m.Flash[size_t(0x3B00 + i)] = words[i];
        m.Flash[0x3B06] = 0x3007;
        m.Flash[0x3B07] = 0x3008;
        m.Flash[0x3B08] = 0x3009;
    }
    // A configuration: the image as return-with-value words, the RFPGM and RF band bytes.
    static void Configuration(SimMemories& m, const TImage& image, uint8_t rfpgm, uint8_t rfBand) {
        for (int i = 0; i < 32; ++i)
            m.Flash[size_t(0x37C0 + i)] = uint16_t(0x3400 | image[size_t(i)]);
        m.Eeprom[0xC1] = char(rfpgm);
        m.Eeprom[0xC0] = char(rfBand);
    }
    static QStringList LogLines(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(UploadTest, HexPluginAndTrcnfgFilesLeaveTheirImagesInTheModule) {
    SimMemories expected = Memories();
    FullHex(expected);
    Plugin(expected);
    // The module's band bits above the configured band are kept.
    Configuration(expected, kTrcnfgImage, 0x83, 0x40);
    const QString log = Dir.filePath(QStringLiteral("upload.txt"));
    const TRunResult r = RunTool({"-p", Fixture("rm4_full.hex"), Fixture("plugin.orva"),
                                  Fixture("config3.trcnfg"), "/WaitPlugin=300", "/Log=" + log});
    ASSERT_EQ(r.ExitCode, 0) << S(r.Err);
    ExpectSameMemories(Memories(), expected);
    for (const char* line :
         {" Uploading FLASH               .... OK", " Verifying FLASH               .... OK",
          " Uploading internal EEPROM     .... OK", " Verifying internal EEPROM     .... OK",
          " Uploading external EEPROM     .... OK", " Verifying external EEPROM     .... OK",
          " Waiting for Plugin initialization.", " Uploading plugin              .... OK",
          " Uploading configuration       .... OK"})
        EXPECT_TRUE(r.Out.contains(QLatin1String(line) + u'\n')) << line << "\n" << S(r.Out);
    EXPECT_TRUE(r.Out.contains(QStringLiteral("\nFile: ") + Fixture("plugin.orva") + u'\n'));
    const QStringList lines = LogLines(log);
    ASSERT_EQ(lines.size(), 3) << S(lines.join(u'\n'));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  rm4_full.hex"))) << S(lines[0]);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("  plugin.orva"))) << S(lines[1]);
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("  config3.trcnfg"))) << S(lines[2]);
}

TEST_F(UploadTest, XmlConfigurationWritesItsImageAndSecretsThenAPluginInANewSession) {
    SimMemories expected = Memories();
    Configuration(expected, kXmlImage, 0x83, 0x40);
    expected.AccessPassword = QByteArray("abc").leftJustified(16, '\0');         // ASCII input
    expected.UserPassword = QByteArray::fromHex("0102").leftJustified(16, '\0'); // HEX input
    Plugin(expected);
    const QString log = Dir.filePath(QStringLiteral("upload.txt"));
    const TRunResult r =
        RunTool({"-p", Fixture("config3.xml"), Fixture("plugin.orva"), "/Log=" + log, "/Separator=;"});
    ASSERT_EQ(r.ExitCode, 0) << S(r.Err);
    ExpectSameMemories(Memories(), expected);
    EXPECT_TRUE(r.Out.contains(QStringLiteral(" Set Access password           .... OK\n"))) << S(r.Out);
    EXPECT_TRUE(r.Out.contains(QStringLiteral(" Set User key                  .... OK\n")));
    const QStringList lines = LogLines(log);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(";  config3.xml; (Access password, User key)")))
        << S(lines[0]);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(";  plugin.orva"))) << S(lines[1]);
}

TEST_F(UploadTest, FileForAnotherModuleEndsTheRunWithExitCode43) {
    // A HEX file built for the RM-2x MCU, and a 433 MHz configuration for an 868 MHz module.
    for (const char* file : {"rm2_flash.hex", "config433.xml"}) {
        SCOPED_TRACE(file);
        const SimMemories before = Memories();
        const TRunResult r = RunTool({"-p", Fixture(file), Fixture("rm4_flash.hex")});
        EXPECT_EQ(r.ExitCode, 43);
        EXPECT_TRUE(r.Err.contains(kOtherModule)) << S(r.Err);
        ExpectSameMemories(Memories(), before);
        VClock.AdvanceMs(1000);
    }
}

// The HEX file for the other MCU is skipped; the configuration for the other band is reported and
// still written, as a production line expects.
TEST_F(UploadTest, AutoRepeatReportsFilesForAnotherModuleAndGoesOnWithTheNext) {
    EXPECT_EXIT(
        {
            SimMemories expected = Memories();
            FlashHex(expected);
            Configuration(expected, kConfig433Image, 0x83, 0x42);
            int codeAfterFirstModule = -1;
            Module().PlanPresence(30000, false);
            Module().PlanAt(40000, [&codeAfterFirstModule](SimModule&) {
                codeAfterFirstModule = cmd::ExitCode();
                cmd::TConsole::SetUserBreak();
            });
            const TRunResult r = RunTool({"-p", Fixture("rm2_flash.hex"), Fixture("config433.xml"),
                                          Fixture("rm4_flash.hex"), "/AUTO=Repeat"});
            const SimMemories after = Memories();
            const bool ok = codeAfterFirstModule == 43 && r.Err.count(kOtherModule) == 2 &&
                            r.Out.contains(QStringLiteral(" Uploading FLASH               .... OK")) &&
                            after.Flash == expected.Flash && after.Eeprom == expected.Eeprom;
            if (!ok)
                fprintf(stderr, "code %d\n%s\n%s\n", codeAfterFirstModule, qPrintable(r.Out),
                        qPrintable(r.Err));
            std::exit(ok ? r.ExitCode : 99);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(UploadTest, HexWithoutDataForASelectedMemoryLeavesItOutForThatFileOnly) {
    // Alone: the line, and nothing is written.
    const SimMemories before = Memories();
    TRunResult r = RunTool({"-p", Fixture("rm4_flash.hex"), "/EE"});
    EXPECT_EQ(r.ExitCode, 0) << S(r.Err);
    EXPECT_TRUE(r.Out.contains(QStringLiteral("\nThe HEX file does not contain data for internal EEPROM.\n")))
        << S(r.Out);
    EXPECT_FALSE(r.Out.contains(QStringLiteral("Uploading")));
    ExpectSameMemories(Memories(), before);
    VClock.AdvanceMs(1000);

    // A later file with EEPROM data still gets its EEPROM written, and only that is logged.
    const QString log = Dir.filePath(QStringLiteral("upload.txt"));
    r = RunTool({"-p", Fixture("rm4_flash.hex"), Fixture("rm4_full.hex"), "/EE", "/Log=" + log});
    EXPECT_EQ(r.ExitCode, 0) << S(r.Err);
    SimMemories expected = before;
    expected.Eeprom.replace(0, 4, QByteArray::fromHex("11223344"));
    ExpectSameMemories(Memories(), expected);
    const QStringList lines = LogLines(log);
    ASSERT_EQ(lines.size(), 1) << S(lines.join(u'\n'));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  rm4_full.hex (only inernal EEPROM)"))) << S(lines[0]);
    VClock.AdvanceMs(1000);

    // Flash alone on a file without EEPROM data.
    r = RunTool({"-p", Fixture("rm4_flash.hex"), "/Log=" + log});
    EXPECT_EQ(r.ExitCode, 0) << S(r.Err);
    EXPECT_TRUE(
        r.Out.contains(QStringLiteral("\nThe HEX file does not contain data for external EEPROM.\n")));
    EXPECT_TRUE(LogLines(log).value(1).endsWith(QStringLiteral("  rm4_flash.hex (only FLASH)")));
}

// A log that cannot take the lines ends the run with the log's code before the module is touched: a
// FIFO without a reader (the run once waited for a reader) and a full device (once taken as writable
// because it takes zero bytes, and failed only after the upload).
TEST_F(UploadTest, LogThatCannotBeWrittenEndsTheRunWithItsCode) {
    TTestFifo fifo(Dir.filePath(QStringLiteral("log.fifo")));
    ASSERT_TRUE(fifo.Made());
    const SimMemories before = Memories();
    TRunResult r = RunTool({"-p", Fixture("rm4_flash.hex"), "/Log=" + fifo.Path});
    EXPECT_EQ(r.ExitCode, 44) << S(r.Err);
    EXPECT_FALSE(fifo.Rescued());
    ExpectSameMemories(Memories(), before);
    VClock.AdvanceMs(1000);
    r = RunTool({"-p", Fixture("rm4_flash.hex"), "/Log=/dev/full"});
    EXPECT_EQ(r.ExitCode, 44) << S(r.Err);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Log file write error."))) << S(r.Err);
    ExpectSameMemories(Memories(), before);
    EXPECT_FALSE(r.Out.contains(QStringLiteral("Uploading"))) << S(r.Out);
}

TEST_F(UploadTest, FileListIsCheckedBeforeTheModuleIsTouched) {
    const QString missing = Dir.filePath(QStringLiteral("missing.hex"));
    struct Case {
        QStringList Files;
        QString Named; // the file written in red
        int Code;
    } cases[] = {
        {{Fixture("changeos.orva"), Fixture("rm4_flash.hex")}, Fixture("changeos.orva"), 38},
        {{Fixture("rm4_flash.hex"), missing}, missing, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.Named));
        Module().ClearReceivedFrames();
        const TRunResult r = RunTool(QStringList{"-p"} + c.Files);
        EXPECT_EQ(r.ExitCode, c.Code);
        EXPECT_TRUE(r.Err.contains(c.Named + u'\n')) << S(r.Err);
        EXPECT_TRUE(Module().ReceivedFrames().empty());
    }
}

TEST_F(UploadTest, FlashVerificationMismatchIsReportedAndTheEepromsAreStillWritten) {
    SimMemories expected = Memories();
    FullHex(expected);
    // A row reads back wrong twice in a row.
    Programmer->Faults().OnCommand(0x01, 0xFC, {SimFault::ReadBackMismatch, 0}, 2);
    const TRunResult r = RunTool({"-p", Fixture("rm4_full.hex")});
    EXPECT_EQ(r.ExitCode, 28);
    EXPECT_TRUE(r.Err.contains(QStringLiteral(" Verifying FLASH               .... Error\n"))) << S(r.Err);
    EXPECT_TRUE(r.Out.contains(QStringLiteral(" Uploading internal EEPROM     .... OK\n")));
    EXPECT_TRUE(r.Out.contains(QStringLiteral(" Uploading external EEPROM     .... OK\n")));
    ExpectSameMemories(Memories(), expected);
}

TEST_F(UploadTest, UnreadableOrUnknownFilesEndTheRun) {
    const QString other = Dir.filePath(QStringLiteral("image.bin"));
    const QString noMcu = Dir.filePath(QStringLiteral("empty.hex"));
    const QString huge = Dir.filePath(QStringLiteral("huge.hex"));
    for (const auto& [name, text] :
         {std::pair{other, QByteArray("data")}, std::pair{noMcu, QByteArray(":00000001FF\r\n")},
          std::pair{huge, QByteArray(5 << 20, '\n')}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A regular file whose reading fails (also for a user who may open any file): each kind of file
    // gives the one answer of an unreadable file.
    const auto unreadable = [this](const char* suffix) {
        const QString link = Dir.filePath(QStringLiteral("unreadable.") + QLatin1String(suffix));
        EXPECT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), link));
        return link;
    };
    struct Case {
        QString File;
        int Code;
        const char* Says = "";
    } cases[] = {
        {Fixture("longline.orva"), 42},             // a data line over 41 characters
        {other, 41},                                // an extension the tool does not upload
        {noMcu, 41},                                // a HEX file that names no MCU
        {huge, 42, "The file is larger than 4 MB"}, // said so, not taken for a file of another format
        {unreadable("hex"), 42},
        {unreadable("orva"), 42},
        {unreadable("xml"), 42},
        {unreadable("trcnfg"), 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.File));
        const SimMemories before = Memories();
        const TRunResult run = RunTool({"-p", c.File});
        EXPECT_EQ(run.ExitCode, c.Code);
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.Says))) << S(run.Err);
        ExpectSameMemories(Memories(), before);
        VClock.AdvanceMs(1000);
    }
}

TEST_F(UploadTest, ModuleWithoutExternalEepromGetsFlashAndEepromWithoutVerification) {
    // An RM-2x module (PIC16F886, OS 3.00).
    Module().SetIdentification(Identification8(0x30, 0x03, 0x116A));
    Module().EditMemories([](SimMemories& m) { m.NewerOS = m.BlockExtEeprom = false; });
    SimMemories expected = Memories();
    for (int i = 0; i < 16; ++i)
        expected.Flash[size_t(0x1C00 + i)] = i == 0 ? 0x2801 : i == 1 ? 0x2802 : 0x34FF;
    const QString log = Dir.filePath(QStringLiteral("upload.txt"));
    const TRunResult r = RunTool({"-p", Fixture("rm2_flash.hex"), "/Log=" + log});
    EXPECT_EQ(r.ExitCode, 0) << S(r.Err);
    ExpectSameMemories(Memories(), expected);
    EXPECT_TRUE(
        r.Out.contains(QStringLiteral("\nThe HEX file does not contain data for internal EEPROM.\n")));
    EXPECT_FALSE(r.Out.contains(QStringLiteral("external EEPROM")));
    EXPECT_FALSE(r.Out.contains(QStringLiteral("Verifying")));
    EXPECT_TRUE(LogLines(log).value(0).endsWith(QStringLiteral("  rm2_flash.hex (only FLASH)")))
        << S(LogLines(log).join(u'\n'));
}

TEST_F(UploadTest, ConfigurationsTheModuleCannotTakeEndTheRun) {
    const auto write = [this](const char* name, const QByteArray& xml) {
        const QString file = Dir.filePath(QLatin1String(name));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
        return file;
    };
    const QString older = write("older.xml", "<TRConfiguration Version=\"2.00\"/>");
    const QString conflict = write("conflict.xml", "<TRConfiguration Version=\"3.00\">"
                                                   "<ConfigBit ID=\"9\" Name=\"SPI\" Value=\"true\"/>"
                                                   "<ConfigBit ID=\"13\" Name=\"UART\" Value=\"true\"/>"
                                                   "</TRConfiguration>");
    struct Case {
        QString File;
        bool OlderModule; // an RM-2x module with OS 3.00
        int Code;
    } cases[] = {
        {older, false, 43},                 // a definition of the older OS
        {conflict, false, 47},              // peripherals that exclude each other
        {Fixture("config3.xml"), true, 37}, // no configuration at all
        {Fixture("config3.trcnfg"), true, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.File));
        if (c.OlderModule)
            Module().SetIdentification(Identification8(0x30, 0x03, 0x116A));
        const SimMemories before = Memories();
        EXPECT_EQ(RunTool({"-p", c.File}).ExitCode, c.Code);
        ExpectSameMemories(Memories(), before);
        VClock.AdvanceMs(1000);
    }
}

// The tool takes the MCU check and the image from one reading of a HEX file.
TEST_F(UploadTest, AHexFileIsReadOnce) {
    const QString hex = Dir.filePath(QStringLiteral("flash.hex"));
    ASSERT_TRUE(QFile::copy(Fixture("rm4_flash.hex"), hex));
    TFileEvents events;
    ASSERT_TRUE(events.Watch(hex, IN_OPEN | IN_CLOSE_NOWRITE));
    const TRunResult r = RunTool({"-p", hex});
    ASSERT_EQ(r.ExitCode, 0) << S(r.Err);
    EXPECT_TRUE(r.Out.contains(QStringLiteral(" Uploading FLASH               .... OK\n"))) << S(r.Out);
    EXPECT_EQ(S(events.Take().join(", ")), "flash.hex OPEN, flash.hex CLOSE_NOWRITE");
}

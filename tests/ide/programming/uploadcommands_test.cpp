/*
 * Runs the upload commands against a simulated module and checks what reached its memories, which
 * messages and log lines came out and in what state the device is left. FlashWords and EepromBytes
 * make predictable contents, TestImage packs them into HEX text, and AddHex writes that text to
 * app.hex and lists the file in the project. After a command the tests compare the simulated
 * memories with the same generators. Where a test starts a second upload, Idle stands between the
 * two runs, and logs and boxes are cleared where old entries could satisfy a later check.
 */
#include "programmingfixture.h"

#include "common/ziparchive.h"
#include "hextext.h"

#include <QFile>
#include <QFileInfo>

// Gives n 14-bit words, low byte first: word 0 is 0x1234, stored as 34 12, and word 1 is 0x1259,
// stored as 59 12. Up to the 96 words used here none equals 0x3FFF, the value of unwritten Flash,
// so a word that was not written shows up.
QByteArray FlashWords(int n) {
    QByteArray out;
    for (int k = 0; k < n; ++k) {
        const uint16_t w = uint16_t((k * 37 + 0x1234) & 0x3FFF);
        out.append(char(w & 0xFF));
        out.append(char(w >> 8));
    }
    return out;
}

// The bytes rise by 13 and wrap at 256: seed 5 gives 5, 18, 31 and, at k = 20, 265 - 256 = 9.
// Seeds 5 and 7 differ at every offset, so data that lands in the wrong EEPROM fails the
// comparison.
QByteArray EepromBytes(int n, int seed) {
    QByteArray out;
    for (int k = 0; k < n; ++k)
        out.append(char(uint8_t(k * 13 + seed)));
    return out;
}

namespace {

// EEPROM bytes travel as program words: the byte, then a filler.
QByteArray AsWords(const QByteArray& bytes, char filler) {
    // The bytes 05 12 with the filler FF become 05 FF 12 FF, so 64 EEPROM bytes take 128 bytes of
    // the image.
    QByteArray out;
    for (char c : bytes) {
        out.append(c);
        out.append(filler);
    }
    return out;
}

} // namespace

// A count of zero leaves that memory's record out of the image. Addresses count bytes: the Flash
// record at 0x7400 is word 0x3A00 (0x7400 / 2), which is where the tests read it back with
// FlashBytes. The external EEPROM gets seed 5 and the internal one seed 7; the expected values in
// the tests must use the same seeds.
QByteArray TestImage(int flashWords, int eepromBytes, int extEepromBytes) {
    std::vector<std::pair<uint32_t, QByteArray>> records;
    if (extEepromBytes > 0)
        records.push_back({0x0400, AsWords(EepromBytes(extEepromBytes, 5), '\0')});
    if (flashWords > 0)
        records.push_back({0x7400, FlashWords(flashWords)});
    if (eepromBytes > 0)
        records.push_back({0x1E000, AsWords(EepromBytes(eepromBytes, 7), char(0xFF))});
    return HexText(records);
}

namespace {

class UploadCommandsTest : public ProgrammingFixture {
protected:
    // The base SetUp has to come first, as the flags are set on CurrentProject. With them on, each
    // memory written by cable adds its verification lines to the Output log, which the exact list
    // in the first test counts on.
    void SetUp() override {
        ProgrammingFixture::SetUp();
        CurrentProject->FFLASHVerification = true;
        CurrentProject->FEEPROMVerification = true;
        CurrentProject->FEEEPROMVerification = true;
    }
    // A selected HEX file with all three memories in the project.
    QString AddHex(int flash = 32, int eeprom = 64, int ext = 64) {
        // The path is returned for tests that delete the file while an upload is running.
        const QString path = Write(QStringLiteral("app.hex"), TestImage(flash, eeprom, ext));
        AddFile(CurrentProject->HexaFile, path, ihexFile);
        return path;
    }
    // ActionUploadExecute obeys this mask. The tree command and the single-memory commands write
    // their memories without it, so their tests can leave it unset.
    void SelectAllHex() {
        CurrentProject->ProgMask.HEX.Flash = true;
        CurrentProject->ProgMask.HEX.EEPROM = true;
        CurrentProject->ProgMask.HEX.EEEPROM = true;
    }
    QStringList UploadLines() const { return OutputLogs().LogUpload.Lines(); }
};

TEST_F(UploadCommandsTest, UploadSelectedItemsWritesEveryMemoryAndLogsIt) {
    AddHex();
    SelectAllHex();
    Prog->ActionUploadExecute();

    // One copy taken after the run serves the three comparisons. Each memory is checked against
    // its own generator and seed.
    const SimMemories m = Sim().Memories();
    EXPECT_EQ(m.FlashBytes(0x3A00, 32), FlashWords(32));
    EXPECT_EQ(m.EepromAt(0, 64), EepromBytes(64, 7));
    EXPECT_EQ(m.ExtEepromAt(0, 64), EepromBytes(64, 5));

    const QString ok = QStringLiteral(" .....<B><FONT color=\"#00AA00\"> OK</FONT></B>");
    const QString file = QStringLiteral("<B><FONT color=\"#00AA00\">app.hex</FONT></B>");
    // The whole log is compared, so the order counts too: internal EEPROM, external EEPROM, then
    // Flash, each with its "verification enabled" line before the upload and the verification
    // result after it.
    EXPECT_EQ(OutputLines(),
              (QStringList{
                  "Uploading started ....",
                  "Programming mode activated: <FONT color=\"#00AA00\"><B>(K)RM-41x MID: 81023A5C, OS: "
                  "4.02D (08B8)</B></FONT>",
                  "Internal EEPROM verification enabled", "Internal EEPROM uploaded: " + file + ok,
                  "Internal EEPROM verification" + ok, "External EEPROM verification enabled",
                  "External EEPROM uploaded: " + file + ok, "External EEPROM verification" + ok,
                  "Flash verification enabled", "Flash uploaded: " + file + ok, "Flash verification" + ok}));
    // A run adds one line to the Upload log, not one for each memory. With all three memories
    // written it ends in the bare file name, without an "only" suffix.
    ASSERT_EQ(UploadLines().size(), 1);
    EXPECT_TRUE(UploadLines()[0].endsWith(QStringLiteral("  app.hex"))) << UploadLines()[0].toStdString();
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join('\n').toStdString();
    // The device is given back and the module left programming mode.
    EXPECT_FALSE(Device->Manual());
    EXPECT_FALSE(CurrentProject->FProg);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    EXPECT_TRUE(Host2.Calls.contains("Form 0"));
    // The upload action must be the last thing the host hears about, after the module has left
    // programming mode.
    EXPECT_EQ(Host2.Calls.back(), "ActionUpload 1");
    EXPECT_EQ(Host2.ProgressMaxima.front(), 4 + 2 + 2 + 1);
}

TEST_F(UploadCommandsTest, NothingSelectedSwitchesAutomaticUploadOffAndTouchesNothing) {
    AddHex();
    // Both switches are set beforehand so that the test can see the early exit clear them; a flag
    // left standing would carry over into the next upload.
    CurrentProject->FAutoUpload = true;
    Prog->UploadHexOnly = true;
    Prog->ActionUploadExecute();
    EXPECT_EQ(Messages.Boxes, QStringList{"1|No memory selected for programming."});
    EXPECT_FALSE(CurrentProject->FAutoUpload);
    // An empty frame list shows that the command ended before it sent the module anything.
    EXPECT_TRUE(Sim().ReceivedFrames().empty());
    EXPECT_FALSE(Prog->UploadHexOnly);
    EXPECT_FALSE(Device->Manual());
}

TEST_F(UploadCommandsTest, MissingHexFileIsMarkedAndStopsBeforeTheDevice) {
    // The entry is in the project but its file is not created, so the check for the file has to
    // stop the run.
    AddFile(CurrentProject->HexaFile, Dir.filePath("gone.hex"), ihexFile);
    SelectAllHex();
    CurrentProject->FAutoUpload = true;
    Prog->UploadWholeHex = true;
    Prog->ActionUploadExecute();
    ASSERT_EQ(Messages.Requests.size(), 1u);
    EXPECT_EQ(Messages.Requests[0].Title, "ORVA IDE Upload");
    EXPECT_TRUE(Messages.Requests[0].Text.startsWith("Output HEX file gone.hex does not exist."));
    EXPECT_TRUE(Host2.Calls.contains("Tree 4 0 0"));
    EXPECT_FALSE(CurrentProject->FAutoUpload);
    EXPECT_FALSE(Prog->UploadWholeHex);
    EXPECT_TRUE(Sim().ReceivedFrames().empty());
}

TEST_F(UploadCommandsTest, BusyDeviceMakesTheUploadDoNothing) {
    AddHex();
    SelectAllHex();
    // Stands for another user holding the device. The upload neither takes the device nor gives it
    // back, so the test itself releases it at the end.
    Device->SetManual(true);
    Prog->UploadHexOnly = Prog->UploadWholeHex = true;
    Prog->ActionUploadExecute();
    // Not even the "Uploading started" line may appear, while the two flags are still cleared.
    EXPECT_TRUE(OutputLines().isEmpty());
    EXPECT_FALSE(Prog->UploadHexOnly || Prog->UploadWholeHex);
    Device->SetManual(false);
}

TEST_F(UploadCommandsTest, UnselectedSectionAsksAndNoEndsWithProgrammingModeLeft) {
    AddHex();
    // The image holds all three memories and the mask selects one, which is what brings up the
    // question.
    CurrentProject->ProgMask.HEX.Flash = true;
    Messages.Answers = {mrBoxSecond};
    Prog->ActionUploadExecute();
    EXPECT_TRUE(
        Messages.Boxes.value(0).startsWith("0|Uploaded HEX file contains a section which is not selected"));
    // Blank Flash reads as the word 0x3FFF, low byte first, hence FF 3F for each of the 32 words.
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 32), QByteArray("\xFF\x3F").repeated(32));
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);

    // With the warning switched off the other sections go in without a question.
    Messages.Boxes.clear();
    SetupIDE.WarningSelect = false;
    Idle();
    Prog->ActionUploadExecute();
    EXPECT_TRUE(Messages.Boxes.isEmpty());
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 32), FlashWords(32));
    // The internal EEPROM still holds zeros: switching the question off does not widen the
    // selection, and just the Flash is written.
    EXPECT_EQ(Sim().Memories().EepromAt(0, 64), QByteArray(64, '\0'));
}

TEST_F(UploadCommandsTest, UserBreakStopsTheRunIncludingTheWritesAfterIt) {
    AddHex();
    SelectAllHex();
    // The plug-in gives the run something to do after the HEX file, so the test can see that the
    // break ends the later writes as well.
    CurrentProject->ProgMask.Plugin = true;
    AddFile(CurrentProject->PluginFile, Write("p.orva", "#$4F\n"), orvaFile);
    int steps = 0;
    // The counter lets the break through at the first step alone; later steps pass without asking
    // again.
    ProgHost.OnStep = [&] {
        if (++steps == 1)
            Device->BreakUpload();
    };
    Prog->ActionUploadExecute();
    EXPECT_TRUE(OutputLines().contains("<FONT color=\"#D20000\">Uploading aborted by user</FONT>"));
    EXPECT_TRUE(Messages.Boxes.contains("1|Uploading aborted by user."));
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 32), QByteArray("\xFF\x3F").repeated(32));
    EXPECT_EQ(FramesOf(0xF9), 0); // no plug-in frame after the break
    // A run that was broken off leaves no line in the Upload log, which records completed writes.
    EXPECT_TRUE(UploadLines().isEmpty());
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

TEST_F(UploadCommandsTest, PreUploadStepRunsAsArgumentsAndItsFailureStopsBeforeTheDevice) {
    AddHex();
    SelectAllHex();
    CurrentProject->FPreUpload = true;
    // The file name holds a quote and a semicolon: it stays inside its argument.
    CurrentProject->FCommandPreUpload = QStringLiteral("sh -c \"exit 3\" %HEX%");
    Prog->ActionUploadExecute();
    EXPECT_TRUE(OutputLines().contains("<FONT color=\"#D20000\">Uploading aborted</FONT>"));
    EXPECT_TRUE(Messages.Boxes.value(0).contains("The command exited with process exit code 3."));
    EXPECT_TRUE(Sim().ReceivedFrames().empty());

    // The log and the boxes of the first run are emptied, so that the checks below see the second
    // run alone.
    OutputLogs().LogOut.Clear();
    Messages.Boxes.clear();
    // FPreUpload stays on with an empty command. That is reported as undefined but does not count
    // as a failure, and the upload goes on to write the Flash.
    CurrentProject->FCommandPreUpload.clear();
    Idle();
    Prog->ActionUploadExecute();
    EXPECT_TRUE(OutputLines().contains("<FONT color=\"#D20000\">Command: undefined</FONT>"));
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 32), FlashWords(32));
}

TEST_F(UploadCommandsTest, ModuleOfAnotherMcuIsRefusedAndLeavesProgrammingMode) {
    AddHex();
    SelectAllHex();
    SetModule(0x42, 0x03, 0x08B8); // an older module with a PIC16F886
    Prog->ActionUploadExecute();
    EXPECT_TRUE(Messages.Boxes.contains(
        "0|TR Module does not match the type selected in the project.\rCan not be uploaded."));
    // The refusal comes before the first write: the Flash is still blank, and the module is back
    // in communication mode.
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 32), QByteArray("\xFF\x3F").repeated(32));
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

TEST_F(UploadCommandsTest, TreeUploadOfAHexWritesAllMemoriesWhateverTheMask) {
    AddHex();
    CurrentProject->ProgMask.Config = true; // skipped by the tree command
    Prog->ActionProjectPopupUploadHEXExecute();
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 32), FlashWords(32));
    EXPECT_EQ(Sim().Memories().ExtEepromAt(0, 64), EepromBytes(64, 5));
    // The flags must be down after a completed run too, just as after the early exits tested
    // above.
    EXPECT_FALSE(Prog->UploadHexOnly || Prog->UploadWholeHex);
    // No 0xF7 frame went out, although Config was set in the mask.
    EXPECT_EQ(FramesOf(0xF7), 0);
}

// The single-memory commands: what each writes and the Upload log's suffix.
TEST_F(UploadCommandsTest, SingleMemoryCommandsWriteOnlyTheirMemory) {
    AddHex();
    // The three booleans say which memories must hold the image afterwards. The combined command
    // has no suffix of its own, so its log line has to end in the file name.
    struct Case {
        TProgrammingCommands::TMemoryCommand Command;
        bool Flash, Eeprom, Ext;
        const char* Suffix;
    } cases[] = {
        {TProgrammingCommands::umFlash, true, false, false, " (only FLASH)"},
        {TProgrammingCommands::umEeprom, false, true, false, " (only internal EEPROM)"},
        {TProgrammingCommands::umExtEeprom, false, false, true, " (only external EEPROM)"},
        {TProgrammingCommands::umFlashEeprom, true, true, false, "app.hex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Command));
        // Each case starts from contents that differ from the image; otherwise data left by the
        // case before could pass for a fresh write.
        Sim().EditMemories([](SimMemories& m) {
            m.Flash.assign(SimMemories::FlashWords, SimMemories::BlankWord);
            m.Eeprom.fill('\0', 0xC0);
            m.ExtEeprom.fill(char(0xFF));
        });
        OutputLogs().LogUpload.Clear();
        Idle();
        Prog->UploadMemoryExecute(c.Command);
        const SimMemories m = Sim().Memories();
        // Comparing the equality with the expected boolean tests both ways: the memory must match
        // when the command writes it and must differ when it does not.
        EXPECT_EQ(m.FlashBytes(0x3A00, 32) == FlashWords(32), c.Flash);
        EXPECT_EQ(m.EepromAt(0, 64) == EepromBytes(64, 7), c.Eeprom);
        EXPECT_EQ(m.ExtEepromAt(0, 64) == EepromBytes(64, 5), c.Ext);
        // An assertion rather than an expectation, because the next check indexes the first line.
        ASSERT_EQ(UploadLines().size(), 1);
        EXPECT_TRUE(UploadLines()[0].endsWith(QString::fromLatin1(c.Suffix)))
            << UploadLines()[0].toStdString();
        EXPECT_FALSE(Device->Manual());
    }
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join('\n').toStdString();
}

// What stops the internal EEPROM of the combined command stops only it: a break by the user or a
// verification error; a break during the Flash then stops the Flash.
TEST_F(UploadCommandsTest, FlashAndEepromGoesOnWithFlashAfterTheEepromFails) {
    AddHex(96); // Flash in several packets, so that a break can come between them
    const QString aborted = QStringLiteral("<FONT color=\"#D20000\">Uploading aborted by user</FONT>");
    // BreakOnce breaks at the first step, which falls in the EEPROM; BreakEach breaks at every
    // step and so hits the Flash as well, giving two "aborted" lines instead of one. A
    // verification error gives none, as the user stopped nothing.
    struct Case {
        const char* Name;
        bool BreakOnce, BreakEach, RefuseEeprom;
        const char* Box;
        bool FlashWritten;
        int AbortedLines;
    } cases[] = {
        {"break in the EEPROM", true, false, false, "1|Uploading aborted by user.", true, 1},
        {"break in each memory", false, true, false, "1|Uploading aborted by user.", false, 2},
        {"EEPROM verification error", false, false, true, "1|Internal EEPROM verification error.", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The external EEPROM is left alone here, because the combined command does not write it.
        Sim().EditMemories([](SimMemories& m) {
            m.Flash.assign(SimMemories::FlashWords, SimMemories::BlankWord);
            m.Eeprom.fill('\0', 0xC0);
        });
        OutputLogs().LogUpload.Clear();
        OutputLogs().LogOut.Clear();
        Messages.Boxes.clear();
        // Nothing in this loop takes the refusal back, so a case added after this one could still
        // be affected by it.
        if (c.RefuseEeprom)
            RefuseEepromWrites();
        int steps = 0;
        ProgHost.OnStep = [&] {
            // The counter moves only in the BreakOnce case, since the conditions are evaluated
            // from left to right and stop early.
            if (c.BreakEach || (c.BreakOnce && ++steps == 1))
                Device->BreakUpload();
        };
        Idle();
        Prog->UploadMemoryExecute(TProgrammingCommands::umFlashEeprom);
        // The callback refers to variables of this pass of the loop and has to go before they do.
        ProgHost.OnStep = nullptr;
        EXPECT_TRUE(Messages.Boxes.contains(QString::fromLatin1(c.Box))) << Messages.Boxes.join('\n').toStdString();
        EXPECT_EQ(OutputLines().count(aborted), c.AbortedLines);
        EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 96) == FlashWords(96), c.FlashWritten);
        if (c.FlashWritten) {
            ASSERT_EQ(UploadLines().size(), 1);
            // The suffix follows what was really written: with the EEPROM failed, the combined
            // command logs the same line as a Flash upload.
            EXPECT_TRUE(UploadLines()[0].endsWith(" (only FLASH)"));
        } else {
            EXPECT_TRUE(UploadLines().isEmpty());
        }
        EXPECT_FALSE(Device->Manual());
    }
}

// A module of the newer series takes the external EEPROM in 32-byte packets, so the image is read
// again before that memory is written. A file gone since the first reading ends the upload there: the
// packets held are laid out for the older modules and would land at the wrong addresses.
TEST_F(UploadCommandsTest, ImageGoneBeforeItsSecondReadingEndsTheUpload) {
    // Both ways into the upload are run, as each has to stop when the second reading fails.
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "Upload External EEPROM" : "Upload Selected Items");
        // Drops the entry of the pass before, so that the project again lists a single HEX file.
        CurrentProject->HexaFile.clear();
        const QString path = AddHex();
        SelectAllHex();
        // The contents are compared with what was there before the run, so the test does not
        // depend on the memories being blank.
        const QByteArray extBefore = Sim().Memories().ExtEepromAt(0, 64);
        const QByteArray flashBefore = Sim().Memories().FlashBytes(0x3A00, 32);
        // Once the module is in programming mode, the image has been read for the first time.
        Host2.OnStatusImage = [path](int image) {
            if (image == 3)
                QFile::remove(path);
        };
        Messages.Boxes.clear();
        if (single)
            Prog->UploadMemoryExecute(TProgrammingCommands::umExtEeprom);
        else
            Prog->ActionUploadExecute();
        // Removed as soon as the run is over, so that a later status change cannot delete the file
        // written for the next pass.
        Host2.OnStatusImage = {};
        ASSERT_FALSE(QFileInfo::exists(path)); // it went between the two readings
        EXPECT_TRUE(Messages.Boxes.contains("1|Loaded HEX file error."))
            << Messages.Boxes.join('\n').toStdString();
        EXPECT_TRUE(OutputLines().contains("<FONT color=\"#D20000\">Uploading aborted</FONT>"));
        EXPECT_EQ(Sim().Memories().ExtEepromAt(0, 64), extBefore);
        // In a full run the Flash comes after the external EEPROM. Unchanged Flash therefore shows
        // that the upload ended, instead of skipping one memory and going on.
        EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 32), flashBefore);
        EXPECT_FALSE(Device->Manual());
        EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
        Idle();
    }
}

TEST_F(UploadCommandsTest, ExternalEepromCommandRefusesAnOlderOS) {
    AddHex();
    SetModule(0x35, 0x24, 0x0800);
    CurrentProject->FModuleOS = 5;
    Prog->UploadMemoryExecute(TProgrammingCommands::umExtEeprom);
    EXPECT_EQ(Messages.Boxes, QStringList{"0|OS 3.05D does not support uploading to external EEPROM."});
    // The refusal comes before any 0xF6 frame is sent, and the module is then put back into
    // communication mode.
    EXPECT_EQ(FramesOf(0xF6), 0);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

TEST_F(UploadCommandsTest, EnterProgrammingModeWarnsOfAnotherMcuAndStaysInIt) {
    // The same module as in the refused upload, with the same message. Here the command was to
    // enter programming mode, so the module stays in it, while the device is still released.
    SetModule(0x42, 0x03, 0x08B8);
    Prog->ActionEnterProgExecute();
    EXPECT_EQ(OutputLines().value(0), "Command: Enter Programming Mode");
    EXPECT_TRUE(Messages.Boxes.contains(
        "0|TR Module does not match the type selected in the project.\rCan not be uploaded."));
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Programming);
    EXPECT_FALSE(Device->Manual());
}

} // namespace

namespace {

// Over the air: the module is already in programming mode behind the RF programmer; the type
// checks give way to the question whether the file may go to every target.
TEST_F(UploadCommandsTest, RFProgrammingAsksInsteadOfCheckingAndMarksTheUploadLog) {
    AddHex();
    CurrentProject->ProgMask.HEX.Flash = true;
    // Without this the unselected EEPROM sections would raise a question of their own, and the
    // count of exactly one box below would fail.
    SetupIDE.WarningSelect = false;
    CurrentProject->RFProgrammer.Active = true;
    CurrentProject->RFProgrammer.Version = 0; // no parameters to send: the break key is off
    // The device check reads the identification once each time it sees the module enter
    // programming mode: it must have seen the module outside it first, however late the device
    // thread runs.
    IdleUntil([this] { return Device->GetInfo(); });
    Sim().SetMode(SimModule::Mode::Programming);
    // The device check sees the module in programming mode and identifies it.
    IdleUntil([] { return !ModuleInfo.ID.isEmpty(); });
    Prog->ActionUploadExecute();
    ASSERT_EQ(Messages.Boxes.size(), 1) << Messages.Boxes.join('\n').toStdString();
    EXPECT_EQ(Messages.Boxes[0], "3|The file is intended for MCU PIC 16LF1938\rIDE can not check whether all "
                                 "target TRs match.\rUpload "
                                 "file?");
    // No answer was queued, and the question then lets the upload go on; the second half of the
    // test queues the refusal.
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 32), FlashWords(32));
    // Over the air the verification is off even though SetUp switched it on in the project.
    EXPECT_TRUE(OutputLines().contains("Flash verification disabled"));
    ASSERT_EQ(UploadLines().size(), 1);
    EXPECT_TRUE(UploadLines()[0].endsWith(" (only FLASH) (RFPGM)"));

    // Refused: nothing is written.
    Idle();
    // The first run left the image in the Flash, so it is blanked before the refused run;
    // otherwise nobody could tell whether that run wrote.
    Sim().EditMemories(
        [](SimMemories& m) { m.Flash.assign(SimMemories::FlashWords, SimMemories::BlankWord); });
    Messages.Answers = {mrBoxSecond};
    Prog->ActionUploadExecute();
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3A00, 32), QByteArray("\xFF\x3F").repeated(32));
}

} // namespace

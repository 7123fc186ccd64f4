/*
 * Drives the erase, plug-in and TR configuration commands against a simulated module and checks
 * what ends up in its memories, which frames it received and what the user was told. A command
 * test sets the global CurrentProject (file lists, masks, flags), runs a command through Prog,
 * then reads Sim(), Messages.Boxes and the output logs. Answers, passwords and step hooks have to
 * be set before the command, because it asks for them while it runs. The plain TEST cases work
 * without the fixture on the same globals, calling the image builders and option helpers directly.
 */
#include "programmingfixture.h"

#include "common/ziparchive.h"
#include "ide/programming/programmingoptions.h"
#include "platform/clock.h"
#include "testpaths.h"

namespace {

// An erased Flash word is RETLW 0xFF.
const QByteArray kBlankWords = QByteArray("\xFF\x34");

// ---- erase images

TEST(EraseImages, ExtendedFlashBoundsFollowTheModule) {
    SetupIDE.LoadHWDefinition();
    CreateCurrentProject();
    CurrentProject->FModuleType = 8;
    struct Case {
        uint8_t type, os;
        const char* build;
        bool usb;
        const char* range;
    } cases[] = {
        {8, 0x40, "0A00", true, "[0x2B00 - 0x37BF]"},
        {8, 0x40, "0A00", false, "[0x2C00 - 0x37BF]"},
        {8, 0x40, "0390", true, "[0x3400 - 0x37BF]"},
        {3, 0x34, "0800", true, "[0x3000 - 0x37BF]"},
    };
    // Pairs of cases differ in one input, which shows what moves the start of the range. The first
    // two differ only in usb (0x2B00 against 0x2C00), the first and third only in the build
    // (0x2B00 against 0x3400). The end stays at 0x37BF.
    for (const Case& c : cases) {
        ModuleInfo.MType = c.type;
        ModuleInfo.OS_B = c.os;
        ModuleInfo.OS_Build = QString::fromLatin1(c.build);
        EXPECT_EQ(PrepareEraseLicFlash(c.usb), QString::fromLatin1(c.range)) << c.range;
        const THexPacket& first = HexData.appData[0];
        // mid(3, 4) cuts the start address out of the range text: "[0x2B00 - 0x37BF]" gives
        // "2B00". The image's first packet has to begin exactly there, so the text shown to the
        // user and the data sent cannot drift apart.
        EXPECT_EQ(PacketAddress(first), QString::fromLatin1(c.range).mid(3, 4).toUInt(nullptr, 16));
        // countAppPacket is a count, so the last packet is at index count - 1. This is only a
        // lower bound: a last address of 0x37B0 passes, since 0x37B0 + 16 = 0x37C0.
        EXPECT_EQ(PacketAddress(HexData.appData[size_t(HexData.countAppPacket - 1)]) + 16 >= 0x37BF, true);
    }
    // The flag selects both range and packet size. With false, 128 packets of 16 bytes make 0x800
    // bytes; with true, 512 packets of 32 bytes make 0x4000.
    EXPECT_EQ(PrepareEraseEepromEx(false), "[0x0000 - 0x07FF]");
    EXPECT_EQ(HexData.countEEEPacket, 128);
    EXPECT_EQ(PrepareEraseEepromEx(true), "[0x0000 - 0x3FFF]");
    EXPECT_EQ(HexData.countEEEPacket, 512);
    // The second packet starts at address 32, which confirms the larger packet size.
    EXPECT_EQ(HexData.eeepromData[1][0], 32);
    EXPECT_EQ(PrepareEraseAppInfo(), "[0xA0 - 0xBF]");
    EXPECT_EQ(HexData.eepromData[0][1], 0xA0);
    // ModuleInfo, HexData and CurrentProject are globals and no fixture resets them here, so they
    // are cleared by hand. The checks above are EXPECTs, which let a failing run still get this
    // far.
    ClearModuleInfo();
    HexData.Clear();
    FreeCurrentProject();
}

class EraseCommandsTest : public ProgrammingFixture {
protected:
    // Puts non-blank patterns into the three memories, so that an erase shows and an area left
    // alone can be recognised. The 0xC0 EEPROM bytes cover both the internal EEPROM area (0x00 to
    // 0x9F) and Application Info (0xA0 to 0xBF).
    void Fill() {
        Sim().EditMemories([](SimMemories& m) {
            m.WriteFlash(0x3A00, QByteArray("\x11\x22").repeated(64));
            m.WriteEeprom(0, QByteArray(0xC0, '\x5A'));
            m.ExtEeprom.fill('\x66');
        });
    }
};

TEST_F(EraseCommandsTest, EraseWithOnlyTheExternalEepromChosenBlanksItWhole) {
    Fill();
    CurrentProject->EraseMask.EEEPROM = true;
    Prog->ActionEraseExecute();
    const SimMemories m = Sim().Memories();
    // Erased EEPROM is expected as zero bytes, unlike Flash, whose blank word is not zero.
    EXPECT_EQ(m.ExtEepromAt(0, 0x4000), QByteArray(0x4000, '\0'));
    EXPECT_EQ(m.FlashBytes(0x3A00, 64), QByteArray("\x11\x22").repeated(64)) << "the Flash was not chosen";
    EXPECT_TRUE(OutputLines().contains(
        "Erasing: <B><FONT color=\"#00AA00\">External EEPROM</FONT></B> [0x0000 - 0x3FFF] .....<B><FONT "
        "color=\"#00AA00\"> OK</FONT></B>"));
    // A recorded box reads "number|text". No answer was queued here, and the erase went ahead.
    EXPECT_EQ(Messages.Boxes, QStringList{"0|Are you sure to erase TR module memory?"});
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    EXPECT_FALSE(Device->Manual());
}

TEST_F(EraseCommandsTest, AnsweringNoSendsNothing) {
    Messages.Answers = {mrBoxSecond};
    Prog->EraseAreaExecute(TProgrammingCommands::eaFlash);
    EXPECT_TRUE(Sim().ReceivedFrames().empty());
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    // The start line is logged before the question is asked, so it is there even after a No, and
    // nothing follows it.
    EXPECT_EQ(OutputLines(), QStringList{"Erasing started ...."});
}

TEST_F(EraseCommandsTest, SingleAreasEraseTheirRangeOnly) {
    struct Case {
        TProgrammingCommands::TEraseArea Area;
        const char* Question;
    } cases[] = {{TProgrammingCommands::eaFlash, "Flash"},
                 {TProgrammingCommands::eaEeprom, "Internal EEPROM"},
                 {TProgrammingCommands::eaAppInfo, "Application Info"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Question);
        Fill();
        Messages.Boxes.clear();
        Idle();
        // The area comes from the argument, so EraseMask is not set in this test.
        Prog->EraseAreaExecute(c.Area);
        EXPECT_EQ(Messages.Boxes, QStringList{"0|Are you sure to erase TR module memory: " +
                                              QString::fromLatin1(c.Question) + "?"});
        const SimMemories m = Sim().Memories();
        const bool flash = c.Area == TProgrammingCommands::eaFlash;
        // Each comparison is matched against a bool, so it checks both directions: the chosen area
        // must be blank and the other two must not be. Fill runs again for each case, otherwise an
        // area blanked by an earlier case would look wrongly erased.
        EXPECT_EQ(m.FlashBytes(0x3A00, 64) == kBlankWords.repeated(64), flash);
        EXPECT_EQ(m.EepromAt(0, 0xA0) == QByteArray(0xA0, '\0'), c.Area == TProgrammingCommands::eaEeprom);
        // Application Info shares the internal EEPROM with the area checked above. The border is
        // 0xA0, and erasing one side must leave the other's 0x5A bytes.
        EXPECT_EQ(m.EepromAt(0xA0, 0x20) == QByteArray(0x20, '\0'),
                  c.Area == TProgrammingCommands::eaAppInfo);
    }
}

TEST_F(EraseCommandsTest, ExternalEepromEraseRefusesAnOlderOSButTheCombinedEraseUses16BytePackets) {
    SetModule(0x35, 0x24, 0x0800);
    Fill();
    Prog->EraseAreaExecute(TProgrammingCommands::eaExtEeprom);
    EXPECT_TRUE(Messages.Boxes.contains("0|OS 3.05D does not support erasing of external EEPROM."));
    EXPECT_EQ(Sim().Memories().ExtEepromAt(0, 16), QByteArray(16, '\x66'));
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);

    // ActionEraseExecute takes its areas from the mask, not from an argument, and it does not
    // refuse this OS.
    CurrentProject->EraseMask.EEEPROM = true;
    Idle();
    // Drops the frames of the first command, so that the count below belongs to the combined erase
    // alone.
    Sim().ClearReceivedFrames();
    Prog->ActionEraseExecute();
    // 128 frames of 16 bytes cover 0x800 bytes, the same layout PrepareEraseEepromEx(false)
    // builds.
    EXPECT_EQ(FramesOf(0xF6), 128);
}

TEST_F(EraseCommandsTest, EepromVerificationErrorDoesNotStopTheAreasAfterIt) {
    Fill();
    // The expected box is a verification error, so verification has to be on. The 0x5A bytes from
    // Fill matter too: on an EEPROM that was already blank, a refused erase would leave nothing to
    // notice.
    CurrentProject->FEEPROMVerification = true;
    CurrentProject->EraseMask.EEPROM = true;
    CurrentProject->EraseMask.EEEPROM = true;
    RefuseEepromWrites();
    Prog->ActionEraseExecute();
    EXPECT_TRUE(Messages.Boxes.contains("1|Internal EEPROM verification error."));
    // The external EEPROM was erased although the internal one had failed.
    EXPECT_EQ(Sim().Memories().ExtEepromAt(0, 0x4000), QByteArray(0x4000, '\0'));
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

TEST_F(EraseCommandsTest, EraseBeforeUploadBlanksTheFlashThenTheImageGoesIn) {
    // These words lie outside the image, which covers 32 words from 0x3A00, so only the erase can
    // blank them.
    Sim().EditMemories([](SimMemories& m) { m.WriteFlash(0x3F00, QByteArray("\x11\x22").repeated(16)); });
    const QString path = Write("app.hex", TestImage(32, 0, 0));
    AddFile(CurrentProject->HexaFile, path, ihexFile);
    CurrentProject->ProgMask.HEX.Flash = true;
    CurrentProject->FEraseBefor = true;
    CurrentProject->FEraseBeforMask.Flash = true;
    Prog->ActionUploadExecute();
    const SimMemories m = Sim().Memories();
    EXPECT_EQ(m.FlashBytes(0x3F00, 16), kBlankWords.repeated(16));
    // The erase covers this range as well, so finding the image here proves the order: had the
    // erase come second, these words would be blank.
    EXPECT_EQ(m.FlashBytes(0x3A00, 32), FlashWords(32));
}

// ---- plug-ins

QByteArray PluginText(int address, int words) {
    // Builds a plug-in file: a header line, then one hex line for every 8 words.
    // PluginText(0x3B00, 16) gives two records, for 0x3B00 and 0x3B08. A count that is no multiple
    // of 8 is rounded up to whole records.
    QByteArray text = "#$4F\r\n";
    for (int k = 0; k < words; k += 8) {
        QByteArray record;
        // The address goes in low byte first: 0x3B08 becomes "083B". It counts words, so it grows
        // by 8 per record although a record carries 16 data bytes.
        record.append(char((address + k) & 0xFF));
        record.append(char((address + k) >> 8));
        // Every record holds the same 8 words, which is why the tests compare with
        // FlashWords(8).repeated(n) and not with FlashWords(8 * n).
        record.append(FlashWords(8));
        text += record.toHex().toUpper() + "\r\n";
    }
    return text;
}

class PluginUploadTest : public ProgrammingFixture {};

TEST_F(PluginUploadTest, SecondPluginWaitsForTheFirstAndEntersProgrammingModeAgain) {
    AddFile(CurrentProject->PluginFile, Write("a.orva", PluginText(0x3B00, 16)), orvaFile);
    AddFile(CurrentProject->PluginFile, Write("b.orva", PluginText(0x3C00, 16)), orvaFile);
    const int64_t t0 = Clock().NowMs();
    Prog->ActionUploadPExecute();
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3B00, 16), FlashWords(8).repeated(2));
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3C00, 16), FlashWords(8).repeated(2));
    const QStringList lines = OutputLines();
    // Two files give one wait, between them; none follows the last file. Programming mode, in
    // contrast, is entered once per file.
    EXPECT_EQ(lines.count("Waiting for Plug-in initialization"), 1);
    EXPECT_EQ(lines.filter("Programming mode activated").size(), 2);
    EXPECT_GE(Clock().NowMs() - t0, 3000);
    // The upload log gets one line per plug-in written.
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 2);
    EXPECT_TRUE(Host2.Calls.contains("Panel6 <> Waiting for Plug-in init"));
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

// A break by the user in the first of two plug-ins: Upload Plug-ins goes on with the second (which
// a further break ends in its turn), the plug-in section of a whole upload ends there.
TEST_F(PluginUploadTest, BreakEndsTheFileInUploadPluginsAndTheRunInAWholeUpload) {
    AddFile(CurrentProject->PluginFile, Write("a.orva", PluginText(0x3B00, 32)), orvaFile);
    AddFile(CurrentProject->PluginFile, Write("b.orva", PluginText(0x3C00, 32)), orvaFile);
    CurrentProject->ProgMask.Plugin = true;
    // UploadP picks the command, BreakEach whether the break comes at every step or only the
    // first, and SecondWritten is the expected fate of b.orva.
    struct Case {
        const char* Name;
        bool UploadP, BreakEach, SecondWritten;
    } cases[] = {
        {"Upload Plug-ins, one break", true, false, true},
        {"Upload Plug-ins, a break in each file", true, true, false},
        {"Upload Selected Items, one break", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Blanks the whole Flash for each case. Otherwise b.orva, written in the first case, would
        // still be at 0x3C00 and the later cases would seem to have written it.
        Sim().EditMemories([](SimMemories& m) { m.Flash.assign(SimMemories::FlashWords, SimMemories::BlankWord); });
        OutputLogs().LogOut.Clear();
        OutputLogs().LogUpload.Clear();
        Messages.Boxes.clear();
        int steps = 0;
        ProgHost.OnStep = [&] {
            // Without BreakEach only the first step of the whole run breaks, since steps is not
            // reset between files. With it the counter is never reached and each step breaks.
            if (c.BreakEach || ++steps == 1)
                Device->BreakUpload();
        };
        Idle();
        if (c.UploadP)
            Prog->ActionUploadPExecute();
        else
            Prog->ActionUploadExecute();
        // The hook refers to locals of this loop pass, so it must be gone before the pass ends.
        ProgHost.OnStep = nullptr;
        EXPECT_TRUE(Messages.Boxes.contains("1|Uploading aborted by user."));
        // A broken upload may leave some records behind; the check only demands that the plug-in
        // is not complete.
        EXPECT_NE(Sim().Memories().FlashBytes(0x3B00, 32), FlashWords(8).repeated(4));
        EXPECT_EQ(Sim().Memories().FlashBytes(0x3C00, 32) == FlashWords(8).repeated(4), c.SecondWritten);
        EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), c.SecondWritten ? 1 : 0);
        EXPECT_FALSE(Device->Manual());
        Idle();
        EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    }
}

TEST_F(PluginUploadTest, RFProgrammingTakesOnlyOnePlugin) {
    AddFile(CurrentProject->PluginFile, Write("a.orva", PluginText(0x3B00, 8)), orvaFile);
    AddFile(CurrentProject->PluginFile, Write("b.orva", PluginText(0x3C00, 8)), orvaFile);
    CurrentProject->RFProgrammer.Active = true;
    CurrentProject->ProgMask.Plugin = true;
    Prog->ActionUploadExecute();
    // value(0) yields an empty string when no box was shown, so the test then fails instead of
    // indexing past the end.
    EXPECT_TRUE(Messages.Boxes.value(0).startsWith("0|Too many .orva files selected."));
    EXPECT_FALSE(OutputLines().contains("<B><FONT color=\"#0000FF\">Plug-in file not selected</FONT></B>"));
    EXPECT_EQ(FramesOf(0xF9), 0);
}

TEST_F(PluginUploadTest, MissingSelectedPluginUploadsNoneOfTheOthers) {
    AddFile(CurrentProject->PluginFile, Write("a.orva", PluginText(0x3B00, 8)), orvaFile);
    // gone.orva is never written to disk. The first file is valid, yet no frame is sent, so the
    // files are checked before the module is touched.
    AddFile(CurrentProject->PluginFile, Dir.filePath("gone.orva"), orvaFile);
    Prog->ActionUploadPExecute();
    EXPECT_EQ(Messages.Boxes, QStringList{"1|Plugin file gone.orva\r\n does not exist."});
    EXPECT_FALSE(CurrentProject->PluginFile[1].Exists);
    EXPECT_TRUE(Sim().ReceivedFrames().empty());
}

TEST_F(PluginUploadTest, FailedEraseStopsUploadPlugins) {
    AddFile(CurrentProject->PluginFile, Write("a.orva", PluginText(0x3B00, 8)), orvaFile);
    CurrentProject->FEraseBefor = true; // with no area chosen the erase fails
    Prog->ActionUploadPExecute();
    EXPECT_TRUE(
        OutputLines().contains("<B><FONT color=\"#0000FF\">No memory selected for erasing.</FONT></B>"));
    EXPECT_EQ(FramesOf(0xF9), 0);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

TEST_F(PluginUploadTest, SingleFileUploadOfTheServiceWizardsTellsWhetherItWasWritten) {
    // The path is passed directly; nothing has to be added to PluginFile.
    EXPECT_TRUE(Prog->UploadPluginFile(Write("a.orva", PluginText(0x3B00, 8)), false));
    EXPECT_EQ(Sim().Memories().FlashBytes(0x3B00, 8), FlashWords(8));
    EXPECT_FALSE(Device->Manual());
    Idle();
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    // A missing file is reported by a false result, and the device is still not left in manual
    // mode.
    EXPECT_FALSE(Prog->UploadPluginFile(Dir.filePath("gone.orva"), true));
    EXPECT_FALSE(Device->Manual());
}

// ---- TR configuration

class ConfigUploadTest : public ProgrammingFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last. The path is a global setting, so
        // TearDown puts the saved value back for the tests that follow.
        ProgrammingFixture::SetUp();
        FOldPath = SetupIDE.PathConfiguration;
        SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR); // the shipped definitions
    }
    void TearDown() override {
        SetupIDE.PathConfiguration = FOldPath;
        ProgrammingFixture::TearDown();
    }
    QString FOldPath;
    // The children are inserted as they are, so the caller supplies complete elements with their
    // line ends. An empty string gives a configuration with nothing but a version.
    QByteArray Xml(const QByteArray& version, const QByteArray& children) {
        return "<?xml version=\"1.0\"?>\n<TRConfiguration Version=\"" + version + "\">\n" + children +
               "</TRConfiguration>\n";
    }
    // Adds the file and sets the mask bit by which ActionUploadExecute includes it. The type is
    // not derived from the path, so an archive needs cnfgZipFile.
    void SelectConfig(const QString& path, TFileType type) {
        AddFile(CurrentProject->ConfigFile, path, type);
        CurrentProject->ProgMask.Config = true;
    }
};

TEST_F(ConfigUploadTest, PlainConfigurationIsWrittenWithItsBandChecked) {
    SelectConfig(Write("c.xml", Xml("3.00", "  <ConfigBits ID=\"101\" Name=\"RF band\" Value=\"1\"/>\n")),
                 cnfgFile);
    Prog->ActionUploadExecute();
    EXPECT_TRUE(OutputLines().contains(
        "TR configuration uploaded: <B><FONT color=\"#00AA00\">c.xml</FONT></B> .....<B><FONT "
        "color=\"#00AA00\"> OK</FONT></B>"))
        << OutputLines().join('\n').toStdString();
    EXPECT_GE(FramesOf(0xF6), 1);
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 1);

    // A 433 MHz configuration for this 916 MHz module is refused and programming mode is ended.
    Messages.Boxes.clear();
    Idle();
    Sim().ClearReceivedFrames();
    QFile::remove(Dir.filePath("c.xml"));
    // The new content goes under the same name, so the project's entry stays valid and
    // SelectConfig is not needed again. The refusal below shows that the file is read anew at each
    // upload.
    Write("c.xml", Xml("3.00", "  <ConfigBits ID=\"101\" Name=\"RF band\" Value=\"2\"/>\n"));
    Prog->ActionUploadExecute();
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(Messages.Boxes.size(), 1);
    EXPECT_TRUE(Messages.Boxes[0].startsWith("1|RF band cannot be changed. RF band 433 MHz"));
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

TEST_F(ConfigUploadTest, TreeUploadWritesTheSelectedConfigurationWhateverTheMask) {
    SelectConfig(Write("c.xml", Xml("3.00", "  <ConfigBits ID=\"101\" Name=\"RF band\" Value=\"1\"/>\n")),
                 cnfgFile);
    // Undoes the bit SelectConfig has set: the tree command goes by the selected file alone.
    CurrentProject->ProgMask.Config = false;
    Prog->ActionProjectPopupUploadXMLExecute();
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join('\n').toStdString();
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 1);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    EXPECT_FALSE(Device->Manual());
}

TEST_F(ConfigUploadTest, VersionMustSuitTheModuleOS) {
    // With no settings in the file, the version is the only thing left to object to.
    SelectConfig(Write("c.xml", Xml("2.00", "")), cnfgFile);
    Prog->ActionUploadExecute();
    EXPECT_EQ(Messages.Boxes,
              QStringList{"1|Connected TR module supports only configuration version 3.0 and higher."});
    EXPECT_EQ(FramesOf(0xF6), 0);
}

TEST_F(ConfigUploadTest, RFProgrammingQuestionIsAskedWhateverTheRFWarningSetting) {
    SelectConfig(Write("c.xml", Xml("3.00", "")), cnfgFile);
    CurrentProject->RFProgrammer.Active = true;
    SetupIDE.WarningRFProg = false;
    // The second button declines the upload. The answer is queued even though the warning setting
    // is off, since this question does not depend on it.
    Messages.Answers = {mrBoxSecond};
    Prog->ActionUploadExecute();
    EXPECT_TRUE(Messages.Boxes.contains(
        "3|RF Programming is active.\rConfiguration file will be uploaded without RF band and RFPGM "
        "setting.\rUpload configuration?"))
        << Messages.Boxes.join('\n').toStdString();
    EXPECT_TRUE(OutputLines().contains("<FONT color=\"#D20000\">Uploading aborted</FONT>"));
    EXPECT_EQ(FramesOf(0xF6), 0);
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 0);
}

TEST_F(ConfigUploadTest, ProtectedArchiveAsksItsPasswordOnceASession) {
    QByteArray zip;
    ASSERT_TRUE(ZipStream(Xml("3.00", ""), zip, "c.xml", "s3cret"));
    const QString path = Write("c.xmlzip", zip);
    SelectConfig(path, cnfgZipFile);

    // Cancel: the upload ends before the module is touched.
    Prog->ActionUploadExecute();
    // No password has been given to the host yet, which acts as Cancel, but the request is
    // counted.
    EXPECT_EQ(Host2.PasswordAsked, 1);
    EXPECT_TRUE(OutputLines().contains("<FONT color=\"#D20000\">Uploading aborted</FONT>"));
    EXPECT_TRUE(Sim().ReceivedFrames().empty());

    Host2.Password = "s3cret";
    Prog->ActionUploadExecute();
    Idle();
    Prog->ActionUploadExecute();
    // One request came from the cancelled run and one from the first upload that succeeded.
    EXPECT_EQ(Host2.PasswordAsked, 2) << "the second upload of the archive does not ask again";
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 2);
    EXPECT_EQ(CurrentProject->FCfgFileName, path);
    EXPECT_FALSE(Device->Manual());

    // A password typed for the project tree's Upload is kept for the archive it opened.
    CurrentProject->FCfgFileName.clear();
    // With the remembered name and password both gone, the archive counts as unopened and the next
    // upload has to ask.
    CurrentProject->FCfgFilePassword.clear();
    Idle();
    Prog->ActionProjectPopupUploadXMLExecute();
    EXPECT_EQ(Host2.PasswordAsked, 3);
    EXPECT_EQ(CurrentProject->FCfgFileName, path);
    Idle();
    Prog->ActionUploadExecute();
    EXPECT_EQ(Host2.PasswordAsked, 3);
    // Two uploads before the reset, the tree upload and this last one; the cancelled run left no
    // line.
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 4);
}

// ---- programming options

TEST(ProgrammingOptions, ItemTagsNameTheirFields) {
    TProgMask p;
    TEraseMask e;
    // The same field has a different tag in each menu: the external EEPROM is 5 in the upload menu
    // but 4 in its popup, so a tag must go to its own function. The result points into the mask
    // passed in, so writing through it changes that mask.
    EXPECT_EQ(UploadMenuField(p, 5), &p.HEX.EEEPROM);
    EXPECT_EQ(UploadPopupField(p, 4), &p.HEX.EEEPROM);
    EXPECT_EQ(UploadPopupField(p, 2), &p.Plugin);
    EXPECT_EQ(EraseMaskField(e, 4), &e.AppInf);
    EXPECT_EQ(EraseMaskField(e, 5), &e.EEEPROM);
    EXPECT_EQ(EraseBeforeField(e, 3), &e.AppInf);
    EXPECT_EQ(EraseBeforeField(e, 4), &e.EEEPROM);
    // A tag without a field gives a null pointer, which callers must check before use.
    EXPECT_EQ(EraseMaskField(e, 6), nullptr);
}

TEST(ProgrammingOptions, FlagsChangeOnlyWhenTheyDifferAndEraseBeforeDropsExtendedFlash) {
    CreateCurrentProject();
    TProject& p = *CurrentProject;
    // The return value tells whether the flag changed. Setting false on a flag that is already
    // false leaves the project unmodified; only the real change below sets FModifi.
    EXPECT_FALSE(SetProjectFlag(p, &p.FAutoUpload, false));
    EXPECT_FALSE(p.FModifi);
    EXPECT_TRUE(SetProjectFlag(p, &p.FAutoUpload, true));
    EXPECT_TRUE(p.FModifi);
    p.FModuleType = 0;
    // Set beforehand, so that the call is seen to clear it for module type 0. With type 8 the same
    // arguments return true.
    p.FEraseBeforMask.FlashLic = true;
    EXPECT_FALSE(ApplyEraseBefore(p, true, true));
    EXPECT_FALSE(p.FEraseBeforMask.FlashLic);
    p.FModuleType = 8;
    EXPECT_TRUE(ApplyEraseBefore(p, true, true));
    // Starts as true, so the false after the first call must have been written by it. One of the
    // three verification flags is enough to count as enabled, here the one for the internal
    // EEPROM.
    bool image = true;
    p.FFLASHVerification = p.FEEPROMVerification = p.FEEEPROMVerification = false;
    EXPECT_EQ(VerificationHintTitle(p, &image), "Upload Verificatin disabled");
    EXPECT_FALSE(image);
    p.FEEPROMVerification = true;
    EXPECT_EQ(VerificationHintTitle(p, &image), "Upload Verification enabled");
    EXPECT_TRUE(image);
    FreeCurrentProject();
}

} // namespace

/*
 * Checks how an upload job is filled from handler code, plug-in lines, OS change files and
 * configuration files, named by the user or taken from the project. The first tests call the image
 * builders directly on data made in memory and compare length, padding and checksum. The later
 * ones set the job's UpType, run the source check and read the outcome from the returned result,
 * the job inside CurrentProject and the recorded message texts. Job and texts carry over between
 * the calls of one test, so the order of calls matters and the closing message lists cover the
 * whole test.
 */
#include "uploadfixture.h"

#include "common/displaynames.h"
#include "hextext.h"
#include "network/uploadsources.h"
#include "testfifo.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Expected checksum over the bytes from `from` to the end. It uses the simulated module's own
// Fletcher sum, so the builders are not compared with themselves; `init` is the seed, which
// differs by image kind.
uint16_t Oracle(const QByteArray& d, int from, uint16_t init) {
    return SimMeshUpload::Fletcher(reinterpret_cast<const uint8_t*>(d.constData()) + from,
                                   int(d.size()) - from, init);
}

// A Flash packet table with `groups` 16-word groups from word 0x3A20 on (a gap after `gapAfter`).
THexData HandlerHex(int groups, uint16_t firstWord = 0x0064, int gapAfter = -1) {
    auto hex = std::make_unique<THexData>();
    hex->Clear();
    // One more than the groups, for the low packet in slot 0. With kHexPacketCount - 1 groups the
    // table is therefore exactly full.
    hex->countAppPacket = groups + 1;
    hex->customSize = groups * 16;
    THexPacket& low = hex->appData[0];
    // A packet is its byte count, the word address with the low byte first, then the data from
    // index 3 on.
    low[0] = 32, low[1] = 0x00, low[2] = 0x00; // code at word 0 before the handler
    for (int k = 1; k <= groups; ++k) {
        THexPacket& p = hex->appData[size_t(k)];
        // 32 bytes are 16 words, so k = 1 gives 0x3A20 and k = 4 gives 0x3A50. With gapAfter = 4
        // the fifth group moves from 0x3A60 to 0x3A70 and no longer follows on.
        const int word = 0x3A10 + 16 * k + (gapAfter >= 0 && k > gapAfter ? 16 : 0);
        p[0] = 32;
        p[1] = uint8_t(word & 0xFF);
        p[2] = uint8_t(word >> 8);
        for (int i = 0; i < 32; ++i)
            p[size_t(3 + i)] = uint8_t(k * 17 + i);
    }
    // Overwrites the pattern in the handler's first word, low byte first: 0x0064 becomes the bytes
    // 64 00, the presence mark the builder looks for.
    hex->appData[1][3] = uint8_t(firstWord & 0xFF);
    hex->appData[1][4] = uint8_t(firstWord >> 8);
    return *hex;
}

TEST(UploadImagesTest, HandlerImageRunsFromItsMarkAndIsPaddedToAPage) {
    TUpload u;
    u.Data = QByteArray(500, 'x'); // an earlier image must not stay in front of the new one
    ASSERT_TRUE(BuildKROHandlerImage(HandlerHex(5), u));
    // Five groups give 160 bytes, filled up to the next multiple of 64. The missing 32 bytes are
    // the word FF 34 repeated 16 times, and the checksum covers them too.
    EXPECT_EQ(u.Length, 192);
    ASSERT_EQ(u.Data.size(), 192);
    EXPECT_EQ(uint8_t(u.Data[0]), 0x64);
    EXPECT_EQ(u.Data.right(32), QByteArray::fromHex("ff34").repeated(16));
    EXPECT_EQ(u.CheckSum, Oracle(u.Data, 0, 0x0001));

    // A gap ends the image; four groups fill two pages without padding.
    ASSERT_TRUE(BuildKROHandlerImage(HandlerHex(6, 0x0064, 4), u));
    EXPECT_EQ(u.Length, 128);

    // A table full of handler groups: the walk ends with the table.
    ASSERT_TRUE(BuildKROHandlerImage(HandlerHex(kHexPacketCount - 1), u));
    // The groups alone are 32 bytes short of this, one less than the table has slots; the rest is
    // page padding. A walk that ran past the last slot would read outside the table.
    EXPECT_EQ(u.Length, 32 * kHexPacketCount);

    // Without the presence mark nothing is taken.
    EXPECT_FALSE(BuildKROHandlerImage(HandlerHex(5, 0x0065), u));
    // The job still held the full-table image from the call before, so a refusal has to empty it.
    EXPECT_EQ(u.Length, 0);
    EXPECT_TRUE(u.Data.isEmpty());
}

TEST(UploadImagesTest, PluginLinesGiveTwentyBytesEach) {
    auto plugin = std::make_unique<TPluginData>();
    plugin->pluginPacket = 3;
    const int lengths[] = {20, 7, 1};
    for (int k = 0; k < 3; ++k) {
        plugin->pluginData[size_t(k)][0] = uint8_t(lengths[k]);
        for (int i = 0; i < lengths[k]; ++i)
            plugin->pluginData[size_t(k)][size_t(1 + i)] = uint8_t(0xA0 + k * 20 + i);
    }
    TUpload u;
    BuildPluginImage(*plugin, u);
    EXPECT_EQ(u.Length, 60);
    // The second line starts at byte 20 and has 7 data bytes, so bytes 27 to 39 are its filling.
    EXPECT_EQ(u.Data.mid(27, 13), QByteArray(13, '\0')); // short lines are zero-filled
    EXPECT_EQ(u.CheckSum, Oracle(u.Data, 0, 0x0003));
}

TEST(UploadImagesTest, OSChangeFilesOutsideHeaderAndMemoryAreRefused) {
    TUpload u;
    // The helper puts a 17-byte header before the payload, so 983 payload bytes make a file of
    // 1000.
    const QByteArray image = SimMeshUpload::OSChangeImage(0x41, 0x08C0, 0x42, 0x08D5, 1000 - 17);
    ASSERT_TRUE(BuildOSChangeImage(image, u));
    EXPECT_EQ(u.Length, 1000);
    // The length counts the whole file, but the checksum leaves out the first four bytes and
    // starts from 0.
    EXPECT_EQ(u.CheckSum, Oracle(image, 4, 0));
    // One byte less than a header is refused, and the length of the image accepted before is
    // cleared. The upper limit is inclusive: a file of exactly ExternalEEPROMSize bytes passes,
    // one byte more does not.
    EXPECT_FALSE(BuildOSChangeImage(image.left(OSChangeHeaderSize - 1), u));
    EXPECT_EQ(u.Length, 0);
    EXPECT_FALSE(BuildOSChangeImage(QByteArray(ExternalEEPROMSize + 1, '\1'), u));
    EXPECT_TRUE(BuildOSChangeImage(QByteArray(ExternalEEPROMSize, '\1'), u));
}

TEST(UploadImagesTest, OSChangeHeaderTexts) {
    QByteArray image = SimMeshUpload::OSChangeImage(0x41, 0x08C0, 0x42, 0x08D5, 10);
    image[13] = char(0x01 | 0x04 | 0x10); // after: coordinator, LP, UART
    image[14] = 0, image[15] = 0;         // before: no protocol
    const TOSChangeInfo info = KROUploadOSInfo(image, true);
    EXPECT_EQ(info.ToOS, ByteVersionBuildToStr(0x42, 0x08D5));
    EXPECT_EQ(info.FromOS, ByteVersionBuildToStr(0x41, 0x08C0));
    EXPECT_EQ(info.ToType, "Coordinator");
    EXPECT_EQ(info.ToMode, "LP");
    EXPECT_EQ(info.ToInterface, "UART");
    EXPECT_EQ(info.FromKRO, "-");
    EXPECT_EQ(info.FromType, "-");
    // With false the header is not read out, and the field shows a dash although the image is
    // valid.
    EXPECT_EQ(KROUploadOSInfo(image, false).ToOS, "-");
}

// Adds nothing to the fixture but a suite name. These tests do not call LoadMesh; where a loaded
// network matters they set the MeshKRO flags by hand.
class UploadSourceTest : public UploadFixture {};

// An OS change file the user names is read only when it is a regular file: a FIFO neither holds the
// window nor a device such as /dev/zero is read without end; each is refused with a clear error.
TEST_F(UploadSourceTest, AnOSChangeFileThatIsNoRegularFileIsRefused) {
    QTemporaryDir dir;
    TTestFifo fifo(dir.filePath("fifo.bin"));
    ASSERT_TRUE(fifo.Made());
    const QString zero = dir.filePath("zero.bin");
    // The link has an ordinary name inside the folder, so the check has to judge what it points to
    // rather than the path.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    Upload().UpType = upKRO_File;
    for (const QString& name : {fifo.Path, zero}) {
        TUploadSourceInput in;
        in.FileText = name;
        const TUploadSourceResult r = CheckUploadSource(in, true);
        EXPECT_TRUE(Upload().FileName.isEmpty()) << name.toStdString();
        EXPECT_EQ(Upload().Length, 0) << name.toStdString();
        EXPECT_EQ(Texts().last(), "File " + name + "\rThe file is not a regular file.");
        EXPECT_EQ(r.OSInfo.ToOS, "-");
    }
    EXPECT_FALSE(fifo.Rescued());
}

TEST_F(UploadSourceTest, FileSourceByExtension) {
    QTemporaryDir dir;
    const QString bin = dir.filePath("change.bin"), orva = dir.filePath("code.orva"),
                  other = dir.filePath("x.txt");
    const QByteArray image = SimMeshUpload::OSChangeImage(0x41, 0x08C0, 0x42, 0x08D5, 100);
    {
        // The files close at the end of this block, which flushes them before the source check
        // opens them by name.
        QFile f(bin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(image);
        QFile p(orva);
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        // The first line holds 20 bytes and the second only 2. Each counts as a full plug-in line,
        // which gives the length of 40 expected below.
        p.write("00112233445566778899AABBCCDDEEFF00112233\r\n0102\r\n");
        QFile o(other);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    }
    Upload().UpType = upKRO_File;
    TUploadSourceInput in;
    in.FileText = bin;
    TUploadSourceResult r = CheckUploadSource(in, true);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(Upload().FileType, upKRO_OS);
    // 17 header bytes and 100 payload bytes are 117, or 0x75.
    EXPECT_EQ(r.LengthText, "0x0075");
    EXPECT_EQ(r.OSInfo.ToOS, ByteVersionBuildToStr(0x42, 0x08D5));

    in.FileText = orva;
    r = CheckUploadSource(in, true);
    EXPECT_EQ(Upload().FileType, upKRO_ORVA);
    EXPECT_EQ(Upload().Length, 40);
    // The texts of the OS change file checked just before must not remain for another kind of
    // image.
    EXPECT_EQ(r.OSInfo.ToOS, "-");

    // Another extension keeps the path and yields no image.
    in.FileText = other;
    r = CheckUploadSource(in, true);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(Upload().FileName, other);
    EXPECT_EQ(Upload().Length, 0);
    EXPECT_EQ(r.LengthText, "0");

    // A missing folder and a missing file, each once (the field then carries its mark).
    in.FileText = dir.filePath("none/x.bin");
    r = CheckUploadSource(in, true);
    EXPECT_TRUE(r.MarkFileError);
    // With the mark already set, the same missing folder is not reported again. Clearing it below
    // lets the missing file give its own message, so the list ends with two texts, not three.
    in.FileMarked = true;
    CheckUploadSource(in, true);
    in.FileText = dir.filePath("none.bin");
    in.FileMarked = false;
    CheckUploadSource(in, true);
    EXPECT_EQ(Texts(), QStringList({"The specified directory service attribute or value does not exists.",
                                    "File none.bin\r\ndoes not exist."}));
}

TEST_F(UploadSourceTest, ProjectPluginsMustBeOne) {
    Upload().UpType = upKRO_ORVA;
    // No plug-in is in the project yet. Besides failing, the check asks the page to fall back to
    // the file source.
    const TUploadSourceResult none = CheckUploadSource({}, true);
    EXPECT_FALSE(none.Ok);
    EXPECT_TRUE(none.FallBackToFile);
    QTemporaryDir dir;
    // Both files exist and both are marked as used, so the choice between them is ambiguous and
    // must be refused.
    for (const char* name : {"a.orva", "b.orva"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0011\r\n");
        TFileInPrj p;
        p.Name = name;
        p.AbsPath = dir.filePath(name);
        p.FileType = orvaFile;
        p.Using = true;
        CurrentProject->PluginFile.push_back(p);
    }
    EXPECT_FALSE(CheckUploadSource({}, true).Ok);
    EXPECT_EQ(
        Texts(),
        QStringList({"Plug-in file not selected.",
                     "Too many .orva files selected.\rOnly one .orva can be selected for the upload."}));
}

TEST_F(UploadSourceTest, ReadinessNeedsALoadedNewCoordinatorOnProtocol226) {
    MeshKRO.Loaded = true;
    MeshKRO.CoordinatorRM4x = true;
    EXPECT_TRUE(NetworkUploadReady());
    // Bit 0x80 is set beside the version, which makes the number 0x02A5. That is greater than
    // 0x0226, so a plain comparison would let protocol 2.25 through; the bit has to be left out
    // first.
    CurrentProject->Terminal.KROVersion = 0x0225 | 0x80;
    EXPECT_FALSE(NetworkUploadReady());
    // The version is high enough again, so the refusal now has to come from the coordinator's
    // kind.
    CurrentProject->Terminal.KROVersion = 0x0226;
    MeshKRO.CoordinatorRM4x = false;
    EXPECT_FALSE(NetworkUploadReady());
}

} // namespace

namespace {

TEST_F(UploadSourceTest, PageFollowsTheImageKind) {
    Upload().FileType = upKRO_OS;
    TUploadPageInput in;
    in.HWPIDText = "0x1234";
    in.PagerHeight = 900;
    // An OS change overrides the typed 0x1234 with its fixed profile and locks the field. The
    // inner pager is 35 lower than the outer one: 900 gives 865, and 700 below gives 665.
    TUploadPageLayout l = UpdateUploadPage(in);
    EXPECT_EQ(l.HWPIDText, "0xC05E");
    EXPECT_TRUE(l.HWPIDFixed);
    EXPECT_FALSE(l.CheckSumEnabled);
    EXPECT_TRUE(l.ShowOSInfo);
    EXPECT_EQ(l.ControlPagerHeight, 865);
    // The fixed profile goes back to "0xFFFF" with another kind; a typed one stays.
    Upload().FileType = upKRO_ORVA;
    in.HWPIDText = "0xC05E";
    in.PagerHeight = 700;
    l = UpdateUploadPage(in);
    EXPECT_EQ(l.HWPIDText, "0xFFFF");
    EXPECT_EQ(l.ControlPagerHeight, 665);
    EXPECT_EQ(UploadHWPIDText("0x1234", false), "0x1234");
    // The type index 2 is the OS change. Destination 3 brings in its fixed profile, while
    // destination 2 opens the address field and locks the profile field.
    EXPECT_EQ(RadioButtonDestinationClick(3, 2, "0xFFFF").HWPIDText, "0xC05E");
    EXPECT_TRUE(RadioButtonDestinationClick(2, 2, "0xFFFF").AddressEnabled);
    EXPECT_FALSE(RadioButtonDestinationClick(2, 2, "0xFFFF").HWPIDEnabled);
    // Typed parameters of an OS change: length and checksum reset and locked.
    in.SourceChecked = false;
    in.TypeIndex = 2;
    l = UpdateUploadPage(in);
    EXPECT_TRUE(l.ResetLengthAndCheckSum);
    EXPECT_FALSE(l.LengthEditable);
    EXPECT_FALSE(l.CheckSumEnabled);
    EXPECT_FALSE(l.BrowseEnabled);
    // Type index 1 unlocks length and checksum again, so the lock must follow the type on each
    // update.
    in.TypeIndex = 1;
    l = UpdateUploadPage(in);
    EXPECT_TRUE(l.LengthEditable && l.CheckSumEditable && l.CheckSumEnabled);
    in.TypeIndex = 2;
    // Not ready: all three steps off and the source group unchecked.
    const TUploadActions off = EnableNetworkUpload(true);
    EXPECT_FALSE(off.Upload || off.Verify || off.Load);
    EXPECT_TRUE(off.UncheckSource);
    MeshKRO.Loaded = MeshKRO.CoordinatorRM4x = true;
    // The network is ready now, yet false still holds back the upload; verify and load do not need
    // that argument to be true.
    const TUploadActions on = EnableNetworkUpload(false);
    EXPECT_FALSE(on.Upload);
    EXPECT_TRUE(on.Verify && on.Load);
}

} // namespace

namespace {

TEST_F(UploadSourceTest, ConfigurationSourceOfThePageAndTheProject) {
    QTemporaryDir dir;
    TUpload& cfg = CurrentProject->ORVNETMap.UploadCfg;
    cfg.UpType = upXML_File;
    // The unnamed QFile creates an empty file and closes it within the statement. Its name is
    // enough for the checks that follow.
    QFile(dir.filePath("a.xml")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("a.txt")).open(QIODevice::WriteOnly);
    CheckUploadCfgSource({dir.filePath("a.xml"), false}, true);
    EXPECT_EQ(cfg.FileName, dir.filePath("a.xml"));
    // The wrong extension has to clear the name accepted one call earlier. It does so without a
    // message, as the list below holds only the project's text.
    CheckUploadCfgSource({dir.filePath("a.txt"), false}, true);
    EXPECT_TRUE(cfg.FileName.isEmpty());

    cfg.UpType = upKRO_XML;
    EXPECT_TRUE(CheckUploadCfgSource({}, true).FallBackToFile);
    EXPECT_EQ(Texts(), QStringList({"XML file not selected."}));

    // A protected file asks for its password once per project.
    QDir(dir.path()).mkdir("content");
    {
        QFile f(dir.filePath("content/cfg.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The recording host's LoadTRConfigXML returns 0 only for content with "<Configuration" in
        // it, so this short text is enough to count as a configuration.
        f.write("<Configuration/>");
    }
    QString error;
    ASSERT_TRUE(
        ZipFolder(dir.filePath("content"), dir.filePath("cfg.xmlzip"), "secret", QByteArray(), &error));
    TFileInPrj f;
    f.Name = "cfg.xmlzip";
    f.AbsPath = dir.filePath("cfg.xmlzip");
    f.FileType = cnfgFile;
    f.Using = true;
    CurrentProject->ConfigFile.push_back(f);
    // A wrong password must not be remembered: the next call asks again and gets the right one.
    // The third call uses the remembered password, so two questions are counted, and no message
    // was added for the failed try.
    Host.ConfigPassword = "wrong";
    EXPECT_TRUE(CheckUploadCfgSource({}, true).FallBackToFile);
    Host.ConfigPassword = "secret";
    const TUploadCfgResult r = CheckUploadCfgSource({}, true);
    EXPECT_FALSE(r.FallBackToFile);
    EXPECT_EQ(cfg.FileName, f.AbsPath);
    EXPECT_EQ(r.ProjectFileName, "cfg.xmlzip");
    CheckUploadCfgSource({}, true);
    EXPECT_EQ(Host.PasswordAsks, 2);
    EXPECT_EQ(Texts().size(), 1);
    // Packed anew with another password, the remembered one no longer opens it: not asked again,
    // the file is reported as holding no valid configuration.
    QFile::remove(f.AbsPath);
    ASSERT_TRUE(ZipFolder(dir.filePath("content"), f.AbsPath, "other", QByteArray(), &error));
    EXPECT_TRUE(CheckUploadCfgSource({}, true).FallBackToFile);
    EXPECT_EQ(Host.PasswordAsks, 2);
    // This is the second text of the whole test. value() gives an empty string if it is absent, so
    // the comparison fails without reading past the list.
    EXPECT_EQ(Texts().value(1), "The \"cfg.xmlzip\" file does not contain valid configuration data.");
    EXPECT_TRUE(cfg.FileName.isEmpty());
}

} // namespace

namespace {

// A HEX file for the newer module series: code at the start of the application area and a handler
// of five groups from word 0x3A20; with `eeprom` an external EEPROM byte as well.
QByteArray HandlerFile(uint16_t firstWord, bool eeprom) {
    QByteArray handler;
    // 160 bytes of pattern, the size of five groups; the first two are then replaced by
    // `firstWord`, low byte first.
    for (int i = 0; i < 5 * 32; ++i)
        handler.append(char(i * 3 + 1));
    handler[0] = char(firstWord & 0xFF);
    handler[1] = char(firstWord >> 8);
    // Record addresses count bytes, two to a program word, so word 0x3A20 lies at 0x7440. The two
    // code bytes at 0x7400 end well before it and must not become part of the handler.
    std::vector<std::pair<uint32_t, QByteArray>> records = {{2 * 0x3A00, QByteArray::fromHex("0102")},
                                                            {2 * 0x3A20, handler}};
    if (eeprom)
        records.push_back({0x1E000, QByteArray::fromHex("5500")});
    return HexText(records);
}

TEST_F(UploadSourceTest, HandlerFromAHexFile) {
    int module = 0;
    // Finds the first module type with this processor. The index becomes the project's module
    // type, and the assertion after the loop stops the test if the search ran off the end.
    while (module < SetupIDE.TypeModule.size() && SetupIDE.TypeModule[module].Procesor.PIC != PIC16LF1938)
        ++module;
    ASSERT_LT(module, SetupIDE.TypeModule.size());
    CurrentProject->FModuleType = uint8_t(module);
    QTemporaryDir dir;
    // The file is closed when the lambda returns, before the caller uses the path. EXPECT is used
    // because ASSERT needs a function that returns nothing.
    auto write = [&dir](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return dir.filePath(name);
    };
    Upload().UpType = upKRO_File;
    TUploadSourceInput in;
    in.FileText = write("good.hex", HandlerFile(0x0064, false));
    const TUploadSourceResult r = CheckUploadSource(in, true);
    ASSERT_TRUE(r.Ok) << Texts().join("|").toStdString();
    EXPECT_EQ(Upload().Length, 192) << Texts().join("|").toStdString();
    EXPECT_EQ(Upload().CheckSum, Oracle(Upload().Data, 0, 0x0001));

    // One off the mark, in a file otherwise like the good one. Image and file name of the good
    // file must both be gone afterwards.
    in.FileText = write("nomark.hex", HandlerFile(0x0065, false));
    CheckUploadSource(in, true);
    EXPECT_EQ(Upload().Length, 0);
    EXPECT_TRUE(Upload().FileName.isEmpty());
    EXPECT_EQ(Texts().last(),
              "Selected \"nomark.hex\" file does not contain the Custom KRO Handler\rcode section "
              "with the clrwdt() handler presence mark.");

    // EEPROM data: the question comes even without messages; No leaves no image.
    Messages.Messages.clear();
    // 7 is the answer No. The old texts are cleared first so that the question can be counted
    // alone.
    Messages.Answer = 7;
    in.FileText = write("eeprom.hex", HandlerFile(0x0064, true));
    CheckUploadSource(in, false);
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts()[0].startsWith("Only application code can be uploaded"));
    EXPECT_EQ(Upload().Length, 0);
}

} // namespace

/*
 * Exercises saving, loading, exporting and importing of TR configurations against files in a
 * temporary folder. The calls under test work on global state: the configuration comes from
 * SetupIDE.Config, the file name and password from CurrentProject, and the network mode from
 * MeshKRO. The fixture therefore puts these into a known state around each test. A typical test
 * loads a definition, saves it, blanks the global configuration and reads the file back, so that
 * what it then finds must come from the load. User dialogs are replaced by a recorder that
 * supplies the answer and keeps the texts for checking.
 */
#include "common/configimage.h"
#include "common/ziparchive.h"
#include "network/meshkro.h"
#include "state/fileinprj.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/trconfig/trconfigfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Callers assert the
// result of the save first, so that two missing files do not compare as equal.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The function returns void because ASSERT_TRUE needs that. A failed assertion leaves only this
// helper, and the calling test runs on. The file is closed when f goes out of scope, so the data
// are on disk before the caller reads them.
void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Holds the temporary folder and the message recorder, which are new for each test, and resets the
// globals, which are not.
class TRConfigFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // The project must exist before the next line, which writes through CurrentProject.
        CreateCurrentProject();
        CurrentProject->Terminal.KROVersionID = 2;
        SetupIDE.PathConfiguration = QString::fromUtf8(ORVA_CONFIG_DIR);
        SetupIDE.Config = TConfig();
        MeshKRO.ConfigLoaded = false;
        // The plain text warning is shown once and then held back. Without the reset, a test that
        // saved passwords earlier would silence it for the next one.
        ResetPlainPasswordWarning();
    }
    // The globals outlive the fixture, so network mode and the loaded configuration are cleared
    // here for whatever test runs next.
    void TearDown() override {
        MeshKRO.ConfigLoaded = false;
        SetupIDE.Config = TConfig();
        FreeCurrentProject();
    }

    // The definition of an index with its defaults and a few values that exercise the writer: a
    // note over several lines, markup characters, a hexadecimal number.
    void LoadDefinition(int index) {
        TConfig& c = SetupIDE.Config;
        ASSERT_EQ(LoadKROConfig(c, GetDefinitionFileName(index), TKRO::KnownVersions(), false), 0);
        c.VersionID = c.DataVersionID = index;
        for (TElementCnfg& e : c.Element) {
            if (e.TypeV == ConfigMemo)
                e.MemoValue = QStringLiteral("first line\r\nsecond <&> \"line\"");
            // One above the minimum, so a byte that came back as its minimum instead of the saved
            // value shows up in the comparison.
            if (e.TypeV == ConfigByte && !e.ReadOnly)
                e.Byte_Value = uint8_t(e.Byte_Min + 1);
        }
    }

    QString File(const QString& name) const { return FDir.filePath(name); }

    QTemporaryDir FDir;
    // Collects messages over the whole test. A check on their number holds only if Messages was
    // cleared just before the call it concerns.
    TMessageRecorder FMessages{1};
};

TEST_F(TRConfigFilesTest, XmlFilesOfEachDefinitionReadBackAndWriteTheSameBytes) {
    for (int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        LoadDefinition(index);
        // A full copy, because the global configuration is blanked before the file is read back.
        const TConfig before = SetupIDE.Config;
        const QString first = File(QStringLiteral("first%1.xml").arg(index));
        ASSERT_EQ(SaveTRConfigXML(first), 0);
        SetupIDE.Config = TConfig();
        ASSERT_EQ(LoadTRConfigXML(first, true), 0);
        const TConfig& after = SetupIDE.Config;
        EXPECT_EQ(after.VersionID, index);
        EXPECT_EQ(after.DataVersionID, index);
        // Elements are paired by ID, not by loop position. Byte and memo values are compared for
        // writable elements only, since read-only ones are not in the file.
        for (const TElementCnfg& e : before.Element) {
            const TElementCnfg& r = after.Element[e.ID];
            EXPECT_EQ(r.Bit_Value, e.Bit_Value) << e.ID;
            if (!e.ReadOnly) {
                EXPECT_EQ(r.Byte_Value, e.Byte_Value) << e.ID;
                EXPECT_EQ(r.MemoValue, e.MemoValue) << e.ID;
            }
        }
        const QString second = File(QStringLiteral("second%1.xml").arg(index));
        ASSERT_EQ(SaveTRConfigXML(second), 0);
        // Comparing the bytes also covers written values that the loop above does not look at.
        EXPECT_EQ(ReadAll(first), ReadAll(second));
    }
    const QByteArray text = ReadAll(File(QStringLiteral("first2.xml")));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(text.contains("<ConfigGroup Name=\"TR\" Version=\"3.00\">"));
    // The note goes out without CR under the element name the reader takes as the note.
    EXPECT_TRUE(text.contains("<ConfigText ID=\"201\" Name=\"Note\" Value=\"first line"));
    // The note was set with CR LF and had to compare equal after loading, so the reader must put
    // back the CR that the writer drops.
    EXPECT_FALSE(text.contains('\r'));
    // Read-only items and the show-passwords switch are no part of a file.
    EXPECT_FALSE(text.contains("ID=\"310\""));
    EXPECT_FALSE(text.contains("ID=\"112\""));
}

TEST_F(TRConfigFilesTest, ProtectedFilesOpenWithTheirPasswordAlsoInSevenZip) {
    LoadDefinition(2);
    SetupIDE.Config.Security = true;
    CurrentProject->FCfgFilePassword = QStringLiteral("s3cret pass");
    const QString path = File(QStringLiteral("secure.xmlzip"));
    ASSERT_EQ(SaveTRConfigXML(path), 0);
    // Taken now as the reference for all later comparisons, because the configuration is blanked
    // further down.
    const QByteArray document = TRConfigXMLDocument(SetupIDE.Config);
    EXPECT_FALSE(ReadAll(path).contains("ConfigGroup")); // nothing readable without the password

    // The password the project remembers for this file opens it without asking.
    CurrentProject->FCfgFileName = path;
    QByteArray content;
    // With no callback there is nobody to ask, so success depends on the remembered file name and
    // password alone.
    ASSERT_TRUE(ReadConfigArchive(path, content, nullptr));
    EXPECT_EQ(content, document);
    SetupIDE.Config = TConfig();
    // The extracted document is handed over here, so the archive need not be opened a second time.
    ASSERT_EQ(LoadTRConfigXML(path, true, &content), 0);
    EXPECT_EQ(TRConfigXMLDocument(SetupIDE.Config), document);

    // Another file asks; the answer is remembered for the session, never written anywhere else.
    CurrentProject->FCfgFileName.clear();
    int asked = 0;
    // The password is still stored in the project, but with the file name cleared it no longer
    // counts for this path. The callback must fill both the content and the password and return
    // true; the path is then remembered.
    ASSERT_TRUE(
        ReadConfigArchive(path, content, [&](const QByteArray& archive, QByteArray& out, QString& password) {
            ++asked;
            password = QStringLiteral("s3cret pass");
            return UnzipStream(archive, out, password);
        }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(CurrentProject->FCfgFileName, path);
    EXPECT_EQ(content, document);
    // The successful call above stored the path again. Left in place, it would open the archive
    // without running the refusing callback.
    CurrentProject->FCfgFileName.clear();
    EXPECT_FALSE(
        ReadConfigArchive(path, content, [](const QByteArray&, QByteArray&, QString&) { return false; }));
    EXPECT_TRUE(CurrentProject->FCfgFileName.isEmpty());

    // This part comes last because GTEST_SKIP leaves the test, and by then the checks that need no
    // external program have run.
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
    if (sevenZip.isEmpty())
        GTEST_SKIP() << "7z is not installed";
    QProcess p;
    // The arguments go as a list without a shell, so the space in the password needs no quoting.
    // The -so switch sends the extracted document to standard output.
    p.start(sevenZip, {QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-ps3cret pass"), path});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_EQ(p.readAllStandardOutput(), document);
    p.start(sevenZip, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ps3cret pass"), path});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QByteArray listing = p.readAllStandardOutput();
    // The entry takes the archive's base name with the extension xml: secure.xmlzip holds
    // secure.xml.
    EXPECT_TRUE(listing.contains("Path = secure.xml")) << listing.constData();
    EXPECT_TRUE(listing.contains("AES-256")) << listing.constData();
}

TEST_F(TRConfigFilesTest, PlainFileWithPasswordsIsTheOwnersAndWarnsOnce) {
    LoadDefinition(2);
    SetupIDE.Config.Element[302].EditPwd_Value = QStringLiteral("abc");
    const QString a = File(QStringLiteral("a.xml"));
    const QString b = File(QStringLiteral("b.xml"));
    ASSERT_EQ(SaveTRConfigXML(a), 0);
    // The second save has the same password in it but must add no warning, which the count below
    // proves.
    ASSERT_EQ(SaveTRConfigXML(b), 0);
    EXPECT_EQ(QFileInfo(a).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    size_t warnings = 0;
    // The comparison yields 0 or 1, so the sum counts the matching messages and ignores others.
    for (const TMessageRequest& m : FMessages.Messages)
        warnings += m.Text.contains(QStringLiteral("plain text"));
    EXPECT_EQ(warnings, 1u);

    // Without secrets a file keeps the usual permissions and no warning comes.
    SetupIDE.Config.Element[302].EditPwd_Value.clear();
    FMessages.Messages.clear();
    // Without this reset, the missing warning below could simply mean that it had already been
    // given.
    ResetPlainPasswordWarning();
    const QString c = File(QStringLiteral("c.xml"));
    ASSERT_EQ(SaveTRConfigXML(c), 0);
    EXPECT_TRUE(FMessages.Messages.empty());
    EXPECT_TRUE(QFileInfo(c).permissions() & QFile::ReadOwner);
}

TEST_F(TRConfigFilesTest, SaveFailureIsReportedAndLeavesNoFile) {
    LoadDefinition(1);
    // The parent folders are not created, so the file cannot be opened for writing.
    const QString path = File(QStringLiteral("missing/folder/x.xml"));
    EXPECT_EQ(SaveTRConfigXML(path), 1);
    ASSERT_FALSE(FMessages.Messages.empty());
    EXPECT_EQ(FMessages.Messages.back().Text, QStringLiteral("TR configuration saving error."));
    EXPECT_FALSE(QFileInfo::exists(path));
    // A protected file needs its password.
    SetupIDE.Config.Security = true;
    CurrentProject->FCfgFilePassword.clear();
    EXPECT_EQ(SaveTRConfigXML(File(QStringLiteral("p.xmlzip"))), 1);
}

struct TReadCase {
    const char* Name;
    QByteArray Xml;
    int Answer;   // the user's answer to "Create new configuration?"
    bool Network; // a network node's configuration is edited
    // 0 means loaded, 1 refused for its version or protocol, 2 no valid data and no new
    // configuration, 3 no valid data but the user agreed to a new one. In network mode bad data
    // give 2 even with answer 1, because the question is not asked.
    int Result;
    const char* Message; // the start of the message shown, or nullptr for none
};

TEST_F(TRConfigFilesTest, ReaderResultsAndMessages) {
    const QByteArray ok3 =
        "<ConfigGroup Name=\"TR\" Version=\"3.00\"><ConfigByte ID=\"102\" Name=\"A\" Value=\"60\"/>"
        "</ConfigGroup>";
    const TReadCase cases[] = {
        {"old short version", "<ConfigGroup Name=\"TR\" Version=\"1.0\"/>", 1, false, 0, nullptr},
        {"unknown version", "<ConfigGroup Name=\"TR\" Version=\"4.00\"/>", 1, false, 1,
         "Not supported version."},
        {"no version", "<ConfigGroup Name=\"TR\"/>", 7, false, 2, "The \"f.xml\" file does not contain"},
        {"value missing, new one",
         "<ConfigGroup Version=\"3.00\"><ConfigByte ID=\"102\" Name=\"A\"/></ConfigGroup>", 1, false, 3,
         "The \"f.xml\" file does not contain valid configuration data.\rCreate new"},
        {"value missing, no",
         "<ConfigGroup Version=\"3.00\"><ConfigByte ID=\"102\" Name=\"A\"/></ConfigGroup>", 7, false, 2,
         "The \"f.xml\" file"},
        {"network: other protocol", "<ConfigGroup Name=\"TR\" Version=\"2.00\"/>", 1, true, 1,
         "The configuration file f.xml can not be used.\rKRO version"},
        {"network: bad data", "<ConfigGroup Version=\"3.00\"><ConfigBit ID=\"1\" Value=\"x\"/></ConfigGroup>",
         1, true, 2, "The \"f.xml\" file does not contain valid configuration data."},
        {"network: same protocol", ok3, 1, true, 0, nullptr},
        {"not xml", "garbage", 1, false, 3, "The \"f.xml\""},
    };
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteAll(File(QStringLiteral("f.xml")), c.Xml);
        // Cleared for each case, so that the size check below counts this load only.
        FMessages.Messages.clear();
        FMessages.Answer = c.Answer;
        MeshKRO.ConfigLoaded = c.Network;
        SetupIDE.Config.KSMDataE[11] = 0;
        EXPECT_EQ(LoadTRConfigXML(File(QStringLiteral("f.xml")), true), c.Result);
        if (c.Message) {
            ASSERT_EQ(FMessages.Messages.size(), 1u);
            EXPECT_TRUE(FMessages.Messages[0].Text.startsWith(QString::fromUtf8(c.Message)))
                << FMessages.Messages[0].Text.toStdString();
        } else {
            EXPECT_TRUE(FMessages.Messages.empty());
        }
    }
    // The file's values reach the elements.
    MeshKRO.ConfigLoaded = false;
    WriteAll(File(QStringLiteral("f.xml")), ok3);
    ASSERT_EQ(LoadTRConfigXML(File(QStringLiteral("f.xml")), false), 0);
    EXPECT_EQ(SetupIDE.Config.Element[102].Byte_Value, 60);

    // A node of another RF band refuses the file even without messages asked for.
    MeshKRO.ConfigLoaded = true;
    // The node's band is 1 and the file says 0, which is the mismatch wanted here.
    SetupIDE.Config.KSMDataE[11] = 1;
    WriteAll(
        File(QStringLiteral("f.xml")),
        "<ConfigGroup Version=\"3.00\"><ConfigBits ID=\"101\" Name=\"RF band\" Value=\"0\"/></ConfigGroup>");
    FMessages.Messages.clear();
    EXPECT_EQ(LoadTRConfigXML(File(QStringLiteral("f.xml")), false), 1);
    ASSERT_EQ(FMessages.Messages.size(), 1u);
    EXPECT_TRUE(FMessages.Messages[0].Text.endsWith(
        QStringLiteral("RF band does not correspond to connected TR module.")));
}

TEST_F(TRConfigFilesTest, SecurityStateAndVersionOfFiles) {
    // The arguments are inserted without XML escaping, so they must not contain markup characters
    // or quotes.
    const auto doc = [](const char* version, const char* access, const char* password) {
        return QByteArray("<ConfigGroup Name=\"TR\" Version=\"") + version +
               "\"><ConfigFrameCheck ID=\"300\" Name=\"Access Password\" Value=\"" + access +
               "\"/><ConfigEditPwd ID=\"302\" Name=\"Password\" Value=\"" + password + "\"/></ConfigGroup>";
    };
    struct {
        QByteArray Xml;
        TFileType Type;
        // 0 when the access check is off or the file is not examined, 1 when it is on with an
        // empty password, 2 when it is on with a password. A 2.00 file gives 0 even with the check
        // on, while an unknown version such as 5.00 is still examined.
        int State;
        const char* Version;
    } cases[] = {
        {doc("3.00", "True", ""), cnfgFile, 1, "3.00"},
        {doc("3.00", "True", "pw"), cnfgFile, 2, "3.00"},
        {doc("3.00", "False", "pw"), cnfgFile, 0, "3.00"},
        {doc("3.00", "True", ""), cnfgZipFile, 0, "3.00"}, // archives are not examined
        {doc("2.00", "True", ""), cnfgFile, 0, "2.00"},
        {doc("5.00", "True", ""), cnfgFile, 1, "unknown"},
        {"<x/>", cnfgFile, 0, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Xml.constData());
        TFileInPrj f;
        // The archive case also writes plain XML under this name, with the same content as the
        // first case. Its state 0 therefore comes from FileType alone.
        f.AbsPath = File(QStringLiteral("s.xml"));
        f.FileType = c.Type;
        WriteAll(f.AbsPath, c.Xml);
        EXPECT_EQ(GetSecurityState(f), c.State);
        QString version;
        // The return value tells whether the version is known: for 5.00 it is false and the text
        // is "unknown".
        EXPECT_EQ(GetConfigFileVersion(f.AbsPath, false, version), QString::fromUtf8(c.Version) != "unknown");
        EXPECT_EQ(version, QString::fromUtf8(c.Version));
    }
}

TEST_F(TRConfigFilesTest, ExportWritesTheRecordThatImportAccepts) {
    LoadDefinition(2);
    TConfig& c = SetupIDE.Config;
    // Runs before the single bytes are set below, so that building the image cannot overwrite
    // them.
    BuildConfigBytes(c);
    c.DataF[31] = 0x55; // whatever the image held there
    c.DataE[7] = 0x91;
    c.DataE[11] = 0x36;
    const QString path = File(QStringLiteral("x.trcnfg"));
    ASSERT_EQ(ExportTRConfig(path), 0);
    const QByteArray bytes = ReadAll(path);
    // Byte 0 is the check byte, byte 30 the version and byte 31 is written as 0 in spite of the
    // 0x55 above. Bytes 32 and 33 come from DataE[7] and DataE[11]; the latter goes out reduced,
    // 0x36 becoming 0x02, which equals 0x36 & 0x03.
    ASSERT_EQ(bytes.size(), 34);
    EXPECT_EQ(uint8_t(bytes[30]), 3);
    EXPECT_EQ(uint8_t(bytes[31]), 0);
    EXPECT_EQ(uint8_t(bytes[32]), 0x91);
    EXPECT_EQ(uint8_t(bytes[33]), 0x02);
    EXPECT_TRUE(uint8_t(bytes[1]) & 0x04);
    QByteArray record;
    ASSERT_EQ(ReadTRConfigFile(path, record), 0);
    EXPECT_EQ(record, bytes);

    // Asked before replacing: No leaves the file as it was.
    FMessages.Answer = 7;
    // Changes the image so that an unwanted overwrite would show in the file. Declining is not an
    // error, and the export still returns 0.
    c.DataF[5] ^= 0xFF;
    EXPECT_EQ(ExportTRConfig(path), 0);
    EXPECT_EQ(ReadAll(path), bytes);

    struct {
        int Offset;
        uint8_t Value;
        const char* Message;
    } broken[] = {
        {5, uint8_t(bytes[5] ^ 1), "The \"y.trcnfg\" file does not contain valid configuration data."},
        {30, 4, "Not supported version."},
    };
    // The first case flips one bit and leaves the check byte stale, so it fails as invalid data.
    // The second must get past the check byte to reach the version test.
    for (const auto& b : broken) {
        QByteArray bad = bytes;
        bad[b.Offset] = char(b.Value);
        if (b.Offset == 30) { // a good check byte with a version that is too new
            // The check byte is the XOR of 0x5F with bytes 1 to 31; the last two bytes are not
            // covered. Raising byte 30 from 3 to 4 changes the result by 3 ^ 4 = 7.
            uint8_t sum = 0x5F;
            for (int i = 1; i < 32; ++i)
                sum ^= uint8_t(bad[i]);
            bad[0] = char(sum);
        }
        WriteAll(File(QStringLiteral("y.trcnfg")), bad);
        FMessages.Messages.clear();
        EXPECT_EQ(ReadTRConfigFile(File(QStringLiteral("y.trcnfg")), record), 1);
        ASSERT_EQ(FMessages.Messages.size(), 1u);
        EXPECT_TRUE(FMessages.Messages[0].Text.startsWith(QString::fromUtf8(b.Message)));
    }
    // Only 20 of the 34 bytes: a truncated record is refused as well.
    WriteAll(File(QStringLiteral("y.trcnfg")), bytes.left(20));
    EXPECT_EQ(ReadTRConfigFile(File(QStringLiteral("y.trcnfg")), record), 1);
}

} // namespace

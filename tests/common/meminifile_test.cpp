/*
 * Exercises TMemIniFile, an ini document held in memory, and PatchIniValues, which changes values
 * directly in a file. A document is filled from a path or by SetText, edited by section and key
 * without regard to case, and written out by ToText or UpdateFile in one standard form with CR LF
 * endings and a blank line after each section. The encoding found at load is used again at save,
 * unless the text no longer fits it. A file that exists but could not be read blocks the save,
 * while a file that does not exist yet may be created.
 */
#include "common/inipatch.h"
#include "common/meminifile.h"
#include "platform/filecreated.h"
#include "platform/shellhelpers.h"

#include "testfifo.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <climits>

namespace {

// The ASSERT returns from this helper only, so a test goes on after a failed open with the failure
// recorded. The bytes reach the disk when f is destroyed at the end.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(MemIniFile, FixtureRoundTripsByteForByte) {
    QTemporaryDir dir;
    const QByteArray original = ReadFileBytes(TestDataPath("ini/sample.ini"));
    // Without this, an unreadable fixture would give two empty arrays and the comparison below
    // would pass for nothing.
    ASSERT_FALSE(original.isEmpty());

    TMemIniFile ini(TestDataPath("ini/sample.ini"));
    ASSERT_TRUE(ini.IsLoaded());
    // Redirects the save so the fixture itself is never written; the document already loaded stays
    // as it is.
    ini.SetFileName(dir.filePath("copy.ini"));
    ASSERT_TRUE(ini.UpdateFile()) << ini.ErrorString().toStdString();
    EXPECT_EQ(ReadFileBytes(dir.filePath("copy.ini")), original);

    // Rewriting a known key with its value changes nothing else, not even the unknown lines.
    TMemIniFile again(dir.filePath("copy.ini"));
    // Writing finds the key without regard to case but stores the caller's spelling, so
    // CenterWindow=1 becomes centerwindow=1. That is the one difference expected below.
    again.WriteBool("ide", "centerwindow", true);
    again.WriteString("IDE", "Compiler", "");
    ASSERT_TRUE(again.UpdateFile());
    QByteArray expected = original;
    expected.replace("CenterWindow=1", "centerwindow=1");
    EXPECT_EQ(ReadFileBytes(dir.filePath("copy.ini")), expected);
}

TEST(MemIniFile, ReadsWindows1252AndKeepsFileOrder) {
    TMemIniFile ini(TestDataPath("ini/sample.ini"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"IDE", "Unknown Section", "Binary"}));
    // Keys keep their spelling and order from the file. A line without an equals sign is not a key
    // and is missing from the list.
    EXPECT_EQ(ini.ReadSection("ide"), QStringList({"CenterWindow", "ExtEditor", "Compiler", "Options",
                                                   QString::fromUtf8("Café"), "Spaced Key"}));
    // Case is ignored beyond ASCII too: É finds é.
    EXPECT_EQ(ini.ReadString("IDE", QString::fromUtf8("CAFÉ"), "x"), QString::fromUtf8("€ price"));
    EXPECT_EQ(ini.ReadString("IDE", "spaced key", "x"), " spaced value ");
    // The line is split at its first equals sign, so later ones belong to the value.
    EXPECT_EQ(ini.ReadString("UNKNOWN SECTION", "beta", "x"), "two=2");
    // A key that is present but empty gives its empty value. The default is returned only when the
    // key or its section is missing, as in the next two lines.
    EXPECT_EQ(ini.ReadString("IDE", "Compiler", "x"), "");
    EXPECT_EQ(ini.ReadString("IDE", "Missing", "x"), "x");
    EXPECT_EQ(ini.ReadString("Nowhere", "Alpha", "x"), "x");
    EXPECT_FALSE(ini.ValueExists("IDE", "NoEquals line"));
}

TEST(MemIniFile, IntegersAndBooleans) {
    struct TCase {
        const char* Text;
        int Integer; // read with default -7
        bool Bool;   // read with default true
    };
    // Text that is no number gives the default, for both kinds of reading; here the boolean
    // default is true, so "0" is the one row that reads as false. Blanks around the number are
    // allowed. Hexadecimal may use all 32 bits, so $FFFFFFFF is -1, while the decimal 2147483648
    // is one too large and falls back to -7.
    const TCase cases[] = {
        {"0", 0, false},
        {"1", 1, true},
        {"-12", -12, true},
        {" 42 ", 42, true},
        {"$1F", 31, true},
        {"0x10", 16, true},
        {"$FFFFFFFF", -1, true},
        {"abc", -7, true},
        {"12abc", -7, true},
        {"", -7, true},
        {"2147483648", -7, true},
        {"--1", -7, true},
        // A blank after the sign or the base mark is no number (and the most negative
        // 64-bit value behind it is never negated).
        {"- -9223372036854775808", -7, true},
        {"-$ -8000000000000000", -7, true},
        {"- 5", -7, true},
        {"$ 1F", -7, true},
        {"0x 10", -7, true},
        {"-9223372036854775808", -7, true},
        {"9223372036854775808", -7, true},
        {"-2147483648", INT_MIN, true},
    };
    TMemIniFile ini;
    for (const TCase& c : cases) {
        // The same key is rewritten in each round, so only the value of the last row is left for
        // the ToText check at the end.
        ini.WriteString("S", "K", QString::fromLatin1(c.Text));
        EXPECT_EQ(ini.ReadInteger("S", "K", -7), c.Integer) << c.Text;
        EXPECT_EQ(ini.ReadBool("S", "K", true), c.Bool) << c.Text;
    }
    // With false as the default an absent key reads false, which the table, with its default of
    // true, could not show.
    EXPECT_FALSE(ini.ReadBool("S", "Absent", false));
    ini.WriteBool("S", "B", false);
    ini.WriteInteger("S", "I", -5);
    EXPECT_EQ(ini.ToText(), "[S]\r\nK=-2147483648\r\nB=0\r\nI=-5\r\n\r\n");
}

TEST(MemIniFile, BinaryValues) {
    TMemIniFile ini(TestDataPath("ini/sample.ini"));
    EXPECT_EQ(ini.ReadBinary("Binary", "Data"), QByteArray::fromHex("00FF10AB"));
    // An empty value and an absent key both give an empty array that is present. A missing result
    // is kept for text that is not valid hexadecimal, so callers can tell the two apart.
    EXPECT_EQ(ini.ReadBinary("Binary", "Empty"), QByteArray());
    EXPECT_EQ(ini.ReadBinary("Binary", "Absent"), QByteArray());

    // An odd number of digits, a letter outside A to F, and a blank between pairs are each refused
    // as a whole; no leading part is returned.
    for (const char* bad : {"0", "0G", "00 1", "zz"}) {
        ini.WriteString("Binary", "Bad", bad);
        EXPECT_FALSE(ini.ReadBinary("Binary", "Bad").has_value()) << bad;
    }
    ini.WriteString("Binary", "Lower", "abcd");
    EXPECT_EQ(ini.ReadBinary("Binary", "Lower"), QByteArray("\xAB\xCD"));
    // Lower case digits are accepted on reading, but writing gives upper case, two digits for each
    // byte.
    ini.WriteBinary("Binary", "Out", QByteArray("\x01\xab\xff", 3));
    EXPECT_EQ(ini.ReadString("Binary", "Out", ""), "01ABFF");
}

TEST(MemIniFile, EditingKeepsOrderAndAddsAtTheEnd) {
    TMemIniFile ini;
    ini.SetText("[A]\nx=1\ny=2\n[B]\nz=3\n");
    // Section A exists under another case, so the key is added at its end. Section C does not
    // exist and is added at the end of the document.
    ini.WriteString("a", "NEW", "4");
    ini.WriteString("C", "w", "5");
    ini.DeleteKey("A", "X");
    ini.EraseSection("b");
    EXPECT_EQ(ini.ToText(), "[A]\r\ny=2\r\nNEW=4\r\n\r\n[C]\r\nw=5\r\n\r\n");
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_TRUE(ini.SectionExists("c"));
}

// Lookups go through an index of sections and keys; it must follow every edit, and a name that
// appears twice is found where it first appears.
TEST(MemIniFile, LookupsFollowEditsAndFindTheFirstOfRepeatedNames) {
    TMemIniFile ini;
    // The text repeats a key within one section and also repeats the section itself, so both kinds
    // of duplicate are covered.
    ini.SetText("[A]\nk=1\nK=2\n[a]\nk=3\n[B]\nx=1\n[\u00c9t\u00c9]\nStra\u00dfe=4\n");
    EXPECT_EQ(ini.ReadString("a", "K", ""), "1");
    // Only the first section of that name is listed; k=3 under [a] does not appear.
    EXPECT_EQ(ini.ReadSection("A"), QStringList({"k", "K"}));
    // Case folding works letter by letter: ß matches ß but is not spread out to SS.
    EXPECT_EQ(ini.ReadString(QString::fromUtf8("été"), QString::fromUtf8("STRASSE"), "none"), "none");
    EXPECT_EQ(ini.ReadString(QString::fromUtf8("ÉTÉ"), QString::fromUtf8("STRAßE"), ""), "4");

    ini.WriteString("A", "K", "5"); // rewrites the first of the two lines
    // The first line took the spelling used in the write, so k became K. The second line is
    // unchanged.
    EXPECT_EQ(ini.ReadSection("A"), QStringList({"K", "K"}));
    ini.DeleteKey("A", "k");
    // Deleting removes both lines of that name. The k=3 in the second [a] section is still there,
    // but lookups do not go on to it.
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    ini.WriteString("A", "k", "6");
    EXPECT_EQ(ini.ReadString("A", "K", ""), "6");

    ini.EraseSection("A"); // both sections of that name; those after them move up
    EXPECT_FALSE(ini.SectionExists("a"));
    EXPECT_EQ(ini.ReadString("B", "x", ""), "1");
    // Goes to the right section only if the index was corrected after the two erased sections
    // moved B up.
    ini.WriteString("B", "y", "2");
    ini.WriteString("a", "n", "7");

    // The copy has to own its lines and index: clearing the original on the next line must not
    // reach it.
    const TMemIniFile copy = ini;
    ini.Clear();
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_EQ(copy.ReadString("A", "N", ""), "7");
    EXPECT_EQ(copy.ToText(), QString::fromUtf8("[B]\r\nx=1\r\ny=2\r\n\r\n[ÉtÉ]\r\nStraße=4\r\n\r\n"
                                               "[a]\r\nn=7\r\n\r\n"));
}

TEST(MemIniFile, LooseLayoutIsWrittenInTheStandardForm) {
    // LF or CR endings, blank lines and lines before any section are all kept in the standard form.
    TMemIniFile ini;
    // Mixes LF, CR LF and a lone CR, and has no ending after the last line. The blank before x is
    // ignored when the key is looked up but is kept when the line is written.
    ini.SetText("lead=0\n\n[A]\r\n\r\n x=1\r[B]\nk=v");
    EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
    EXPECT_EQ(ini.ReadString("B", "k", ""), "v");
    EXPECT_EQ(ini.ToText(), "lead=0\r\n\r\n[A]\r\n x=1\r\n\r\n[B]\r\nk=v\r\n\r\n");
}

TEST(MemIniFile, ByteOrderMarkSelectsAndKeepsTheEncoding) {
    QTemporaryDir dir;
    // These letters do not all exist in Windows-1252, so a save that fell back to ANSI would show
    // in the byte comparison.
    const QString text = QString::fromUtf8("[S]\r\nName=Žluťoučký 日本\r\n\r\n");
    const std::pair<TTextEncoding, QByteArray> files[] = {
        {TTextEncoding::Utf8, EncodeTextFile(text, TTextEncoding::Utf8)},
        {TTextEncoding::Utf16LE, EncodeTextFile(text, TTextEncoding::Utf16LE)},
        {TTextEncoding::Utf16BE, EncodeTextFile(text, TTextEncoding::Utf16BE)},
    };
    for (const auto& [encoding, bytes] : files) {
        const QString path = dir.filePath("f.ini");
        WriteBytes(path, bytes);
        TMemIniFile ini(path);
        EXPECT_EQ(ini.Encoding(), encoding);
        EXPECT_EQ(ini.ReadString("s", "name", ""), QString::fromUtf8("Žluťoučký 日本"));
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(ReadFileBytes(path), bytes);
    }
}

TEST(MemIniFile, TextAnsiCannotHoldIsNotLost) {
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath("new.ini"));
    ini.WriteString("S", "Plain", QString::fromUtf8("Café €"));
    ASSERT_TRUE(ini.UpdateFile());
    // In Windows-1252 é is the byte E9 and € is 80, so the file needs no byte-order mark.
    EXPECT_EQ(ReadFileBytes(dir.filePath("new.ini")), QByteArray("[S]\r\nPlain=Caf\xE9 \x80\r\n\r\n"));

    // These characters have no ANSI byte, so the whole file changes to UTF-8 with a mark in front
    // instead of getting question marks.
    ini.WriteString("S", "Wide", QString::fromUtf8("日本"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_TRUE(ReadFileBytes(dir.filePath("new.ini")).startsWith("\xEF\xBB\xBF[S]"));
    TMemIniFile back(dir.filePath("new.ini"));
    EXPECT_EQ(back.ReadString("S", "Wide", ""), QString::fromUtf8("日本"));
    EXPECT_EQ(back.ReadString("S", "Plain", ""), QString::fromUtf8("Café €"));
}

// A first line that begins with the characters of a byte-order mark is written so that the next load
// still reads the file as ANSI: every section and the line itself come back.
TEST(MemIniFile, TextThatLooksLikeAByteOrderMarkReadsBackAsWritten) {
    QTemporaryDir dir;
    for (const QByteArray mark :
         {QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF")}) {
        SCOPED_TRACE(mark.toHex().toStdString());
        const QString path = dir.filePath("f.ini");
        // The leading blank line keeps the mark away from byte 0, so the first load sees ANSI. The
        // standard form drops that blank line, which would bring the mark to the start of the
        // saved file, where the next load would take it for an encoding.
        WriteBytes(path, "\r\n" + mark + "\r\n[IDE]\r\nVersion=3\r\n\r\n");
        {
            TMemIniFile ini(path);
            ASSERT_EQ(ini.Encoding(), TTextEncoding::Ansi);
            ini.WriteString("IDE", "Name", "x");
            ASSERT_TRUE(ini.UpdateFile());
        }
        TMemIniFile back(path);
        EXPECT_EQ(back.Encoding(), TTextEncoding::Ansi);
        EXPECT_EQ(back.ReadSections(), QStringList{"IDE"});
        EXPECT_EQ(back.ReadInteger("IDE", "Version", 0), 3);
        EXPECT_EQ(back.ReadString("IDE", "Name", ""), "x");
        EXPECT_TRUE(back.ToText().startsWith(AnsiToString(mark) + "\r\n\r\n[IDE]\r\n"));
    }
}

TEST(MemIniFile, FailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    // Making the object for a path in a missing folder is fine; the failure comes only at the
    // save, with a text to explain it.
    TMemIniFile missingFolder(dir.filePath("no/such/folder/x.ini"));
    missingFolder.WriteString("S", "K", "V");
    EXPECT_FALSE(missingFolder.UpdateFile());
    EXPECT_FALSE(missingFolder.ErrorString().isEmpty());

    // A file that cannot be read is never replaced by the little the document holds.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    TMemIniFile unreadable(dir.filePath("folder.ini"));
    EXPECT_FALSE(unreadable.IsLoaded());
    // Edits are still accepted in memory, which is why the save has to refuse.
    unreadable.WriteString("S", "K", "V");
    EXPECT_FALSE(unreadable.UpdateFile());
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.ini")).isDir());
}

TEST(MemIniFile, PrivateFilesAreOwnerOnly) {
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath("p.ini"));
    ini.SetPrivate(true);
    ini.WriteString("S", "K", "V");
    ASSERT_TRUE(ini.UpdateFile());
    const QFileDevice::Permissions p = QFile::permissions(dir.filePath("p.ini"));
    EXPECT_TRUE(p.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Only the group and other bits are compared. Qt may also report bits for the current user, so
    // comparing the full set would be wrong.
    EXPECT_EQ(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

// A few values stored without rewriting the document: only their bytes change, in place or through
// a replacement; a file that lacks the section or a key, or is two-byte text, is left untouched for
// the ordinary save.
TEST(IniPatch, ChangesOnlyTheValuesOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.ini");
    // Holds the cases a patch can get wrong: a key in another case, a blank before the equals
    // sign, and a second section with the same name whose value 7 must stay.
    const QByteArray text = "[Project]\r\nEdit=9\r\n\r\n[IDE]\r\nlayoutledit=3\r\nOther=x\r\nLayoutLDebug =2\r\n\r\n"
                            "[IDE]\r\nLayoutLEdit=7\r\n\r\n";
    struct Case {
        const char* Name;
        QByteArray File;
        QString Section;
        QString Edit, Debug;
        bool Patched;
        QByteArray Expected; // the file afterwards
    } const cases[] = {
        {"same length, first section only", text, "ide", "4", "1", true,
         QByteArray(text).replace("layoutledit=3", "layoutledit=4").replace("LayoutLDebug =2", "LayoutLDebug =1")},
        {"longer values", text, "IDE", "12", "0", true,
         QByteArray(text).replace("layoutledit=3", "layoutledit=12").replace("LayoutLDebug =2", "LayoutLDebug =0")},
        {"unchanged values", text, "IDE", "3", "2", true, text},
        {"missing key", "[IDE]\r\nLayoutLEdit=3\r\n", "IDE", "4", "1", false, "[IDE]\r\nLayoutLEdit=3\r\n"},
        {"missing section", text, "Terminal", "4", "1", false, text},
        {"two-byte text", QByteArray("\xFF\xFE[\0I\0", 6), "IDE", "4", "1", false, QByteArray("\xFF\xFE[\0I\0", 6)},
    };
    for (const Case& c : cases) {
        WriteBytes(path, c.File);
        EXPECT_EQ(PatchIniValues(path, c.Section, {{"LayoutLEdit", c.Edit}, {"LayoutLDebug", c.Debug}}), c.Patched)
            << c.Name;
        EXPECT_EQ(ReadFileBytes(path), c.Expected) << c.Name;
    }
    // A missing file is refused and not created.
    EXPECT_FALSE(PatchIniValues(dir.filePath("none.ini"), "IDE", {{"LayoutLEdit", "1"}}));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.ini")));
    // A FIFO in the file's place is left alone, not read without end.
    TTestFifo fifo(dir.filePath("fifo.ini"));
    ASSERT_TRUE(fifo.Made());
    EXPECT_FALSE(PatchIniValues(fifo.Path, "IDE", {{"LayoutLEdit", "1"}}));
    EXPECT_FALSE(fifo.Rescued());
}

// A saved file is a new file each time; it still tells when it was first made.
TEST(MemIniFile, SavingKeepsTheCreationTime) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.ini");
    WriteBytes(path, "[S]\r\nK=1\r\n\r\n");
    // Taken before the first save, this is the time each later file has to report.
    const QDateTime first = FileCreationTime(path);
    if (!first.isValid())
        GTEST_SKIP() << "the file system tells no creation time";
    // The second round saves a file that is already a replacement, so the creation time must
    // survive being passed on more than once.
    for (int i = 0; i < 2; ++i) {
        // The pause sets the save clearly later than the first creation, so a time that was not
        // carried over would differ.
        QThread::msleep(20);
        TMemIniFile ini(path);
        ini.WriteInteger("S", "K", i);
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(FileCreationTime(path), first);
        QDateTime created, modified, accessed;
        ASSERT_TRUE(GetFileTimes(path, created, modified, accessed));
        EXPECT_EQ(created, first.toLocalTime());
        EXPECT_GT(modified, first);
    }
}

#include "platform/rawfilename.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder whose raw-named files are removed before Qt, which cannot name them, cleans it up.
class RawFileNameTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& name : Created)
            ::unlink(EncodeRawName(name).constData());
    }
    QString Name(const QByteArray& raw) {
        const QString name = Dir.filePath(DecodeRawName(raw));
        Created << name;
        return name;
    }
    QTemporaryDir Dir;
    QStringList Created;
};

} // namespace

// Any bytes come back unchanged; valid UTF-8 decodes as everywhere else, and every byte that is no
// part of it stands alone.
TEST(RawFileName, BytesComeBackAsTheyWere) {
    struct Case {
        QByteArray Raw;
        bool Utf8;
    } cases[] = {
        {"plain.hex", true},
        {"k\xc3\xa9.hex", true},             // é
        {"\xf0\x9f\x98\x80.xml", true},      // a character beyond 16 bits
        {"k\xe9.hex", false},                // Latin-1
        {"\xc0\xaf", false},                 // an overlong "/"
        {"\xed\xb2\x80", false},             // an encoded surrogate, as the escapes themselves are
        {"\xe2\x82", false},                 // cut short
        {"\xf4\x90\x80\x80", false},         // above U+10FFFF
        {"\xf0\x9f\x98\x80\xff\xfe", false}, // a pair followed by escapes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Raw.toHex().toStdString());
        const QString text = DecodeRawName(c.Raw);
        EXPECT_EQ(EncodeRawName(text), c.Raw);
        if (c.Utf8)
            EXPECT_EQ(text, QString::fromUtf8(c.Raw));
        else
            EXPECT_NE(text.toUtf8(), c.Raw);
    }
    EXPECT_EQ(DecodeRawName("k\xe9"), QStringLiteral("k") + QChar(0xDCE9));
}

// A file of a name that is not UTF-8 is written, found, read and appended to by that name.
TEST_F(RawFileNameTest, FileOfARawNameIsWrittenAndRead) {
    const QString name = Name("k\xe9.trcnfg");
    EXPECT_FALSE(StatRawName(name).Exists);
    ASSERT_TRUE(SaveRawName(name, "first"));
    ::chmod(EncodeRawName(name).constData(), 0640);
    ASSERT_TRUE(SaveRawName(name, "second")); // replaced, its permissions kept
    struct stat st {};
    ASSERT_EQ(::stat(EncodeRawName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const TRawFileStat info = StatRawName(name);
    EXPECT_TRUE(info.Exists);
    EXPECT_TRUE(info.IsFile);
    EXPECT_EQ(info.ModifiedMs, qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    {
        QFile file;
        ASSERT_TRUE(OpenRawName(file, name, QIODevice::WriteOnly | QIODevice::Append));
        file.write("+");
    }
    QFile file;
    ASSERT_TRUE(OpenRawName(file, name, QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second+");
}

// A folder is found but is no file, and does not open as one; a missing name is not found.
TEST_F(RawFileNameTest, FolderIsNoFile) {
    for (const QByteArray& raw : {QByteArray("dir.xml"), QByteArray("d\xe9.xml")}) {
        SCOPED_TRACE(raw.toHex().toStdString());
        const QString name = Dir.filePath(DecodeRawName(raw));
        ASSERT_EQ(::mkdir(EncodeRawName(name).constData(), 0700), 0);
        EXPECT_TRUE(StatRawName(name).Exists);
        EXPECT_FALSE(StatRawName(name).IsFile);
        QFile file;
        EXPECT_FALSE(OpenRawName(file, name, QIODevice::ReadOnly));
        EXPECT_FALSE(SaveRawName(name, "x"));
        ::rmdir(EncodeRawName(name).constData());
    }
    QFile file;
    EXPECT_FALSE(OpenRawName(file, Name("m\xe9.hex"), QIODevice::ReadOnly));
    EXPECT_FALSE(StatRawName(Dir.filePath(QStringLiteral("missing"))).Exists);
}

/*
 * Checks saving a gateway configuration image to an ini-style file and opening it again. The
 * fixture reads the shipped description for type 17 into a model and fills an image of the size it
 * gives; a save takes that image as it stands. The round trip shows what is left out of the file
 * and what comes back. Damaged variants show that a refused file leaves the caller's image alone
 * and yields one message box and one log line.
 */
#include "common/meminifile.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/gwtool/gwconfigfile.h"
#include "tools/gwtool/gwvalues.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class GWConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReadGWDescription(QStringLiteral(ORVA_CONFIG_DIR), 17, 1, 17, Model, Size);
        // A failed assertion here keeps the test body from running, so no test works on an image
        // of the wrong size. 310 is five packets of 62 bytes.
        ASSERT_EQ(Size, 310);
        Image = QByteArray(Size, '\0');
        // The loop writes zero just once, at index 219 (219 * 7 + 3 = 1536 = 6 * 256), so zeroed
        // login elements stand out from their surroundings.
        for (int i = 0; i < Size; ++i)
            Image[i] = char(i * 7 + 3);
        Image[0] = 1;
        PutElementBytes(Image, *Model.Find(401), "orva");
        PutElementBytes(Image, *Model.Find(402), "secret");
    }
    QString File(const QString& name) const { return Dir.filePath(name); }
    bool Save(const QString& file, int type = 17) {
        return SaveGWConfigFile(file, {type, QStringLiteral("1A2B3C4D"), 1}, Model, Image);
    }
    // Returns the stored bytes with the check byte still at the end. The file must hold a readable
    // Data value, as the result is dereferenced directly.
    QByteArray Data(const QString& file) const {
        return *TMemIniFile(file).ReadBinary(QStringLiteral("NG-M2A"), QStringLiteral("Data"));
    }

    TGWConfig Model;
    int Size = 0;
    QByteArray Image;
    QTemporaryDir Dir;
};

TEST_F(GWConfigFileTest, SavedFileReadsBackWithoutTheLogin) {
    const QString file = File(QStringLiteral("a.gwcnfg"));
    // A file that held other sections keeps only the gateway's.
    QFile old(file);
    old.open(QIODevice::WriteOnly);
    old.write("[Other]\r\nKey=1\r\n");
    old.close();
    TOutputLogRecorder log;
    ASSERT_TRUE(Save(file));
    const TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadSections(), QStringList{"NG-M2A"});
    EXPECT_EQ(ini.ReadSection(QStringLiteral("NG-M2A")),
              (QStringList{"Created", "Type", "ID", "Version", "Data"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("NG-M2A"), QStringLiteral("Type"), {}), QStringLiteral("017"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("NG-M2A"), QStringLiteral("Version"), {}), QStringLiteral("001"));
    // Readable by the owner only.
    EXPECT_EQ(QFile(file).permissions() & 0x0077, QFile::Permissions());
    EXPECT_TRUE(QFile(file).permissions() & QFile::ReadOwner);
    const QByteArray data = Data(file);
    ASSERT_EQ(data.size(), Size + 1);
    EXPECT_FALSE(data.contains("secret"));
    EXPECT_FALSE(data.contains("orva"));
    // The check byte covers the image as written, with the login already zeroed, not the one in
    // memory. The cast keeps a signed char from comparing as a negative number.
    EXPECT_EQ(uint8_t(data[Size]), GWConfigCheckByte(data.left(Size)));
    // Only the start is compared because the line can go on with the note about keys and PINs.
    EXPECT_TRUE(log.Lines.last().startsWith("GW tool: Configuration saved: <B>" + file + "</B>"));

    QByteArray opened;
    TMessageRecorder messages;
    ASSERT_TRUE(OpenGWConfigFile(file, 17, 1, Size, Model, opened));
    EXPECT_TRUE(messages.Messages.empty());
    QByteArray expected = Image;
    ZeroElement(expected, Model.Find(401));
    ZeroElement(expected, Model.Find(402));
    EXPECT_EQ(opened, expected);
}

TEST_F(GWConfigFileTest, SaveSaysWhenTheFileHoldsKeysOrPINs) {
    TOutputLogRecorder log;
    PutElementBytes(Image, *Model.Find(103), QByteArray());
    PutElementBytes(Image, *Model.Find(113), QByteArray());
    ASSERT_TRUE(Save(File(QStringLiteral("plain.gwcnfg"))));
    EXPECT_FALSE(log.Lines.last().contains(QStringLiteral("PIN")));
    // One filled element is enough for the note: 113 stays empty.
    PutElementBytes(Image, *Model.Find(103), "1234");
    ASSERT_TRUE(Save(File(QStringLiteral("pin.gwcnfg"))));
    EXPECT_TRUE(log.Lines.last().endsWith(QStringLiteral("(the file holds the gateway's keys and PINs)")));
}

TEST_F(GWConfigFileTest, FilesThatDoNotFitAreRefused) {
    const QString good = File(QStringLiteral("good.gwcnfg"));
    ASSERT_TRUE(Save(good));
    const QString hex = QString::fromLatin1(Data(good).toHex().toUpper());
    // The destructor of out closes the file on return, so the text is on disk before a case opens
    // it.
    auto variant = [&](const QString& name, const QString& text) {
        const QString f = File(name);
        QFile out(f);
        out.open(QIODevice::WriteOnly);
        out.write(text.toLatin1());
        return f;
    };
    QString flipped = hex;
    // Either branch gives a different but valid hex digit, so length and decoding still succeed
    // and the check byte has to catch the change.
    flipped[10] = flipped[10] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const QString header = QStringLiteral("[NG-M2A]\r\nType=017\r\nVersion=001\r\n");
    // A changed digit or absent data gives the corrupted data message, while 310 bytes instead of
    // 311, or a digit that is not hex, gives the other one. The type and version cases carry
    // intact data, so only the mismatch can refuse them.
    const struct {
        const char* what;
        QString file;
        int type;
        const char* message;
    } cases[] = {
        {"another gateway type", good, 15,
         "Opened file does not contain configuration data for connected device."},
        {"another configuration version",
         variant("v.gwcnfg", "[NG-M2A]\r\nType=017\r\nVersion=002\r\nData=" + hex), 17,
         "Opened file does not contain configuration data for connected device."},
        {"one digit changed", variant("d.gwcnfg", header + "Data=" + flipped), 17,
         "Invalid or corrupted data in the configuration file."},
        {"check byte removed", variant("c.gwcnfg", header + "Data=" + hex.left(hex.size() - 2)), 17,
         "Openning configuration data error."},
        {"not hexadecimal", variant("h.gwcnfg", header + "Data=XY" + hex.mid(2)), 17,
         "Openning configuration data error."},
        {"no data", variant("n.gwcnfg", header), 17, "Invalid or corrupted data in the configuration file."},
        {"no section", variant("e.gwcnfg", QString()), 17,
         "Invalid or corrupted data in the configuration file."},
        {"missing file", File(QStringLiteral("missing.gwcnfg")), 17, "Configuration file does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMessageRecorder messages;
        TOutputLogRecorder log;
        // A recognisable value shows that the output argument is written only on success.
        QByteArray image("unchanged");
        EXPECT_FALSE(OpenGWConfigFile(c.file, c.type, 1, Size, Model, image));
        EXPECT_EQ(image, QByteArray("unchanged"));
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Text, QString::fromLatin1(c.message));
        EXPECT_EQ(messages.Messages[0].NWidth, 300);
        const QStringList line{
            "<FONT color=\"#D20000\">GW tool: Opening configuration data error </FONT><B>" + c.file + "</B>"};
        EXPECT_EQ(log.Lines, line);
    }
}

} // namespace

/*
 * Loads small firmware text files through LoadFirmwareFile and checks the global FWData, the
 * version handed back and the message boxes. One test follows the data lines into Flash and EEPROM
 * records; the other runs a table of refused and accepted files. As FWData outlives each load, the
 * table plants an old file name first to see whether a load replaced it.
 */
#include "image/fwdata.h"
#include "testsupport.h"
#include "textfiles.h"

#include <gtest/gtest.h>

TEST(FirmwareReader, RecordsOfLinePairs) {
    TextFiles files;
    QString version;
    const QStringList header{"#$5", "#$xxxxxxxxxV2.31", "#$a", "#$b"};
    // Two data lines fill one record, and comments or empty lines between them do not count: 0102
    // and 0304 give record 0 the bytes 01 02 03 04. The first "#----" ends the Flash part, so 0506
    // stays alone in record 1.
    const QString path = files.Write(
        header + QStringList{"0102", "# comment", "0304", "", "0506", "#----", "A1A2", "A3", "#----", "B1"},
        "fw.orvafw");
    TMessageRecorder rec;
    ASSERT_TRUE(LoadFirmwareFile(path, 5, version, false));
    EXPECT_TRUE(rec.Messages.empty());
    EXPECT_EQ(version, QStringLiteral("V2.31"));
    EXPECT_EQ(FWData.fileName, path);
    EXPECT_EQ(FWData.countFwFlashPacket, 2);
    EXPECT_EQ(FWData.fwFlashData[0][0], 0x01);
    EXPECT_EQ(FWData.fwFlashData[0][2], 0x03);
    EXPECT_EQ(FWData.fwFlashData[1][0], 0x05);
    EXPECT_EQ(FWData.fwFlashData[1][1], 0x06);
    EXPECT_EQ(FWData.fwFlashData[1][2], 0x00); // the third line alone in its record
    // The EEPROM part starts again at record 0, position 0; "#----" there is a comment.
    EXPECT_EQ(FWData.countFwEepromPacket, 2);
    EXPECT_EQ(FWData.fwEepromData[0][0], 0xA1);
    EXPECT_EQ(FWData.fwEepromData[0][2], 0xA3);
    EXPECT_EQ(FWData.fwEepromData[1][0], 0xB1);
}

TEST(FirmwareReader, FailureTable) {
    const QStringList header{"#$5", "#$xxxxxxxxxV2.31", "#$a", "#$b"};
    struct Case {
        const char* name;
        QStringList lines;
        bool builtIn;
        // An empty text means a refusal without a box and "ok" a load without one; anything else
        // is the exact text of the single box expected. In the last row 60 and 42 digits make 51
        // bytes, one over the limit.
        QString box;
        // The header's version reaches the caller once the header is accepted, whatever the data.
        QString version = QStringLiteral("V2.31");
    } cases[] = {
        {"no program data", header + QStringList{"#----", "0102"}, false, QString()},
        {"other device type", QStringList{"#$6", "#$x", "#$a", "#$b", "0102"}, false,
         QStringLiteral("The firmware file is not intended for the selected USB device."), QString()},
        {"built-in file is not type-checked", QStringList{"#$6", "#$xxxxxxxxxV1.0", "#$a", "#$b", "0102"},
         true, "ok", "V1.0"},
        {"header line missing", QStringList{"#$5", "#$x", "0102"}, false,
         QStringLiteral("Loading file error."), QString()},
        {"header missing, built in", QStringList{"#$5", "#$x", "0102"}, true,
         QStringLiteral("Loading file error.\rReinstall ORVA IDE."), QString()},
        {"bad digit", header + QStringList{"01G2"}, false, QStringLiteral("Corrupted file: fw.orvafw")},
        {"bad digit, built in", header + QStringList{"01G2"}, true,
         QStringLiteral("Corrupted file: fw.orvafw\rReinstall ORVA IDE.")},
        {"line pair over 50 bytes", header + QStringList{QString(60, '1'), QString(42, '2')}, false,
         QStringLiteral("Corrupted file: fw.orvafw")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFiles files;
        TMessageRecorder rec;
        QString version;
        FWData.fileName = QStringLiteral("old");
        const bool ok = LoadFirmwareFile(files.Write(c.lines, "fw.orvafw"), 5, version, c.builtIn);
        EXPECT_EQ(ok, c.box == "ok");
        if (c.box.isEmpty() || c.box == "ok") {
            EXPECT_TRUE(rec.Messages.empty());
        } else {
            ASSERT_EQ(rec.Messages.size(), 1u);
            EXPECT_EQ(rec.Messages[0].Text, c.box);
        }
        // The name changes on success and must stay "old" after every refusal.
        EXPECT_EQ(FWData.fileName == QStringLiteral("old"), !ok);
        EXPECT_EQ(version, c.version);
    }
}

/*
 * Checks how raw gateway log bytes become records and how those become table texts, pictures and
 * clipboard rows. The tests build byte images with a record helper, decode them into a vector,
 * then compare the strings made from single records. A small event table stands in for the
 * gateway's configuration, since the text of a system record depends on both its event names and
 * its gateway type. Decoding adds to the vector, so a test either clears it between images or
 * collects several kinds in one list.
 */
#include "tools/gwtool/gwlog.h"

#include <gtest/gtest.h>

namespace {

// Lays out one raw record: stored length in byte 0, kind in byte 1, a little-endian value at 4,
// six BCD time bytes (day, month, year, hour, minute, second) at 8, and data from 14. Size 34
// leaves 20 data bytes and size 20 leaves 6. Longer data is cut to fit, yet byte 0 still holds the
// length passed in, so a record can claim more than it carries.
QByteArray Record(int kind, int stored, const QByteArray& data, int size, const char* time = "150624101530") {
    QByteArray r(size, '\0');
    r[0] = char(stored);
    r[1] = char(kind);
    r.replace(4, 4, QByteArray::fromHex("78563412"));
    r.replace(8, 6, QByteArray::fromHex(time));
    r.replace(14, std::min<int>(data.size(), size - 14), data.left(size - 14));
    return r;
}

TGWConfig Events(int gwType) {
    TGWConfig c;
    c.GWType = gwType;
    c.Event[16] = TElementStatus{16, QStringLiteral("Power failure"), 2};
    c.Event[1] = TElementStatus{1, QStringLiteral("Power on"), 0};
    return c;
}

TEST(GWLog, DecodingRecords) {
    std::vector<TLogData> records;
    // Rx records of 20 data bytes: a stored length above it shows 20 bytes but keeps its number.
    const QByteArray rx = Record(1, 3, "abc", 34) + Record(1, 30, QByteArray(30, 'z'), 34) +
                          Record(1, 5, "12345", 34, "1A0624101530") + QByteArray(10, 'x');
    DecodeGWLog(rx, 1, 20, records);
    ASSERT_EQ(records.size(), 3u); // the 10 trailing bytes make no record
    EXPECT_EQ(records[0].DataLength, 3);
    EXPECT_EQ(records[0].Value, 0x12345678u);
    EXPECT_EQ(GWLogTimeText(records[0].Time), QStringLiteral("15.06.2024 10:15:30"));
    // The data length is capped at the configured 20, while the length column prints the stored
    // 30.
    EXPECT_EQ(records[1].DataLength, 20);
    EXPECT_EQ(records[1].StoredLength, 30);
    EXPECT_EQ(GWLogLengthText(records[1]),
              QStringLiteral("<html><P align=\"center\"><FONT color=\"#018B1A\">30"));
    // The day byte 1A is no BCD number, so the time becomes 0; the record itself is kept.
    EXPECT_EQ(records[2].Time, 0);
    EXPECT_EQ(GWLogTimeText(records[2].Time), QStringLiteral("N/A"));

    // The end record stops the kind; what follows it is not read.
    records.clear();
    DecodeGWLog(Record(2, 2, "hi", 34) + QByteArray(34, '\0') + Record(2, 2, "no", 34), 2, 20, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(GWLogKindText(records[0]),
              QStringLiteral("<html><FONT color=\"#02468A\"><P align=\"center\">Tx</FONT>"));

    // System records are 20 bytes whatever the data length; one that claims more takes only its own.
    records.clear();
    DecodeGWLog(Record(3, 6, QByteArray::fromHex("1000010385FF"), 20) +
                    Record(3, 40, QByteArray(6, 'e'), 20) +
                    Record(3, 6, QByteArray::fromHex("9999000000FF"), 20),
                3, 20, records);
    ASSERT_EQ(records.size(), 3u);
    // Unlike the Rx record above, a system record keeps its claimed length uncapped, and its text
    // is N/A instead of a decoded event.
    EXPECT_EQ(records[1].DataLength, 40);
    EXPECT_EQ(GWLogDataText(records[1], 2, Events(17)), QStringLiteral("N/A"));
}

TEST(GWLog, ColumnTextsAndPictures) {
    std::vector<TLogData> records;
    DecodeGWLog(Record(1, 3, QByteArray("\x0A\xFF<", 3), 34), 1, 20, records);
    // In 1000010385FF the event number is little-endian, 0x0010 or 16, and 03 85 reads as 3.85 V.
    DecodeGWLog(Record(3, 6, QByteArray::fromHex("1000010385FF"), 20) +
                    Record(3, 6, QByteArray::fromHex("0100000000A0"), 20) +
                    Record(3, 6, QByteArray::fromHex("3412000000A0"), 20),
                3, 20, records);
    ASSERT_EQ(records.size(), 4u);
    const TGWConfig gsm = Events(17);
    const QString rx = QStringLiteral("<html><FONT color=\"#018B1A\"><P align=\"left\"> ");
    // The second argument picks the format: 0 hexadecimal, 1 three-digit decimal, 2 characters,
    // where unprintable bytes become dots and HTML characters are escaped.
    EXPECT_EQ(GWLogDataText(records[0], 0, gsm), rx + QStringLiteral("0A.FF.3C."));
    EXPECT_EQ(GWLogDataText(records[0], 1, gsm), rx + QStringLiteral("010.255.060."));
    EXPECT_EQ(GWLogDataText(records[0], 2, gsm), rx + QStringLiteral("..&lt;"));
    EXPECT_EQ(GWLogDataText(records[1], 2, gsm),
              QStringLiteral(
                  "<html><P align=\"left\"> Event: 0x0010<B><FONT color=\"#CA0211\">Power failure</FONT></B>"
                  ", Power: external, ACCU voltage: 3.85 V, RSSI: FF"));
    EXPECT_EQ(GWLogDataText(records[2], 2, Events(15)),
              QStringLiteral("<html><P align=\"left\"> Event: 0x0001Power on"));
    EXPECT_EQ(
        GWLogDataText(records[3], 2, gsm),
        QStringLiteral("<html><P align=\"left\"> Event: 0x1234<B><FONT color=\"#CA0211\">_unknown</B>"));
    EXPECT_EQ(GWLogImageIndex(records[0], gsm), 0);
    EXPECT_EQ(GWLogImageIndex(records[1], gsm), 2);
    EXPECT_EQ(GWLogImageIndex(records[2], gsm), 0);
    // An event number missing from the table gets the same picture as the power failure.
    EXPECT_EQ(GWLogImageIndex(records[3], gsm), 2);
    EXPECT_TRUE(GWLogKindText(records[1]).isEmpty());
    EXPECT_TRUE(GWLogLengthText(records[1]).isEmpty());
}

TEST(GWLog, ClipboardRows) {
    std::vector<TLogData> records;
    DecodeGWLog(Record(1, 3, QByteArray("\x0A\xFF ", 3), 34), 1, 20, records);
    DecodeGWLog(Record(2, 2, "ok", 34), 2, 20, records);
    DecodeGWLog(Record(3, 6, QByteArray::fromHex("1000010385FF"), 20) +
                    Record(3, 6, QByteArray::fromHex("3412000000A0"), 20) +
                    Record(3, 5, QByteArray::fromHex("1000010385FF"), 20, "1A0624101530"),
                3, 20, records);
    const TGWConfig gsm = Events(17);
    const QString t = QStringLiteral("15.06.2024 10:15:30 ");
    // The separator stands only between kind, length and data; a blank follows the time.
    EXPECT_EQ(CopyGWLogRow(records[0], 0, gsm, ";"), t + "Rx:;3;0A.FF.20.");
    EXPECT_EQ(CopyGWLogRow(records[0], 1, gsm, ";"), t + "Rx:;3;010.255.032.");
    EXPECT_EQ(CopyGWLogRow(records[0], 2, gsm, QString()), t + "Rx:3.."); // the trailing blank is cut
    EXPECT_EQ(CopyGWLogRow(records[1], 2, gsm, "\t"), t + "TX:\t2\tok");
    EXPECT_EQ(CopyGWLogRow(records[2], 2, gsm, ";"),
              t + "Event: 0x0010Power failure, Power: external, ACCU voltage: 3.85 V, RSSI: FF");
    // The same record under type 16 loses the power, voltage and RSSI details.
    EXPECT_EQ(CopyGWLogRow(records[2], 2, Events(16), ";"), t + "Event: 0x0010Power failure");
    EXPECT_EQ(CopyGWLogRow(records[3], 2, gsm, ";"), t + "Event: 1234_unknown");
    EXPECT_EQ(CopyGWLogRow(records[4], 2, gsm, ";"), QStringLiteral("N/A N/A"));

    // A packet without data ends in the separator: a TAB there is a blank and goes, a ';' stays.
    records.clear();
    DecodeGWLog(Record(2, 0, QByteArray(), 34), 2, 20, records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(CopyGWLogRow(records[0], 0, gsm, "\t"), t + "TX:\t0");
    EXPECT_EQ(CopyGWLogRow(records[0], 0, gsm, ";"), t + "TX:;0;");
}

} // namespace

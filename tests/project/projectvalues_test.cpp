/*
 * Checks the byte layouts of the values stored with a project by encoding state objects, comparing
 * the bytes with fixed hex strings and decoding them into a second object. The binary decoders
 * must use up their input exactly, so shortened and lengthened values are tried too, and a refused
 * value must leave the target as it was. Numbers are little-endian, and text in file entries is
 * UTF-16 behind a four-byte character count.
 */
#include "project/projectvalues.h"
#include "state/orvnetmap.h"
#include "state/terminal.h"
#include "state/watchview.h"

#include <gtest/gtest.h>

namespace {
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}
} // namespace

TEST(ProjectValues, FileEntryMatchesTheMainCVector) {
    TFileInPrj e;
    e.Name = "main.c";
    e.RelPath = "main.c";
    e.FileType = cFile;
    e.Using = true;
    e.Parent = -1;
    e.Expand = false;
    // Two strings of 4 + 12 bytes (the count 6, then six UTF-16 characters) and a tail of 7 give
    // 39. The tail is file type 00, Using 01, Parent -1 as ffffffff and Expand 00.
    const QByteArray expected = Hex("06000000"
                                    "6d00610069006e002e006300"
                                    "06000000"
                                    "6d00610069006e002e006300"
                                    "0001ffffffff00");
    const QByteArray bytes = EncodeFileEntry(e, false);
    ASSERT_EQ(bytes.size(), 39);
    EXPECT_EQ(bytes, expected);

    TFileInPrj back;
    ASSERT_TRUE(DecodeFileEntry(bytes, false, back));
    EXPECT_EQ(back.Name, "main.c");
    EXPECT_EQ(back.RelPath, "main.c");
    EXPECT_EQ(back.FileType, cFile);
    EXPECT_TRUE(back.Using);
    EXPECT_EQ(back.Parent, -1);
    EXPECT_FALSE(back.Expand);
}

TEST(ProjectValues, HexListEntryCarriesProcTypeAfterFileType) {
    TFileInPrj e;
    EXPECT_EQ(EncodeFileEntry(e, false).size(), 15); // two zero lengths
    // The extra byte is ProcType: 8 bytes of counts and a tail of 8 instead of 7.
    EXPECT_EQ(EncodeFileEntry(e, true).size(), 16);

    e.Name = QString::fromUtf8("př.hex"); // text beyond ANSI survives: it is UTF-16
    e.RelPath = "..\\out\\p.hex";
    e.FileType = ihexFile;
    e.ProcType = PIC16LF1938;
    e.Using = true;
    e.Parent = 2;
    e.Expand = true;
    const QByteArray bytes = EncodeFileEntry(e, true);
    // Each string takes 4 bytes for its count and 2 per character. Six characters of name and 12
    // of path give 8 + 36 = 44, where the fixed fields begin.
    const int tail = 8 + 2 * (6 + 12);
    EXPECT_EQ(bytes.mid(tail), Hex("04030102000000"
                                   "01"));
    TFileInPrj back;
    ASSERT_TRUE(DecodeFileEntry(bytes, true, back));
    EXPECT_EQ(back, e);
}

TEST(ProjectValues, FileEntryRefusesTruncatedOverlongAndHostileValues) {
    TFileInPrj e;
    e.Name = "main.c";
    e.RelPath = "src\\main.c";
    const QByteArray good = EncodeFileEntry(e, false);
    // One target serves all the refused calls and is compared at the end, so a decoder may not
    // hand over fields before the whole value has passed.
    TFileInPrj target;
    target.Name = "untouched";

    for (int n = 0; n < good.size(); ++n)
        EXPECT_FALSE(DecodeFileEntry(good.left(n), false, target)) << n;
    EXPECT_FALSE(DecodeFileEntry(good + '\0', false, target));
    EXPECT_FALSE(DecodeFileEntry(good, true, target)); // one byte short for a HEX entry

    // Counts are signed and count characters, not bytes. In the third case 4 characters take 8
    // bytes and so swallow the path's own count; the next bytes, 00 00 ff ff, then read as a
    // negative path count.
    const struct {
        const char* what;
        QByteArray bytes;
    } hostile[] = {
        {"negative name length", Hex("ffffffff")},
        {"huge name length", Hex("ffffff7f41004200")},
        {"length past the end", Hex("0400000041004200") + Hex("00000000"
                                                              "00"
                                                              "00"
                                                              "ffffffff"
                                                              "00")},
        {"file type out of range", Hex("00000000"
                                       "00000000"
                                       "0b"
                                       "00"
                                       "ffffffff"
                                       "00")},
    };
    for (const auto& h : hostile)
        EXPECT_FALSE(DecodeFileEntry(h.bytes, false, target)) << h.what;
    // File type 04 is valid here and the length is right, so the ProcType byte 05 is the one thing
    // to refuse.
    EXPECT_FALSE(DecodeFileEntry(Hex("00000000"
                                     "00000000"
                                     "04"
                                     "05"
                                     "00"
                                     "ffffffff"
                                     "00"),
                                 true, target))
        << "MCU out of range";
    EXPECT_EQ(target.Name, "untouched");
}

TEST(ProjectValues, DataViewAndDataTermRoundTripAtTheirOffsets) {
    TORVNETMap map;
    map.ViewDataTab[0] = {true, 120, 3};
    map.ViewDataTab[19] = {false, -1, 19};
    map.SortIndexColumn = 5;
    map.SortAscending = true;
    const QByteArray dv = EncodeDataView(map);
    // Twenty columns of 6 bytes (a flag, a four-byte number, one byte) and two sort bytes give 20
    // * 6 + 2 = 122. Column 19 therefore starts at 19 * 6 = 114.
    ASSERT_EQ(dv.size(), 122);
    EXPECT_EQ(dv.left(6), Hex("017800000003"));
    EXPECT_EQ(dv.mid(114), Hex("00ffffffff13"
                               "0501"));
    TORVNETMap mapBack;
    ASSERT_TRUE(DecodeDataView(dv, mapBack));
    EXPECT_EQ(mapBack.ViewDataTab, map.ViewDataTab);
    EXPECT_EQ(mapBack.SortIndexColumn, 5);
    EXPECT_TRUE(mapBack.SortAscending);
    EXPECT_FALSE(DecodeDataView(dv.left(121), mapBack));
    EXPECT_FALSE(DecodeDataView(dv + '\0', mapBack));

    TViewDataTerm view;
    view.HeaderKRO[13] = {true, 77, 13};
    view.SeparatorV = true;
    view.LastRecord = true;
    view.Marker = true; // not stored
    TTerminal term;
    term.EditDataSPI = vDEC;
    term.EditDataKRO = vBin;
    term.Inspector.ViewKROMap = true;
    term.Inspector.LastData = 5;
    const QByteArray dt = EncodeDataTerm(view, term);
    // HeaderKRO[13] starts at 246 and ends at 252, where a tail of 17 bytes begins: 252 + 17 =
    // 269. LastData is the last byte.
    ASSERT_EQ(dt.size(), 269);
    EXPECT_EQ(dt.mid(246, 6), Hex("014d0000000d"));
    EXPECT_EQ(dt.mid(252), Hex("0001000001"
                               "010000000003"
                               "0000000100"
                               "05"));

    TViewDataTerm viewBack;
    TTerminal termBack;
    ASSERT_TRUE(DecodeDataTerm(dt, viewBack, termBack));
    // The decoded Marker is at its default, so it is cleared here before whole objects are
    // compared.
    view.Marker = false;
    EXPECT_EQ(viewBack, view);
    EXPECT_EQ(termBack.EditDataSPI, vDEC);
    EXPECT_EQ(termBack.EditDataKRO, vBin);
    EXPECT_EQ(termBack.Inspector, term.Inspector);

    QByteArray badView = dt;
    // Offset 257 is the sixth byte of the tail, 01 in the good bytes. The length stays right, so
    // only a range check can refuse this value.
    badView[257] = 4; // no such Tview
    EXPECT_FALSE(DecodeDataTerm(badView, viewBack, termBack));
    EXPECT_FALSE(DecodeDataTerm(dt.left(268), viewBack, termBack));
}

TEST(ProjectValues, WatchWindowRoundTripsAndCutsLongNames) {
    TWatchView w;
    w.Name = QString(40, 'W');
    w.Header[7] = {true, 50, 2};
    TWatchItems it;
    it.Name = "counter";
    it.AdrBuf = 0x1234;
    it.Addr = 0xABCD;
    it.Buffer = 3;
    it.Size = 2;
    it.Bit = 7;
    it.Admin = true;
    it.Mask = 0xF0;
    it.TypeView = {2, 1, 1, true, 0, true};
    it.Active = true;
    it.Source = APP;
    it.Expand = true;
    it.Comment = "loop count";
    it.Value = "not stored";
    // The default item after the filled one shows that reading the first stops at the right byte.
    w.Items = {it, TWatchItems{}};

    const QByteArray bytes = EncodeWatchView(w);
    TWatchView back;
    ASSERT_TRUE(DecodeWatchView(bytes, back));
    EXPECT_EQ(back.Name, QString(30, 'W'));
    EXPECT_EQ(back.Header, w.Header);
    ASSERT_EQ(back.Items.size(), 2u);
    const TWatchItems& b = back.Items[0];
    EXPECT_EQ(b.Name, "counter");
    EXPECT_EQ(b.AdrBuf, 0x1234);
    EXPECT_EQ(b.Addr, 0xABCD);
    EXPECT_EQ(b.Mask, 0xF0);
    EXPECT_EQ(b.TypeView, it.TypeView);
    EXPECT_EQ(b.Source, APP);
    EXPECT_TRUE(b.Expand);
    EXPECT_EQ(b.Comment, "loop count");
    EXPECT_TRUE(b.Value.isEmpty());

    TWatchView empty;
    empty.Name = "Watch 1";
    const QByteArray emptyBytes = EncodeWatchView(empty);
    EXPECT_EQ(emptyBytes.right(4), Hex("00000000")); // no items: the count 0 ends the value

    // Truncation anywhere, trailing bytes, a negative or impossible count, a bad source.
    back.Name = "untouched";
    for (int n = 0; n < bytes.size(); ++n)
        ASSERT_FALSE(DecodeWatchView(bytes.left(n), back)) << n;
    EXPECT_FALSE(DecodeWatchView(bytes + '\0', back));
    // The item count is the last four bytes of an empty window, so these become 0x7fffffff and
    // then -1 with no item behind them. A count has to be checked before it is used as a size.
    QByteArray hugeCount = emptyBytes;
    hugeCount.replace(hugeCount.size() - 4, 4, Hex("ffffff7f"));
    EXPECT_FALSE(DecodeWatchView(hugeCount, back));
    hugeCount.replace(hugeCount.size() - 4, 4, Hex("ffffffff"));
    EXPECT_FALSE(DecodeWatchView(hugeCount, back));
    TWatchView badSource;
    badSource.Items.resize(1);
    QByteArray bad = EncodeWatchView(badSource);
    // The offset holds only while the comment is empty: 1 + 1 + 4 = 6 bytes from the end.
    bad[bad.size() - 6] = 3; // Source sits before Expand and the comment length
    EXPECT_FALSE(DecodeWatchView(bad, back));
    EXPECT_EQ(back.Name, "untouched");
}

TEST(ProjectValues, WatchPreStoresSignedBeforeByteOrder) {
    // Signed and ByteOrder both give 01 here, so the order shows only in the decode below, where
    // 01 is followed by 00. The last two fields, 3 and true, are not stored.
    TTypeView v{4, 2, 1, true, 3, true};
    EXPECT_EQ(EncodeWatchPre(v), Hex("04020101"));
    TTypeView back;
    ASSERT_TRUE(DecodeWatchPre(Hex("04020100"), back));
    EXPECT_EQ(back.Size, 4);
    EXPECT_EQ(back.Format, 2);
    EXPECT_TRUE(back.Signed);
    EXPECT_EQ(back.ByteOrder, 0);
    EXPECT_FALSE(DecodeWatchPre(Hex("040201"), back));
    EXPECT_FALSE(DecodeWatchPre(Hex("0402010000"), back));
}

TEST(ProjectValues, TextListsAreAnsiLinesEndingInCrLf) {
    const QStringList lines{"first", QString::fromUtf8("caf\u00e9 \u20ac"), ""};
    const QByteArray bytes = EncodeTextList(lines);
    // In Windows-1252 e9 and 80 are the accented e and the euro sign, one byte each. The empty
    // last line gets its own ending too, hence two CR LF pairs at the end.
    EXPECT_EQ(bytes, QByteArray("first\r\ncaf\xe9 \x80\r\n\r\n"));
    EXPECT_EQ(DecodeTextList(bytes), lines);
    EXPECT_TRUE(EncodeTextList({}).isEmpty());
    EXPECT_TRUE(DecodeTextList({}).isEmpty());
    // Reading is looser than writing: a lone LF or CR also ends a line, and a last line without an
    // ending still counts.
    EXPECT_EQ(DecodeTextList("a\nb\rc"), (QStringList{"a", "b", "c"}));
}

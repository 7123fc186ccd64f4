/*
 * Checks how watch views turn debug memory into table cells. Formatting helpers are called
 * directly with fixed values, while the fixture tests write bytes into the global debug buffers,
 * build the rows of view 1, run value updates and read back the cell HTML. Each update colours a
 * cell by comparing it with the previous one, so the number and order of updates decide what a
 * test sees. The last test covers the step that ties watches to registers and symbols by name.
 */
#include "common/htmltext.h"
#include "common/restrictreg.h"
#include "device/debugreport.h"
#include "project/defaultviews.h"
#include "state/project.h"
#include "tools/debugger/buildsymbols.h"
#include "tools/debugger/watchvalues.h"

#include <gtest/gtest.h>

namespace {

// Buffer 9 with AdrBuf 0x20 is the byte the fixture tests write as Ram(0, 0x20). The watch starts
// active, so its value is shown without resolving a name first.
TWatchItems Item(uint8_t size, uint8_t format, uint8_t displaySize = 0) {
    TWatchItems i;
    i.Size = size;
    i.TypeView.Format = format;
    i.TypeView.Size = displaySize;
    i.Buffer = 9;
    i.AdrBuf = 0x20;
    i.Addr = 0x20;
    i.Active = true;
    return i;
}

TEST(WatchTexts, BinaryAndValueFormats) {
    EXPECT_EQ(IntToBinStr(5, 8), QStringLiteral("00000101"));
    EXPECT_EQ(IntToBinStr(0x0102, 16), QStringLiteral("00000001 00000010"));
    EXPECT_EQ(IntToBinStr(0x800001, 24), QStringLiteral("10000000 00000000 00000001"));
    // The item is one byte long in each case, so the display size sets width and sign: 0x8000 at
    // display size 1 (16 bits) has its top bit set and reads as -32768. An unknown format gives
    // empty text.
    struct {
        uint8_t Format, DisplaySize;
        bool Signed;
        uint32_t Value;
        const char* Text;
    } cases[] = {
        {0, 1, false, 0xAB, "0x00AB"},
        {2, 0, true, 0xFF, "-1"},
        {2, 0, false, 0xFF, "255"},
        {2, 1, true, 0x8000, "-32768"},
        {2, 2, true, 0x800000, "-8388608"},
        {2, 3, false, 0xFFFFFFFF, "-1"}, // a 32-bit value reads as signed either way
        {3, 0, false, 0x41, "A"},
        {3, 0, false, 0x7F, "."},
        {1, 0, false, 0x81, "10000001"},
        {9, 0, false, 1, ""},
    };
    for (const auto& c : cases) {
        TWatchItems item = Item(1, c.Format, c.DisplaySize);
        item.TypeView.Signed = c.Signed;
        EXPECT_EQ(FormatWatchValue(item, c.Value), QLatin1String(c.Text)) << int(c.Format) << " " << c.Value;
    }
    TWatchItems bit = Item(1, 4);
    bit.TypeView.Bit = 7;
    EXPECT_EQ(FormatWatchValue(bit, 0x80), QStringLiteral("[Bit 7] 1"));
    // 0x7F sets every bit except 7, so reading a wrong bit would show 1.
    EXPECT_EQ(FormatWatchValue(bit, 0x7F), QStringLiteral("[Bit 7] 0"));
    EXPECT_EQ(CellPlainText(QStringLiteral("<html><P align=\"right\"><FONT color=\"#000000\">0x01  ")),
              QStringLiteral("0x01"));
    const QString black = QStringLiteral("<FONT color=\"#000000\">"), red = QStringLiteral("<FONT color=\"#D20000\">");
    // The old text comes first and its tags must not count as digits. From 00110000 to 01010000
    // only the second and third digits differ, and every digit gets its own colour tag.
    EXPECT_EQ(ColorChangedChars(QStringLiteral("<B>00110000</B>"), QStringLiteral("01010000"), 8),
              black + "0" + red + "1" + red + "0" + black + "1" + black + "0" + black + "0" + black + "0" + black + "0");
    // Against one blank every digit is red; against nothing every digit is black.
    EXPECT_EQ(ColorChangedChars(QStringLiteral(" "), QStringLiteral("01"), 8).count(red), 2);
    // Sixteen digits plus the space between the two bytes make 17 coloured characters.
    EXPECT_EQ(ColorChangedChars(QString(), QStringLiteral("00000001 00000010"), 16).count(black), 17);
}

class WatchViews_ : public ::testing::Test {
protected:
    void SetUp() override {
        // The buffers are global, so bytes left by one test would otherwise show up in the next.
        DebugBuffers() = TDebugBuffers();
        ResetWatchViews(Project);
    }
    uint8_t& Ram(int bank, int offset) { return DebugBuffers().RAM[size_t(bank)][size_t(offset)]; }
    TWatchRow& Row(int view, int row) { return W.Grids[size_t(view)].Rows[size_t(row)]; }
    QString Plain(int view, int row, int col) { return CellPlainText(Row(view, row).Cells[size_t(col)]); }
    // One changed digit is enough, since the change colour is searched for anywhere in the cell.
    bool Red(int view, int row, int col) {
        return Row(view, row).Cells[size_t(col)].contains(QStringLiteral("#D20000"));
    }
    // Set RAM before calling this, because the update at the end already reads it. The reset makes
    // that first update mark values as changed, so a test looking for a later change needs one
    // more update to settle the colours.
    void Show(std::initializer_list<TWatchItems> items) {
        Project.WatchView[1].Items = items;
        W.BuildWatchTree(1, false);
        W.ResetWatchValues(1);
        W.UpdateWatchValues();
    }

    // Declared before W, which is built from its WatchView and works on the same items.
    TProject Project;
    TWatchViews W{Project.WatchView};
};

TEST_F(WatchViews_, OneBitWatch) {
    // Size 0 makes a one-bit watch, and Bit picks the bit: 0x08 has bit 3 set, so the value is 1.
    TWatchItems bit = Item(0, 0);
    bit.Bit = 3;
    Ram(0, 0x20) = 0x08;
    Show({bit});
    EXPECT_EQ(Row(1, 0).Cells[0], QStringLiteral("0x0020.3"));
    EXPECT_EQ(Plain(1, 0, 3), QStringLiteral("0x01"));
    EXPECT_EQ(Plain(1, 0, 4), QStringLiteral("1"));
    EXPECT_EQ(HTMLToText(Row(1, 0).Cells[5]).trimmed(), QStringLiteral("00000001"));
    EXPECT_EQ(Plain(1, 0, 6), QStringLiteral("."));
    EXPECT_TRUE(Red(1, 0, 3)); // changed since the reset
    W.UpdateWatchValues();
    EXPECT_FALSE(Red(1, 0, 3));
}

TEST_F(WatchViews_, ByteOrderOfAMultiByteWatch) {
    Ram(0, 0x20) = 0x34;
    Ram(0, 0x21) = 0x12;
    // Order 0 takes the byte at the lowest address as the most significant, giving 0x3412; order 1
    // gives 0x1234. Each watch fills a row of its own plus one per byte, so the second starts at
    // row 3.
    TWatchItems low = Item(2, 0, 1);
    low.TypeView.ByteOrder = 0;
    TWatchItems high = low;
    high.TypeView.ByteOrder = 1;
    Show({low, high});
    EXPECT_EQ(Plain(1, 0, 3), QStringLiteral("0x3412"));
    EXPECT_EQ(Plain(1, 3, 3), QStringLiteral("0x1234"));
    EXPECT_EQ(HTMLToText(Row(1, 0).Cells[5]).trimmed(), QStringLiteral("00110100 00010010"));
    EXPECT_FALSE(Row(1, 0).ExpandButton);
    EXPECT_TRUE(Row(1, 4).Hidden);

    // Two bytes shown at 32 bits: 8 digits, the characters padded with dots in front.
    TWatchItems wide = Item(2, 3, 3);
    Ram(0, 0x20) = 'A';
    Ram(0, 0x21) = 'B';
    Show({wide});
    EXPECT_EQ(Plain(1, 0, 3), QStringLiteral("0x00004142"));
    EXPECT_EQ(Plain(1, 0, 2), QStringLiteral("..AB"));

    // Bytes that read as markup are shown as the characters they are.
    const char* markup = "<b>&";
    for (int i = 0; i < 4; ++i)
        Ram(0, 0x20 + i) = uint8_t(markup[i]);
    TWatchItems text = Item(4, 3, 3);
    // The four-byte watch takes rows 0 to 4, which puts this one at row 5.
    TWatchItems one = Item(1, 3);
    Show({text, one});
    EXPECT_EQ(HTMLToText(Row(1, 0).Cells[2]).trimmed(), QLatin1String(markup));
    EXPECT_EQ(HTMLToText(Row(1, 0).Cells[6]).trimmed(), QLatin1String(markup));
    EXPECT_EQ(HTMLToText(Row(1, 5).Cells[2]).trimmed(), QStringLiteral("<"));
    EXPECT_EQ(HTMLToText(Row(1, 5).Cells[6]).trimmed(), QStringLiteral("<"));
}

TEST_F(WatchViews_, SingleBitChangesOnlyWithItsBit) {
    TWatchItems bit = Item(1, 4);
    bit.TypeView.Bit = 7;
    Ram(0, 0x20) = 0x80;
    Show({bit});
    EXPECT_EQ(Plain(1, 0, 2), QStringLiteral("[Bit 7] 1"));
    // Clears the red left by the first update, so that only the change from 0x80 to 0x81 counts.
    // Bit 7 stays set, and its cell must stay black although the byte differs.
    W.UpdateWatchValues();
    Ram(0, 0x20) = 0x81;
    W.UpdateWatchValues();
    EXPECT_FALSE(Red(1, 0, 2));
    EXPECT_EQ(Plain(1, 0, 3), QStringLiteral("0x81"));
}

TEST_F(WatchViews_, ArrayMarksOnlyTheChangedElement) {
    TWatchItems array = Item(6, 0);
    array.TypeView.vArray = true;
    Show({array});
    W.UpdateWatchValues();
    // Address 0x22 is element 2, shown in row 3 because row 0 is the array's heading. The star
    // there turns red when an element changed and black again after a quiet update.
    Ram(0, 0x22) = 5;
    W.UpdateWatchValues();
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Red(1, 1 + k, 3), k == 2) << k;
    EXPECT_EQ(Row(1, 0).Cells[2], QStringLiteral("<html><P align=\"center\"><FONT color=\"#D20000\">*"));
    EXPECT_EQ(Row(1, 3).Cells[1], QStringLiteral("[2]"));
    W.UpdateWatchValues();
    EXPECT_EQ(Row(1, 0).Cells[2], QStringLiteral("<html><P align=\"center\"><FONT color=\"#000000\">*"));
}

TEST_F(WatchViews_, InactiveWatchShowsSymbolNotFoundAndCopiesNothing) {
    TWatchItems gone = Item(2, 0, 1);
    gone.Active = false;
    // The message appears in column 2, so a hidden column 2 has to be made visible again.
    Project.WatchView[1].Header[2].Visible = false;
    Show({gone});
    EXPECT_EQ(Plain(1, 0, 2), QStringLiteral("symbol not found"));
    EXPECT_TRUE(Project.WatchView[1].Header[2].Visible);
    EXPECT_TRUE(W.CopyValueText(1, 0).isEmpty());
    EXPECT_TRUE(W.CopyRowText(1, 0, 9).isEmpty());
}

TEST_F(WatchViews_, AddCopyRemove) {
    TTypeView defaults;
    defaults.Size = 1; // 16 bits
    TReg reg;
    reg.Name = QStringLiteral("STATUS");
    reg.Buffer = 9;
    reg.AdrBuf = 3;
    reg.Addr = 3;
    reg.Size = 1;
    Ram(0, 3) = 0x1C;
    W.AddWatch(1, reg, MCU, defaults);
    // A byte register at the default 16 bits shows four digits until the view is rebuilt.
    EXPECT_EQ(Plain(1, 0, 3), QStringLiteral("0x001C"));
    EXPECT_TRUE(Red(1, 0, 3));
    W.BuildWatchTree(1, false);
    W.ResetWatchValues(1);
    W.UpdateWatchValues();
    EXPECT_EQ(Plain(1, 0, 3), QStringLiteral("0x1C"));

    TReg eight = reg;
    eight.Name = QStringLiteral("buffer");
    eight.Size = 8;
    W.AddWatch(1, eight, APP, defaults);
    TReg three = reg;
    three.Name = QStringLiteral("count");
    three.Size = 3;
    W.AddWatch(1, three, APP, defaults);
    // A reference, so it also follows the removal further down.
    const auto& items = Project.WatchView[1].Items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[1].TypeView.vArray);
    EXPECT_EQ(Project.WatchView[1].Items[1].Index, 1);
    // The one-byte register has no child rows; the others have a heading plus eight and three
    // bytes. Three bytes stay a single value, widened from the default 16 bits to 24.
    EXPECT_EQ(W.Grids[1].Rows.size(), 1u + 9u + 4u);
    EXPECT_FALSE(items[2].TypeView.vArray);
    EXPECT_EQ(items[2].TypeView.Size, 2); // 24 bits

    // Text that looks like markup must come back unchanged, both when copied and after a rebuild.
    W.SetComment(1, 0, QStringLiteral("note <i>&amp;"));
    EXPECT_EQ(W.CopyRowText(1, 0, 9).split(u'\t').size(), 8);
    EXPECT_EQ(W.CopyRowText(1, 0, 9).split(u'\t').value(7).trimmed(), QStringLiteral("note <i>&amp;"));
    W.BuildWatchTree(1, false);
    EXPECT_EQ(HTMLToText(Row(1, 0).Cells[7]).trimmed(), QStringLiteral("note <i>&amp;"));
    EXPECT_FALSE(W.CopyRowText(1, 0, 0).contains(u'\t'));

    // Later watches move up and are renumbered: count goes from index 2 to 1 and its first row
    // from 10 to 1.
    W.RemoveWatchItem(1, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Name, QStringLiteral("count"));
    EXPECT_EQ(items[1].Index, 1);
    EXPECT_EQ(Row(1, 1).Tag, 1);
    EXPECT_EQ(Row(1, 2).Parent, 1);
    W.RemoveAllWatches(1);
    EXPECT_TRUE(W.Grids[1].Rows.empty());
}

TEST(WatchBinding, SymbolsAndRegistersSetTheActiveFlag) {
    std::array<TWatchView, 5> views{};
    TWatchItems app = Item(1, 0);
    app.Source = APP;
    app.Name = QStringLiteral("buf");
    TWatchItems mcu = Item(1, 0);
    mcu.Source = MCU;
    mcu.Name = QStringLiteral("STATUS");
    TWatchItems lost = app;
    lost.Name = QStringLiteral("gone");
    // Starts active to show that resolving clears the flag when the name is not found.
    lost.Active = true;
    views[2].Items = {app, mcu, lost};
    TTypeRegister regs;
    TReg status;
    status.Name = QStringLiteral("STATUS");
    regs.MCU << status;
    TReg sym;
    sym.Name = QStringLiteral("buf");
    sym.Buffer = 13;
    sym.AdrBuf = 0x30;
    sym.Addr = 0x230;
    sym.Size = 6;
    TReg late = sym;
    late.Name = QStringLiteral("late");
    late.AdrBuf = 0x7E; // runs past the end of its bank
    late.Size = 4;
    ResolveWatchItems(views, regs, {sym, late});
    EXPECT_TRUE(views[2].Items[0].Active);
    EXPECT_EQ(views[2].Items[0].Buffer, 13);
    EXPECT_TRUE(views[2].Items[0].TypeView.vArray);
    EXPECT_TRUE(views[2].Items[1].Active);
    EXPECT_FALSE(views[2].Items[2].Active);
    // Now the name is found, but four bytes from 0x7E reach 0x81, so the watch still stays
    // inactive.
    views[2].Items[2].Name = QStringLiteral("late");
    ResolveWatchItems(views, regs, {sym, late});
    EXPECT_FALSE(views[2].Items[2].Active);
}

} // namespace

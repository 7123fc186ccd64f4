/*
 * Checks the byte grids that show a module's memory, their text formats, the cell popup, saved
 * display flags and the watchdog texts. A test places the buffers for one of two models, builds a
 * grid for a tag, and then refreshes it from the bytes held in DebugBuffers(). That store is
 * shared by the whole program, while views and grids belong to the fixture. The setup calls must
 * come in that order, since the grid takes its start and size from the model's placement.
 */
#include "common/htmltext.h"
#include "device/debugreport.h"
#include "project/defaultviews.h"
#include "tools/debugger/debugbuffers.h"

#include <gtest/gtest.h>

namespace {

class DebugBuffers_ : public ::testing::Test {
protected:
    // DebugBuffers() outlives the fixture, so it is emptied here; otherwise bytes written by one
    // test would show up in the next one's grids.
    void SetUp() override {
        ResetDebugViewSettings(Views);
        DebugBuffers() = TDebugBuffers();
    }
    QStringList RowLabels(int tag) const {
        QStringList labels;
        // Row 0 holds the headings, so labels are read from row 1, column 0.
        const TBufferGrid& g = B.Grids[tag];
        for (int r = 1; r < g.Rows; ++r)
            labels << g.Cell(0, r);
        return labels;
    }
    // Tags count from 1 and the array from 0: tag 21 is Views[20]. Tag 0 must not be passed, as
    // the index would wrap round.
    TTabDebugView& View(int tag) { return Views[size_t(tag - 1)]; }

    TDebugBufferViews B;
    std::array<TTabDebugView, 21> Views{};
};

TEST_F(DebugBuffers_, PlacementOfEachModelAndItsRowLabels) {
    struct TCase {
        bool Newer;
        int Tag;
        TAddress Address;
        uint16_t Start, Size;
        QStringList Labels;
    } cases[] = {
        {true, 3, vAddr, 0x4A0, 128, {"04A0", "04B0", "04C0", "04D0", "04E0", "0520", "0530", "0540"}},
        {true, 8, vAddr, 0x5C0, 96, {"05C0", "05D0", "05E0", "0620", "0630", "0640"}},
        {true, 3, vOffset, 0x4A0, 128, {"0000", "0010", "0020", "0030", "0040", "0050", "0060", "0070"}},
        {false, 1, vOffset, 0x020, 35, {"0000", "0010", "0020"}},
        {false, 8, vAddr, 0x190, 40, {"0190", "01A0", "01B0"}},
        {true, 21, vAddr, 0x600, 128, {"0600", "0610", "0620", "0630", "0640", "0650", "0660", "0670"}},
    };
    for (const TCase& c : cases) {
        // All cases share B and Views, so the model is set up again each time and must replace the
        // previous case's placement.
        c.Newer ? B.SetupBufferModel3(Views) : B.SetupBufferModel2(Views);
        View(c.Tag).Address = c.Address;
        B.SetupBufferGrid(c.Tag, View(c.Tag));
        EXPECT_EQ(B.Buffers[c.Tag].Start, c.Start) << c.Tag;
        EXPECT_EQ(B.Buffers[c.Tag].Size, c.Size) << c.Tag;
        EXPECT_EQ(RowLabels(c.Tag), c.Labels) << c.Tag;
        EXPECT_EQ(B.Grids[c.Tag].Cell(0, 0), c.Address == vAddr ? QStringLiteral("Addr") : QStringLiteral("Offset"));
    }
    // The last case used the newer model, so these names are the ones its setup left.
    EXPECT_EQ(Views[2].NameBuffer, QStringLiteral("BufferRF"));
    EXPECT_EQ(Views[20].NameBuffer, QStringLiteral("BufferRAM12"));
}

TEST_F(DebugBuffers_, OlderModelHidesTheUpperBanksAndKeepsThem) {
    B.SetupBufferModel3(Views);
    B.SetupBufferModel2(Views);
    EXPECT_FALSE(B.Buffers[12].Hidden);
    EXPECT_TRUE(B.Buffers[13].Hidden);
    // Hiding does not clear the placement: tag 13 still has its start and size.
    EXPECT_EQ(B.Buffers[13].Start, 0x200);
    EXPECT_EQ(B.Buffers[13].Size, 128);
}

TEST_F(DebugBuffers_, ClearedGridAndFormats) {
    B.SetupBufferModel2(Views);
    B.SetupBufferGrid(1, View(1));
    const TBufferGrid& g = B.Grids[1];
    // One heading row plus three for 35 bytes (16 + 16 + 3). It is an ASSERT because the checks
    // below read row 3.
    ASSERT_EQ(g.Rows, 4);
    // 35 bytes: the last row has three byte cells and three dots.
    EXPECT_EQ(g.Cell(3, 3), QStringLiteral("00"));
    // Column 4 of row 3 is byte 2 * 16 + 3 = 35, the first one past the end.
    EXPECT_TRUE(g.Cell(4, 3).isEmpty());
    EXPECT_EQ(g.Cell(17, 3), QStringLiteral("..."));
    EXPECT_EQ(g.Cell(17, 0), QStringLiteral("ASCII"));
    EXPECT_EQ(g.Cell(16, 0), QStringLiteral("0F"));

    // DEC on a cleared grid rewrites the cells as "0"; pressing it again changes nothing.
    EXPECT_TRUE(B.SetValueFormat(1, View(1), vDEC));
    EXPECT_EQ(g.Cell(1, 1), QStringLiteral("0"));
    EXPECT_FALSE(B.SetValueFormat(1, View(1), vDEC));
}

TEST_F(DebugBuffers_, RefreshMarksChangedBytesAndTheSelectedCellLabel) {
    B.SetupBufferModel3(Views);
    B.SetupBufferGrid(1, View(1));
    DebugBuffers().INFO[0] = 0x41;
    // Byte 17 lies in row 17 / 16 + 1 = 2 and column 17 % 16 + 1 = 2, the cell selected further
    // down.
    DebugBuffers().INFO[17] = 0x07;
    B.ShowBufferValues(1, View(1), true);
    const TBufferGrid& g = B.Grids[1];
    EXPECT_EQ(g.Cell(1, 1), QStringLiteral("41"));
    EXPECT_TRUE(g.IsRed(1, 1));
    EXPECT_FALSE(g.IsRed(2, 1));
    EXPECT_TRUE(g.Cell(17, 1).startsWith(QStringLiteral("<FONT color=\"#F00000\">A</FONT>")));
    // The next stop with the same value turns the cell black again.
    B.ShowBufferValues(1, View(1), true);
    EXPECT_FALSE(g.IsRed(1, 1));

    B.Grids[1].SelCol = 2;
    B.Grids[1].SelRow = 2;
    View(1).Address = vAddr;
    B.RelabelBufferGrid(1, View(1));
    B.ShowSelectedBufferCell(1, View(1));
    // The buffer starts at 0x320 here, so the selected byte is at 0x320 + 0x11 = 0x331, which is
    // 817 in decimal.
    EXPECT_EQ(B.SelectionLabel[1], QStringLiteral("[ 0x0331 ] = 0x07"));
    View(1).ViewAdr = vDEC;
    B.SetValueFormat(1, View(1), vDEC);
    B.RelabelBufferGrid(1, View(1));
    B.ShowSelectedBufferCell(1, View(1));
    EXPECT_EQ(B.SelectionLabel[1], QStringLiteral("[ 817 ] = 7"));

    // A grid refreshed in another format rewrites and marks every cell.
    B.ShowBufferValues(1, View(1), true);
    B.SetValueFormat(1, View(1), vHEX);
    // Setting the field without SetValueFormat leaves the grid's texts in HEX while the view asks
    // for DEC. Cell (5, 1) is byte 4, still zero, so only the change of format can mark it.
    View(1).View = vDEC;
    B.ShowBufferValues(1, View(1), true);
    EXPECT_TRUE(g.IsRed(5, 1));
}

TEST_F(DebugBuffers_, CellPopupShowsFourNotations) {
    B.SetupBufferModel2(Views);
    B.SetupBufferGrid(1, View(1));
    DebugBuffers().INFO[0x12] = 0x41;
    B.ShowBufferValues(1, View(1), false);
    QString text, caption;
    // Column 3 of row 2 is byte 16 + 2 = 0x12; with the start at 0x020 its address is 0x0032.
    ASSERT_TRUE(B.CellPopup(1, View(1), 3, 2, text, caption));
    EXPECT_TRUE(text.contains(QStringLiteral("HEX:</B><IND x=\"60\">0x41")));
    EXPECT_TRUE(text.contains(QStringLiteral("DEC:</B><IND x=\"60\">65")));
    EXPECT_TRUE(text.contains(QStringLiteral("BIN:</B><IND x=\"60\">01000001")));
    EXPECT_TRUE(text.contains(QStringLiteral("ASCII:</B><IND x=\"60\">A")));
    EXPECT_EQ(caption, QStringLiteral("Address:<IND x=\"65\">0x0032<BR>Offset:<IND x=\"65\">0x0012"));
    EXPECT_FALSE(B.CellPopup(1, View(1), 0, 2, text, caption));
    EXPECT_FALSE(B.CellPopup(1, View(1), 4, 3, text, caption)); // past the 35th byte

    // Bytes that read as markup are shown as the characters they are, in the popup and the row's
    // ASCII column.
    const char* markup = "<b>&amp;";
    for (int i = 0; markup[i]; ++i)
        DebugBuffers().INFO[size_t(i)] = uint8_t(markup[i]);
    B.ShowBufferValues(1, View(1), false);
    // The text must come back as typed, with "&amp;" still five characters, so the grid has to
    // escape the ampersand as well as the angle brackets.
    EXPECT_TRUE(HTMLToText(B.Grids[1].Cell(17, 1)).startsWith(QLatin1String(markup)));
    ASSERT_TRUE(B.CellPopup(1, View(1), 1, 1, text, caption));
    EXPECT_TRUE(HTMLToText(text).endsWith(QStringLiteral("ASCII:<")));
}

TEST_F(DebugBuffers_, DisplayFlagsRoundTripAndReadAnyNonZeroAsOne) {
    View(2).View = vDEC;
    View(21).ViewAdr = vDEC;
    View(5).Address = vAddr;
    const QByteArray lines = SaveDebugViewSettings(Views);
    // 21 views with three flags each, one line per flag.
    EXPECT_EQ(lines.count('\n'), 63);
    std::array<TTabDebugView, 21> back{};
    LoadDebugViewSettings(lines, back);
    EXPECT_EQ(back[1].View, vDEC);
    EXPECT_EQ(back[20].ViewAdr, vDEC);
    EXPECT_EQ(back[4].Address, vAddr);
    EXPECT_EQ(back[0].View, vHEX);
    QByteArray two = lines;
    // The first character is the first view's View flag, which was saved as HEX.
    two.replace(0, 1, "2");
    LoadDebugViewSettings(two, back);
    EXPECT_EQ(back[0].View, vDEC);
}

TEST(Watchdog, PeriodTexts) {
    // The expected texts fit k = value >> 1 and a period of 2^k ms: 0x0B gives k = 5 and 32 ms,
    // 0x24 gives k = 18 and 262144 ms, shown as 256 s. With k = 19 the text falls back to 1 ms.
    EXPECT_EQ(WatchdogPeriod(0x0B), QStringLiteral("32 [ms]"));
    EXPECT_EQ(WatchdogState(0x0B), QStringLiteral("On"));
    EXPECT_EQ(WatchdogPeriod(0x24), QStringLiteral("256 [s]"));
    EXPECT_EQ(WatchdogPeriod(0x26), QStringLiteral("1 [ms]")); // k = 19
    // These fit 1.024 ms doubled Wdtcon >> 1 times, with seven more doublings for option 0x0F:
    // 0x16 gives 11 + 7 = 18, hence 268.4 s. Digits are cut, not rounded: 524.288 reads 524.2. For
    // 0x18 the shift gives 12, yet the text matches eight doublings.
    struct {
        uint8_t Option, Wdtcon;
        const char* Text;
    } prescaled[] = {{0x0F, 0x16, "268.4 [s]"}, {0x00, 0x00, "1.0 [ms]"}, {0x00, 0x12, "524.2 [ms]"},
                     {0x00, 0x18, "262.1 [ms]"}};
    for (const auto& c : prescaled)
        EXPECT_EQ(WatchdogPrescaledPeriod(c.Option, c.Wdtcon), QLatin1String(c.Text)) << int(c.Wdtcon);
    EXPECT_EQ(WatchdogState(0x00), QStringLiteral("Off"));
}

} // namespace

#include "common/meminifile.h"
#include "project/macrosets.h"
#include "project/projectvalues.h"
#include "state/project.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// The macro lines of the project fixture: reordered Terminal tabs, names with ANSI characters,
// macros of every kind, empty history entries and auto-reply pairs.
QStringList FixtureLines() {
    const TMemIniFile ini(TestDataPath("project/roundtrip.orvaprj"));
    return DecodeTextList(ini.ReadBinary("Terminal", "Macro").value());
}

TEST(MacroSets, ProjectLinesRoundTripWithEveryField) {
    const QStringList lines = FixtureLines();
    ASSERT_EQ(lines.size(), 1932);
    TProject p;
    ASSERT_TRUE(LoadMacroSets(p, lines));

    const TMacroSet& term = p.Macros.SetTermMacro;
    EXPECT_EQ(term[0].Name, QString::fromUtf8("Sensors \u00e9"));
    EXPECT_EQ(term[0].Macro[0].Name, QString::fromUtf8("Teplota \u00b0C"));
    EXPECT_EQ(term[0].Macro[0].Value, "T?#013");
    EXPECT_TRUE(term[0].Macro[0].Used);
    EXPECT_EQ(term[0].Macro[0].View, vChr);
    EXPECT_FALSE(term[1].Used);
    EXPECT_TRUE(term[2].Macro[11].Confirmation);
    EXPECT_EQ(term[0].Position, 2);
    EXPECT_EQ(term[1].Position, 0);
    EXPECT_EQ(term[2].Position, 1);
    const TMacro& dec = p.Macros.SetSPIMacro[1].Macro[1];
    EXPECT_EQ(dec.Value, "001.010.255.");
    EXPECT_EQ(dec.View, vDEC);
    EXPECT_EQ(p.Macros.SetKROMacro[9].Macro[4].Value, "00.00.06.01.FF.FF.");
    EXPECT_EQ(p.Macros.HistoryTermSend[0], "ahoj");
    EXPECT_TRUE(p.Macros.HistoryTermSend[1].isEmpty());
    EXPECT_EQ(p.Macros.HistoryTermSend[9], "x");
    EXPECT_EQ(p.Macros.HistoryKROSend[0], "0001.02.003.    0A.");
    const TReciveTransmitMacro& pairs = p.Terminal.RxTxMacro;
    EXPECT_EQ(pairs.ReciveMacro, (std::array<uint8_t, 4>{0, 1, 0, 3}));
    EXPECT_EQ(pairs.TransmitMacro, (std::array<uint8_t, 4>{2, 3, 0, 0}));
    EXPECT_EQ(pairs.Used, (std::array<bool, 4>{true, true, false, false}));

    const QStringList again = SaveMacroSets(p);
    EXPECT_EQ(again, lines);
    EXPECT_EQ(EncodeTextList(again), EncodeTextList(lines));
}

TEST(MacroSets, DamagedListsAreRefusedAndChangeNothing) {
    const QStringList good = FixtureLines();
    const struct {
        const char* what;
        int line; // -1: drop the last line
        const char* value;
    } cases[] = {
        {"list one line short", -1, ""},
        {"position not a number", 2, "x"},
        {"position beyond the tabs", 2, "10"},
        {"view beyond the views", 6, "4"},
        {"reply choice not a number", 1920, "one"},
    };
    for (const auto& c : cases) {
        QStringList lines = good;
        if (c.line < 0)
            lines.removeLast();
        else
            lines[c.line] = c.value;
        TProject p;
        InitMacroSets(p);
        const TSetMacros before = p.Macros;
        EXPECT_FALSE(LoadMacroSets(p, lines)) << c.what;
        EXPECT_EQ(p.Macros.SetTermMacro, before.SetTermMacro) << c.what;
    }
}

TEST(MacroSets, LongMacroNamesKeepTheirFirstHundredCharacters) {
    QStringList lines = FixtureLines();
    lines[3] = QString(101, 'n');
    TProject p;
    ASSERT_TRUE(LoadMacroSets(p, lines));
    EXPECT_EQ(p.Macros.SetTermMacro[0].Macro[0].Name, QString(100, 'n'));
}

TEST(MacroSets, DefaultsOfANewProject) {
    TProject p;
    LoadMacroSets(p, FixtureLines());
    InitMacroSets(p);
    for (int kind = mTerminal; kind <= mKROTest; ++kind)
        for (int i = 0; i < 10; ++i) {
            const TMacros& set = (*MacroSetOf(p.Macros, kind))[i];
            EXPECT_EQ(set.Name, QString("Macro Set %1").arg(i + 1));
            EXPECT_EQ(set.Position, i);
            EXPECT_FALSE(set.Used);
            for (int j = 0; j < 12; ++j) {
                EXPECT_EQ(set.Macro[j].Name, QString("M%1").arg(j + 1));
                EXPECT_TRUE(set.Macro[j].Value.isEmpty());
                EXPECT_EQ(set.Macro[j].View, kind == mTerminal ? vChr : vHEX);
            }
        }
    EXPECT_TRUE(p.Macros.HistoryTermSend[0].isEmpty());
    EXPECT_EQ(p.Terminal.RxTxMacro, TReciveTransmitMacro{});
    EXPECT_EQ(SaveMacroSets(p).size(), 1932);
}

TEST(MacroSets, ReplyChoicesFollowTheirMacrosOrFallBackToNone) {
    TProject p;
    ASSERT_TRUE(LoadMacroSets(p, FixtureLines()));
    IndexDefinedMacros(p.Macros);
    TReplyMacroItems items = RenumberReplyMacros(p.Macros, p.Terminal.RxTxMacro);
    EXPECT_EQ(items.Items, (QStringList{QString::fromUtf8("Sensors \u00e9 : Teplota \u00b0C"),
                                        QString::fromUtf8("Sensors \u00e9 : Ping"), "Macro Set 3 : Reset"}));
    EXPECT_EQ(items.Values, (QStringList{"T?#013", "ping$0A", "rst"}));

    // Macro 1 of set 1 loses its data: the pair that received it falls back to none, and the
    // choices of the macros behind it are renumbered.
    p.Macros.SetTermMacro[0].Macro[0].Used = false;
    items = RenumberReplyMacros(p.Macros, p.Terminal.RxTxMacro);
    EXPECT_EQ(items.Items.size(), 2);
    EXPECT_EQ(p.Terminal.RxTxMacro.ReciveMacro, (std::array<uint8_t, 4>{0, 0, 0, 2}));
    EXPECT_EQ(p.Terminal.RxTxMacro.TransmitMacro, (std::array<uint8_t, 4>{1, 2, 0, 0}));
    EXPECT_EQ(p.Macros.ReciveTransmitMacro[1], (TMacroRef{1, 3}));
    EXPECT_EQ(p.Macros.ReciveTransmitMacro[2], (TMacroRef{3, 12}));
    EXPECT_EQ(p.Macros.ReciveTransmitMacro[3], (TMacroRef{3, 12})); // past the last: kept

    // A stored choice beyond the index names no macro.
    p.Terminal.RxTxMacro.TransmitMacro[2] = 250;
    RenumberReplyMacros(p.Macros, p.Terminal.RxTxMacro);
    EXPECT_EQ(p.Terminal.RxTxMacro.TransmitMacro[2], 0);
}

} // namespace

/*
 * Feeds hand-built variable-file lines to the symbol parser and checks which symbols survive, with
 * their buffer, offset, size and bit. One helper lays out a row in its columns and another reduces
 * a read to its names, so the filter rules can be compared as plain lists. The last test goes
 * through the debugger instead: it writes a variable file next to a source path, loads it,
 * replaces it with a broken one, loads again, and checks that symbol list, picker and watch view
 * agree.
 */
#include "tools/debugger/buildsymbols.h"

#include "common/messagesink.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"
#include "tools/debugger/debugger.h"
#include "tools/debugger/debuggerviews.h"
#include "tools/debuggerstophost.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One symbol line of the compiler's variable file in its fixed columns.
QByteArray Line(const char* bank, const char* address, int size, const char* name, int bit = -1) {
    QByteArray line = "   ";
    line += bank;
    line += "  0x";
    line += address;
    // A one-digit bit takes two characters, ".3" for example, just as the blanks do, so size and
    // name stay in their columns. A bit of 10 or more would push them one column to the right.
    line += bit >= 0 ? QByteArray(".") + QByteArray::number(bit) : QByteArray("  ");
    line += "  ";
    line += QByteArray::number(size).rightJustified(3, ' ');
    line += "      12 ";
    line += name;
    return line;
}

QStringList Names(const TSymbolRead& r) {
    QStringList names;
    for (const TReg& s : r.Symbols)
        names << s.Name;
    return names;
}

TEST(BuildSymbols, WindowsAndBanksOfTheNewerModule) {
    const QList<QByteArray> lines = {
        "CC5X variable list",
        Line(" 4", "230", 2, "counter"),
        Line(" 5", "2A0", 1, "bank5"),   // bank 5 is not read at a stop
        Line(" 4", "270", 1, "pastEnd"), // outside the bank 4 window
        Line("12", "640", 0, "flag", 3),
        Line(" 9", "4A0", 1, "bufferRF"), // the OS's own names are left out
        Line(" 6", "330", 1, "OSREG"),
        Line(" 7", "3A5", 1, "counter"), // duplicates stay, in file order
        "[Breakpoints]",
        Line(" 4", "240", 1, "afterTheSection"),
    };
    // The third argument lists further names to leave out, here OSREG; bufferRF is dropped without
    // being listed.
    const TSymbolRead r = ParseBuildSymbols(lines, PIC16LF1938, {QStringLiteral("OSREG")});
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(Names(r), (QStringList{"counter", "flag", "counter"}));
    // In the cases here Buffer is the bank plus 9: bank 4 gives 13, bank 12 gives 21.
    EXPECT_EQ(r.Symbols[0].Buffer, 13);
    // The offset inside the bank: banks are 0x80 long, bank 4 starts at 0x200, and 0x230 - 0x200 =
    // 0x30.
    EXPECT_EQ(r.Symbols[0].AdrBuf, 0x30);
    EXPECT_EQ(r.Symbols[0].Addr, 0x230);
    EXPECT_EQ(r.Symbols[0].Size, 2);
    EXPECT_EQ(r.Symbols[0].Mask, 0);
    EXPECT_EQ(r.Symbols[1].Size, 0);
    EXPECT_EQ(r.Symbols[1].Bit, 3);
    EXPECT_EQ(r.Symbols[1].Buffer, 21);
}

TEST(BuildSymbols, WindowsOfTheOlderModuleAndOtherMCUs) {
    const QList<QByteArray> lines = {
        Line(" 3", "1C4", 1, "inBank3"),
        Line(" 0", "043", 1, "pastINFO"),
        Line(" 0", "020", 1, "bufferINFO"),
        Line(" 1", "0A0", 4, "bufferCOM"),
        Line(" 2", "110", 1, "rfCopy"),
        Line(" 4", "1C8", 1, "wrongBank"),
    };
    const TSymbolRead r = ParseBuildSymbols(lines, PIC16F886, {});
    // On this MCU 0x1C8 lies in bank 3, so the row that claims bank 4 is dropped, along with the
    // one past its window and the two buffer names.
    EXPECT_EQ(Names(r), (QStringList{"inBank3", "rfCopy"}));
    EXPECT_EQ(r.Symbols[0].Buffer, 12);
    EXPECT_EQ(r.Symbols[0].AdrBuf, 0x44);
    EXPECT_TRUE(ParseBuildSymbols(lines, PIC16LF88, {}).Symbols.empty());
    EXPECT_TRUE(ParseBuildSymbols({"[Breakpoints]", Line(" 3", "1C4", 1, "x")}, PIC16F886, {}).Symbols.empty());
}

TEST(BuildSymbols, BadFieldsEndTheReadingAndTooManyAreRefused) {
    // "2G0" is not hexadecimal. Reading stops there with Ok false, but the symbols read before it
    // stay in the result.
    const TSymbolRead bad = ParseBuildSymbols({Line(" 4", "230", 1, "ok"), Line(" 4", "2G0", 1, "bad")}, PIC16LF1938, {});
    EXPECT_FALSE(bad.Ok);
    EXPECT_EQ(Names(bad), QStringList{"ok"});
    QList<QByteArray> many;
    // Identical rows count one by one, so 256 of them are too many and 255 are still accepted.
    for (int i = 0; i < 256; ++i)
        many << Line(" 4", "230", 1, "v");
    EXPECT_TRUE(ParseBuildSymbols(many, PIC16LF1938, {}).TooMany);
    many.removeLast();
    EXPECT_FALSE(ParseBuildSymbols(many, PIC16LF1938, {}).TooMany);
}

// A variable file that fails to read leaves the picker with what the list holds, so an entry picked
// afterwards names a symbol that is there.
TEST(BuildSymbols, VariableFileThatFailsToReadLeavesThePickerWithTheList) {
    if (SetupIDE.TypeModule.isEmpty())
        SetupIDE.LoadHWDefinition();
    SetMessageHandler([](const TMessageRequest&) { return 1; });
    TProject project;
    SelectNewerModule(project);
    TDebuggerViews views;
    TDebugger d(project, views);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("app.c"));
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("hex/rm4x_mixed.hex")), dir.filePath(QStringLiteral("app.hex"))));
    auto writeVar = [&](const QList<QByteArray>& lines) {
        // Opening with WriteOnly truncates, so a second call replaces the first file. The file
        // closes when the lambda returns, which puts the rows on disk before the load reads them.
        QFile f(dir.filePath(QStringLiteral("app.var")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QByteArray& l : lines)
            f.write(l + "\r\n");
    };
    writeVar({Line(" 4", "230", 1, "first"), Line(" 4", "231", 1, "second"), Line(" 4", "232", 1, "third")});
    d.LoadBuildSymbols(source, true, false);
    ASSERT_EQ(d.PickerAPP.size(), 3u);

    writeVar({Line(" 4", "230", 1, "first"), Line(" 4", "2G0", 1, "bad")});
    d.LoadBuildSymbols(source, true, false);
    ASSERT_EQ(d.AppSymbols.size(), 1u);
    ASSERT_EQ(d.PickerAPP.size(), 1u);
    EXPECT_EQ(d.PickerAPP[0].Name, QStringLiteral("first"));
    // Index 2 was the entry "third" after the first load.
    d.AddWatch(1, 2, 2); // an entry the picker no longer holds adds nothing
    d.AddWatch(1, 2, 0);
    ASSERT_EQ(project.WatchView[1].Items.size(), 1u);
    EXPECT_EQ(project.WatchView[1].Items[0].Name, QStringLiteral("first"));
    // The handler is global, so it is taken out again before other tests run.
    SetMessageHandler(nullptr);
}

} // namespace

/*
 * Checks decisions of the shell as plain functions, without opening a window: reading the command
 * line, choosing the start project, handing over the lead between instances, turning log rows into
 * clipboard text, enabling menu commands and finding help topics. Most tests fill a record of
 * facts, call one function and compare the result. The menu tests pass the same action set through
 * several calls, so each call also has to undo what the one before it left. The device information
 * test works on the global instance table, device and slot, and puts the old values back at its
 * end.
 */
#include "common/instancetable.h"
#include "common/typemodule.h"
#include "ide/shell/clipboardformats.h"
#include "ide/shell/commandline.h"
#include "ide/shell/editavailability.h"
#include "ide/shell/helptopics.h"
#include "ide/shell/infodevice.h"
#include "ide/shell/instanceleave.h"
#include "ide/shell/pastechecks.h"
#include "ide/shell/toolbarseparators.h"
#include "ide/shell/windowplacement.h"
#include "logs/logsavers.h"
#include "logs/packetfields.h"
#include "logs/terminaldata.h"
#include "state/rakt.h"
#include "state/setupide.h"
#include "state/transportlists.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for the disk lookup, so the results do not depend on the machine. The comparison is
// exact and the names carry no trailing delimiter, so the parser has to cut the delimiter off
// before it asks.
bool OnlyDefsExists(const QString& folder) {
    return folder == QLatin1String("C:\\Defs") || folder == QLatin1String("/opt/defs");
}

} // namespace

TEST(IDECommandLine, ArgumentsAreReadInOrderAndTheLastProjectWins) {
    // The prefix is recognised in either letter case, and the two project names around it show
    // that a later one replaces an earlier one.
    const TIDECommandLine a =
        ParseIDECommandLine({"one.orvaprj", "config:C:\\Defs\\", "Two.orvaprj"}, OnlyDefsExists);
    EXPECT_EQ(a.Project, "Two.orvaprj"); // as given, not upper-cased
    EXPECT_TRUE(a.HasConfig);
    EXPECT_TRUE(a.ConfigExists);
    EXPECT_EQ(a.ConfigFolder, "C:\\Defs"); // trailing delimiter dropped, letter case kept
    const TIDECommandLine b = ParseIDECommandLine({"CONFIG:/opt/defs/", "p.orvaprj"}, OnlyDefsExists);
    EXPECT_EQ(b.ConfigFolder, "/opt/defs");
    EXPECT_EQ(b.Project, "p.orvaprj");
    // A folder that does not exist is still returned, because the message below has to name it.
    const TIDECommandLine c = ParseIDECommandLine({"CONFIG:/nowhere"}, OnlyDefsExists);
    EXPECT_FALSE(c.ConfigExists);
    EXPECT_EQ(InvalidConfigMessage(c.ConfigFolder), "Invalid command-line parameter CONFIG:\rThe path "
                                                    "\"/nowhere\" does not exist.\rDefault configuration "
                                                    "parameters will be used.");
}

// Seven digits are read as if a zero stood in front: "1234567" becomes 0x01234567. Six or nine
// digits, an empty value or a character such as G leave the lock off and the ID at 0.
TEST(IDECommandLine, UsbDeviceLockNeedsSevenOrEightHexDigits) {
    struct Case {
        const char* Arg;
        bool Locked;
        uint32_t ID;
    } cases[] = {{"USBDEV:1234567", true, 0x01234567},
                 {"usbdev:0a1b2c3d", true, 0x0A1B2C3D},
                 {"USBDEV:123456", false, 0},
                 {"USBDEV:12G45678", false, 0},
                 {"USBDEV:", false, 0},
                 {"USBDEV:123456789", false, 0}};
    for (const Case& c : cases) {
        const TIDECommandLine r = ParseIDECommandLine({QString::fromLatin1(c.Arg)}, OnlyDefsExists);
        EXPECT_EQ(r.UsbLocked, c.Locked) << c.Arg;
        EXPECT_EQ(r.UsbID, c.ID) << c.Arg;
        // A malformed USBDEV argument is still taken as an option; it must not end up as the name
        // of a project to open.
        EXPECT_TRUE(r.Project.isEmpty()) << c.Arg;
    }
    // The top byte of the ID holds the device type: 0x01234567 shifted right by 24 bits leaves
    // 0x01.
    EXPECT_EQ(ParseIDECommandLine({"USBDEV:1234567"}).UsbID >> 24, 0x01u); // the device type
}

// A project on the command line beats the setting. Otherwise 2 opens the last project, 3 the
// default one and 1 none. With 2 and no last project the result stays empty and does not fall back
// to the default.
TEST(IDECommandLine, StartProjectByCommandLineThenSetting) {
    EXPECT_EQ(StartProject("cl.orvaprj", 2, "last.orvaprj", "def.orvaprj"), "cl.orvaprj");
    EXPECT_EQ(StartProject("", 2, "last.orvaprj", "def.orvaprj"), "last.orvaprj");
    EXPECT_EQ(StartProject("", 2, "", "def.orvaprj"), "");
    EXPECT_EQ(StartProject("", 3, "last.orvaprj", "def.orvaprj"), "def.orvaprj");
    EXPECT_EQ(StartProject("", 3, "", "def.orvaprj"), "def.orvaprj");
    EXPECT_EQ(StartProject("", 1, "last.orvaprj", "def.orvaprj"), "");
}

// LeaveSlot returns the slot that leads afterwards. With 1, 3 and 4 in use and 3 leading, the
// leaving slot 3 is cleared first and the search from the bottom finds 1.
TEST(InstanceLeave, LeaderHandsOverToTheLowestSlotStillInUse) {
    auto table = std::make_unique<TInstanceTable>();
    table->Slots[1].Used = 1;
    table->Slots[3].Used = 1;
    table->Slots[4].Used = 1;
    table->LeadingSlot = 3;
    table->Slots[3].Device.Used = 1;
    table->Slots[3].Device.NoWinUSB = 1;
    EXPECT_EQ(LeaveSlot(*table, 3), 1); // leader leaves: slot 1 leads, code 3 goes out
    // The device marks have to go together with the slot, or its next user would inherit the
    // device state of the instance that left.
    EXPECT_EQ(table->Slots[3].Used, 0);
    EXPECT_EQ(table->Slots[3].Device.Used, 0);
    EXPECT_EQ(table->Slots[3].Device.NoWinUSB, 0);
    EXPECT_EQ(LeaveSlot(*table, 4), 1); // a non-leader leaves: the leader stays, code 3 goes out too
    // Slots 3 and 4 have left above, so clearing slot 1 leaves none in use. There is no successor
    // to find, and the lead stays at 1.
    table->Slots[1].Used = 0;
    table->LeadingSlot = 1;
    EXPECT_EQ(LeaveSlot(*table, 1), 1); // the last instance keeps the lead and sends nothing
}

TEST(ClipboardFormats, TerminalRowFollowsColumnsSeparatorAndMasks) {
    TData r;
    r.Line = 7;
    // The whole part counts days and the fraction is the time of day: day 46000 is 9 December
    // 2025, and .5 is noon.
    r.DateTime = 46000.5; // noon
    r.DeltaTime = 0;
    r.RX_TX = false;
    r.Length = 5;
    r.Error = ERRNO;
    r.TerminalMode = mKROTest;
    r.KROPacket = kroRequest;
    // Clears the packet first, so that only the bytes set below differ from zero. For this mode
    // NADR starts at byte 0, PNUM is byte 2 and PCMD is byte 3.
    r.Data = {};
    r.Data[0] = 0x01;
    r.Data[2] = 0x06;
    r.Data[3] = 0x03;
    // The argument is a character code: 9 gives a TAB, and 0, used further down, gives an empty
    // separator.
    const QString tab = ClipboardSeparatorText(9);
    std::vector<int> all;
    for (int c = 0; c < TerminalColumnCount; ++c)
        all.push_back(c);
    const QString row = CopyTerminalRow(r, all, tab);
    const QStringList parts = row.split(u'\t');
    EXPECT_EQ(parts.value(0), "     7");
    EXPECT_EQ(parts.value(1), "09.12.2025");
    EXPECT_EQ(parts.value(2), "12:00:00.000");
    EXPECT_EQ(parts.value(3), "00:00:00.000"); // a zero delta still shows its time
    EXPECT_EQ(parts.value(4), "Tx");
    EXPECT_EQ(parts.value(5), " 5");
    EXPECT_EQ(parts.value(9), "Request");
    // Up to here a part's index equals its column. The error column is number 10 and writes
    // nothing without an error, so NADR moves up into its place. PNUM and PCMD each write two
    // pieces, the code and its name, which puts the codes at 12 and 14.
    EXPECT_EQ(parts.value(10), "01"); // no error: no text and no separator
    EXPECT_EQ(parts.value(12), "06");
    EXPECT_EQ(parts.value(14), "03");
    EXPECT_FALSE(row.endsWith(u'\t')); // the trailing TAB is trimmed
    EXPECT_EQ(parts.size(), 16);

    // The columns go in the order shown (sections, Rx/Tx moved before Line), the mode's set only.
    TTerminalColumns set;
    set.fill(false);
    set[tcLine] = set[tcRxTx] = set[tcError] = true;
    // Section numbers are one above the column numbers, and section 0 is no data column. Sections
    // 5, 1 and 11 become Rx/Tx, Line and Error in that order; section 3, the time, is dropped
    // because the set does not contain it.
    EXPECT_EQ(TerminalCopyColumns({0, 5, 1, 3, 11}, set), (std::vector<int>{tcRxTx, tcLine, tcError}));
    EXPECT_EQ(CopyTerminalRow(r, TerminalCopyColumns({5, 1}, set), ";"), "Tx;     7;");

    // Moving and hiding columns changes the pieces; ';' at the end stays; code 0 runs together.
    EXPECT_EQ(CopyTerminalRow(r, {tcTime, tcLine}, ";"), "12:00:00.000;     7;");
    // The blank in the result is not a separator: the length is padded to two characters, so "Tx"
    // and " 5" run together.
    EXPECT_EQ(CopyTerminalRow(r, {tcRxTx, tcLength}, ClipboardSeparatorText(0)), "Tx 5");

    // Responses are named by the command without its response bit; KSM records read PNUM and PCMD
    // at bytes 0 and 1 and leave NADR empty.
    r.KROPacket = kroResponse;
    // 0x81 is command 0x01 with the response bit 0x80 set. The code column shows the raw byte,
    // while the name is looked up without the bit.
    r.Data[3] = 0x81;
    EXPECT_EQ(CopyTerminalRow(r, {tcPCMD}, ";"), "81;" + GetPCmdName(0x06, 0x01) + ";");
    r.TerminalMode = mKROKSM;
    r.Data[0] = 0x22;
    r.Data[1] = 0x05;
    // An empty NADR still writes its separator, hence the leading ';'. Without it the columns
    // behind it would shift.
    EXPECT_EQ(CopyTerminalRow(r, {tcNADR, tcPNUM}, ";"), ";22;" + GetPNumName(0x22) + ";");
    r.Error = ERRCRCM;
    EXPECT_EQ(CopyTerminalRow(r, {tcError}, ";"), "CRCM error;");
    // This error code has no text but keeps its separator, unlike ERRNO, which leaves out both.
    r.Error = ERRKRO_NORESPONSE;
    EXPECT_EQ(CopyTerminalRow(r, {tcError}, ";"), ";");
}

TEST(ClipboardFormats, OtherWindowsRows) {
    // Rows are copied in table order, whatever the selection order.
    std::vector<int> rows{7, 2, 5};
    // Sorts the caller's list in place. Selections arrive in the order of the clicks, here 7, 2,
    // 5.
    SortIndexes(rows);
    EXPECT_EQ(rows, (std::vector<int>{2, 5, 7}));
    // Every line gets a line break, the last one too.
    EXPECT_EQ(ClipboardLines({"a", "b"}), "a\r\nb\r\n");

    // The Build log decodes entities; the Output log keeps them.
    const QString line = "<B>a &lt; b</B>";
    // The tags are removed in both cases; the second argument decides only about the entities.
    EXPECT_EQ(CopyLineLogRow(line, true), "a < b");
    EXPECT_EQ(CopyLineLogRow(line, false), "a &lt; b");

    // The MID is cut by position, as the last eight characters, which drops the line number in
    // front. A shorter text is taken whole, as the third case shows.
    EXPECT_EQ(CopyMIDRow("  1 81023A5C"), "81023A5C");
    EXPECT_EQ(CopyMIDRow("81023A5C  "), "023A5C"); // the last eight characters, then trimmed
    EXPECT_EQ(CopyMIDRow("3A5C"), "3A5C");

    // The inspector's TABs become the separator (deleted for none); no trimming.
    EXPECT_EQ(CopyInspectorRow("Data:", "\t01 02\t", ";"), "Data:;01 02;");
    EXPECT_EQ(CopyInspectorRow("Data:", "\tx", ClipboardSeparatorText(0)), "Data:x");
    EXPECT_EQ(CopyInspectorRow("Data:", "\tx", "\t"), "Data:\tx");

    // A variable that was not found gives an empty row instead of a line of empty columns. In a
    // found one the tags around the name are removed.
    EXPECT_EQ(CopyWatchRow({"0x20", "a", "not found", "", "", "", "", ""}, ";"), "");
    EXPECT_EQ(CopyWatchRow({"0x20", "<B>a</B>", "1", "01", "1", "1", ".", "c"}, ";"), "0x20;a;1;01;1;1;.;c");

    // The third text wins over the second when it is not empty, so "x" is not copied here, while
    // the MID row below falls back to its second text. With the flag set, the caption goes alone
    // and without a separator.
    EXPECT_EQ(CopyInfoTreeRow("RSSI:", "x", "-60 dBm", false, ";"), "RSSI:;-60 dBm");
    EXPECT_EQ(CopyInfoTreeRow("User Peripheral and ORVA Standard Peripherals", "x", "", true, ";"),
              "User Peripheral and ORVA Standard Peripherals");
    EXPECT_EQ(CopyInfoTreeRow("MID:", "81023A5C", "", false, "\t"), "MID:\t81023A5C");

    TLogKSMData k;
    k.Line = 3;
    k.DateTime = QDateTime(QDate(2026, 1, 1), QTime(14, 3, 7, 45));
    k.ModuleInfo.ID = "81023A5C";
    // A type outside the known ones must still give a full row: it is written as "unknown", so the
    // OS and build stay in their columns.
    k.ModuleInfo.MType = 99; // an unknown type
    k.ModuleInfo.OS = "4.02D";
    k.ModuleInfo.OS_Build = "08B8";
    EXPECT_EQ(CopyKSMLogRow(k, {}, ";"), "     3;14:03:07.045;    N/A     ;81023A5C;unknown;4.02D;08B8");

    // The chosen filter decides the ending: 2 replaces ".csv" by ".html", 4 appends ".xml". The
    // dot in the folder name "a.b" is not taken for the start of an ending.
    EXPECT_EQ(LogSaveFileName("/tmp/log.csv", 2), "/tmp/log.html");
    EXPECT_EQ(LogSaveFileName("/tmp/a.b/log", 4), "/tmp/a.b/log.xml");
}

TEST(PasteChecks, CharacterTests) {
    // Text is empty when the clipboard holds no text at all. That refuses the paste, while an
    // empty string passes because it contains no wrong character. Hex selects the digits allowed:
    // "12A" fails without it. "0a. FF" fails even with it because of the blank, and pcHexNumber
    // takes the 0x prefix without it.
    struct Case {
        std::optional<QString> Text;
        TPasteCheck Check;
        bool Hex;
        bool Ok;
    } cases[] = {{QString("0a.FF.10"), pcHexOrDecWithDot, true, true},
                 {QString("0a. FF"), pcHexOrDecWithDot, true, false},
                 {QString("12.34"), pcHexOrDecWithDot, false, true},
                 {QString("12A"), pcHexOrDecWithDot, false, false},
                 {QString("0x1F.20"), pcHexNumber, false, true},
                 {QString("hello!"), pcHexOrPrintable, false, true},
                 {QString("tab\t"), pcHexOrPrintable, false, false},
                 {QString("ABCDEF09"), pcHexOrPrintable, true, true},
                 {QString("09"), pcHexOrDec, false, true},
                 {QString(""), pcHexOrDec, false, true},
                 {std::nullopt, pcHexOrDec, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CanPasteText(c.Text, c.Check, c.Hex), c.Ok) << c.Text.value_or("<none>").toStdString();
}

TEST(EditAvailability, EditMenuFollowsTheFocusedControl) {
    TEditActions a;
    TEditFacts f;
    // Four rows with none selected: there is something to clear and to select, but nothing to
    // copy.
    f.RowCount = 4;
    EditMenuRules(a, ecLineLog, f);
    EXPECT_TRUE(a.Clear.Enabled);
    EXPECT_FALSE(a.Copy.Enabled);
    EXPECT_FALSE(a.Cut.Enabled);
    EXPECT_TRUE(a.SelectAll.Enabled);
    // Once all four rows are selected, Select All has nothing left to do and goes off, while Copy
    // comes on.
    f.SelectedRows = 4;
    EditMenuRules(a, ecLineLog, f);
    EXPECT_TRUE(a.Copy.Enabled);
    EXPECT_FALSE(a.SelectAll.Enabled);

    // The table view enables Select All only while not all of its rows are selected.
    f.SelectedRows = 2;
    EditMenuRules(a, ecTableViewTree, f);
    EXPECT_TRUE(a.SelectAll.Enabled);
    EXPECT_FALSE(a.Clear.Enabled);

    // The terminal's NADR field takes hexadecimal digits only while its button reads "H".
    TEditFacts t;
    // "1F" is valid only as hexadecimal, so the button's caption alone decides whether Paste is
    // enabled.
    t.Clipboard = QString("1F");
    t.CaptionH = true;
    EditMenuRules(a, ecTermField, t);
    EXPECT_TRUE(a.Paste.Enabled);
    t.CaptionH = false;
    EditMenuRules(a, ecTermField, t);
    EXPECT_FALSE(a.Paste.Enabled);

    // Nothing changes while the wait window is open.
    TEditActions before = a;
    // The call before left Paste disabled. With the wait window open the rules return without
    // touching the actions, so the old state has to remain.
    t.InfoWindow = true;
    EditMenuRules(a, ecMemoDescription, t);
    EXPECT_EQ(a.Paste.Enabled, before.Paste.Enabled);
}

TEST(EditAvailability, EditFieldMenu) {
    // The same action set goes through all calls of this test. A rule that only hides a command
    // and never shows it again would leave Copy hidden for the next field.
    TEditActions a;
    TEditFacts f;
    f.Clipboard = QString("xyz");
    f.PasswordHex = true;
    PopupEditMenuRules(a, ecPassword, f);
    EXPECT_FALSE(a.Copy.Visible);
    EXPECT_FALSE(a.Cut.Visible);
    EXPECT_FALSE(a.ClearHistory.Visible);
    EXPECT_FALSE(a.Paste.Enabled); // "xyz" is not hexadecimal
    f.PasswordHex = false;
    PopupEditMenuRules(a, ecPassword, f);
    EXPECT_TRUE(a.Paste.Enabled);

    TEditFacts len;
    // ReadOnly turns off the commands that would change the field. Copy only reads, and two of the
    // four characters are selected, so it stays enabled.
    len.ReadOnly = true;
    len.SelectionLength = 2;
    len.TextLength = 4;
    len.Clipboard = QString("12");
    PopupEditMenuRules(a, ecLengthField, len);
    EXPECT_FALSE(a.ClearHistory.Visible);
    EXPECT_FALSE(a.Paste.Enabled);
    EXPECT_FALSE(a.Clear.Enabled);
    EXPECT_TRUE(a.Copy.Enabled);
    EXPECT_FALSE(a.Cut.Enabled);
    EXPECT_TRUE(a.Copy.Visible); // shown again after the password field hid it

    // Without a known control everything is enabled, even though the facts still describe a
    // read-only field.
    PopupEditMenuRules(a, ecNone, len);
    EXPECT_TRUE(a.Paste.Enabled && a.Cut.Enabled && a.Clear.Enabled && a.Copy.Enabled && a.SelectAll.Enabled);
}

TEST(EditAvailability, LogMenu) {
    TEditActions a;
    TEditFacts f;
    // The facts are still at their defaults here, with no rows, so there is nothing to clear or
    // save.
    LogPopupMenuRules(a, ecMIDScanLog, f);
    EXPECT_FALSE(a.Clear.Enabled);
    EXPECT_FALSE(a.SaveAs.Enabled);
    LogPopupMenuRules(a, ecMIDScanTree, f);
    EXPECT_EQ(a.CopyCaption, "Copy MID");
    // Connect belongs to the MID tree alone: it is shown there but disabled without a selected
    // row, and the line log hides it again and resets the caption.
    EXPECT_TRUE(a.Connect.Visible);
    EXPECT_FALSE(a.Connect.Enabled);
    LogPopupMenuRules(a, ecLineLog, f);
    EXPECT_EQ(a.CopyCaption, "Copy");
    EXPECT_FALSE(a.Connect.Visible);

    // Resend needs a record that was sent; copying to the terminal does not. Auto repeat blocks
    // both. A KSM record also fits the KRO test mode, where an active service tool blocks it
    // unless a KSM session runs. An SPI test record does not fit that mode, so both stay off.
    struct Case {
        TTerminalMode Record;
        bool Sent;
        TTerminalMode Mode;
        bool AutoRepeat;
        bool ToolActive;
        bool Session;
        bool Resend;
        bool CopyToTerminal;
    } cases[] = {
        {mTerminal, true, mTerminal, false, false, false, true, true},
        {mTerminal, false, mTerminal, false, false, false, false, true},
        {mTerminal, true, mTerminal, true, false, false, false, false},
        {mKROKSM, true, mKROTest, false, false, false, true, true},
        {mKROKSM, true, mKROTest, false, true, false, false, false},
        {mKROKSM, true, mKROTest, false, true, true, true, true},
        {mSPItest, true, mKROTest, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        TEditFacts t;
        // One of three rows is selected. Inspect depends on no other column of the table, so it
        // must be enabled in each case.
        t.SelectedRows = 1;
        t.RowCount = 3;
        t.RecordMode = c.Record;
        t.RecordSent = c.Sent;
        t.TerminalMode = c.Mode;
        t.AutoRepeat = c.AutoRepeat;
        t.ServiceToolActive = c.ToolActive;
        t.KSMSession = c.Session;
        LogPopupMenuRules(a, ecTerminalLog, t);
        EXPECT_TRUE(a.Inspect.Enabled && a.Inspect.Visible);
        EXPECT_EQ(a.Resend.Enabled, c.Resend) << int(c.Record) << c.Sent << int(c.Mode);
        EXPECT_EQ(a.CopyToTerminal.Enabled, c.CopyToTerminal) << int(c.Record) << c.Sent << int(c.Mode);
    }
}

TEST(ToolBarSeparators, ShownOnlyBetweenVisibleGroups) {
    // Finds a separator's rule by name. An unknown name gives an empty rule instead of an error,
    // so a misspelt name here shows up only through the expectations.
    const auto rule = [](const QString& name) {
        for (const TToolBarSeparator& r : ToolBarSeparators())
            if (r.Separator == name)
                return r;
        return TToolBarSeparator{};
    };
    QStringList shown{"DeviceToolButton1", "DeviceToolButton5"};
    // Holds the list by reference, so the changes to it below take effect without building the
    // function again.
    const auto visible = [&shown](const QString& b) { return shown.contains(b); };
    EXPECT_FALSE(SeparatorVisible(rule("DeviceSeparator1"), visible)); // 3 and 4 hidden, 5 shown
    // One visible button in the group before the separator is enough; button 3 stays hidden.
    shown << "DeviceToolButton4";
    EXPECT_TRUE(SeparatorVisible(rule("DeviceSeparator1"), visible));
    shown = {"DeviceToolButton6"};
    EXPECT_FALSE(SeparatorVisible(rule("DeviceSeparator2"), visible)); // nothing before it
    // A separator added to or removed from the table has to be counted here too.
    EXPECT_EQ(ToolBarSeparators().size(), 13u);
}

// The size is cut to the screen first: 2000 x 1500 becomes 1280 x 1024, which then fits only at 0,
// 0. A negative x is raised to 0 and y stays as it was.
TEST(WindowPlacement, DesktopsNeverPutTheWindowOffTheScreen) {
    const QSize screen(1280, 1024);
    EXPECT_EQ(DesktopWindowPlacement(QRect(500, 400, 2000, 1500), screen, false), QRect(0, 0, 1280, 1024));
    EXPECT_EQ(DesktopWindowPlacement(QRect(-5, 10, 800, 600), screen, false), QRect(0, 10, 800, 600));
    // With the last argument set the window is centred and its stored position ignored: (1280 -
    // 800) / 2 = 240 and (1024 - 600) / 2 = 212. A window as wide as the screen gets x = 1, not
    // the 0 of that formula.
    EXPECT_EQ(DesktopWindowPlacement(QRect(10, 10, 800, 600), screen, true), QRect(240, 212, 800, 600));
    EXPECT_EQ(DesktopWindowPlacement(QRect(10, 10, 1280, 600), screen, true), QRect(1, 212, 1280, 600));
}

// The help topic of a context-help click: controls that stand for several topics tell them apart by
// where the click fell or by the terminal's mode.
TEST(HelpTopics, RefinedByPlaceAndMode) {
    // Own is the control's own topic, which is returned when nothing refines it. Offset is the
    // place within the dock, LocalX the place within the control, and Want the expected topic.
    struct Case {
        const char* Name;
        const char* Parent;
        int Own, Offset, LocalX, Mode, Want;
    };
    // Pairs of neighbouring values fix the borders: in HeaderBuild offset 120 still gives 94 and
    // 121 gives 107; in the network pager 114 gives 205 and 115 gives 206. Modes 1, 2 and 3 lead
    // to the same topics, 112, 115 and 191, as clicks at 122, 256 and 300 on the mode panel. A
    // click at 190 falls between its buttons and keeps 99.
    const Case cases[] = {
        {"HeaderBuild", "WinBuild", 94, 481, 0, 0, 94},
        {"HeaderBuild", "WinBuild", 94, 400, 0, 0, 230},
        {"HeaderBuild", "WinBuild", 94, 300, 0, 0, 108},
        {"HeaderBuild", "WinBuild", 94, 121, 0, 0, 107},
        {"HeaderBuild", "WinBuild", 94, 120, 0, 0, 94},
        {"HeaderBreakPoints", "", 259, 121, 0, 0, 260},
        {"HeaderBreakPoints", "", 259, 120, 0, 0, 259},
        {"NetworkManagerPager", "", 205, 218, 0, 0, 207},
        {"NetworkManagerPager", "", 205, 115, 0, 0, 206},
        {"NetworkManagerPager", "", 205, 114, 0, 0, 205},
        {"RAKTPager", "", 240, 256, 0, 0, 314},
        {"RAKTPager", "", 240, 200, 0, 0, 241},
        {"RAKTPager", "", 240, 10, 0, 0, 240},
        {"PanelTerminalMode", "", 99, 0, 122, 0, 112},
        {"PanelTerminalMode", "", 99, 0, 256, 0, 115},
        {"PanelTerminalMode", "", 99, 0, 300, 0, 191},
        {"PanelTerminalMode", "", 99, 0, 190, 0, 99},
        {"GroupBoxDataSend", "", 99, 0, 0, 2, 115},
        {"ComboBoxTermSend", "GroupBoxDataSend", 99, 0, 0, 3, 191},
        {"TermScrollBox", "", 99, 0, 0, 1, 112},
        {"TermScrollBox", "", 99, 0, 0, 0, 99},
        {"", "TreeTableView", 0, 0, 0, 0, 234},
        {"Cell", "TreeTableView", 0, 0, 0, 0, 207},
        {"Cell", "TreeDeviceInfo", 0, 0, 0, 0, 250},
        {"Other", "", 0, 0, 0, 0, 0},
        {"Other", "", 77, 999, 999, 3, 77},
    };
    for (const Case& c : cases) {
        THelpPick p;
        p.Name = QString::fromLatin1(c.Name);
        p.ParentName = QString::fromLatin1(c.Parent);
        p.OwnTopic = c.Own;
        p.DockOffset = c.Offset;
        p.LocalX = c.LocalX;
        p.TerminalMode = c.Mode;
        EXPECT_EQ(RefineHelpTopic(p), c.Want) << c.Name << " " << c.Offset << " " << c.LocalX;
    }
    // The terminal log: its header strip (the top 13 pixels) and its rows.
    for (const auto& [y, want] : {std::pair{13, 187}, std::pair{14, 113}}) {
        THelpPick p;
        p.Name = QStringLiteral("LogTerminalList");
        p.OwnTopic = 113;
        p.LocalY = y;
        EXPECT_EQ(RefineHelpTopic(p), want) << y;
    }
    // Names the dock window that belongs to a control. The result is empty for a control without
    // one, such as "Other", whose topic ignores the offset.
    EXPECT_EQ(HelpTopicDock("HeaderBuild"), "WinBuild");
    EXPECT_EQ(HelpTopicDock("NetworkManagerPager"), "WinNetworkMap");
    EXPECT_TRUE(HelpTopicDock("Other").isEmpty());
}

// The copied system information names the device of the active interface, from this instance's
// slot in the instance table and the transports' lists; the USB device information of a message
// box's Copy names a USB device of a known type or the slot's COM device.
TEST(InfoDevice, SystemInformationAndUSBDeviceInfoNameTheSlotsDevice) {
    auto table = std::make_unique<TInstanceTable>();
    // CurrentInfoDevice and CurrentUSBDeviceInfo take no slot as an argument; they find it through
    // these globals. The old values are kept so that later tests see them unchanged.
    TInstanceTable* const oldTable = InstanceTable;
    TUSBDeviceInfo* const oldDevice = InstanceDevice;
    const uint8_t oldSlot = InstanceSlot;
    InstanceTable = table.get();
    InstanceSlot = 2;
    TInstanceSlot& slot = table->Slots[2];
    // The device pointer has to lead into the same slot that InstanceSlot selects, or the USB rows
    // would describe another device than the rest.
    InstanceDevice = &slot.Device;

    TTransportLists lists;
    TGWInfo cloudGateway;
    cloudGateway.IDText = "0A001234";
    cloudGateway.Type = 13;
    // The positions 4 and 6 are the user and gateway keys stored in the slot below. The UDP entry
    // 3 and the COM entry 5 are tied to their keys in the same way.
    lists.CloudsInfo[4].Gateways[6] = cloudGateway;
    TUDPGWInfo udp;
    udp.IDText = "20000042";
    udp.Type = 32;
    // A type name given by the user replaces the one derived from the type number, so the UDP line
    // reads "MyGate".
    udp.UserType = "MyGate";
    lists.UDPInfo[3] = udp;
    TCOMDeviceInfo com;
    com.IDText = "0E00ABCD";
    com.DType = 14;
    // The high byte is the major version and the low byte gives two hexadecimal digits: 0x0213 is
    // shown as 2.13.
    com.Ver_I = 0x0213;
    com.Port = "/dev/ttyACM0";
    com.CDCDevice = true;
    lists.COMInfo[5] = com;

    slot.Device.Used = 1;
    slot.Device.SN.SetText("0E001122");
    slot.Device.Ver_S.SetText("2.19");
    slot.Device.DType = 14;
    slot.Device.DriverType = WINUSB;
    // Each transport has a mark for being in use and a key into the lists. The slot uses all of
    // them at once here, so the interface passed in is what picks the device.
    slot.CloudUsed = 1;
    slot.CloudUserKey = 4;
    slot.CloudGatewayKey = 6;
    slot.UDPUsed = 1;
    slot.UDPKey = 3;
    slot.COMUsed = 1;
    slot.COMKey = 5;

    const struct {
        TDeviceInterface Interface;
        const char* Line;
    } rows[] = {
        {iUSB, "Programmer Type: PK-U2A, ID: 0E001122, Version: 2.19, Driver type: WINUSB"},
        {iCloud, "Programmer Type: NG-M2, ID: 0A001234, Driver type: Cloud"},
        {iUDP, "Programmer Type: MyGate, ID: 20000042, Driver type: UDP"},
        {iCOM, "Programmer Type: PK-U2A, ID: 0E00ABCD, Driver type: CDC ORVA"},
    };
    for (const auto& r : rows) {
        TSystemInfoFacts facts;
        facts.Interface = r.Interface;
        facts.Device = CurrentInfoDevice(r.Interface, lists);
        // Compares only the end of the text, so the system details in front may differ between
        // machines. Only the USB line carries a version.
        EXPECT_TRUE(SystemInfoText(facts).endsWith(QStringLiteral("\r\n\r\n") + r.Line))
            << SystemInfoText(facts).toStdString();
    }
    EXPECT_EQ(CurrentUSBDeviceInfo(iUSB, lists, false, "Note: bootloader missing"),
              "USB device type: PK-U2A, ID: 0E001122, Version: 2.19, Driver type: WINUSB, "
              "Note: bootloader missing");
    // Unlike the system information, this text gives the COM device's version and port. A UDP
    // gateway is no USB device and gives an empty text below.
    EXPECT_EQ(CurrentUSBDeviceInfo(iCOM, lists, false, "x"),
              "USB device type: PK-U2A, ID: 0E00ABCD, Version: 2.13, COM port: /dev/ttyACM0, x");
    EXPECT_EQ(CurrentUSBDeviceInfo(iUDP, lists, false, "x"), "");

    // A COM device that is no CDC-class device, a slot that uses none and a USB device of type 0
    // are not named.
    lists.COMInfo[5].CDCDevice = false;
    EXPECT_FALSE(CurrentInfoDevice(iCOM, lists).Present);
    // The key and the list entry remain in place; clearing the mark alone must be enough to make
    // the device disappear.
    slot.UDPUsed = 0;
    EXPECT_FALSE(CurrentInfoDevice(iUDP, lists).Present);
    slot.Device.DType = 0;
    EXPECT_EQ(CurrentUSBDeviceInfo(iUSB, lists, false, "x"), "");

    // The globals must be put back before the test ends, because the table they point into is
    // destroyed with it. The checks above are all of the EXPECT kind, which continue after a
    // failure, so these lines are still reached.
    InstanceTable = oldTable;
    InstanceDevice = oldDevice;
    InstanceSlot = oldSlot;
}

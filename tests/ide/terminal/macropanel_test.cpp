/*
 * Checks the panel of macro tabs and buttons, and the automatic replies that use the same macros.
 * The panel draws its tabs and buttons from the project's sets, and a click either fills the
 * terminal fields or sends through the SendTermData callback. Tab order is kept in the Position of
 * each set, so dragging, saving and loading must agree on it. Reply pairs refer to macros by their
 * number in the list of defined macros, which therefore has to be indexed before the reply lists
 * are filled. Filling the lists also publishes the rules the device thread answers by.
 */
#include "device/autoreply.h"
#include "ide/terminal/macroeditor.h"
#include "ide/terminal/macropanel.h"
#include "project/macrosets.h"
#include "state/project.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MacroPanel : public ::testing::Test {
protected:
    void SetUp() override {
        InitMacroSets(Project);
        Project.Terminal.Mode = mTerminal;
        // Stands in for the real sending and notes FSendText at the moment of the call. The length
        // of Sent tells how often something was sent.
        Panel.SendTermData = [this] { Sent << Fields.FSendText; };
    }

    // Set and macro count from 1, as on the screen, while the arrays count from 0. The reference
    // points into the project, so tests change the stored macro directly.
    TMacro& Macro(int kind, int set, int macro) {
        return (*MacroSetOf(Project.Macros, kind))[set - 1].Macro[macro - 1];
    }
    // Marks both the macro and its set as used. The set's flag matters on its own, because the tab
    // colour is taken from it.
    void Define(int kind, int set, int macro, const QString& value, Tview view = vHEX, bool confirm = false) {
        TMacro& m = Macro(kind, set, macro);
        m.Value = value;
        m.Used = true;
        m.View = view;
        m.Confirmation = confirm;
        (*MacroSetOf(Project.Macros, kind))[set - 1].Used = true;
    }

    TProject Project;
    TTerminalFields Fields;
    TMacroPanel Panel{Project, Fields};
    QStringList Sent;
};

TEST_F(MacroPanel, NewProjectShowsDefaultTabsAndButtons) {
    Panel.ShowMacroSets();
    for (int p = 0; p < 10; ++p) {
        EXPECT_EQ(Panel.Tabs[p].Caption, QString("Macro Set %1").arg(p + 1));
        EXPECT_EQ(Panel.Tabs[p].Color, TMacroPanel::ColorUnused);
        // The first tab is the active one, and it alone is drawn without a colour of its own.
        EXPECT_EQ(Panel.Tabs[p].OwnColor, p != 0);
    }
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(Panel.Buttons[i].Caption, QString("M%1").arg(i + 1));
        EXPECT_FALSE(Panel.Buttons[i].Bold);
        EXPECT_EQ(Panel.Buttons[i].Hint,
                  QString("<B><p><IMG sc=\"idx:164\"> M%1<HR COLOR=\"#7B93B7\"></p></B>No data").arg(i + 1));
    }
}

TEST_F(MacroPanel, ShownSetTakesItsFlagFromItsMacrosAndHintsAreEscaped) {
    // Hints are marked-up text, so the < in the value and the & in the name have to be escaped or
    // they would be read as part of the markup.
    Define(mTerminal, 1, 2, "a<b", vChr, true);
    Macro(mTerminal, 1, 2).Name = "R&D";
    Panel.ShowMacroSets();
    EXPECT_TRUE(Panel.Buttons[1].Bold);
    EXPECT_EQ(Panel.Buttons[1].Hint,
              "<B><p><IMG sc=\"idx:163\"> R&amp;D<HR COLOR=\"#7B93B7\"></p></B>a&lt;b");
    Panel.ShowMacroSets(); // colours follow the flag of the previous showing
    EXPECT_EQ(Panel.Tabs[0].Color, TMacroPanel::ColorTermUsed);

    // The set still says Used at this point. Showing it works the flag out again from its macros,
    // and with its only used macro gone it must turn false.
    Macro(mTerminal, 1, 2).Used = false;
    Panel.ShowMacroSets();
    EXPECT_FALSE(Project.Macros.SetTermMacro[0].Used);

    Project.Terminal.Mode = mSPItest;
    // One showing is enough here, since Define has already set the flag that the colour is taken
    // from.
    Define(mSPItest, 1, 1, "01.");
    Panel.ShowMacroSets();
    EXPECT_EQ(Panel.Tabs[0].Color, TMacroPanel::ColorTestUsed);
}

TEST_F(MacroPanel, CaptionsWiderThanTheLabelAreCut) {
    // Fixed widths replace the font measurement, so the result is the same on each machine. Both
    // cut captions then measure 150 with their tilde: (29 + 1) * 5 in plain and (14 + 1) * 10 in
    // bold.
    Panel.TextWidth = [](const QString& s, bool bold) { return int(s.size()) * (bold ? 10 : 5); };
    EXPECT_EQ(Panel.FitMacroCaption(QString(29, 'a'), false), QString(29, 'a'));
    EXPECT_EQ(Panel.FitMacroCaption(QString(40, 'a'), false), QString(29, 'a') + "~");
    EXPECT_EQ(Panel.FitMacroCaption(QString(20, 'a'), true), QString(14, 'a') + "~");
}

TEST_F(MacroPanel, DraggedTabsAreStoredAsPositionsAndComeBack) {
    // Sets 2 to 4 move one tab to the left to fill the gap. Tag holds the number of the set on a
    // tab, counted from 1, and Position holds the tab of a set, counted from 0.
    Panel.MoveTab(0, 3); // set 1 now on the fourth tab
    EXPECT_EQ(Panel.Tabs[3].Tag, 1);
    EXPECT_EQ(Panel.Tabs[0].Tag, 2);
    EXPECT_EQ(Project.Macros.SetTermMacro[0].Position, 3);
    EXPECT_EQ(Project.Macros.SetTermMacro[1].Position, 0);
    EXPECT_EQ(Panel.ActiveTab, 3); // the shown set stays shown

    // The order has to survive in the saved text alone, so a second project and a new panel
    // rebuild the tabs from the loaded positions.
    TProject other;
    ASSERT_TRUE(LoadMacroSets(other, SaveMacroSets(Project)));
    TTerminalFields fields;
    TMacroPanel panel(other, fields);
    panel.TabTagsFromPositions(mTerminal);
    for (int p = 0; p < 10; ++p)
        EXPECT_EQ(panel.Tabs[p].Tag, Panel.Tabs[p].Tag);

    // Positions held twice still give every tab a set of its own.
    other.Macros.SetTermMacro[4].Position = 0;
    panel.TabTagsFromPositions(mTerminal);
    // Indexed by Tag, which runs from 1 to 10, so slot 0 is unused. A tag found twice would mean
    // that another set had no tab and could not be reached.
    std::array<int, 11> seen{};
    for (const TMacroTab& t : panel.Tabs)
        ++seen[t.Tag];
    for (int s = 1; s <= 10; ++s)
        EXPECT_EQ(seen[s], 1);
}

// Ctrl reverses the check box for one click: a macro is sent when exactly one of the two is on.
// FSendText is filled in both cases, so only Sent and the entry field tell them apart.
TEST_F(MacroPanel, ClickPutsIntoTheFieldOrSendsByCheckBoxAndCtrl) {
    Define(mTerminal, 1, 1, "hello", vChr);
    const struct {
        bool directly, ctrl, sent;
    } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, true}};
    for (const auto& c : cases) {
        Sent.clear();
        // Without this the "hello" of an earlier row could pass for the result of the current one.
        Fields.ComboBoxTermSend.Text.clear();
        Project.Terminal.MacroDirectly = c.directly;
        Panel.FMacroCtrlClick = c.ctrl;
        EXPECT_TRUE(Panel.ButtonTermMacroClick(1));
        EXPECT_EQ(Sent.size(), c.sent ? 1 : 0);
        EXPECT_EQ(Fields.ComboBoxTermSend.Text, c.sent ? "" : "hello");
        EXPECT_EQ(Fields.FSendText, "hello");
    }
}

TEST_F(MacroPanel, ConfirmationAnsweredNoChangesNothing) {
    Define(mTerminal, 1, 1, "hello", vChr, true);
    Project.Terminal.MacroDirectly = true;
    // The recorder answers the question with 7, which counts as No here. The click still returns
    // true, because a refused confirmation is a normal end and not a failure.
    TMessageRecorder rec(7);
    EXPECT_TRUE(Panel.ButtonTermMacroClick(1));
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Text, "Are you sure to use macro: M1");
    EXPECT_EQ(rec.Messages[0].TitleMsg, mtConfirmation);
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_TRUE(Fields.FSendText.isEmpty());
}

// Debug mode blocks only the direct sending, with a message and a false result. Putting the macro
// into the entry field still works, but sending from there stays disabled.
TEST_F(MacroPanel, DebugModeRefusesDirectTerminalSends) {
    Define(mTerminal, 1, 1, "hello", vChr);
    Project.FDebug = true;
    Project.Terminal.MacroDirectly = true;
    TMessageRecorder rec;
    EXPECT_FALSE(Panel.ButtonTermMacroClick(1));
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Text, "Terminal can not send data in Debug mode.");
    EXPECT_TRUE(Sent.isEmpty());
    Project.Terminal.MacroDirectly = false;
    Panel.ButtonTermMacroClick(1);
    EXPECT_EQ(Fields.ComboBoxTermSend.Text, "hello");
    EXPECT_FALSE(Fields.SendEnabled);
}

TEST_F(MacroPanel, SpiMacrosAreShownInTheFieldsBaseAndSentInHex) {
    Project.Terminal.Mode = mSPItest;
    Define(mSPItest, 1, 1, "010.255.", vDEC);
    // The macro is stored in decimal and the field shows hex, so 010.255. has to be converted to
    // 0A.FF. before it is shown.
    Project.Terminal.EditDataSPI = vHEX;
    Panel.ButtonTermMacroClick(1);
    EXPECT_EQ(Fields.ComboBoxTermSend.Text, "0A.FF.");
    Project.Terminal.MacroDirectly = true;
    Panel.ButtonTermMacroClick(1);
    EXPECT_EQ(Sent, QStringList{"0A.FF."});

    // A stored text that does not convert is not sent.
    Macro(mSPItest, 1, 1).Value = "999.";
    TMessageRecorder rec;
    Panel.ButtonTermMacroClick(1);
    EXPECT_EQ(Sent.size(), 1);
    EXPECT_EQ(rec.Messages.size(), 1u);
}

TEST_F(MacroPanel, KroMacroSentWithALockedAddressUsesTheLockedOne) {
    Project.Terminal.Mode = mKROTest;
    // The four bytes are NADR 0001, PNUM 6 and PCMD 1. With the address locked, 0203 takes the
    // place of the first two, which gives 02.03.06.01. in hex.
    Define(mKROTest, 1, 1, "000.001.006.001.", vDEC);
    Project.Terminal.LockNAdr = true;
    Fields.EditTermNAdr = {"0203", true};
    Project.Terminal.MacroDirectly = true;
    Panel.ButtonTermMacroClick(1);
    EXPECT_EQ(Sent, QStringList{"02.03.06.01."});

    // Without direct sending the macro is split into the fields. The locked NADR keeps its text,
    // and PNUM and PCMD are taken from the macro.
    Project.Terminal.MacroDirectly = false;
    Panel.ButtonTermMacroClick(1);
    EXPECT_EQ(Fields.EditTermNAdr.Text, "0203");
    EXPECT_EQ(Fields.EditTermPNum.Text, "06");
    EXPECT_EQ(Fields.EditTermPCmd.Text, "01");
}

TEST_F(MacroPanel, ClearingAChosenMacroResetsItsReplyPair) {
    Define(mTerminal, 1, 1, "a", vChr);
    Define(mTerminal, 2, 5, "b", vChr);
    // The value 2 is a place in the list of defined macros, where 0 is the first entry, "none", 1
    // is M1 of set 1 and 2 is M5 of set 2. The receive lists begin with the second pair, so
    // ReciveMacro[1] appears in ComboBoxTermRxM[0].
    Project.Terminal.RxTxMacro.ReciveMacro[1] = 2;
    Project.Terminal.RxTxMacro.TransmitMacro[0] = 2;
    Project.Terminal.RxTxMacro.Used[1] = true;
    // The numbers have to be assigned before the lists are filled, as the lists look up the chosen
    // macros by them.
    IndexDefinedMacros(Project.Macros);
    Panel.CheckBoxMRxTx[1] = true;
    Panel.FillReplyMacroLists();
    EXPECT_TRUE(Project.Terminal.RxTxMacro.Used[1]);
    EXPECT_EQ(Panel.ComboBoxTermRxM[0].Items, (QStringList{"none", "Macro Set 1 : M1", "Macro Set 2 : M5"}));
    EXPECT_EQ(Panel.ComboBoxTermRxM[0].ItemIndex, 2);
    EXPECT_EQ(Panel.ComboBoxTermRxM[0].Hint, "b");
    EXPECT_EQ(Panel.ComboBoxTermTxM[0].Items.first(), "Data to send entry field");

    TMessageRecorder rec(1);
    // The popup call fixes which tab the following action works on. Tab 1 holds set 2, the set
    // that the reply pair uses.
    Panel.PageControlMacrosContextPopup(1);
    Panel.ActionMacroPopupClearExecute();
    EXPECT_EQ(rec.Messages.back().Text, "Clear Macro Set: Macro Set 2?");
    EXPECT_EQ(Panel.ComboBoxTermRxM[0].ItemIndex, 0);
    EXPECT_EQ(Panel.ComboBoxTermTxM[0].ItemIndex, 0);
    EXPECT_FALSE(Panel.CheckBoxMRxTx[1]);
    // The unchecked box is the pair's state: it is saved and the device thread no longer uses it,
    // or a later received macro would make it reply behind an empty box.
    EXPECT_FALSE(Project.Terminal.RxTxMacro.Used[1]);
    EXPECT_FALSE(PublishedAutoReplyRules().Used[1]);
    EXPECT_TRUE(Project.FModifi);
    // The other sets and all positions stay.
    EXPECT_TRUE(Macro(mTerminal, 1, 1).Used);
    EXPECT_EQ(Project.Macros.SetTermMacro[1].Position, 1);
}

// The device thread answers by the rules last published: an edited or cleared macro must reach them,
// or replies keep sending the old text.
TEST_F(MacroPanel, EditedAndClearedReplyMacrosReachTheDeviceThreadsRules) {
    Define(mTerminal, 1, 1, "pong", vChr);
    Project.Terminal.AutoReply = true;
    Project.Terminal.RxTxMacro.Used[0] = true;
    Project.Terminal.RxTxMacro.TransmitMacro[0] = 1;
    // Index first, then fill: the fill publishes the rules, and it needs the numbers to find the
    // text "pong" for macro 1. The first pair has no received macro to wait for, so it answers
    // whatever text comes in.
    IndexDefinedMacros(Project.Macros);
    Panel.FillReplyMacroLists();
    EXPECT_EQ(MatchAutoReply(PublishedAutoReplyRules(), "any").Text, "pong");

    // The macro editor's OK stores the macro; the pane then refills the lists.
    TMacroEditor editor(Project, &Panel, Fields);
    ASSERT_TRUE(editor.EditMacro(1, 1));
    editor.EditMacroData = "PONG2";
    ASSERT_TRUE(editor.ButtonOKClick());
    editor.Store();
    Panel.FillReplyMacroLists();
    EXPECT_EQ(MatchAutoReply(PublishedAutoReplyRules(), "any").Text, "PONG2");

    TMessageRecorder yes(1);
    Panel.PageControlMacrosContextPopup(0);
    Panel.ActionMacroPopupClearExecute();
    const TAutoReplyMatch cleared = MatchAutoReply(PublishedAutoReplyRules(), "any");
    EXPECT_TRUE(cleared.DataField); // the pair now sends the data field
    EXPECT_TRUE(cleared.Text.isEmpty());
    // The published rules outlive this test, so they are emptied here to keep later tests in the
    // same process from matching them.
    PublishAutoReplyRules(TAutoReplyRules{});
}

// After Attach the project calls the panel around saving and loading. Saving copies the entry
// field's list into the history and leaves the unused places empty. Loading skips empty places, so
// "x", "", "y" becomes a list of two, and it also restores the tab order and the reply check
// boxes.
TEST_F(MacroPanel, ProjectLoadAndSaveGoThroughThePanel) {
    Panel.Attach();
    Fields.ComboBoxTermSend.Items = {"one", "two"};
    Project.OnMacrosSaving();
    EXPECT_EQ(Project.Macros.HistoryTermSend[1], "two");
    EXPECT_TRUE(Project.Macros.HistoryTermSend[2].isEmpty());

    Project.Macros.HistoryTermSend = {"x", "", "y"};
    Project.Macros.SetTermMacro[0].Position = 1;
    Project.Macros.SetTermMacro[1].Position = 0;
    Project.Terminal.RxTxMacro.Used = {true, true, false, true};
    Project.OnMacrosLoaded();
    EXPECT_EQ(Fields.ComboBoxTermSend.Items, (QStringList{"x", "y"}));
    EXPECT_EQ(Panel.Tabs[0].Tag, 2);
    EXPECT_EQ(Panel.CheckBoxMRxTx, Project.Terminal.RxTxMacro.Used);
}

TEST_F(MacroPanel, ProjectFileKeepsTabOrderAndHistoryThroughThePanel) {
    QTemporaryDir dir;
    QByteArray bytes = ReadFileBytes(TestDataPath("project/roundtrip.orvaprj"));
    // The stored project names its folder by a marker, which is replaced so that its paths lead
    // into the temporary folder.
    bytes.replace("@DIR@", dir.path().toUtf8());
    const QString file = dir.filePath("p.orvaprj");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing writes out buffered data, which has to be on disk before the project is loaded from
    // that path.
    out.close();

    TMessageRecorder rec;
    Panel.Attach();
    ASSERT_TRUE(Project.LoadFilePrj(file));
    ASSERT_EQ(Project.Terminal.Mode, mKROTest);
    EXPECT_EQ(Fields.ComboBoxTermSend.Items, QStringList{"0001.02.003.    0A."});
    EXPECT_EQ(Panel.Buttons[4].Caption, "M5");
    Panel.PageControlMacrosChange(9);
    EXPECT_EQ(Panel.Buttons[4].Caption, "LED");
    EXPECT_TRUE(Panel.Buttons[4].Bold);

    // Moving the last tab to the front gives set 10 position 0 and pushes set 1 to position 1.
    // Only the KRO sets move, so the terminal sets must come back equal to those in memory.
    Panel.MoveTab(9, 0);
    Fields.ComboBoxTermSend.Items = QStringList{"new"};
    ASSERT_TRUE(Project.SaveFilePrj(file, true, false));

    // A separate project without a panel reads the file, so the values checked below come from the
    // disk and not from memory.
    TProject reopened;
    ASSERT_TRUE(reopened.LoadFilePrj(file));
    EXPECT_EQ(reopened.Macros.SetKROMacro[9].Position, 0);
    EXPECT_EQ(reopened.Macros.SetKROMacro[0].Position, 1);
    EXPECT_EQ(reopened.Macros.HistoryKROSend[0], "new");
    EXPECT_TRUE(reopened.Macros.HistoryKROSend[1].isEmpty());
    EXPECT_EQ(reopened.Macros.SetTermMacro, Project.Macros.SetTermMacro);
}

TEST_F(MacroPanel, RenameGoesThroughTheDialog) {
    // The dialog receives the current name by reference, changes it in place and returns true to
    // accept it.
    Panel.RenameDialog = [](QString& name) {
        EXPECT_EQ(name, "Macro Set 3");
        name = "Sensors";
        return true;
    };
    // Opening the menu on the third tab selects set 3 for the rename, and that tab is the active
    // one afterwards.
    Panel.PageControlMacrosContextPopup(2);
    Panel.ActionMacroPopupRenameExecute();
    EXPECT_EQ(Project.Macros.SetTermMacro[2].Name, "Sensors");
    EXPECT_EQ(Panel.Tabs[2].Caption, "Sensors");
    EXPECT_EQ(Panel.ActiveTab, 2);
}

} // namespace

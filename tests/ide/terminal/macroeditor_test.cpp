/*
 * Drives the macro editor without a window, from typed keys to the macro stored in the project.
 * EditMacro loads a macro by set and number, both counted from 1, and the terminal mode decides
 * which kind of set is meant. A key passes DataKeyPress first, and DataChanged then formats the
 * text and moves the caret. ButtonOKClick only checks the data, so Store has to follow it before
 * the project changes. The editor, the panel and the tests share one project and one set of
 * terminal fields.
 */
#include "ide/terminal/macroeditor.h"
#include "ide/terminal/macropanel.h"
#include "project/macrosets.h"
#include "state/project.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

class MacroEditor : public ::testing::Test {
protected:
    void SetUp() override { InitMacroSets(Project); }

    // Types the keys one by one as the data field would: each key the filter keeps is inserted at
    // the caret and the change formatted.
    QString Type(const QString& keys) {
        for (const QChar key : keys) {
            // A refused key changes neither text nor caret, so "1g2" ends as the byte "12.".
            if (!Editor.DataKeyPress(key))
                continue;
            QString text = Editor.EditMacroData;
            text.insert(Editor.Caret, key);
            // The caret is passed as it stands behind the new character. DataChanged moves
            // Editor.Caret past a dot it adds, and the next key relies on that: after "12" the
            // text is "12." with the caret at 3, so a following 3 starts the second byte.
            Editor.DataChanged(text, Editor.Caret + 1);
        }
        return Editor.EditMacroData;
    }

    // Members are constructed in this order, and the panel and the editor take the project and the
    // fields in their constructors, so those two must come first.
    TProject Project;
    TTerminalFields Fields;
    TMacroPanel Panel{Project, Fields};
    TMacroEditor Editor{Project, &Panel, Fields};
};

// Two hex digits complete a byte by themselves, while a typed dot closes a shorter one and pads
// it, as "5." becomes "05.". A decimal value above 255 is lowered to 255. A dot typed right after
// a finished byte adds nothing, so "12.." stays "12.".
TEST_F(MacroEditor, TypingFormatsTheDottedBytes) {
    Project.Terminal.Mode = mSPItest;
    const struct {
        bool hex;
        const char* keys;
        const char* shown;
    } cases[] = {
        {true, "12", "12."},    {true, "5.", "05."},      {false, "300", "255."}, {false, "7.", "007."},
        {false, "12.", "012."}, {true, "1234", "12.34."}, {true, "1g2", "12."},   {false, "1a.", "001."},
        {true, "ab", "AB."},    {true, "12..", "12."},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Editor.EditMacro(1, 1));
        // The base is set after EditMacro because EditMacro takes it from the macro's view and
        // would overwrite an earlier value.
        Editor.BaseHex = c.hex;
        Editor.EditMacroData.clear();
        Editor.Caret = 0;
        EXPECT_EQ(Type(c.keys).toStdString(), c.shown) << c.keys;
    }
}

// The caret after a change: behind what was inserted, back to 0 behind a leading ".", and one back
// when it stands right after "..".
TEST(TypedDataText, CaretFixes) {
    // Characters added by the formatting push the caret along: "AB.5." becomes "AB.05.", so a
    // caret at 5 moves to 6.
    const struct {
        const char* text;
        int caret;
        bool hex;
        const char* shown;
        int expected;
    } cases[] = {
        {"AB..CD.", 4, true, "AB..CD.", 3}, {"AB..CD.", 3, true, "AB..CD.", 3},
        {"001..002.", 5, false, "001..002.", 4}, {".1", 1, true, ".1", 0},
        {"12", 2, true, "12.", 3},          {"AB.5.", 5, true, "AB.05.", 6},
    };
    for (const auto& c : cases) {
        const TEditedText r = FormatTypedDataText(c.text, c.caret, c.hex);
        EXPECT_EQ(r.Text.toStdString(), c.shown) << c.text << " " << c.caret;
        EXPECT_EQ(r.Caret, c.expected) << c.text << " " << c.caret;
    }
}

// The macro editor steps the caret back when the characters before and at it are both dots.
TEST(TypedDataText, EditorCaretStepsBackBetweenTwoDots) {
    // With "AB..CD." the dots are at 2 and 3. Caret 3 lies between them and goes to 2, while caret
    // 4 has C behind it and stays, although the default rule of the test above moves it to 3.
    const struct {
        const char* text;
        int caret;
        int expected;
    } cases[] = {{"AB..CD.", 3, 2}, {"AB..CD.", 4, 4}, {"AB..CD.", 2, 2}, {"..", 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatTypedDataText(c.text, c.caret, true, TDotCaret::BetweenDots).Caret, c.expected)
            << c.text << " " << c.caret;
}

// After a backspace the next change is left unformatted. Otherwise deleting the dot of "12." would
// leave "12", which the formatting would complete to "12." again, and the user could not delete
// past it.
TEST_F(MacroEditor, BackspaceSkipsOneFormatting) {
    Project.Terminal.Mode = mSPItest;
    Editor.EditMacro(1, 1);
    Type("12");
    ASSERT_TRUE(Editor.DataKeyPress('\b'));
    Editor.DataChanged("12", 2);
    EXPECT_EQ(Editor.EditMacroData, "12");
}

TEST_F(MacroEditor, OkChecksAndStoresTheCanonicalText) {
    Project.Terminal.Mode = mSPItest;
    ASSERT_TRUE(Editor.EditMacro(2, 5));
    EXPECT_TRUE(Editor.BaseHex);
    // 210 characters hold 70 hex bytes of three characters each, dot included. In decimal a byte
    // takes four, which gives the 280 expected further down.
    EXPECT_EQ(Editor.MaxLength, 210);
    Editor.EditMacroName = "Read";
    Editor.EditMacroData = "1.a";
    ASSERT_TRUE(Editor.ButtonOKClick());
    Editor.Store();
    const TMacro& m = Project.Macros.SetSPIMacro[1].Macro[4];
    EXPECT_EQ(m.Value, "01.0A.");
    EXPECT_EQ(m.View, vHEX);
    EXPECT_TRUE(m.Used);
    EXPECT_TRUE(Project.FModifi);

    // A bad piece keeps the dialog open with the piece selected.
    TMessageRecorder rec;
    // The selection covers the bad piece alone: 1FF starts behind "01." at index 3 and is three
    // characters long. The field keeps the typed text, although a failed parse cuts its own text
    // down to that piece.
    Editor.EditMacroData = "01.1FF.02";
    EXPECT_FALSE(Editor.ButtonOKClick());
    EXPECT_EQ(rec.Messages.at(0).Text, "Incorrect hex number.");
    EXPECT_EQ(Editor.SelStart, 3);
    EXPECT_EQ(Editor.SelLength, 3);
    EXPECT_EQ(Editor.EditMacroData, "01.1FF.02");
}

// Empty data passes the check and is stored as a macro that is not Used, so the button loses its
// bold face and its hint says that there is no data.
TEST_F(MacroEditor, EmptyDataStoresAMacroWithoutData) {
    Project.Terminal.Mode = mKROTest;
    Editor.EditMacro(1, 3);
    Editor.EditMacroData.clear();
    EXPECT_TRUE(Editor.ButtonOKClick());
    Editor.Store();
    EXPECT_FALSE(Project.Macros.SetKROMacro[0].Macro[2].Used);
    EXPECT_FALSE(Panel.Buttons[2].Bold);
    EXPECT_TRUE(Panel.Buttons[2].Hint.endsWith("No data"));
}

// Switching the base converts the text, sets the limit for the new base and puts the caret at the
// end, here 6 for "0A.FF.".
TEST_F(MacroEditor, BaseButtonConvertsAndSetsTheLimit) {
    Project.Terminal.Mode = mSPItest;
    Project.Macros.SetSPIMacro[0].Macro[0] = {"M1", "010.255.", true, false, vDEC};
    Editor.EditMacro(1, 1);
    EXPECT_FALSE(Editor.BaseHex);
    EXPECT_EQ(Editor.MaxLength, 280);
    ASSERT_TRUE(Editor.ButtonBaseClick());
    EXPECT_TRUE(Editor.BaseHex);
    EXPECT_EQ(Editor.EditMacroData, "0A.FF.");
    EXPECT_EQ(Editor.MaxLength, 210);
    EXPECT_EQ(Editor.Caret, 6);

    // In KRO mode the decimal limit of 256 is 64 bytes of four characters. The second click fails
    // because 300 is no byte, and then text and base both stay as they were, with the three digits
    // selected.
    Project.Terminal.Mode = mKROTest;
    Editor.EditMacro(1, 1);
    Editor.EditMacroData = "0A.";
    ASSERT_TRUE(Editor.ButtonBaseClick());
    EXPECT_EQ(Editor.MaxLength, 256);
    Editor.EditMacroData = "300.";
    TMessageRecorder rec;
    EXPECT_FALSE(Editor.ButtonBaseClick());
    EXPECT_EQ(Editor.EditMacroData, "300.");
    EXPECT_FALSE(Editor.BaseHex);
    EXPECT_EQ(Editor.SelLength, 3);
}

// The copied text starts with the header built from the fields. NADR 1 fills two bytes, so the
// decimal result begins with 000.001, followed by PNUM, PCMD and the data. The editor's base
// decides how it is written, not the base of the fields.
TEST_F(MacroEditor, TxDataCopiesTheRequestWithItsHeader) {
    Project.Terminal.Mode = mKROTest;
    Project.Terminal.EditDataKRO = vHEX;
    Fields.EditTermNAdr = {"1", true};
    Fields.EditTermPNum = {"2", true};
    Fields.EditTermPCmd = {"3", true};
    Fields.ComboBoxTermSend.Text = "0A.";
    Editor.EditMacro(1, 1);
    Editor.BaseHex = false;
    Editor.ButtonTxDataClick();
    EXPECT_EQ(Editor.EditMacroData, "000.001.002.003.010.");
    Editor.BaseHex = true;
    Editor.ButtonTxDataClick();
    EXPECT_EQ(Editor.EditMacroData, "00.01.02.03.0A.");

    Project.Terminal.Mode = mSPItest;
    Project.Terminal.EditDataSPI = vDEC;
    Fields.ComboBoxTermSend.Text = "999.";
    Editor.EditMacro(1, 1);
    Editor.EditMacroData = "keep";
    TMessageRecorder rec;
    Editor.ButtonTxDataClick();
    EXPECT_EQ(Editor.EditMacroData, "keep"); // a text that does not convert is not copied
}

TEST_F(MacroEditor, TerminalKindKeepsTextAndFollowsTheTerminalLimit) {
    Project.Terminal.Mode = mTerminal;
    // The limit is read straight after EditMacro, so its input has to be in place before that
    // call.
    Editor.LimitInput = {false, 0, false, 8, true};
    Editor.EditMacro(1, 1);
    EXPECT_FALSE(Editor.BaseVisible);
    EXPECT_EQ(Editor.MaxLength, 64);
    EXPECT_TRUE(Editor.DataKeyPress('x'));
    // The limit depends on the text and is worked out again on each change: it was 64 for the
    // empty field and is 69 with #013 and $0A in it.
    Editor.DataChanged("ab#013$0A", 9);
    EXPECT_EQ(Editor.EditMacroData, "ab#013$0A");
    EXPECT_EQ(Editor.MaxLength, 69);
    EXPECT_TRUE(Editor.ButtonOKClick());

    // Of these rows only the one with 13 returns the third argument, 99, unchanged. The others get
    // a limit of their own, and the two with long runs of # show that the text counts as well.
    const struct {
        TTermDataLimitInput in;
        const char* text;
        int limit;
    } cases[] = {
        {{true, 3, false, 0, false}, "", 41},
        {{true, 3, true, 0, false}, "", 46},
        {{true, 1, true, 0, false}, "", 70},
        {{false, 0, false, 1, false}, "", 41},
        {{false, 0, false, 13, false}, "", 99},
        {{false, 0, false, 0, true}, "##################################################", 164},
        {{true, 1, true, 0, true},
         "##########################################################################",
         280},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalDataLimit(c.in, c.text, 99), c.limit) << c.text;
}

// Clearing puts back the default name, made from the macro's number (M7 for macro 7), and removes
// the confirmation along with the data.
TEST_F(MacroEditor, ClearAndRename) {
    Project.Terminal.Mode = mTerminal;
    Editor.EditMacro(1, 7);
    Editor.EditMacroName = "x";
    Editor.CheckBoxConfirm = true;
    Editor.EditMacroData = "y";
    Editor.ButtonClearClick();
    EXPECT_EQ(Editor.EditMacroName, "M7");
    EXPECT_FALSE(Editor.CheckBoxConfirm);
    EXPECT_TRUE(Editor.EditMacroData.isEmpty());

    Editor.RenameMacroSet("Set");
    // A new set name is cut to 100 characters, so 20 of these 120 are dropped.
    Editor.EditNameMacros = QString(120, 'a');
    EXPECT_EQ(Editor.RenamedName().size(), 100);
}

} // namespace

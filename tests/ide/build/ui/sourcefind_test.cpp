#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcefind.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct FindFixture : ::testing::Test {
    TSourceEditor Editor;
    TSourceFindDialog Find;
    FindFixture() { Editor.setText("int Led;\nvoid led(void) {\n    led = LED;\n}\n"); }
    ~FindFixture() override { Find.close(); }
    int CaretLine() {
        int line = 0, index = 0;
        Editor.getCursorPosition(&line, &index);
        return line;
    }
};

// Find Next goes from the caret to the next place and round the end; the case and whole-word
// choices narrow it; a text that is not there says so.
TEST_F(FindFixture, FindNextGoesRoundTheEndAndFollowsTheChoices) {
    Editor.setCursorPosition(1, 0);
    Find.Start(&Editor, TSourceFindDialog::fmFind);
    Find.EditFind->setText("led");
    const struct {
        bool Case, Word;
        int Line;
        const char* Selected;
    } steps[] = {
        {false, false, 1, "led"}, {false, false, 2, "led"}, {false, false, 2, "LED"},
        {false, false, 0, "Led"}, {true, false, 1, "led"},  {true, true, 2, "led"},
    };
    for (const auto& s : steps) {
        Find.CheckCase->setChecked(s.Case);
        Find.CheckWord->setChecked(s.Word);
        ASSERT_TRUE(Find.FindNext());
        EXPECT_EQ(CaretLine(), s.Line);
        EXPECT_EQ(Editor.selectedText(), s.Selected);
    }
    Find.EditFind->setText("blink");
    EXPECT_FALSE(Find.FindNext());
    EXPECT_EQ(Find.LabelStatus->text(), "\"blink\" not found.");
}

// Replace takes the found text and finds the next; Replace All replaces every place in one step
// that a single Undo takes back, also when the new text holds the old one.
TEST_F(FindFixture, ReplaceAndReplaceAllAreOneUndoableStep) {
    const QString original = Editor.text();
    Find.Start(&Editor, TSourceFindDialog::fmReplace);
    EXPECT_TRUE(Find.EditReplace->isVisible());
    Find.EditFind->setText("led");
    Find.EditReplace->setText("ledRed");
    ASSERT_TRUE(Find.ReplaceNext()); // finds the first
    ASSERT_TRUE(Find.ReplaceNext()); // replaces it, finds the next
    EXPECT_TRUE(Editor.text().startsWith("int ledRed;")) << Editor.text().toStdString();
    Editor.undo();
    EXPECT_EQ(Editor.text(), original);

    Editor.setCursorPosition(2, 0);
    EXPECT_EQ(Find.ReplaceAll(), 4);
    EXPECT_EQ(Editor.text(), "int ledRed;\nvoid ledRed(void) {\n    ledRed = ledRed;\n}\n");
    Editor.undo();
    EXPECT_EQ(Editor.text(), original);

    // A read-only source is not changed.
    Editor.setReadOnly(true);
    EXPECT_EQ(Find.ReplaceAll(), 0);
    EXPECT_EQ(Editor.text(), original);
}

// Incremental Find searches from where it started as each character is typed; emptying the text
// puts the caret back there.
TEST_F(FindFixture, IncrementalFindSearchesAsTheTextIsTyped) {
    Editor.setCursorPosition(1, 0);
    Find.Start(&Editor, TSourceFindDialog::fmIncremental);
    EXPECT_FALSE(Find.EditReplace->isVisible());
    QTest::keyClicks(Find.EditFind, "LE");
    EXPECT_EQ(CaretLine(), 1);
    EXPECT_EQ(Editor.selectedText(), "le");
    Find.CheckCase->setChecked(true);
    QTest::keyClicks(Find.EditFind, "D");
    EXPECT_EQ(CaretLine(), 2);
    EXPECT_EQ(Editor.selectedText(), "LED");
    QTest::keyClick(Find.EditFind, Qt::Key_Backspace);
    QTest::keyClick(Find.EditFind, Qt::Key_Backspace);
    QTest::keyClick(Find.EditFind, Qt::Key_Backspace);
    EXPECT_EQ(CaretLine(), 1);
    EXPECT_FALSE(Editor.hasSelectedText());
}

// Enter finds the next place, from the text field and from any button that has the focus; it
// never closes the dialog.
TEST_F(FindFixture, EnterFindsTheNextPlaceAndKeepsTheDialogOpen) {
    Editor.setCursorPosition(1, 0);
    Find.Start(&Editor, TSourceFindDialog::fmReplace);
    Find.show();
    Find.EditFind->setText("led");
    QTest::keyClick(Find.EditFind, Qt::Key_Return);
    EXPECT_TRUE(Find.isVisible());
    EXPECT_EQ(CaretLine(), 1);
    EXPECT_EQ(Editor.selectedText(), "led");
    for (QPushButton* b : Find.findChildren<QPushButton*>()) {
        if (b->text() == "Find Next")
            continue;
        SCOPED_TRACE(b->text().toStdString());
        const QString before = Editor.text();
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Return);
        EXPECT_TRUE(Find.isVisible());
        EXPECT_EQ(Editor.text(), before);
    }
    EXPECT_EQ(CaretLine(), 0); // three more Find Next: line 2 twice, then round to line 0
}

} // namespace

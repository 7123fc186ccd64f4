/*
 * Tests the decisions behind a message box without opening a window. MessageShown looks at the
 * setting for a kind of message and, when the box is to be skipped, supplies the result in its
 * place. After an answer, MessageApplyCheck uses the tick box to change that setting or the
 * result. Both work on the value that MessageSetting gives from one TSetupIDE, so a change shows
 * in its fields. The remaining tests cover buttons, layout and the text for copying.
 */
#include "common/messagebox.h"
#include "state/setupide.h"

#include <gtest/gtest.h>

TEST(MessageBox, ButtonSets) {
    struct Row {
        TButtonType set;
        std::array<const char*, 3> captions;
        bool esc;
        int focus;
        const char* text;
    };
    // Sets that differ only in the order of their names have the same captions and differ in
    // focus, which counts from 1: cbOKCancel starts on Cancel, cbCancelOK on OK. Escape closes
    // every set here except the two with just Yes and No. The text has no ampersands, and for
    // cbCopyOK it lists the buttons in the opposite order to the captions.
    const Row rows[] = {
        {cbOK, {"OK", "", ""}, true, 1, "OK"},
        {cbOKCancel, {"OK", "Cancel", ""}, true, 2, "OK  Cancel"},
        {cbCancelOK, {"OK", "Cancel", ""}, true, 1, "OK  Cancel"},
        {cbYesNo, {"&Yes", "&No", ""}, false, 2, "Yes  No"},
        {cbNoYes, {"&Yes", "&No", ""}, false, 1, "Yes  No"},
        {cbYesNoCancel, {"&Yes", "&No", "Cancel"}, true, 3, "Yes No Cancel"},
        {cbCancelNoYes, {"&Yes", "&No", "Cancel"}, true, 1, "Yes No Cancel"},
        {cbClose, {"&Close", "", ""}, true, 1, "Close"},
        {cbCopyOK, {"OK", "Copy", ""}, true, 1, "Copy  OK"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.set));
        const TMessageButtons b = MessageButtons(r.set);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(b.Captions[i], QString::fromLatin1(r.captions[i]));
        EXPECT_EQ(b.CloseESC, r.esc);
        EXPECT_EQ(b.Focus, r.focus);
        EXPECT_EQ(b.ButtonText, QString::fromLatin1(r.text));
        EXPECT_EQ(b.CopyButton, r.set == cbCopyOK);
    }
}

TEST(MessageBox, KindsShownOrSkippedBySetting) {
    TSetupIDE s;
    int result = -1;
    s.MissingFile = false;
    EXPECT_FALSE(MessageShown(2, s.MessageSetting(2), result));
    // A skipped box answers as if the first button had been pressed.
    EXPECT_EQ(result, 1);
    s.MissingFile = true;
    EXPECT_TRUE(MessageShown(2, s.MessageSetting(2), result));
    // This setting works the other way round: true means save without asking, so the box is
    // skipped.
    s.AutoSave = true;
    EXPECT_FALSE(MessageShown(1, s.MessageSetting(1), result));
    EXPECT_EQ(result, 1);
    s.AutoSave = false;
    EXPECT_TRUE(MessageShown(1, s.MessageSetting(1), result));
    s.WarningUpload = false;
    EXPECT_FALSE(MessageShown(9, s.MessageSetting(9), result));
    EXPECT_TRUE(MessageShown(7, s.MessageSetting(7), result));
    EXPECT_TRUE(MessageShown(0, s.MessageSetting(0), result));
    // This kind is not shown and gives 0 rather than 1.
    EXPECT_FALSE(MessageShown(10, s.MessageSetting(10), result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(MessageCheckCaption(2), "Do not show this message again");
    EXPECT_EQ(MessageCheckCaption(5), "Do not show this message again");
    EXPECT_EQ(MessageCheckCaption(6), "Do not ask me again");
    EXPECT_TRUE(MessageCheckCaption(0).isEmpty());
}

TEST(MessageBox, TickedBoxWritesSettingOnlyForTheFirstButton) {
    TSetupIDE s;
    // Button2, Escape (no button) and Cancel of Yes/No/Cancel leave the setting alone.
    EXPECT_EQ(MessageApplyCheck(6, true, 7, 2, cbYesNo, s.MessageSetting(6)), 7);
    EXPECT_TRUE(s.WarningErase);
    EXPECT_EQ(MessageApplyCheck(6, true, 2, 0, cbOKCancel, s.MessageSetting(6)), 2);
    EXPECT_TRUE(s.WarningErase);
    EXPECT_EQ(MessageApplyCheck(6, true, 2, 3, cbYesNoCancel, s.MessageSetting(6)), 2);
    EXPECT_TRUE(s.WarningErase);
    // The first button without the tick changes nothing either; both are needed.
    EXPECT_EQ(MessageApplyCheck(6, false, 1, 1, cbYesNo, s.MessageSetting(6)), 1);
    EXPECT_TRUE(s.WarningErase);
    EXPECT_EQ(MessageApplyCheck(6, true, 1, 1, cbYesNo, s.MessageSetting(6)), 1);
    EXPECT_FALSE(s.WarningErase);
    EXPECT_EQ(MessageApplyCheck(1, true, 1, 1, cbYesNo, s.MessageSetting(1)), 1);
    // For kind 1 the tick turns the setting on, since AutoSave is what suppresses the question.
    EXPECT_TRUE(s.AutoSave);
    // Kind 7 has no setting: the tick changes the result.
    EXPECT_EQ(MessageApplyCheck(7, true, 1, 1, cbYesNo, s.MessageSetting(7)), 14);
    EXPECT_EQ(MessageApplyCheck(7, true, 7, 2, cbYesNo, s.MessageSetting(7)), 13);
    EXPECT_EQ(MessageApplyCheck(7, true, 2, 0, cbYesNoCancel, s.MessageSetting(7)), 13);
    EXPECT_EQ(MessageApplyCheck(7, false, 7, 2, cbYesNo, s.MessageSetting(7)), 7);
}

TEST(MessageBox, GeometryMeasuresFirstFourLines) {
    // Stands in for font measuring with 7 pixels a character, so the expected sizes can be worked
    // out by hand.
    const auto width = [](const QString& line) { return int(line.size()) * 7; };
    // Six lines: the long fifth line does not widen the box.
    const QStringList lines{"ab", "abcdef", "abc", "a", QString(80, 'x'), "y"};
    TMessageGeometry g = MessageGeometry(lines, width, 0, 1, 75);
    // The longest of the first four lines has 6 characters: 42 pixels of text plus 100 gives 142.
    // The single button then starts at 142 - 75 - 22 = 45.
    EXPECT_EQ(g.BoxWidth, 6 * 7 + 100);
    EXPECT_EQ(g.LabelWidth, 42);
    EXPECT_EQ(g.WidthText, 6);
    EXPECT_EQ(g.ButtonLeft[0], g.BoxWidth - 75 - 22);

    g = MessageGeometry({"short"}, width, 380, 3, 75);
    // The text needs only 35 + 100 = 135, so the given width of 380 wins and the label gets what
    // is left after the same 100.
    EXPECT_EQ(g.BoxWidth, 380);
    EXPECT_EQ(g.LabelWidth, 280);
    // Gives 93, then 188 and 283 with gaps of 20. The last button ends at 358, leaving the same 22
    // at the right as with one button.
    EXPECT_EQ(g.ButtonLeft[0], 380 - 3 * 75 - 62);
    EXPECT_EQ(g.ButtonLeft[1], g.ButtonLeft[0] + 95);
    EXPECT_EQ(g.ButtonLeft[2], g.ButtonLeft[1] + 95);
    g = MessageGeometry({"short"}, width, 380, 2, 75);
    EXPECT_EQ(g.ButtonLeft[0], 380 - 150 - 42);
}

TEST(MessageBox, CaptionsAndCopyText) {
    // An empty caption falls back to the name of the message type; a given one is used as it is.
    EXPECT_EQ(MessageCaption(mtError, QString()), "Error");
    EXPECT_EQ(MessageCaption(mtError, "Upload"), "Upload");
    EXPECT_EQ(MessageCaption(mtConfirmation, QString()), "Confirmation");
    EXPECT_EQ(MessageBeep(mtWarning), wWARNING);
    // The carriage return inside the message becomes a full CR LF in the copied text.
    EXPECT_EQ(MessageCopyText("4.05", "Error", "One\rTwo", 3, "Close"),
              "ORVA IDE: 4.05 (1.11.2017)\r\n---\r\nError\r\n---\r\nOne\r\nTwo\r\n---\r\nClose\r\n---");
}

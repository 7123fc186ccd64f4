/*
 * Checks the options dialog against the global settings and the settings file. The form fills its
 * widgets from SetupIDE when it is built, and edits stay in the widgets until Apply or OK copies
 * them back and runs the save callback given to the constructor. The tests count those runs and
 * read the file again to see what arrived. Sound previews, a hint that follows the mouse and the
 * titles of the folder dialogs are checked as well.
 */
#include "common/meminifile.h"
#include "common/sound.h"
#include "project/setupidefile.h"
#include "project/ui/formsetupide.h"
#include "state/project.h"
#include "state/setupide.h"
#include "state/transportlists.h"

#include "filedialoganswer.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
class FormSetupIDETest : public ::testing::Test {
protected:
    void SetUp() override {
        SetupIDE = TSetupIDE{};
        SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
        ASSERT_TRUE(QDir().mkpath(SetupIDE.DataPath));
    }
    void TearDown() override {
        SetupIDE = TSetupIDE{};
        // Loading the settings creates the program's project; the next test starts without one.
        FreeCurrentProject();
    }
    // Builds the callback the form uses to store the settings. It counts its runs in Saves and
    // captures this, so a form must not outlive the fixture.
    std::function<bool()> Save() {
        return [this] {
            ++Saves;
            return TSetupIDEFile::SaveIDEsetup(Lists);
        };
    }
    TTempDataDir DataDir;
    TMessageRecorder Messages;
    TTransportLists Lists;
    int Saves = 0;
};
} // namespace

TEST_F(FormSetupIDETest, ApplyAndOKWriteTheSettingsFile) {
    // The settings are changed before the form is built, because the constructor reads them.
    SetupIDE.MissingFile = true;
    SetupIDE.ClipBoardSeparator = 59;
    TFormSetupIDE form(Save());
    EXPECT_FALSE(form.ButtonApply->isEnabled());
    EXPECT_TRUE(form.RadioClipboardSepUser->isChecked());
    // Table rows follow the character codes from 0, so code 59 is selected as row 59.
    EXPECT_EQ(form.ColumnComboASCIITab->currentRow(), 59);
    EXPECT_EQ(form.TreeSetup->topLevelItem(4)->text(0), "Warnings");
    // The internal editor and the editor-files autosave are shown, not chosen here.
    EXPECT_FALSE(form.RadioEditor[0]->isEnabled());
    EXPECT_FALSE(form.CheckAutoSaveEdit->isEnabled());

    form.CheckBoxMisingfile->click();
    EXPECT_TRUE(form.ButtonApply->isEnabled());
    EXPECT_TRUE(SetupIDE.MissingFile); // nothing changes before Apply
    // Choosing the tab button stores its character code, 9, in place of 59.
    form.RadioClipboardSepTab->click();
    form.ButtonApply->click();
    EXPECT_FALSE(form.ButtonApply->isEnabled());
    EXPECT_EQ(Saves, 1);
    EXPECT_FALSE(SetupIDE.MissingFile);
    EXPECT_EQ(SetupIDE.ClipBoardSeparator, 9);
    ASSERT_TRUE(TSetupIDEFile::Exists());
    // Kept so that the bytes can be compared after OK, which shows that the file really changed
    // and the callback did not merely run.
    const QByteArray afterApply = ReadFileBytes(TSetupIDEFile::FileName());

    // The stored value is the button's index plus one: RadioOpen[1] gives 2.
    form.RadioOpen[1]->click();
    form.ButtonOK->click();
    EXPECT_EQ(Saves, 2);
    EXPECT_EQ(SetupIDE.OpenProject, 2);
    EXPECT_NE(ReadFileBytes(TSetupIDEFile::FileName()), afterApply);

    // The file holds what Apply and OK stored.
    SetupIDE = TSetupIDE{};
    // The reset makes sure the values checked below come from the file. It also dropped DataPath,
    // which is set again before loading.
    SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
    TSetupIDEFile::LoadIDEsetup(Lists);
    EXPECT_FALSE(SetupIDE.MissingFile);
    EXPECT_EQ(SetupIDE.ClipBoardSeparator, 9);
    EXPECT_EQ(SetupIDE.OpenProject, 2);
}

TEST_F(FormSetupIDETest, CancelKeepsSettingsButRemembersThePage) {
    // Neither value has a button of its own: 0 is shown as the first choice, while 7 leaves the
    // editor buttons unchecked.
    SetupIDE.OpenProject = 0;
    SetupIDE.Editor = 7;
    {
        TFormSetupIDE form(Save());
        EXPECT_TRUE(form.RadioOpen[0]->isChecked());
        for (QRadioButton* r : form.RadioEditor)
            EXPECT_FALSE(r->isChecked());
        form.TreeSetup->setCurrentItem(form.TreeSetup->topLevelItem(5));
        // Selecting an item from code does not emit itemClicked as a mouse click does, so the
        // signal is sent by hand.
        emit form.TreeSetup->itemClicked(form.TreeSetup->topLevelItem(5), 0);
        EXPECT_EQ(form.Notebook1->currentWidget()->objectName(), "Sound");
        // A pending change that Cancel has to throw away.
        form.CheckBoxWarnigErase->click();
        form.ButtonCancel->click();
    }
    EXPECT_EQ(Saves, 0);
    EXPECT_TRUE(SetupIDE.WarningErase);
    // The page number is kept in SetupIDE although nothing was saved, so the next form opens on
    // the same page.
    EXPECT_EQ(SetupIDE.AktPages, 5);
    TFormSetupIDE again(Save());
    EXPECT_EQ(again.CurrentPage(), 5);
    // The handler is called directly because click() does nothing on a disabled button. It stores
    // what the form shows: OpenProject goes from 0 to 1, and editor 7 is kept.
    again.ButtonApplyClick(); // Apply stays disabled until something changes
    EXPECT_EQ(SetupIDE.OpenProject, 1);
    EXPECT_EQ(SetupIDE.Editor, 7);
}

TEST_F(FormSetupIDETest, ExternalEditorWithoutPathAndSoundRows) {
    SetupIDE.Sound.UploadWav = "/missing/upload.wav";
    SetupIDE.Sound.DebugWav = "/missing/debug.wav";
    TFormSetupIDE form(Save());
    // Both files are missing, but when the form opens the red text appears in row 0 while row 1
    // keeps black text.
    EXPECT_TRUE(form.SoundPlay[0]->isHidden());
    EXPECT_EQ(form.SoundFile[0]->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(form.SoundFile[1]->palette().color(QPalette::Text), QColor(Qt::black));

    // The built-in sound needs no file, so the play button comes back.
    form.SoundDefault[0]->click();
    EXPECT_EQ(form.SoundFile[0]->text(), "Default");
    EXPECT_FALSE(form.SoundPlay[0]->isHidden());
    // RadioEditor[2] stands for editor 3, the external one. Without a path Apply warns and falls
    // back to editor 2, which is the button at index 1.
    form.RadioEditor[2]->click();
    form.ButtonApply->click();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "Incorrect path to external editor.");
    EXPECT_EQ(Messages.Messages[0].NWidth, 330);
    EXPECT_EQ(SetupIDE.Editor, 2);
    EXPECT_TRUE(form.RadioEditor[1]->isChecked());
    EXPECT_EQ(SetupIDE.Sound.UploadWav, "Default");
    EXPECT_TRUE(SetupIDE.Sound.UploadDefault);

    // The argument counts from one, so 2 means row 1, the debug sound. The failed attempt also
    // hides that row's play button.
    form.SpeedButton1Click(2); // the file is missing
    ASSERT_EQ(Messages.Messages.size(), 2u);
    EXPECT_EQ(Messages.Messages[1].Text, "File \"debug.wav\" does not exist.");
    EXPECT_EQ(Messages.Messages[1].Button, cbClose);
    EXPECT_TRUE(form.SoundPlay[1]->isHidden());
}

// Trying out the built-in overflow alarm plays a short stretch of its loop that ends by itself; the
// other rows play their sound once, which also cuts such a stretch short.
TEST_F(FormSetupIDETest, TheOverflowAlarmPlaysABriefLoop) {
    SetupIDE.Sound.UploadDefault = true;
    SetupIDE.Sound.RFFilterOverflowDefault = true;
    TFormSetupIDE form(Save());
    // Row 5 is the overflow alarm. The wait ends as soon as the stretch does; 60000 ms is just its
    // upper limit.
    form.SoundPlay[5]->click();
    EXPECT_TRUE(TimedSoundPlaying());
    EXPECT_TRUE(QTest::qWaitFor([] { return !TimedSoundPlaying(); }, 60000));

    // A second stretch is started so that the sound of row 0 has something to cut short; the check
    // follows at once, without a wait.
    form.SoundPlay[5]->click();
    form.SoundPlay[0]->click();
    EXPECT_FALSE(TimedSoundPlaying());
    EXPECT_TRUE(Messages.Messages.empty());
}

// The source-change group's hint shows near its check box in the corner; moving the mouse on into
// the group switches it off for good, while moves within the corner keep it.
TEST_F(FormSetupIDETest, TheMonitorGroupsHintGoesOnceTheMouseMovesIntoTheGroup) {
    TFormSetupIDE form(Save());
    form.ShowPage(2);
    form.show();
    const QString hint = form.AdvGroupBox6->toolTip();
    EXPECT_FALSE(hint.isEmpty());
    // The event is built by hand with no button pressed, so the result does not depend on where
    // the real pointer is.
    const auto move = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), form.AdvGroupBox6->mapToGlobal(QPointF(at)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.AdvGroupBox6, &e);
    };
    // Each of these points has x or y at 15 or less, so it counts as the corner. At (16, 16) both
    // are above 15 and the hint goes.
    for (const QPoint at : {QPoint(5, 5), QPoint(40, 10), QPoint(10, 40), QPoint(15, 15)}) {
        move(at);
        EXPECT_EQ(form.AdvGroupBox6->toolTip(), hint) << at.x() << "," << at.y();
    }
    move(QPoint(16, 16));
    EXPECT_TRUE(form.AdvGroupBox6->toolTip().isEmpty());
    // Going back to the corner must not bring the hint back.
    move(QPoint(5, 5));
    EXPECT_TRUE(form.AdvGroupBox6->toolTip().isEmpty());
}

// The folder dialogs of the Directory page show their two-line request on one title line, each with
// the folder in use.
TEST_F(FormSetupIDETest, TheDirectoryPagesFolderDialogsHaveOneLineTitles) {
    const QString projects = DataDir.File("projects"), logs = DataDir.File("logs");
    ASSERT_TRUE(QDir().mkpath(projects) && QDir().mkpath(logs));
    SetupIDE.ProjectDir = projects;
    SetupIDE.LogDir = logs;
    TFormSetupIDE form(Save());
    form.show();
    QList<QPushButton*> browse;
    // The buttons are found by their caption, and their order decides which is which: the project
    // folder first, the log folder second.
    for (QPushButton* b : form.EditDefaultPrjDir->parentWidget()->findChildren<QPushButton*>())
        if (b->text() == "Browse...")
            browse << b;
    ASSERT_EQ(browse.size(), 2);
    EXPECT_EQ(FileDialogTitle([&] { browse[0]->click(); }),
              "Select default project directory - Actual project directory: " + projects);
    EXPECT_EQ(FileDialogTitle([&] { browse[1]->click(); }),
              "Select directory for autosave log - Actual directory autosave log: " + logs);
    EXPECT_EQ(form.EditDefaultPrjDir->text(), projects); // cancelled: nothing changes
    EXPECT_FALSE(form.ButtonApply->isEnabled());
}

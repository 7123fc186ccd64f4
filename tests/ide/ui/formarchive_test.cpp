/*
 * Drives the project archive dialog against a one-source project in a temporary directory,
 * checking both what the dialog shows and what lands on disk. The fixture prepares the project,
 * and a canned callback stands in for the save dialog, keeping the request for later checks.
 * Message boxes are answered by the recorder, so a press of Archive runs to its end without a
 * user.
 */
#include "ide/shell/ui/formarchive.h"

#include "ide/shell/projectarchive.h"

#include "state/project.h"
#include "support/testsupport.h"
#include "testpaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWhatsThis>

#include <gtest/gtest.h>

namespace {

class FormArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // Project is set only when this fixture created the current project; one that already
        // existed is borrowed through P and survives TearDown.
        Project = CurrentProject ? nullptr : CreateCurrentProject();
        P = CurrentProject;
        P->FName = QStringLiteral("demo");
        P->FFileName = Dir.filePath(QStringLiteral("demo.orvaprj"));
        // These two flags decide the boxes ticked when the form opens: source and logs on, HEX
        // off.
        P->FArchiveData = agSource | agLogs;
        QFile f(Dir.filePath("main.c"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("int main;");
        f.close();
        TFileInPrj e;
        e.Name = QStringLiteral("main.c");
        e.AbsPath = Dir.filePath("main.c");
        P->SourceFile = {e};
    }
    void TearDown() override {
        if (Project)
            FreeCurrentProject();
    }
    // The returned callback captures the fixture, so it must not outlive the test. Its answer is
    // the given name inside Dir, with filter index 1.
    TAskSaveFile Ask(const QString& name) {
        return [this, name](const TSaveDialogRequest& r) -> std::optional<TSaveDialogAnswer> {
            Asked = r;
            return TSaveDialogAnswer{Dir.filePath(name), 1};
        };
    }
    QTemporaryDir Dir;
    TProject* Project = nullptr;
    TProject* P = nullptr;
    TSaveDialogRequest Asked;
    TMessageRecorder Messages;
};

} // namespace

TEST_F(FormArchiveTest, ShowsTheStoredGroupsAndArchivesWithAPassword) {
    TFormArchive form(*P, Ask(QStringLiteral("out.zip")), [](const QString&) {});
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(form.CheckSource->isChecked());
    EXPECT_FALSE(form.CheckHEX->isChecked());
    EXPECT_TRUE(form.CheckLog->isChecked());
    EXPECT_TRUE(form.MemoComment->toPlainText().contains(QStringLiteral("  Project: demo  ORVA IDE: ")));
    const QString shots = QStringLiteral(ORVA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(shots);
    EXPECT_TRUE(form.grab().save(shots + "/formarchive.png"));

    // Unticking every group disables Archive.
    for (QCheckBox* box : {form.CheckSource, form.CheckLog})
        box->click();
    // With both stored groups unticked nothing is left to archive; ticking the source alone is
    // enough to enable the button again.
    EXPECT_FALSE(form.ButtonArchive->isEnabled());
    form.CheckSource->click();
    EXPECT_TRUE(form.ButtonArchive->isEnabled());

    form.GroupSecurity->setChecked(true);
    form.EditPassword->setText(QStringLiteral("one"));
    form.ConfirmPassword->setText(QStringLiteral("two"));
    // "one" against "two" must stop the archive before a file is written.
    form.ButtonArchiveClick();
    EXPECT_EQ(form.BalloonText, QStringLiteral("Incorrect password confirmation."));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("out.zip")));
    // Any stale warning has to go as soon as the confirmation is edited; sendEvent delivers the
    // key at once, so the next line can check it.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(form.ConfirmPassword, &key);
    EXPECT_TRUE(form.BalloonText.isEmpty());

    form.ConfirmPassword->setText(QStringLiteral("one"));
    form.ButtonArchiveClick();
    EXPECT_EQ(Asked.Title, QStringLiteral("Save As"));
    EXPECT_EQ(Asked.Filter, QStringLiteral("ZIP Archives (*.zip)|*.zip"));
    EXPECT_TRUE(Asked.FileName.startsWith(QStringLiteral("demo_")));
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("out.zip")));
    // The choice is written back to the project: logs were unticked above and only the source
    // ticked again, so agSource | agLogs has become agSource.
    EXPECT_EQ(P->FArchiveData, agSource);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FormArchiveTest, DecliningTheReplacementKeepsTheDialogOpen) {
    QFile old(Dir.filePath("out.zip"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // 7 is the No answer to the replace question.
    Messages.Answer = 7;
    // The name is given without an extension, yet the question names out.zip: the suffix is added
    // before the check for an existing file.
    TFormArchive form(*P, Ask(QStringLiteral("out")), [](const QString&) {});
    form.show();
    form.ButtonArchiveClick();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, QStringLiteral("File \"out.zip\" already exists.\rReplace it?"));
    EXPECT_TRUE(form.isVisible());
    QFile check(Dir.filePath("out.zip"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "old");
}

// The dialog's help button puts the program into its pick-a-control help mode.
TEST_F(FormArchiveTest, HelpButtonStartsContextHelp) {
    TFormArchive form(*P, Ask(QStringLiteral("out")), [](const QString&) {});
    form.show();
    ASSERT_NE(form.ToolHelpButton, nullptr);
    form.ToolHelpButton->click();
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    // The help mode is application-wide and would otherwise carry over into later tests of the
    // same process.
    QWhatsThis::leaveWhatsThisMode();
}

/*
 * Checks the dialog that creates a project: when OK is enabled, how a folder is chosen, which
 * names are refused and what Enter does. The form takes its starting folder from the global
 * SetupIDE and fills the project that CurrentProject points to. Static hooks stand in for the
 * folder dialog and for closing the open project, so most tests run without a second window.
 * Results are checked both in the form and on disk.
 */
#include "project/setupidefile.h"
#include "project/ui/formnewproject.h"
#include "state/project.h"
#include "state/setupide.h"

#include "filedialoganswer.h"
#include "testpaths.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Gives each test a project of its own and two folders: DataDir, where the form starts, and Other,
// which browsing can return.
class FormNewProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetupIDE = TSetupIDE{};
        SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
        ASSERT_TRUE(QDir().mkpath(SetupIDE.DataPath));
        SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR);
        SetupIDE.ProjectDir = DataDir.Path();
        Other = DataDir.File("other");
        ASSERT_TRUE(QDir().mkpath(Other));
        CurrentProject = &Project;
    }
    void TearDown() override {
        // The hooks are static and capture locals of the tests by reference, and CurrentProject
        // points into the fixture; left set, they would refer to objects that are gone.
        CurrentProject = nullptr;
        TFormNewProject::BrowseFolder = nullptr;
        TFormNewProject::OnCloseProject = nullptr;
        SetupIDE = TSetupIDE{};
    }
    TTempDataDir DataDir;
    TMessageRecorder Messages;
    TProject Project;
    QString Other;
};
} // namespace

TEST_F(FormNewProjectTest, OkFollowsTheNameAndBrowse) {
    TFormNewProject form;
    // A fixed dialog, as wide as its layout asks and at least 440 pixels.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_GE(form.width(), 440);
    EXPECT_GE(form.height(), form.layout()->minimumSize().height());
    EXPECT_FALSE(form.Button1->isEnabled());
    EXPECT_EQ(form.EditProjectDir->text(), DataDir.Path());
    form.EditProjectName->setText("x");
    EXPECT_TRUE(form.Button1->isEnabled());
    form.EditProjectName->clear();
    EXPECT_FALSE(form.Button1->isEnabled());

    QString title;
    // An empty result means the user cancelled, and the form then keeps the folder it had.
    TFormNewProject::BrowseFolder = [&](QWidget*, const QString& t, const QString&) {
        title = t;
        return QString(); // cancelled
    };
    form.Button3->click();
    // The hook receives the request with its line breaks still in it; they are joined into one
    // line for the real dialog's title bar.
    EXPECT_EQ(title, "Select project directory\r\rActual project directory: " + DataDir.Path());
    EXPECT_EQ(form.ChosenFolder, DataDir.Path());
    TFormNewProject::BrowseFolder = [&](QWidget*, const QString&, const QString&) { return Other; };
    form.Button3->click();
    EXPECT_EQ(form.ChosenFolder, Other);
    EXPECT_EQ(form.EditProjectDir->text(), Other);
}

// The folder dialog's title bar shows the label's lines as one line.
TEST_F(FormNewProjectTest, TheFolderDialogTitleIsOneLine) {
    // No BrowseFolder hook is set here, so the click opens a real file dialog, whose title is then
    // read. The folder stays as it was afterwards.
    TFormNewProject form;
    form.show();
    EXPECT_EQ(FileDialogTitle([&] { form.Button3->click(); }),
              "Select project directory - Actual project directory: " + DataDir.Path());
    EXPECT_EQ(form.ChosenFolder, DataDir.Path());
}

TEST_F(FormNewProjectTest, EnterCreatesAProjectThatOpensAgain) {
    bool closed = false;
    // Returning true lets the creation go on. The flag shows whether the form got this far, which
    // an empty name must prevent.
    TFormNewProject::OnCloseProject = [&] {
        closed = true;
        return true;
    };
    TFormNewProject form;
    form.show();
    // Enter with an empty name does nothing.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key straight to the field and returns when it has been handled, so
    // the test needs neither an active window nor a wait.
    QApplication::sendEvent(form.EditProjectName, &enter);
    EXPECT_FALSE(closed);
    form.EditProjectName->setText("demo");
    QApplication::sendEvent(form.EditProjectName, &enter);
    EXPECT_TRUE(closed);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const QString path = QDir(DataDir.Path()).filePath("demo.orvaprj");
    ASSERT_TRUE(QFile::exists(path));
    // A second project loads the file, which proves that the name was written to disk and not just
    // set in Project.
    TProject reopened;
    ASSERT_TRUE(reopened.LoadFilePrj(path));
    EXPECT_EQ(reopened.FName, "demo");
    EXPECT_EQ(Project.FFileName, path);
}

TEST_F(FormNewProjectTest, NameWithAFolderIsRefused) {
    TFormNewProject form;
    // Joined to the project folder, this name would put the file one level above it. The form must
    // answer with a message and write nothing there.
    form.EditProjectName->setText("../escape");
    form.Button1->click();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_FALSE(QFile::exists(QDir(DataDir.Path()).filePath("../escape.orvaprj")));
}

// Enter on the button that has the keyboard presses it: Browse opens the folder dialog, OK makes the
// project, Cancel closes the dialog without one.
TEST_F(FormNewProjectTest, EnterOnAFocusedButtonPressesIt) {
    int browsed = 0;
    TFormNewProject::BrowseFolder = [&](QWidget*, const QString&, const QString&) {
        ++browsed;
        return Other;
    };
    // Sends Enter to the button itself, after giving it the focus. A QDialog would otherwise treat
    // Enter as a press of its default button.
    const auto enterOn = [](QPushButton* button) {
        button->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(button, &enter);
    };
    {
        // Browsing comes first, so the project made by OK must land in Other and not in the
        // starting folder.
        TFormNewProject form;
        form.show();
        form.EditProjectName->setText("keys");
        enterOn(form.Button3);
        EXPECT_EQ(browsed, 1);
        EXPECT_EQ(form.ChosenFolder, Other);
        enterOn(form.Button1);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(QFile::exists(QDir(Other).filePath("keys.orvaprj")));
    }
    // A fresh form is needed because the first one is already accepted. The name is filled in so
    // that OK would work, and Enter on Cancel must still create nothing.
    TFormNewProject form;
    form.show();
    form.EditProjectName->setText("never");
    enterOn(form.Button2);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(QFile::exists(QDir(DataDir.Path()).filePath("never.orvaprj")));
}

// Saves an offscreen picture of every dialog page to <build>/screenshots and checks that no caption
// is cut: every visible label and button is at least as wide as its text needs.
#include "common/ui/forminfo.h"
#include "ide/shell/ui/formmessage.h"
#include "project/ui/desktophost.h"
#include "project/ui/formdesktop.h"
#include "project/ui/formfileinfo.h"
#include "project/ui/formnewproject.h"
#include "project/ui/formsetupide.h"
#include "state/fileinprj.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/gwtool/ui/formlogin.h"

#include <QLineEdit>
#include <QPushButton>

#include "testpaths.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {
// Returns the picture folder in the build tree and creates it when needed; mkpath also succeeds if
// the folder is already there, so repeated calls do no harm.
QString ShotDir() {
    const QString dir = QStringLiteral(ORVA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    return dir;
}

// Shows the widget, saves its picture and reports captions narrower than their text.
void Shoot(QWidget* w, const QString& name) {
    // Sizes are settled only when the widget has been shown and its pending events are handled, so
    // this must come before the picture and the measuring.
    w->show();
    QApplication::processEvents();
    // The name becomes the file name, so two pictures with the same name would overwrite each
    // other.
    EXPECT_TRUE(w->grab().save(ShotDir() + "/" + name + ".png")) << name.toStdString();
    for (QWidget* child : w->findChildren<QWidget*>()) {
        // Asks whether the child would show together with w, which skips the children on pages of
        // a stacked widget that are not in front.
        if (!child->isVisibleTo(w))
            continue;
        const auto* label = qobject_cast<QLabel*>(child);
        // Labels that wrap may use more lines instead of more width, and empty or picture labels
        // have no text to cut, so these are left out. Buttons are always measured.
        const bool caption =
            (label && !label->wordWrap() && label->pixmap().isNull() && !label->text().isEmpty()) ||
            qobject_cast<QAbstractButton*>(child);
        if (caption) {
            // Push buttons have a style minimum wider than their text; only the text must fit.
            const auto* push = qobject_cast<QPushButton*>(child);
            // The & that marks a shortcut key is not drawn, so it is removed before measuring, and
            // 8 pixels are added: a text 40 pixels wide needs a button of at least 48.
            const int needed =
                push ? push->fontMetrics().horizontalAdvance(QString(push->text()).remove('&')) + 8
                     : child->minimumSizeHint().width();
            // A failed check is reported with the widget's class and text, and the loop goes on,
            // so one run lists each cut caption.
            EXPECT_GE(child->width(), needed)
                << name.toStdString() << ": " << child->metaObject()->className() << " "
                << (label ? label->text() : static_cast<QAbstractButton*>(child)->text()).toStdString();
        }
    }
}

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override {
        SetupIDE = TSetupIDE{};
        // Fixed example paths keep the text in the pictures the same wherever the tests run.
        SetupIDE.ProjectDir = "/home/user/ORVA/Projects";
        SetupIDE.LogDir = "/home/user/ORVA/Logs";
        SetupIDE.ClipBoardSeparator = 59;
    }
    void TearDown() override { SetupIDE = TSetupIDE{}; }
    TMessageRecorder Messages;
};
} // namespace

TEST_F(Screenshots, MessageBoxAndWaitWindow) {
    // Takes the picture when the box appears and then presses its first button, so that InfoShow
    // can return. The file is named after the window title, so boxes with equal titles would share
    // one picture.
    TFormMessage::OnShown = [](TFormMessage* box) {
        Shoot(box, "message_" + box->windowTitle().toLower());
        box->Button1->click();
    };
    TFormMessage::InfoShow(nullptr, 0, mtError, "Connected device does not respond.", cbClose, 400, 2,
                           QString());
    TFormMessage::InfoShow(nullptr, 6, mtConfirmation,
                           "Do you want to erase the TR module?\rAll data will be lost.", cbYesNoCancel, 350,
                           1, QString());
    TFormMessage::InfoShow(nullptr, 0, mtWarning, "The USB device has no bootloader.", cbCopyOK, 300, 0,
                           QString());
    // The hook is static and would otherwise also act on boxes shown by later tests.
    TFormMessage::OnShown = nullptr;
    TFormInfo info;
    Shoot(&info, "wait_window");
}

TEST_F(Screenshots, Options) {
    // The callback merely reports success, so no settings file is written.
    TFormSetupIDE form([] { return true; });
    for (int page = 0; page < 6; ++page) {
        form.ShowPage(page);
        Shoot(&form, "options_" + form.Notebook1->currentWidget()->objectName().toLower());
    }
}

TEST_F(Screenshots, LoginPages) {
    TFormLogin form;
    // The page is prepared before the form is shown, and the form is hidden between pictures so
    // that each page starts with a fresh show.
    form.SetPagePassword(nullptr, "GW-USB-06");
    Shoot(&form, "login_password");
    form.hide();
    form.SetPagePIN(nullptr, 3);
    Shoot(&form, "login_pin");
    form.hide();
    form.SetPageCfgPassword(nullptr, QByteArray());
    Shoot(&form, "login_cfgpassword");
    form.hide();
    // This page is chosen by its index and given its height here, instead of through one of the
    // SetPage calls used above.
    form.Notebook1->setCurrentIndex(3);
    form.setFixedHeight(266);
    form.EditPasswordCfg->setText("Secret1!");
    Shoot(&form, "login_cfgpasswordadd");
}

TEST_F(Screenshots, DesktopNewProjectAndFileInfo) {
    TTempDataDir dir;
    QMainWindow window;
    TProject project;
    project.FName = "demo";
    project.FFileName = dir.File("demo.orvaprj");
    TDesktopHost host;
    host.Window = &window;
    host.Project = &project;
    // "Mine" gives the delete page a user's desktop next to the built-in ones.
    host.Names = {"<none>", "Edit Default Layout", "Debug Default Layout", "Mine"};
    TFormDesktop desktop(host);
    desktop.ShowSave();
    Shoot(&desktop, "desktop_save");
    desktop.hide();
    desktop.ShowDelete();
    Shoot(&desktop, "desktop_delete");

    TFormNewProject newProject;
    Shoot(&newProject, "new_project");

    // A real file of 10 bytes, so that the page has a size and times to show.
    QFile c(dir.File("main.c"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("int main;\n");
    c.close();
    TFileInPrj file;
    file.Name = "main.c";
    file.AbsPath = c.fileName();
    // Named by the page, or by the state shown.
    QString state;
    // Runs in place of waiting for the user: it takes the picture, hides the form and returns 1,
    // the same result as OK. It captures state by reference, so later changes to state rename the
    // next picture.
    TFormFileInfo::OnShow = [&state](TFormFileInfo* form) {
        Shoot(form, "fileinfo_" +
                        (state.isEmpty() ? form->Notebook->currentWidget()->objectName().toLower() : state));
        form->hide();
        return 1;
    };
    TFormFileInfo info;
    info.ShowSourceFile(file);
    TFileInPrj gone = file;
    // The folder does not exist, so the same page now shows its values as unknown. It needs the
    // name "missing", or it would overwrite the picture of the source page.
    gone.AbsPath = dir.File("gone/main.c");
    state = "missing";
    info.ShowSourceFile(gone);
    state.clear();
    file.FileType = cnfgFile;
    info.ShowConfigFile(file);
    file.FileType = ihexFile;
    file.ProcType = PIC16LF1938;
    info.ShowUploadFile(file, 4096, 100, 64, 512);
    // ShowProjectFile takes no argument and reads CurrentProject instead, which is cleared again
    // before the local project goes away.
    CurrentProject = &project;
    info.ShowProjectFile();
    CurrentProject = nullptr;
    // The hook refers to the local state, so it must not stay set after this test.
    TFormFileInfo::OnShow = nullptr;
}

#include "common/messagesink.h"
#include "common/systeminfo.h"
#include "filedialoganswer.h"
#include "ide/shell/projectproperties.h"
#include "ide/shell/ui/desktopmenu.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/logpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "logs/outputlogs.h"
#include "mainwindowfixture.h"
#include "project/desktoplayouts.h"
#include "project/projecttree.h"
#include "project/ui/formdesktop.h"
#include "project/ui/formnewproject.h"
#include "state/project.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

// The project commands of the File menu as the user reaches them in the main window.
class ProjectRoads : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data);
        CopyTestProject(Data.File("demo.orvaprj"));
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
    }
    void TearDown() override { Window.reset(); }
    QAction* Action(const char* name) const { return Window->Actions->Action(QString::fromLatin1(name)); }
    void ChooseDesktop(const QString& name) {
        for (QAction* a : Window->Actions->Menu("MDesktop")->actions())
            if (a->text() == name) {
                a->trigger();
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no Desktop menu entry " << name.toStdString();
    }
    // Runs a command that shows the file dialog and answers it with path; message boxes get Yes.
    void RunWithFile(QAction* action, const QString& path) {
        QTimer step;
        QObject::connect(&step, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->accept();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                QTimer::singleShot(0, dialog, [dialog, path] { AnswerFileDialog(dialog, path); });
            }
        });
        step.start(20);
        action->trigger();
        step.stop();
    }

    // New Project as the user runs it: the dialog gets a name, the data folder and OK.
    void CreateProject(const QString& name) {
        TFormNewProject::BrowseFolder = [this](QWidget*, const QString&, const QString&) {
            return Data.Path();
        };
        bool seen = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TFormNewProject*>(QApplication::activeModalWidget());
            if (!form || seen)
                return;
            seen = true;
            form->EditProjectName->setText(name);
            form->Button3->click();
            form->Button1->click();
        });
        timer.start(20);
        Action("ActionProjectNew")->trigger();
        timer.stop();
        TFormNewProject::BrowseFolder = nullptr;
        ASSERT_TRUE(seen);
    }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormMain> Window;
};

// Saved under a new name, the project goes on with the desktop the user had chosen, a built-in one
// or one of the user's own.
TEST_F(ProjectRoads, SaveAsKeepsTheChosenDesktop) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    struct TCase {
        QString Desktop;
        bool Own;
    };
    const TCase cases[] = {{Window->Desktop.Names.value(1), false},
                           {Window->Desktop.Names.value(2), false},
                           {Window->Desktop.Names.value(3), false},
                           {QStringLiteral("Own"), true}};
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Desktop.toStdString());
        if (c.Own) {
            Window->Desktop.Names << c.Desktop;
            Window->DesktopMenu->Refill();
        }
        ChooseDesktop(c.Desktop);
        if (c.Own)
            Window->Desktop.SaveCurrentDesktop();
        ASSERT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), c.Desktop);
        const QString target = Data.File(QStringLiteral("renamed%1.orvaprj").arg(++n));
        RunWithFile(Action("ActionProjectSaveAs"), target);
        ASSERT_EQ(CurrentProject->FFileName, target);
        EXPECT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), c.Desktop);
    }
}

// The " File" page shows the project file as it is on disk after each save, as File Properties do.
TEST_F(ProjectRoads, FilePageFollowsTheSavedFile) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProjectPropertiesPage* page = Window->Pages->Properties;
    Window->Pages->ShowProjectProperties(ppFile, true);
    QApplication::processEvents();
    ASSERT_TRUE(page->FileMade());
    // The file is made smaller behind the page's back and older; the save writes it whole again.
    QFile file(CurrentProject->FFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QFileDevice::FileTime stamp = QFileDevice::FileModificationTime;
    const QDateTime old = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    ASSERT_TRUE(file.setFileTime(old, stamp));
    file.close();
    Window->Pages->ShowProjectProperties(ppModule, true);
    Window->Pages->ShowProjectProperties(ppFile, true);
    QApplication::processEvents();
    EXPECT_TRUE(page->LabelPrjModified->text().contains(QStringLiteral("2001")));
    const QString before = page->LabelPrjModified->text();

    CurrentProject->Description = QStringList{QString(4000, QLatin1Char('x'))};
    CurrentProject->Modifi();
    Action("ActionProjectSave")->trigger();
    QApplication::processEvents();
    EXPECT_NE(page->LabelPrjModified->text(), before);
    EXPECT_FALSE(page->LabelPrjModified->text().contains(QStringLiteral("2001")));
    EXPECT_EQ(page->LabelPrjSize->text(), FileSizeToStr(QFileInfo(CurrentProject->FFileName).size()));
}

// The settings node's protocol item, the properties' protocol switch and its "Get" show the protocol
// of the project just opened, not of the one before.
TEST_F(ProjectRoads, ProtocolItemFollowsTheOpenedProject) {
    QByteArray text = ReadFileBytes(Data.File("demo.orvaprj"));
    text.replace("KROVersion=2", "KROVersion=255");
    {
        QFile off(Data.File("nokro.orvaprj"));
        ASSERT_TRUE(off.open(QIODevice::WriteOnly));
        off.write(text);
    }
    QAction* get = Action("ComboBoxKROVersionButton");
    const auto kroItem = [this] {
        return Window->ProjectTree->Model.Top(TProjectTree::ModuleNode)->Child(TProjectTree::KroItem);
    };
    const struct {
        const char* File;
        bool On;
    } cases[] = {{"demo.orvaprj", true}, {"nokro.orvaprj", false}, {"demo.orvaprj", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        ASSERT_TRUE(CurrentProject->CloseProject(true, cbNoYes));
        ASSERT_TRUE(Window->OpenProject(Data.File(QString::fromLatin1(c.File))));
        EXPECT_EQ(CurrentProject->FKRO, c.On);
        EXPECT_EQ(kroItem()->Checked, c.On);
        EXPECT_EQ(kroItem()->Caption.startsWith(QStringLiteral("<html>KRO version: ")), c.On);
        EXPECT_EQ(get->isEnabled(), c.On);
        EXPECT_FALSE(CurrentProject->FModifi);
    }
}

// A new project made over an open one shows its own state, as an opened one does: Auto Upload off
// in the menu, the Communication log empty, the project node current in the tree.
TEST_F(ProjectRoads, NewProjectShowsItsOwnState) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QAction* autoUpload = Action("ActionAutoProg");
    autoUpload->trigger();
    ASSERT_TRUE(CurrentProject->FAutoUpload);
    ASSERT_TRUE(autoUpload->isChecked());
    Window->Logs->SPILog->Append(QStringLiteral("a line of the project before"), false);
    Window->ProjectTree->setCurrentItem(nullptr);

    CreateProject(QStringLiteral("fresh"));
    ASSERT_EQ(CurrentProject->FName, QStringLiteral("fresh"));
    EXPECT_FALSE(CurrentProject->FAutoUpload);
    EXPECT_FALSE(autoUpload->isChecked());
    EXPECT_EQ(Window->Logs->SPILog->rowCount(), 0);
    EXPECT_EQ(Window->ProjectTree->currentItem(),
              Window->ProjectTree->topLevelItem(TProjectTree::ProjectNode));
}

// A desktop saved again under its own name (the replace question answered Yes) is the one the
// project goes on with: Save As and the next opening show it, not the one chosen before it.
TEST_F(ProjectRoads, DesktopSavedOverItsNameStaysTheProjectsDesktop) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const QString before = Window->Desktop.Names.value(2);
    const QString own = Window->Desktop.Names.value(3);
    ChooseDesktop(before);
    bool saved = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TFormDesktop*>(QApplication::activeModalWidget());
        if (!dialog || saved)
            return;
        saved = true;
        dialog->ComboBoxLayout->setEditText(own);
        dialog->BtSaveOK->click();
    });
    timer.start(20);
    Action("ActionDesktopSave")->trigger();
    timer.stop();
    ASSERT_TRUE(saved);
    ASSERT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), own);

    const QString target = Data.File(QStringLiteral("renamed.orvaprj"));
    RunWithFile(Action("ActionProjectSaveAs"), target);
    ASSERT_EQ(CurrentProject->FFileName, target);
    EXPECT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), own);
    ASSERT_TRUE(CurrentProject->CloseProject(true, cbNoYes));
    ASSERT_TRUE(Window->OpenProject(target));
    EXPECT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), own);
}

// Deleting a desktop keeps the project's last desktop by its name: the positions behind the
// deleted one move up with their names.
TEST_F(ProjectRoads, DeletingADesktopKeepsTheLastOneByName) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const QString deleted = Window->Desktop.Names.value(3);
    const auto runDialog = [this](QAction* action, const std::function<void(TFormDesktop*)>& use) {
        bool done = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TFormDesktop*>(QApplication::activeModalWidget());
            if (!dialog || done)
                return;
            done = true;
            use(dialog);
        });
        timer.start(20);
        action->trigger();
        timer.stop();
        ASSERT_TRUE(done);
    };
    runDialog(Action("ActionDesktopSave"), [](TFormDesktop* d) {
        d->ComboBoxLayout->setEditText(QStringLiteral("Two"));
        d->BtSaveOK->click();
    });
    ASSERT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), QStringLiteral("Two"));
    runDialog(Action("ActionDesktopDelete"), [&deleted](TFormDesktop* d) {
        const QList<QListWidgetItem*> items = d->ListBox1->findItems(deleted, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        d->ListBox1->setCurrentItem(items[0]);
        d->BtDeleteOK->click();
        d->reject();
    });
    ASSERT_FALSE(Window->Desktop.Names.contains(deleted));
    // No desktop is the chosen one now: the Desktop menu ticks its "<none>" entry as the box shows it.
    QStringList ticked;
    for (QAction* a : Window->Actions->Menu("MDesktop")->actions())
        if (a->isChecked())
            ticked << a->text();
    EXPECT_EQ(ticked, QStringList{QStringLiteral("<none>")});
    EXPECT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), QStringLiteral("<none>"));
    ASSERT_TRUE(CurrentProject->SaveFilePrj(CurrentProject->FFileName, true, false));
    const QString file = CurrentProject->FFileName;
    ASSERT_TRUE(CurrentProject->CloseProject(true, cbNoYes));
    ASSERT_TRUE(Window->OpenProject(file));
    EXPECT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), QStringLiteral("Two"));
}

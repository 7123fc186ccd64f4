// A new user's first hour in the main window, driven only as a user drives it: the shipped settings,
// the keys, the menus, the tree's popups and the dialogs' fields and buttons, never a handler. It runs
// itself again under a real X server (Xvfb) and saves a picture of every step in
// build/screenshots/road_*.png.
#include "device/myusbdevice.h"
#include "ide/build/ui/buildsettingspage.h"
#include "ide/shell/commandline.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/formabout.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "logs/outputlogs.h"
#include "openedurls.h"
#include "platform/clock.h"
#include "project/desktoplayouts.h"
#include "project/ui/formnewproject.h"
#include "sim/simbus.h"
#include "simmodulefixture.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"
#include "userroadfixture.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace {

const char kChild[] = "ORVA_USER_ROAD_CHILD";

class UserRoad : public TUserRoadFixture {
protected:
    UserRoad() : TUserRoadFixture(kChild) {}
};

} // namespace

TEST_F(UserRoad, NewUserFirstHourUnderARealXServer) {
    if (!qEnvironmentVariableIsSet(kChild)) {
        TXvfb x;
        if (x.Display.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        for (const QString& old : QDir(ShotDir()).entryList({"road_*.png"}))
            QFile::remove(ShotDir() + "/" + old);
        const TXvfbRun child =
            x.RunTest(kChild, QStringLiteral("UserRoad.NewUserFirstHourUnderARealXServer"), 180000);
        ASSERT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        EXPECT_FALSE(QImage(ShotDir() + "/road_01_first_start.png").isNull());
        return;
    }
    TModalScript script;

    // 1. The first start opens the default project the settings point at, with no message.
    Window = std::make_unique<TFormMain>(QStringList{});
    Window->show();
    ASSERT_TRUE(WaitUntil([&] { return Window->isVisible(); }));
    const QString start = StartProject(Window->CommandLineProject(), SetupIDE.OpenProject,
                                       Window->LastProject(), SetupIDE.DefaultProject);
    ASSERT_EQ(start, DefaultProject);
    ASSERT_TRUE(Window->OpenProject(start));
    EXPECT_TRUE(Messages.Messages.empty()) << Messages.Messages[0].Text.toStdString();
    EXPECT_TRUE(Window->Docks->DockByName("WinProject")->isVisible());
    Shot("01_first_start");

    // 2. Its source opens from the tree with the editor's words and no message.
    TTreeNode* sources = Window->ProjectTree->Model.Top(TProjectTree::SourceRoot);
    ASSERT_EQ(sources->Count(), 1);
    DoubleClick(sources->Child(0));
    Settle();
    EXPECT_TRUE(Messages.Messages.empty()) << Messages.Messages[0].Text.toStdString();
    Shot("02_default_source");

    // 3. New Project by its key: name, folder by the folder dialog, OK.
    script.Add(Is<TFormNewProject>, [](QWidget* w) {
        auto* form = static_cast<TFormNewProject*>(w);
        QTest::keyClicks(form->EditProjectName, QStringLiteral("first"));
        Click(form->Button3);
    });
    script.Add(Is<QFileDialog>, [this](QWidget* w) {
        EXPECT_FALSE(w->windowTitle().contains(QLatin1Char('\r'))) << w->windowTitle().toStdString();
        TypeIntoFileDialog(w, Data.Path());
    });
    script.Add(
        [this](QWidget* w) {
            return Is<TFormNewProject>(w) &&
                   QDir(static_cast<TFormNewProject*>(w)->EditProjectDir->text()) == QDir(Data.Path());
        },
        [this](QWidget* w) {
            Shot("03_new_project_dialog");
            Click(static_cast<TFormNewProject*>(w)->Button1);
        });
    Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitUntil([&] { return script.Done() && !QApplication::activeModalWidget(); }))
        << "active: " << Window->isActiveWindow() << " modal: "
        << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className()
                                              : "-");
    ASSERT_EQ(CurrentProject->FFileName, Data.File("first.orvaprj"));
    // It opens on its properties, with the desktops of the settings.
    EXPECT_EQ(Window->Docks->WinDocument->currentWidget(), Window->Pages->Properties);
    EXPECT_EQ(Window->Desktop.Names.value(0), TDesktopLayouts::None);
    EXPECT_EQ(Window->Desktop.Names.value(CurrentProject->FEditLayout), TDesktopLayouts::EditDefault);
    Shot("04_new_project");

    // 4. The compiler: the stand-in, typed on the " Build" page.
    QTabWidget* pager = Window->Pages->Properties->ProjectPropertiesPager;
    for (int i = 0; i < pager->count(); ++i)
        if (pager->tabText(i).trimmed() == "Build")
            QTest::mouseClick(pager->tabBar(), Qt::LeftButton, {}, pager->tabBar()->tabRect(i).center());
    QLineEdit* compiler = Window->Pages->Properties->BuildPage->EditCompiler->lineEdit();
    ASSERT_NE(compiler, nullptr);
    ASSERT_TRUE(compiler->isVisible());
    compiler->selectAll();
    QTest::keyClicks(compiler, QCoreApplication::applicationDirPath() + "/orva_fakecc5x");
    Shot("05_compiler");

    // 5. A source, added from the tree's popup on "Source".
    {
        QFile c(Data.File("main.c"));
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write("// Blinks the red LED\r\nvoid APPLICATION(void)\r\n{\r\n    while (1) {\r\n"
                "        pulseLEDR();\r\n        waitDelay(50);\r\n    }\r\n}\r\n");
    }
    RightClick(Window->ProjectTree->Model.Top(TProjectTree::SourceRoot));
    QAction* addExisting = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (addExisting = PopupEntry({"Add", "Add Existing Item"})); }));
    script.Add(Is<QFileDialog>, [this](QWidget* w) { TypeIntoFileDialog(w, Data.File("main.c")); });
    addExisting->trigger();
    ASSERT_TRUE(WaitUntil([&] { return script.Done() && !QApplication::activeModalWidget(); }));
    ASSERT_EQ(CurrentProject->SourceFile.size(), 1u);
    Shot("06_source_added");

    // 6. Build Target by its key: the stand-in compiler makes the image, which the tree lists.
    Key(Qt::Key_F10);
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Data.File("main.hex")); }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return !CurrentProject->HexaFile.empty(); }, 20000));
    Shot("07_built");

    // 7. Upload Selected Items from the Programming menu into the simulated module.
    {
        TScopedClock clock(VirtualClock);
        TmyUSBDevice* device = Window->USBDevice();
        device->SetDevice(TThreadDevice{Programmer->Key(), Programmer->GetIdentity().DType, 0x0312, false});
        ASSERT_EQ(device->ReOpen(), USB_OK);
        Window->UpdateDeviceActions(true, false);
        const QByteArray before = Programmer->Module().Memories().FlashBytes(0x3A00, 16);
        Choose(*Window, "Programming", "Upload Selected Items");
        EXPECT_NE(Programmer->Module().Memories().FlashBytes(0x3A00, 16), before);
        EXPECT_TRUE(OutputLogs().LogUpload.Lines().join('\n').contains("main.hex"))
            << OutputLogs().LogUpload.Lines().join('\n').toStdString();
    }
    Shot("08_uploaded");

    // 8. Close the project from the File menu; reopen it from the recent list.
    Messages.Messages.clear();
    Choose(*Window, "File", "Close Project");
    EXPECT_TRUE(CurrentProject->FName.isEmpty());
    EXPECT_EQ(Window->Docks->WinDocument->currentIndex(), 0);
    Shot("09_closed");
    QAction* recent = MenuEntry(*Window, "File", "Recent Projects");
    ASSERT_NE(recent, nullptr);
    QAction* first = nullptr;
    for (QAction* a : recent->menu()->actions())
        if (a->text().endsWith("first.orvaprj"))
            first = a;
    ASSERT_NE(first, nullptr);
    first->trigger();
    EXPECT_EQ(CurrentProject->FFileName, Data.File("first.orvaprj"));
    EXPECT_EQ(CurrentProject->SourceFile.size(), 1u);
    Shot("10_reopened");

    // 9. The network manager from the View menu: docked in the window at a usable size.
    Choose(*Window, "View", "ORVNET Network Manager");
    QDockWidget* network = Window->Docks->DockByName("WinNetworkMap");
    Settle();
    EXPECT_TRUE(network->isVisible());
    EXPECT_FALSE(network->isFloating());
    EXPECT_NE(Window->dockWidgetArea(network), Qt::NoDockWidgetArea);
    EXPECT_GE(network->width(), 300);
    EXPECT_GE(network->height(), 200);
    EXPECT_TRUE(Window->rect().contains(network->geometry()));
    Shot("11_network_manager");

    // 10. Desktops: Window > Close All, then Ctrl+F3 restores the selected desktop's windows; the
    // Desktop menu switches to another one.
    Choose(*Window, "Window", "Close All");
    Settle();
    EXPECT_FALSE(Window->Docks->DockByName("WinProject")->isVisible());
    Key(Qt::Key_F3, Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(Window->Docks->DockByName("WinProject")->isVisible());
    EXPECT_TRUE(Window->Docks->DockByName("WinOutput")->isVisible());
    Shot("12_restored");
    Choose(*Window, "Desktop", TDesktopLayouts::TerminalDefault);
    EXPECT_EQ(Window->Desktop.Names.value(Window->Desktop.Current), TDesktopLayouts::TerminalDefault);
    Shot("13_desktop_switched");

    // 11. Help: the user guide opens; About shows the version and the language.
    TOpenedUrls::Instance().Urls.clear();
    Messages.Messages.clear();
    Choose(*Window, "Help", "Help ORVA IDE");
    ASSERT_EQ(TOpenedUrls::Instance().Urls.size(), 1);
    EXPECT_TRUE(QFile::exists(TOpenedUrls::Instance().Urls[0].toLocalFile()));
    EXPECT_TRUE(Messages.Messages.empty());
    script.Add(Is<TFormAbout>, [this](QWidget* w) {
        auto* version = w->findChild<QLabel*>("LabelVersion");
        auto* language = w->findChild<QLabel*>("LabelOSLanguage");
        ASSERT_NE(version, nullptr);
        ASSERT_NE(language, nullptr);
        EXPECT_FALSE(version->text().trimmed().isEmpty());
        EXPECT_FALSE(language->text().trimmed().isEmpty());
        Shot("14_about");
        static_cast<QDialog*>(w)->reject();
    });
    Choose(*Window, "Help", "About");
    EXPECT_TRUE(script.Done());

    // 12. Every menu, opened as the user opens it.
    int n = 15;
    for (QAction* top : Window->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu || !top->isEnabled() || menu->actions().isEmpty())
            continue;
        menu->popup(Window->mapToGlobal(Window->menuBar()->actionGeometry(top).bottomLeft()));
        Settle(150);
        EXPECT_TRUE(menu->grab().save(
            ShotDir() +
            QStringLiteral("/road_%1_menu_%2.png").arg(n++).arg(top->text().remove('&').toLower())));
        menu->hide();
    }
}

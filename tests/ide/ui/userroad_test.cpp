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
#include "testsupport.h"
#include "testpaths.h"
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

QString ShotDir() {
    const QString dir = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Lets the window settle (paint, layout, queued work) for a while of real time.
void Settle(int ms = 300) {
    for (int t = 0; t < ms; t += 20) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
    for (int t = 0; t < ms && !done(); t += 20) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    return done();
}

// The dialogs the commands open are modal: each step waits for a modal window its test accepts and
// then acts on it as the user would (types, clicks). Clicks that open the next dialog are queued, so
// a step never runs inside another.
class TModalScript : public QObject {
public:
    using TTest = std::function<bool(QWidget*)>;
    using TAct = std::function<void(QWidget*)>;
    TModalScript() {
        FTimer.setInterval(30);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || FSteps.empty() || !FSteps.front().first(modal))
                return;
            const TAct act = FSteps.front().second;
            FSteps.pop_front();
            act(modal);
        });
        FTimer.start();
    }
    void Add(TTest test, TAct act) { FSteps.emplace_back(std::move(test), std::move(act)); }
    bool Done() const { return FSteps.empty(); }

private:
    QTimer FTimer;
    std::deque<std::pair<TTest, TAct>> FSteps;
};

template <class T> bool Is(QWidget* w) {
    return qobject_cast<T*>(w) != nullptr;
}

void Click(QAbstractButton* button) {
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// Puts a path into a file dialog's name field and clicks its Open (Choose) button.
void TypeIntoFileDialog(QWidget* dialog, const QString& path) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(box, nullptr);
    // Pasted: typing would bring up the name completion's list, which takes the keys.
    edit->setText(path);
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
            Click(b);
}

// The menu bar's menu with that title (without the accelerator mark) and its entry.
QAction* MenuEntry(QMainWindow& window, const QString& menu, const QString& entry) {
    for (QAction* top : window.menuBar()->actions()) {
        if (top->text().remove(QLatin1Char('&')) != menu || !top->menu())
            continue;
        // The user opens the menu: its entries are brought up to date as it shows.
        emit top->menu()->aboutToShow();
        for (QAction* a : top->menu()->actions())
            if (a->text() == entry)
                return a;
        for (QAction* a : top->menu()->actions())
            if (a->menu() && a->text() == entry)
                return a;
    }
    ADD_FAILURE() << "no menu entry " << menu.toStdString() << " > " << entry.toStdString();
    return nullptr;
}

// Chooses a menu entry as the user does: it must be enabled.
void Choose(QMainWindow& window, const QString& menu, const QString& entry) {
    QAction* a = MenuEntry(window, menu, entry);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << entry.toStdString() << " is disabled";
    ASSERT_TRUE(window.menuBar()->actions().size() > 0);
    a->trigger();
}

class UserRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kChild))
            return;
        // One simulated programmer with a module, as plugged in.
        Programmer = PlugInProgrammerWithModule(Bus);
        // The shipped settings, kept off the network.
        QDir().mkpath(Data.File("ORVA IDE4"));
        QByteArray ini = ReadFileBytes(TestDataPath(QStringLiteral("../../data/ORVA_IDE.idecnfg")));
        ini.replace("IDEUpdate=1", "IDEUpdate=0").replace("ORVANews=1", "ORVANews=0");
        QFile f(Data.File("ORVA IDE4/ORVA_IDE.idecnfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    void TearDown() override { Window.reset(); }

    void Shot(const QString& step) {
        Settle();
        EXPECT_TRUE(Window->grab().save(ShotDir() + "/road_" + step + ".png")) << step.toStdString();
    }
    QTreeWidgetItem* TreeItem(const TTreeNode* node) const { return Window->ProjectTree->ItemOf(node); }
    void RightClick(const TTreeNode* node) {
        QTreeWidgetItem* item = TreeItem(node);
        ASSERT_NE(item, nullptr);
        Window->ProjectTree->scrollToItem(item);
        const QPoint at = Window->ProjectTree->visualItemRect(item).center();
        QTest::mouseClick(Window->ProjectTree->viewport(), Qt::RightButton, {}, at);
    }
    void DoubleClick(const TTreeNode* node) {
        QTreeWidgetItem* item = TreeItem(node);
        ASSERT_NE(item, nullptr);
        Window->ProjectTree->scrollToItem(item);
        const QPoint at = Window->ProjectTree->visualItemRect(item).center();
        QTest::mouseClick(Window->ProjectTree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(Window->ProjectTree->viewport(), Qt::LeftButton, {}, at);
    }
    // The entry of the tree's popup that shows now (by its path of captions).
    QAction* PopupEntry(const QStringList& path) {
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ProjectPopupMenu" && w->isVisible())
                menu = qobject_cast<QMenu*>(w);
        if (!menu)
            return nullptr;
        QAction* found = nullptr;
        for (const QString& caption : path) {
            found = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == caption)
                    found = a;
            if (!found)
                return nullptr;
            if (found->menu())
                menu = found->menu();
        }
        return found;
    }
    // A key pressed in the main window (which has the focus, as after a click into it; the X server
    // runs without a window manager to give it).
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        Window->activateWindow();
        QApplication::setActiveWindow(Window.get());
        WaitUntil([&] { return Window->isActiveWindow(); }, 2000);
        QTest::keyClick(Window.get(), Qt::Key(key), modifiers);
    }

    TVirtualClock VirtualClock;
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    TTempDataDir Data;
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormMain> Window;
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
    ASSERT_EQ(start, QCoreApplication::applicationDirPath() + "/default.orvaprj");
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
    ASSERT_TRUE(WaitUntil([&] { return (addExisting = PopupEntry({"Add", "Add Existing Item..."})); }));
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

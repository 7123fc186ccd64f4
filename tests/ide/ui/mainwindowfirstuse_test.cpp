// What a new user meets in the main window: New Project from every place, the new project's
// properties and desktops, docks shown for the first time, the tree's popup, Help and About, and the
// commands that must stay off without a project.
#include "common/instancetable.h"
#include "common/namedlookup.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/programming/ui/programmingui.h"
#include "ide/shell/dockwindows.h"
#include "ide/shell/ui/debuggerlink.h"
#include "ide/shell/ui/desktopmenu.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/formabout.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/homepage.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/maintoolbars.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/terminal/ui/terminalpane.h"
#include "mainwindowfixture.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmanager.h"
#include "openedurls.h"
#include "project/desktoplayouts.h"
#include "project/ui/formnewproject.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/debugger/ui/debuggermodels.h"
#include "tools/debugger/ui/watchwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class FirstUse : public ::testing::Test {
protected:
    // The settings as shipped (quiet: no update check, no start project).
    void Start(const QByteArray& settingsEdit = {}, const QByteArray& replacement = {}) {
        WriteTestSettings(Data);
        if (!settingsEdit.isEmpty()) {
            QByteArray ini = ReadFileBytes(Data.File("ORVA IDE4/ORVA_IDE.idecnfg"));
            ini.replace(settingsEdit, replacement);
            QFile f(Data.File("ORVA IDE4/ORVA_IDE.idecnfg"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        Window.reset();
        TFormNewProject::BrowseFolder = nullptr;
    }
    QAction* Action(const char* name) const { return Window->Actions->Action(QString::fromLatin1(name)); }
    QDockWidget* Dock(const char* name) const { return Window->Docks->DockByName(QString::fromLatin1(name)); }
    // Runs `open` and hands the modal dialog it shows to `inspect`, which must close it.
    void WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& inspect) {
        bool seen = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && !seen) {
                seen = true;
                inspect(modal);
            }
        });
        timer.start(10);
        open();
        EXPECT_TRUE(seen) << "no dialog opened";
    }
    // Creates a project through the New Project dialog that `open` brings up.
    void CreateProject(const std::function<void()>& open, const QString& name) {
        WithModal(open, [&](QWidget* w) {
            auto* form = qobject_cast<TFormNewProject*>(w);
            ASSERT_NE(form, nullptr) << w->metaObject()->className();
            form->EditProjectName->setText(name);
            TFormNewProject::BrowseFolder = [this](QWidget*, const QString&, const QString&) {
                return Data.Path();
            };
            form->Button3->click();
            form->Button1->click();
        });
    }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormMain> Window;
};

} // namespace

// New Project is a normal command: its menu entry, key and the Home page's "New" open the dialog,
// with or without a project.
TEST_F(FirstUse, NewProjectOpensFromTheMenuTheKeyAndTheHomePage) {
    Start();
    QAction* newProject = Action("ActionProjectNew");
    EXPECT_TRUE(newProject->isEnabled());
    EXPECT_EQ(newProject->shortcut(), QKeySequence("Ctrl+Shift+N"));
    const auto dismiss = [](QWidget* w) {
        EXPECT_NE(qobject_cast<TFormNewProject*>(w), nullptr) << w->metaObject()->className();
        static_cast<QDialog*>(w)->reject();
    };
    WithModal([&] { newProject->trigger(); }, dismiss);
    QLabel* homeNew = Window->Docks->Home->findChild<QLabel*>("LabelPrjNew");
    ASSERT_NE(homeNew, nullptr);
    WithModal(
        [&] {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3),
                                homeNew->mapToGlobal(QPointF(3, 3)), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(homeNew, &release);
        },
        dismiss);
    CopyTestProject(Data.File("demo.orvaprj"));
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_TRUE(newProject->isEnabled());
}

// A new project opens on its properties (showing its values), with the settings' desktops after
// "<none>", so that its edit desktop is "Edit Default Layout"; that desktop, even never saved,
// brings the windows back on Restore Windows. Settings from before the "<none>" entry give the same.
TEST_F(FirstUse, NewProjectShowsItsPropertiesAndTheDesktopsStartWithNone) {
    const struct {
        const char* Name;
        QByteArray Edit, Replacement;
    } settings[] = {{"shipped", {}, {}}, {"older", "Items=3C6E6F6E653E0D0A", "Items="}};
    for (const auto& s : settings) {
        SCOPED_TRACE(s.Name);
        Window.reset();
        Start(s.Edit, s.Replacement);
        CreateProject([&] { Action("ActionProjectNew")->trigger(); }, QString::fromLatin1(s.Name));
        ASSERT_EQ(CurrentProject->FFileName, Data.File(QString::fromLatin1(s.Name) + ".orvaprj"));
        EXPECT_EQ(Window->Docks->WinDocument->currentWidget(), Window->Pages->Properties);
        EXPECT_EQ(Window->Pages->Properties->LabelPrjName->text(), QString::fromLatin1(s.Name));
        const QStringList& names = Window->Desktop.Names;
        ASSERT_GE(names.size(), 4);
        EXPECT_EQ(names[0], TDesktopLayouts::None);
        EXPECT_EQ(names.value(CurrentProject->FEditLayout), TDesktopLayouts::EditDefault);
        EXPECT_EQ(names.value(Window->Desktop.Current), TDesktopLayouts::EditDefault);
        // Every desktop has its entry in the Desktop menu.
        QStringList entries;
        for (QAction* a : Window->Actions->Menu("MDesktop")->actions())
            entries << a->text();
        for (const QString& n : names.mid(1))
            EXPECT_TRUE(entries.contains(n)) << n.toStdString();

        Action("ActionCloseAll")->trigger();
        ASSERT_FALSE(Dock("WinProject")->isVisible());
        Action("ActionRestoreDesktop")->trigger();
        EXPECT_TRUE(Dock("WinProject")->isVisible());
        EXPECT_TRUE(Dock("WinOutput")->isVisible());
    }
}

// The built-in desktops of the shipped settings each arrange the window their own way, from the
// Desktop menu; Restore Default Desktops brings back a built-in desktop the user saved over.
TEST_F(FirstUse, BuiltInDesktopsArrangeTheWindow) {
    Start();
    CreateProject([&] { Action("ActionProjectNew")->trigger(); }, QStringLiteral("desk"));
    QMenu* menu = Window->Actions->Menu("MDesktop");
    const auto choose = [&](const QString& name) {
        for (QAction* a : menu->actions())
            if (a->text() == name) {
                a->trigger();
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no Desktop menu entry " << name.toStdString();
    };
    const auto shown = [&] {
        QStringList docks;
        for (const TDockWindowInfo& info : DockWindows)
            if (QDockWidget* d = Dock(info.Name); d && !d->isHidden())
                docks << QString::fromLatin1(info.Name);
        for (int tag = 1; tag <= 7; ++tag)
            if (!Window->ToolBars->ToolBar(tag)->isHidden())
                docks << Window->ToolBars->ToolBar(tag)->objectName();
        docks.sort();
        return docks;
    };
    const struct {
        QString Name;
        QStringList Shown;
    } desktops[] = {
        {TDesktopLayouts::DebugDefault,
         {"ToolBarDebug", "ToolBarDesktop", "ToolBarDevice", "ToolBarFile", "ToolBarProgram",
          "ToolBarProject", "WinBreakPoints", "WinBuild", "WinEeprom", "WinOutput", "WinProject", "WinRAMusr",
          "WinRam", "WinWatch"}},
        {TDesktopLayouts::TerminalDefault,
         {"ToolBarDesktop", "ToolBarDevice", "ToolBarFile", "ToolBarProject", "WinOutput", "WinPacketInspect",
          "WinProject", "WinTerminal", "WinTerminalLog"}},
        {TDesktopLayouts::EditDefault,
         {"ToolBarDesktop", "ToolBarDevice", "ToolBarFile", "ToolBarProgram", "ToolBarProject", "WinBuild",
          "WinOutput", "WinProject", "WinUSBLog", "WinUploadLog"}},
    };
    for (const auto& d : desktops) {
        SCOPED_TRACE(d.Name.toStdString());
        choose(d.Name);
        EXPECT_EQ(shown(), d.Shown);
        EXPECT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), d.Name);
    }

    // Saved over with the network manager shown, the Debug desktop comes back as shipped.
    choose(TDesktopLayouts::DebugDefault);
    Action("ActionViewNetworkMap")->trigger();
    Window->Desktop.SaveCurrentDesktop();
    choose(TDesktopLayouts::EditDefault);
    choose(TDesktopLayouts::DebugDefault);
    EXPECT_FALSE(Dock("WinNetworkMap")->isHidden());
    Action("ActionDesktopRestore")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(shown(), desktops[0].Shown);
}

// A desktop keeps the window's place: one chosen in a new project arranges the docks and leaves the
// window where the user put it; once the user opens a project, the desktop moves the window again.
TEST_F(FirstUse, ANewProjectsDesktopLeavesTheWindowInPlace) {
    Start("CenterWindow=1", "CenterWindow=0");
    CreateProject([&] { Action("ActionProjectNew")->trigger(); }, QStringLiteral("place"));
    const QString file = CurrentProject->FFileName;
    QMenu* menu = Window->Actions->Menu("MDesktop");
    const auto choose = [&] {
        for (QAction* a : menu->actions())
            if (a->text() == TDesktopLayouts::EditDefault) {
                a->trigger();
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no Desktop menu entry";
    };
    Window->setGeometry(40, 30, 600, 400);
    choose();
    Window->Desktop.SaveCurrentDesktop();
    ASSERT_TRUE(CurrentProject->SaveFilePrj(file, true, false));

    Window->setGeometry(150, 100, 600, 400);
    choose();
    EXPECT_EQ(Window->geometry().topLeft(), QPoint(150, 100));

    ASSERT_TRUE(CurrentProject->CloseProject(false, cbNoYes));
    ASSERT_TRUE(Window->OpenProject(file));
    Window->setGeometry(150, 100, 600, 400);
    choose();
    EXPECT_EQ(Window->geometry().topLeft(), QPoint(40, 30));
}

// A new project made while another is open brings its own watch views, as an opened one does: the
// Watch window's tabs carry the new project's names and its first view none of the old watches.
TEST_F(FirstUse, NewProjectShowsItsOwnWatchViews) {
    Start();
    // The open project's first view is named "Watch X" and watches "counter".
    CopyTestProject(Data.File("old.orvaprj"));
    QByteArray old = ReadFileBytes(Data.File("old.orvaprj"));
    const QByteArray named = "Watch1=070000005700610074006300680020003100";
    ASSERT_TRUE(old.contains(named));
    old.replace(named, "Watch1=070000005700610074006300680020005800");
    QFile f(Data.File("old.orvaprj"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
    f.close();
    ASSERT_TRUE(Window->OpenProject(Data.File("old.orvaprj")));
    TWatchWindow* watch = Window->Debugger->WatchWindow();
    ASSERT_EQ(watch->AdvPagerWatch->tabText(0), "Watch X");
    ASSERT_GT(watch->Models[1]->rowCount(), 0);

    CreateProject([&] { Action("ActionProjectNew")->trigger(); }, QStringLiteral("fresh"));
    ASSERT_EQ(CurrentProject->FFileName, Data.File("fresh.orvaprj"));
    for (int v = 1; v <= 4; ++v)
        EXPECT_EQ(watch->AdvPagerWatch->tabText(v - 1), QStringLiteral("Watch %1").arg(v));
    EXPECT_EQ(watch->Models[1]->rowCount(), 0);
}

// Every window a View command shows for the first time is docked in the main window (never a bare
// child over the menu bar) and large enough to use.
TEST_F(FirstUse, WindowsShownForTheFirstTimeAreDockedAtAUsableSize) {
    Start();
    CopyTestProject(Data.File("demo.orvaprj"));
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    for (const TDockWindowInfo& info : DockWindows) {
        QDockWidget* d =
            info.ViewTag > 0 && qstrcmp(info.Name, "WinDocument") != 0 ? Dock(info.Name) : nullptr;
        if (!d)
            continue;
        SCOPED_TRACE(info.Name);
        Action("ActionCloseAll")->trigger();
        Window->ShowWindow(info.ViewTag);
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d->isFloating());
        EXPECT_NE(Window->dockWidgetArea(d), Qt::NoDockWidgetArea);
        EXPECT_GE(d->width(), 150);
        EXPECT_GE(d->height(), 100);
    }
}

// Panel 1 shows from the first start how the instance picks its USB device: its picture and its
// hint for automatic selection, or for the device the command line locks it to; panel 2 names the
// interface.
TEST_F(FirstUse, DeviceSelectionPanelShowsItsModeFromTheStart) {
    Start();
    EXPECT_EQ(Window->Status->Text(2), "USB");
    EXPECT_EQ(Window->Status->Image(1), 7);
    EXPECT_EQ(Window->Status->HintTitle(1), "Automatic selection of USB device");
    EXPECT_FALSE(Window->Status->Panel(1)->text().isEmpty());
    Window.reset();

    // This instance's own record, which the command line's lock fills.
    TUSBDeviceInfo own;
    TUSBDeviceInfo* const saved = InstanceDevice;
    InstanceDevice = &own;
    Window = std::make_unique<TFormMain>(QStringList{QStringLiteral("USBDEV:0E000777")});
    Window->show();
    QApplication::processEvents();
    EXPECT_EQ(Window->Status->Image(1), 8);
    EXPECT_EQ(Window->Status->HintTitle(1), "Locked to specific USB device");
    EXPECT_FALSE(Window->Actions->Action(QStringLiteral("ActionReleaseUSB"))->isEnabled());
    Window.reset();
    InstanceDevice = saved;
}

// The upload verification panel follows the open project and reads as at the start once it closes.
TEST_F(FirstUse, VerificationPanelGoesWithTheProject) {
    Start();
    CopyTestProject(Data.File("demo.orvaprj"));
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    CurrentProject->FFLASHVerification = true;
    Window->Programming->ShowVerificationPanel();
    ASSERT_EQ(Window->Status->Image(11), 13);
    CurrentProject->FModifi = false;
    Action("ActionProjectClose")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(CurrentProject->FName.isEmpty());
    EXPECT_EQ(Window->Status->Image(11), -1);
    EXPECT_TRUE(Window->Status->Panel(11)->text().isEmpty());
    EXPECT_EQ(Window->Status->HintTitle(11), "Upload Verification Disabled");
}

// The Terminal desktop at the window's first-start size shows the terminal's data row and repeat
// controls whole, in every mode: Send, Clear TX Data and the repeat unit need no sideways scrolling.
TEST_F(FirstUse, TerminalDesktopShowsTheTerminalsControlsWhole) {
    Start();
    CreateProject([&] { Action("ActionProjectNew")->trigger(); }, QStringLiteral("term"));
    for (QAction* a : Window->Actions->Menu("MDesktop")->actions())
        if (a->text() == TDesktopLayouts::TerminalDefault)
            a->trigger();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    auto* scroll = Window->findChild<QScrollArea*>(QStringLiteral("TermScrollBox"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(scroll->isVisible());
    auto* pane = qobject_cast<TTerminalPane*>(scroll->widget());
    ASSERT_NE(pane, nullptr);
    for (const int mode : {mTerminal, mSPItest, mKROTest}) {
        SCOPED_TRACE(mode);
        pane->SetTerminalMode(mode);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        for (const char* name :
             {"ButtonTermSend", "TermClear", "LabelTerminalUnit", "SpinEditTermRepeat", "ComboBoxTermSend"}) {
            SCOPED_TRACE(name);
            auto* w = pane->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(w, nullptr);
            const QRect shown(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(shown.left() >= 0 && shown.right() < scroll->viewport()->width())
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " in "
                << scroll->viewport()->width() << "x" << scroll->viewport()->height();
            if (w->minimumWidth() != w->maximumWidth()) { // not a button of a fixed width
                EXPECT_GE(w->width(), w->minimumSizeHint().width());
            }
        }
        // The reply lists' closed boxes read their choice whole, "Data to send entry field" too.
        for (QComboBox* box :
             pane->findChildren<QComboBox*>(QRegularExpression(QStringLiteral("^ComboBoxTerm[RT]xM")))) {
            SCOPED_TRACE(box->objectName().toStdString());
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.currentText = box->currentText();
            const QRect field =
                box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
            EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()))
                << box->currentText().toStdString();
            const QRect shown(box->mapTo(scroll->viewport(), QPoint(0, 0)), box->size());
            EXPECT_LT(shown.right(), scroll->viewport()->width());
        }
    }
}

// The network manager shown for the first time docks wide enough for its Control page's first page
// (the bonding buttons need no scrolling), taking the room from the document window: the project
// window beside it keeps most of its width and the main window its size.
TEST_F(FirstUse, TheNetworkManagerOpensWideEnoughForItsBondingPage) {
    Start();
    // The shipped default project, as a first start opens it, with its desktop.
    for (const char* name : {"default.orvaprj", "default.c"})
        ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("../../data/default/") + QLatin1String(name)),
                                Data.File(QLatin1String(name))));
    ASSERT_TRUE(Window->OpenProject(Data.File("default.orvaprj")));
    QApplication::processEvents();
    ASSERT_EQ(Window->DesktopMenu->ComboBoxLayout->currentText(), TDesktopLayouts::EditDefault);
    const QSize size = Window->size();
    const int project = Dock("WinProject")->width();
    ASSERT_TRUE(Dock("WinProject")->isVisible());
    Action("ActionViewNetworkMap")->trigger();
    QApplication::processEvents();
    TNetworkManager* manager = Window->Network;
    // It opens on its map; its Control page then shows the bonding page whole.
    EXPECT_EQ(manager->NetworkManagerPager->currentWidget(), manager->NetworkManagerPageMap);
    manager->NetworkManagerPager->setCurrentWidget(manager->NetworkManagerPageControl);
    QApplication::processEvents();
    ASSERT_EQ(manager->ControlPage->ControlNetworkManagerPager->currentIndex(), 0);
    EXPECT_EQ(manager->ElScrollBox1->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(Dock("WinProject")->width(), project * 4 / 5);
    EXPECT_EQ(Window->size(), size);
}

// A right click inside a dock window belongs to the window's own popup; only its title bar opens
// the dock's Close menu.
TEST_F(FirstUse, ARightClickInTheProjectTreeOpensNoDockMenu) {
    Start();
    CopyTestProject(Data.File("demo.orvaprj"));
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QStringList popups;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QStringList texts;
            for (QAction* a : menu->actions())
                texts << a->text();
            popups << texts.join('|');
            menu->close();
        }
    });
    timer.start(10);
    QWidget* viewport = Window->ProjectTree->viewport();
    const QPoint at = Window->ProjectTree->visualItemRect(Window->ProjectTree->topLevelItem(2)).center();
    QContextMenuEvent inside(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &inside);
    QApplication::processEvents();
    EXPECT_FALSE(popups.contains("Close")) << popups.join(" / ").toStdString();
    // The title bar still has it.
    QDockWidget* dock = Dock("WinProject");
    QContextMenuEvent title(QContextMenuEvent::Mouse, QPoint(5, 5), dock->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(dock, &title);
    QApplication::processEvents();
    EXPECT_TRUE(popups.contains("Close")) << popups.join(" / ").toStdString();
}

// Without a project the toolbar choice and Add New Item stay off; a project turns them on.
TEST_F(FirstUse, ToolbarMenuAndAddNewItemStayOffWithoutAProject) {
    Start();
    EXPECT_FALSE(Window->Actions->Menu("ToolBar1")->menuAction()->isEnabled());
    EXPECT_FALSE(Action("ActionAddNewItem")->isEnabled());
    CopyTestProject(Data.File("demo.orvaprj"));
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_TRUE(Window->Actions->Menu("ToolBar1")->menuAction()->isEnabled());
    EXPECT_TRUE(Action("ActionAddNewItem")->isEnabled());
}

// The Help menu opens the user guide that comes with the program (a page of its own where the
// guide has one); About shows the program's version and the system's language.
TEST_F(FirstUse, HelpOpensTheUserGuideAndAboutShowsTheVersion) {
    Start();
    const struct {
        const char* Action;
        const char* Page;
    } cases[] = {{"ActionHelpIDE", "index.html"},    {"ActionHelpIndex", "index.html"},
                 {"ActionHelpSearch", "index.html"}, {"ActionHelpTip", "index.html"},
                 {"ActionHotKeys", "keys.html"},     {"ActionRelaseNote", "release.html"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        TOpenedUrls::Instance().Urls.clear();
        Messages.Messages.clear();
        Action(c.Action)->trigger();
        EXPECT_TRUE(Messages.Messages.empty()) << Messages.Messages[0].Text.toStdString();
        ASSERT_EQ(TOpenedUrls::Instance().Urls.size(), 1);
        const QString file = TOpenedUrls::Instance().Urls[0].toLocalFile();
        EXPECT_TRUE(file.endsWith(QStringLiteral("/Help/") + c.Page)) << file.toStdString();
        EXPECT_TRUE(QFile::exists(file));
    }
    WithModal([&] { Action("ActionAbout")->trigger(); },
              [&](QWidget* w) {
                  ASSERT_NE(qobject_cast<TFormAbout*>(w), nullptr);
                  EXPECT_EQ(w->findChild<QLabel*>("LabelVersion")->text(), Window->ProgramVersion());
                  EXPECT_FALSE(Window->ProgramVersion().isEmpty());
                  EXPECT_FALSE(w->findChild<QLabel*>("LabelOSLanguage")->text().isEmpty());
                  // The USB library's version stands for both driver kinds, as four numbers.
                  const QRegularExpression version(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
                  for (const char* label : {"LabelDLLVersion", "LabelDLLVersion1"})
                      EXPECT_TRUE(version.match(w->findChild<QLabel*>(label)->text()).hasMatch())
                          << label << ": " << w->findChild<QLabel*>(label)->text().toStdString();
                  static_cast<QDialog*>(w)->reject();
              });
}

// Without a desktop file opener the Help menu's guide and web pages say why they did not open,
// instead of doing nothing.
TEST_F(FirstUse, HelpThatCannotOpenSaysWhy) {
    Start();
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir emptyPath;
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    const struct {
        const char* Action;
        const char* Target;
    } cases[] = {{"ActionHelpIDE", "/Help/index.html"}, {"ActionWebHome", "https://"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        Messages.Messages.clear();
        Action(c.Action)->trigger();
        ASSERT_EQ(Messages.Messages.size(), 1u);
        const TMessageRequest& m = Messages.Messages[0];
        EXPECT_EQ(m.TitleMsg, mtError);
        EXPECT_TRUE(m.Text.startsWith(QStringLiteral("Cannot open "))) << m.Text.toStdString();
        EXPECT_TRUE(m.Text.contains(QString::fromLatin1(c.Target))) << m.Text.toStdString();
        EXPECT_TRUE(m.Text.endsWith(QStringLiteral(": no desktop file opener (xdg-open) is installed.")))
            << m.Text.toStdString();
    }
    qputenv("PATH", path);
    TOpenedUrls::Instance().Install();
}

// A lookup of a name nothing registered is reported (the test programs fail on it); registered
// names are found quietly.
TEST_F(FirstUse, LookingUpAnUnregisteredNameIsReported) {
    Start();
    QStringList reported;
    const TUnknownNameHandler previous = SetUnknownNameHandler(
        [&](const QString& kind, const QString& name) { reported << kind + ':' + name; });
    EXPECT_NE(Window->Actions->Action("ActionRFProg"), nullptr);
    EXPECT_NE(Window->Actions->Menu("MRecent"), nullptr);
    EXPECT_EQ(Window->Actions->Action("ActionNoSuchCommand"), nullptr);
    EXPECT_EQ(Window->Actions->Menu("NoSuchMenu"), nullptr);
    EXPECT_EQ(Window->Docks->DockByName("WinNoSuchWindow"), nullptr);
    SetUnknownNameHandler(previous);
    EXPECT_EQ(reported,
              (QStringList{"Action:ActionNoSuchCommand", "Menu:NoSuchMenu", "Dock window:WinNoSuchWindow"}));
}

// While an operation runs the bar also shows its Cancel: the panels still sit side by side and all
// of them inside the bar, the progress panel included. Maximised on the small test screen (800 px)
// the panels fit whole by the device name's room; with the Cancel as well the last ones are not
// shown rather than drawn over each other.
TEST_F(FirstUse, StatusPanelsNeverOverlap) {
    Start();
    auto* cancel = Window->statusBar()->findChild<QToolButton*>("ButtonCancelOperation");
    ASSERT_NE(cancel, nullptr);
    // A device in use gives panel 0 its name.
    Window->Status->SetText(0, QStringLiteral("NG-U5"));
    for (const bool maximised : {false, true}) {
        if (maximised)
            Window->showMaximized();
        for (const bool running : {false, true}) {
            SCOPED_TRACE(testing::Message() << "maximised " << maximised << " running " << running);
            cancel->setVisible(running);
            Window->Status->ProgressStart(100);
            // Panel 6 takes its width, then the bar lays itself out again.
            for (int round = 0; round < 3; ++round)
                QApplication::processEvents();
            // A hidden panel takes no room; the shown ones follow each other.
            QList<QWidget*> shown;
            for (QWidget* w : Window->statusBar()->findChild<QWidget*>("StatusPanels")->findChildren<QWidget*>(
                     Qt::FindDirectChildrenOnly))
                if (!w->isHidden())
                    shown << w;
            std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
            for (int i = 0; i + 1 < shown.size(); ++i)
                EXPECT_LE(shown[i]->geometry().right(), shown[i + 1]->geometry().left())
                    << shown[i]->objectName().toStdString();
            const int lastRight = shown.last()->mapTo(Window->statusBar(), QPoint(shown.last()->width(), 0)).x();
            EXPECT_LE(lastRight, Window->statusBar()->width());
            if (running) {
                EXPECT_LE(lastRight, cancel->geometry().left());
            } else {
                // With room for all, every panel is shown (panel 12 only on a virtual machine).
                for (int i = 0; i < TMainStatusBar::PanelCount - 1; ++i)
                    EXPECT_FALSE(Window->Status->Panel(i)->isHidden()) << i;
            }
            Window->Status->ProgressDone();
        }
    }
}

// The debugger's label shows the highest breakpoint number in its bold face whole, beside the Check
// Mode panel, which keeps its own image.
TEST_F(FirstUse, BreakpointLabelShowsItsWholeTextBesideCheckMode) {
    Start();
    QLabel* label = Window->statusBar()->findChild<QLabel*>("LabelDebug");
    ASSERT_NE(label, nullptr);
    const int checkImage = Window->Status->Image(10);
    const QString checkText = Window->Status->Text(10);
    Window->Debugger->SetDebugLabel(QStringLiteral("BP: 255"), true);
    QApplication::processEvents();
    EXPECT_EQ(label->text(), QStringLiteral("BP: 255"));
    EXPECT_TRUE(label->font().bold());
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_EQ(Window->Status->Image(10), checkImage);
    EXPECT_EQ(Window->Status->Text(10), checkText);
    EXPECT_LE(Window->Status->Panel(10)->geometry().right(), label->geometry().left());
    EXPECT_LE(label->geometry().right(), Window->Status->Panel(11)->geometry().left());
}

// The Edit menu's bookmark commands mark lines of the source in the editor and move between them;
// without a source they are off.
TEST_F(FirstUse, EditMenuBookmarksMarkAndVisitSourceLines) {
    Start();
    CopyTestProject(Data.File("demo.orvaprj"));
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QMenu* edit = Window->Actions->Menu("Edit1");
    emit edit->aboutToShow();
    EXPECT_FALSE(Action("ActionBookmarkToggle")->isEnabled());
    // The source and listing pages with their editors are made with the first file shown, and the
    // debugger's breakpoint lines join the source editor then.
    EXPECT_FALSE(Window->Documents->PagesMade());
    Action("ActionBookmarkToggle")->trigger(); // nothing to mark yet
    EXPECT_FALSE(Window->Documents->PagesMade());
    EXPECT_EQ(Window->Debugger->SourceLines, nullptr);

    QFile c(Data.File("marks.c"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("a\r\nb\r\nc\r\nd\r\ne\r\n");
    c.close();
    Window->OpenSource(Data.File("marks.c"), "marks.c");
    ASSERT_TRUE(Window->Documents->PagesMade());
    EXPECT_NE(Window->Debugger->SourceLines, nullptr);
    EXPECT_TRUE(Window->Documents->PageVisible(Window->Documents->SourcePageIfMade()));
    emit edit->aboutToShow();
    ASSERT_TRUE(Action("ActionBookmarkToggle")->isEnabled());
    TSourceEditor* editor = Window->Documents->PageSource()->Editor;
    for (int line : {1, 3}) {
        editor->setCursorPosition(line, 0);
        Action("ActionBookmarkToggle")->trigger();
    }
    const auto caret = [editor] {
        int line = 0, index = 0;
        editor->getCursorPosition(&line, &index);
        return line;
    };
    Action("ActionBookmarkNext")->trigger();
    EXPECT_EQ(caret(), 1); // round the end
    Action("ActionBookmarkNext")->trigger();
    EXPECT_EQ(caret(), 3);
    Action("ActionBookmarkPrevious")->trigger();
    EXPECT_EQ(caret(), 1);
    Action("ActionBookmarkToggle")->trigger(); // off again on line 1
    EXPECT_FALSE(editor->HasBookmark(1));
    EXPECT_TRUE(editor->HasBookmark(3));
    Action("ActionBookmarkClear")->trigger();
    EXPECT_FALSE(editor->HasBookmark(3));
}

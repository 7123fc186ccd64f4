#include "../../network/mapmodelfixture.h"
#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/namedlookup.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/forminfo.h"
#include "common/ui/pageplace.h"
#include "device/autoreply.h"
#include "device/com.h"
#include "device/debugreport.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/spiframe.h"
#include "device/udp.h"
#include "filedialoganswer.h"
#include "ide/shell/commandline.h"
#include "ide/build/ui/buildcommands.h"
#include "ide/build/ui/buildwindow.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/programming/ui/formrfprogrammer.h"
#include "ide/shell/deviceactions.h"
#include "ide/shell/dockwindows.h"
#include "ide/shell/ui/archivecommand.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/contexthelp.h"
#include "ide/shell/ui/debuggerlink.h"
#include "ide/shell/ui/desktopmenu.h"
#include "ide/shell/ui/devicemanagerlink.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/helplaunchers.h"
#include "ide/shell/ui/formabout.h"
#include "ide/shell/ui/homepage.h"
#include "ide/shell/ui/formarchive.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/formmessage.h"
#include "ide/shell/ui/logpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/mainterminal.h"
#include "ide/shell/ui/maintoolbars.h"
#include "ide/shell/projectproperties.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/shell/ui/servicemodelink.h"
#include "ide/shell/ui/servicetoollink.h"
#include "ide/terminal/ui/formmacro.h"
#include "ide/terminal/ui/terminallogpane.h"
#include "ide/terminal/ui/terminalpane.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "mainwindowfixture.h"
#include "network/meshkro.h"
#include "network/ui/coordinatoraddressedit.h"
#include "network/ui/formorvnetinfo.h"
#include "network/ui/networkconfigpage.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmanager.h"
#include "network/ui/networkuploadpage.h"
#include "openedurls.h"
#include "platform/internetconnection.h"
#include "popupwatch.h"
#include "project/desktoplayouts.h"
#include "project/dirwatch.h"
#include "project/newproject.h"
#include "project/projectfilelists.h"
#include "project/setupidefile.h"
#include "project/ui/formdesktop.h"
#include "project/ui/formfileinfo.h"
#include "project/ui/formsetupide.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "state/project.h"
#include "state/setupide.h"
#include "state/transportlists.h"
#include "support/ui/clipcheck.h"
#include "testpaths.h"
#include "tools/debugger/breakpointfile.h"
#include "tools/debugger/debugger.h"
#include "tools/debugger/ui/breakpointwindow.h"
#include "tools/debugger/ui/bufferpanes.h"
#include "tools/debugger/ui/debuggermodels.h"
#include "tools/debugger/ui/debugoptionspage.h"
#include "tools/debugger/ui/watchwindow.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "tools/servicetool/rfprogrammersettings.h"
#include "tools/servicetool/ui/ksmpage.h"
#include "tools/trconfig/trconfigfiles.h"
#include "tools/gwtool/ui/formlogin.h"
#include "tools/trconfig/ui/formconfiguration.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QWhatsThis>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data);
        CopyTestProject(Data.File("demo.orvaprj"));
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
    }
    void TearDown() override { Window.reset(); }
    QDockWidget* Dock(const char* name) const { return Window->Docks->DockByName(QString::fromLatin1(name)); }
    QAction* Action(const char* name) const { return Window->Actions->Action(QString::fromLatin1(name)); }
    // Shows the Watch window and puts the keys in the grid of a view, as the user's click does.
    bool FocusWatchGrid(TWatchWindow* watch, int view) {
        Action("ActionViewWatch")->trigger();
        QApplication::setActiveWindow(Window.get());
        watch->Grids[size_t(view)]->setFocus();
        QApplication::processEvents();
        return watch->Grids[size_t(view)]->hasFocus();
    }
    // Selects every line of a log view, focuses it and runs Copy.
    QString CopyAll(QListView* view) {
        view->setFocus();
        view->selectAll();
        QApplication::clipboard()->clear();
        Action("ActionPopupCopy")->setEnabled(true);
        Action("ActionPopupCopy")->trigger();
        return QApplication::clipboard()->text();
    }

    // The test project's main.c built: its image, one variable in its fixed columns and its two
    // breakpoints.
    void WriteBuiltSource() {
        auto write = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(Data.File("main.c"), "void APPLICATION(void) { breakpoint(1); breakpoint(2); }\r\n");
        ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("hex/rm4x_mixed.hex")), Data.File("main.hex")));
        QMap<int32_t, TBreakpoint> table;
        for (const int32_t id : {0, 1}) {
            TBreakpoint b;
            b.ID = id;
            b.Address = 0x3A01 + 2 * id;
            b.CLineNum = 1;
            b.Source = Data.File("main.c");
            b.ReadData = true;
            b.Enable = true;
            table.insert(id, b);
        }
        write(Data.File("main.var"),
              "CC5X variable list\r\n    4  0x230      2      12 counter\r\n[Breakpoints]\r\n" +
                  EncodeBreakpoints(table).toHex().toUpper() + "\r\n");
    }
    // Opens Options, lets change() set its controls, presses Apply and closes the dialog.
    void ApplyOptions(const std::function<void(TFormSetupIDE*)>& change) {
        QTimer options;
        QObject::connect(&options, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TFormSetupIDE*>(QApplication::activeModalWidget());
            if (!form)
                return;
            options.stop();
            change(form);
            form->ButtonApply->setEnabled(true);
            form->ButtonApply->click();
            form->reject();
        });
        options.start(10);
        Action("ActionOptions")->trigger();
    }
    // A C source written to disk and added to the open project's tree; its node (nullptr if missing).
    TTreeNode* AddSourceNode(const QString& name) {
        const QString c = Data.File(name);
        QFile f(c);
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write("int a;\n");
        f.close();
        TProjectTreePane* tree = Window->ProjectTree;
        tree->Lists.AddCsourceFile(c, true, false, false);
        tree->Lists.UpdateProjetTree();
        TTreeNode* sources = tree->Model.Top(TProjectTree::SourceRoot);
        const TListFile& files = CurrentProject->SourceFile;
        for (int i = 0; i < sources->Count(); ++i)
            if (TTreeNode* n = sources->Child(i);
                n->Tag >= 0 && size_t(n->Tag) < files.size() && files[size_t(n->Tag)].AbsPath == c)
                return n;
        return nullptr;
    }
    // The project tree's item of a file of a section, by the caption it shows.
    QTreeWidgetItem* TreeItemOf(int section, const QString& caption) const {
        TProjectTreePane* tree = Window->ProjectTree;
        TTreeNode* root = tree->Model.Top(section);
        for (int i = 0; root && i < root->Count(); ++i)
            if (root->Child(i)->Caption == caption)
                return tree->ItemOf(root->Child(i));
        return nullptr;
    }
    // A click on the item, then Ctrl+I: the file's properties.
    void PressFileProperties(QTreeWidgetItem* item) {
        TProjectTreePane* tree = Window->ProjectTree;
        Window->activateWindow();
        QApplication::setActiveWindow(Window.get());
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        QTest::keyClick(tree, Qt::Key_I, Qt::ControlModifier);
        TFormFileInfo::OnShow = nullptr;
    }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormMain> Window;
};

} // namespace

// The start's update check loads the network's status and TLS libraries; the window is drawn first.
TEST(MainWindowStart, TheUpdateCheckStartsOnceTheWindowIsDrawn) {
    TTempDataDir data;
    WriteTestSettings(data, "IDEUpdate=1\r\n");
    TMessageRecorder messages{1};
    struct TPaintSeen : QObject {
        bool Painted = false;
        bool eventFilter(QObject*, QEvent* e) override {
            Painted = Painted || e->type() == QEvent::Paint;
            return false;
        }
    } paint;
    int asked = 0;
    bool paintedWhenAsked = false;
    SetInternetConnectedQuery([&] {
        ++asked;
        paintedWhenAsked = paint.Painted;
        return false; // nothing goes out; the check ends at once
    });
    {
        TFormMain window(QStringList{});
        window.installEventFilter(&paint);
        window.show();
        EXPECT_EQ(asked, 0) << "asked while the window was being shown";
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, 60000));
        EXPECT_TRUE(paintedWhenAsked);
        QTest::qWait(50);
        EXPECT_EQ(asked, 1) << "one check at start, however often the window is drawn";
    }
    SetInternetConnectedQuery({});
}

// The start opens its project into the window before the window first shows (so that it is laid out
// and drawn once): the show-time set-up reads the command line first, and the first showing neither
// runs it again nor undoes the opened project.
TEST(MainWindowStart, TheCommandLinesProjectOpensBeforeTheFirstShowingAndStaysOpen) {
    TTempDataDir data;
    WriteTestSettings(data);
    CopyTestProject(data.File("demo.orvaprj"));
    TMessageRecorder messages{1};
    TFormMain window(QStringList{data.File("demo.orvaprj")});
    window.PrepareFirstShow();
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(window.CommandLineProject(), data.File("demo.orvaprj"));
    ASSERT_TRUE(window.OpenProject(StartProject(window.CommandLineProject(), SetupIDE.OpenProject,
                                                window.LastProject(), SetupIDE.DefaultProject)));
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(CurrentProject->FName.isEmpty());
    EXPECT_TRUE(window.windowTitle().contains(CurrentProject->FName));
    EXPECT_TRUE(window.Actions->Action(QStringLiteral("ActionProjectSaveAs"))->isEnabled());
    EXPECT_TRUE(window.Docks->DockByName(QStringLiteral("WinProject"))->isVisible());
    EXPECT_EQ(window.size(), QSize(1060, 700));
}

// Started as the program starts (the project opened before the window shows), the Build window
// tabbed behind the Output window makes its message grids when the user clicks its tab, not at the
// start; chosen, it shows them.
TEST(MainWindowStart, TheBuildWindowBehindATabMakesItsGridsWhenItsTabIsClicked) {
    TTempDataDir data;
    WriteTestSettings(data);
    CopyTestProject(data.File("demo.orvaprj"));
    TMessageRecorder messages{1};
    TFormMain window(QStringList{});
    window.PrepareFirstShow();
    ASSERT_TRUE(window.OpenProject(data.File("demo.orvaprj")));
    window.show();
    QApplication::processEvents();
    QDockWidget* build = window.Docks->DockByName(QStringLiteral("WinBuild"));
    QDockWidget* output = window.Docks->DockByName(QStringLiteral("WinOutput"));
    ASSERT_TRUE(window.tabifiedDockWidgets(build).contains(output));
    ASSERT_TRUE(build->isVisible());
    ASSERT_LT(build->geometry().right(), 0) << "the Build window's tab is the chosen one";
    EXPECT_FALSE(window.Build->Window->GridsMade()) << "made behind the Output window's tab";
    QTabBar* tabs = nullptr;
    int index = -1;
    for (QTabBar* bar : window.findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            if (bar->parentWidget() == &window && bar->tabText(i) == build->windowTitle()) {
                tabs = bar;
                index = i;
            }
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    QApplication::processEvents();
    EXPECT_TRUE(window.Build->Window->GridsMade());
    EXPECT_GE(build->geometry().right(), 0);
}

TEST_F(MainWindowTest, StartsWithoutProjectThenShowsItsDocks) {
    EXPECT_EQ(Window->size(), QSize(1060, 700));
    EXPECT_TRUE(Window->windowTitle().startsWith("ORVA IDE"));
    for (const TDockWindowInfo& info : DockWindows) {
        if (QDockWidget* d = Dock(info.Name)) {
            EXPECT_EQ(d->windowTitle(), QString::fromLatin1(info.Caption));
            EXPECT_TRUE(d->isHidden()) << info.Name;
        }
    }
    EXPECT_FALSE(Action("ActionProjectSaveAs")->isEnabled());
    EXPECT_FALSE(Window->Actions->Menu("MDesktop")->menuAction()->isEnabled());
    EXPECT_FALSE(Window->ToolBars->ToolBar(5)->isVisible());

    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    for (const char* name : {"WinProject", "WinOutput", "WinBuild", "WinUploadLog", "WinUSBLog",
                             "WinTerminalLog", "WinPacketInspect"})
        EXPECT_TRUE(Dock(name)->isVisible()) << name;
    EXPECT_FALSE(Dock("WinNetworkMap")->isVisible());
    EXPECT_TRUE(Action("ActionProjectSaveAs")->isEnabled());
    EXPECT_FALSE(Action("ActionProjectSave")->isEnabled()); // waits for a change
    // The network manager is shown by its View command.
    ASSERT_TRUE(Action("ActionViewNetworkMap")->isEnabled());
    Action("ActionViewNetworkMap")->trigger();
    EXPECT_TRUE(Dock("WinNetworkMap")->isVisible());
    // No layout has placed it: it docks on the right beside the Packet Inspector, at a width its
    // map can be used in.
    QApplication::processEvents();
    EXPECT_FALSE(Dock("WinNetworkMap")->isFloating());
    EXPECT_EQ(Window->dockWidgetArea(Dock("WinNetworkMap")), Qt::RightDockWidgetArea);
    EXPECT_TRUE(Window->tabifiedDockWidgets(Dock("WinPacketInspect")).contains(Dock("WinNetworkMap")));
    EXPECT_GE(Dock("WinNetworkMap")->width(), Window->width() * 2 / 5);
    Dock("WinNetworkMap")->hide();
    EXPECT_TRUE(Window->ToolBars->ToolBar(5)->isVisible());
    EXPECT_TRUE(Window->windowTitle().contains(CurrentProject->FName));
    // The Project window shows the project and its sources.
    EXPECT_EQ(Window->ProjectTree->topLevelItem(0)->text(0), CurrentProject->FName);
    EXPECT_EQ(Window->ProjectTree->topLevelItem(2)->childCount() > 0, !CurrentProject->SourceFile.empty());

    // A change enables Save Project; the project enters the recent list only when it closes.
    CurrentProject->Modifi();
    EXPECT_TRUE(Action("ActionProjectSave")->isEnabled());
    EXPECT_NE(SetupIDE.ProjectRecent[0].FileName, Data.File("demo.orvaprj"));
    EXPECT_FALSE(Window->Actions->Menu("MRecent")->actions().isEmpty());

    // View commands show their windows; Close All hides them.
    Dock("WinOutput")->hide();
    Window->ShowWindow(13);
    EXPECT_TRUE(Dock("WinOutput")->isVisible());
    Action("ActionCloseAll")->trigger();
    EXPECT_FALSE(Dock("WinOutput")->isVisible());
    Window->ShowWindow(6); // tags without a window show nothing
}

// The first showing gives the program's hints their sky blue and puts the network manager on its
// map, whatever the desktop's hint colour is.
TEST_F(MainWindowTest, TheFirstShowingSetsTheHintColourAndTheNetworkManagersPage) {
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(Window->Network->NetworkManagerPager->currentWidget(), Window->Network->NetworkManagerPageMap);
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Action("ActionViewNetworkMap")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Window->Network->NetworkManagerPager->currentWidget(), Window->Network->NetworkManagerPageMap);
}

// Opened by its View command, the network manager has the keyboard: its Update key (Ctrl+Shift+U)
// works at once, without a click inside it first.
TEST_F(MainWindowTest, TheNetworkManagerOpensWithTheKeyboardForItsKeys) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->activateWindow();
    QApplication::setActiveWindow(Window.get());
    Window->ProjectTree->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Window->ProjectTree->hasFocus());
    Action("ActionViewNetworkMap")->trigger();
    QApplication::processEvents();
    TNetworkManager* network = Window->Network;
    EXPECT_TRUE(network->isAncestorOf(QApplication::focusWidget()));
    // The update itself needs a device; here the key only has to reach the command.
    QAction* update = network->Action(QStringLiteral("ActionNetworkUpdate"));
    QObject::disconnect(update, &QAction::triggered, nullptr, nullptr);
    int updates = 0;
    QObject::connect(update, &QAction::triggered, [&] { ++updates; });
    update->setEnabled(true);
    QTest::keyClick(Window->windowHandle(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(updates, 1);
}

// The Output log follows its newest line: shown while lines come, and when its window is shown again
// after lines came while it was hidden.
TEST_F(MainWindowTest, OutputLogFollowsItsNewestLine) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QListView* list = Window->Logs->LogOutList;
    Dock("WinOutput")->show();
    Dock("WinOutput")->raise();
    QApplication::processEvents();
    const auto lastShown = [list] {
        QApplication::processEvents();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        return list->isVisible() && list->viewport()->rect().contains(list->visualRect(last));
    };
    for (int i = 0; i < 150; ++i)
        AddLog(QStringLiteral("line %1").arg(i));
    EXPECT_TRUE(lastShown());
    AddLog(QStringLiteral("one more"));
    EXPECT_TRUE(lastShown());
    Dock("WinOutput")->hide();
    for (int i = 0; i < 30; ++i)
        AddLog(QStringLiteral("while hidden %1").arg(i));
    Dock("WinOutput")->show();
    Dock("WinOutput")->raise();
    EXPECT_TRUE(lastShown());
}

// A new line of a log selects that line alone, also while Shift or Ctrl is still down from the
// dialog the user just left (a Save As typed with capitals): the row selected before does not stay
// selected beside it.
TEST_F(MainWindowTest, ANewLogLineIsTheOnlySelectedRow) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Dock("WinOutput")->show();
    Dock("WinOutput")->raise();
    for (const auto& [list, log] : {std::pair{Window->Logs->LogOutList, &OutputLogs().LogOut},
                                    std::pair{Window->Logs->LogUploadList, &OutputLogs().LogUpload}}) {
        for (const Qt::Key key : {Qt::Key_Shift, Qt::Key_Control}) {
            SCOPED_TRACE(list->objectName().toStdString() + (key == Qt::Key_Shift ? " shift" : " ctrl"));
            log->Append(QStringLiteral("before"), true);
            QApplication::processEvents();
            const int before = list->model()->rowCount() - 1;
            list->selectionModel()->setCurrentIndex(list->model()->index(before, 0),
                                                    QItemSelectionModel::ClearAndSelect);
            const Qt::KeyboardModifier held = key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::ControlModifier;
            QTest::keyPress(list, key, held);
            log->Append(QStringLiteral("after"), true);
            QApplication::processEvents();
            QTest::keyRelease(list, key, Qt::NoModifier); // nothing held any more
            const QModelIndexList selected = list->selectionModel()->selectedRows();
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(selected[0].row(), list->model()->rowCount() - 1);
        }
    }
}

TEST_F(MainWindowTest, CopyTakesTheFocusedLogsRowsInTheirFormat) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    OutputLogs().LogOut.Clear();
    AddLog("<B>first</B> a &lt; b");
    AddLog("second");
    const QString out = CopyAll(Window->Logs->LogOutList);
    const QStringList lines = out.split("\r\n");
    ASSERT_EQ(lines.size(), 3); // every line ends in CR LF
    EXPECT_TRUE(lines[0].endsWith("first a &lt; b")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("second"));

    OutputLogs().LogBuild.Clear();
    AddBuildLog("x &lt; y", false);
    Window->Build->Window->SelectBuildNotebookPage(0); // the Build log's page
    const QString build = CopyAll(Window->Logs->LogBuildList);
    EXPECT_TRUE(build.endsWith(" x < y\r\n")) << build.toStdString();

    // Clear and Select All act on the focused log; Clear All empties every log.
    Window->Logs->LogOutList->setFocus();
    Action("ActionPopupClear")->setEnabled(true);
    Action("ActionPopupClear")->trigger();
    EXPECT_EQ(OutputLogs().LogOut.rowCount(), 0);
    MeshKRO.Selected = {3, 7};
    MeshKRO.Loaded = true;
    CurrentProject->TraceBreakpoint.push_back(TTraceBreakpoint{});
    CurrentProject->FBreakpointCount = 1;
    Action("ActionClearAll")->trigger();
    EXPECT_EQ(OutputLogs().LogBuild.rowCount(), 0);
    // Clear All also empties the network manager's selection and model.
    EXPECT_TRUE(MeshKRO.Selected.isEmpty());
    EXPECT_FALSE(MeshKRO.Loaded);
    // ... and the debugger's breakpoint trace.
    EXPECT_TRUE(CurrentProject->TraceBreakpoint.empty());
    EXPECT_EQ(CurrentProject->FBreakpointCount, 0);
}

TEST_F(MainWindowTest, EditMenuFollowsTheFocusedLog) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    AddLog("one");
    Window->Logs->LogOutList->setFocus();
    Window->Logs->LogOutList->clearSelection();
    emit Window->Actions->Menu("Edit1")->aboutToShow();
    EXPECT_TRUE(Action("ActionPopupClear")->isEnabled());
    EXPECT_FALSE(Action("ActionPopupCopy")->isEnabled());
    EXPECT_FALSE(Action("ActionPopupCut")->isEnabled());
    EXPECT_TRUE(Action("ActionPopupSelectAll")->isEnabled());
    Window->Logs->LogOutList->selectAll();
    emit Window->Actions->Menu("Edit1")->aboutToShow();
    EXPECT_TRUE(Action("ActionPopupCopy")->isEnabled());
    EXPECT_FALSE(Action("ActionPopupSelectAll")->isEnabled());

    // While the wait window is up the commands keep the state they had.
    {
        TFormInfo wait(Window.get());
        Window->Logs->LogOutList->clearSelection();
        emit Window->Actions->Menu("Edit1")->aboutToShow();
        EXPECT_TRUE(Action("ActionPopupCopy")->isEnabled());
        EXPECT_FALSE(Action("ActionPopupSelectAll")->isEnabled());
    }
    emit Window->Actions->Menu("Edit1")->aboutToShow();
    EXPECT_FALSE(Action("ActionPopupCopy")->isEnabled());
}

// A right click on any log window opens the logs' popup menu, the Build window's log included. The
// packet inspector's window, made when it first shows, is shown from the View menu.
TEST_F(MainWindowTest, EveryLogOpensTheLogPopupMenu) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    Action("ActionViewPacketInspect")->trigger();
    QApplication::processEvents();
    TLogPanes& logs = *Window->Logs;
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{
             logs.LogOutList, logs.LogBuildList, logs.LogUploadList, logs.LogSPIList, logs.LogTerminalList,
             logs.TreePacketInspector}) {
        ASSERT_NE(view, nullptr);
        SCOPED_TRACE(view->objectName().toStdString());
        EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);
        QString shown;
        TPopupWatch watch([&](QMenu* menu) {
            shown = menu->objectName();
            menu->close();
        });
        emit view->customContextMenuRequested(QPoint(2, 2));
        EXPECT_EQ(shown, "LogPopupMenu");
    }
}

// The Save Desktop dialog is made the first time the Desktop menu asks for it, and then kept; it
// shows over the main window, brought back when it was minimised.
TEST_F(MainWindowTest, TheDesktopDialogIsMadeWhenFirstAskedFor) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_EQ(Window->findChild<TFormDesktop*>(), nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        TFormDesktop* shown = nullptr;
        bool minimizedUnder = true;
        // A minimised window comes back before the dialog shows over it.
        if (pass == 0) {
            Window->showMinimized();
            ASSERT_TRUE(Window->isMinimized());
        }
        QTimer close;
        close.setInterval(10);
        QObject::connect(&close, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<TFormDesktop*>(QApplication::activeModalWidget())) {
                shown = dialog;
                minimizedUnder = Window->isMinimized();
                dialog->reject();
            }
        });
        close.start();
        ASSERT_TRUE(Action("ActionDesktopSave")->isEnabled());
        Action("ActionDesktopSave")->trigger();
        close.stop();
        ASSERT_NE(shown, nullptr) << pass;
        EXPECT_FALSE(minimizedUnder) << pass;
        EXPECT_EQ(Window->findChildren<TFormDesktop*>().size(), 1);
    }
}

// The edit commands serve the named edit fields: each field's own rules in its context menu and
// the Edit menu, and the field's own Clear, Paste and Clear History.
TEST_F(MainWindowTest, EditFieldsTakeTheEditCommandsAndTheirMenu) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    // Every field the commands name exists in the window, once the windows and pages made on their
    // first showing are made (the network upload and TR Config pages as well).
    for (QWidget* w : Window->findChildren<QWidget*>())
        if (auto* place = dynamic_cast<TPagePlace*>(w))
            place->Make();
    Window->Pages->Properties->Make();
    Window->ServiceTool->KSM->Page->Make();
    // (The macro form's fields exist while that form is open: MacroEditorFieldsTakePasteAndClear.)
    for (const QString& name : TEditCommands::FieldNames()) {
        if (!name.contains(QLatin1String("Macro"))) {
            EXPECT_TRUE(Window->findChild<QWidget*>(name)) << name.toStdString();
        }
    }
    const auto field = [this](const char* name) {
        return Window->findChild<QWidget*>(QString::fromLatin1(name));
    };
    const auto lineEdit = [&](const char* name) {
        QWidget* w = field(name);
        auto* combo = qobject_cast<QComboBox*>(w);
        return combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(w);
    };
    // Opens the field's context menu as a right click does and returns the enabled commands.
    const auto popup = [&](const char* name, const QString& clipboard) {
        QApplication::clipboard()->setText(clipboard);
        QWidget* target = lineEdit(name) ? static_cast<QWidget*>(lineEdit(name)) : field(name);
        QStringList enabled;
        QString shown;
        TPopupWatch watch([&](QMenu* menu) {
            shown = menu->objectName();
            for (const char* a : {"ActionPopupClear", "ActionPopupCut", "ActionPopupCopy", "ActionPopupPaste",
                                  "ActionPopupSelectAll", "ActionPopupClearHistory"})
                if (Action(a)->isEnabled() && Action(a)->isVisible())
                    enabled << QString::fromLatin1(a).mid(11);
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &event);
        EXPECT_EQ(shown, "PopupEditMenu") << name;
        return enabled.join(',');
    };
    struct Case {
        const char* Field;
        QString Text, Clipboard, Enabled;
    } cases[] = {
        {"EditCompiler", "cc5x", "any text", "Clear,Paste,SelectAll,ClearHistory"},
        {"ComboBoxUploadFile", "", "0x1F", "Clear,Paste,ClearHistory"},
        {"ComboBoxUploadFile", "12", "zz", "Clear,SelectAll,ClearHistory"},
        {"EditBonded", "12", "12", "SelectAll"},
        {"EditBonded", "", "12", ""},
    };
    for (const Case& c : cases) {
        if (QLineEdit* e = lineEdit(c.Field))
            e->setText(c.Text), e->deselect();
        EXPECT_EQ(popup(c.Field, c.Clipboard), c.Enabled) << c.Field << " " << c.Clipboard.toStdString();
    }

    // The commands act on the focused field, which the user sees.
    const auto focus = [&](QWidget* w) {
        for (QWidget* p = w; p; p = p->parentWidget())
            if (auto* dock = qobject_cast<QDockWidget*>(p))
                dock->show();
        QApplication::setActiveWindow(w->window());
        w->setFocus();
        QApplication::processEvents();
        return QApplication::focusWidget() == w;
    };
    const auto run = [&](const char* action) {
        Action(action)->setEnabled(true);
        Action(action)->trigger();
    };
    // Paste and Clear go to the field, as a user's edit that its page takes over.
    auto* memo = qobject_cast<QPlainTextEdit*>(field("MemoPrjDescription"));
    ASSERT_TRUE(memo);
    memo->clear();
    ASSERT_TRUE(focus(memo));
    QApplication::clipboard()->setText(QStringLiteral("my module"));
    run("ActionPopupPaste");
    EXPECT_EQ(memo->toPlainText(), "my module");
    run("ActionPopupClear");
    EXPECT_TRUE(memo->toPlainText().isEmpty());
    // The display fields of the network manager keep their text.
    QLineEdit* bonded = lineEdit("EditBonded");
    bonded->setText(QStringLiteral("7"));
    ASSERT_TRUE(focus(bonded));
    run("ActionPopupClear");
    run("ActionPopupPaste");
    EXPECT_EQ(bonded->text(), "7");

    // The terminal's NADR field (KRO test) clears to zero in the width of its view.
    TMainTerminal::Of(Window.get())->Pane()->SetTerminalMode(mKROTest);
    QLineEdit* nadr = lineEdit("EditTermNAdr");
    ASSERT_TRUE(nadr);
    ASSERT_TRUE(focus(nadr));
    auto* base = Window->findChild<QToolButton*>(QStringLiteral("EditTermNAdrBase"));
    ASSERT_TRUE(base);
    for (const auto& [view, zero] : {std::pair{"H", "0000"}, std::pair{"D", "00000"}}) {
        if (base->text() != QLatin1String(view))
            base->click(); // the field's entry switches between hexadecimal and decimal
        ASSERT_EQ(base->text(), view);
        ASSERT_TRUE(focus(nadr));
        nadr->setText(QStringLiteral("12"));
        Action("ActionPopupClear")->setEnabled(true);
        Action("ActionPopupClear")->trigger();
        EXPECT_EQ(nadr->text(), zero);
    }

    // Clear History forgets the terminal's send history and marks the project modified.
    Window->TerminalFields.ComboBoxTermSend.Items = {QStringLiteral("a"), QStringLiteral("b")};
    CurrentProject->FModifi = false;
    ASSERT_TRUE(focus(field("ComboBoxTermSend")) || focus(lineEdit("ComboBoxTermSend")));
    Action("ActionPopupClearHistory")->setEnabled(true);
    Action("ActionPopupClearHistory")->trigger();
    EXPECT_TRUE(Window->TerminalFields.ComboBoxTermSend.Items.isEmpty());
    EXPECT_TRUE(CurrentProject->FModifi);

    // A paste into the terminal's data field (Terminal mode) widens the field for the number
    // markers the text holds: "#" with three digits and "$" with two stand for one byte each.
    TMainTerminal::Of(Window.get())->Pane()->SetTerminalMode(mTerminal);
    CurrentProject->FModuleType = 8;
    QLineEdit* send = lineEdit("ComboBoxTermSend");
    ASSERT_TRUE(send);
    const struct {
        bool Numbers;
        QString Clipboard;
        int Limit;
    } pastes[] = {
        {true, QStringLiteral("#065").repeated(30), 64 + 3 * 30},
        {true, QStringLiteral("$41").repeated(50), 64 + 2 * 50},
        {false, QStringLiteral("#065").repeated(30), 64},
    };
    for (const auto& c : pastes) {
        CurrentProject->Terminal.UseNumbers = c.Numbers;
        send->clear();
        ASSERT_TRUE(focus(field("ComboBoxTermSend")) || focus(send));
        QApplication::clipboard()->setText(c.Clipboard);
        run("ActionPopupPaste");
        EXPECT_EQ(send->maxLength(), c.Limit) << c.Clipboard.size();
        EXPECT_EQ(send->text(), c.Clipboard.left(c.Limit));
    }
}

// Reading a backup file closes the network manager's progress dialog, also when the file is refused.
TEST_F(MainWindowTest, ReadingABackupFileClosesTheProgressDialog) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const QString file = Data.File(QStringLiteral("broken.orvabkp"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[Backup]\r\nCreated=x\r\n");
    out.close();
    TMessageRecorder messages{1};
    TFormORVNETinfo::ShowProgress(2);
    ASSERT_NE(FormORVNETinfo, nullptr);
    EXPECT_FALSE(CurrentProject->LoadBackup(true, file));
    EXPECT_FALSE(messages.Messages.empty());
    EXPECT_EQ(FormORVNETinfo, nullptr);
}

// A stop switches to the project's debug desktop and leaving it back to the edit desktop; the
// desktop left is kept for the way back.
TEST_F(MainWindowTest, BreakpointStopsSwitchTheDesktop) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProject& p = *CurrentProject;
    const QStringList& names = Window->Desktop.Names;
    ASSERT_GE(names.size(), 3) << names.join(',').toStdString();
    QComboBox* combo = Window->DesktopMenu->ComboBoxLayout;
    combo->setCurrentIndex(1);
    p.FDebugTypeLayout = 2;
    p.FDebugLayout = 2;
    p.FEditTypeLayout = 1;
    Window->Hosts->SwitchLayoutToDebug();
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(p.FLastEditLayout, 1);
    EXPECT_FALSE(p.FLayoutEditStream.isEmpty());
    Window->Hosts->SwitchLayoutToEdit();
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(p.FLastDebugLayout, 2);
    EXPECT_FALSE(p.FLayoutDebugStream.isEmpty());
    // "None": the desktop stays.
    p.FDebugTypeLayout = 0;
    Window->Hosts->SwitchLayoutToDebug();
    EXPECT_EQ(combo->currentIndex(), 1);
}

// Edit > Clear on a buffer grid that shows the module's bytes sets the grid up afresh: zeros in the
// buffer's format, and the label of the selected cell.
TEST_F(MainWindowTest, ClearOnABufferGridSetsItUpAfresh) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TDebugger& d = Window->Debugger->Debugger();
    TBufferPage* info = Window->Debugger->BufferPanes->Page(1);
    info->ButtonHEX->click();
    for (uint8_t& b : DebugBuffers().INFO)
        b = 0xA5;
    d.ShowBuffers();
    ASSERT_EQ(info->Model->index(1, 1).data().toString(), QStringLiteral("A5"));
    info->Grid->setCurrentIndex(info->Model->index(1, 2));
    ASSERT_TRUE(info->Label->text().endsWith(QStringLiteral("= 0xA5")));
    Window->Docks->DockByName(QStringLiteral("WinBufINFO"))->show();
    QApplication::setActiveWindow(Window.get());
    info->Grid->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), info->Grid);
    Window->Edit->UpdateEditMenu();
    ASSERT_TRUE(Action("ActionPopupClear")->isEnabled());
    Action("ActionPopupClear")->trigger();
    EXPECT_EQ(info->Model->index(1, 1).data().toString(), QStringLiteral("00"));
    EXPECT_TRUE(info->Label->text().endsWith(QStringLiteral("] = 0x00")))
        << info->Label->text().toStdString();
    EXPECT_TRUE(info->Grid->selectionModel()->isSelected(info->Model->index(1, 1)));
    for (uint8_t& b : DebugBuffers().INFO)
        b = 0;
}

// At the window's end every view and model goes before the device and the project they read: none
// is left when either is freed, also with the trace showing and holding the keys as a user leaves it.
TEST_F(MainWindowTest, ViewsAndModelsGoBeforeTheDeviceAndTheProjectTheyRead) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Dock("WinBreakPoints")->show();
    TBreakpointWindow* breakpoints = Window->Debugger->BreakpointWindow();
    breakpoints->SelectBreakpointPage(1);
    QApplication::setActiveWindow(Window.get());
    breakpoints->GridTrace->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), breakpoints->GridTrace);

    auto readers = std::make_shared<QList<QPointer<QObject>>>();
    for (QObject* view : Window->findChildren<QAbstractItemView*>())
        readers->append(view);
    for (QObject* model : Window->findChildren<QAbstractItemModel*>())
        readers->append(model);
    ASSERT_FALSE(readers->isEmpty());
    const auto left = [readers] {
        return std::count_if(readers->cbegin(), readers->cend(),
                             [](const QPointer<QObject>& p) { return !p.isNull(); });
    };
    qsizetype atDevice = -1, atProject = -1;
    QObject::connect(Window->USBDevice(), &QObject::destroyed, [&] { atDevice = left(); });
    // The project's hooks go with it: one of them tells when it is freed.
    struct TOnFree {
        std::function<void()> Run;
        ~TOnFree() {
            if (Run)
                Run();
        }
    };
    auto onFree = std::make_shared<TOnFree>();
    onFree->Run = [&] { atProject = left(); };
    CurrentProject->OnSaveEnabled = [previous = CurrentProject->OnSaveEnabled, onFree](bool enabled) {
        previous(enabled);
    };
    onFree.reset();
    Window.reset();
    EXPECT_EQ(atDevice, 0);
    EXPECT_EQ(atProject, 0);
}

// Ctrl+D on the trace clears it, as its popup's Clear does; Edit's Clear (also Ctrl+D) has nothing
// to clear there, and the two keys do not cancel each other out.
TEST_F(MainWindowTest, CtrlDOnTheTraceClearsIt) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TDebugger& d = Window->Debugger->Debugger();
    TBreakpoint b;
    b.Address = 0x345;
    CurrentProject->Breakpoints = {{0, b}};
    d.Breakpoints.TableBuilt();
    bool readData = false;
    d.Breakpoints.BreakpointHit(0x345, readData);
    ASSERT_EQ(CurrentProject->TraceBreakpoint.size(), 1u);
    TBreakpointWindow* w = Window->Debugger->BreakpointWindow();
    Window->Docks->DockByName(QStringLiteral("WinBreakPoints"))->show();
    w->SelectBreakpointPage(1);
    QApplication::setActiveWindow(Window.get());
    w->GridTrace->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->GridTrace);
    // Edit's Clear as an earlier menu opening left it.
    Action("ActionPopupClear")->setEnabled(true);
    QTest::keyClick(w->GridTrace, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(CurrentProject->TraceBreakpoint.empty());
}

// At a stop the terminal's Send is off with Skip Breakpoint on; a reset or the module leaving the
// stop by itself (its power) ends the debug state with Check Mode and Send back.
TEST_F(MainWindowTest, StopsTakeSendAwayAndTheirEndGivesItAndCheckModeBack) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProject& p = *CurrentProject;
    Window->TerminalFields.ComboBoxTermSend.Text = QStringLiteral("hello");
    Window->Hosts->UpdateTermSendButton();
    ASSERT_TRUE(Window->TerminalFields.SendEnabled);
    const auto stop = [&] {
        p.FDebug = true;
        Window->Hosts->DebugStopStarted();
        Window->Hosts->DebugWaiting();
    };
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "power");
        stop();
        EXPECT_FALSE(Window->TerminalFields.SendEnabled);
        EXPECT_TRUE(Action("ActionStartDebug")->isEnabled());
        EXPECT_FALSE(Action("ActionCheckMode")->isEnabled());
        EXPECT_EQ(Window->Status->Image(10), 12);
        EXPECT_EQ(Window->Status->HintTitle(10),
                  QStringLiteral("Check Mode can not be disabled in debugging mode"));
        if (reset)
            Window->Debugger->ModuleReset();
        else
            Window->Hosts->ReturnFromDebug();
        EXPECT_FALSE(p.FDebug);
        EXPECT_TRUE(Window->TerminalFields.SendEnabled);
        EXPECT_FALSE(Action("ActionStartDebug")->isEnabled());
        EXPECT_TRUE(Action("ActionCheckMode")->isEnabled());
        EXPECT_EQ(Window->Status->Image(10), p.FCheckMode ? 11 : 10);
    }
}

TEST_F(MainWindowTest, ClosingAsksForAChangedProjectAndEndsTheDeviceThreadFirst) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    CurrentProject->Modifi();
    TmyUSBDevice* device = Window->USBDevice();
    ASSERT_TRUE(device->isRunning());

    // The wait window keeps the program open.
    {
        TFormInfo info;
        Window->close();
        EXPECT_TRUE(Window->CloseRefused());
    }
    // Cancel in the save question keeps everything running; the terminal's auto repeat has
    // stopped, its box unticked.
    TTerminalPane* terminal = TMainTerminal::Of(Window.get())->Pane();
    auto* repeat = terminal->findChild<QCheckBox*>(QStringLiteral("CheckTermRepeat"));
    auto* timer = terminal->findChild<QTimer*>(QStringLiteral("TimerTerminalRepeat"));
    ASSERT_TRUE(repeat && timer);
    terminal->ComboBoxTermSend->setEditText(QStringLiteral("01.02"));
    repeat->click();
    ASSERT_TRUE(repeat->isChecked());
    ASSERT_TRUE(CurrentProject->Terminal.AutoRepeat);
    Messages.Answer = 2;
    Window->close();
    EXPECT_TRUE(Window->CloseRefused());
    EXPECT_TRUE(device->isRunning());
    EXPECT_FALSE(CurrentProject->FName.isEmpty());
    EXPECT_FALSE(repeat->isChecked());
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(CurrentProject->Terminal.AutoRepeat);

    // No closes: the thread has ended, the settings are written with the recent project.
    Messages.Answer = 7;
    QFile::remove(Data.File("ORVA IDE4/ORVA_IDE.idecnfg"));
    Window->close();
    EXPECT_FALSE(Window->CloseRefused());
    EXPECT_TRUE(device->Gone());
    // A repeat tick that still comes sends nothing and does not start the timer again.
    EXPECT_FALSE(terminal->Control.FDeviceThreadActive);
    EXPECT_TRUE(TSetupIDEFile::Exists());
    EXPECT_EQ(SetupIDE.ProjectRecentFile, Data.File("demo.orvaprj"));
    EXPECT_EQ(Messages.Messages.back().Text, "Save changes you made to the project file?");
}

// A folder name still being typed in the tree when the project closes is an edit like any other: it
// is taken before the project asks about its changes, and a refused one keeps the project open with
// its editor back.
TEST_F(MainWindowTest, AFolderNameTypedInPlaceReachesTheCloseQuestion) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProjectTreePane* tree = Window->ProjectTree;
    TTreeNode* source = tree->Model.Top(TProjectTree::SourceRoot);
    tree->Lists.AddFolder(QStringLiteral("Lib"), TProjectTree::SourceRoot, false);
    tree->Model.FTreeItem = source;
    TTreeNode* folder = tree->Lists.AddFolder(QStringLiteral("Inc"), TProjectTree::SourceRoot, false);
    ASSERT_TRUE(CurrentProject->SaveFilePrj(CurrentProject->FFileName, true, false));
    ASSERT_FALSE(CurrentProject->FModifi);
    const auto typeName = [&](const QString& name) {
        tree->setFocus();
        tree->setCurrentItem(tree->ItemOf(folder));
        QTest::keyClick(tree, Qt::Key_F2);
        ASSERT_TRUE(tree->EditProject());
        tree->EditProject()->selectAll();
        QTest::keyClicks(tree->EditProject(), name);
    };
    Messages.Messages.clear();
    Messages.Answer = 2; // Cancel: the project stays open
    typeName(QStringLiteral("Drivers"));
    Action("ActionProjectClose")->trigger();
    EXPECT_EQ(folder->Caption, "Drivers");
    EXPECT_TRUE(CurrentProject->FModifi);
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_EQ(Messages.Messages.back().Text, "Save changes you made to the project file?");
    EXPECT_FALSE(CurrentProject->FName.isEmpty());

    Messages.Messages.clear();
    typeName(QStringLiteral("Lib"));
    Action("ActionProjectClose")->trigger();
    EXPECT_FALSE(CurrentProject->FName.isEmpty());
    ASSERT_TRUE(tree->EditProject());
    EXPECT_EQ(folder->Caption, "Drivers");
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages.front().Text, "A folder with the name 'Lib' already exists.\rPlease choose another name.");
    QTest::keyClick(tree->EditProject(), Qt::Key_Escape);
    Messages.Answer = 7;
}

// A project enters the recent list, or moves to its head, when it closes, not when it opens; a
// project opened from the list closes the open one, which goes to the head.
TEST_F(MainWindowTest, AProjectEntersTheRecentListWhenItCloses) {
    QDir().mkpath(Data.File("other"));
    CopyTestProject(Data.File("other/demo.orvaprj"));
    const QString first = Data.File("demo.orvaprj"), second = Data.File("other/demo.orvaprj");
    const auto head = [] {
        return QStringList{SetupIDE.ProjectRecent[0].FileName, SetupIDE.ProjectRecent[1].FileName};
    };
    const auto chooseRecent = [&](const QString& file) {
        for (QAction* a : Window->Actions->Menu("MRecent")->actions())
            if (a->text().endsWith(' ' + file)) {
                a->trigger();
                return true;
            }
        return false;
    };
    Messages.Answer = 7; // no save of the project file
    ASSERT_TRUE(head().first().isEmpty());
    ASSERT_TRUE(Window->OpenProject(first));
    EXPECT_TRUE(head().first().isEmpty());
    Action("ActionProjectClose")->trigger();
    EXPECT_EQ(head(), QStringList({first, QString()}));
    ASSERT_TRUE(Window->OpenProject(second));
    EXPECT_EQ(head(), QStringList({first, QString()}));
    ASSERT_TRUE(chooseRecent(first));
    EXPECT_EQ(CurrentProject->FFileName, first);
    EXPECT_EQ(head(), QStringList({second, first}));
    EXPECT_EQ(Window->Actions->Menu("MRecent")->actions().first()->text(), "1 " + second);
}

// The main window's device thread is the one a project load asks to identify the connected module
// again; it is no longer reachable once the window is gone.
TEST_F(MainWindowTest, LoadingAProjectHasTheDeviceThreadIdentifyTheModuleAgain) {
    TmyUSBDevice* device = Window->USBDevice();
    ASSERT_EQ(MainDeviceThread(), device);
    device->SetGetInfo(false);
    Window->Logs->SPILog->Append(QStringLiteral("from the last project"), false);
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_TRUE(device->GetInfo());
    EXPECT_EQ(Window->Logs->SPILog->rowCount(), 0); // the Communication log starts empty
    Window.reset();
    EXPECT_EQ(MainDeviceThread(), nullptr);
}

// The terminal log keeps its records from the start; its pane is made when its window first shows
// (here with the opened project's windows) and shows the records, the occupancy they reached and the
// project's view options. Edit's commands and the log popup serve the view made late.
TEST_F(MainWindowTest, TerminalLogPaneIsMadeWithItsWindowAndShowsWhatWasLoggedBefore) {
    EXPECT_EQ(Window->Logs->TerminalLog, nullptr);
    TLogTerminalTable& log = LogTerminal();
    while (log.Count() < 2 * 2000 + 5) {
        TLogTerminalAppend record(log);
        record.SetData("x");
    }
    // A step hands the view a few thousand rows at a time (the next turn of the loop goes on).
    while (Window->LogTerminalView->ViewIndexLog() < log.Count())
        Window->LogTerminalView->ViewNewRecords();
    CurrentProject->ViewDataTerm.SeparatorV = true;
    EXPECT_EQ(Window->Logs->TerminalLog, nullptr);
    Dock("WinTerminalLog")->show();
    TTerminalLogPane* pane = Window->Logs->TerminalLog;
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(Window->Logs->ProgressBarTerm->value(), 2);
    EXPECT_EQ(pane->LogTerminalList->model()->rowCount(), log.Count());
    EXPECT_TRUE(pane->CheckTermSeparV->isChecked());
    EXPECT_EQ(Window->Edit->ControlKind(pane->LogTerminalList), ecTerminalLog);
    QString shown;
    TPopupWatch watch([&](QMenu* menu) {
        shown = menu->objectName();
        menu->close();
    });
    emit pane->LogTerminalList->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(shown, "LogPopupMenu");
}

// Check Mode as the device thread sees it follows the project: on after a load, off after a close,
// off when the terminal log becomes full. The occupancy bar shows the log's fill on the way.
TEST_F(MainWindowTest, DeviceThreadFollowsTheProjectsCheckModeAndTheLogsFill) {
    TDeviceThreadHost& host = Window->USBDevice()->Host();
    EXPECT_FALSE(host.CheckMode());
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_TRUE(host.CheckMode());
    // The occupancy bar is on the terminal log's pane, which the opened project's windows show.
    QProgressBar* bar = Window->Logs->ProgressBarTerm;
    ASSERT_NE(bar, nullptr);

    TLogTerminalTable& log = LogTerminal();
    const auto fillTo = [&log](int32_t count) {
        while (log.Count() < count) {
            TLogTerminalAppend record(log);
            record.SetData("x");
        }
    };
    const uint8_t sent[] = {'h', 'i', '\r'};
    fillTo(3 * 2000);
    Window->USBDevice()->AppendTerminalRecord(false, sent, 3, ERRNO, mTerminal);
    EXPECT_EQ(bar->value(), 3);
    EXPECT_TRUE(host.CheckMode());
    QHelpEvent hint(QEvent::ToolTip, QPoint(1, 1), bar->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(bar, &hint);
    EXPECT_EQ(bar->toolTip(), "Buffer occupancy: 6001 / 200000");

    ASSERT_TRUE(Action("ActionCheckMode")->isChecked());
    const QString checkModeOn = Window->Status->HintTitle(10);
    Action("ActionCheckMode")->trigger();
    const QString checkModeOff = Window->Status->HintTitle(10);
    EXPECT_NE(checkModeOn, checkModeOff);
    Action("ActionCheckMode")->trigger();
    ASSERT_EQ(Window->Status->HintTitle(10), checkModeOn);
    fillTo(TLogTerminalTable::MaxRecords - 1);
    Window->USBDevice()->AppendTerminalRecord(true, sent, 3, ERRNO, mTerminal);
    EXPECT_EQ(bar->value(), 100);
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_TRUE(Messages.Messages.back().Text.startsWith("Terminal buffer is full."));
    EXPECT_FALSE(CurrentProject->FCheckMode);
    EXPECT_FALSE(host.CheckMode());
    // The command and the status panel show the switch as well.
    EXPECT_FALSE(Action("ActionCheckMode")->isChecked());
    EXPECT_EQ(Window->Status->HintTitle(10), checkModeOff);

    // Clear All empties the log and sets the bar back; a new load switches Check Mode on again.
    Action("ActionClearAll")->trigger();
    EXPECT_EQ(bar->value(), 0);
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_TRUE(host.CheckMode());
    Action("ActionProjectClose")->trigger();
    EXPECT_FALSE(host.CheckMode());
}

// With the automatic desktop save on, closing the project stores the window's current desktop.
TEST_F(MainWindowTest, ClosingTheProjectSavesTheCurrentDesktopWhenAutomatic) {
    const QString file = Data.File("demo.orvaprj");
    ASSERT_TRUE(Window->OpenProject(file));
    Window->Desktop.Names << "Mine";
    Window->Desktop.Current = int(Window->Desktop.Names.size()) - 1;

    SetupIDE.AutoSaveDesktop = false;
    Action("ActionProjectClose")->trigger();
    EXPECT_TRUE(TDesktopLayouts::LoadLayout("Mine", file).isEmpty());

    // Closing took the project's desktops out of the window; they come back with it.
    EXPECT_EQ(Window->Desktop.Names, QStringList{"<none>"});
    ASSERT_TRUE(Window->OpenProject(file));
    if (!Window->Desktop.Names.contains("Mine"))
        Window->Desktop.Names << "Mine";
    Window->Desktop.Current = int(Window->Desktop.Names.indexOf("Mine"));
    SetupIDE.AutoSaveDesktop = true;
    Action("ActionProjectClose")->trigger();
    EXPECT_FALSE(TDesktopLayouts::LoadLayout("Mine", file).isEmpty());
    EXPECT_FALSE(TDesktopLayouts::LoadToolBar("Mine", file).isEmpty());
}

// A desktop stored without the service tools' window leaves it nowhere: chosen from the Desktop
// menu, it docks the window beside the Documents window; a desktop that places the window keeps it
// where it put it.
TEST_F(MainWindowTest, ADesktopThatLeavesTheServiceToolsOutDocksThem) {
    const QString file = Data.File("demo.orvaprj");
    ASSERT_TRUE(Window->OpenProject(file));
    QDockWidget* rakt = Window->Docks->DockByName(QStringLiteral("WinRAKT"));
    ASSERT_NE(rakt, nullptr);
    Window->removeDockWidget(rakt);
    const QByteArray without = Window->Desktop.LayoutStream();
    Window->addDockWidget(Qt::LeftDockWidgetArea, rakt);
    rakt->setFloating(true);
    const QByteArray floating = Window->Desktop.LayoutStream();
    Window->Desktop.Names << "Without"
                          << "Floating";
    TDesktopLayouts::SaveLayout("Without", without, Window->Desktop.Names, file);
    TDesktopLayouts::SaveLayout("Floating", floating, Window->Desktop.Names, file);
    Window->DesktopMenu->Refill();
    const auto choose = [this](const QString& name) {
        for (QAction* a : Window->Actions->Menu("MDesktop")->actions())
            if (a->text() == name) {
                a->trigger();
                QApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no Desktop menu entry " << name.toStdString();
    };
    choose("Without");
    EXPECT_FALSE(rakt->isFloating());
    EXPECT_EQ(Window->dockWidgetArea(rakt), Qt::RightDockWidgetArea);
    Window->addDockWidget(Qt::LeftDockWidgetArea, rakt);
    choose("Floating");
    EXPECT_TRUE(rakt->isFloating());
}

// Closing the project forgets its network and the map file it came from, so that Save Map in the
// next project cannot write over the previous project's map.
TEST_F(MainWindowTest, ClosingTheProjectForgetsTheNetworkAndItsMapFile) {
    const QString map = Data.File("first.orvamap");
    TNetworkManager* net = Window->Network;
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    MapModel::Star();
    net->AskSaveFile = [&](const QString&, const QString&, const QString&, const QString&, int*) {
        return map;
    };
    net->AskOpenFile = [&](const QString&, const QString&, const QString&) { return map; };
    net->ActionNetworkSaveAsMapExecute();
    net->ActionNetworkClearExecute();
    net->ActionNetworkOpenMapExecute();
    ASSERT_EQ(net->MapFileName->text(), "first");
    // The field as a coordinator of an older protocol leaves it.
    net->EnableCoordinatorAddress(false);
    ASSERT_FALSE(net->EditMapNAdr->isEnabled());
    MeshKRO.Selected = {1, 2};

    Action("ActionProjectClose")->trigger();
    EXPECT_EQ(net->MapFileName->text(), "none");
    EXPECT_TRUE(net->MapFileName->toolTip().isEmpty());
    EXPECT_TRUE(net->Label56->toolTip().isEmpty());
    EXPECT_TRUE(net->EditMapNAdr->isEnabled());
    EXPECT_FALSE(MeshKRO.Loaded);
    EXPECT_EQ(MeshKRO.BondedCount, 0);
    EXPECT_EQ(MeshKRO.DiscoveredCount, 0);
    EXPECT_FALSE(MeshKRO.Bonded[1]);
    EXPECT_FALSE(MeshKRO.Discovered[1]);
    EXPECT_TRUE(MeshKRO.Selected.isEmpty());

    QFile file(map);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    MapModel::Build({{1, 0}, {2, 1}, {3, 2}});
    net->ActionNetworkSaveMapExecute();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// A build writes the breakpoint table into its variable file with the user's settings already put
// back on the new breakpoints: a program killed after the build finds them as the user left them.
TEST_F(MainWindowTest, ABuildSavesTheBreakpointsWithTheUsersSettings) {
    {
        QFile f(Data.File("main.c"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("void APPLICATION(void)\r\n{\r\n    breakpoint(1);\r\n    breakpoint(2);\r\n}\r\n");
    }
    Messages.Answer = 7;
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    for (TFileInPrj& f : CurrentProject->SourceFile)
        f.Using = f.AbsPath == Data.File("main.c");
    CurrentProject->FCompiler = QStringLiteral(ORVA_BINARY_DIR "/tests/orva_fakecc5x");
    CurrentProject->FPreBuild = CurrentProject->FPosBuild = false;
    CurrentProject->FShowBuildWindow = 1;
    TDebugger& d = Window->Debugger->Debugger();
    Action("ActionBuildTarget")->trigger();
    ASSERT_EQ(CurrentProject->Breakpoints.size(), 2);
    d.Breakpoints.SetBreakpointEnable(0, false);
    d.Breakpoints.SetBreakpointAutoSkip(1, true);
    Action("ActionBuildTarget")->trigger();
    ASSERT_EQ(CurrentProject->Breakpoints.size(), 2);
    QList<QByteArray> lines;
    ASSERT_TRUE(ReadFileLines(Data.File("main.var"), lines));
    bool found = false;
    QMap<int32_t, TBreakpoint> stored;
    int32_t count = 0;
    DecodeBreakpoints(QByteArray::fromHex(BreakpointLineOf(lines, found)), stored, count);
    ASSERT_TRUE(found);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_FALSE(stored.value(0).Enable);
    EXPECT_TRUE(stored.value(1).Enable);
    EXPECT_TRUE(stored.value(1).AutoSkip);
    EXPECT_FALSE(CurrentProject->Breakpoints.value(0).Enable);
}

// What the debugger holds of a project goes with it. Closing writes the breakpoint settings changed
// since the last build into the variable file, on each road that ends the project (Close Project,
// the program's end); the next project starts without the closed one's application variables, and
// the source added to it or taken from it brings or takes its own.
TEST_F(MainWindowTest, TheDebuggersStateEndsWithItsProject) {
    WriteBuiltSource();
    const auto stored = [&] {
        QList<QByteArray> lines;
        bool found = false;
        QMap<int32_t, TBreakpoint> t;
        int32_t count = 0;
        if (ReadFileLines(Data.File("main.var"), lines))
            DecodeBreakpoints(QByteArray::fromHex(BreakpointLineOf(lines, found)), t, count);
        return t;
    };
    Messages.Answer = 7; // no save of the project file
    TDebugger& d = Window->Debugger->Debugger();

    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    ASSERT_EQ(d.PickerAPP.size(), 1u);
    ASSERT_EQ(CurrentProject->Breakpoints.size(), 2);
    d.Breakpoints.SetBreakpointAutoSkip(0, true);
    d.Breakpoints.SetHitCount(1, hitEqual, 3);
    Action("ActionProjectClose")->trigger();
    EXPECT_TRUE(stored().value(0).AutoSkip);
    EXPECT_EQ(stored().value(1).HitCountMode, hitEqual);
    EXPECT_EQ(stored().value(1).HitCount, 3u);
    EXPECT_TRUE(d.PickerAPP.empty());
    EXPECT_TRUE(d.AppSymbols.empty());
    EXPECT_TRUE(CurrentProject->BackBreakpoints.VarFile.isEmpty());

    // A project whose sources are not there lists no variables; the source added to it lists its
    // own, and taking it out again takes them away.
    QDir().mkpath(Data.File("other"));
    CopyTestProject(Data.File("other/demo.orvaprj"));
    ASSERT_TRUE(Window->OpenProject(Data.File("other/demo.orvaprj")));
    EXPECT_TRUE(d.PickerAPP.empty());
    ASSERT_TRUE(CurrentProject->Files->AddCsourceFile(Data.File("main.c"), false, true, false));
    ASSERT_EQ(d.PickerAPP.size(), 1u);
    EXPECT_EQ(d.PickerAPP[0].Name, QStringLiteral("counter"));
    TTreeNode* sources = CurrentProject->Tree->Top(TProjectTree::SourceRoot);
    TTreeNode* added = nullptr;
    for (int i = 0; i < sources->Count(); ++i)
        if (sources->Child(i)->Checked)
            added = sources->Child(i);
    ASSERT_NE(added, nullptr);
    ASSERT_TRUE(CurrentProject->Files->RemoveItem(added));
    EXPECT_TRUE(d.PickerAPP.empty());

    // The program's end closes the project as well.
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    ASSERT_TRUE(CurrentProject->Breakpoints.value(0).AutoSkip);
    d.Breakpoints.SetBreakpointReadData(0, false);
    Window->close();
    ASSERT_FALSE(Window->CloseRefused());
    EXPECT_FALSE(stored().value(0).ReadData);
    EXPECT_TRUE(stored().value(0).AutoSkip);
}

// A table listed anew (a build, a load) has the listing page read its file again: the marks land on
// the lines the listing holds now.
TEST_F(MainWindowTest, ListingPageReadsItsFileAgainWhenTheTableIsListed) {
    const auto write = [this](const char* name, const QByteArray& bytes) {
        QFile f(Data.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("main.c", "void APPLICATION(void) { }\r\n");
    write("main.lst", "old listing\r\n");
    Messages.Answer = 7;
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->Documents->OpenSourceFiles(Data.File("main.c"));
    TSourcePage* listing = Window->Documents->ListingPageIfMade();
    ASSERT_TRUE(Window->Documents->PageVisible(listing));
    ASSERT_TRUE(listing->Editor->text().contains("old listing"));
    write("main.lst", "new listing\r\n");
    Window->Debugger->Debugger().Breakpoints.UpdateBreakpointList(Data.File("main.c"));
    EXPECT_TRUE(listing->Editor->text().contains("new listing")) << listing->Editor->text().toStdString();
}

// The device thread words the module's programming-mode status by the project: RF programming, the
// service tool's mode, or plain programming mode; it logs SPI-test replies as short in SPI-test mode.
TEST_F(MainWindowTest, TheDeviceThreadReadsTheProjectsModesThroughTheWindow) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProject& p = *CurrentProject;
    TDeviceThreadHost& host = *Window->Hosts;
    EXPECT_EQ(ModuleStatusText(0x81, host.StatusContext()), "<> Module ready - programming mode");
    p.FRAKTStatus = true;
    p.RAKT.Mode = 3;
    EXPECT_EQ(ModuleStatusText(0x81, host.StatusContext()), "<FONT color=\"#BE8AD8\"> RAKT - RF Scanner");
    p.FRFProgramingStatus = true;
    EXPECT_EQ(ModuleStatusText(0x81, host.StatusContext()),
              QStringLiteral("<FONT color=\"#6495ED\"> Module ready \u2013 RF programming mode"));
    p.Terminal.Mode = mTerminal;
    EXPECT_FALSE(host.TerminalSPITest());
    p.Terminal.Mode = mSPItest;
    EXPECT_TRUE(host.TerminalSPITest());
}

// A click on the status bar, on a panel or between them, takes the keyboard from the field that had it.
TEST_F(MainWindowTest, ClickingTheStatusBarTakesTheFocus) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->activateWindow();
    QApplication::setActiveWindow(Window.get());
    for (QWidget* target :
         {static_cast<QWidget*>(Window->Status->Panel(6)), static_cast<QWidget*>(Window->statusBar())}) {
        Window->ProjectTree->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), Window->ProjectTree);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        EXPECT_EQ(QApplication::focusWidget(), Window->statusBar()) << target->objectName().toStdString();
    }
}

// Every name the device rules give has its control in the window (menus, pages, panels, the
// tree's popup), whatever the interface, module and state: none is reported as unknown.
TEST_F(MainWindowTest, EveryNameOfTheDeviceRulesReachesItsControl) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QStringList reported;
    const TUnknownNameHandler previous = SetUnknownNameHandler(
        [&](const QString& kind, const QString& name) { reported << kind + ':' + name; });
    for (const TDeviceInterface iface : {iUSB, iCOM, iUDP, iCloud})
        for (const int module : {0, 2, 8, 12})
            for (const bool ready : {false, true}) {
                TDeviceActionFacts facts = Window->DeviceFacts();
                facts.Interface = iface;
                facts.ModuleType = module;
                facts.ModuleOS = module ? 3 : 0;
                facts.HasCSource = true;
                facts.EraseBefore = true;
                Window->ApplyDeviceRules(DeviceActions(ready, facts));
            }
    SetUnknownNameHandler(previous);
    reported.removeDuplicates();
    EXPECT_TRUE(reported.isEmpty()) << reported.join('\n').toStdString();
}

// Status panel 11 shows whether uploads are verified: off before any project, then by the flags of
// each project loaded.
TEST_F(MainWindowTest, VerificationPanelFollowsTheLoadedProject) {
    EXPECT_EQ(Window->Status->HintTitle(11), "Upload Verification Disabled");
    EXPECT_EQ(Window->Status->Image(11), -1);
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_EQ(Window->Status->HintTitle(11), "Upload Verification enabled");
    EXPECT_EQ(Window->Status->Image(11), 13);

    QByteArray unverified = ReadFileBytes(Data.File("demo.orvaprj"));
    for (const char* flag : {"VFlash", "VEEPROM", "VExEEPROM"})
        unverified.replace(QByteArray(flag) + "=1", QByteArray(flag) + "=0");
    QFile file(Data.File("unverified.orvaprj"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(unverified);
    file.close();
    ASSERT_TRUE(Window->OpenProject(Data.File("unverified.orvaprj")));
    EXPECT_EQ(Window->Status->HintTitle(11), "Upload Verification disabled");
    EXPECT_EQ(Window->Status->Image(11), -1);
}

// The terminal's auto-repeat stops when Check Mode goes off, when the device manager opens and when
// the project closes: the closed project's data is not sent on.
TEST_F(MainWindowTest, TerminalAutoRepeatStopsWithCheckModeDeviceManagerAndProjectClose) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TTerminalPane* pane = TMainTerminal::Of(Window.get())->Pane();
    ASSERT_NE(pane, nullptr);
    auto* repeat = pane->findChild<QCheckBox*>(QStringLiteral("CheckTermRepeat"));
    auto* timer = pane->findChild<QTimer*>(QStringLiteral("TimerTerminalRepeat"));
    ASSERT_NE(repeat, nullptr);
    ASSERT_NE(timer, nullptr);
    const auto startRepeating = [&] {
        Window->TerminalFields.ComboBoxTermSend.Text = QStringLiteral("01 02");
        pane->Control.CheckTermRepeatClick(true);
        pane->Refresh();
        ASSERT_TRUE(pane->Control.CheckTermRepeat);
        ASSERT_TRUE(pane->Control.TimerEnabled);
        ASSERT_TRUE(CurrentProject->Terminal.AutoRepeat);
        ASSERT_TRUE(repeat->isChecked());
        ASSERT_TRUE(timer->isActive());
        ASSERT_FALSE(pane->ButtonTermSend->isEnabled());
    };
    const auto expectStopped = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_FALSE(pane->Control.CheckTermRepeat);
        EXPECT_FALSE(pane->Control.TimerEnabled);
        EXPECT_TRUE(Window->TerminalFields.ComboBoxTermSend.Enabled);
        EXPECT_FALSE(CurrentProject->Terminal.AutoRepeat);
        // What the user sees follows: the box unticked, no tick to come, the fields open again.
        EXPECT_FALSE(repeat->isChecked());
        EXPECT_FALSE(timer->isActive());
        EXPECT_TRUE(pane->ComboBoxTermSend->isEnabled());
        EXPECT_TRUE(pane->ButtonTermSend->isEnabled());
    };
    startRepeating();
    Window->Connection->SetCheckMode(false);
    expectStopped("Check Mode off");

    // The window's stop, which every device operation and a device going away call.
    startRepeating();
    Window->StopTermRepeat();
    expectStopped("the window's stop");

    startRepeating();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TFormDevice*>(QApplication::activeModalWidget());
        shown = form != nullptr;
        if (form)
            form->reject();
    });
    Window->DeviceManager->ActionDeviceManagerExecute();
    EXPECT_TRUE(shown);
    expectStopped("device manager");

    startRepeating();
    Action("ActionProjectClose")->trigger();
    expectStopped("project closed");
}

// The device manager's Export asks before it replaces a file: No leaves the file as it was, Yes
// writes the devices over it.
TEST_F(MainWindowTest, DeviceExportAsksBeforeReplacingAFile) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const QString target = Data.File("devices.txt");
    for (const int answer : {7, 1}) {
        SCOPED_TRACE(answer);
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
        f.close();
        Messages.Messages.clear();
        Messages.Answer = answer;
        bool exported = false;
        QTimer step;
        QObject::connect(&step, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                AnswerFileDialog(dialog, target);
            } else if (auto* form = qobject_cast<TFormDevice*>(modal)) {
                if (exported) {
                    form->reject();
                    return;
                }
                exported = true;
                QAction* a = form->findChild<QAction*>(QStringLiteral("ActionDeviceExport"));
                ASSERT_NE(a, nullptr);
                // Queued: a timer is not run again while its own handler waits in the file dialog.
                QTimer::singleShot(0, a, &QAction::trigger);
            }
        });
        step.start(20);
        Window->DeviceManager->ActionDeviceManagerExecute();
        step.stop();
        ASSERT_TRUE(exported);
        ASSERT_EQ(Messages.Messages.size(), 1u);
        EXPECT_EQ(Messages.Messages[0].TitleMsg, mtConfirmation);
        EXPECT_EQ(Messages.Messages[0].Text, QStringLiteral("File \"devices.txt\" already exists.\rReplace it?"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        f.close();
        EXPECT_EQ(written == "kept", answer == 7);
    }
}

// A row of the Build window shows its line on the source page without bringing the page forward
// or taking the keyboard from the Build window.
TEST_F(MainWindowTest, BuildGridRowShowsItsLineWithoutBringingThePageForward) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const QString c = Data.File("jump.c");
    QFile f(c);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("int a;\nint b;\nint c;\n");
    f.close();
    QWidget* front = Window->Docks->WinDocument->currentWidget();
    emit Window->Build->Window->OpenSourceLine(c, 2, 1);
    EXPECT_EQ(Window->Documents->PageSource()->Path, c);
    EXPECT_EQ(Window->Docks->WinDocument->currentWidget(), front);
    EXPECT_FALSE(Window->Documents->PageSource()->Editor->hasFocus());
}

// A double click on a source in the Project tree brings its page to the front, in front of the
// Home page; a source added with the setting to open it stays behind the page in front.
TEST_F(MainWindowTest, DoubleClickOnASourceBringsItsPageToTheFront) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const QString c = Data.File("front.c");
    TProjectTreePane* tree = Window->ProjectTree;
    TTreeNode* node = AddSourceNode("front.c");
    ASSERT_NE(node, nullptr);
    Window->Docks->WinDocument->setCurrentIndex(0);
    QWidget* home = Window->Docks->WinDocument->currentWidget();
    QTreeWidgetItem* item = tree->ItemOf(node);
    ASSERT_NE(item, nullptr);
    emit tree->itemDoubleClicked(item, 0);
    EXPECT_NE(home, Window->Documents->PageSource());
    EXPECT_EQ(Window->Docks->WinDocument->currentWidget(), Window->Documents->SourcePageIfMade());
    EXPECT_EQ(Window->Documents->PageSource()->Path, c);
}

// A source opened from the Project tree in the chosen IDE editor shows the wait cursor while the
// editor is reached, also over the box that tells it cannot be; it is gone again afterwards.
TEST_F(MainWindowTest, ExternalEditorIsReachedUnderTheWaitCursor) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProjectTreePane* tree = Window->ProjectTree;
    TTreeNode* node = AddSourceNode("ext.c");
    ASSERT_NE(node, nullptr);
    SetupIDE.Editor = 4;
    const struct {
        const char* Editor;
        bool Fails;
    } cases[] = {{"/nonexistent/editor", true}, {"true", false}};
    for (const auto& e : cases) {
        SCOPED_TRACE(e.Editor);
        SetupIDE.ExternalEditor = QString::fromLatin1(e.Editor);
        QStringList boxes;
        bool waitOverBox = false;
        SetMessageHandler([&](const TMessageRequest& r) {
            boxes << r.Text;
            waitOverBox = QGuiApplication::overrideCursor() &&
                          QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            return 1;
        });
        emit tree->itemDoubleClicked(tree->ItemOf(node), 0);
        SetMessageHandler([this](const TMessageRequest& r) {
            Messages.Messages.push_back(r);
            return Messages.Answer;
        });
        EXPECT_EQ(boxes.size() == 1 && boxes[0].startsWith("COM object access error."), e.Fails);
        EXPECT_EQ(waitOverBox, e.Fails);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// The network data exported from the map name the module behind the USB programmer.
TEST_F(MainWindowTest, NetworkDataExportNamesTheConnectedModule) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    MapModel::Star();
    TNetworkManager* net = Window->Network;
    const QString xml = Data.File("net.xml");
    net->AskSaveFile = [&](const QString&, const QString&, const QString&, const QString&, int* index) {
        *index = 5; // network data
        return xml;
    };
    const TModuleInfo saved = ModuleInfo;
    ModuleInfo.ID = "8100ABCD";
    ModuleInfo.OS_B = 0x40;
    Window->USBDevice()->SetDeviceInterface(iUSB);
    net->NetworkManagerPager->setCurrentIndex(1);
    net->ActionNetworkExportExecute();
    ModuleInfo = saved;
    QFile f(xml);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("ModuleInfo=\"CD,AB,00,81,40,"));
}

// A message box about a USB device that needs the maker's help offers Copy: it puts the device's
// description with the bootloader note on the clipboard and leaves the box open. The About box's
// system information names the same device.
TEST_F(MainWindowTest, CopiedInformationNamesTheUSBDevice) {
    // This instance's slot in a table of its own.
    auto table = std::make_unique<TInstanceTable>();
    TInstanceTable* const oldTable = InstanceTable;
    TUSBDeviceInfo* const oldDevice = InstanceDevice;
    InstanceTable = table.get();
    InstanceDevice = &table->Slots[InstanceSlot].Device;
    Window->USBDevice()->SetDeviceInterface(iUSB);
    InstanceDevice->DType = 14;
    InstanceDevice->SN.SetText("0E001122");
    InstanceDevice->Ver_S.SetText("2.19");
    InstanceDevice->DriverType = MPUSB;
    QApplication::clipboard()->clear();
    bool stayedOpen = false;
    TFormMessage::OnShown = [&](TFormMessage* box) {
        box->Button2->click(); // Copy
        stayedOpen = box->isVisible();
        box->Button1->click(); // OK
    };
    TFormMessage::InfoShow(Window.get(), 0, mtWarning, QStringLiteral("This device cannot be upgraded."),
                           cbCopyOK, 340, 0, QString());
    TFormMessage::OnShown = nullptr;
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(
        QApplication::clipboard()->text(),
        "USB device type: PK-U2A, ID: 0E001122, Version: 2.19, Driver type: MPUSB, Note: bootloader missing");

    InstanceDevice->Used = 1;
    QString information;
    QTimer about;
    QObject::connect(&about, &QTimer::timeout, [&] {
        if (auto* form = qobject_cast<TFormAbout*>(QApplication::activeModalWidget())) {
            // The road a user takes: the box's Copy button.
            QTest::mouseClick(form->ButtonCopy, Qt::LeftButton);
            information = QApplication::clipboard()->text();
            form->reject();
        }
    });
    about.start(10);
    Action("ActionAbout")->trigger();
    about.stop();
    EXPECT_TRUE(information.endsWith(
        "\r\n\r\nProgrammer Type: PK-U2A, ID: 0E001122, Version: 2.19, Driver type: MPUSB"))
        << information.toStdString();
    InstanceTable = oldTable;
    InstanceDevice = oldDevice;
}

// The Project menu carries the tree's commands under their names and keys.
TEST_F(MainWindowTest, ProjectMenuHasTheTreeCommands) {
    const struct {
        const char* Name;
        const char* Key;
    } rows[] = {
        {"ActionRemoveItem", ""}, {"ActionProjectRemoveMissing", "Shift+Del"}, {"ActionFileInfo", "Ctrl+I"}};
    QMenu* project = Window->Actions->Menu("MProject");
    ASSERT_NE(project, nullptr);
    for (const auto& r : rows) {
        QAction* a = Action(r.Name);
        ASSERT_NE(a, nullptr) << r.Name;
        EXPECT_TRUE(project->actions().contains(a)) << r.Name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.Key))) << r.Name;
    }
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->ProjectTree->ReloadFromProject();
    EXPECT_EQ(Action("ActionProjectRemoveMissing")->isEnabled(), Window->ProjectTree->AnyMissing());
}

// While a watch's comment is edited, Del belongs to the comment: the project tree's Remove gives the
// key up until the edit ends.
TEST_F(MainWindowTest, EditingAWatchCommentTakesDelFromTheProjectTree) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TWatchWindow* watch = Window->Debugger->WatchWindow();
    ASSERT_GT(watch->ComboBoxOS->count(), 0);
    watch->ComboBoxOS->setCurrentIndex(0);
    watch->AddButtons[1]->click();
    const int view = watch->ViewShown();
    ASSERT_GT(watch->Models[size_t(view)]->rowCount(), 0);
    watch->SelectGridRow(view, 0);
    ASSERT_TRUE(FocusWatchGrid(watch, view));
    QAction* edit = watch->Action(QStringLiteral("ActionWatchEditComment"));
    ASSERT_NE(edit, nullptr);
    edit->setEnabled(true);
    edit->trigger();
    QAction* remove = Window->ProjectTree->ActionProjectPopupRemove;
    EXPECT_TRUE(remove->shortcut().isEmpty());
    auto* comment = watch->findChild<QLineEdit*>(QStringLiteral("EditComentWatch"));
    ASSERT_NE(comment, nullptr);
    ASSERT_FALSE(comment->isHidden());
    comment->setText(QStringLiteral("note"));
    emit comment->editingFinished();
    EXPECT_EQ(remove->shortcut(), QKeySequence(Qt::Key_Delete));

    // The window may close while a comment is being edited.
    ASSERT_TRUE(FocusWatchGrid(watch, view));
    edit->trigger();
    ASSERT_FALSE(comment->isHidden());
    Window.reset();
}

// Closing the window while a watch's comment is being edited drops the comment; nothing reaches
// the project after it has gone.
TEST_F(MainWindowTest, ClosingWhileAWatchCommentIsEditedDropsIt) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TWatchWindow* watch = Window->Debugger->WatchWindow();
    ASSERT_GT(watch->ComboBoxOS->count(), 0);
    watch->ComboBoxOS->setCurrentIndex(0);
    watch->AddButtons[1]->click();
    watch->SelectGridRow(watch->ViewShown(), 0);
    ASSERT_TRUE(FocusWatchGrid(watch, watch->ViewShown()));
    QAction* edit = watch->Action(QStringLiteral("ActionWatchEditComment"));
    edit->setEnabled(true);
    edit->trigger();
    ASSERT_FALSE(watch->findChild<QLineEdit*>(QStringLiteral("EditComentWatch"))->isHidden());
    Window.reset();
}

// The Terminal, Breakpoints and Watch windows are made when they first show or when a command needs
// them, and show what was set before they existed; Edit and the Del key know the watch grids made
// late as they know those made at start.
TEST_F(MainWindowTest, WindowsMadeOnTheirFirstShowingShowTheStateSetBeforeThem) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TDebuggerLink& link = *Window->Debugger;
    TMainTerminal& terminal = *TMainTerminal::Of(Window.get());
    struct Case {
        const char* View;
        const char* Dock;
        std::function<bool()> Made;
        std::function<void()> Before; // state set while the window does not exist
        std::function<void()> After;  // what the made window shows of it
    } cases[] = {
        {"ActionViewTerminal", "WinTerminal", [&] { return terminal.PaneMade(); },
         [&] {
             // The connection forces the protocol test mode; a header field is typed into elsewhere.
             Window->Connection->SetTerminalMode(mKROTest);
             Window->TerminalFields.EditTermPCmd.Text = QStringLiteral("3A");
         },
         [&] {
             TTerminalPane* pane = terminal.Pane();
             EXPECT_TRUE(pane->findChild<QToolButton*>(QStringLiteral("AdvToolButtonTerm3"))->isChecked());
             auto* command = pane->findChild<QLineEdit*>(QStringLiteral("EditTermPCmd"));
             ASSERT_NE(command, nullptr);
             EXPECT_TRUE(command->isVisible());
             EXPECT_EQ(command->text(), "3A");
             EXPECT_EQ(pane->findChild<QLineEdit*>(QStringLiteral("EditTermNAdr"))->text(), "0000");
         }},
        {"ActionViewBreakPoints", "WinBreakPoints", [&] { return link.BreakpointWindowMade(); },
         [&] { link.SelectBreakpointPage(1); },
         [&] {
             TBreakpointWindow* w = link.BreakpointWindow();
             EXPECT_EQ(w->HeaderBreakPoints->currentIndex(), 1);
             EXPECT_EQ(w->Pages->currentWidget(), w->GridTrace);
             // The grid shows the link's model, which the source edits grey before the window exists.
             EXPECT_EQ(w->GridBreakPoints->model(), link.BreakpointModel);
         }},
        {"ActionViewWatch", "WinWatch", [&] { return link.WatchWindowMade(); },
         [&] {
             ASSERT_FALSE(link.Debugger().PickerOS.empty());
             link.Debugger().AddWatch(1, 1, 0);
             CurrentProject->WatchView[2].Name = QStringLiteral("Mine");
             // A text field holds the Del key as the window is made.
             TakeDeleteShortcut();
         },
         [&] {
             TWatchWindow* w = link.WatchWindow();
             EXPECT_GT(w->Models[1]->rowCount(), 0);
             EXPECT_EQ(w->AdvPagerWatch->tabText(1), "Mine");
             EXPECT_EQ(w->ComboBoxOS->count(), int(link.Debugger().PickerOS.size()));
             for (int view = 1; view <= 4; ++view)
                 EXPECT_EQ(Window->Edit->ControlKind(w->Grids[size_t(view)]), ecWatchGrid);
             QAction* remove = w->Action(QStringLiteral("ActionPopupWatchRemove"));
             EXPECT_TRUE(remove->shortcut().isEmpty());
             RestoreDeleteShortcut();
             EXPECT_EQ(remove->shortcut(), QKeySequence(Qt::Key_Delete));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.View);
        EXPECT_FALSE(c.Made());
        c.Before();
        EXPECT_FALSE(c.Made());
        Action(c.View)->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(c.Made());
        EXPECT_TRUE(Dock(c.Dock)->widget()->isVisible());
        c.After();
    }
    // A command that needs a window makes it; a lookup of a made one finds the same window.
    TWatchWindow* made = link.WatchWindow();
    EXPECT_EQ(link.WatchWindow(), made);
}

// Leaving the program while the network progress dialog is up gives the keyboard back to the main
// window for when the user returns; without such a dialog the focus stays where it was.
TEST_F(MainWindowTest, LosingTheForegroundDuringAProgressGivesTheKeyboardBack) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    Window->ProjectTree->setFocus();
    Window->ApplicationDeactivated();
    EXPECT_EQ(Window->focusWidget(), Window->ProjectTree);
    ASSERT_TRUE(TFormORVNETinfo::ShowProgress(9));
    Window->ApplicationDeactivated();
    EXPECT_EQ(Window->focusWidget(), Window.get());
    TFormORVNETinfo::CloseProgress();
}

// The network manager's coordinator check reaches the window: the connected module is recorded and
// shown in the status bar, and the transports' break flags are cleared before the first request.
TEST_F(MainWindowTest, CoordinatorCheckReachesTheModulePanelsAndTheTransports) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TNetworkHost& host = *Window->Network;
    const TModuleInfo saved = ModuleInfo;
    TModuleInfo info;
    info.ID = "8100ABCD";
    info.OS_B = 0x41;
    info.OS = "4.01D";
    info.OS_Build = "0987";
    host.SetConnectedModule(info);
    EXPECT_EQ(ModuleInfo.ID, "8100ABCD");
    host.ShowModuleInfo(true);
    EXPECT_TRUE(Window->Status->Text(8).contains("8100ABCD")) << Window->Status->Text(8).toStdString();
    host.ShowModuleInfo(false);
    EXPECT_FALSE(Window->Status->Text(8).contains("8100ABCD"));
    ModuleInfo = saved;

    Window->Connection->COM().Abort().store(true);
    Window->Connection->UDP().Abort().store(true);
    host.ClearTransportBreaks();
    EXPECT_FALSE(Window->Connection->COM().Abort().load());
    EXPECT_FALSE(Window->Connection->UDP().Abort().load());

    // An armed automatic upload is pending for the device check until it has run (held device: the
    // upload itself returns at once).
    Window->USBDevice()->SetManual(true);
    EXPECT_FALSE(Window->Hosts->AutoUploadPending());
    ASSERT_TRUE(Window->Hosts->ArmAutoUpload());
    EXPECT_TRUE(Window->Hosts->AutoUploadPending());
    for (int i = 0; i < 200 && Window->Hosts->AutoUploadPending(); ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(Window->Hosts->AutoUploadPending());
    Window->USBDevice()->SetManual(false);
}

// File > Archive on the open project: the Logs group brings the device list and the system
// description along with the logs; the description is left on the clipboard as it was written.
TEST_F(MainWindowTest, ArchiveCommandWritesTheLogsFolder) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::clipboard()->setText(QStringLiteral("before the archive"));
    EXPECT_TRUE(Action("ActionArchive")->isEnabled());
    const QString zip = Data.File("archive.zip");
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TFormArchive*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        for (QCheckBox* box : {form->CheckSource, form->CheckHEX, form->CheckPlugin, form->CheckConfig,
                               form->CheckImport, form->CheckLog})
            box->setChecked(box == form->CheckLog);
        form->ButtonArchiveClick();
    });
    TTransportLists lists;
    RunArchiveCommand(Window.get(), lists, QStringLiteral("4.50"), QStringLiteral("English"),
                      [&zip](const TSaveDialogRequest&) {
                          return TSaveDialogAnswer{zip, 1};
                      });
    ASSERT_TRUE(QFileInfo::exists(zip));
    QProcess list;
    list.start(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), zip});
    ASSERT_TRUE(list.waitForFinished(20000));
    const QString entries = QString::fromUtf8(list.readAllStandardOutput());
    for (const char* name :
         {"Output.txt", "Build.txt", "Terminal.txt", "Upload.txt", "Devices.txt", "SystemInfo.txt"})
        EXPECT_TRUE(entries.contains(QStringLiteral("Logs/") + QLatin1String(name))) << name;
    const QString info = QApplication::clipboard()->text();
    EXPECT_TRUE(info.startsWith(QStringLiteral("ORVA IDE: 4.50 ("))) << info.toStdString();
    QProcess extract;
    extract.start(QStringLiteral("7z"), {QStringLiteral("e"), QStringLiteral("-so"), QStringLiteral("-r"), zip,
                                         QStringLiteral("SystemInfo.txt")});
    ASSERT_TRUE(extract.waitForFinished(20000));
    EXPECT_EQ(QString::fromLatin1(extract.readAllStandardOutput()), info + QStringLiteral("\r\n"));
}

TEST_F(MainWindowTest, ANewProjectGetsTheNetworkManagersDefaults) {
    TProject project;
    project.ORVNETMap.TXPower = 3;
    project.ORVNETMap.KROParams.HopsTX = 4;
    project.ORVNETMap.ViewDataTab[5] = {false, 90, 2};
    TNewProject::SetDefaults(project, QStringLiteral("fresh"), Data.File(""));
    EXPECT_EQ(project.ORVNETMap.TXPower, 7);
    EXPECT_EQ(project.ORVNETMap.KROParams.HopsTX, 255);
    EXPECT_TRUE(project.ORVNETMap.ViewDataTab[5].Visible);
    EXPECT_EQ(project.ORVNETMap.ViewDataTab[5].Width, 40);
    Window.reset();
    EXPECT_FALSE(TNewProject::OnDefaults); // the window takes its hook along
}

TEST_F(MainWindowTest, TheNetworkUploadPagesFollowTheProjectTreeAndTheDevice) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TNetworkUploadPage& p = *Window->Network->ControlPage->UploadPage;
    p.Make(); // the controls, as showing the pages makes them
    Window->Network->ControlPage->ConfigPage->Make();
    // The batch works on the window's terminal fields and packet.
    EXPECT_EQ(Window->Network->TerminalFields, &Window->TerminalFields);
    EXPECT_EQ(Window->Network->KROPacketText, &Window->FKROPacketText);
    // The source group checked with the project's HEX image as the source: a walk of the tree checks
    // it again quietly, and without a usable HEX image it falls back to the file.
    p.GroupBoxSource->setEnabled(true);
    {
        const QSignalBlocker block(p.GroupBoxSource);
        p.GroupBoxSource->setChecked(true);
    }
    {
        const QSignalBlocker block(p.RadioButtonUploadHEXPoject);
        p.RadioButtonUploadHEXPoject->setChecked(true);
    }
    CurrentProject->ORVNETMap.Upload.UpType = upKRO_HEX;
    const qsizetype shown = Messages.Messages.size();
    CurrentProject->Files->UpdateProjetTree();
    EXPECT_EQ(CurrentProject->ORVNETMap.Upload.UpType, upKRO_File);
    EXPECT_TRUE(p.RadioButtonUploadFile->isChecked());
    EXPECT_EQ(Messages.Messages.size(), shown);
    // Removing files checks the sources again, whatever the source group shows.
    {
        const QSignalBlocker block(p.GroupBoxSource);
        p.GroupBoxSource->setChecked(false);
    }
    CurrentProject->ORVNETMap.Upload.UpType = upKRO_ORVA;
    ASSERT_TRUE(CurrentProject->Files->RemoveAll(CurrentProject->Tree->Top(TProjectTree::PluginRoot)));
    EXPECT_EQ(CurrentProject->ORVNETMap.Upload.UpType, upKRO_File);
    // An unready device takes the three steps and both source groups away.
    Window->UpdateDeviceActions(false, false);
    EXPECT_FALSE(p.GroupBoxSource->isChecked());
    EXPECT_FALSE(p.GroupBoxSource->isEnabled());
    EXPECT_FALSE(Window->Network->ControlPage->ConfigPage->GroupBoxSourceCfg->isEnabled());
    for (QAction* a : {p.ActionKROUpload, p.ActionKROVerify, p.ActionKROLoad})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

// The network manager's progress dialog reaches the window's links and help: its Abort stops a request
// the UDP or COM link waits on, its showing clears that again, and a "What is this" pick on it opens
// the user guide.
TEST_F(MainWindowTest, TheProgressDialogReachesTheLinksAndTheHelp) {
    TFormORVNETinfo::ShowDiscovery();
    ASSERT_NE(FormORVNETinfo, nullptr);
    FormORVNETinfo->ButtonAbort->click();
    EXPECT_TRUE(Window->Connection->COM().Abort().load());
    EXPECT_TRUE(Window->Connection->UDP().Abort().load());
    TFormORVNETinfo::CloseProgress();
    TFormORVNETinfo::ShowDiscovery();
    EXPECT_FALSE(Window->Connection->COM().Abort().load());
    EXPECT_FALSE(Window->Connection->UDP().Abort().load());

    Messages.Messages.clear();
    TOpenedUrls::Instance().Urls.clear();
    FormORVNETinfo->AdvToolBarButton1->click();
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QWidget* label = FormORVNETinfo->Label1;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    // The guide has no page of the topic: it opens at its start.
    EXPECT_TRUE(Messages.Messages.empty());
    ASSERT_EQ(TOpenedUrls::Instance().Urls.size(), 1);
    EXPECT_TRUE(TOpenedUrls::Instance().Urls[0].toLocalFile().endsWith("/Help/index.html"));
    TFormORVNETinfo::CloseProgress();
}

// "TR Configuration" (Ctrl+G) opens the editor on the project's configuration file in use; a
// protected file asks its password once, and the project file never holds it.
TEST_F(MainWindowTest, TheConfigurationCommandOpensTheEditorOnTheUsedFile) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QAction* command = Action("ActionConfiguration");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->shortcut(), QKeySequence("Ctrl+G"));

    // A configuration file added to the project is read; a protected one is remembered with its
    // password for the session.
    SetupIDE.Config = TConfig();
    ASSERT_EQ(LoadKROConfig(SetupIDE.Config, GetDefinitionFileName(2), TKRO::KnownVersions(), false), 0);
    SetupIDE.Config.VersionID = 2;
    SetupIDE.Config.Security = true;
    CurrentProject->FCfgFilePassword = QStringLiteral("pw");
    const QString path = Data.File("node.xmlzip");
    ASSERT_EQ(SaveTRConfigXML(path), 0);
    CurrentProject->FCfgFileName = path;
    ASSERT_TRUE(CurrentProject->Files->AddConfigFile(path, false, true, true));
    ASSERT_EQ(CurrentProject->ConfigFile.size(), 1u);
    EXPECT_TRUE(CurrentProject->ConfigFile[0].Using);

    // The status panel left counting with an earlier step's text shows no text, and no bar, while
    // the editor is open.
    Window->Status->ProgressStart(2);
    Window->Status->SetText(6, QStringLiteral("Downloading"));
    bool opened = false;
    bool counting = true;
    QString title, panel;
    QTimer::singleShot(0, [&] {
        if (TFormConfiguration* editor = TFormConfiguration::Instance()) {
            opened = true;
            title = editor->CnfgFileName->text();
            counting = Window->Status->ProgressShown();
            panel = Window->Status->Text(6);
            editor->reject();
        }
    });
    command->setEnabled(true); // no module is attached here
    command->trigger();
    EXPECT_TRUE(opened);
    EXPECT_EQ(title, "node");
    EXPECT_FALSE(counting);
    EXPECT_EQ(panel, QString());
    EXPECT_TRUE(SetupIDE.Config.Security);
    EXPECT_EQ(TFormConfiguration::Instance(), nullptr);

    ASSERT_TRUE(CurrentProject->SaveFilePrj(CurrentProject->FFileName, true, false));
    EXPECT_FALSE(ReadFileBytes(CurrentProject->FFileName).contains("pw\r\n"));
}

// A double click on a protected configuration file whose password is not known yet opens the
// editor after asking for the password, as Ctrl+G does.
TEST_F(MainWindowTest, ADoubleClickOnAProtectedConfigurationAsksItsPassword) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    SetupIDE.Config = TConfig();
    ASSERT_EQ(LoadKROConfig(SetupIDE.Config, GetDefinitionFileName(2), TKRO::KnownVersions(), false), 0);
    SetupIDE.Config.VersionID = 2;
    SetupIDE.Config.Security = true;
    CurrentProject->FCfgFilePassword = QStringLiteral("pw");
    const QString path = Data.File("node.xmlzip");
    ASSERT_EQ(SaveTRConfigXML(path), 0);
    CurrentProject->FCfgFileName = path;
    ASSERT_TRUE(CurrentProject->Files->AddConfigFile(path, false, true, true));
    CurrentProject->FCfgFileName.clear();
    CurrentProject->FCfgFilePassword.clear();
    Action("ActionConfiguration")->setEnabled(true); // no module is attached here
    TProjectTreePane* tree = Window->ProjectTree;
    TTreeNode* node = tree->Model.Top(TProjectTree::ConfigRoot)->Child(0);
    ASSERT_NE(node, nullptr);
    QTreeWidgetItem* item = tree->ItemOf(node);
    ASSERT_NE(item, nullptr);
    tree->scrollToItem(item);
    bool asked = false, opened = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* login = qobject_cast<TFormLogin*>(QApplication::activeModalWidget())) {
            asked = true;
            login->EditPasswordCfg2->setText(QStringLiteral("pw"));
            QTimer::singleShot(0, login, [login] { login->ButtonOK2->click(); });
        } else if (TFormConfiguration* editor = TFormConfiguration::Instance()) {
            opened = true;
            editor->reject();
        }
    });
    driver.start(20);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    driver.stop();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(opened);
}

// A dock window's header menu offers the registered Close command; it hides the window it was
// opened on and no other.
TEST_F(MainWindowTest, HeaderMenuClosesItsOwnWindow) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Action("ActionViewNetworkMap")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(Dock("WinNetworkMap")->isVisible());
    ASSERT_TRUE(Dock("WinPacketInspect")->isVisible() || Dock("WinOutput")->isVisible());
    QStringList names;
    TPopupWatch watch([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            names << a->objectName();
        menu->close();
        QAction* close = Action("ActionWinClose");
        if (menu->actions().contains(close))
            close->trigger();
    });
    emit Dock("WinNetworkMap")->customContextMenuRequested(QPoint(2, 2)); // its title bar
    EXPECT_EQ(names, QStringList{"ActionWinClose"});
    EXPECT_FALSE(Dock("WinNetworkMap")->isVisible());
    EXPECT_TRUE(Dock("WinOutput")->isVisible());
    EXPECT_TRUE(Dock("WinProject")->isVisible());
}

// A double click on the Output log's line of the last build result brings the Build window back;
// a double click on another line does not.
TEST_F(MainWindowTest, DoubleClickOnTheBuildResultShowsTheBuildWindow) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QListView* out = Window->Logs->LogOutList;
    AddLog("Build completed: main.c");
    const int result = out->model()->rowCount() - 1;
    Window->Build->Driver.FBuildResultRow = result; // as the build leaves it after its result line
    AddLog("something else");
    Dock("WinBuild")->hide();
    emit out->doubleClicked(out->model()->index(result + 1, 0));
    EXPECT_FALSE(Dock("WinBuild")->isVisible());
    emit out->doubleClicked(out->model()->index(result, 0));
    EXPECT_TRUE(Dock("WinBuild")->isVisible());
}

// Ctrl with the numeric pad's 0, + and − fits and zooms the network map while the network manager
// shows its map and holds the focus; on another page, or with the focus elsewhere, the keys do not.
TEST_F(MainWindowTest, NumericPadKeysFitAndZoomTheNetworkMap) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Action("ActionViewNetworkMap")->trigger();
    QApplication::processEvents();
    TNetworkManager* network = Window->Network;
    const char* const names[] = {"ActionNetworkFit", "ActionNetworkZoomIn", "ActionNetworkZoomOut"};
    QStringList run;
    for (const char* name : names)
        QObject::connect(network->Action(QString::fromLatin1(name)), &QAction::triggered,
                         [&run, name] { run << QString::fromLatin1(name); });
    // The page shown, then the commands as a loaded map leaves them.
    const auto page = [&](int index) {
        network->NetworkManagerPager->setCurrentIndex(index);
        QApplication::processEvents();
        for (const char* name : names)
            network->Action(QString::fromLatin1(name))->setEnabled(true);
    };
    const auto release = [](QWidget* w, Qt::Key key) {
        w->setFocus();
        QKeyEvent e(QEvent::KeyRelease, key, Qt::ControlModifier | Qt::KeypadModifier);
        QApplication::sendEvent(w, &e);
    };
    page(network->NetworkManagerPager->indexOf(network->NetworkManagerPageMap));
    release(network->ImageMap, Qt::Key_0);
    release(network->ImageMap, Qt::Key_Plus);
    release(network->ImageMap, Qt::Key_Minus);
    EXPECT_EQ(run, (QStringList{"ActionNetworkFit", "ActionNetworkZoomIn", "ActionNetworkZoomOut"}));

    run.clear();
    page(0); // the Control page
    release(network->NetworkManagerPager, Qt::Key_Plus);
    page(network->NetworkManagerPager->indexOf(network->NetworkManagerPageMap));
    release(Window->Logs->LogOutList, Qt::Key_Plus); // the focus in another window
    EXPECT_TRUE(run.isEmpty()) << run.join(", ").toStdString();
}

// The network batch re-formats the terminal's data text in the window's fields; the terminal pane
// shows the new text and handles it as a changed one.
TEST_F(MainWindowTest, TheBatchsReformattedDataTextReachesTheTerminalPane) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TTerminalPane* pane = TMainTerminal::Of(Window.get())->Pane();
    ASSERT_NE(pane, nullptr);
    pane->SetTerminalMode(mKROTest);
    ASSERT_TRUE(Window->Network->OnTerminalDataChanged);
    Window->TerminalFields.ComboBoxTermSend.Text = QStringLiteral("C0.00.00.");
    Window->Network->OnTerminalDataChanged();
    EXPECT_EQ(pane->ComboBoxTermSend->currentText(), "C0.00.00.");
    EXPECT_TRUE(pane->ButtonTermSend->isEnabled());
}

// Opening the File menu offers the macro commands of an open project and forgets the kind a
// macro tabs' popup left behind, so File > Export Macros offers every kind.
// SPI Test shows its text in the status text panel while the mode lasts: another mode or the
// project's close takes it away, from the panel and from the device's module status. The closed
// project's auto-reply ends with it too.
TEST_F(MainWindowTest, TheSPITestStatusLeavesWithItsMode) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    // This instance's slot, its device connected, in a table of its own.
    auto table = std::make_unique<TInstanceTable>();
    TInstanceTable* const oldTable = InstanceTable;
    TUSBDeviceInfo* const oldDevice = InstanceDevice;
    InstanceTable = table.get();
    InstanceDevice = &table->Slots[InstanceSlot].Device;
    InstanceDevice->Connect = true;
    TTerminalPane* pane = TMainTerminal::Of(Window.get())->Pane();
    const auto panelsWith = [&] {
        QList<int> panels;
        for (int p = 0; p <= 12; ++p)
            if (Window->Status->Text(p).contains(QStringLiteral("SPI")))
                panels << p;
        return panels;
    };
    pane->SetTerminalMode(mSPItest);
    EXPECT_EQ(panelsWith(), QList<int>{6});
    EXPECT_EQ(Window->USBDevice()->sModuleStatus(), "<> SPI test");
    pane->SetTerminalMode(mKROTest);
    EXPECT_TRUE(panelsWith().isEmpty());
    EXPECT_TRUE(Window->USBDevice()->sModuleStatus().isEmpty());
    pane->SetTerminalMode(mSPItest);
    ASSERT_EQ(panelsWith(), QList<int>{6});
    // The project's auto-reply as well: a reply to any data while in Terminal mode.
    pane->SetTerminalMode(mTerminal);
    pane->Control.CheckBoxMRxTxClick(1, true);
    pane->Control.CheckBoxTermReplyClick(true);
    ASSERT_TRUE(PublishedAutoReplyRules().AutoReply);
    pane->SetTerminalMode(mSPItest);
    CurrentProject->FModifi = false;
    Action("ActionProjectClose")->trigger();
    EXPECT_TRUE(panelsWith().isEmpty());
    EXPECT_FALSE(PublishedAutoReplyRules().AutoReply);
    InstanceTable = oldTable;
    InstanceDevice = oldDevice;
}

// The macro editor is modal, yet its fields take the window's Paste and Clear keys: Ctrl+V pastes
// into the data field only what the kind's entry allows, Ctrl+D empties the focused field.
TEST_F(MainWindowTest, MacroEditorFieldsTakePasteAndClear) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TTerminalPane* pane = TMainTerminal::Of(Window.get())->Pane();
    pane->SetTerminalMode(mSPItest);
    auto* button = pane->findChild<QPushButton*>(QStringLiteral("ButtonTermM1"));
    ASSERT_NE(button, nullptr);
    QStringList data, names;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TFormMacro*>(QApplication::activeModalWidget());
        shown = form != nullptr;
        if (!form)
            return;
        for (const char* name : {"EditMacroName", "EditMacroData"})
            EXPECT_TRUE(TEditCommands::FieldNames().contains(QString::fromLatin1(name))) << name;
        const auto key = [&](QWidget* w, Qt::Key k) {
            QApplication::setActiveWindow(form);
            w->setFocus();
            QApplication::processEvents();
            QTest::keyClick(w, k, Qt::ControlModifier);
        };
        for (const char* clip : {"12.G3.", "12.34."}) {
            QApplication::clipboard()->setText(QString::fromLatin1(clip));
            key(form->EditMacroData, Qt::Key_V);
            data << form->EditMacroData->text();
        }
        key(form->EditMacroData, Qt::Key_D);
        data << form->EditMacroData->text();
        key(form->EditMacroName, Qt::Key_D);
        names << form->EditMacroName->text();
        form->reject();
    });
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_TRUE(shown);
    EXPECT_EQ(data, (QStringList{"", "12.34.", ""}));
    EXPECT_EQ(names, QStringList{""});
    // The terminal's own data field takes the paste key through the same command.
    QLineEdit* field = pane->ComboBoxTermSend->lineEdit();
    QApplication::setActiveWindow(Window.get());
    field->setFocus();
    QApplication::processEvents();
    data.clear();
    for (const char* clip : {"12.G3.", "12.34."}) {
        QApplication::clipboard()->setText(QString::fromLatin1(clip));
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        data << field->text();
    }
    EXPECT_EQ(data, (QStringList{"", "12.34."}));
}

TEST_F(MainWindowTest, FileMenuResetsTheMacroPopupKind) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TTerminalPane* terminal = TMainTerminal::Of(Window.get())->Pane();
    terminal->SetTerminalMode(mKROTest);
    terminal->Macros.MacrosPopupMenuPopup(); // the tabs' popup opened, no command chosen
    ASSERT_NE(terminal->Macros.FMacroPopupKind, 0);
    Action("ActionExportMacros")->setEnabled(false);
    emit Window->Actions->Menu("MFile")->aboutToShow();
    EXPECT_EQ(terminal->Macros.FMacroPopupKind, 0);
    EXPECT_TRUE(Action("ActionExportMacros")->isEnabled());
    EXPECT_TRUE(Action("ActionImportMacros")->isEnabled());
}

// Export Macros from the macro tabs' popup offers the kind of the mode the popup opened in; once its
// dialog closes the kind is forgotten, so that File > Export Macros offers every kind again.
TEST_F(MainWindowTest, TheMacroTabsExportForgetsItsKindAsItsDialogCloses) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TTerminalPane* terminal = TMainTerminal::Of(Window.get())->Pane();
    terminal->SetTerminalMode(mKROTest);
    auto* tabs = terminal->findChild<QTabBar*>(QStringLiteral("PageControlMacros"));
    ASSERT_NE(tabs, nullptr);
    // The export dialog is modal: it is looked at and closed as it shows.
    bool shown = false;
    int kindWhileShown = -1;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* form = qobject_cast<TFormMacro*>(QApplication::activeModalWidget())) {
            shown = true;
            kindWhileShown = terminal->Macros.FMacroPopupKind;
            form->reject();
        }
    });
    answer.start(10);
    TPopupWatch watch([](QMenu* menu) {
        QAction* entry = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Export Macros ..."))
                entry = a;
        menu->close();
        if (entry)
            entry->trigger();
    });
    emit tabs->customContextMenuRequested(tabs->tabRect(0).center());
    EXPECT_TRUE(watch.Seen());
    EXPECT_TRUE(shown);
    EXPECT_EQ(kindWhileShown, int(mKROTest));
    EXPECT_EQ(terminal->Macros.FMacroPopupKind, 0);
}

// Options applied with the breakpoint beep off clear the project's automatic alert skip and leave
// its box on the debugger's options page unticked and disabled; the beep back on enables the box.
TEST_F(MainWindowTest, OptionsWithoutTheBreakpointBeepClearTheAlertSkip) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    ASSERT_NE(Window->Debugger->OptionsPage, nullptr);
    QCheckBox* alert = Window->Debugger->OptionsPage->CheckSoundAlert;
    const auto apply = [&](bool beep) {
        // The breakpoint row.
        ApplyOptions([beep](TFormSetupIDE* form) { form->SoundBeep[1]->setChecked(beep); });
    };
    CurrentProject->FAutoSkipAlert = true;
    Window->Debugger->OptionsPage->Reload();
    ASSERT_TRUE(alert->isChecked());
    apply(false);
    EXPECT_FALSE(SetupIDE.Sound.DebugBeep);
    EXPECT_FALSE(CurrentProject->FAutoSkipAlert);
    EXPECT_FALSE(alert->isChecked());
    EXPECT_FALSE(alert->isEnabled());
    apply(true);
    EXPECT_TRUE(alert->isEnabled());
}

// The breakpoint list's editing buttons work with the internal editor only: Options applied with
// another editor disable them, applied with the internal editor enable them.
TEST_F(MainWindowTest, OptionsAppliedGiveTheBreakpointButtonsTheEditorsState) {
    WriteBuiltSource();
    SetupIDE.Editor = 1;
    Messages.Answer = 7; // no save of the project file
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    ASSERT_EQ(CurrentProject->Breakpoints.size(), 2);
    Action("ActionViewBreakPoints")->trigger();
    TBreakpointWindow* list = Window->Debugger->BreakpointWindow();
    const auto buttons = [&] {
        QList<bool> enabled;
        for (const char* name : {"ToolDeleteBreakpoint", "ToolEnableAll", "ToolDisableAll", "ToolDeleteAll"})
            enabled << list->Button(QString::fromLatin1(name))->isEnabled();
        return enabled;
    };
    ASSERT_EQ(buttons(), QList<bool>({true, true, true, true}));
    ApplyOptions([](TFormSetupIDE* form) { form->RadioEditor[1]->click(); });
    EXPECT_EQ(SetupIDE.Editor, 2);
    EXPECT_EQ(buttons(), QList<bool>({false, false, false, false}));
    // The internal editor cannot be picked in the dialog; one set in the settings is kept by Apply.
    SetupIDE.Editor = 1;
    ApplyOptions([](TFormSetupIDE*) {});
    EXPECT_EQ(SetupIDE.Editor, 1);
    EXPECT_EQ(buttons(), QList<bool>({true, true, true, true}));
}

// A project opened without the breakpoint beep loses its automatic alert skip, and layout numbers
// past its desktops fall back to the usual edit and debug desktops on the " Debug" page.
TEST_F(MainWindowTest, OpeningAProjectFitsItsDebugOptionsToTheSettingsAndDesktops) {
    QByteArray project = ReadFileBytes(Data.File("demo.orvaprj"));
    project.replace("LayoutEdit=1\r\nLayoutDebug=2", "LayoutEdit=7\r\nLayoutDebug=9");
    QFile file(Data.File("demo.orvaprj"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(project);
    file.close();
    SetupIDE.Sound.DebugBeep = false;
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TDebugOptionsPage* page = Window->Debugger->OptionsPage;
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(CurrentProject->FAutoSkipAlert);
    EXPECT_FALSE(page->CheckSoundAlert->isChecked());
    EXPECT_FALSE(page->CheckSoundAlert->isEnabled());
    EXPECT_EQ(CurrentProject->FEditLayout, 1);
    EXPECT_EQ(CurrentProject->FDebugLayout, 2);
    EXPECT_EQ(page->LayoutBox[0]->currentText(), "Debug");
    EXPECT_EQ(page->LayoutBox[1]->currentText(), "Edit");
    EXPECT_FALSE(CurrentProject->FModifi);
}

// Another module type chosen on the " TR Module" page lays the debugger out for its MCU: the watch
// pickers offer that MCU's registers.
TEST_F(MainWindowTest, AnotherModuleTypeGivesTheDebuggerItsRegisters) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const auto registers = [](int type) {
        QStringList names;
        for (const TReg& r : SetupIDE.TypeModule[type].TypeRegister.MCU)
            names << r.Name;
        return names;
    };
    const auto picked = [this] {
        QStringList names;
        for (const TPickerItem& item : Window->Debugger->Debugger().PickerMCU)
            names << item.Name;
        return names;
    };
    ASSERT_EQ(picked(), registers(9));
    ASSERT_NE(registers(0), registers(9));
    Window->Pages->ShowProjectProperties(ppModule, true);
    QComboBox* device = Window->Pages->Properties->ComboBoxDevice;
    ASSERT_NE(device, nullptr);
    device->setCurrentIndex(0);
    emit device->activated(0);
    EXPECT_EQ(CurrentProject->FModuleType, 0);
    EXPECT_EQ(picked(), registers(0));
}

// In terminal mode the data field takes as many characters as the chosen module type accepts.
TEST_F(MainWindowTest, TheTerminalDataFieldFollowsTheModuleType) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    CurrentProject->Terminal.UseNumbers = false;
    TTerminalPane* pane = TMainTerminal::Of(Window.get())->Pane();
    pane->SetTerminalMode(mTerminal);
    QLineEdit* edit = pane->ComboBoxTermSend->lineEdit();
    ASSERT_EQ(edit->maxLength(), 64); // module type 9
    Window->Pages->ShowProjectProperties(ppModule, true);
    QComboBox* device = Window->Pages->Properties->ComboBoxDevice;
    for (const auto& [type, limit] : {std::pair{0, 41}, std::pair{5, 64}}) {
        device->setCurrentIndex(type);
        emit device->activated(type);
        EXPECT_EQ(edit->maxLength(), limit) << type;
    }
}

// The device thread and the transports see the open project through the window's hosts: the
// terminal mode and numbers flag their logged packets carry, SPI test for short replies, the RF
// programming and service tool state in the programming-mode status, and the status panels their
// texts go to.
TEST_F(MainWindowTest, DeviceThreadSeesTheProjectThroughTheWindow) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    TProject& p = *CurrentProject;
    TTransportHost& transports = *Window->Connection;
    TDeviceThreadHost& device = *Window->Hosts;
    for (const TTerminalMode mode : {mTerminal, mSPItest, mKROTest}) {
        p.Terminal.Mode = mode;
        p.Terminal.UseNumbers = mode == mKROTest;
        EXPECT_EQ(transports.TerminalMode(), mode);
        EXPECT_EQ(transports.TerminalUseNumbers(), mode == mKROTest);
        EXPECT_EQ(device.TerminalSPITest(), mode == mSPItest);
    }
    const struct {
        bool RFProgramming;
        bool RAKT;
        uint8_t Mode;
        const char* Text;
    } rows[] = {
        {false, false, 0, "<> Module ready - programming mode"},
        {true, false, 0, "<FONT color=\"#6495ED\"> Module ready \u2013 RF programming mode"},
        {false, true, 2, "<FONT color=\"#BE8AD8\"> RAKT - KRO Service Mode"},
    };
    for (const auto& r : rows) {
        p.FRFProgramingStatus = r.RFProgramming;
        p.FRAKTStatus = r.RAKT;
        p.RAKT.Mode = r.Mode;
        QString text;
        Window->USBDevice()->ModuleStatusToStr(0x81, text);
        EXPECT_EQ(text, QString::fromUtf8(r.Text));
    }
    p.FRFProgramingStatus = p.FRAKTStatus = false;
    Window->USBDevice()->ShowStatusPanel(6, QStringLiteral("<> Data send"));
    EXPECT_EQ(Window->Status->Text(6), "<> Data send");
    // The transports' checks pause while the terminal repeats; COM identification replies are
    // taken in any protocol while the device manager is open.
    p.Terminal.AutoRepeat = true;
    EXPECT_TRUE(transports.TerminalAutoRepeat());
    p.Terminal.AutoRepeat = false;
    EXPECT_FALSE(transports.TerminalAutoRepeat());
    EXPECT_FALSE(transports.DeviceManagerShown());
    bool shownWhileOpen = false;
    QTimer manager;
    QObject::connect(&manager, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            manager.stop();
            shownWhileOpen = transports.DeviceManagerShown();
            modal->close();
        }
    });
    manager.start(10);
    ASSERT_TRUE(Action("ActionDeviceManager")->isEnabled());
    Action("ActionDeviceManager")->trigger();
    EXPECT_TRUE(shownWhileOpen);
}

// The tree's popup on a TR configuration file: Open runs "TR Configuration" while that command can
// be used and otherwise says why not (quietly while the service tool works in mode 2 or 3); Export
// writes the file's configuration to the .trcnfg file the user names.
TEST_F(MainWindowTest, TheTreePopupOpensAndExportsAConfigurationFile) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    SetupIDE.Config = TConfig();
    ASSERT_EQ(LoadKROConfig(SetupIDE.Config, GetDefinitionFileName(2), TKRO::KnownVersions(), false), 0);
    SetupIDE.Config.VersionID = 2;
    const QString path = Data.File("node.xml");
    ASSERT_EQ(SaveTRConfigXML(path), 0);
    ASSERT_TRUE(CurrentProject->Files->AddConfigFile(path, false, true, true));
    QApplication::processEvents();
    TProjectTreePane* tree = Window->ProjectTree;
    // Right-clicks the file's node and returns the popup that shows.
    const auto popup = [tree]() -> QMenu* {
        QTreeWidgetItem* item = tree->ItemOf(tree->Model.Top(TProjectTree::ConfigRoot)->Child(0));
        if (!item)
            return nullptr;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(item).center());
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ProjectPopupMenu" && w->isVisible())
                return qobject_cast<QMenu*>(w);
        return nullptr;
    };
    const auto choose = [](QMenu* menu, QAction* entry) {
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isEnabled());
        menu->close();
        entry->trigger();
    };

    // The editor and the file dialog are answered as they show.
    const QString target = Data.File("exported.trcnfg");
    bool opened = false;
    QString title;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (TFormConfiguration* editor = TFormConfiguration::Instance()) {
            opened = true;
            editor->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            AnswerFileDialog(dialog, target);
        }
    });
    answer.start(20);

    QAction* configuration = Action("ActionConfiguration");
    const QString refusal = "OS version selected in the project does not support configuration.";
    struct TCase {
        bool CommandEnabled, ServiceTool;
        bool Opens, Refused;
    };
    for (const TCase& c : {TCase{true, false, true, false}, TCase{false, false, false, true},
                           TCase{false, true, false, false}}) {
        SCOPED_TRACE(c.CommandEnabled * 10 + c.ServiceTool);
        configuration->setEnabled(c.CommandEnabled); // no module is attached here
        CurrentProject->RAKT.Active = c.ServiceTool;
        CurrentProject->RAKT.Mode = c.ServiceTool ? 2 : 0;
        Messages.Messages.clear();
        opened = false;
        QMenu* menu = popup();
        ASSERT_NE(menu, nullptr);
        QAction* open = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Open")
                open = a;
        choose(menu, open);
        QApplication::processEvents();
        EXPECT_EQ(opened, c.Opens);
        const bool refused = !Messages.Messages.empty() && Messages.Messages.back().Text == refusal;
        EXPECT_EQ(refused, c.Refused);
        EXPECT_EQ(Messages.Messages.size(), size_t(c.Refused));
    }
    CurrentProject->RAKT.Active = false;

    QMenu* menu = popup();
    ASSERT_NE(menu, nullptr);
    choose(menu, menu->findChild<QAction*>("ActionProjectPopupExportCfg"));
    answer.stop();
    EXPECT_EQ(title, "Export TR Configuration to file");
    QByteArray record;
    EXPECT_EQ(ReadTRConfigFile(target, record), 0);
    EXPECT_FALSE(record.isEmpty());
}

// A network operation counts its steps in status panel 6, which turns back into text when the
// operation ends; the loading's percentage goes to the progress dialog's first step line.
TEST_F(MainWindowTest, NetworkOperationsCountTheirStepsInTheStatusBar) {
    TNetworkHost& host = *Window->Network;
    TMainStatusBar& status = *Window->Status;
    host.SetStatusPanelProgress(1, 14);
    EXPECT_TRUE(status.ProgressShown());
    EXPECT_EQ(status.ProgressValue(), 1);
    EXPECT_EQ(status.ProgressMaximum(), 14);
    host.SetStatusPanelProgress(9, 14);
    EXPECT_EQ(status.ProgressValue(), 9);
    host.SetStatusPanelText(QString());
    EXPECT_FALSE(status.ProgressShown());
    EXPECT_EQ(status.Text(6), "");

    TFormORVNETinfo::ShowLoading(10);
    host.SetLoadingProgress(3, 10, QStringLiteral("Loading data - 30% complete"), false);
    ASSERT_NE(FormORVNETinfo, nullptr);
    EXPECT_EQ(FormORVNETinfo->Label1->text(), "Loading data - 30% complete");
    EXPECT_TRUE(status.ProgressShown());
    EXPECT_EQ(status.ProgressValue(), 3);
    EXPECT_FALSE(status.Text(6).contains("Loading data"));
    TFormORVNETinfo::CloseProgress();
    host.SetStatusPanelText(QString());
}

// The programmer pulled out while a network operation counts in panel 6: the device's word waits
// behind the bar, shows when the operation ends, and no later emptying of the panel blanks it.
TEST_F(MainWindowTest, ANetworkOperationThatLostItsProgrammerLeavesThePanelSayingSo) {
    TNetworkHost& host = *Window->Network;
    TMainStatusBar& status = *Window->Status;
    const QString gone = QStringLiteral("<> USB device not connected");
    for (const bool beforeTheBar : {false, true}) {
        SCOPED_TRACE(beforeTheBar ? "said before the bar" : "said while the bar counts");
        status.SetDeviceStatus(QStringLiteral("Communication mode"), false);
        if (beforeTheBar)
            status.SetDeviceStatus(gone, true);
        host.SetStatusPanelProgress(3, 14);
        if (!beforeTheBar)
            status.SetDeviceStatus(gone, true);
        EXPECT_TRUE(status.ProgressShown());
        host.EndStatusPanelProgress();
        EXPECT_FALSE(status.ProgressShown());
        EXPECT_EQ(status.Text(6), gone);
        EXPECT_TRUE(status.PanelDark(6));
        // The next operation's start empties the panel: the device's word stays.
        host.SetStatusPanelText(QString());
        EXPECT_EQ(status.Text(6), gone);
    }
    // A device that is back clears the dark look, and an operation's end empties the panel again.
    status.SetDeviceStatus(QStringLiteral("Communication mode"), false);
    host.SetStatusPanelProgress(3, 14);
    host.SetStatusPanelText(QString());
    EXPECT_EQ(status.Text(6), "");
}

// An upload sizes the bar once for all its parts; each part's load shows the bar again and goes on
// from where the previous part left it.
TEST_F(MainWindowTest, UploadPartsShareOneProgressBar) {
    TProgModeHost& load = *Window->Hosts;
    TMainStatusBar& status = *Window->Status;
    status.SetText(6, QStringLiteral("Module ready"));
    load.ProgressRange(0, 10);
    load.ProgressShow();
    for (int k = 0; k < 4; ++k)
        load.ProgressStep();
    load.ProgressShow();
    EXPECT_TRUE(status.ProgressShown());
    EXPECT_EQ(status.ProgressValue(), 4);
    EXPECT_EQ(status.ProgressMaximum(), 10);
    EXPECT_EQ(status.Text(6), "");
    status.ProgressDone();
}

// The device's availability rules see the project's and the network manager's state: a loaded
// network with a protocol version enables its commands, and the prebonding commands follow the
// project's remote bonding.
TEST_F(MainWindowTest, DeviceRulesSeeTheProjectAndTheLoadedNetwork) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    MapModel::Star();
    CurrentProject->Terminal.KROVersionID = 2;
    CurrentProject->Terminal.KROVersion = 0x0321;
    TNetworkManager* net = Window->Network;
    const struct {
        bool RemoteBond;
        const char* Command;
        bool Enabled;
    } rows[] = {
        {false, "ActionNetworkPerform", true}, {false, "ButtonBackup", true},
        {false, "ActionGetFRCParams", true},   {false, "ActionKROConfig", true},
        {false, "ActionPrebondEnable", false}, {false, "ComboBoxMask", false},
        {true, "ActionPrebondEnable", true},   {true, "ActionPrebondDisable", true},
        {true, "ComboBoxMask", true},          {true, "LabelMask", true},
    };
    for (const auto& r : rows) {
        CurrentProject->ORVNETMap.RemoteBond = r.RemoteBond;
        Window->UpdateDeviceActions(true, false);
        ASSERT_TRUE(net->HasCommand(QString::fromLatin1(r.Command))) << r.Command;
        EXPECT_EQ(net->CommandEnabled(QString::fromLatin1(r.Command)), r.Enabled)
            << r.Command << " remote " << r.RemoteBond;
    }
    Window->UpdateDeviceActions(false, false);
    EXPECT_FALSE(net->CommandEnabled(QStringLiteral("ActionNetworkPerform")));
}

// OK in the RF programmer dialog shows the stored parameters in the main window's fields: the RF
// programmer's group (with the band no longer to be chosen) or the service mode's panel.
TEST_F(MainWindowTest, RFProgrammerDialogShowsWhatItStored) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const TModuleInfo saved = ModuleInfo;
    ModuleInfo.OS_B = 0x40;
    TRFProgrammer& rf = CurrentProject->RFProgrammer;
    rf.HWBand = rf.Band = 0;
    rf.ChannelA = 5;
    rf.Block = false;
    TRFProgrammerSettings& settings = Window->ServiceTool->RFSettings();
    settings.SetViewRFProgrammerProperties(1);
    ASSERT_TRUE(settings.View().BandEnabled);
    QTimer::singleShot(0, [] {
        ASSERT_NE(FormRFProgrammer, nullptr);
        FormRFProgrammer->EditChannelA->setValue(12);
        FormRFProgrammer->Button1Click();
    });
    Window->Hosts->ShowRFProgrammerSetup(0, false);
    EXPECT_EQ(rf.ChannelA, 12);
    EXPECT_EQ(settings.View().ChannelA, 12);
    EXPECT_FALSE(settings.View().BandEnabled);

    QTimer::singleShot(0, [] {
        ASSERT_NE(FormRFProgrammer, nullptr);
        FormRFProgrammer->EditPowerDSM->setValue(3);
        FormRFProgrammer->Button1Click();
    });
    Window->Hosts->ShowInfoKROService(0);
    EXPECT_EQ(CurrentProject->RAKT.KSM.Power, 3);
    // The service-mode page, made later as its showing makes it, shows the stored power.
    Window->ServiceTool->KSM->Page->Make();
    auto* power = Window->findChild<QSpinBox*>(QStringLiteral("EditPowerKSM"));
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->value(), 3);
    ModuleInfo = saved;
}

// Build Target looks for the selected source first: its node in the tree shows it missing, and
// present again once the file is there, each time selected.
TEST_F(MainWindowTest, BuildShowsItsSourceInTheProjectTree) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    ASSERT_FALSE(CurrentProject->SourceFile.empty());
    CurrentProject->UpdateSelectFile();
    const int index = CurrentProject->FSelectSourceFileIndex;
    ASSERT_GE(index, 0);
    const QString path = CurrentProject->SourceFile[size_t(index)].AbsPath;
    CurrentProject->FCompiler = QStringLiteral(ORVA_BINARY_DIR "/tests/orva_fakecc5x");
    CurrentProject->FPreBuild = false;
    QFile::remove(path);
    TProjectTreePane* tree = Window->ProjectTree;
    // The selected node as the build reported its source (the tree may be refilled after it).
    QStringList seen;
    QObject::connect(Window->Build, &TBuildCommands::SourceCheckedChanged, [&](const QString&, bool) {
        const TTreeNode* n = tree->currentItem() ? tree->NodeOf(tree->currentItem()) : nullptr;
        seen << (n ? n->Caption + '|' + n->Hint + '|' + QString::number(n->Image) : QStringLiteral("none"));
    });
    QAction* build = Action("ActionBuildTarget");
    ASSERT_TRUE(build->isEnabled());

    build->trigger();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("void main(void) {}\n");
    f.close();
    tree->setCurrentItem(nullptr);
    build->trigger();
    EXPECT_EQ(seen, QStringList({"<html><B><FONT color=\"#D20000\">" + QFileInfo(path).fileName() +
                                     "</FONT></B>|File not found - " + path + '|' +
                                     QString::number(TreeImage::CSourceMissing),
                                 QFileInfo(path).fileName() + '|' + path + '|' +
                                     QString::number(TreeImage::CSource)}));
    const TTreeNode* node = TProjectTree::FindTreeItemByTag(tree->Model.Top(TProjectTree::SourceRoot), index);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Hint, path);
}

// An automatic build that wants the program in front brings a minimised window back in the state
// it had: a maximised window comes back maximised.
TEST_F(MainWindowTest, AutomaticBuildBringsAMinimisedWindowBackAsItWas) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    CurrentProject->UpdateSelectFile();
    const int index = CurrentProject->FSelectSourceFileIndex;
    ASSERT_GE(index, 0);
    CurrentProject->FCompiler = QStringLiteral(ORVA_BINARY_DIR "/tests/orva_fakecc5x");
    CurrentProject->FPreBuild = false;
    const QString name = CurrentProject->SourceFile[size_t(index)].Name;
    SetupIDE.AutoMonitorFile.Active = true;
    SetupIDE.AutoMonitorFile.Show = true;
    SetupIDE.AutoMonitorFile.BuildUpload = false;
    SetupIDE.AutoMonitorFile.SourceFile = name;
    Window->showMaximized();
    Window->showMinimized();
    ASSERT_TRUE(Window->isMinimized());
    Window->Build->Driver.DirWatchNotify(waModified, name);
    EXPECT_EQ(Window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowMaximized);
    EXPECT_TRUE(Window->isVisible());
    SetupIDE.AutoMonitorFile = TAutoMonitorFile();
}

// The project file commands carry their keys; Ctrl+Shift+C closes the open project.
TEST_F(MainWindowTest, ProjectFileCommandsHaveTheirKeys) {
    const struct {
        const char* Name;
        const char* Key;
    } rows[] = {{"ActionProjectNew", "Ctrl+Shift+N"},
                {"ActionProjectOpen", "Ctrl+Shift+O"},
                {"ActionProjectSave", "Ctrl+Shift+S"},
                {"ActionProjectClose", "Ctrl+Shift+C"}};
    for (const auto& r : rows) {
        QAction* a = Action(r.Name);
        ASSERT_NE(a, nullptr) << r.Name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.Key))) << r.Name;
    }
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    ASSERT_FALSE(CurrentProject->FName.isEmpty());
    CurrentProject->FModifi = false;
    Window->activateWindow();
    QApplication::setActiveWindow(Window.get());
    QTest::keyClick(Window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(CurrentProject->FName.isEmpty());
}

// While the TR configuration editor is open its Download and Upload follow the device: both off
// when it goes away, on again when it is ready (Download not while every field is transferred).
TEST_F(MainWindowTest, TheConfigurationEditorsTransfersFollowTheDevice) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    SetupIDE.Config = TConfig();
    ASSERT_EQ(LoadKROConfig(SetupIDE.Config, GetDefinitionFileName(2), TKRO::KnownVersions(), false), 0);
    SetupIDE.Config.VersionID = 2;
    QAction* command = Action("ActionConfiguration");
    ASSERT_NE(command, nullptr);
    const struct {
        bool Ready;
        bool All;
        bool Download;
        bool Upload;
    } rows[] = {{true, false, true, true}, {false, false, false, false}, {true, true, false, true}};
    QStringList seen;
    QTimer::singleShot(0, [&] {
        TFormConfiguration* editor = TFormConfiguration::Instance();
        if (!editor)
            return;
        for (const auto& r : rows) {
            SetupIDE.Config.All = r.All;
            Window->UpdateDeviceActions(r.Ready, false);
            seen << QStringLiteral("%1%2")
                        .arg(editor->ButtonDownload->isEnabled())
                        .arg(editor->ButtonUpload->isEnabled());
        }
        editor->reject();
    });
    command->setEnabled(true);
    command->trigger();
    Window->UpdateDeviceActions(false, false);
    EXPECT_EQ(seen, QStringList({"11", "00", "01"}));
}

// The project tree's Upload of a HEX image or a TR configuration is usable only while the device is
// ready and the project's used file of that kind is on disk; cleaning the target takes the HEX one
// away until an image is added again, which gives it back as far as the device allows.
TEST_F(MainWindowTest, TheTreesUploadsNeedTheUsedFileOnDisk) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QAction* hex = Action("ActionProjectPopupUploadHEX");
    QAction* xml = Action("ActionProjectPopupUploadXML");
    const QString hexPath = Data.File("app.hex"), cfgPath = Data.File("app.xml"), srcPath = Data.File("app.c");
    auto put = [](const QString& path, bool there) {
        QFile f(path);
        if (there) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(":00000001FF\n");
        } else
            f.remove();
    };
    put(hexPath, true);
    ASSERT_TRUE(CurrentProject->AddHexaFile(hexPath, false, false, true, false));
    TFileInPrj cfg;
    cfg.Name = QStringLiteral("app.xml");
    cfg.AbsPath = cfgPath;
    cfg.FileType = cnfgFile;
    cfg.Using = true;
    for (TFileInPrj& e : CurrentProject->ConfigFile)
        e.Using = false;
    CurrentProject->ConfigFile.push_back(cfg);

    const struct {
        bool Ready, HexThere, CfgThere, Hex, Xml;
    } rows[] = {{true, true, true, true, true},
                {true, false, true, false, true},
                {true, true, false, true, false},
                {false, true, true, false, false}};
    for (const auto& r : rows) {
        put(hexPath, r.HexThere);
        put(cfgPath, r.CfgThere);
        Window->UpdateDeviceActions(r.Ready, false);
        EXPECT_EQ(hex->isEnabled(), r.Hex) << r.Ready << r.HexThere << r.CfgThere;
        EXPECT_EQ(xml->isEnabled(), r.Xml) << r.Ready << r.HexThere << r.CfgThere;
    }

    // Clean Target deletes the source's image; the build's adding it again makes it uploadable.
    put(srcPath, true);
    put(hexPath, true);
    ASSERT_TRUE(CurrentProject->Files->AddCsourceFile(srcPath, false, true, false));
    Window->UpdateDeviceActions(true, false);
    ASSERT_TRUE(hex->isEnabled());
    Action("ActionCleanTarget")->setEnabled(true);
    Action("ActionCleanTarget")->trigger();
    EXPECT_FALSE(QFileInfo::exists(hexPath));
    EXPECT_FALSE(hex->isEnabled());
    put(hexPath, true);
    CurrentProject->AddHexaFile(hexPath, false, false, true, false);
    EXPECT_TRUE(hex->isEnabled());
    Window->UpdateDeviceActions(false, false);
    CurrentProject->AddHexaFile(hexPath, false, false, true, false);
    EXPECT_FALSE(hex->isEnabled());

    // A left press on the image: its Upload follows the file on disk while programming is possible.
    Window->UpdateDeviceActions(true, false);
    TProjectTreePane* tree = Window->ProjectTree;
    const auto pressImage = [&] {
        QApplication::processEvents();
        TTreeNode* root = tree->Model.Top(TProjectTree::HexRoot);
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < root->Count(); ++i)
            if (const TListFile* list = tree->Lists.SectionList(TProjectTree::HexRoot);
                !root->Child(i)->IsFolder() && root->Child(i)->Tag >= 0 &&
                size_t(root->Child(i)->Tag) < list->size() && (*list)[size_t(root->Child(i)->Tag)].AbsPath == hexPath)
                item = tree->ItemOf(root->Child(i));
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        // Presses apart, as a user's, not a double click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center(),
                          QApplication::doubleClickInterval() + 50);
    };
    ASSERT_TRUE(Action("ActionUpload")->isEnabled());
    put(hexPath, false);
    pressImage();
    EXPECT_FALSE(hex->isEnabled());
    put(hexPath, true);
    pressImage();
    EXPECT_TRUE(hex->isEnabled());
    Action("ActionUpload")->setEnabled(false);
    hex->setEnabled(false);
    pressImage();
    EXPECT_FALSE(hex->isEnabled());
}

// While the wait window shows that a long operation runs, the window's menus close as they open;
// without it they stay open.
TEST_F(MainWindowTest, MenusDoNotOpenWhileTheWaitWindowShows) {
    QMenu* file = Window->Actions->Menu("MFile");
    const auto openFile = [&] {
        file->popup(Window->mapToGlobal(QPoint(10, 10)));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const bool open = file->isVisible();
        file->hide();
        return open;
    };
    {
        TFormInfo info;
        info.ShowFormMain();
        EXPECT_FALSE(openFile());
    }
    EXPECT_TRUE(openFile());
}

// Ctrl+I on a plug-in file in the project tree shows the header read from that file.
TEST_F(MainWindowTest, FilePropertiesOfAPlugInShowItsHeader) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const QString path = Data.File("plugin.orva");
    ASSERT_TRUE(QFile::copy(TestDataPath("cmd/upload/plugin.orva"), path));
    ASSERT_TRUE(CurrentProject->Files->AddPlugFile(path, false, true));
    QApplication::processEvents();
    QTreeWidgetItem* item = TreeItemOf(TProjectTree::PluginRoot, "plugin.orva");
    ASSERT_NE(item, nullptr);

    QStringList shown;
    TFormFileInfo::OnShow = [&shown](TFormFileInfo* form) {
        shown = {form->LabelTitle->text(),        form->PluginMCU->text(), form->PluginDate->text(),
                 form->PluginDescription->text(), form->PluginOS->text(),  form->PluginSeries->text()};
        return 1;
    };
    PressFileProperties(item);
    EXPECT_EQ(shown, QStringList({"ORVA File", "PIC 16LF1938", "14. December 2026 10:00:00", "Test plug-in",
                                  "4.02D (08B8)", "-"}));
}

// Ctrl+I on an image of a module with external EEPROM and extended Flash shows each count in its
// own row: the image's 4 bytes of extended Flash are 2 instructions, its external EEPROM 8 bytes.
TEST_F(MainWindowTest, FilePropertiesOfAnImageShowItsMemoryUse) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    CurrentProject->FModuleType = 8; // the module family whose image has the extended rows
    const QString path = Data.File("app.hex");
    ASSERT_TRUE(QFile::copy(TestDataPath("hex/rm4x_mixed.hex"), path));
    ASSERT_TRUE(CurrentProject->Files->AddHexaFile(path, false, false, true, false));
    QApplication::processEvents();
    QTreeWidgetItem* item = TreeItemOf(TProjectTree::HexRoot, "app.hex");
    ASSERT_NE(item, nullptr);

    QStringList counts;
    bool extendedRows = false;
    TFormFileInfo::OnShow = [&](TFormFileInfo* form) {
        for (QLabel* count : form->Counts)
            counts << count->text();
        extendedRows = form->RowLabels[2]->isEnabled() && form->RowLabels[3]->isEnabled();
        return 1;
    };
    PressFileProperties(item);
    EXPECT_EQ(counts, QStringList({"11 instr", "76 B", "8 B", "2 instr"}));
    EXPECT_TRUE(extendedRows);
}

// The toolbars as a user reaches them: a right click on a toolbar lists the seven in the menus' order
// and shows or hides one, docking a shown one in the area it was asked for (Debug and Desktop always
// at the top); each toolbar's option menu shows and hides any of its buttons, every one of which runs
// a command, and the separators follow.
TEST_F(MainWindowTest, ToolbarMenusShowToolbarsAndButtons) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    TMainToolBars& bars = *Window->ToolBars;
    const auto rightClick = [&](QToolBar* tb) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), tb->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(tb, &event);
        QMenu* popup = bars.PopupMenu();
        QApplication::processEvents();
        EXPECT_TRUE(popup->isVisible());
        return popup;
    };
    const auto item = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    };
    QMenu* popup = rightClick(bars.ToolBar(1));
    QStringList texts;
    for (QAction* a : popup->actions())
        texts << a->text() + (a->isChecked() ? "+" : "-");
    EXPECT_EQ(texts, QStringList({"File+", "Project+", "Programming+", "USB Device+", "Debug-", "Tools-",
                                  "Desktop+"}));
    item(popup, "Tools")->trigger();
    popup->hide();
    EXPECT_TRUE(bars.ToolBar(7)->isVisible());
    EXPECT_EQ(Window->toolBarArea(bars.ToolBar(7)), Qt::TopToolBarArea);

    // Asked for from a toolbar of the left area, a toolbar docks there; Debug still goes to the top.
    Window->addToolBar(Qt::LeftToolBarArea, bars.ToolBar(7));
    item(rightClick(bars.ToolBar(7)), "USB Device")->trigger(); // hides it
    EXPECT_FALSE(bars.ToolBar(3)->isVisible());
    item(rightClick(bars.ToolBar(7)), "USB Device")->trigger();
    item(rightClick(bars.ToolBar(7)), "Debug")->trigger();
    bars.PopupMenu()->hide();
    EXPECT_EQ(Window->toolBarArea(bars.ToolBar(3)), Qt::LeftToolBarArea);
    EXPECT_TRUE(bars.ToolBar(2)->isVisible());
    EXPECT_EQ(Window->toolBarArea(bars.ToolBar(2)), Qt::TopToolBarArea);
    // A toolbar the user hid stays hidden when the next project opens.
    item(rightClick(bars.ToolBar(1)), "File")->trigger();
    bars.PopupMenu()->hide();
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_FALSE(bars.ToolBar(5)->isVisible());

    // Every button of every toolbar can be shown from its option menu and runs a command of the window.
    QStringList commands;
    for (QAction* a : Window->findChildren<QAction*>())
        if (!qobject_cast<QToolBar*>(a->parent()) && !a->parent()->objectName().endsWith("Options"))
            commands << a->text();
    for (int tag = 1; tag <= 7; ++tag) {
        QToolBar* tb = bars.ToolBar(tag);
        auto* optionButton = tb->findChild<QToolButton*>(tb->objectName() + "OptionButton");
        ASSERT_NE(optionButton, nullptr) << tb->objectName().toStdString();
        QMenu* options = optionButton->menu();
        emit options->aboutToShow();
        for (QAction* option : options->actions()) {
            const QString name = option->objectName().chopped(int(strlen("Option")));
            QAction* button = bars.Item(name);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(option->isChecked(), button->isVisible()) << name.toStdString();
            if (!button->isVisible())
                option->trigger();
            EXPECT_TRUE(button->isVisible()) << name.toStdString();
            EXPECT_TRUE(commands.contains(button->text()))
                << name.toStdString() << " " << button->text().toStdString();
        }
    }
    // With the class switches shown, hiding two of them takes their separator away although the
    // third is still shown.
    EXPECT_TRUE(bars.Item("DeviceSeparator1")->isVisible());
    QMenu* deviceOptions = bars.ToolBar(3)->findChild<QToolButton*>("ToolBarDeviceOptionButton")->menu();
    emit deviceOptions->aboutToShow();
    for (QAction* option : deviceOptions->actions())
        if (option->objectName() == "DeviceToolButton3Option" ||
            option->objectName() == "DeviceToolButton4Option")
            option->trigger();
    EXPECT_TRUE(bars.Item("DeviceToolButton5")->isVisible());
    EXPECT_FALSE(bars.Item("DeviceSeparator1")->isVisible());
}

// A blink of the status LED repaints the LED alone: neither the status bar, its panels nor the window
// behind are painted again, and the window is not laid out anew.
TEST_F(MainWindowTest, AnLEDBlinkRepaintsOnlyTheLED) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    struct TPaints : QObject {
        QMap<QString, int> Count;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint || e->type() == QEvent::LayoutRequest ||
                e->type() == QEvent::Polish)
                ++Count[o->objectName() + (e->type() == QEvent::Paint ? "" : " layout")];
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    for (int i = 0; i < 6; ++i) {
        Window->Status->SetImage(0, i % 2 ? -1 : 0);
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&paints);
    EXPECT_GE(paints.Count.value("StatusLED"), 5);
    paints.Count.remove("StatusLED");
    EXPECT_TRUE(paints.Count.isEmpty()) << QStringList(paints.Count.keys()).join(", ").toStdString();
}

// Context help over the main window's controls: the Build header's place chooses its topic and keeps
// it as its own, the project tree's rows and its empty space have theirs, the document pager and the
// network manager's pager carry a topic.
TEST_F(MainWindowTest, ContextHelpTopicsOfTheMainWindowsControls) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    Window->ShowWindow(12); // Build
    Window->ShowWindow(15); // Project
    QApplication::processEvents();
    auto* header = Window->findChild<QWidget*>("HeaderBuild");
    ASSERT_NE(header, nullptr);
    const QPoint dockLeft = Dock("WinBuild")->mapToGlobal(QPoint(0, 0));
    const QPoint at(dockLeft.x() + 300, header->mapToGlobal(QPoint(0, 4)).y());
    EXPECT_EQ(TContextHelp::PickedTopic(header, at), 108);
    EXPECT_EQ(header->property("HelpContext").toInt(), 108);

    auto* tree = Window->findChild<QTreeWidget*>("TreeProject");
    ASSERT_NE(tree, nullptr);
    ASSERT_GE(tree->topLevelItemCount(), 3);
    const auto topicAt = [&](QTreeWidgetItem* item) {
        const QPoint p = tree->visualItemRect(item).center();
        return TContextHelp::PickedTopic(tree->viewport(), tree->viewport()->mapToGlobal(p));
    };
    EXPECT_EQ(topicAt(tree->topLevelItem(0)), 95);
    EXPECT_EQ(topicAt(tree->topLevelItem(2)), 99);
    const QPoint below(5, tree->viewport()->height() - 3);
    EXPECT_EQ(TContextHelp::PickedTopic(tree->viewport(), tree->viewport()->mapToGlobal(below)), 93);

    EXPECT_EQ(TContextHelp::HelpTopicOf(Window->Docks->WinDocument->tabBar()), 145);
    // A pick on the Documents window's tabs: the Home page's and the properties' tabs have their own
    // topics, the others the window's.
    QTabWidget* documents = Window->Docks->WinDocument;
    const auto tabTopic = [documents](QWidget* page) {
        const QRect r = documents->tabBar()->tabRect(documents->indexOf(page));
        return TContextHelp::PickedTopic(documents->tabBar(), documents->tabBar()->mapToGlobal(r.center()));
    };
    EXPECT_EQ(tabTopic(documents->findChild<QWidget*>("ElScrollBox2")), 146);
    EXPECT_EQ(tabTopic(Window->Pages->Properties), 147);
    const QString c = Data.File("help.c");
    QFile f(c);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("int a;\n");
    f.close();
    Window->OpenSource(c, "help.c");
    EXPECT_EQ(tabTopic(Window->Documents->PageSource()), 145);
    auto* pager = Window->findChild<QWidget*>("NetworkManagerPager");
    ASSERT_NE(pager, nullptr);
    EXPECT_GT(TContextHelp::HelpTopicOf(pager), 0);
}

TEST_F(MainWindowTest, AProjectOpensUnderTheWaitCursorWithItsNodeSelected) {
    // The cursor while the corrupted file's message shows, and after each open.
    std::optional<Qt::CursorShape> during;
    SetMessageHandler([&during](const TMessageRequest&) {
        const QCursor* c = QGuiApplication::overrideCursor();
        during = c ? c->shape() : Qt::ArrowCursor;
        return 1;
    });
    const QString broken = Data.File("broken.orvaprj");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Project]\r\nVersion=262166\r\n");
    file.close();
    EXPECT_FALSE(Window->OpenProject(broken));
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_NE(Window->ProjectTree->currentItem(), nullptr);
    EXPECT_EQ(Window->ProjectTree->NodeOf(Window->ProjectTree->currentItem()),
              Window->ProjectTree->Model.Top(TProjectTree::ProjectNode));
}

TEST_F(MainWindowTest, OpeningAProjectLeavesAnOpenCOMDeviceReadyAndRFProgrammingOff) {
    // A kit on a serial port, its port opened as the device manager's COM connect does.
    SimModule module;
    SimKROResponder network;
    SimSerialKit kit(module, network);
    TCOM& com = Window->Connection->COM();
    com.SetExtraPorts({kit.PortName()});
    com.Settings.Port = kit.PortName();
    com.Protocol = pCDC_ORVA;
    ASSERT_TRUE(com.Open());
    Window->USBDevice()->SetDeviceInterface(iCOM);
    // RF programming that the project before left switched on is off in the opened one.
    Action("ActionRFProg")->setChecked(true);
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_FALSE(Action("ActionRFProg")->isChecked());
    EXPECT_TRUE(Action("ActionUpload")->isEnabled());
    EXPECT_TRUE(Action("ActionErase")->isEnabled());
    EXPECT_FALSE(Action("ActionProjectSave")->isEnabled());
    Window->USBDevice()->SetDeviceInterface(iUSB);
    com.Close();
}

// Save Project As over an existing file asks its own question once; the file dialog asks nothing.
TEST_F(MainWindowTest, SaveProjectAsOverAFileAsksOnce) {
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    const QString target = Data.File("copy.orvaprj");
    ASSERT_TRUE(QFile::copy(Data.File("demo.orvaprj"), target));
    Messages.Messages.clear();
    QStringList dialogBoxes;
    QTimer step;
    QObject::connect(&step, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            dialogBoxes << box->text();
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->accept();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // Queued: a box the dialog shows as it accepts must find this timer free.
            QTimer::singleShot(0, dialog, [dialog, target] { AnswerFileDialog(dialog, target); });
        }
    });
    step.start(20);
    Action("ActionProjectSaveAs")->trigger();
    step.stop();
    EXPECT_TRUE(dialogBoxes.isEmpty()) << dialogBoxes.join(u'\n').toStdString();
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_EQ(Messages.Messages[0].Text,
              QStringLiteral("File project \"copy.orvaprj\" already exists.\rDo you want to replace it?"));
    EXPECT_EQ(CurrentProject->FFileName, target);
}

// Without a project the commands that need one are off, whichever part last switched them; with
// one they come back, except those that wait for a change or a selection.
TEST_F(MainWindowTest, ClosingTheProjectSwitchesOffWhatNeedsOne) {
    const char* const needProject[] = {
        "ActionProjectSave", "ActionProjectSaveAs", "ActionProjectClose", "ActionArchive",
        "ActionProjectRemoveMissing", "ActionProjectShortcut", "ActionAddNewItem", "ActionAddExistingItem",
        "ActionBuildTarget", "ActionBuildUpload", "ActionPopupCopy", "ActionPopupPaste", "ActionPopupCut",
        "ActionDesktopSave", "ActionViewProject", "ActionViewOutput", "ActionViewBuild", "ActionViewUSBLog",
        "ActionViewTerminalLog", "ActionViewUploadLog", "ActionViewPacketInspect", "ActionViewNetworkMap",
        "ActionViewTerminal", "ActionStartDebug", "ActionExportMacros", "ActionImportMacros",
        "ActionProperties", "ActionCDCORVA", "ActionCDCSPI", "ActionCDCUART", "ActionShowGWTool",
        "ActionRFProg", "ActionReleaseUSB", "ActionDeviceManager", "ActionShowCloneMID",
        "ActionShowUpgradeOS"};
    const char* const waiting[] = {"ActionProjectSave", "ActionPopupCopy", "ActionPopupPaste", "ActionPopupCut"};
    const char* const menus[] = {"MDebug", "MProgramming", "MDevice", "Edit1",
                                 "MWindow", "MRAKT", "MDesktop", "ToolBar1"};
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    for (const char* name : {"ActionProjectSaveAs", "ActionArchive", "ActionViewProject", "ActionDesktopSave"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    for (const char* name : waiting)
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    for (const char* name : menus)
        EXPECT_TRUE(Window->Actions->Menu(name)->menuAction()->isEnabled()) << name;

    Action("ActionProjectClose")->trigger();
    QApplication::processEvents();
    for (const char* name : needProject)
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    for (const char* name : menus)
        EXPECT_FALSE(Window->Actions->Menu(name)->menuAction()->isEnabled()) << name;
    EXPECT_FALSE(Window->DesktopMenu->ComboBoxLayout->isEnabled());
    QWidget* close = Window->Docks->Home->findChild<QWidget*>("LabelPrjClose");
    QWidget* closeImage = Window->Docks->Home->findChild<QWidget*>("ImagePrj13");
    ASSERT_NE(close, nullptr);
    ASSERT_NE(closeImage, nullptr);
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(closeImage->isEnabled());

    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    QApplication::processEvents();
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(closeImage->isEnabled());
    for (const char* name : waiting)
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
}

// The About box's logo and site addresses open the maker's sites, lit while the mouse is over them.
TEST(FormAbout, TheSiteLinksOpenTheMakersSites) {
    TFormAbout form(QStringLiteral("4.04"), QStringLiteral("English"));
    form.show();
    QApplication::processEvents();
    const struct {
        QLabel* Label;
        TWebPage Page;
    } links[] = {{form.Image1, wpHome}, {form.LabelWeb, wpHome}, {form.LabelSupport, wpSupport}};
    for (const auto& l : links) {
        ASSERT_NE(l.Label, nullptr);
        SCOPED_TRACE(l.Label->objectName().toStdString());
        EXPECT_TRUE(l.Label->isVisible());
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), l.Label->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(l.Label, &enter);
        EXPECT_EQ(l.Label->palette().color(QPalette::WindowText), QColor(0xDE, 0xB1, 0x3D));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(l.Label, &leave);
        EXPECT_EQ(l.Label->palette().color(QPalette::WindowText), QColor(0x29, 0x39, 0x55));
        TOpenedUrls::Instance().Urls.clear();
        QTest::mouseClick(l.Label, Qt::LeftButton);
        EXPECT_EQ(TOpenedUrls::Instance().Urls, QList<QUrl>{WebPageUrl(l.Page)});
    }
}

// Enter closes the About box also after a click on Copy (the button keeps the keyboard): the
// information is copied once, by the click.
TEST(FormAbout, EnterAfterCopyClosesTheBox) {
    TFormAbout form(QStringLiteral("4.04"), QStringLiteral("English"));
    form.show();
    QApplication::processEvents();
    QApplication::clipboard()->clear();
    QTest::mouseClick(form.ButtonCopy, Qt::LeftButton);
    EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(form.isVisible());
    QApplication::clipboard()->setText(QStringLiteral("after the click"));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        form.show();
        QTest::keyClick(form.ButtonCopy, key);
        EXPECT_FALSE(form.isVisible()) << int(key);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("after the click"));
}

// A right click on the menu bar opens no list of windows and toolbars: the windows are shown only
// by the View commands, which wait for a project and for the end of a device operation.
TEST_F(MainWindowTest, TheMenuBarOffersNoWindowList) {
    QWidget* opened = nullptr;
    QTimer close;
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = popup;
            popup->close();
        }
    });
    close.start(10);
    QMenuBar* bar = Window->menuBar();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(bar->width() - 5, 5),
                            bar->mapToGlobal(QPoint(bar->width() - 5, 5)));
    QApplication::sendEvent(bar, &event);
    QApplication::processEvents();
    close.stop();
    EXPECT_EQ(opened, nullptr);
    EXPECT_TRUE(Dock("WinOutput")->isHidden());
}

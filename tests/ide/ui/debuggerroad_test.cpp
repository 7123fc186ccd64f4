// The debugger's road as a user goes it: a source with a breakpoint, its Breakpoint submenu in the
// editor, Build, Upload into the simulated module, the module stops at the breakpoint, the views show
// the stop and the module's memory, a watch is added, and Skip lets the module run on. It runs itself
// again under a real X server (Xvfb) and saves a picture of every step in build/screenshots/debug_*.png.
#include "device/myusbdevice.h"
#include "ide/build/ui/buildsettingspage.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/shell/commandline.h"
#include "ide/shell/ui/debuggerlink.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "logs/outputlogs.h"
#include "processfixture.h"
#include "project/ui/formnewproject.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/debugger/ui/breakpointwindow.h"
#include "tools/debugger/ui/bufferpanes.h"
#include "tools/debugger/ui/debuggermodels.h"
#include "tools/debugger/ui/formbreakpoint.h"
#include "tools/debugger/ui/watchwindow.h"
#include "tools/debuggerstophost.h"
#include "userroadfixture.h"
#include "xvfb.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <unistd.h>

namespace {

const char kChild[] = "ORVA_DEBUGGER_ROAD_CHILD";

class DebuggerRoad : public TUserRoadFixture {
protected:
    DebuggerRoad() : TUserRoadFixture(kChild) { ShotPrefix = QStringLiteral("debug_"); }

    // The popup menu that shows now, by its object name.
    static QMenu* ShownMenu(const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                return qobject_cast<QMenu*>(w);
        return nullptr;
    }
    static QAction* Entry(QMenu* menu, const QString& caption) {
        for (QAction* a : menu->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
};

} // namespace

TEST_F(DebuggerRoad, BreakpointStopsTheModuleAndTheViewsShowIt) {
    if (!IsChild()) {
        TXvfb x;
        if (x.Display.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        for (const QString& old : QDir(ShotDir()).entryList({"debug_*.png"}))
            QFile::remove(ShotDir() + "/" + old);
        const TXvfbRun child = x.RunTest(
            kChild, QStringLiteral("DebuggerRoad.BreakpointStopsTheModuleAndTheViewsShowIt"), 180000);
        ASSERT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        return;
    }
    TModalScript script;
    Window = std::make_unique<TFormMain>(QStringList{});
    Window->show();
    ASSERT_TRUE(WaitUntil([&] { return Window->isVisible(); }));
    ASSERT_TRUE(Window->OpenProject(StartProject(Window->CommandLineProject(), SetupIDE.OpenProject,
                                                 Window->LastProject(), SetupIDE.DefaultProject)));

    // 1. A new project with the stand-in compiler and a source that stops in its loop.
    script.Add(Is<TFormNewProject>, [](QWidget* w) {
        auto* form = static_cast<TFormNewProject*>(w);
        QTest::keyClicks(form->EditProjectName, QStringLiteral("blink"));
        Click(form->Button3);
    });
    script.Add(Is<QFileDialog>, [this](QWidget* w) { TypeIntoFileDialog(w, Data.Path()); });
    script.Add(
        [this](QWidget* w) {
            return Is<TFormNewProject>(w) &&
                   QDir(static_cast<TFormNewProject*>(w)->EditProjectDir->text()) == QDir(Data.Path());
        },
        [](QWidget* w) { Click(static_cast<TFormNewProject*>(w)->Button1); });
    Key(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitUntil([&] { return script.Done() && !QApplication::activeModalWidget(); }));
    ASSERT_EQ(CurrentProject->FFileName, Data.File("blink.orvaprj"));
    QTabWidget* pager = Window->Pages->Properties->ProjectPropertiesPager;
    for (int i = 0; i < pager->count(); ++i)
        if (pager->tabText(i).trimmed() == "Build")
            QTest::mouseClick(pager->tabBar(), Qt::LeftButton, {}, pager->tabBar()->tabRect(i).center());
    QLineEdit* compiler = Window->Pages->Properties->BuildPage->EditCompiler->lineEdit();
    ASSERT_NE(compiler, nullptr);
    compiler->selectAll();
    QTest::keyClicks(compiler, QCoreApplication::applicationDirPath() + "/orva_fakecc5x");
    {
        QFile c(Data.File("main.c"));
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write("// Blinks the red LED and stops after each blink\r\nvoid APPLICATION(void)\r\n{\r\n"
                "    while (1) {\r\n        pulseLEDR();\r\n        breakpoint(1);\r\n"
                "        waitDelay(50);\r\n    }\r\n}\r\n");
    }
    RightClick(Window->ProjectTree->Model.Top(TProjectTree::SourceRoot));
    QAction* addExisting = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        QMenu* popup = ShownMenu(QStringLiteral("ProjectPopupMenu"));
        QAction* add = popup ? Entry(popup, QStringLiteral("Add")) : nullptr;
        return add && add->menu() &&
               (addExisting = Entry(add->menu(), QStringLiteral("Add Existing Item")));
    }));
    script.Add(Is<QFileDialog>, [this](QWidget* w) { TypeIntoFileDialog(w, Data.File("main.c")); });
    addExisting->trigger();
    ASSERT_TRUE(WaitUntil([&] { return script.Done() && !QApplication::activeModalWidget(); }));
    ASSERT_EQ(CurrentProject->SourceFile.size(), 1u);

    // 2. Build: the listing's breakpoint fills the breakpoint table.
    Key(Qt::Key_F10);
    ASSERT_TRUE(WaitUntil([&] { return !CurrentProject->HexaFile.empty(); }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return CurrentProject->Breakpoints.size() == 1; }, 5000));
    const TBreakpoint bp = CurrentProject->Breakpoints.first();
    EXPECT_EQ(bp.CLineNum, 6);
    // The compiler's variable file keeps the table for the next run.
    EXPECT_TRUE(ReadFileBytes(Data.File("main.var")).contains("[Breakpoints]\r\n"));
    // Neither the source opened beside the docked Breakpoints window nor the Watch window shown
    // below widens the main window.
    const int width = Window->frameGeometry().width();
    const auto keepsItsWidth = [&] {
        EXPECT_EQ(Window->frameGeometry().width(), width);
        EXPECT_LE(Window->frameGeometry().right(), Window->screen()->geometry().right());
    };

    // 3. The source in the editor; its right-click Breakpoint submenu turns the data reading on.
    DoubleClick(Window->ProjectTree->Model.Top(TProjectTree::SourceRoot)->Child(0));
    TSourceEditor* editor = Window->Documents->PageSource()->Editor;
    // The tree loads it into its page; the page's tab brings it to the front.
    ASSERT_TRUE(WaitUntil([&] { return ClickDocumentTab(QStringLiteral("main.c")); }));
    ASSERT_TRUE(WaitUntil([&] { return editor->isVisible() && editor->lines() > 6; }));
    Settle();
    keepsItsWidth();
    const long position = editor->positionFromLineIndex(5, 8);
    const QPoint at(int(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position)),
                    int(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position)) +
                        editor->textHeight(5) / 2);
    // The built source's listing opened beside it. A click on the breakpoint's line selects its row
    // in the list and brings the listing to the breakpoint's line, behind the source.
    TSourcePage* listingPage = Window->Documents->ListingPageIfMade();
    ASSERT_TRUE(Window->Documents->PageVisible(listingPage));
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, at);
    Settle(200);
    int listingLine = -1, listingIndex = 0;
    listingPage->Editor->getCursorPosition(&listingLine, &listingIndex);
    EXPECT_EQ(listingLine, bp.LLineNum - 1);
    EXPECT_EQ(Window->Docks->WinDocument->currentWidget(), Window->Documents->SourcePageIfMade());
    TBreakpointWindow* list = Window->Debugger->BreakpointWindow();
    const int row = list->BreakpointModel->RowOfKey(CurrentProject->Breakpoints.firstKey());
    EXPECT_TRUE(list->GridBreakPoints->selectionModel()->isRowSelected(row, {}));
    // A right click: the press and release, then the context-menu request the window system makes
    // of them (the test's simulated clicks do not make it).
    QTest::mouseClick(editor->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
    QApplication::sendEvent(editor->viewport(), &request);
    QMenu* submenu = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            QMenu* popup = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && qobject_cast<QMenu*>(w) && w->findChild<QMenu*>("BreakpointsPopup"))
                    popup = qobject_cast<QMenu*>(w);
            submenu = popup ? popup->findChild<QMenu*>("BreakpointsPopup") : nullptr;
            return submenu != nullptr;
        },
        3000));
    ASSERT_TRUE(submenu->menuAction()->isEnabled());
    // The submenu shows the breakpoint of that line: it reads the module's data when it stops.
    QAction* readData = Entry(submenu, QStringLiteral("Read Data"));
    QAction* hitCount = Entry(submenu, QStringLiteral("Hit Count ..."));
    ASSERT_NE(readData, nullptr);
    ASSERT_NE(hitCount, nullptr);
    EXPECT_TRUE(readData->isChecked());
    ASSERT_TRUE(hitCount->isEnabled());
    EXPECT_FALSE(hitCount->isChecked());
    Shot("01_breakpoint_submenu");
    // Hit Count: it stops from the second hit on.
    script.Add(Is<TFormBreakpoint>, [this](QWidget* w) {
        auto* form = static_cast<TFormBreakpoint*>(w);
        form->ComboBoxHit->setCurrentIndex(3);
        form->EditHitCount->selectAll();
        QTest::keyClicks(form->EditHitCount, QStringLiteral("2"));
        Shot("02_hit_count");
        Click(form->findChild<QPushButton*>(QStringLiteral("ButtonOK")));
    });
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu*>(w) && w->isVisible())
            w->close();
    hitCount->trigger();
    ASSERT_TRUE(WaitUntil([&] { return script.Done() && !QApplication::activeModalWidget(); }, 5000));
    EXPECT_EQ(CurrentProject->Breakpoints.first().HitCountMode, hitGreater);
    EXPECT_EQ(CurrentProject->Breakpoints.first().HitCount, 2u);

    // A watch on an OS register, picked in the Watch window, which is made as it first shows; Edit's
    // commands know its grids.
    EXPECT_FALSE(Window->Debugger->WatchWindowMade());
    Choose(*Window, "View", "Watch");
    Settle();
    ASSERT_TRUE(Window->Debugger->WatchWindowMade());
    TWatchWindow* watch = Window->Debugger->WatchWindow();
    EXPECT_TRUE(watch->isVisible());
    keepsItsWidth();
    // The application's variables and the watchdog each have a place of their own.
    const QRect app = watch->findChild<QLabel*>(QStringLiteral("LabelAPP"))->geometry();
    EXPECT_FALSE(app.intersects(watch->findChild<QLabel*>(QStringLiteral("Label30"))->geometry()));
    EXPECT_EQ(Window->Edit->ControlKind(watch->Grids[1]), ecWatchGrid);
    ASSERT_GT(watch->ComboBoxOS->count(), 0);
    watch->ComboBoxOS->setCurrentIndex(0);
    QTest::mouseClick(watch->AddButtons[1], Qt::LeftButton);
    ASSERT_GT(watch->Models[size_t(watch->ViewShown())]->rowCount(), 0);
    Shot("03_watch_added");

    // 4. Upload into the simulated module, which then runs into the breakpoint.
    TScopedClock clock(VirtualClock);
    TmyUSBDevice* device = Window->USBDevice();
    device->SetDevice(TThreadDevice{Programmer->Key(), Programmer->GetIdentity().DType, 0x0312, false});
    ASSERT_EQ(device->ReOpen(), USB_OK);
    Window->UpdateDeviceActions(true, false);
    Choose(*Window, "Programming", "Upload Selected Items");
    Shot("04_uploaded");

    // 5. The first hit is counted and passed over; the second one stops the module.
    QByteArray ram = StopSimulatedModule(Programmer->Module(), bp.Address, uint8_t(bp.ID), 5);
    ASSERT_TRUE(WaitUntil([&] { return CurrentProject->Breakpoints.first().PassCount == 1; }, 20000));
    ASSERT_TRUE(
        WaitUntil([&] { return Programmer->Module().GetMode() == SimModule::Mode::Communication; }, 20000));
    EXPECT_FALSE(CurrentProject->FDebug);
    ram = StopSimulatedModule(Programmer->Module(), bp.Address, uint8_t(bp.ID), 7);
    ASSERT_TRUE(WaitUntil([&] { return CurrentProject->FDebug; }, 20000));
    Settle(500);
    EXPECT_EQ(CurrentProject->Breakpoints.first().PassCount, 2u);
    EXPECT_EQ(Window->Status->DebugLabel()->text(), QStringLiteral("BP: %1").arg(bp.ID));
    // The breakpoint list, the memory views and the watch show the stop.
    Choose(*Window, "View", "Breakpoints");
    Settle();
    Shot("05_stopped_breakpoints");
    // The user RAM's grid is made when its window first shows, and Edit's commands know it.
    TBufferPanes* buffers = Window->Debugger->BufferPanes;
    EXPECT_EQ(buffers->Pages[8], nullptr);
    Choose(*Window, "View", "User RAM");
    Settle();
    ASSERT_NE(buffers->Pages[8], nullptr);
    EXPECT_TRUE(buffers->Pages[8]->Grid->isVisible());
    EXPECT_GT(buffers->Pages[8]->Model->rowCount(), 0);
    EXPECT_EQ(Window->Edit->ControlKind(buffers->Pages[8]->Grid), ecBufferGrid);
    Shot("06_stopped_user_ram");
    Choose(*Window, "View", "Watch");
    Settle();
    Shot("07_stopped_watch");

    // 6. Skip: the module runs on.
    Key(Qt::Key_F7);
    ASSERT_TRUE(WaitUntil([&] { return !CurrentProject->FDebug; }, 20000));
    EXPECT_EQ(Programmer->Module().GetMode(), SimModule::Mode::Communication);
    Shot("08_skipped");
}

namespace {

// A data folder for a launched program: the shipped settings with the stand-in compiler where the
// user's installed compiler would be named (a new project takes it), and the C source main.c.
void PrepareLauncherData(const TTempDataDir& data, const QByteArray& source) {
    QDir().mkpath(data.File("ORVA IDE4"));
    QByteArray ini = ReadFileBytes(TestDataPath(QStringLiteral("../../data/ORVA_IDE.idecnfg")));
    ini.replace("IDEUpdate=1", "IDEUpdate=0").replace("ORVANews=1", "ORVANews=0");
    ini.replace("Compiler=\r\n",
                "Compiler=" + QCoreApplication::applicationDirPath().toUtf8() + "/orva_fakecc5x\r\n");
    UseDefaultProjectCopy(data, ini);
    QFile f(data.File("ORVA IDE4/ORVA_IDE.idecnfg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ini);
    QFile c(data.File("main.c"));
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write(source);
}

// The steps of a user who makes the project "blink" in the data folder, adds main.c and builds it.
QString MakeAndBuildSteps(const TTempDataDir& data) {
    return QStringLiteral("menu File>New Project\n"
                          "set EditProjectName blink\n"
                          "click Browse\n"
                          "set fileNameEdit %1\n"
                          "click Choose\n"
                          "click OK\n"
                          "menu Project>Add Existing Item ...\n"
                          "set fileTypeCombo Source c file (*.c)\n"
                          // The dialog's list takes the new filter a moment later; a name typed
                          // before it was applied leaves Open disabled, as the file still counts
                          // as filtered out: the name is typed once the list shows the file.
                          "row main.c\n"
                          "set fileNameEdit %2\n"
                          "click Open\n"
                          "menu Project>Build Target\n"
                          "until ^log\\|.*File created: .*main\\.hex\n")
        .arg(data.Path(), data.File("main.c"));
}

// Runs the launcher with the module under its debugger along the steps; the road's output lines.
// A failed step leaves its command waiting in a dialog, so the program does not end: the road's
// lines still tell which step failed.
QStringList RunDebuggerRoad(const TTempDataDir& data, const QString& steps, const char* table, bool& ended,
                            const QString& faults = QString()) {
    QProcessEnvironment env = SimFreeEnvironment();
    if (!faults.isEmpty())
        env.insert("ORVA_SIM_FAULTS", faults);
    env.insert("ORVA_DATA_DIR", data.Path());
    env.insert("ORVA_SIM_INSTANCE_TABLE",
               QStringLiteral("/orva-ide-%1-%2").arg(QLatin1String(table)).arg(getpid()));
    env.insert("ORVA_SIM_MESSAGES", data.File("road.messages"));
    env.insert("ORVA_SIM_EVENTS", data.File("road.events"));
    env.insert("ORVA_SIM_OUTPUT", data.File("road.out"));
    env.insert("ORVA_SIM_STEPS", steps);
    env.insert("ORVA_SIM_CONNECT", "1");
    env.insert("ORVA_SIM_DEBUG", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(kLauncher, {});
    // Past the road's own limit (180 s) and the closing the launcher allows after it: a road that
    // cannot go on names its step before the test gives up on the program.
    ended = p.waitForFinished(240000);
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    return Lines(data.File("road.out"));
}

} // namespace

// The launcher's simulated module runs the uploaded application under its debugger when told so
// (ORVA_SIM_DEBUG). From the first start with the shipped settings a user makes a project, builds a
// source with two breakpoint() calls, has the first stop at its second hit and the second pass over,
// watches an OS register and uploads: the module stops at the first breakpoint's second hit, the
// list shows both hit counts, the watch the module's memory, and Skip Breakpoint lets it run on.
TEST(DebuggerLauncherRoad, TheModuleStopsAtTheSecondHitOfItsBreakpoint) {
    TTempDataDir data;
    PrepareLauncherData(data,
                        "// Blinks the red LED and stops twice in its loop\r\nvoid APPLICATION(void)\r\n{\r\n"
                        "    while (1) {\r\n        pulseLEDR();\r\n        breakpoint(1);\r\n"
                        "        waitDelay(50);\r\n        breakpoint(2);\r\n    }\r\n}\r\n");
    // The picture is taken into the road's own folder, so copies of the road run at once do not
    // remove each other's, and then kept with the other screenshots.
    const QString shot = data.File("debug_launcher_stopped.png");
    const QString steps =
        MakeAndBuildSteps(data) + QStringLiteral("menu View>Breakpoints\n"
                                                 "context GridBreakPoints 0 2\n"
                                                 "choose Hit Count ...\n"
                                                 "set ComboBoxHit break when the hit count is equal to\n"
                                                 "set EditHitCount 2\n"
                                                 "click OK\n"
                                                 "context GridBreakPoints 1 2\n"
                                                 "choose Auto Skip\n"
                                                 "menu View>Watch\n"
                                                 "mouse ComboBoxOSAdd\n"
                                                 "cells WatchTreeStringGrid1 0\n"
                                                 "menu Programming>Upload Selected Items\n"
                                                 "until 2 ^log\\|.*Command: Breakpoint 1\n"
                                                 "cells GridBreakPoints 0\n"
                                                 "cells GridBreakPoints 1\n"
                                                 "cells WatchTreeStringGrid1 0\n"
                                                 "shot %1\n"
                                                 "menu Debug>Skip Breakpoint\n"
                                                 "until 2 ^log\\|.*Command: Skip Breakpoint 1\n"
                                                 "state skipped\n")
                                      .arg(shot);
    bool ended = false;
    const QStringList out = RunDebuggerRoad(data, steps, "debugroad-test", ended);
    const std::string all = out.join('\n').toStdString();
    ASSERT_TRUE(ended) << all;
    ASSERT_TRUE(out.filter(QRegularExpression("^error\\|")).isEmpty()) << all;
    EXPECT_TRUE(Lines(data.File("road.events")).filter(QRegularExpression("^unknown\\|")).isEmpty());
    // The module's application matches the list it was built with.
    const QStringList messages = Lines(data.File("road.messages"));
    EXPECT_TRUE(messages.filter("does not match").isEmpty()) << messages.join('\n').toStdString();

    const QStringList first = out.filter(QRegularExpression("^cells\\|GridBreakPoints\\|0\\|"));
    const QStringList second = out.filter(QRegularExpression("^cells\\|GridBreakPoints\\|1\\|"));
    ASSERT_EQ(first.size(), 1) << all;
    ASSERT_EQ(second.size(), 1) << all;
    EXPECT_TRUE(first[0].contains("|break when the hit count is equal to 2 (currently 2)|")) << all;
    EXPECT_TRUE(second[0].contains("|break always (currently 1)|")) << all;
    // The watch shows what the module's memory held at the stop, no longer the zeros before it.
    const QStringList watch = out.filter(QRegularExpression("^cells\\|WatchTreeStringGrid1\\|0\\|"));
    ASSERT_EQ(watch.size(), 2) << all;
    EXPECT_NE(watch[0], watch[1]);
    // The first breakpoint's first hit and the second's were passed over; Skip let the module on.
    EXPECT_GE(out.filter(QRegularExpression("^skipped\\|log\\|.*Command: Skip Breakpoint 1")).size(), 2)
        << all;
    EXPECT_GE(out.filter(QRegularExpression("^skipped\\|log\\|.*Command: Skip Breakpoint 2")).size(), 1)
        << all;
    EXPECT_FALSE(QImage(shot).isNull());
    const QString kept = ShotDir() + QStringLiteral("/debug_launcher_stopped.png");
    QFile::remove(kept);
    QFile::copy(shot, kept);
}

// The project closed while the module stands at a breakpoint and opened again: the module still
// stands there, and the IDE takes the stop up as a new one. The reopened list counts afresh, so its
// hit-count rule passes the first hit over and stops at the second, which shows the module's
// memory and lets Skip Breakpoint on.
TEST(DebuggerLauncherRoad, AStopOutlivesClosingAndOpeningTheProject) {
    TTempDataDir data;
    PrepareLauncherData(data, "// Stops once in its loop\r\nvoid APPLICATION(void)\r\n{\r\n"
                              "    while (1) {\r\n        pulseLEDR();\r\n        breakpoint(1);\r\n"
                              "        waitDelay(50);\r\n    }\r\n}\r\n");
    const QString steps =
        MakeAndBuildSteps(data) + QStringLiteral("menu View>Breakpoints\n"
                                                 "context GridBreakPoints 0 2\n"
                                                 "choose Hit Count ...\n"
                                                 "set ComboBoxHit break when the hit count is equal to\n"
                                                 "set EditHitCount 2\n"
                                                 "click OK\n"
                                                 "menu View>Watch\n"
                                                 "mouse ComboBoxOSAdd\n"
                                                 "menu Programming>Upload Selected Items\n"
                                                 "until 2 ^log\\|.*Command: Breakpoint 1\n"
                                                 "cells WatchTreeStringGrid1 0\n"
                                                 "menu File>Close Project\n"
                                                 "menu File>Recent Projects>1 %1\n"
                                                 // The stop the reopened list passes over may be
                                                 // logged twice: the list's count tells.
                                                 "menu View>Breakpoints\n"
                                                 "cells GridBreakPoints 0 ~ \\(currently 2\\)\n"
                                                 "menu View>Watch\n"
                                                 "cells WatchTreeStringGrid1 0\n"
                                                 "state stopped\n"
                                                 "menu Debug>Skip Breakpoint\n"
                                                 "until 3 ^log\\|.*Command: Skip Breakpoint 1\n")
                                      .arg(data.File("blink.orvaprj"));
    bool ended = false;
    const QStringList out = RunDebuggerRoad(data, steps, "debugreopen-test", ended);
    const std::string all = out.join('\n').toStdString();
    ASSERT_TRUE(ended) << all;
    ASSERT_TRUE(out.filter(QRegularExpression("^error\\|")).isEmpty()) << all;
    const QStringList messages = Lines(data.File("road.messages"));
    EXPECT_TRUE(messages.filter("does not match").isEmpty()) << messages.join('\n').toStdString();
    // The reopened list counted the module's stop as its first hit, passed it over and stopped at
    // the second.
    const QStringList row = out.filter(QRegularExpression("^cells\\|GridBreakPoints\\|0\\|"));
    ASSERT_EQ(row.size(), 1) << all;
    EXPECT_TRUE(row[0].contains("|break when the hit count is equal to 2 (currently 2)|")) << all;
    EXPECT_FALSE(out.filter(QRegularExpression("^stopped\\|log\\|.*Command: Skip Breakpoint 1")).isEmpty())
        << all;
    // The watch shows the module's memory as at the first stop, not the placeholder of an opened
    // project.
    QStringList watch = out.filter(QRegularExpression("^cells\\|WatchTreeStringGrid1\\|0\\|"));
    ASSERT_EQ(watch.size(), 2) << all;
    watch.replaceInStrings(QRegularExpression("<[^>]*>"), QString());
    EXPECT_EQ(watch[0], watch[1]) << all;
}

namespace {

// A fault of the programmer while the module stands at its breakpoint, the steps after the upload,
// and what the user must and must not be told.
struct TDebugFaultRow {
    const char* Name;
    const char* Faults;
    const char* Steps;
    std::vector<const char*> Expect;
    std::vector<const char*> Refuse;
};

void PrintTo(const TDebugFaultRow& row, std::ostream* os) {
    *os << row.Name;
}

const char kLostBox[] = "^1\\|USB device is not connected or does not respond\\.$";
const char kGoneShown[] = "^after\\|panel\\|6\\|<> USB device not connected$";

const std::vector<TDebugFaultRow> kDebugFaultRows = {
    // Unplugged while the stop's memory is read: the programmer is named, no breakpoint is logged
    // that was never read, and the window leaves the debug state.
    {"ReadProgrammerUnplugged",
     "0x01/0xF1=disconnect",
     "until ^log\\|.*USB device disconnected\n"
     "until ^panel\\|6\\|<> USB device not connected$\nstate after\n",
     {kLostBox, kGoneShown},
     {"SPI CRCS error", "^after\\|log\\|.*Command: Breakpoint"}},
    // Unplugged while Skip Breakpoint writes the buffers back: the module was told nothing.
    {"SkipProgrammerUnplugged",
     "0x01/0xF7=disconnect",
     "until ^log\\|.*Command: Breakpoint 1\nmenu Debug>Skip Breakpoint\n"
     "until ^log\\|.*USB device disconnected\n"
     "until ^panel\\|6\\|<> USB device not connected$\nstate after\n",
     {kLostBox, kGoneShown},
     {"^after\\|log\\|.*Command: Skip Breakpoint"}},
    // A damaged frame with the programmer in place stays a checksum error, and the stop is read
    // and let on after it: the module is ready again.
    {"ReadDamagedFrame",
     "0x01/0xF1=badcheck",
     "until ^log\\|.*Command: Breakpoint 1\nmenu Debug>Skip Breakpoint\n"
     "until ^log\\|.*Command: Skip Breakpoint 1\nuntil ^panel\\|6\\|<> Module ready\nstate after\n",
     {"^1\\|SPI CRCS error\\.$", "^after\\|panel\\|6\\|<> Module ready"},
     {"USB device is not connected"}},
};

class DebuggerFaultRoad : public ::testing::TestWithParam<TDebugFaultRow> {};

} // namespace

TEST_P(DebuggerFaultRoad, TheUserIsToldTheRealCause) {
    const TDebugFaultRow& row = GetParam();
    TTempDataDir data;
    PrepareLauncherData(data, "// Stops once in its loop\r\nvoid APPLICATION(void)\r\n{\r\n"
                              "    while (1) {\r\n        pulseLEDR();\r\n        breakpoint(1);\r\n"
                              "        waitDelay(50);\r\n    }\r\n}\r\n");
    const QString steps = MakeAndBuildSteps(data) + QStringLiteral("menu Programming>Upload Selected Items\n") +
                          QString::fromLatin1(row.Steps);
    bool ended = false;
    QStringList all = RunDebuggerRoad(data, steps, "debugfault-test", ended, QString::fromLatin1(row.Faults));
    all << Lines(data.File("road.messages"));
    const std::string text = all.join('\n').toStdString();
    ASSERT_TRUE(ended) << text;
    EXPECT_TRUE(all.filter(QRegularExpression("^error\\|")).isEmpty()) << text;
    for (const char* pattern : row.Expect)
        EXPECT_FALSE(all.filter(QRegularExpression(QString::fromLatin1(pattern))).isEmpty()) << pattern << "\n"
                                                                                               << text;
    for (const char* pattern : row.Refuse)
        EXPECT_TRUE(all.filter(QRegularExpression(QString::fromLatin1(pattern))).isEmpty()) << pattern << "\n"
                                                                                              << text;
}

INSTANTIATE_TEST_SUITE_P(Programmer, DebuggerFaultRoad, ::testing::ValuesIn(kDebugFaultRows),
                         [](const ::testing::TestParamInfo<TDebugFaultRow>& info) {
                             return std::string(info.param.Name);
                         });

// The debugger's windows: the breakpoint list with its popup and hit-count dialog, the buffer pages,
// the watch window and its properties dialog; screenshots of a stopped simulated module.
#include "device/devicefixture.h"
#include "tools/debuggerstophost.h"

#include "common/messagesink.h"
#include "device/checkusb.h"
#include "device/debugreport.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/shell/ui/contexthelp.h"
#include "project/defaultviews.h"
#include "state/project.h"
#include "state/setupide.h"
#include "support/ui/clipcheck.h"
#include "testpaths.h"
#include "tools/debugger/debugger.h"
#include "tools/debugger/debuggerviews.h"
#include "tools/debugger/ui/breakpointeditormenu.h"
#include "tools/debugger/ui/breakpointmarks.h"
#include "tools/debugger/ui/breakpointwindow.h"
#include "tools/debugger/ui/bufferpanes.h"
#include "tools/debugger/ui/debuggermodels.h"
#include "tools/debugger/ui/formbreakpoint.h"
#include "tools/debugger/ui/formwatch.h"
#include "tools/debugger/ui/watchwindow.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace {

// The windows follow the debugger as the main window's link makes them.
class TWindowViews : public TDebuggerViews {
public:
    TBreakpointWindow* Breakpoints = nullptr;
    TBufferPanes* Buffers = nullptr;
    TWatchWindow* Watch = nullptr;
    QsciScintilla* Editor = nullptr;
    TDebugger* D = nullptr;
    QString Label;
    void BreakpointListChanged() override {
        if (Breakpoints)
            Breakpoints->Reload();
    }
    void BreakpointRowChanged(int32_t key) override {
        if (Breakpoints)
            Breakpoints->RowChanged(key);
        BreakpointMarksChanged();
    }
    void BreakpointMarksChanged() override {
        if (Editor && D)
            MarkBreakpoints(*Editor, *CurrentProject, D->Breakpoints, false, QStringLiteral("/p/app.c"));
    }
    void TraceChanged(int row) override {
        if (Breakpoints)
            Breakpoints->TraceChanged(row);
    }
    void SelectBreakpointPage(int page) override {
        if (Breakpoints)
            Breakpoints->SelectBreakpointPage(page);
    }
    void SetDebugLabel(const QString& text, bool) override { Label = text; }
    void BuffersChanged() override {
        if (Buffers)
            Buffers->Reload();
    }
    void WatchViewChanged(int view) override {
        if (Watch)
            Watch->ReloadView(view);
    }
    void WatchPickersChanged() override {
        if (Watch)
            Watch->ReloadPickers();
    }
    void WatchdogChanged() override {
        if (Watch)
            Watch->ReloadWatchdog();
    }
};

TBreakpoint Bp(int32_t id, int32_t address, int line) {
    TBreakpoint b;
    b.ID = id;
    b.Address = address;
    b.CLineNum = line;
    b.LLineNum = line * 3;
    b.Source = QStringLiteral("/p/app.c");
    b.ReadData = true;
    b.Enable = true;
    b.TypeBreakIndex = defined;
    b.Number = uint8_t(id + 1);
    return b;
}

class DebuggerWindows : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        CreateCurrentProject();
        if (SetupIDE.TypeModule.isEmpty())
            SetupIDE.LoadHWDefinition();
        SetMessageHandler([this](const TMessageRequest& r) {
            Boxes << r.Text;
            return 1;
        });
        SelectNewerModule(*CurrentProject);
        ResetWatchViews(*CurrentProject);
        CurrentProject->FName = QStringLiteral("demo");
        D = std::make_unique<TDebugger>(*CurrentProject, Views);
        Views.D = D.get();
        Breakpoints = new TBreakpointWindow(*CurrentProject, D->Breakpoints);
        Buffers = std::make_unique<TBufferPanes>(*CurrentProject, D->Buffers);
        Watch = new TWatchWindow(*CurrentProject, *D);
        Views.Breakpoints = Breakpoints;
        Views.Buffers = Buffers.get();
        Views.Watch = Watch;
        Host.D = D.get();
        D->SetupDebugBuffers(true);
        CurrentProject->Breakpoints = {{0, Bp(0, 0x345, 5)}, {1, Bp(1, 0x400, 9)}, {2, Bp(2, 0x480, 14)}};
        CurrentProject->Breakpoints[2].HitCountMode = hitGreater;
        CurrentProject->Breakpoints[2].HitCount = 3;
        D->Breakpoints.TableBuilt();
        D->Breakpoints.UpdateBreakpointList(QStringLiteral("/p/app.c"));
    }
    void TearDown() override {
        SetMessageHandler(nullptr);
        Views = TWindowViews();
        delete Watch;
        // The buffer windows' contents belong to the windows that show them; those no test put into
        // a window are the fixture's.
        for (const char* window :
             {"WinBufINFO", "WinBufCOM", "WinBufRF", "WinBufAUX", "WinRAMusr", "WinEeprom", "WinRam"})
            if (QWidget* content = Buffers->Content(QLatin1String(window)); content && !content->parent())
                delete content;
        Buffers.reset();
        delete Breakpoints;
        D.reset();
        Device.reset();
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    // The simulated module stops at the first breakpoint.
    void StopModule() {
        OpenQuietly();
        StopSimulatedModule(Programmer->Module(), 0x345, 1, 13);
        CheckUSB(*Device, Host);
    }
    QAction* PopupAction(const char* name) {
        QAction* a = Breakpoints->Action(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    TWindowViews Views;
    TDebuggerCheckHost Host;
    std::unique_ptr<TDebugger> D;
    TBreakpointWindow* Breakpoints = nullptr;
    std::unique_ptr<TBufferPanes> Buffers;
    TWatchWindow* Watch = nullptr;
    QStringList Boxes;
};

TEST_F(DebuggerWindows, BreakpointGridPopupAndHitCountDialog) {
    TBreakpointGridModel& m = *Breakpoints->BreakpointModel;
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.index(0, 3).data().toString(), QStringLiteral("0x345"));
    EXPECT_EQ(m.index(2, 7).data().toString(),
              QStringLiteral("break when the hit count is greater that or equal to 3 (currently 0)"));
    EXPECT_FALSE(m.index(2, 4).data(Qt::CheckStateRole).isValid()); // no auto skip box with a condition
    EXPECT_EQ(Breakpoints->HeaderBreakPoints->tabText(0), QStringLiteral("  Breakpoints [3]"));

    // Header popup over "Auto Skip": Set All only touches breakpoints without a condition.
    Breakpoints->PopupAt(Breakpoints->GridBreakPoints, -1, 4, QPoint());
    ASSERT_TRUE(PopupAction("PopupBPSetAll")->isVisible());
    EXPECT_FALSE(PopupAction("PopupBPBreakAlways")->isVisible());
    PopupAction("PopupBPSetAll")->trigger();
    Breakpoints->PopupMenu->hide();
    EXPECT_TRUE(CurrentProject->Breakpoints[0].AutoSkip);
    EXPECT_FALSE(CurrentProject->Breakpoints[2].AutoSkip);
    EXPECT_EQ(m.index(0, 1).data(kIconRole).toInt(), int(biAutoSkip));

    // Row popup: Hit Count ... opens the dialog; "equal to" ends the auto skip and its box.
    Breakpoints->PopupAt(Breakpoints->GridBreakPoints, 0, 2, QPoint());
    Breakpoints->PopupMenu->hide();
    EXPECT_EQ(D->Breakpoints.EditedBreakpoint, 0);
    EXPECT_TRUE(PopupAction("PopupBPAutoSkip")->isEnabled());
    EXPECT_FALSE(PopupAction("PopupBPHitCount")->isChecked());
    TFormBreakpoint dialog(D->Breakpoints);
    EXPECT_FALSE(dialog.EditHitCount->isVisibleTo(&dialog));
    dialog.ComboBoxHit->setCurrentIndex(1);
    dialog.ComboBoxHitChange(1);
    dialog.EditHitCount->setValue(4);
    dialog.ButtonOKClick();
    EXPECT_EQ(CurrentProject->Breakpoints[0].HitCountMode, hitEqual);
    EXPECT_EQ(CurrentProject->Breakpoints[0].HitCount, 4u);
    EXPECT_FALSE(CurrentProject->Breakpoints[0].AutoSkip);
    EXPECT_FALSE(m.index(0, 4).data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(m.index(0, 1).data(kIconRole).toInt(), int(biHitCount));

    // With another editor chosen (the window asks for it) the enable box stays checked.
    bool internal = false;
    Breakpoints->InternalEditor = [&internal] { return internal; };
    m.setData(m.index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_TRUE(CurrentProject->Breakpoints[1].Enable);
    internal = true;
    m.setData(m.index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(CurrentProject->Breakpoints[1].Enable);
}

// The editors' "Breakpoint" submenu acts on the breakpoint of the right-clicked line.
TEST_F(DebuggerWindows, EditorSubmenuActsOnTheBreakpointOfTheLine) {
    TSourceEditor editor;
    QStringList lines;
    for (int i = 1; i <= 45; ++i)
        lines << QStringLiteral("    counter = counter + %1;").arg(i);
    editor.setText(lines.join(u'\n'));
    DefineBreakpointMarkers(editor);
    MarkBreakpoints(editor, *CurrentProject, D->Breakpoints, false, QStringLiteral("/p/app.c"));
    TBreakpointEditorMenu menu(*CurrentProject, D->Breakpoints);
    int hitCountDialogs = 0;
    QList<int32_t> changed;
    menu.OnHitCount = [&] { ++hitCountDialogs; };
    menu.OnChanged = [&](int32_t key) { changed << key; };

    // Line 14 holds breakpoint 2 (break when the count is reached): no auto skip, its hit count checked.
    editor.setCursorPosition(13, 0);
    menu.Prepare(editor, false, QStringLiteral("/p/app.c"), true);
    EXPECT_TRUE(menu.menuAction()->isEnabled());
    EXPECT_EQ(menu.PopupBreakpoint, 2);
    EXPECT_TRUE(menu.Toggle->isVisible() && menu.Toggle->isChecked());
    EXPECT_FALSE(menu.AutoSkip->isEnabled());
    EXPECT_TRUE(menu.HitCount->isEnabled() && menu.HitCount->isChecked());
    EXPECT_TRUE(menu.ReadData->isChecked());
    menu.ReadData->trigger();
    EXPECT_FALSE(CurrentProject->Breakpoints[2].ReadData);
    menu.HitCount->trigger();
    EXPECT_EQ(hitCountDialogs, 1);
    EXPECT_EQ(D->Breakpoints.EditedBreakpoint, 2);
    EXPECT_EQ(changed, (QList<int32_t>{2, 2}));

    // Line 5 holds breakpoint 0 (break always): auto skip can be set.
    editor.setCursorPosition(4, 3);
    menu.Prepare(editor, false, QStringLiteral("/p/app.c"), true);
    EXPECT_EQ(menu.PopupBreakpoint, 0);
    ASSERT_TRUE(menu.AutoSkip->isEnabled());
    menu.AutoSkip->trigger();
    EXPECT_TRUE(CurrentProject->Breakpoints[0].AutoSkip);

    // A line without a mark: nothing to act on; the submenu is offered with the internal editor only.
    editor.setCursorPosition(6, 0);
    for (bool internal : {true, false}) {
        menu.Prepare(editor, false, QStringLiteral("/p/app.c"), internal);
        EXPECT_EQ(menu.PopupBreakpoint, -1);
        EXPECT_EQ(menu.menuAction()->isEnabled(), internal);
        EXPECT_EQ(menu.Toggle->isVisible(), internal);
        EXPECT_FALSE(menu.AutoSkip->isEnabled() || menu.ReadData->isEnabled() || menu.HitCount->isEnabled());
    }

    // The listing viewer marks every breakpoint at its listing line and keeps its last one on a
    // line without a mark.
    MarkBreakpoints(editor, *CurrentProject, D->Breakpoints, true, QString());
    editor.setCursorPosition(26, 0); // listing line 27 = breakpoint 1
    menu.Prepare(editor, true, QString(), false);
    EXPECT_EQ(menu.PopupBreakpoint, 1);
    editor.setCursorPosition(2, 0);
    menu.Prepare(editor, true, QString(), false);
    EXPECT_EQ(menu.PopupBreakpoint, 1);
    EXPECT_FALSE(menu.menuAction()->isEnabled());
}

// Context help: the watch grids open topic 111, the breakpoint window the topic of its page.
TEST_F(DebuggerWindows, EditsOfTheSourceMoveTheGridLinesAndGreyTheEditedBreakpoints) {
    TSourceEditor editor;
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << (i == 5 || i == 9 || i == 14 ? QStringLiteral("    breakpoint(%1);").arg(i)
                                              : QStringLiteral("    counter = counter + %1;").arg(i));
    editor.setText(lines.join(u'\n'));
    DefineBreakpointMarkers(editor);
    TBreakpointGridModel& m = *Breakpoints->BreakpointModel;
    TBreakpointLineFollower follower(editor, *CurrentProject, D->Breakpoints, m);
    follower.Mark(QStringLiteral("/p/app.c"));
    const auto cell = [&m](int row, int column, int role = Qt::DisplayRole) {
        return m.index(row, column).data(role);
    };
    const QColor grey(0x80, 0x80, 0x80);
    const auto isGrey = [&](int row, int column) {
        return cell(row, column, Qt::ForegroundRole).value<QColor>() == grey;
    };
    editor.show();
    editor.setFocus();

    // Two lines typed above the first breakpoint: every line follows its mark, the addresses (the
    // build's) go grey, nothing else does.
    editor.setCursorPosition(1, 0);
    QTest::keyClicks(&editor, "a = 1;");
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, "b = 2;");
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(cell(0, 8).toString(), "7");
    EXPECT_EQ(cell(1, 8).toString(), "11");
    EXPECT_EQ(cell(2, 8).toString(), "16");
    EXPECT_EQ(CurrentProject->Breakpoints[1].CLineNum, 11);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(isGrey(row, 3)) << row;
        EXPECT_FALSE(isGrey(row, 2)) << row;
    }

    // An edit of the second breakpoint's line greys its row (not the check boxes and the file) and
    // no other; the line stays.
    editor.setCursorPosition(10, 4);
    QTest::keyClicks(&editor, "x");
    for (int column : {1, 2, 3, 6, 7, 8})
        EXPECT_TRUE(isGrey(1, column)) << column;
    EXPECT_FALSE(isGrey(1, 9));
    EXPECT_FALSE(isGrey(0, 2));
    EXPECT_FALSE(isGrey(2, 2));
    EXPECT_EQ(cell(1, 8).toString(), "11");

    // The next listing of the table (a build) starts clean.
    D->Breakpoints.UpdateBreakpointList(QStringLiteral("/p/app.c"));
    for (int row = 0; row < 3; ++row)
        for (int column : {2, 3, 8})
            EXPECT_FALSE(isGrey(row, column)) << row << "," << column;

    // An edit on a line no line move had greyed greys the whole row, its address too.
    editor.setCursorPosition(6, 4);
    QTest::keyClicks(&editor, "y");
    for (int column : {1, 2, 3, 6, 7, 8})
        EXPECT_TRUE(isGrey(0, column)) << column;
    EXPECT_FALSE(isGrey(2, 3));
}

// The source was rewritten while the project was closed: the table read back names the lines of
// the text it was built from (5, 9 and 14). Its marks stand on the text's debug calls when the text
// holds as many (the lines follow, the addresses go grey until the next build), and on no line
// where a breakpoint's line holds no call.
TEST_F(DebuggerWindows, MarksOfASourceRewrittenSinceTheBuildStandOnItsDebugCalls) {
    struct Case {
        const char* Name;
        QList<int> Calls;      // lines (from 1) of the text's debug calls
        QList<int> Marked;     // lines (from 1) that get a mark
        QList<int> TableLines; // the table's lines afterwards
    };
    const std::vector<Case> cases = {
        {"as built", {5, 9, 14}, {5, 9, 14}, {5, 9, 14}},
        {"two lines inserted above", {7, 11, 16}, {7, 11, 16}, {7, 11, 16}},
        {"one call left between two", {8}, {}, {5, 9, 14}},
        {"a call taken out", {5, 14}, {5, 14}, {5, 9, 14}},
        {"calls through the program's own macros", {}, {5, 9, 14}, {5, 9, 14}},
    };
    TBreakpointGridModel& m = *Breakpoints->BreakpointModel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CurrentProject->Breakpoints[0].CLineNum = 5;
        CurrentProject->Breakpoints[1].CLineNum = 9;
        CurrentProject->Breakpoints[2].CLineNum = 14;
        D->Breakpoints.UpdateBreakpointList(QStringLiteral("/p/app.c"));
        TSourceEditor editor;
        QStringList lines;
        for (int i = 1; i <= 20; ++i)
            lines << (c.Calls.contains(i)
                          ? QStringLiteral("    breakpoint(%1); // stop").arg(i)
                          : QStringLiteral("    counter = counter + %1; // no breakpoint() here").arg(i));
        editor.setText(lines.join(u'\n'));
        DefineBreakpointMarkers(editor);
        TBreakpointLineFollower follower(editor, *CurrentProject, D->Breakpoints, m);
        follower.Mark(QStringLiteral("/p/app.c"));
        QList<int> marked;
        for (int line = 0; line < editor.lines(); ++line)
            if (BreakpointMarkAt(editor, line) != 0)
                marked << line + 1;
        EXPECT_EQ(marked, c.Marked);
        const QList<int> table{CurrentProject->Breakpoints[0].CLineNum,
                               CurrentProject->Breakpoints[1].CLineNum,
                               CurrentProject->Breakpoints[2].CLineNum};
        EXPECT_EQ(table, c.TableLines);
        const bool moved = c.TableLines != QList<int>({5, 9, 14});
        for (int32_t key = 0; key < 3; ++key)
            EXPECT_EQ(m.IsAddressGrey(key), moved) << key;
    }
}

TEST_F(DebuggerWindows, ContextHelpTopicsOfTheDebuggerWindows) {
    EXPECT_EQ(TContextHelp::PickedTopic(Watch->Grids[1]->viewport(), QPoint()), 111);
    Breakpoints->SelectBreakpointPage(0);
    EXPECT_EQ(TContextHelp::PickedTopic(Breakpoints->GridBreakPoints->viewport(), QPoint()), 259);
    Breakpoints->SelectBreakpointPage(1);
    EXPECT_EQ(TContextHelp::PickedTopic(Breakpoints->GridTrace->viewport(), QPoint()), 260);
}

TEST_F(DebuggerWindows, StopShowsTheCurrentRowTheTraceAndTheMemory) {
    StopModule();
    ASSERT_EQ(D->Breakpoints.CurrentBreakpointRow, 1);
    EXPECT_EQ(Breakpoints->BreakpointModel->index(0, 1).data(kIconRole).toInt(), int(biCurrent));
    EXPECT_EQ(Breakpoints->BreakpointModel->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
              QColor(252, 157, 159));
    EXPECT_EQ(Breakpoints->TraceModel->rowCount(), 1);
    EXPECT_EQ(Breakpoints->HeaderBreakPoints->tabText(1), QStringLiteral("  Trace [1]"));
    EXPECT_EQ(Views.Label, QStringLiteral("BP: 1"));

    // A RAM page shows the bytes, in decimal after DEC, with its popup.
    TBufferPage* bank4 = Buffers->Page(13);
    const QString hex = bank4->Model->index(1, 1).data().toString();
    // Pressing the format the page already has changes nothing; a new format is a project edit.
    CurrentProject->FModifi = false;
    bank4->ButtonHEX->click();
    EXPECT_FALSE(CurrentProject->FModifi);
    bank4->ButtonDEC->click();
    EXPECT_TRUE(CurrentProject->FModifi);
    EXPECT_EQ(bank4->Model->index(1, 1).data().toString(), QString::number(hex.toInt(nullptr, 16)));
    EXPECT_TRUE(bank4->ButtonDEC->isChecked());
    bank4->RightClick(1, 1, QPoint(10, 10));
    EXPECT_TRUE(bank4->ValuePanel->text().contains(QStringLiteral("DEC:</B><IND x=\"60\">") +
                                                   QString::number(hex.toInt(nullptr, 16))));
    EXPECT_TRUE(Buffers->RamPages->isTabVisible(12)); // the newer module has 13 banks

    // The value panel goes, as a hint does, at the next key or click anywhere in the program.
    QLineEdit elsewhere;
    elsewhere.show();
    for (const bool key : {true, false}) {
        ASSERT_FALSE(bank4->ValuePanel->isHidden()) << key;
        if (key)
            QTest::keyClick(&elsewhere, Qt::Key_A);
        else
            QTest::mouseClick(&elsewhere, Qt::LeftButton);
        EXPECT_TRUE(bank4->ValuePanel->isHidden()) << key;
        bank4->RightClick(1, 1, QPoint(10, 10));
    }
    EXPECT_EQ(elsewhere.text(), QStringLiteral("a")); // the key went on to where it was meant
}

// The two grids as the user reads and keys them: the breakpoint grid's texts are shown whole, Enter
// opens the source of a row as a double click does (a restart row has none), and a restart row of
// the trace is one cell over the whole row.
TEST_F(DebuggerWindows, GridsShowTheirRowsWholeAndEnterOpensTheSource) {
    QList<QList<int>> opened; // key, forceSource, parts, cursor, forceListing
    Breakpoints->OnShowSource = [&](int32_t key, bool forceSource, int parts, bool cursor,
                                    bool forceListing) {
        opened << QList<int>{key, forceSource, parts, cursor, forceListing};
    };
    Breakpoints->resize(900, 300);
    Breakpoints->show();
    QApplication::processEvents();
    TBreakpointGridModel& m = *Breakpoints->BreakpointModel;
    QTableView* grid = Breakpoints->GridBreakPoints;
    for (int column = 2; column <= 8; ++column)
        EXPECT_GE(grid->columnWidth(column),
                  grid->fontMetrics().horizontalAdvance(m.index(2, column).data().toString()))
            << column;

    grid->setCurrentIndex(m.index(1, 2));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(opened, (QList<QList<int>>{{1, 1, 3, 1, 0}}));

    bool readData = false;
    D->Breakpoints.BreakpointHit(0x400, readData);
    D->Breakpoints.AddRestartRow();
    D->Breakpoints.BreakpointHit(0x345, readData);
    Breakpoints->SelectBreakpointPage(1);
    QTableView* trace = Breakpoints->GridTrace;
    ASSERT_EQ(trace->model()->rowCount(), 3);
    EXPECT_EQ(trace->columnSpan(0, 0), 1);
    EXPECT_EQ(trace->columnSpan(1, 0), 8);
    trace->setCurrentIndex(trace->model()->index(1, 0));
    opened.clear();
    QTest::keyClick(trace, Qt::Key_Enter);
    EXPECT_TRUE(opened.isEmpty());
    trace->setCurrentIndex(trace->model()->index(2, 3));
    opened.clear();
    QTest::keyClick(trace, Qt::Key_Return);
    EXPECT_EQ(opened, (QList<QList<int>>{{0, 1, 3, 0, 0}}));
    EXPECT_EQ(D->Breakpoints.TraceRow, 3);
    // A double click opens the source from the columns after the time; a right click on the time
    // opens no popup.
    for (const int column : {0, 2}) {
        opened.clear();
        emit trace->doubleClicked(trace->model()->index(2, column));
        EXPECT_EQ(opened.size(), column == 0 ? 0 : 1) << column;
    }
    Breakpoints->PopupAt(trace, 2, 0, QPoint());
    EXPECT_FALSE(Breakpoints->PopupMenu->isVisible());
    EXPECT_FALSE(PopupAction("PopupBPViewSource")->isVisible());
    D->Breakpoints.ClearTrace();
    EXPECT_EQ(trace->columnSpan(1, 0), 1);
}

// The Breakpoints window at the width of its dock at the first start (424 px) and wider: each tool
// button reads whole on both pages (those without room wait behind the bar's extension button),
// and the buffer grids show three-digit decimal values whole.
TEST_F(DebuggerWindows, ToolButtonsAndDecimalCellsReadWhole) {
    bool readData = false;
    D->Breakpoints.BreakpointHit(0x345, readData);
    for (const int width : {300, 424, 600, 900}) {
        Breakpoints->resize(width, 300);
        Breakpoints->show();
        for (const int page : {0, 1}) {
            Breakpoints->SelectBreakpointPage(page);
            const QStringList findings = ClipFindings(Breakpoints, false);
            EXPECT_TRUE(findings.isEmpty())
                << width << " " << page << ": " << findings.join('\n').toStdString();
        }
    }
    // The commands without room are reached through the extension menu.
    Breakpoints->resize(300, 300);
    Breakpoints->SelectBreakpointPage(0);
    QApplication::processEvents();
    auto* bar = Breakpoints->findChild<QToolBar*>(QStringLiteral("BreakpointToolPanel"));
    ASSERT_NE(bar, nullptr);
    QAction* deleteAll = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == QStringLiteral("Delete all breakpoints"))
            deleteAll = a;
    ASSERT_NE(deleteAll, nullptr);
    EXPECT_TRUE(deleteAll->isVisible());
    EXPECT_FALSE(bar->widgetForAction(deleteAll)->isVisible());
    Breakpoints->hide();

    // Decimal bytes from 100 to 255 in a RAM bank's grid.
    for (size_t i = 0; i < DebugBuffers().RAM[0].size(); ++i)
        DebugBuffers().RAM[0][i] = uint8_t(100 + i);
    CurrentProject->DebugView[size_t(9 - 1)].View = vDEC;
    D->ShowBuffers();
    TBufferPage* bank0 = Buffers->Page(9);
    bank0->SetFormat(true);
    bank0->resize(900, 400);
    bank0->show();
    QApplication::processEvents();
    EXPECT_EQ(bank0->Model->index(8, 16).data().toString(), QStringLiteral("227"));
    // A cell's text has the style's focus margin and a pixel on each side; a longer one is elided.
    QTableView* grid = bank0->Grid;
    const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    for (int row = 1; row <= 8; ++row)
        for (int col = 0; col <= 16; ++col) {
            const QModelIndex cell = bank0->Model->index(row, col);
            EXPECT_LE(grid->fontMetrics().horizontalAdvance(cell.data().toString()) + margin,
                      grid->visualRect(cell).width())
                << row << "," << col << " " << cell.data().toString().toStdString();
        }
    bank0->hide();
    for (uint8_t& b : DebugBuffers().RAM[0])
        b = 0;
}

// The trace's selected row is drawn as selected only while the trace grid has the focus.
TEST_F(DebuggerWindows, TraceShowsItsSelectionOnlyWithTheFocus) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* elsewhere = new QLineEdit;
    layout->addWidget(elsewhere);
    layout->addWidget(Breakpoints);
    host.resize(900, 400);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    bool readData = false;
    D->Breakpoints.BreakpointHit(0x345, readData);
    D->Breakpoints.BreakpointHit(0x400, readData);
    Breakpoints->SelectBreakpointPage(1);
    QTableView* trace = Breakpoints->GridTrace;
    trace->selectRow(1);
    const auto selectedDrawn = [&] {
        QApplication::processEvents();
        const QRect cell = trace->visualRect(trace->model()->index(1, 4));
        const QImage image = trace->viewport()->grab().toImage();
        return image.pixelColor(cell.left() + 2, cell.center().y()) == QColor(255, 236, 181);
    };
    elsewhere->setFocus();
    EXPECT_FALSE(selectedDrawn());
    trace->setFocus();
    ASSERT_TRUE(trace->hasFocus());
    EXPECT_TRUE(selectedDrawn());
    elsewhere->setFocus();
    EXPECT_FALSE(selectedDrawn());
    Breakpoints->setParent(nullptr);
}

// A buffer page and its grid are made when their place is first shown, not with the window: a page
// made after the module stopped shows what the stop's reload showed (the project's DEC format), its
// maker hears of each page once, and a bank not shown yet has no page.
TEST_F(DebuggerWindows, BufferPagesAreMadeWhenFirstShown) {
    std::vector<int> made;
    Buffers->OnPageMade = [&made](TBufferPage* page) { made.push_back(page->Tag()); };
    CurrentProject->DebugView[size_t(13 - 1)].View = vDEC;
    StopModule();
    for (TBufferPage* page : Buffers->Pages)
        EXPECT_EQ(page, nullptr);
    EXPECT_TRUE(made.empty());

    Buffers->RamPages->setCurrentIndex(4);
    Buffers->RamPages->show();
    QApplication::processEvents();
    ASSERT_EQ(made, std::vector<int>{13});
    TBufferPage* bank4 = Buffers->Pages[13];
    ASSERT_NE(bank4, nullptr);
    EXPECT_TRUE(bank4->Grid->isVisible());
    EXPECT_TRUE(bank4->ButtonDEC->isChecked());
    EXPECT_EQ(bank4->Label->text(), D->Buffers.SelectionLabel[13]);
    EXPECT_EQ(Buffers->Pages[9], nullptr);

    Buffers->RamPages->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(made, (std::vector<int>{13, 9}));
    EXPECT_EQ(Buffers->Page(13), bank4);
    Buffers->RamPages->setCurrentIndex(4);
    QApplication::processEvents();
    EXPECT_EQ(made.size(), 2u);
    // A reload reaches the pages made so far, and the tabs of banks the MCU lacks stay hidden.
    Buffers->Reload();
    EXPECT_TRUE(Buffers->RamPages->isTabVisible(12));
    // A stop keeps the bank the user reads; the buffers set up again (a module reset) start on
    // "Bank 0".
    D->ShowBuffers();
    EXPECT_EQ(Buffers->RamPages->currentIndex(), 4);
    D->SetupDebugBuffers(false);
    EXPECT_EQ(Buffers->RamPages->tabText(Buffers->RamPages->currentIndex()), QStringLiteral("Bank 0"));
    Buffers->RamPages->hide();
}

// A press on a passive part of a debugger window (a buffer page's tool panel and label, its "HEX"
// and "DEC" buttons, the page tabs, the Watch window's register and watchdog labels) gives that
// dock window the focus, so that an entry of another window being left commits its value.
TEST_F(DebuggerWindows, PressesOnPassivePartsFocusTheirDockWindow) {
    QMainWindow main;
    auto* elsewhere = new QLineEdit;
    main.setCentralWidget(elsewhere);
    auto* ram = new QDockWidget(QStringLiteral("RAM"));
    ram->setWidget(Buffers->RamPages);
    main.addDockWidget(Qt::LeftDockWidgetArea, ram);
    auto* watch = new QDockWidget(QStringLiteral("Watch"));
    watch->setWidget(Watch);
    main.addDockWidget(Qt::BottomDockWidgetArea, watch);
    auto* breakpoints = new QDockWidget(QStringLiteral("Breakpoints"));
    breakpoints->setWidget(Breakpoints);
    main.addDockWidget(Qt::TopDockWidgetArea, breakpoints);
    main.resize(1000, 700);
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    TBufferPage* bank0 = Buffers->Page(9);
    QApplication::processEvents();
    QTabBar* tabs = Buffers->RamPages->tabBar();
    const struct {
        const char* what;
        QWidget* pressed;
        QPoint at;
        QDockWidget* focused;
    } cases[] = {
        {"selection label", bank0->Label, QPoint(3, 3), ram},
        {"tool panel", bank0->Label->parentWidget(), QPoint(1, 1), ram},
        {"DEC", bank0->ButtonDEC, QPoint(3, 3), ram},
        {"HEX", bank0->ButtonHEX, QPoint(3, 3), ram},
        {"page tab", tabs, tabs->tabRect(1).center(), ram},
        {"watchdog label", Watch->LabelWDTE, QPoint(2, 2), watch},
        {"register label", Watch->findChild<QLabel*>(QStringLiteral("LabelMCU")), QPoint(2, 2), watch},
        {"watch tab row", Watch->AdvPagerWatch, Watch->AdvPagerWatch->tabRect(0).center(), watch},
        {"watch grid header", Watch->Grids[1]->header()->viewport(), QPoint(5, 5), watch},
        {"breakpoint tool panel", Breakpoints->Button(QStringLiteral("ToolShowSource"))->parentWidget(),
         QPoint(1, 1), breakpoints},
        {"Delete breakpoint", Breakpoints->Button(QStringLiteral("ToolDeleteBreakpoint")), QPoint(3, 3),
         breakpoints},
    };
    for (const auto& c : cases) {
        elsewhere->setFocus();
        ASSERT_TRUE(elsewhere->hasFocus());
        QTest::mouseClick(c.pressed, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(QApplication::focusWidget(), c.focused) << c.what;
    }
    EXPECT_EQ(Buffers->RamPages->currentIndex(), 1) << "the tab is still chosen";
    EXPECT_TRUE(bank0->ButtonHEX->isChecked());
    // A right press on a watch grid's header hands the focus on to the grid of the view shown.
    elsewhere->setFocus();
    QWidget* header = Watch->Grids[1]->header()->viewport();
    QTest::mouseClick(header, Qt::RightButton, {}, QPoint(5, 5));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), header->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(header, &menu);
    Watch->WatchPopupHeadr->hide();
    EXPECT_EQ(QApplication::focusWidget(), Watch->Grids[1]);
    // The fixture owns the windows.
    Breakpoints->setParent(nullptr);
    Watch->setParent(nullptr);
    Buffers->RamPages->setParent(nullptr);
}

TEST_F(DebuggerWindows, WatchWindowAddCopyRemoveAndRename) {
    D->PickerAPP.clear();
    D->AppSymbols.clear();
    for (const char* name : {"first", "middle", "last"}) {
        TReg r;
        r.Name = QLatin1String(name);
        r.Buffer = 13;
        r.AdrBuf = 0x30;
        r.Addr = 0x230;
        r.Size = 1;
        D->AppSymbols.push_back(r);
        D->PickerAPP.push_back({r.Name, int(D->PickerAPP.size())});
    }
    Watch->ReloadPickers();
    ASSERT_TRUE(Watch->AddButtons[2]->isEnabled());
    for (int i = 0; i < 3; ++i) {
        Watch->ComboBoxAPP->setCurrentIndex(i);
        Watch->AddClick(2);
    }
    ASSERT_EQ(CurrentProject->WatchView[1].Items.size(), 3u);
    EXPECT_EQ(Watch->Models[1]->rowCount(), 3);
    // The pickers are picked from their lists: typed letters and arrow keys change nothing.
    Watch->ComboBoxAPP->setCurrentIndex(0);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_L})
        QTest::keyClick(Watch->ComboBoxAPP, key);
    EXPECT_EQ(Watch->ComboBoxAPP->currentIndex(), 0);

    // The copy commands and Remove act on the grid the user works in.
    Watch->show();
    QApplication::setActiveWindow(Watch);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Watch));
    Watch->Grids[1]->setFocus();
    Watch->SelectGridRow(1, 0);
    Watch->ClipboardSeparator = [] { return uint8_t(9); };
    Watch->ActionCopyRowExecute();
    EXPECT_EQ(QApplication::clipboard()->text().split(u'\t').size(), 8);

    // Enter in the grid opens the properties of the selected watch.
    QString opened;
    QTimer::singleShot(0, Watch, [&opened] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = dialog->windowTitle();
            dialog->reject();
        }
    });
    QTest::keyClick(Watch->Grids[1], Qt::Key_Return);
    EXPECT_EQ(opened, QStringLiteral("Watch Properties"));
    QApplication::setActiveWindow(Watch);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Watch));

    Watch->SelectGridRow(1, 1);
    QAction* remove = Watch->Action(QStringLiteral("ActionPopupWatchRemove"));
    ASSERT_NE(remove, nullptr);
    remove->setEnabled(true);
    // With the keys in a picker, Ctrl+C copies no watch, Del removes none and F2 edits no comment.
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    Watch->ComboBoxAPP->setFocus();
    ASSERT_TRUE(Watch->ComboBoxAPP->hasFocus());
    Watch->ActionCopyRowExecute();
    Watch->ActionCopyValueExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    QTest::keyClick(Watch->ComboBoxAPP, Qt::Key_Delete);
    EXPECT_EQ(CurrentProject->WatchView[1].Items.size(), 3u);
    auto* comment = Watch->findChild<QLineEdit*>(QStringLiteral("EditComentWatch"));
    ASSERT_NE(comment, nullptr);
    QTest::keyClick(Watch->ComboBoxAPP, Qt::Key_F2);
    EXPECT_TRUE(comment->isHidden());
    EXPECT_TRUE(Watch->ComboBoxAPP->hasFocus());
    // F2 in the grid edits the comment of its selected watch.
    Watch->Grids[1]->setFocus();
    QTest::keyClick(Watch->Grids[1], Qt::Key_F2);
    ASSERT_FALSE(comment->isHidden());
    EXPECT_TRUE(comment->hasFocus());
    QTest::keyClicks(comment, "mid");
    QTest::keyClick(comment, Qt::Key_Return);
    EXPECT_TRUE(comment->isHidden());
    EXPECT_EQ(CurrentProject->WatchView[1].Items[1].Comment, QStringLiteral("mid"));
    // A comment with markup characters comes back into the editor whole.
    const QString markup = QStringLiteral("<b>mid &amp;");
    for (const bool typing : {true, false}) {
        Watch->Grids[1]->setFocus();
        QTest::keyClick(Watch->Grids[1], Qt::Key_F2);
        ASSERT_FALSE(comment->isHidden());
        if (typing)
            QTest::keyClicks(comment, markup);
        else
            EXPECT_EQ(comment->text(), markup);
        QTest::keyClick(comment, Qt::Key_Return);
    }
    EXPECT_EQ(CurrentProject->WatchView[1].Items[1].Comment, markup);

    Watch->Grids[1]->setFocus();
    Watch->ActionPopupWatchRemoveExecute();
    Watch->hide();
    const auto& items = CurrentProject->WatchView[1].Items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Name, QStringLiteral("last"));
    EXPECT_EQ(items[1].Index, 1);

    // Hiding a column is kept in the view's header.
    QAction* dec = Watch->Action(QStringLiteral("WatchColumn5"));
    ASSERT_NE(dec, nullptr);
    ASSERT_TRUE(dec->isChecked());
    dec->trigger();
    EXPECT_FALSE(CurrentProject->WatchView[1].Header[4].Visible);
    Watch->LoadWatchLayout();
    EXPECT_TRUE(Watch->Grids[1]->isColumnHidden(4));
    EXPECT_FALSE(Watch->Grids[2]->isColumnHidden(4));
}

// An array the user opened stays open through the stops and the commands that rewrite the values;
// one the user closed stays closed.
TEST_F(DebuggerWindows, AnArrayWatchKeepsTheUsersExpansion) {
    D->PickerAPP.clear();
    D->AppSymbols.clear();
    TReg r;
    r.Name = QStringLiteral("table");
    r.Buffer = 13;
    r.AdrBuf = 0x30;
    r.Addr = 0x230;
    r.Size = 6;
    D->AppSymbols.push_back(r);
    D->PickerAPP.push_back({r.Name, 0});
    Watch->ReloadPickers();
    Watch->ComboBoxAPP->setCurrentIndex(0);
    Watch->AddClick(2);
    const auto& items = CurrentProject->WatchView[1].Items;
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].TypeView.vArray);
    QTreeView* grid = Watch->Grids[1];
    const auto top = [this] { return Watch->Models[1]->IndexOfGridRow(0); };
    ASSERT_FALSE(grid->isExpanded(top()));
    grid->expand(top());
    EXPECT_TRUE(items[0].Expand);

    StopModule();
    EXPECT_TRUE(grid->isExpanded(top())) << "stop";
    Watch->ActionClearAllValuesExecute();
    EXPECT_TRUE(grid->isExpanded(top())) << "Clear All Values";
    Watch->AddClick(2);
    EXPECT_TRUE(grid->isExpanded(top())) << "a watch added";

    grid->collapse(top());
    EXPECT_FALSE(items[0].Expand);
    D->ShowBuffers();
    EXPECT_FALSE(grid->isExpanded(top()));
}

// Asked for while another program is in front, the properties and rename dialogs first bring the
// minimised main window back, also from a floating watch window.
TEST_F(DebuggerWindows, WatchDialogsBringTheMainWindowForward) {
    QMainWindow main;
    auto* dock = new QDockWidget(&main);
    dock->setWidget(Watch);
    main.addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->setFloating(true);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Watch));
    const struct {
        const char* Title;
        std::function<void()> Ask;
    } roads[] = {
        {"Watch Properties", [this] { Watch->Action(QStringLiteral("ActionWatchProperties"))->trigger(); }},
        {"Rename Watch",
         [this] {
             const QPoint at = Watch->AdvPagerWatch->tabRect(1).center();
             QContextMenuEvent press(QContextMenuEvent::Mouse, at, Watch->AdvPagerWatch->mapToGlobal(at));
             QApplication::sendEvent(Watch->AdvPagerWatch, &press);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Title);
        main.showMinimized();
        QApplication::setActiveWindow(nullptr);
        ASSERT_EQ(QApplication::activeWindow(), nullptr);
        QString opened;
        bool minimised = true;
        QTimer::singleShot(0, Watch, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->windowTitle();
                minimised = main.isMinimized();
                dialog->reject();
            }
        });
        road.Ask();
        EXPECT_EQ(opened, QLatin1String(road.Title));
        EXPECT_FALSE(minimised);
    }
    // The fixture owns the watch window.
    Watch->setParent(nullptr);
}

TEST_F(DebuggerWindows, WatchPropertiesDialog) {
    TWatchItems three;
    three.Name = QStringLiteral("three");
    three.Size = 3;
    three.TypeView.Size = 2;
    three.TypeView.Bit = 20;
    three.TypeView.Format = 4;
    TWatchItems six = three;
    six.Name = QStringLiteral("six");
    six.Size = 6;
    six.TypeView = TTypeView();
    six.TypeView.vArray = true;
    TWatchItems four = three;
    four.Name = QStringLiteral("four");
    four.Size = 4;
    four.TypeView = TTypeView();
    four.TypeView.vArray = true;
    CurrentProject->WatchView[1].Items = {three, six, four};

    TFormWatch form(*CurrentProject);
    form.PrepareProperties(1, 1);
    EXPECT_EQ(form.ComboBoxSize->count(), 3);
    EXPECT_EQ(form.ComboBoxBits->count(), 24);
    form.SizeChange(0);
    EXPECT_EQ(form.ComboBoxBits->count(), 8);
    EXPECT_EQ(form.EditItems[0].TypeView.Bit, 7);
    EXPECT_TRUE(form.ButtonApply->isEnabled());

    form.SymbolChange(1); // six bytes: an array of bytes, fixed
    EXPECT_TRUE(form.CheckBoxArray->isChecked());
    EXPECT_FALSE(form.CheckBoxArray->isEnabled());
    EXPECT_FALSE(form.ComboBoxSize->isEnabled());
    EXPECT_EQ(form.ComboBoxByte->currentText(), QStringLiteral("Single Byte")); // shown, not blank
    EXPECT_FALSE(form.ComboBoxByte->isEnabled());

    form.SymbolChange(2); // four bytes: unticking the array shows 32 bits
    form.ArrayChange(false);
    EXPECT_EQ(form.ComboBoxSize->currentText(), QStringLiteral("32 bits"));
    EXPECT_TRUE(form.ComboBoxByte->isEnabled());

    form.FormatChange(2);
    EXPECT_TRUE(form.CheckBoxSigned->isVisibleTo(&form));
    form.SignedChange(true);
    form.FormatChange(0);
    EXPECT_FALSE(form.CheckBoxSigned->isVisibleTo(&form));
    EXPECT_TRUE(form.EditItems[2].TypeView.Signed);

    // Nothing reaches the view before Apply.
    EXPECT_EQ(CurrentProject->WatchView[1].Items[0].TypeView.Size, 2);
    form.ButtonApplyClick();
    EXPECT_EQ(CurrentProject->WatchView[1].Items[0].TypeView.Size, 0);
    EXPECT_FALSE(CurrentProject->WatchView[1].Items[2].TypeView.vArray);

    TFormWatch none(*CurrentProject);
    none.PrepareProperties(1, 0);
    EXPECT_FALSE(none.ComboBoxSymbol->isEnabled());
    EXPECT_FALSE(none.ComboBoxFormat->isEnabled());
}

// Each page of the dialog has a help button that runs the main window's "What is this"; the buttons
// under the tabs tell the topic of the tab shown.
TEST_F(DebuggerWindows, WatchPropertiesHelpButtons) {
    QAction whatIsThis;
    int runs = 0;
    QObject::connect(&whatIsThis, &QAction::triggered, [&runs] { ++runs; });
    TFormWatch form(*CurrentProject);
    form.HelpAction = &whatIsThis;
    form.PrepareProperties(1, 0);
    for (QPushButton* help : {form.ButtonHelp, form.ButtonHelpRename}) {
        form.Pages->setCurrentIndex(help == form.ButtonHelp ? 0 : 1);
        ASSERT_TRUE(help->isVisibleTo(&form)) << help->objectName().toStdString();
        const int before = runs;
        QTest::mouseClick(help, Qt::LeftButton);
        EXPECT_EQ(runs, before + 1) << help->objectName().toStdString();
    }
    form.Pages->setCurrentIndex(0);
    for (int tab : {1, 0}) {
        form.Tabs->setCurrentIndex(tab);
        for (QPushButton* b : {form.ButtonApply, form.ButtonCancel, form.ButtonOK})
            EXPECT_EQ(TContextHelp::HelpTopicOf(b), tab == 0 ? 126 : 127) << b->text().toStdString();
    }
}

// The windows of a stopped module under a real X server: editor marks, breakpoint list, RAM,
// watches.
TEST_F(DebuggerWindows, ScreenshotsOfAStoppedModule) {
    const QString dir = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
    const QString shot = dir + QStringLiteral("/debugger_stopped.png");
    if (qEnvironmentVariableIsSet("ORVA_DEBUGGER_SCREENSHOT_CHILD")) {
        // The window keeps the fixture's widgets; it lives until the child process ends.
        auto& window = *new QWidget;
        window.resize(1200, 800);
        auto* split = new QSplitter(Qt::Vertical, &window);
        auto* top = new QSplitter(Qt::Horizontal);
        auto* editor = new TSourceEditor;
        QStringList lines;
        for (int i = 1; i <= 20; ++i)
            lines << (i == 5 || i == 9 || i == 14 ? QStringLiteral("    breakpoint(%1);").arg(i)
                                                  : QStringLiteral("    counter = counter + %1;").arg(i));
        editor->setText(lines.join(u'\n'));
        DefineBreakpointMarkers(*editor);
        Views.Editor = editor;
        top->addWidget(editor);
        top->addWidget(Breakpoints);
        auto* bottom = new QSplitter(Qt::Horizontal);
        bottom->addWidget(Buffers->RamPages);
        bottom->addWidget(Watch);
        split->addWidget(top);
        split->addWidget(bottom);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(split);
        TReg counter;
        counter.Name = QStringLiteral("counter");
        counter.Buffer = 13;
        counter.AdrBuf = 0x30;
        counter.Addr = 0x230;
        counter.Size = 2;
        D->Watches.AddWatch(1, counter, APP, CurrentProject->WatchPreTypeView);
        D->FillWatchRegisterLists();
        window.show();
        StopModule();
        Buffers->RamPages->setCurrentIndex(4);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        EXPECT_EQ(BreakpointMarkAt(*editor, 4), int(biCurrent));
        EXPECT_EQ(BreakpointMarkAt(*editor, 13), int(biHitCount));
        QDir().mkpath(dir);
        ASSERT_TRUE(window.grab().save(shot));
        Breakpoints->SelectBreakpointPage(1);
        QApplication::processEvents();
        ASSERT_TRUE(window.grab().save(dir + QStringLiteral("/debugger_trace.png")));
        Views = TWindowViews();
        Breakpoints = nullptr;
        Watch = nullptr;
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QFile::remove(shot);
    const TXvfbRun child = x.RunTest("ORVA_DEBUGGER_SCREENSHOT_CHILD",
                                     QStringLiteral("DebuggerWindows.ScreenshotsOfAStoppedModule"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace

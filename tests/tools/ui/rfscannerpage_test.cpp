/*
 * Drives the RF scanner page through its commands, key and mouse events and made-up tool reports,
 * then checks the scanner record, the table, the chart and the exports. The fixture shares one
 * record between the tests and the page: a report writes levels into it, accumulates them and
 * tells the page, which redraws later from a timer, so a test settles before it reads the views.
 * Levels are raw bytes, and a level less 130 is its dBm. Table row 2 is channel 10, below two
 * heading rows. Two tests start this same executable again as a child, chosen by an environment
 * variable, because they need another library path or display.
 */
#include "device/checkusb.h"
#include "logs/tableexport.h"
#include "network/exportcommands.h"
#include "state/project.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/servicetool/ui/rfscannerchart.h"
#include "tools/servicetool/ui/rfscannerpage.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The scanner page with the main window's scanner commands, on a project whose range is 10 to 19
// of the 916 MHz band.
class RFScannerPageTest : public ::testing::Test {
protected:
    // The order matters: the project's record and the commands must be in place before the page,
    // which works on that record and looks its commands up by name. Band 1 is given to the
    // project, to ToolBand and to the view alike, so the tests see a tool that matches the
    // project.
    void SetUp() override {
        CreateCurrentProject();
        TRFScanner& s = CurrentProject->RAKT.RFScanner;
        s.RFChannelMin = 10;
        s.RFChannelMax = 19;
        // The offset is in dBm but the filter value is a raw level. The axis top of -20 dBm is raw
        // 110, and the threshold of 60 is -70 dBm.
        s.OffsetRSSI = -20;
        s.FilterValue = 60;
        s.ViewMax = s.ViewMin = s.ViewAbsMax = s.ViewGrid = true;
        CurrentProject->RAKT.HWBand = 1;
        AddActions(Owner, Actions);
        Page = std::make_unique<TRFScannerPage>(s, [this](const QString& n) { return Actions.value(n); });
        Page->ToolBand = [] { return uint8_t(1); };
        Page->resize(900, 600);
        // Made at once, because tests reach straight for the editors, table and chart; the chart
        // pointer, for one, is null until the page is made.
        Page->Make();
        Page->SetRFScannerProperties();
        Page->SetViewScannerProperties(1);
    }
    // The main window's scanner commands, owned by owner.
    static void AddActions(QObject& owner, QHash<QString, QAction*>& into) {
        // The names are the keys by which the page asks for its commands, so a changed name here
        // leaves the page's lookup with a null action. The checkable flag matters too: triggering
        // a checkable action flips its check mark before any handler runs.
        const struct {
            const char* Name;
            const char* Caption;
            bool Checkable;
        } actions[] = {
            {"ActionScannerRunStop", "Run/Stop", true},    {"ActionScannerFreeze", "Freeze", true},
            {"ActionScannerClear", "Clear", false},        {"ActionScannerClearMAX", "Clear MAX", false},
            {"ActionScannerClearMIN", "Clear MIN", false}, {"ActionScannerFilter", "Filter", true},
            {"ActionScannerSound", "Sound", true},         {"ActionScannerFit", "Fit", false},
            {"ActionScannerZoomIn", "ZoomIn", false},      {"ActionScannerZoomOut", "Zoom Out", false},
            {"ActionScannerExport", "Export", false},      {"ActionScannerScreenshot", "Screenshot", false},
            {"ActionScannerSetChannel", "Set", false}};
        for (const auto& [name, caption, checkable] : actions) {
            auto* a = new QAction(QString::fromLatin1(caption), &owner);
            a->setObjectName(QString::fromLatin1(name));
            a->setCheckable(checkable);
            into.insert(a->objectName(), a);
        }
    }
    // The page works on a record inside the project, so it goes first.
    void TearDown() override {
        Page.reset();
        FreeCurrentProject();
    }
    // Looks the record up afresh at each call, so it is usable just between SetUp and TearDown.
    TRFScanner& S() { return CurrentProject->RAKT.RFScanner; }
    // One report of the tool: values from the first channel on, accumulated as the device check does.
    void Report(int first, const std::vector<int>& values) {
        // Values are raw levels from 0 to 255; the cast to a byte would wrap anything larger.
        for (size_t i = 0; i < values.size(); ++i)
            S().Data[size_t(first) + i] = uint8_t(values[i]);
        // The range includes its last channel: Report(10, {80, 90}) passes 10 and 11. Accumulating
        // comes before the page is told, so a refresh finds the maximum, minimum and average
        // already up to date.
        UpdateRFScanner(first, first + int(values.size()) - 1);
        Page->UpdateScannerData();
    }
    // Serves events for `ms`, and on until the reports' refresh has run, however late a busy
    // machine fires its timer.
    void Settle(int ms = 60) {
        // Both conditions must end before it returns: the time has passed and no refresh is
        // waiting. The time alone would let a slow machine read the table before the timer fired.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms || Page->RefreshPending())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QAction* A(const char* name) { return Actions.value(QString::fromLatin1(name)); }
    // The press is delivered straight to the given widget, before the call returns, so the window
    // need not be active and no focus is required.
    static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &press);
    }
    // Qt tells the button that caused an event from the buttons held after it. A move is therefore
    // caused by no button even during a drag, and a release is passed with no buttons held.
    static void Mouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A missing item and an item with no text both give an empty string, so tests of emptiness
    // accept either.
    QString Cell(int row, int col) {
        QTableWidgetItem* i = Page->ScannerGrid->item(row, col);
        return i ? i->text() : QString();
    }

    QObject Owner;
    // Plain pointers: the actions belong to Owner, which deletes them as its children.
    QHash<QString, QAction*> Actions;
    std::unique_ptr<TRFScannerPage> Page;
};

} // namespace

// Few sessions use the scanner: the page makes its controls and chart when it is first shown or a
// command needs them. Settings and a band shown before leave the record and the commands as an early
// made page leaves them, and the page made later shows them without changing the project again.
TEST_F(RFScannerPageTest, TheControlsAreMadeWhenFirstNeededAndShowWhatWasSetBefore) {
    // A record out of the page's ranges: the axis top above 0, channels above the band's 255.
    TRFScanner record = S();
    record.OffsetRSSI = 7;
    // Raw 140 would be 10 dBm, above the 0 dBm limit of the axis, so the page has to correct this
    // value as well.
    record.FilterValue = 140;
    record.RFChannelMin = 20;
    record.RFChannelMax = 20;
    record.Filter = record.SoundOverflow = true;
    record.ViewTypeValue = 1;
    // Distinct fills for the levels and the maxima make it visible if one page clears or swaps
    // them and the other does not.
    record.Data.fill(9);
    record.DataMax.fill(11);
    // Each side has its own record and its own commands, so neither page can change what the other
    // is compared by. Members are destroyed in reverse order, so the page goes before the commands
    // and the record it uses.
    struct TSide {
        TRFScanner Record;
        QObject Owner;
        QHash<QString, QAction*> Actions;
        std::unique_ptr<TRFScannerPage> Page;
        int Changes = 0;
    };
    TSide early, late;
    for (TSide* side : {&early, &late}) {
        side->Record = record;
        AddActions(side->Owner, side->Actions);
        side->Page = std::make_unique<TRFScannerPage>(
            side->Record, [side](const QString& n) { return side->Actions.value(n); });
        side->Page->ToolBand = [] { return uint8_t(1); };
        side->Page->OnModified = [side] { ++side->Changes; };
        side->Page->resize(900, 600);
    }
    // The one difference between the sides: this page has its controls before the settings arrive,
    // the other gets the same settings without any.
    early.Page->Make();
    for (TSide* side : {&early, &late}) {
        side->Page->SetRFScannerProperties();
        side->Page->SetViewScannerProperties(1);
    }
    ASSERT_FALSE(late.Page->Made());
    EXPECT_EQ(late.Page->ScannerGraph, nullptr);
    // Compares what the rest of the program can see without the page's controls. Commands are
    // paired by name, and the trace adds that name to a failure. It runs twice, since making the
    // controls could disturb either the record or the commands.
    const auto sameRecordAndCommands = [&] {
        const TRFScanner &e = early.Record, &l = late.Record;
        EXPECT_EQ(l.OffsetRSSI, e.OffsetRSSI);
        EXPECT_EQ(l.FilterValue, e.FilterValue);
        EXPECT_EQ(l.RFChannelMin, e.RFChannelMin);
        EXPECT_EQ(l.RFChannelMax, e.RFChannelMax);
        EXPECT_EQ(l.Run, e.Run);
        EXPECT_EQ(l.ZoomMax, e.ZoomMax);
        EXPECT_EQ(l.ZoomMin, e.ZoomMin);
        EXPECT_EQ(l.Data, e.Data);
        EXPECT_EQ(l.DataMax, e.DataMax);
        for (auto it = early.Actions.cbegin(); it != early.Actions.cend(); ++it) {
            const QAction* a = late.Actions.value(it.key());
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(a->isEnabled(), it.value()->isEnabled());
            EXPECT_EQ(a->isChecked(), it.value()->isChecked());
            EXPECT_EQ(a->text(), it.value()->text());
        }
    };
    {
        SCOPED_TRACE("before the late page is made");
        sameRecordAndCommands();
        // The record was out of range, so both pages had to correct it and report the project as
        // modified.
        EXPECT_GT(early.Changes, 0);
        EXPECT_GT(late.Changes, 0);
    }
    // Counted before the showing, so the later check catches an edit whose first filling is
    // mistaken for a change by the user.
    const int changes = late.Changes;
    late.Page->show();
    ASSERT_TRUE(late.Page->Made());
    {
        SCOPED_TRACE("made by its showing");
        sameRecordAndCommands();
        EXPECT_EQ(late.Changes, changes);
        const TRFScannerPage &e = *early.Page, &l = *late.Page;
        // Limits are compared along with values, because a spin box quietly clamps a value set
        // before its range is right.
        for (auto [le, ee] :
             {std::pair{l.EditRFChannelMin, e.EditRFChannelMin},
              std::pair{l.EditRFChannelMax, e.EditRFChannelMax}, std::pair{l.EditLimit, e.EditLimit},
              std::pair{l.EditOffsetRSSI, e.EditOffsetRSSI}}) {
            SCOPED_TRACE(le->objectName().toStdString());
            EXPECT_EQ(le->value(), ee->value());
            EXPECT_EQ(le->maximum(), ee->maximum());
        }
        EXPECT_EQ(l.GroupBoxFilter->isChecked(), e.GroupBoxFilter->isChecked());
        EXPECT_EQ(l.ComboBoxViewValue->currentIndex(), e.ComboBoxViewValue->currentIndex());
        EXPECT_EQ(l.ScannerPager->currentIndex(), e.ScannerPager->currentIndex());
        EXPECT_EQ(l.ScannerGrid->rowCount(), e.ScannerGrid->rowCount());
        EXPECT_EQ(l.TableCells(), e.TableCells());
        EXPECT_EQ(l.ScannerGraph->Title(), e.ScannerGraph->Title());
    }
    // A command that needs the chart makes it.
    TSide command;
    // This page is neither shown nor given its settings; triggering Clear is the first thing that
    // happens to it. The maxima start at 11, so the 0 at channel 20 shows that the command did its
    // work as well as making the controls.
    command.Record = record;
    AddActions(command.Owner, command.Actions);
    command.Page = std::make_unique<TRFScannerPage>(
        command.Record, [&command](const QString& n) { return command.Actions.value(n); });
    command.Actions.value("ActionScannerClear")->trigger();
    EXPECT_TRUE(command.Page->Made());
    EXPECT_EQ(command.Record.DataMax[20], 0);
}

// Escape puts the page's own editor back to its stored value; editors of other windows keep theirs.
TEST_F(RFScannerPageTest, EscapeRestoresOnlyThePagesOwnEditors) {
    QSpinBox other;
    other.setRange(-200, 200);
    other.setValue(5);
    Key(&other, Qt::Key_Escape);
    EXPECT_EQ(other.value(), 5);
    // The new value is set in the edit without being entered, then compared with the record, where
    // the stored value lives.
    Page->EditRFChannelMin->setValue(30);
    Key(Page->EditRFChannelMin, Qt::Key_Escape);
    EXPECT_EQ(Page->EditRFChannelMin->value(), S().RFChannelMin);
}

// Run/Stop keeps its caption; the button's pressed state shows whether the measurement runs, also
// when the command was refused (the device busy) and the run did not change.
TEST_F(RFScannerPageTest, RunStopKeepsItsCaptionAndShowsTheRunByItsState) {
    QAction* run = A("ActionScannerRunStop");
    bool refused = false;
    // Stands in for the main window: it either starts or stops the run and tells the page, or
    // returns without a word, as a busy device would make it.
    Page->OnRunStop = [&] {
        if (refused)
            return;
        S().Run = !S().Run;
        Page->ShowRunning(S().Run);
    };
    // Start, refused stop, stop, refused start. In the second step the trigger itself unchecks the
    // action while the run goes on, so the page has to check it again without any call to
    // ShowRunning.
    const struct {
        bool Refused;
        bool Running;
    } steps[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const auto& step : steps) {
        refused = step.Refused;
        run->trigger();
        SCOPED_TRACE(step.Refused ? "refused" : "done");
        EXPECT_EQ(S().Run, step.Running);
        EXPECT_EQ(run->isChecked(), step.Running);
        EXPECT_EQ(run->text(), "Run/Stop");
    }
    // The state can also be set directly, without the command; the button must follow then too.
    Page->SetScannerRun(true);
    EXPECT_TRUE(run->isChecked());
    EXPECT_EQ(run->text(), "Run/Stop");
}

// Reports come in a burst far faster than the views are redrawn. The page may merge them, but must
// not drop the last one, and freezing must stop the views without stopping the accumulation.
TEST_F(RFScannerPageTest, ReportsReachTheTableAtMostTwentyFiveTimesASecond) {
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgTable);
    S().Run = true;
    QElapsedTimer t;
    t.start();
    const int before = Page->Refreshes();
    for (int k = 0; k < 100; ++k)
        Report(10, std::vector<int>(10, 60 + k % 20));
    Settle(80);
    const int refreshes = Page->Refreshes() - before;
    // Twenty-five a second is one refresh per 40 ms; the 2 allows for the refreshes at both ends
    // of the span. With 120 ms elapsed, at most 5 are accepted. The clock is read after the count,
    // so a slow machine widens the limit instead of failing the test.
    EXPECT_LE(refreshes, t.elapsed() / 40 + 2);
    EXPECT_GE(refreshes, 1);
    // The last report shows, whatever was coalesced.
    EXPECT_EQ(Cell(2, 1), QString::number(60 + 99 % 20 - 130) + " dBm");
    // The last report carries 60 + 99 % 20 = 79, also the highest of the hundred, so this column
    // too reads 79 - 130 = -51 dBm.
    EXPECT_EQ(Cell(2, 3), QStringLiteral("-51 dBm"));
    // Freezing holds the views while the figures go on accumulating.
    A("ActionScannerFreeze")->setChecked(true);
    Report(10, std::vector<int>(10, 120));
    Settle(80);
    EXPECT_EQ(Cell(2, 3), QStringLiteral("-51 dBm"));
    // Read from the record rather than the table: the maximum has risen to 120 although the view
    // still shows the old one.
    EXPECT_EQ(S().DataMax[10], 120);
    // No new report follows, so unfreezing alone has to bring the held figures in: 120 - 130 = -10
    // dBm.
    A("ActionScannerFreeze")->setChecked(false);
    Settle(10);
    EXPECT_EQ(Cell(2, 3), QStringLiteral("-10 dBm"));
}

// The table takes a refresh's changes quietly and repaints their rows once: the rows a report
// changed are painted again, and so are their new texts.
TEST_F(RFScannerPageTest, TheTableRepaintsTheRowsAReportChanged) {
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgTable);
    Page->show();
    S().Run = true;
    // Lets the first paints of the shown table pass before the filter is installed; they would
    // cover every row and hide the difference.
    Settle();
    // Collects the painted areas and returns false, so each paint still reaches the table.
    struct TPaints : QObject {
        QRegion Painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                Painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } paints;
    QTableWidget* grid = Page->ScannerGrid;
    // Item views draw their cells in the viewport, so the paint events arrive there and not at the
    // table itself.
    grid->viewport()->installEventFilter(&paints);
    // Channel 14 alone changes, which is row 2 + 4.
    Report(14, {90});
    Settle();
    const QRect row =
        grid->visualItemRect(grid->item(2 + 4, 1)).united(grid->visualItemRect(grid->item(2 + 4, 6)));
    EXPECT_TRUE(paints.Painted.contains(row)) << "the changed row was not repainted";
    EXPECT_EQ(Cell(2 + 4, 1), QStringLiteral("-40 dBm"));
    // QRegion::contains with a rectangle is true for any overlap, so this demands that no pixel of
    // channel 18's cell was painted.
    EXPECT_FALSE(paints.Painted.contains(grid->visualItemRect(grid->item(2 + 8, 1))))
        << "rows no report changed need no paint";
}

// Clear empties the figures but keeps the rows, headings and channel numbers. The cells are read
// straight after the trigger, without settling, so Clear has to update the table itself instead of
// waiting for the refresh timer.
TEST_F(RFScannerPageTest, ClearLeavesEveryValueWithoutAFigure) {
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgTable);
    S().Run = true;
    Report(10, {80, 90});
    Settle();
    EXPECT_FALSE(Cell(2, 1).isEmpty());
    A("ActionScannerClear")->trigger();
    for (int col = 1; col < 7; ++col)
        EXPECT_TRUE(Cell(2, col).isEmpty()) << col;
    // Two heading rows and ten channels, so channel 19 is in row 11.
    EXPECT_EQ(Page->ScannerGrid->rowCount(), 12);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("RF channel"));
    EXPECT_EQ(Cell(11, 0), QStringLiteral("19"));
    // The first report after the clear sets every figure of its channels.
    Report(10, {70});
    Settle();
    EXPECT_EQ(S().DataMin[10], 70);
    // The average tells a true restart from a continued one: had the earlier 80 still counted, it
    // would lie above 70.
    EXPECT_EQ(S().DataAvg[10], 70);
    // Channel 11 was not in this report, so it keeps 255, the average's mark for no figure yet.
    EXPECT_EQ(S().DataAvg[11], 255);
}

// Paging.P is the number of channels in view and Paging.Position the first of them, counted from
// the range's minimum. The scroll bar follows the position, and its maximum is the channel count
// less P.
TEST_F(RFScannerPageTest, ZoomPagingAndTheScrollBar) {
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgGraph);
    A("ActionScannerFit")->trigger();
    EXPECT_FALSE(A("ActionScannerZoomOut")->isEnabled());
    EXPECT_TRUE(A("ActionScannerZoomIn")->isEnabled());
    EXPECT_TRUE(Page->ScrollBarScannerGraph->isHidden());
    // Each step takes one channel out of view, so nine steps go from 10 to 1, where zooming in has
    // to stop. The scroll bar then runs from 0 to 10 - 1 = 9.
    for (int i = 0; i < 9; ++i)
        A("ActionScannerZoomIn")->trigger();
    EXPECT_EQ(Page->Paging.P, 1);
    EXPECT_FALSE(A("ActionScannerZoomIn")->isEnabled());
    EXPECT_TRUE(S().ZoomMax);
    EXPECT_FALSE(Page->ScrollBarScannerGraph->isHidden());
    EXPECT_EQ(Page->ScrollBarScannerGraph->maximum(), 9);
    Key(Page->ScannerGraph, Qt::Key_End);
    EXPECT_EQ(Page->Paging.Position, 9);
    EXPECT_EQ(Page->ScrollBarScannerGraph->value(), 9);
    EXPECT_EQ(Page->ScannerGraph->AxisXMin(), 18.5); // channel 19 alone, in the middle
    // Two channels now fit, so the position has to fall from 9 to 8; otherwise the view would run
    // past channel 19.
    A("ActionScannerZoomOut")->trigger();
    EXPECT_EQ(Page->ScannerGraph->AxisXMax(), 19.5); // the last channel stays in view
    // Ctrl with the numeric pad's 0 fits the chart that has the focus.
    Page->show();
    Page->ScannerGraph->setFocus();
    QApplication::processEvents();
    // The shortcut acts on the release of the key, so a press alone would not test it.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : Page->ScannerGraph,
                            &release);
    // A platform may not grant the focus to a window, and the shortcut depends on it, so the
    // result is checked just when the chart has it.
    if (Page->ScannerGraph->hasFocus()) {
        EXPECT_EQ(Page->Paging.P, 10);
    }
    // A double click on a table row shows that channel first.
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgTable);
    A("ActionScannerZoomIn")->setEnabled(true);
    Page->Paging.P = 4;
    // The signal is emitted directly in place of a real double click. Row 2 + 8 is channel 18, at
    // offset 8, but with four channels in view the last position is 10 - 4 = 6, so the chart shows
    // 16 to 19.
    emit Page->ScannerGrid->cellDoubleClicked(2 + 8, 0);
    EXPECT_EQ(Page->ScannerPager->currentIndex(), TRFScannerPage::pgGraph);
    EXPECT_EQ(Page->Paging.Position, 6);
}

TEST_F(RFScannerPageTest, ThresholdLineIsDraggedWithinTheAxis) {
    S().Filter = true;
    Page->SetRFScannerProperties();
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgGraph);
    Page->show();
    QApplication::processEvents();
    TScannerChart* chart = Page->ScannerGraph;
    // The press has to land on the threshold's own level, 60, or no drag begins.
    const QPoint press = chart->PositionOf(3, 60);
    Mouse(chart->Viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton);
    EXPECT_TRUE(S().DragAndDrop);
    // The top pixel row of the viewport lies above the axis, so the level has to be limited to the
    // axis top: -20 + 130 = 110.
    QMouseEvent above(QEvent::MouseMove, QPointF(press.x(), 0),
                      chart->Viewport()->mapToGlobal(QPointF(press.x(), 0)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(chart->Viewport(), &above);
    EXPECT_EQ(S().FilterValue, 110); // the axis top, -20 dBm
    Mouse(chart->Viewport(), QEvent::MouseButtonRelease, QPoint(press.x(), 0), Qt::NoButton);
    EXPECT_FALSE(S().DragAndDrop);
    EXPECT_EQ(Page->EditLimit->value(), -20);
    // Escape in the edit shows the stored threshold again.
    Page->EditLimit->setValue(-90);
    Key(Page->EditLimit, Qt::Key_Escape);
    EXPECT_EQ(Page->EditLimit->value(), -20);
}

// The floating panel shows the channel whose bars are under the mouse: not above the bars, and not
// on the threshold line, where the mouse grabs the line.
TEST_F(RFScannerPageTest, ThePanelShowsOverTheBarsOffTheThresholdLine) {
    S().Filter = true;
    Page->SetRFScannerProperties();
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgGraph);
    Page->show();
    QApplication::processEvents();
    Report(10, std::vector<int>(10, 90));
    Settle();
    TScannerChart* chart = Page->ScannerGraph;
    // With bars of 90 and the threshold at 60, level 30 is inside the bar and off the line, 60 is
    // on the line, and 100 is above the bar.
    Mouse(chart->Viewport(), QEvent::MouseMove, chart->PositionOf(13, 30), Qt::NoButton);
    EXPECT_TRUE(chart->PanelVisible());
    Mouse(chart->Viewport(), QEvent::MouseMove, chart->PositionOf(13, 60), Qt::NoButton);
    EXPECT_EQ(chart->Viewport()->cursor().shape(), Qt::SplitVCursor);
    EXPECT_FALSE(chart->PanelVisible());
    // Shows the panel again first, so that its absence at level 100 is caused by that move and not
    // left over from the threshold line.
    Mouse(chart->Viewport(), QEvent::MouseMove, chart->PositionOf(13, 30), Qt::NoButton);
    EXPECT_TRUE(chart->PanelVisible());
    Mouse(chart->Viewport(), QEvent::MouseMove, chart->PositionOf(13, 100), Qt::NoButton);
    EXPECT_FALSE(chart->PanelVisible());
}

// The chart comes from its module; the focus given to it and the keys sent to it reach the chart
// inside, and each key pages once, whether it reaches the chart at the focus or through the page.
TEST_F(RFScannerPageTest, TheChartFromItsModuleTakesTheFocusKeysWheelAndScreenshot) {
    ASSERT_TRUE(ScannerChartModuleLoaded());
    TScannerChart* chart = Page->ScannerGraph;
    EXPECT_EQ(chart->findChild<QLabel*>(QStringLiteral("ScannerGraphMissing")), nullptr);
    // Mouse and wheel events go to an inner widget, so tests must send them to Viewport() and not
    // to the chart.
    EXPECT_NE(chart->Viewport(), chart);
    EXPECT_EQ(chart->Title(), QStringLiteral("RF Band 916 MHz [Channel 10 - 19]"));
    EXPECT_EQ(chart->Bars().size(), 10u);
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgGraph);
    // Five of ten channels in view leave positions 0 to 5, enough room for a doubled key step to
    // show up as a wrong position.
    for (int i = 0; i < 5; ++i)
        A("ActionScannerZoomIn")->trigger();
    ASSERT_EQ(Page->Paging.P, 5);
    Page->show();
    Page->activateWindow();
    chart->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(chart->hasFocus());
    // The focus is passed on to a widget inside the chart, so the first key below starts there and
    // the second at the chart itself.
    ASSERT_NE(QApplication::focusWidget(), chart);
    Key(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(Page->Paging.Position, 1);
    Key(chart, Qt::Key_Right);
    EXPECT_EQ(Page->Paging.Position, 2);
    Key(chart, Qt::Key_Home);
    EXPECT_EQ(Page->Paging.Position, 0);
    EXPECT_EQ(chart->AxisXMin(), 9.5);
    EXPECT_EQ(Page->ScrollBarScannerGraph->value(), 0);
    // The wheel zooms.
    const QPointF at(50, 50);
    // An angle of 120 is one notch of a usual wheel, and one notch forward takes one channel out
    // of view, from 5 to 4.
    QWheelEvent wheel(at, chart->Viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart->Viewport(), &wheel);
    EXPECT_EQ(Page->Paging.P, 4);
    // The screenshot leaves the dark background out; the chart keeps it.
    const QColor dark(0x46, 0x46, 0x46);
    A("ActionScannerScreenshot")->trigger();
    const QImage shot = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(shot.isNull());
    EXPECT_NE(shot.pixelColor(30, 30), dark);
    // The background is changed for the picture, so the chart is drawn again here to prove that
    // the dark colour came back.
    EXPECT_EQ(chart->grab().toImage().pixelColor(30, 30), dark);
    // The exported graph leaves it out too.
    QImage exported;
    Page->OnExportGraph = [&](const QImage& image) { exported = image; };
    A("ActionScannerExport")->trigger();
    ASSERT_FALSE(exported.isNull());
    EXPECT_EQ(exported.pixelColor(30, 30), shot.pixelColor(30, 30));
    EXPECT_EQ(chart->grab().toImage().pixelColor(30, 30), dark);
}

// At a small size (the page as the first start shows it) the level axis labels fewer levels rather
// than cutting its labels to "...", and the table's columns keep their headings whole.
TEST_F(RFScannerPageTest, LabelsAndHeadingsStayWholeAtASmallSize) {
    ASSERT_TRUE(ScannerChartModuleLoaded());
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgGraph);
    Page->resize(520, 300);
    Page->show();
    // The labels are laid out for the real size, so they are read after the window is exposed and
    // its events have been served.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    Settle(200);
    auto* view = Page->findChild<QGraphicsView*>(QStringLiteral("ScannerGraphView"));
    ASSERT_TRUE(view);
    QStringList labels;
    // The scene lists nested items too, so the axis labels are found without asking the chart for
    // its axes. Hidden ones are left out, since they cannot look cut.
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
            labels << text->toPlainText();
    // Levels are told from the other labels by their sign: they are below 0 dBm, while channel
    // numbers are positive. Text that is no number gives 0 from toInt and is not counted.
    const auto levels = std::count_if(labels.begin(), labels.end(), [](const QString& l) {
        bool number = false;
        return l.toInt(&number) < 0 && number;
    });
    EXPECT_GE(levels, 3) << labels.join(' ').toStdString();
    for (const QString& label : labels)
        EXPECT_FALSE(label.contains(QChar(0x2026)) || label.contains(QLatin1String("..."))) << label.toStdString();

    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgTable);
    Settle(100);
    for (int col = 0; col < 7; ++col) {
        QTableWidgetItem* heading = Page->ScannerGrid->item(1, col);
        ASSERT_TRUE(heading);
        // The width is measured in the heading's own font, with at least 6 pixels on top for the
        // cell's margins.
        const int wanted = QFontMetrics(heading->font()).horizontalAdvance(heading->text());
        EXPECT_GE(Page->ScannerGrid->columnWidth(col), wanted + 6) << heading->text().toStdString();
    }
}

// Where the chart module cannot be loaded (here its chart library is unreadable), the Graph page says
// so and the rest of the page works.
TEST_F(RFScannerPageTest, WithoutTheChartModuleTheGraphPageSaysSo) {
    // The child's half of the test. SetUp has already made the page here, so getting this far also
    // shows that the page can be made without the module.
    if (qEnvironmentVariableIsSet("ORVA_NO_CHART_MODULE_CHILD")) {
        ASSERT_FALSE(ScannerChartModuleLoaded());
        Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgGraph);
        Page->show();
        QApplication::processEvents();
        const auto* message = Page->ScannerGraph->findChild<QLabel*>(QStringLiteral("ScannerGraphMissing"));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_TRUE(message->text().startsWith(QStringLiteral("The chart cannot be shown")));
        // These have no result to check without a chart; the test is that they return without
        // bringing the process down.
        for (const char* name : {"ActionScannerZoomIn", "ActionScannerZoomOut", "ActionScannerFit",
                                 "ActionScannerClear", "ActionScannerScreenshot"})
            A(name)->trigger();
        QImage exported;
        Page->OnExportGraph = [&](const QImage& image) { exported = image; };
        A("ActionScannerExport")->trigger();
        EXPECT_FALSE(exported.isNull());
        Key(Page->ScannerGraph, Qt::Key_End);
        S().Run = true;
        Report(10, {80});
        Settle();
        Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgTable);
        // The table does not depend on the chart: the report of 80 arrives as 80 - 130 = -50 dBm.
        EXPECT_EQ(Cell(2, 1), QStringLiteral("-50 dBm"));
        return;
    }
    // The parent's half. The dynamic loader reads its search path when a process starts, and this
    // process may already have the library loaded, so the failure has to be staged in a new one.
    QTemporaryDir dir;
    QFile broken(dir.filePath(QStringLiteral("libQt6Charts.so.6")));
    // Opening for writing creates the file and closing leaves it empty, so the loader finds the
    // name but no library in it.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVA_NO_CHART_MODULE_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The temporary folder comes first so that its file is found before the real library; the old
    // path is kept for the other libraries.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"),
               dir.path() + u':' + env.value(QStringLiteral("LD_LIBRARY_PATH")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RFScannerPageTest.WithoutTheChartModuleTheGraphPageSaysSo")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches no test can also end with exit code 0, so the output must say that one
    // test passed. The filter text has to follow any renaming of this test.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// Against the threshold of 60, level 50 is below and 70 above. One channel over it is enough to
// start the alarm, and it stops once a report leaves no channel over it.
TEST_F(RFScannerPageTest, ThresholdColoursAndTheSilentAlarm) {
    S().Filter = true;
    S().SoundOverflow = true;
    Page->SetRFScannerProperties();
    Page->AlarmSource = [] { return QStringLiteral(":/sounds/OVERFLOW.wav"); };
    S().Run = true;
    Report(10, {50, 70});
    Settle();
    EXPECT_FALSE(Page->ScannerGraph->Bars()[0].Above);
    EXPECT_TRUE(Page->ScannerGraph->Bars()[1].Above);
    EXPECT_TRUE(Page->AlarmPlaying()); // no audio device here: it plays silently
    Report(10, {50, 50});
    Settle();
    EXPECT_FALSE(Page->AlarmPlaying());
}

TEST_F(RFScannerPageTest, ExportsProposeTheScannersNames) {
    S().Run = true;
    Report(10, {80});
    Settle();
    QTemporaryDir dir;
    TSaveDialogRequest asked;
    // Replaces the save dialog: it keeps the request for the checks below and answers with a path
    // in the temporary folder, so the test runs unattended.
    const TAskSaveFile ask = [&](const TSaveDialogRequest& r) -> std::optional<TSaveDialogAnswer> {
        asked = r;
        return TSaveDialogAnswer{dir.filePath(r.FileName + ".csv"), 1};
    };
    Page->OnExportTable = [&](const QList<QStringList>& cells) {
        TExportTable t;
        t.Cells = cells;
        // The top heading row has three merged groups, starting at columns 0, 3 and 5 and spanning
        // 3, 2 and 2, which covers the table's seven columns.
        t.Merges = {{0, 0, 3}, {0, 3, 2}, {0, 5, 2}};
        ExportRFScannerTable(t, 1, S().RFChannelMin, S().RFChannelMax, ask);
    };
    Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgTable);
    A("ActionScannerExport")->trigger();
    // Band 1 gives 916 and the channel range gives 10to19; the part after them is left unchecked.
    EXPECT_TRUE(asked.FileName.startsWith(QStringLiteral("RFScanner_916_10to19_")))
        << asked.FileName.toStdString();
    const QString written = QString::fromLatin1(ReadFileBytes(dir.filePath(asked.FileName + ".csv")));
    EXPECT_TRUE(written.contains(QStringLiteral("Maximal Value")));
    EXPECT_TRUE(written.contains(QStringLiteral("-50 dBm")));
    EXPECT_TRUE(A("ActionScannerExport")->isEnabled());

    // A file that cannot be written is reported; the cursor and the command come back.
    const TAskSaveFile unwritable = [&](const TSaveDialogRequest&) -> std::optional<TSaveDialogAnswer> {
        // Neither folder in this path exists, so the file cannot be opened.
        return TSaveDialogAnswer{dir.filePath(QStringLiteral("missing/folder/table.csv")), 1};
    };
    Page->OnExportTable = [&](const QList<QStringList>& cells) {
        TExportTable t;
        t.Cells = cells;
        ExportRFScannerTable(t, 1, S().RFChannelMin, S().RFChannelMax, unwritable);
    };
    // Must exist before the command is triggered, so that the error box is recorded instead of
    // waiting for a user.
    TMessageRecorder boxes;
    A("ActionScannerExport")->trigger();
    ASSERT_EQ(boxes.Messages.size(), 1u);
    EXPECT_EQ(boxes.Messages[0].TitleMsg, mtError);
    EXPECT_FALSE(boxes.Messages[0].Text.isEmpty());
    // A wait cursor left behind after the failure would stay over the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(A("ActionScannerExport")->isEnabled());
}

// The scanner with live reports, as a user sees it under a real X server: saved into
// build/screenshots/rfscanner_graph.png and rfscanner_table.png.
TEST_F(RFScannerPageTest, ScreenshotsWithLiveReportsUnderARealXServer) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    const QString graph = folder + "rfscanner_graph.png", table = folder + "rfscanner_table.png";
    // The child's half, run on the virtual display. It saves the pictures and returns, leaving the
    // check of the files to the parent.
    if (qEnvironmentVariableIsSet("ORVA_SCANNER_SCREENSHOT_CHILD")) {
        QDir().mkpath(folder);
        Page->ButtonDefaultColorClick();
        S().Filter = true;
        S().FilterValue = 70;
        Page->SetRFScannerProperties();
        Page->show();
        Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgGraph);
        S().Run = true;
        for (int k = 0; k < 40; ++k) {
            std::vector<int> values;
            // Levels run from 40 to 84, on both sides of the threshold of 70, and shift with each
            // report, so the pictures hold bars of both kinds. For the first report, channel 16
            // gets 40 + 42 = 82.
            for (int c = 0; c < 10; ++c)
                values.push_back(40 + (c * 7 + k * 3) % 45);
            Report(10, values);
            // Spreads the forty reports over a second or more, so the page refreshes many times
            // between them as it would with a live tool.
            Settle(25);
        }
        Settle(200);
        ASSERT_TRUE(Page->grab().save(graph));
        Page->ScannerPager->setCurrentIndex(TRFScannerPage::pgTable);
        Settle(200);
        ASSERT_TRUE(Page->grab().save(table));
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // Pictures from an earlier run would otherwise satisfy the checks at the end even if the child
    // saved nothing.
    QFile::remove(graph);
    QFile::remove(table);
    const TXvfbRun child =
        x.RunTest("ORVA_SCANNER_SCREENSHOT_CHILD",
                  QStringLiteral("RFScannerPageTest.ScreenshotsWithLiveReportsUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    // A missing or unreadable file loads as a null image, so this checks that the picture was
    // written and can be decoded.
    EXPECT_FALSE(QImage(graph).isNull());
    EXPECT_FALSE(QImage(table).isNull());
}

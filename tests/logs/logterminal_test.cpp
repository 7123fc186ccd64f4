/*
 * Drives a terminal log view over a table of records and checks what reaches its row model, its
 * panel state and its inspector signals. Records go into the table through a scoped writer, and a
 * call to Execute then moves them into the view, with ViewIndexLog telling how far it has read.
 * The view takes its settings from the global CurrentProject, so the fixture puts them into a
 * known state before each test and a test changes them ahead of the step that depends on them. One
 * test works on the program-wide table instead, and the last one decodes escapes without a view.
 */
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"

#include "state/project.h"
#include "state/projectopened.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

namespace {

// The record counts as written once rec goes out of scope, so it is in the table when this
// returns. A failed ASSERT here leaves this helper alone; the calling test runs on.
void Append(TLogTerminalTable& table, TTerminalMode mode, const QByteArray& bytes, bool rx = true,
            TTerminalError error = ERRNO) {
    TLogTerminalAppend rec(table);
    ASSERT_TRUE(rec);
    rec->RX_TX = rx;
    rec->TerminalMode = mode;
    rec->Error = error;
    rec.SetData(bytes);
}

// A project for the view's settings, and a table of its own.
class LogTerminalViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Project stays null when a project already existed, so TearDown frees just the one made
        // here.
        Project = CurrentProject ? nullptr : CreateCurrentProject();
        CurrentProject->ViewDataTerm.ViewData = true;
        CurrentProject->ViewDataTerm.LastRecord = true;
        CurrentProject->Terminal.Inspector.LastData = 0;
        CurrentProject->Terminal.KROVersionID = 1;
        CurrentProject->Terminal.KROVersion = 0x0302;
        View = std::make_unique<TLogTerminal>(*Table);
        QObject::connect(View.get(), &TLogTerminal::ShowPacketInspector,
                         [this](int i) { Inspected.push_back(i); });
        QObject::connect(View.get(), &TLogTerminal::Progress, [this] { ++Progress; });
    }
    void TearDown() override {
        // The view goes first, while the project it reads its settings from and the table it was
        // built on still exist.
        View.reset();
        if (Project)
            FreeCurrentProject();
    }
    TProject* Project = nullptr;
    // Declared ahead of View because the view is built on a reference to this table and must be
    // destroyed before it.
    std::unique_ptr<TLogTerminalTable> Table = std::make_unique<TLogTerminalTable>();
    std::unique_ptr<TLogTerminal> View;
    std::vector<int> Inspected;
    int Progress = 0;
};

} // namespace

TEST_F(LogTerminalViewTest, LiveStepTakesEveryWaitingRecordInOrder) {
    for (int i = 0; i < 200; ++i)
        Append(*Table, mTerminal, QByteArray::number(i));
    View->Execute();
    ASSERT_EQ(View->ViewIndexLog(), 200);
    TLogTerminalModel* model = View->Model();
    ASSERT_EQ(model->rowCount(), 200);
    EXPECT_EQ(model->data(model->index(57)).toString(), QStringLiteral("57"));
    EXPECT_EQ(model->data(model->index(57), TLogTerminalModel::RecordIndexRole).toInt(), 57);
    EXPECT_TRUE(Inspected.empty()); // the inspector follows nothing

    CurrentProject->Terminal.Inspector.LastData = 2; // "Tx"
    Append(*Table, mKROSYS, QByteArray::fromHex("0100020334120000"), false);
    Append(*Table, mKROTest, QByteArray::fromHex("01000283341201"), true); // response: general fail
    View->Execute();
    // Both new records come in with one step, yet the inspector gets a single call, for index 201,
    // the later of the two.
    EXPECT_EQ(Inspected, std::vector<int>{201});
    EXPECT_EQ(model->data(model->index(200), TLogTerminalModel::ImageIndexRole).toInt(), 6);
    EXPECT_EQ(model->data(model->index(200), Qt::BackgroundRole).value<QColor>(), QColor(0xF0, 0xF2, 0xF7));
    EXPECT_EQ(model->data(model->index(201), TLogTerminalModel::ImageIndexRole).toInt(), 2);
    // The response ending in 01 is counted as an error; the request at index 200 is not.
    EXPECT_EQ(Table->Errors(), 1);
    View->Execute(); // nothing new: no step work, no inspector call
    EXPECT_EQ(Inspected.size(), 1u);
}

// A burst goes into the view in slices, and between two slices the thread's timers get their turn:
// the window's timers, repaints and input wait for one slice at most, never for a chain of them.
TEST_F(LogTerminalViewTest, BurstSlicesLeaveTheTimersTheirTurnBetweenThem) {
    // Large enough that one step cannot take it all, unlike the 200 records of the test above.
    constexpr int kRecords = 20000;
    for (int i = 0; i < kRecords; ++i)
        Append(*Table, mTerminal, QByteArray::number(i));
    int steps = 0, stepsSinceTick = 0, mostStepsBetweenTicks = 0;
    // The scroll signal serves as the step counter. Two slices without a tick between them would
    // bring stepsSinceTick to 2, and the maximum keeps that value even after a later tick sets the
    // counter back to 0.
    QObject::connect(View.get(), &TLogTerminal::ScrollToLastRow, [&] {
        ++steps;
        mostStepsBetweenTicks = std::max(mostStepsBetweenTicks, ++stepsSinceTick);
    });
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { stepsSinceTick = 0; });
    // Started before the first step, so the tick is already pending when the event loop first
    // runs. The slice taken directly by Execute counts as 1, and a second slice ahead of the tick
    // would show up as 2.
    tick.start();
    View->Execute();
    QElapsedTimer t;
    t.start();
    // The 20 second limit makes a view that stops advancing fail the checks below instead of
    // hanging the run.
    while (View->ViewIndexLog() < kRecords && t.elapsed() < 20000)
        QCoreApplication::processEvents();
    EXPECT_EQ(View->ViewIndexLog(), kRecords);
    EXPECT_EQ(View->Model()->rowCount(), kRecords);
    EXPECT_GT(steps, 2); // the burst was sliced
    EXPECT_EQ(mostStepsBetweenTicks, 1);
}

TEST_F(LogTerminalViewTest, BlokSkipsStepsUntilCleared) {
    Append(*Table, mTerminal, "a");
    View->Blok = true;
    View->Execute();
    // The blocked step leaves the record waiting in the table; the step after the flag is cleared
    // picks it up.
    EXPECT_EQ(View->ViewIndexLog(), 0);
    View->Blok = false;
    View->Execute();
    EXPECT_EQ(View->ViewIndexLog(), 1);
}

TEST_F(LogTerminalViewTest, DisplayOffSignalsOnceThenBatchAdds) {
    View->SetDataDisplaying(false);
    EXPECT_FALSE(CurrentProject->ViewDataTerm.ViewData);
    EXPECT_EQ(View->PanelState(), TLogTerminal::psDisplayOff);
    EXPECT_EQ(TLogTerminal::PanelColor(View->PanelState()), QColor(0xFF, 0xE2, 0x8C));
    int changes = 0;
    // Connected after the display was switched off, so that change is not in the count.
    QObject::connect(View.get(), &TLogTerminal::PanelStateChanged, [&] { ++changes; });
    View->Execute();
    EXPECT_EQ(changes, 0); // nothing waiting yet
    Append(*Table, mKROSYS, QByteArray::fromHex("0100020334120000"), false);
    View->Execute();
    // The second step finds the same record still waiting and must not signal again.
    View->Execute();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(TLogTerminal::PanelColor(View->PanelState()), QColor(0xFD, 0x77, 0x8E));
    EXPECT_EQ(View->ViewIndexLog(), 0);

    // With the system request above this makes 1 + 4999 = 5000 records, which is still within the
    // limit; the next one makes 5001 and asks for the wait window.
    for (int i = 0; i < 4999; ++i)
        Append(*Table, mSPItest, "x");
    EXPECT_FALSE(View->WaitWindowNeeded()); // exactly 5,000 waiting
    Append(*Table, mSPItest, "y");
    EXPECT_TRUE(View->WaitWindowNeeded());

    CurrentProject->Terminal.Inspector.LastData = 2; // "Tx": the batch leaves the inspector alone
    // Switching the display on adds all waiting records within this call, with no Execute needed.
    View->SetDataDisplaying(true);
    EXPECT_EQ(View->ViewIndexLog(), 5001);
    EXPECT_EQ(View->Model()->rowCount(), 5001);
    EXPECT_TRUE(Inspected.empty());
    // About one progress signal for each percent of the 5001 records, not one per record; the
    // range leaves room for rounding.
    EXPECT_GE(Progress, 95);
    EXPECT_LE(Progress, 101);
    // The batch gives system requests no background of their own.
    EXPECT_FALSE(View->Model()->data(View->Model()->index(0), Qt::BackgroundRole).isValid());
    EXPECT_EQ(View->PanelState(), TLogTerminal::psDisplayOn);
    EXPECT_EQ(TLogTerminal::PanelColor(View->PanelState()), QColor(0xD5, 0xDC, 0xE8));
}

// A project loaded with display off (or on) sets the panel's state at the next step, as the check
// box would: records arriving then turn it to "waiting".
TEST_F(LogTerminalViewTest, PanelStateFollowsTheProjectsDisplaySetting) {
    std::vector<TLogTerminal::TPanelState> states;
    QObject::connect(View.get(), &TLogTerminal::PanelStateChanged,
                     [&](TLogTerminal::TPanelState s) { states.push_back(s); });
    // Written straight into the project, as a load does, and not through SetDataDisplaying, so the
    // view can learn of it just at its next step.
    CurrentProject->ViewDataTerm.ViewData = false;
    View->Execute();
    Append(*Table, mTerminal, "a");
    View->Execute();
    CurrentProject->ViewDataTerm.ViewData = true;
    View->Execute();
    // A step with an unchanged state adds no signal: four steps give three states.
    View->Execute();
    EXPECT_EQ(states,
              (std::vector<TLogTerminal::TPanelState>{
                  TLogTerminal::psDisplayOff, TLogTerminal::psRecordsWaiting, TLogTerminal::psDisplayOn}));
    EXPECT_EQ(View->ViewIndexLog(), 1);
}

TEST_F(LogTerminalViewTest, EmptyBatchAndClear) {
    CurrentProject->Terminal.Inspector.LastData = 1;
    // Nothing is waiting, so this batch has no record to give the inspector.
    View->SetDataDisplaying(true);
    EXPECT_TRUE(Inspected.empty());
    Append(*Table, mTerminal, "a");
    View->SetDataDisplaying(false);
    View->SetDataDisplaying(true);
    // With this setting the batch does call the inspector, with index 0 for its one record.
    EXPECT_EQ(Inspected, std::vector<int>{0});

    int cleared = 0;
    QObject::connect(View.get(), &TLogTerminal::ClearPacketInspector, [&] { ++cleared; });
    // Any mode other than mNo, so that the reset done by Clear can be seen.
    CurrentProject->Terminal.LogTerminalMode = mKROTest;
    View->Clear();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(View->ViewIndexLog(), 0);
    EXPECT_EQ(View->Model()->rowCount(), 0);
    EXPECT_EQ(Table->Count(), 0);
    EXPECT_EQ(CurrentProject->Terminal.LogTerminalMode, mNo);
    Append(*Table, mTerminal, "b");
    View->Execute();
    // Clear empties the table as well as the view, so line numbers start again at 1.
    EXPECT_EQ(Table->Record(0).Line, 1);
    EXPECT_EQ(View->Model()->rowCount(), 1);
}

// Opening another project empties the program's terminal log by the load's own step: its view must
// lose the old rows with it, or the new project's packets stay hidden until they outnumber them.
TEST_F(LogTerminalViewTest, ProjectLoadEmptiesTheViewOfTheProgramsLog) {
    TLogTerminalTable& program = LogTerminal();
    // This table is shared by the whole test program, so records of other tests are removed first,
    // and the last line leaves it empty for the next.
    program.Clear();
    TLogTerminal view(program);
    int cleared = 0;
    QObject::connect(&view, &TLogTerminal::ClearPacketInspector, [&] { ++cleared; });
    for (int i = 0; i < 5; ++i)
        Append(program, mTerminal, QByteArray::number(i));
    view.Execute();
    ASSERT_EQ(view.Model()->rowCount(), 5);

    // Nothing calls the view here: its rows must go as a result of the table being emptied by the
    // load step, before another Execute.
    RunProjectOpenedSteps();
    EXPECT_EQ(view.ViewIndexLog(), 0);
    EXPECT_EQ(view.Model()->rowCount(), 0);
    EXPECT_EQ(cleared, 1); // the inspector and the occupancy bar follow this signal
    Append(program, mTerminal, "new");
    view.Execute();
    ASSERT_EQ(view.Model()->rowCount(), 1);
    EXPECT_EQ(view.Model()->data(view.Model()->index(0)).toString(), QStringLiteral("new"));
    program.Clear();
}

TEST(DecodeTerminalText, EscapesWithNumbersOn) {
    // A dollar sign takes two hex digits and a hash three decimal digits: $41 is 65, "A", and #066
    // is 66, "B".
    EXPECT_EQ(DecodeTerminalText(QStringLiteral("A$41#066"), true), QStringLiteral("AAB"));
    EXPECT_EQ(DecodeTerminalText(QStringLiteral("$ff"), true), QString(QChar(0xFF)));
    // A decimal value above 255 keeps its low byte: 300 - 256 = 44.
    EXPECT_EQ(DecodeTerminalText(QStringLiteral("#300"), true), QString(QChar(44)));
    EXPECT_EQ(DecodeTerminalText(QStringLiteral("$4"), true), QStringLiteral("$4")); // cut short
    EXPECT_EQ(DecodeTerminalText(QStringLiteral("$zz#12"), true), QStringLiteral("$zz#12"));
    // With the switch off the text comes back as it was.
    EXPECT_EQ(DecodeTerminalText(QStringLiteral("A$41#066"), false), QStringLiteral("A$41#066"));
}

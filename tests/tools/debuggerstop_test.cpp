// The debugger against the simulated module standing at a breakpoint (status 130).
#include "device/devicefixture.h"
#include "tools/debuggerstophost.h"

#include "common/messagesink.h"
#include "device/checkusb.h"
#include "device/moduleidentify.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/debugger/debugger.h"
#include "tools/debugger/debuggerviews.h"

namespace {

class TLabelViews : public TDebuggerViews {
public:
    QString Label;
    void SetDebugLabel(const QString& text, bool) override { Label = text; }
};

constexpr uint16_t kStopAddress = 0x0345;
constexpr uint8_t kDebugID = 7;

class DebuggerStop : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        CreateCurrentProject();
        if (SetupIDE.TypeModule.isEmpty())
            SetupIDE.LoadHWDefinition();
        OpenQuietly();
        SetMessageHandler([this](const TMessageRequest& r) {
            Boxes << r.Text;
            return 1;
        });
        OutputLogs().LogOut.Clear();
        Debugger = std::make_unique<TDebugger>(*CurrentProject, Views);
        Host.D = Debugger.get();
        Debugger->SendSkip = [this] { HandleSkip(*Device, Host); };
        StopAtBreakpoint();
        Debugger->SetupDebugBuffers(true);
    }
    void TearDown() override {
        SetMessageHandler(nullptr);
        Debugger.reset();
        Device.reset();
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    SimModule& Sim() { return Programmer->Module(); }

    // A newer module (OS 3.06) stopped at kStopAddress with a RAM pattern, and a project for it with
    // a breakpoint there.
    void StopAtBreakpoint() {
        SelectNewerModule(*CurrentProject);
        Ram = StopSimulatedModule(Sim(), kStopAddress, kDebugID, 7);
        TBreakpoint b;
        b.ID = 0;
        b.Address = kStopAddress;
        b.ReadData = true;
        b.CLineNum = 12;
        TBreakpoint other = b;
        other.ID = 1;
        other.Address = 0x0400;
        CurrentProject->Breakpoints = {{0, b}, {1, other}};
        Debugger->Breakpoints.TableBuilt();
    }
    void Check() { CheckUSB(*Device, Host); }
    uint8_t RamAt(int bank, int offset) const { return uint8_t(Ram[SimModule::DebugRamIndex(bank * 0x80 + offset)]); }
    TLabelViews Views;
    TDebuggerCheckHost Host;
    std::unique_ptr<TDebugger> Debugger;
    QByteArray Ram;
    QStringList Boxes;
};

TEST_F(DebuggerStop, StopCountsTheHitAndShowsTheModulesMemory) {
    TReg status;
    status.Name = QStringLiteral("counter");
    status.Buffer = 9 + 4;
    status.AdrBuf = 0x30;
    status.Addr = 0x230;
    status.Size = 1;
    Debugger->Watches.AddWatch(1, status, APP, CurrentProject->WatchPreTypeView);
    Debugger->Watches.BuildWatchTree(1, false);
    Debugger->Watches.ResetWatchValues(1);

    Check();
    ASSERT_TRUE(CurrentProject->FDebug);
    EXPECT_EQ(Device->DebugAddr, kStopAddress);
    EXPECT_EQ(Views.Label, QStringLiteral("BP: 7"));
    EXPECT_EQ(Debugger->Breakpoints.CurrentBreakpointRow, 1);
    EXPECT_EQ(CurrentProject->Breakpoints[0].PassCount, 1u);
    ASSERT_EQ(CurrentProject->TraceBreakpoint.size(), 1u);
    EXPECT_EQ(CurrentProject->TraceBreakpoint[0].DataWatch, 255);
    EXPECT_TRUE(Debugger->Skipping()); // the user lets it run on

    // The grids show the module's RAM: bank 4 and the user RAM window.
    const TBufferGrid& bank4 = Debugger->Buffers.Grids[13];
    for (int k = 0x0C; k < 0x70; ++k)
        ASSERT_EQ(bank4.Cell(k % 16 + 1, k / 16 + 1).toInt(nullptr, 16), RamAt(4, k)) << k;
    EXPECT_EQ(Debugger->Buffers.Grids[8].Cell(1, 1).toInt(nullptr, 16), RamAt(11, 0x40));
    // The watch shows its byte, red as it changed since the reset.
    const TWatchRow& row = Debugger->Watches.Grids[1].Rows[0];
    EXPECT_EQ(CellPlainText(row.Cells[3]),
              QStringLiteral("0x") + QString::number(RamAt(4, 0x30), 16).toUpper().rightJustified(2, u'0'));
    EXPECT_TRUE(row.Cells[3].contains(QStringLiteral("#D20000")));

    // Skip: the module runs on with the INFO and COM buffers it gave.
    Debugger->ActionStartDebugExecute();
    EXPECT_FALSE(CurrentProject->FDebug);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    EXPECT_EQ(Debugger->Breakpoints.CurrentBreakpointRow, -1);
    EXPECT_TRUE(Host.Logs.contains(QStringLiteral("Command: Skip Breakpoint 7")));

    // The next stop with the same RAM turns the watch black.
    Sim().SetDebugRam(Ram, 0x03A0);
    Sim().SetMode(SimModule::Mode::Debug);
    Check();
    Check(); // the status seen again changes nothing
    EXPECT_EQ(CurrentProject->Breakpoints[0].PassCount, 2u);
    EXPECT_FALSE(Debugger->Watches.Grids[1].Rows[0].Cells[3].contains(QStringLiteral("#D20000")));
}

TEST_F(DebuggerStop, AutoSkipModes) {
    Check();
    ASSERT_TRUE(CurrentProject->FDebug);
    // Switching auto skip on while the module stands at a breakpoint lets it run on at once.
    Debugger->ActionAutoSkipBreakExecute();
    EXPECT_FALSE(CurrentProject->FDebug);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    EXPECT_TRUE(OutputLogs().LogOut.Lines().last().contains(QStringLiteral("Command: Auto Skip BP With Data Reading")));
    EXPECT_TRUE(Debugger->StopAutoSkipEnabled());

    // The other mode switches this one off.
    Debugger->ActionAutoSkipOutBreakExecute();
    EXPECT_TRUE(CurrentProject->FAutoSkipOutBreak);
    EXPECT_FALSE(CurrentProject->FAutoSkipBreak);

    // With a breakpoint table the breakpoints' own settings decide: the mode ends at the next stop,
    // and this breakpoint stops.
    Sim().SetDebugRam(Ram, 0x03A0);
    Sim().SetMode(SimModule::Mode::Debug);
    Check();
    EXPECT_FALSE(CurrentProject->FAutoSkipOutBreak);
    EXPECT_TRUE(CurrentProject->FDebug);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Debug);
    EXPECT_EQ(CurrentProject->Breakpoints[0].PassCount, 2u);

    // Without a table the mode goes on: the stop is passed over without reading the buffers.
    Debugger->ActionStartDebugExecute();
    Debugger->Breakpoints.ClearBreakpoints();
    Debugger->ActionAutoSkipOutBreakExecute();
    Sim().SetDebugRam(Ram, 0x03A0);
    Sim().SetMode(SimModule::Mode::Debug);
    Check();
    EXPECT_TRUE(CurrentProject->FAutoSkipOutBreak);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    EXPECT_TRUE(Host.Logs.contains(QStringLiteral("Command: Auto Skip Breakpoint 7 - no Debug data read")));

    // Stop Auto Skip with nothing to stop logs nothing.
    Debugger->ClearAutoSkip();
    EXPECT_FALSE(CurrentProject->FAutoSkipOutBreak);
    const qsizetype lines = OutputLogs().LogOut.Lines().size();
    Debugger->ActionAutoSkipStopExecute();
    EXPECT_EQ(OutputLogs().LogOut.Lines().size(), lines);
}

TEST_F(DebuggerStop, BreakpointWithAHitConditionIsPassedOver) {
    CurrentProject->Breakpoints[0].HitCountMode = hitEqual;
    CurrentProject->Breakpoints[0].HitCount = 2;
    Check();
    EXPECT_FALSE(CurrentProject->FDebug);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    Sim().SetDebugRam(Ram, 0x03A0);
    Sim().SetMode(SimModule::Mode::Debug);
    Check();
    EXPECT_TRUE(CurrentProject->FDebug); // the second hit stops
    EXPECT_EQ(CurrentProject->TraceBreakpoint.size(), 2u);
}

TEST_F(DebuggerStop, StopThatTheListDoesNotHoldIsReported) {
    CurrentProject->Breakpoints[0].Address = 0x0500;
    CurrentProject->FAutoSkipBreak = true;
    Check();
    EXPECT_TRUE(Boxes.contains(
        QStringLiteral("Application debugged in TR Module does not match the breakpoint list.\rCan not be debugged.")));
    EXPECT_FALSE(CurrentProject->FAutoSkipBreak); // OS 3.06 reports addresses: auto skip stops
    EXPECT_TRUE(CurrentProject->FStopSkipBreakPoint);
}

// A module whose OS reports no stop address still names its breakpoint, also when the stop is
// passed over without reading the module's data.
TEST_F(DebuggerStop, ModuleBeforeOS304NamesItsBreakpoint) {
    Sim().SetIdentification(QByteArray::fromHex("1122334433240809"));
    CurrentProject->FAutoSkipOutBreak = true;
    Check();
    EXPECT_EQ(ModuleInfo.OS_B, 0x33);
    EXPECT_EQ(Views.Label, QStringLiteral("BP: 7"));
    EXPECT_TRUE(Host.Logs.contains(QStringLiteral("Command: Auto Skip Breakpoint 7 - no Debug data read")))
        << Host.Logs.join('\n').toStdString();
    EXPECT_EQ(CurrentProject->Breakpoints[0].PassCount, 0u); // no address: no hit counted
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

// The module leaving its stop by itself (a reset, its power) ends the debug state before the
// commands follow it: Check Mode is available again.
TEST_F(DebuggerStop, ModuleLeavingTheStopEndsTheDebugStateFirst) {
    struct TFlagViews : TDebuggerViews {
        TProject* P = nullptr;
        bool DebugSeen = false;
        void DebugActionsChanged() override { DebugSeen = P->FDebug; }
    } views;
    views.P = CurrentProject;
    TDebugger debugger(*CurrentProject, views);
    Host.D = &debugger;
    debugger.Breakpoints.TableBuilt();
    debugger.SetupDebugBuffers(true);
    Check();
    ASSERT_TRUE(CurrentProject->FDebug);
    ASSERT_TRUE(views.DebugSeen);
    Sim().SetMode(SimModule::Mode::Communication);
    Check();
    EXPECT_FALSE(CurrentProject->FDebug);
    EXPECT_FALSE(views.DebugSeen);
    EXPECT_EQ(debugger.Breakpoints.CurrentBreakpointRow, -1);
    Host.D = Debugger.get();
}

TEST_F(DebuggerStop, ExitAndResetClearTheDebugState) {
    Check();
    ASSERT_TRUE(CurrentProject->FDebug);
    Debugger->ExitDebugState();
    EXPECT_FALSE(CurrentProject->FDebug);
    EXPECT_EQ(Views.Label, QStringLiteral("BP: "));
    // A reset that keeps the trace adds a restart row; one that clears it empties it.
    Debugger->SetupDebugBuffers(false);
    ASSERT_EQ(CurrentProject->TraceBreakpoint.size(), 2u);
    EXPECT_EQ(CurrentProject->TraceBreakpoint[1].Breakpoint, -1);
    EXPECT_EQ(CurrentProject->Breakpoints[0].PassCount, 0u);
    EXPECT_EQ(Debugger->Buffers.Grids[13].Cell(1, 1), QStringLiteral("00"));
    Debugger->SetupDebugBuffers(true);
    EXPECT_TRUE(CurrentProject->TraceBreakpoint.empty());
}

} // namespace

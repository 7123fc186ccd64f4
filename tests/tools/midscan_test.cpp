// The service mode's MID scan against the simulated service tool and the modules in its reach.
#include "ide/programming/programmingfixture.h"

#include "device/ksmsession.h"
#include "network/meshkro.h"
#include "network/midscanlist.h"
#include "sim/simservicetool.h"
#include "tools/servicetool/midscan.h"
#include "tools/servicetool/servicemode.h"
#include "tools/servicetool/servicetoolcommands.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

// The window parts the scan changes, as calls in order.
class TScanHost : public TServiceModeHost {
public:
    QStringList Calls;
    void SetActionEnabled(const QString& a, bool e) override { Calls << a + QStringLiteral(" %1").arg(e); }
    void ClearDeviceInfo() override { Calls << QStringLiteral("ClearInfo"); }
    void ShowScanPanel() override { Calls << QStringLiteral("ScanPanel"); }
    void MarkConnectedMID() override { Calls << QStringLiteral("MarkMID"); }
    void SetKSMActive(bool a) override {
        Calls << QStringLiteral("KSMActive %1").arg(a);
        if (Device)
            Device->SetKSM(a);
    }
    TmyUSBDevice* Device = nullptr;
};

// The log rows reach the MID list as they do in the window.
class TListHost : public TKSMHost {
public:
    TMIDScanList List;
    void KSMLogRowAdded(const QString& mid) override {
        AddScannedMID(List, CurrentProject->RAKT.KSM.LogData, mid, false);
    }
};

class MIDScanTest : public ProgrammingFixture {
protected:
    void RegisterMoreHandlers() override { RegisterKSMHandlers(*Device, &ListHost); }
    void SetUp() override {
        ProgrammingFixture::SetUp();
        Device->SetKROExchange(&MeshKRO);
        Tool = std::make_unique<SimServiceTool>(Sim());
        Tool->ScanModules = {{0x8100A1B2}, {0x81001234, 0x42, 0x24, 0x0911}, {0x8100A1B2}};
        TProject& p = *CurrentProject;
        p.RAKT.Active = true;
        p.RAKT.Version = 20;
        p.RAKT.Mode = 2;
        p.RAKT.KSM.Version = 20;
        p.RAKT.KSM.SelectHiPacket = true;
        p.RAKT.KSM.LogData.clear();
        p.Terminal.KROVersion = 0x0302;
        Sim().SetMode(SimModule::Mode::Programming);
        Idle();
        Host.Device = Device.get();
        Tools = std::make_unique<TServiceToolCommands>(*Device, *Commands, Host2, ToolHost);
        Scan = std::make_unique<TMIDScan>(*Device, *Commands, Tools.get(), Host);
        Session = std::make_unique<TServiceMode>(*Device, *Commands, Tools.get(), Host);
        Session->EndScan = [this] { Scan->StopAndWait(); };
        MeshKRO.Abort = false;
    }
    void TearDown() override {
        Session.reset();
        Scan.reset();
        Tools.reset();
        Device->SetKSM(false);
        ProgrammingFixture::TearDown();
    }
    // Runs the scan until `stop` holds (checked while the scan serves the window's events), then
    // presses Stop.
    void ScanUntil(
        const std::function<bool()>& stop, std::function<void()> press = [] { MeshKRO.Abort = true; }) {
        QTimer poll;
        QElapsedTimer t;
        t.start();
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (stop() || t.elapsed() > 10000) {
                poll.stop();
                press();
            }
        });
        poll.start();
        Scan->ActionKSMScannerExecute();
    }
    const std::vector<TLogKSMData>& Log() const { return CurrentProject->RAKT.KSM.LogData; }

    TServiceToolHost ToolHost;
    TScanHost Host;
    TListHost ListHost;
    std::unique_ptr<SimServiceTool> Tool;
    std::unique_ptr<TServiceToolCommands> Tools;
    std::unique_ptr<TMIDScan> Scan;
    std::unique_ptr<TServiceMode> Session;
};

TEST_F(MIDScanTest, EveryAnnouncementIsLoggedAndCountedUntilStop) {
    Tool->ScanCount = 7;
    ScanUntil([this] { return Log().size() >= 7; });
    EXPECT_FALSE(Scan->Running());
    ASSERT_EQ(Log().size(), 7u);
    // The scan's listening request: kind 0, the MID 1 the scan announces.
    ASSERT_FALSE(Tool->Requests().empty());
    EXPECT_EQ(Tool->Requests().front().toHex(), "eeee0000010000000200");
    EXPECT_EQ(Tool->ScanRequests(), 1); // one command until Stop
    EXPECT_EQ(Tool->Mode(), 2);
    // The rows: MID, OS, build, module type from the announcement.
    const TModuleInfo& second = Log()[1].ModuleInfo;
    EXPECT_EQ(second.ID, "81001234");
    EXPECT_EQ(second.OS_Build, "0911");
    EXPECT_EQ(second.OS_B, 0x42);
    EXPECT_EQ(Log()[0].Line, 1);
    EXPECT_EQ(Log()[6].Line, 7);
    // The list: two modules, counted 5 and 2 (announcements 1, 3, 4, 6, 7 and 2, 5).
    const TMIDScanList& list = ListHost.List;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.MID(0), "8100A1B2");
    EXPECT_EQ(list.Sightings(0), 5);
    EXPECT_EQ(list.MID(1), "81001234");
    EXPECT_EQ(list.Sightings(1), 2);
    // The window: the scanner command off during the scan and on again after it.
    const QStringList scanner = Host.Calls.filter("ActionKSMScanner");
    EXPECT_EQ(scanner.join(u','), "ActionKSMScanner 0,ActionKSMScanner 1");
    EXPECT_TRUE(Host.Calls.contains("ClearInfo"));
    EXPECT_TRUE(Host.Calls.contains("ScanPanel"));
    EXPECT_FALSE(Device->Manual());
    const QStringList out = OutputLines();
    EXPECT_TRUE(out.contains("KRO Service Mode: KSM connect"));
    EXPECT_TRUE(out.filter("Command: Set RAKT - KRO Service Mode [Band: ").size() == 1);
    // The scan announced MID 1 to the tool.
    EXPECT_EQ(Device->FKSM.MID, 1u);
}

TEST_F(MIDScanTest, AnnouncementsThatFailTheirChecksAreUnknownModules) {
    Tool->ScanModules = {{0x8100A1B2, 0x41, 0x24, 0x08B8, false}, {0x81001234}, {0x8100A1B2, 0x3F}};
    Tool->ScanCount = 3;
    ScanUntil([this] { return Log().size() >= 3; });
    ASSERT_EQ(Log().size(), 3u);
    // A broken check and an OS below 0x40 both make an unknown module without module data.
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Log()[size_t(i)].ModuleInfo.ID, "unknown ");
        EXPECT_TRUE(Log()[size_t(i)].ModuleInfo.OS.isEmpty());
        EXPECT_TRUE(Log()[size_t(i)].ModuleInfo.OS_Build.isEmpty());
    }
    EXPECT_EQ(Log()[1].ModuleInfo.ID, "81001234");
    const TMIDScanList& list = ListHost.List;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.MID(0), "unknown ");
    EXPECT_EQ(list.Sightings(0), 2);
    // The log's texts: no module type for an unknown module.
    EXPECT_EQ(MIDScanLogText(Log()[0], 4, {}), "<html><P align=\"center\">");
    EXPECT_EQ(MIDScanLogText(Log()[0], 3, {}), "<html><P align=\"center\">unknown ");
}

TEST_F(MIDScanTest, AnOldToolScansWithItsScrambledAnnouncements) {
    CurrentProject->RAKT.Version = 19;
    Tool->OldTool = true;
    Device->FKSM.VID = 0x1234;
    Tool->ScanCount = 2;
    ScanUntil([this] { return Log().size() >= 2; });
    ASSERT_EQ(Log().size(), 2u);
    ASSERT_FALSE(Tool->Requests().empty());
    // Kind 2 with VID and USEC.
    EXPECT_EQ(Tool->Requests().front().toHex(), "eeeeee000234123a7c010000000200");
    EXPECT_EQ(Log()[0].ModuleInfo.ID, "8100A1B2");
    EXPECT_EQ(Log()[1].ModuleInfo.ID, "81001234");
}

// Connect while the scan runs (the list's Connect): the scan command ends first, the session starts
// and the scan does not start again; its command stays off while the session runs.
TEST_F(MIDScanTest, ConnectEndsTheScanFirst) {
    Tool->ScanCount = 200;
    bool connected = false;
    ScanUntil([this] { return Log().size() >= 2; },
              [&] {
                  Device->FKSM.MID = Tool->MID;
                  MeshKRO.Abort = true;
                  Session->ActionKSMConnectExecute();
                  connected = Session->Active();
              });
    EXPECT_TRUE(connected);
    EXPECT_TRUE(Session->Active());
    EXPECT_FALSE(Scan->Running());
    EXPECT_EQ(Tool->ScanRequests(), 1);
    EXPECT_FALSE(Tool->Scanning());
    EXPECT_EQ(Host.Calls.filter("ActionKSMScanner").join(u','), "ActionKSMScanner 0");
    EXPECT_TRUE(Host.Calls.contains("KSMActive 1"));
    // The connected module's announcement is the log's last row, marked by Connect.
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back().ModuleInfo.ID, QString::asprintf("%08X", Tool->MID));
}

TEST(MIDEntry, TextIsNormalizedWhenLeft) {
    const struct {
        const char* Text;
        const char* Shown;
        uint32_t MID;
    } cases[] = {
        {"a", "0000000A", 0xA},
        {"81024a87", "81024A87", 0x81024A87},
        {"", "First available", 0},
        {"0", "First available", 0},
        {"00000000", "First available", 0},
        {"xyz", "First available", 0},
        {"First available", "First available", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        uint32_t mid = 77;
        EXPECT_EQ(NormalizeMIDEntry(QString::fromLatin1(c.Text), mid), QString::fromLatin1(c.Shown));
        EXPECT_EQ(mid, c.MID);
    }
}

TEST(MIDEntry, HistoryKeepsTwentyEntriesTheLatestFirst) {
    QStringList items{"First available"};
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(PutMIDInHistory(items, QString::asprintf("810000%02X", i)));
    ASSERT_EQ(items.size(), 20);
    EXPECT_EQ(items[0], "First available");
    EXPECT_EQ(items[1], "81000018");  // the last copied
    EXPECT_EQ(items[19], "81000006"); // the 19th most recent
    // A MID already listed moves to position 1; the list keeps its size.
    EXPECT_TRUE(PutMIDInHistory(items, "81000010"));
    EXPECT_EQ(items[1], "81000010");
    EXPECT_EQ(items[2], "81000018");
    EXPECT_EQ(items.size(), 20);
    EXPECT_EQ(items.count("81000010"), 1);
    EXPECT_FALSE(PutMIDInHistory(items, "81000010")); // already first
}

} // namespace

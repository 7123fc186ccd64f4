// The programmer pulled out at every transfer of one network batch, on the virtual clock: wherever
// the loss falls (the coordinator check, the parameters read, a node's request as it goes out, while
// its confirmation or response is awaited, as its data are read), the batch fails with the loss
// told once, no node is taken for inaccessible, no step is reported done, the views are not
// refreshed as after a batch that ran to its end and the status bar's progress bar goes.
#include "uploadfixture.h"

#include "network/batchoperations.h"
#include "network/networkdevice.h"

#include <memory>

namespace {

// The window as the batch leaves it: the refreshes of the table and the map, and the steps reported
// done.
class TSweepHost : public TProgressRecordingHost {
public:
    int Refreshes = 0;
    QStringList Done;
    // Panel 6 holds the operation's progress bar.
    bool Bar = false;
    void FillTable() override { ++Refreshes; }
    void DrawNetwork() override { ++Refreshes; }
    void SetStatusPanelProgress(int, int) override { Bar = true; }
    void SetStatusPanelText(const QString& html) override {
        TProgressRecordingHost::SetStatusPanelText(html);
        Bar = false;
    }
    void EndStatusPanelProgress() override { Bar = false; }
    void SetStepState(int step, int image, const QString& text, bool highlight) override {
        TProgressRecordingHost::SetStepState(step, image, text, highlight);
        if (image == 68)
            Done << text;
    }
};

// One batch on a mesh of its own, the programmer pulled out before the transfer `at` of the batch
// (counted from the batch's first; -1: never).
class TSweepRun : public UploadFixture {
public:
    void TestBody() override {}
    struct TOutcome {
        bool Ok = false;
        int Transfers = 0; // the transfers the batch made
        QStringList Errors, Others, Done, Inaccessible;
        int Refreshes = 0;
        bool Bar = false; // the progress bar left in panel 6
    };
    TOutcome Batch(void (*choose)(TUpdateMap&), int at) {
        SetUp();
        SetNetworkHost(&Window);
        Device->SetDeviceInterface(iUSB);
        // Each node with a user peripheral and standard ones, the coordinator with remote bonds:
        // every reading of the walk is asked for.
        for (int a = 1; a <= 3; ++a) {
            Services.SetPeripherals(uint8_t(a), {{0x20, 0, 1, 0, 0}, {0x4B, 0, 1, 0, 0}, {0x71, 0, 1, 0, 0}});
            QByteArray config(32, '\0');
            config[5] = char(0x21);
            Services.SetConfiguration(uint8_t(a), config, 0xC3, 0x02);
        }
        Services.SetValue(0, 0x80);
        Services.SetValue(2, 0x80);
        Mesh.SetServices(&Services);
        LoadMesh(3);
        CurrentProject->ORVNETMap.UpdateMap = TUpdateMap{};
        choose(CurrentProject->ORVNETMap.UpdateMap);
        Messages.Messages.clear();
        Window.Refreshes = 0;
        Window.Done.clear();
        const int first = Programmer->TransferCount();
        if (at >= 0)
            Programmer->Faults().AtTransfer(first + at, SimFault{SimFault::Disconnect, 0});
        TBatchInput input;
        TOutcome o;
        o.Ok = ActionNetworkPerformExecute(input);
        o.Transfers = Programmer->TransferCount() - first;
        for (const TMessageRequest& m : Messages.Messages)
            (m.TitleMsg == mtError ? o.Errors : o.Others) << m.Text;
        o.Done = Window.Done;
        o.Refreshes = Window.Refreshes;
        o.Bar = Window.Bar;
        for (auto it = MeshKRO.Nodes.cbegin(); it != MeshKRO.Nodes.cend(); ++it)
            if (!it->Accessible && it->StateAccessible == vsLast)
                o.Inaccessible << QString::number(it.key());
        SetNetworkHost(nullptr);
        TearDown();
        return o;
    }

private:
    TSweepHost Window;
};

void Sweep(void (*choose)(TUpdateMap&), const char* done) {
    const TSweepRun::TOutcome clean = std::make_unique<TSweepRun>()->Batch(choose, -1);
    ASSERT_TRUE(clean.Ok) << clean.Errors.join('|').toStdString();
    ASSERT_TRUE(clean.Inaccessible.isEmpty());
    ASSERT_GT(clean.Refreshes, 0);
    ASSERT_FALSE(clean.Bar);
    ASSERT_TRUE(clean.Done.join('|').contains(QLatin1String(done)));
    const QStringList lost{QStringLiteral("Coordinator disconnected."), DeviceLostText()};
    for (int at = 0; at < clean.Transfers; ++at) {
        SCOPED_TRACE("programmer pulled out at transfer " + std::to_string(at) + " of " +
                     std::to_string(clean.Transfers));
        const TSweepRun::TOutcome o = std::make_unique<TSweepRun>()->Batch(choose, at);
        EXPECT_FALSE(o.Ok);
        // The other boxes, and how far the batch went, tell where a failure that said nothing stood.
        ASSERT_EQ(o.Errors.size(), 1) << o.Errors.join('|').toStdString() << "; other boxes: "
                                      << o.Others.join('|').toStdString() << "; transfers " << o.Transfers;
        EXPECT_TRUE(lost.contains(o.Errors.first())) << o.Errors.first().toStdString();
        EXPECT_TRUE(o.Others.isEmpty()) << o.Others.join('|').toStdString();
        EXPECT_TRUE(o.Inaccessible.isEmpty()) << o.Inaccessible.join(' ').toStdString();
        EXPECT_TRUE(o.Done.isEmpty()) << o.Done.join('|').toStdString();
        EXPECT_EQ(o.Refreshes, 0);
        EXPECT_FALSE(o.Bar);
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(FaultRoadSweep, PollNodesFailsWhereverTheProgrammerIsPulledOut) {
    Sweep([](TUpdateMap& u) { u.OS = true; }, "Nodes Polling");
}

TEST(FaultRoadSweep, EnumerateFailsWhereverTheProgrammerIsPulledOut) {
    Sweep([](TUpdateMap& u) { u.Enumeration = true; }, "Nodes Enumeration");
}

} // namespace

/*
 * Runs the device commands and the coordinator's parameter reads against a simulated mesh, and
 * checks the exact requests sent as well as the state they leave in the shared MeshKRO and
 * CurrentProject. The fixture attaches the simulated services and then builds its mesh. A test
 * sets the target through MeshKRO.NodeAddress and NetHost.Address, calls one function and compares
 * the trace, often counted from a request number noted just before the call.
 */
#include "meshfixture.h"

#include "network/krorequest.h"
#include "network/nodecommands.h"
#include "platform/clock.h"

namespace {

class NodeCommandsTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(10);
    }
};

TEST_F(NodeCommandsTest, DeviceCommandsAddressTheTargetDirectlyOrForwarded) {
    struct Case {
        const char* Name;
        TDeviceCommand Command;
        int Target;
        const char* C;
        const char* Request;
    } cases[] = {
        {"pulse on node 7", TDeviceCommand::LEDPulse, 7, "0", "07 00 06 03 ff ff"},
        {"on, node 7 through 3", TDeviceCommand::LEDOn, 7, "3", "03 00 00 0e ff ff 07 00 06 01 ff ff"},
        {"off on the nested coordinator", TDeviceCommand::LEDOff, 0, "3", "03 00 06 00 ff ff"},
        {"reset all nodes", TDeviceCommand::Reset, 255, "0", "ff 00 02 01 ff ff"},
        {"restart node 2", TDeviceCommand::Restart, 2, "0", "02 00 02 08 ff ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NetHost.Address = QString::fromLatin1(c.C);
        MeshKRO.NodeAddress = c.Target;
        // Noted before the command so that Trace(from) leaves out the requests of earlier cases
        // and of the mesh's setup.
        const size_t from = RequestCount();
        const int64_t t0 = Clock().NowMs();
        // When the window served its events after the command's request was answered.
        QList<int64_t> served;
        // The callback refers to locals of this pass, so it has to be cleared again before they go
        // out of scope.
        NetHost.OnProcessEvents = [&] {
            if (Trace(from).contains(QString::fromLatin1(c.Request)))
                served << Clock().NowMs();
        };
        RunDeviceCommand(c.Command);
        NetHost.OnProcessEvents = nullptr;
        const QStringList trace = Trace(from);
        // Stops here on an empty trace, because last() needs at least one entry.
        ASSERT_FALSE(trace.isEmpty());
        EXPECT_EQ(trace.last(), c.Request);
        // With the attached coordinator the check runs (and, but for reset, the state refresh);
        // a nested network's commands go without them.
        EXPECT_EQ(trace.size(), c.C[0] == '0' ? (c.Command == TDeviceCommand::Reset ? 3 : 6) : 1);
        if (c.Command == TDeviceCommand::Reset || c.Command == TDeviceCommand::Restart) {
            EXPECT_GE(Clock().NowMs() - t0, 3000)
                << Texts().join("|").toStdString(); // the module restarts its OS
            // The window stays responsive while it waits.
            ASSERT_FALSE(served.isEmpty());
            // The first event served comes a little after the answer, so the span may fall 100 ms
            // short of the full 3000.
            EXPECT_GE(served.back() - served.front(), 2900);
            for (int i = 1; i < served.size(); ++i)
                EXPECT_LE(served[i] - served[i - 1], 50);
        }
    }
}

TEST_F(NodeCommandsTest, OSReadOfTheCoordinatorUpdatesRecordZero) {
    MeshKRO.NodeAddress = 0;
    ASSERT_TRUE(RunDeviceCommand(TDeviceCommand::OSRead));
    ASSERT_TRUE(MeshKRO.Nodes.contains(0));
    EXPECT_EQ(MeshKRO.Nodes[0].MID, int32_t(0x81234567));
    EXPECT_EQ(MeshKRO.Nodes[0].StateOS, vsLast);
    EXPECT_TRUE(MeshKRO.Nodes[0].Accessible);
}

TEST_F(NodeCommandsTest, ParametersAreReadAndWrittenBack) {
    // The coordinator holds protocol parameters 0x0D and hops 5/7.
    SetKRORequest(0, 0, 0x08, QByteArray(1, '\x0D'));
    MeshKRO.HeaderOffset = 2;
    SendKRORequest();
    SetKRORequest(0, 0, 0x09, QByteArray::fromHex("0507"));
    SendKRORequest();
    const size_t from = RequestCount();
    ASSERT_TRUE(GetKROParams());
    // A reference, so the hop counts checked further down are the ones GetKROHops stores later.
    const TKROParams& p = CurrentProject->ORVNETMap.KROParams;
    // 0x0D is 8 + 4 + 1: the low part gives the value 1 and the two higher bits set the two flags.
    EXPECT_EQ(p.KROValue, 1);
    EXPECT_TRUE(p.IndicateLED);
    EXPECT_TRUE(p.LongTimeslot);
    EXPECT_EQ(CurrentProject->FKROValue, 1);
    // The two setup requests are skipped. The read itself goes out twice, first with zero data,
    // then with the 0d to be restored.
    EXPECT_EQ(Trace(from).mid(2), QStringList({"00 00 00 08 ff ff 00", "00 00 00 08 ff ff 0d"}));
    ASSERT_TRUE(GetKROHops());
    EXPECT_EQ(p.HopsTX, 5);
    EXPECT_EQ(p.HopsRX, 7);
    EXPECT_EQ(Trace().mid(Trace().size() - 2),
              QStringList({"00 00 00 09 ff ff 00 00", "00 00 00 09 ff ff 05 07"}));
    EXPECT_EQ(Mesh.Parameters().left(3), QByteArray::fromHex("0d0507"));
    // Each read leaves its last request's status in the status bar.
    for (bool (*read)() : {&GetKROParams, &GetKROHops, &GetFRCParams}) {
        // A marker text, so that the status left by the previous read cannot satisfy the check.
        Host.Panels[6] = QStringLiteral("before");
        ASSERT_TRUE(read()) << Texts().join("|").toStdString();
        EXPECT_EQ(Host.Panels.value(6), "<> Data send");
    }
}

TEST_F(NodeCommandsTest, AFailedWriteBackTellsTheUserTheValueChanged) {
    // Refuses a 0x09 request whose first data byte is not zero: the read with zeros passes and the
    // write back fails. The size test comes first because r[6] exists only in requests that carry
    // data.
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        if (r.size() > 6 && uint8_t(r[3]) == 0x09 && r[6] != 0)
            a.Code = 1;
        return true;
    });
    EXPECT_FALSE(GetKROHops());
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_TRUE(Texts().last().contains("value has changed")) << Texts().join("|").toStdString();
}

} // namespace

#include "uploadfixture.h"

#include "logs/logterminaltable.h"
#include "logs/terminalfields.h"
#include "network/batchfrc.h"
#include "network/batchoperations.h"
#include "network/networktable.h"

#include <cstring>

namespace {

// The window's refills of the network table and the map: what the table showed then.
class TTableHost : public TProgressRecordingHost {
public:
    int Fills = 0, Draws = 0;
    QMap<int, QString> MIDs;         // column 1 of each node row at the last refill
    QMap<int, int> AccessibleImages; // column 6
    void FillTable() override {
        ++Fills;
        MIDs.clear();
        AccessibleImages.clear();
        const TNetworkTableContext context = CurrentNetworkTableContext();
        for (auto it = MeshKRO.Nodes.cbegin(); it != MeshKRO.Nodes.cend(); ++it) {
            MIDs[it.key()] = NetworkTableCell(*it, 1, context).Text;
            const TNetworkTableCell accessible = NetworkTableCell(*it, 6, context);
            AccessibleImages[it.key()] = accessible.Text == QLatin1String("?") ? -2 : accessible.Image;
        }
    }
    void DrawNetwork() override { ++Draws; }
};

class BatchTest : public UploadFixture {
protected:
    bool Run(const QString& packetText = QString()) {
        TBatchInput input;
        input.KROPacketText = packetText;
        return ActionNetworkPerformExecute(input);
    }
    void Select(void (*choose)(TUpdateMap&)) {
        CurrentProject->ORVNETMap.UpdateMap = TUpdateMap{};
        choose(CurrentProject->ORVNETMap.UpdateMap);
    }
};

TEST_F(BatchTest, NothingSelectedSendsNothing) {
    const size_t before = Coordinator->Requests().size();
    EXPECT_FALSE(Run());
    EXPECT_EQ(Texts(), QStringList({"No selected operations."}));
    EXPECT_EQ(Coordinator->Requests().size(), before);
}

TEST_F(BatchTest, PopupMenuKeepsOneNodeOperation) {
    PerformPopupMenuClick(0, true);
    PerformPopupMenuClick(2, true);
    PerformPopupMenuClick(6, true);
    const auto checks = PerformPopupMenuChecks();
    EXPECT_TRUE(checks[0]);
    EXPECT_FALSE(checks[2]);
    EXPECT_TRUE(checks[8]);
}

TEST_F(BatchTest, EnumerationOf239NodesCountsInaccessibleAndIncomplete) {
    LoadMesh(239);
    // Ten nodes leave the mesh after loading; five more answer all but their configuration read.
    for (int a = 230; a < 240; ++a)
        Mesh.Unbond(uint8_t(a));
    Mesh.SetFault([](const QByteArray& request, SimCoordinator::Answer& a) {
        const int x = uint8_t(request[0]);
        if (x >= 100 && x < 105 && uint8_t(request[2]) == 0x02 && uint8_t(request[3]) == 0x02) {
            a.Code = 1; // a general failure, not an unreachable node
            a.Data.clear();
            return true;
        }
        return false;
    });
    Select([](TUpdateMap& u) { u.Enumeration = true; });
    ASSERT_TRUE(Run()) << Texts().join("|").toStdString();
    EXPECT_EQ(LastBatchCounts().Inaccessible, 10);
    EXPECT_EQ(Host.Steps[2], "Nodes Enumeration (Inaccessible Nodes: 10, Incomplete readout of Nodes: 0)");
    EXPECT_FALSE(MeshKRO.Nodes[235].Accessible);
    EXPECT_EQ(MeshKRO.Nodes[12].StateEnumeration, vsLast);
    EXPECT_TRUE(MeshKRO.Nodes[12].Peripherals.has_value());
    // The failed configuration read ends those nodes' turn early: they keep the old peripheral state.
    EXPECT_EQ(MeshKRO.Nodes[101].StatePeripherals, vsNever);
    EXPECT_TRUE(MeshKRO.Nodes[0].Accessible);
}

TEST_F(BatchTest, IncompleteReadoutCounted) {
    LoadMesh(20);
    // Peripheral information fails for three nodes without making them unreachable.
    Mesh.SetFault([](const QByteArray& request, SimCoordinator::Answer& a) {
        const int x = uint8_t(request[0]);
        const int pcmd = uint8_t(request[3]);
        if (x >= 3 && x <= 5 && uint8_t(request[2]) == 0xFF && (pcmd == 0 || pcmd == 14 || pcmd == 28)) {
            a.Code = 1;
            a.Data.clear();
            return true;
        }
        return false;
    });
    Select([](TUpdateMap& u) { u.Enumeration = true; });
    ASSERT_TRUE(Run());
    EXPECT_EQ(LastBatchCounts().Incomplete, 3);
    EXPECT_EQ(LastBatchCounts().Inaccessible, 0);
}

// Nodes that stop answering at their configuration read still have their peripherals tried and
// count as inaccessible and as incompletely read.
TEST_F(BatchTest, NodesLostAtTheConfigurationReadCountAsIncomplete) {
    LoadMesh(20);
    Mesh.SetFault([](const QByteArray& request, SimCoordinator::Answer& a) {
        const int x = uint8_t(request[0]);
        const int pnum = uint8_t(request[2]), pcmd = uint8_t(request[3]);
        const bool config = pnum == 0x02 && pcmd == 0x02;
        const bool information = pnum == 0xFF && (pcmd == 0 || pcmd == 14 || pcmd == 28);
        if (x >= 3 && x <= 5 && (config || information)) {
            a.Respond = false;
            a.Data.clear();
            return true;
        }
        return false;
    });
    Select([](TUpdateMap& u) { u.Enumeration = true; });
    ASSERT_TRUE(Run()) << Texts().join("|").toStdString();
    EXPECT_EQ(LastBatchCounts().Inaccessible, 3);
    EXPECT_EQ(LastBatchCounts().Incomplete, 3);
    EXPECT_EQ(Count(0xFF, 0x00, 4), 1);
    EXPECT_FALSE(MeshKRO.Nodes[4].Accessible);
}

TEST_F(BatchTest, DiscoveryThenPollingCoordinatorLast) {
    LoadMesh(30);
    Mesh.Bond(31, 0x81000031);
    Mesh.Link(30, 31);
    Mesh.Bond(40, 0x81000040); // bonded, out of reach
    CurrentProject->ORVNETMap.MaxZone = 10;
    Select([](TUpdateMap& u) {
        u.Discovery = true;
        u.OS = true;
    });
    ASSERT_TRUE(Run()) << Texts().join("|").toStdString();
    EXPECT_EQ(Host.Steps[1].toStdString(), "Discovery (Discovered Nodes: 31)");
    EXPECT_EQ(Host.Steps[2].toStdString(), "Nodes Polling (Inaccessible Nodes: 1)");
    EXPECT_EQ(MeshKRO.Nodes[31].StateOS, vsLast);
    const auto requests = Coordinator->Requests();
    const QByteArray& last = requests.back();
    EXPECT_EQ(uint8_t(last[0]), 0); // the coordinator comes last
    EXPECT_EQ(CurrentProject->FKROValue, CurrentProject->ORVNETMap.KROParams.KROValue);
    // The step being worked on is in the highlight colour, a finished one is not.
    EXPECT_EQ(Host.WrongColourSteps, QStringList());
}

TEST_F(BatchTest, NestedNetworkAsksItsCoordinatorDirectlyAndItsNodesThroughTheForward) {
    // Node 5 of the main network is itself the coordinator of a nested network of two nodes; the
    // nested coordinator holds one remote bond and says so in its value byte.
    LoadMesh(5);
    SimMesh nested;
    SimMeshServices nestedServices{nested};
    nested.SetServices(&nestedServices);
    nested.BuildChain(2, 48);
    nested.Discover();
    // Prebonding on at the nested coordinator (its coordinator peripheral's command 0x11).
    ASSERT_EQ(nested.Answer(QByteArray::fromHex("00000011ffff0001")).Code, 0);
    nestedServices.OfferPrebond(0, 0x81CC0001, 0x01020304);
    nestedServices.SetValue(0, 0x80);
    Mesh.SetPeripheralHandler(
        [&nested](uint8_t address, const QByteArray& request) -> std::optional<SimCoordinator::Answer> {
            if (address != 5)
                return std::nullopt;
            QByteArray inner = request; // the device at address 5 answers as its own network's coordinator
            inner[0] = inner[1] = '\0';
            return nested.Answer(inner);
        });
    Host.Address = QStringLiteral("5");
    LoadNetworkData(false, false);
    ASSERT_TRUE(MeshKRO.Loaded);
    Select([](TUpdateMap& u) { u.OS = true; });
    const size_t from = RequestCount();
    ASSERT_TRUE(Run()) << Texts().join("|").toStdString();
    const QStringList t = Trace(from);
    // The nested coordinator's own remote bonds: the coordinator peripheral's list, sent to it directly.
    EXPECT_TRUE(t.contains(QStringLiteral("05 00 00 0f ff ff"))) << t.join('\n').toStdString();
    // A nested node's: the node peripheral's list inside a forward request of twelve bytes.
    EXPECT_TRUE(t.contains(QStringLiteral("05 00 00 0e ff ff 01 00 01 02 ff ff")))
        << t.join('\n').toStdString();
    for (const QString& r : t)
        EXPECT_FALSE(r.startsWith(QStringLiteral("05 00 00 0e ff ff 00 00"))) << r.toStdString();
    ASSERT_EQ(MeshKRO.Nodes[0].RemoteBonds.size(), 1);
    EXPECT_EQ(uint32_t(MeshKRO.Nodes[0].RemoteBonds[0].MID), 0x81CC0001u);
    EXPECT_EQ(uint32_t(MeshKRO.Nodes[0].RemoteBonds[0].UserData), 0x01020304u);
    EXPECT_EQ(MeshKRO.Nodes[0].StatePrebond, vsLast);
    EXPECT_EQ(MeshKRO.Nodes[1].StatePrebond, vsLast);
}

TEST_F(BatchTest, FRCReadTemperatureOverAllAndSelected) {
    LoadMesh(239);
    Mesh.SetFRCAnswer(
        [](uint8_t address, uint8_t) { return uint16_t(address == 77 ? 0 : 20 + address % 50); });
    Select([](TUpdateMap& u) { u.FRCReadTemp = true; });
    ASSERT_TRUE(Run());
    EXPECT_EQ(MeshKRO.Nodes[1].FRCValue, 21);
    EXPECT_EQ(MeshKRO.Nodes[63].FRCValueType, 3);
    EXPECT_EQ(MeshKRO.Nodes[63].FRCValue, 20 + 63 % 50);
    EXPECT_EQ(MeshKRO.Nodes[64].StateFRC, vsNever); // beyond what one FRC carries
    EXPECT_EQ(Host.Steps[2], "FRC Read Temperature (Inaccessible Nodes: 0)");
    EXPECT_EQ(Host.WrongColourSteps, QStringList());

    CurrentProject->ORVNETMap.SelectFRC = true;
    for (int a = 60; a < 115; ++a)
        MeshKRO.Selected << uint16_t(a);
    ASSERT_TRUE(Run());
    EXPECT_EQ(MeshKRO.Nodes[114].FRCValue, 20 + 114 % 50); // the 55th, from the extra result
    EXPECT_EQ(MeshKRO.Nodes[77].Accessible, false);
    EXPECT_EQ(MeshKRO.Nodes[1].StateFRC, vsEarlier);
    EXPECT_EQ(Host.Steps[2], "FRC Select Read Temperature (Inaccessible Nodes: 1)");

    for (int a = 115; a < 124; ++a)
        MeshKRO.Selected << uint16_t(a);
    EXPECT_FALSE(Run());
    EXPECT_EQ(Texts().last(),
              "The maximum allowed number of selected nodes for 1 byte FRC is 63 but 64 nodes are "
              "selected.\rPlease reduce your selection of nodes.");
}

TEST_F(BatchTest, AcknowledgedBroadcastOfTheTerminalPacket) {
    LoadMesh(200);
    Modules.SetHWPID(8, 0x1234);
    Select([](TUpdateMap& u) { u.AckBroadcastBits = true; });
    const int logged = LogTerminalCount();
    // Read the OS of every node running profile 0x1234.
    ASSERT_TRUE(Run("00.FF.02.00.12.34")) << Texts().join("|").toStdString();
    EXPECT_EQ(MeshKRO.Nodes[8].FRCValue, 3);
    EXPECT_EQ(MeshKRO.Nodes[9].FRCValue, 2);
    EXPECT_EQ(MeshKRO.Nodes[190].FRCValue, 2); // its second bit from the extra result
    EXPECT_EQ(LogTerminalCount() - logged, 4); // request and response, twice

    // A packet that does not fit the request with its embedded request stops with the data error.
    const int before = Count(0x0D, 0x00);
    QString longText = "00.FF.02.00.FF.FF";
    for (int i = 0; i < 53; ++i)
        longText += ".00";
    EXPECT_FALSE(Run(longText));
    EXPECT_EQ(Texts(), QStringList({"Incorrect terminal data."}));
    EXPECT_EQ(Count(0x0D, 0x00), before);
}

TEST_F(BatchTest, TerminalFRCTakesExtraOnlyWhenNeeded) {
    LoadMesh(40);
    Select([](TUpdateMap& u) { u.FRC = true; });
    Host.History = {"1-5", "7"};
    ASSERT_TRUE(Run("00.00.0D.00.FF.FF.C0.00.00"));
    EXPECT_EQ(Count(0x0D, 0x01), 0); // one byte, nothing bonded from 55 on
    EXPECT_EQ(MeshKRO.BatchMode, 1);
    EXPECT_EQ(MeshKRO.Nodes[40].FRCValue, 0x40 + 40);
    EXPECT_EQ(Host.History.size(), 3);
    ASSERT_TRUE(Run("00.00.0D.00.FF.FF.E1.00.00"));
    EXPECT_EQ(Count(0x0D, 0x01), 1); // two bytes: node 27 on needs the extra result
    EXPECT_EQ(MeshKRO.Nodes[27].FRCValue, 0x4000 + 27);
    EXPECT_EQ(MeshKRO.Nodes[30].FRCValue, 0x4000 + 30);
    EXPECT_EQ(MeshKRO.Nodes[30].FRCValueType, 2);

    CurrentProject->ORVNETMap.SelectFRC = true;
    for (int a = 1; a <= 32; ++a)
        MeshKRO.Selected << uint16_t(a);
    QString selective = "00.00.0D.02.FF.FF.E1";
    for (int i = 0; i < 33; ++i)
        selective += ".00";
    EXPECT_FALSE(Run(selective));
    EXPECT_TRUE(
        Texts().last().startsWith("The 2 byte selective FRC command is entered in the Terminal window.\rThe "
                                  "maximum allowed number of selected nodes for 2 byte FRC is 31 but 32"));
}

// The user aborts while an FRC's answer is awaited: the answer that comes is spread over the nodes,
// and its extra result is not asked for any more.
TEST_F(BatchTest, AnFRCAbortedWhileItsAnswerIsAwaitedAsksForNothingMore) {
    struct Case {
        const char* Name;
        void (*Choose)(TUpdateMap&);
        const char* Packet;
    };
    const Case cases[] = {
        {"temperature", [](TUpdateMap& u) { u.FRCReadTemp = true; }, ""},
        {"acknowledged broadcast - bits", [](TUpdateMap& u) { u.AckBroadcastBits = true; },
         "00.FF.02.00.FF.FF"},
        {"acknowledged broadcast - bytes", [](TUpdateMap& u) { u.AckBroadcastByte = true; },
         "00.FF.02.00.FF.FF"},
        {"the terminal's FRC", [](TUpdateMap& u) { u.FRC = true; }, "00.00.0D.00.FF.FF.10.00.00"},
    };
    LoadMesh(60);
    Mesh.SetFault([](const QByteArray& request, SimCoordinator::Answer&) {
        if (uint8_t(request[2]) == 0x0D && (uint8_t(request[3]) == 0x00 || uint8_t(request[3]) == 0x02))
            MeshKRO.Abort = true;
        return false;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (TMeshNode& n : MeshKRO.Nodes)
            n.StateFRC = vsNever;
        Select(c.Choose);
        const int extra = Count(0x0D, 0x01);
        Run(QString::fromLatin1(c.Packet));
        EXPECT_EQ(Count(0x0D, 0x01), extra);
        EXPECT_EQ(MeshKRO.Nodes[1].StateFRC, vsLast);
    }
    Mesh.SetFault({});
}

// ApplyFRCResults against hand-made responses, every kind with and without selection.
class ApplyFRCTest : public UploadFixture {
protected:
    void SetUp() override {
        UploadFixture::SetUp();
        for (int a = 0; a <= MeshMaxNode; ++a)
            MeshKRO.Nodes.insert(uint8_t(a), NewMeshNode(uint8_t(a)));
    }
    // A response whose data (from the FRC status on) is `data`.
    void Response(const QByteArray& data) {
        std::memset(MeshKRO.Packet, 0, sizeof MeshKRO.Packet);
        std::memcpy(MeshKRO.Packet + 8, data.constData(), size_t(data.size()));
        MeshKRO.Length = uint8_t(8 + data.size());
    }
    static void Bit(QByteArray& d, int byte, int address) {
        d[byte] = char(uint8_t(d[byte]) | 1 << (address % 8));
    }
    uint16_t Value(int a) const { return MeshKRO.Nodes[uint8_t(a)].FRCValue; }
};

TEST_F(ApplyFRCTest, TwoBitResults) {
    QByteArray first(56, '\0'), extra(9, '\0');
    Bit(first, 1 + 5 / 8, 5);
    Bit(first, 33 + 6 / 8, 6);     // a second bit alone makes the node accessible
    Bit(extra, 200 / 8 - 23, 200); // node 200's second bit
    Bit(first, 1 + 200 / 8, 200);
    int n = 0;
    Response(first);
    ApplyFRCResults(0, false, n);
    EXPECT_EQ(Value(5), 1);
    EXPECT_EQ(Value(6), 2);
    EXPECT_TRUE(MeshKRO.Nodes[6].Accessible);
    EXPECT_EQ(n, 239 - 3);
    Response(extra);
    ApplyFRCResults(0, true, n);
    EXPECT_EQ(Value(200), 3);
    EXPECT_EQ(n, 236);
    EXPECT_EQ(MeshKRO.Nodes[0].StateFRC, vsNever);

    // Selected: other addresses are passed over.
    CurrentProject->ORVNETMap.SelectFRC = true;
    MeshKRO.Selected = {6, 5};
    MeshKRO.Nodes[7].FRCValue = 99;
    n = 0;
    Response(first);
    ApplyFRCResults(0, false, n);
    EXPECT_EQ(Value(7), 99);
    EXPECT_EQ(n, 0);
}

TEST_F(ApplyFRCTest, ByteResultsByPositionAndSelection) {
    QByteArray first(56, '\0'), extra(9, '\0');
    for (int k = 2; k < 56; ++k)
        first[k] = char(k + 1);
    for (int m = 0; m < 9; ++m)
        extra[m] = char(200 + m);
    for (uint8_t kind : {uint8_t(1), uint8_t(3)}) {
        int n = 0;
        CurrentProject->ORVNETMap.SelectFRC = false;
        Response(first);
        ApplyFRCResults(kind, false, n);
        EXPECT_EQ(Value(1), 3);
        EXPECT_EQ(Value(54), 56);
        EXPECT_EQ(MeshKRO.Nodes[54].FRCValueType, kind);
        Response(extra);
        ApplyFRCResults(kind, true, n);
        EXPECT_EQ(Value(55), 200);
        EXPECT_EQ(Value(63), 208); // protocol 3.02 takes the whole extra result
        CurrentProject->ORVNETMap.SelectFRC = true;
        MeshKRO.Selected = {100, 10, 20};
        Response(first);
        ApplyFRCResults(kind, false, n);
        EXPECT_EQ(Value(10), 3);
        EXPECT_EQ(Value(100), 5);
    }
    // Before 3.00 the extra result's last byte is not a value.
    CurrentProject->Terminal.KROVersion = 0x0228;
    CurrentProject->ORVNETMap.SelectFRC = false;
    MeshKRO.Nodes[63].FRCValue = 1;
    int n = 0;
    Response(extra);
    ApplyFRCResults(1, true, n);
    EXPECT_EQ(Value(62), 207);
    EXPECT_EQ(Value(63), 1);
}

TEST_F(ApplyFRCTest, TwoByteResultsSplitAtPosition27) {
    QByteArray first(56, '\0'), extra(9, '\0');
    for (int p = 1; p <= 27; ++p) {
        first[2 * p + 1] = char(p);
        if (2 * p + 2 < 56)
            first[2 * p + 2] = char(0x10);
    }
    extra[0] = char(0x27);                  // high byte of position 27
    extra[1] = char(0x28), extra[2] = 0x01; // position 28
    extra[3] = char(0x29), extra[4] = 0x02; // position 29
    int n = 0;
    Response(first);
    ApplyFRCResults(2, false, n);
    EXPECT_EQ(Value(1), 0x1001);
    EXPECT_EQ(Value(26), 0x101A);
    EXPECT_EQ(Value(27), 27);
    EXPECT_EQ(MeshKRO.Nodes[27].StateFRC, vsNever); // not counted before its high byte
    Response(extra);
    ApplyFRCResults(2, true, n);
    EXPECT_EQ(Value(27), 0x271B);
    EXPECT_EQ(MeshKRO.Nodes[27].StateFRC, vsLast);
    EXPECT_EQ(Value(28), 0x0128);
    EXPECT_EQ(Value(29), 0x0229);
    EXPECT_EQ(Value(30), 0); // extra[5], extra[6]
    EXPECT_EQ(Value(31), 0); // extra[7], extra[8]: 3.02 takes the whole extra result
    EXPECT_EQ(n, 2);

    // A standard sensor FRC shows readings and the special values.
    MeshKRO.Nodes[1].FRCValue = 0;
    first[3] = 2, first[4] = 0;
    Response(first);
    ApplyFRCResults(2, false, n, 1, 0x5E);
    EXPECT_EQ(MeshKRO.Nodes[1].FRCValueType, 4);
    EXPECT_EQ(MeshKRO.Nodes[1].FRCText, "Err");
}

TEST(KROPacketTextTest, WholeAndEmbedded) {
    uint8_t d[64] = {};
    ASSERT_TRUE(ParseKROPacketText("00.00.0D.00.FF.FF.80", d, true));
    EXPECT_EQ(MeshKRO.Length, 7);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(d), 7), QByteArray::fromHex("00000d00ffff80"));
    ASSERT_TRUE(ParseKROPacketText("00.00.00.01.ff.ff", d, false));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(d), 5), QByteArray::fromHex("050001ffff"));
    ASSERT_TRUE(ParseKROPacketText("01.02.03.04.12.34", d, true));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(d), 6), QByteArray::fromHex("020103043412"));
    EXPECT_FALSE(ParseKROPacketText("00.00.0D.0G.FF.FF", d, true));
    EXPECT_FALSE(ParseKROPacketText("00.00.0D", d, true));
    EXPECT_FALSE(ParseKROPacketText("00.00.0D.00.FF.FF.00.00", d, false, 6));
}

} // namespace

namespace {

TEST_F(BatchTest, UserPeripheralsOfTheNewerProtocol) {
    LoadMesh(6);
    Mesh.SetFault([](const QByteArray& request, SimCoordinator::Answer& a) {
        const int x = uint8_t(request[0]), pnum = uint8_t(request[2]), pcmd = uint8_t(request[3]);
        if ((x != 3 && x != 4) || pnum != 0xFF)
            return false;
        if (pcmd == 0x3F) {
            a.Data[2] = 2;         // two user peripherals
            a.Data.append('\x03'); // bitmap from 0x20: 0x20 and 0x21
            return true;
        }
        if (pcmd == 0x20 && x == 3) {
            // One reply describes both, and a third peripheral after them.
            a.Data = QByteArray::fromHex("0001aabb"
                                         "0002ccdd"
                                         "0003eeff");
            return true;
        }
        return false; // node 4 describes none of them
    });
    Select([](TUpdateMap& u) { u.Enumeration = true; });
    ASSERT_TRUE(Run()) << Texts().join("|").toStdString();
    const TMeshNode& n = MeshKRO.Nodes[3];
    EXPECT_EQ(n.UserPeripherals, 3);
    ASSERT_TRUE(n.Peripherals.has_value());
    EXPECT_EQ(n.Peripherals->value(0x21).PerType, 2);
    EXPECT_EQ(n.Peripherals->value(0x22).Par2, 0xFF);
    EXPECT_EQ(n.Peripherals->value(0x20).Par1, 0xAA);
    EXPECT_EQ(MeshKRO.Nodes[4].UserPeripherals, 0);
    EXPECT_EQ(LastBatchCounts().Inaccessible, 0);
}

} // namespace

namespace {

TEST_F(BatchTest, TerminalTextRebuiltBeforeTheBroadcast) {
    LoadMesh(10);
    Select([](TUpdateMap& u) { u.AckBroadcastBits = true; });
    TTerminalFields fields;
    fields.EditTermNAdr.Text = "00FF";
    fields.EditTermPNum.Text = "02";
    fields.EditTermPCmd.Text = "00";
    fields.EditTermHWProfile.Text = "FFFF";
    fields.ComboBoxTermSend.Text = "";
    TBatchInput input;
    input.Fields = &fields;
    ASSERT_TRUE(ActionNetworkPerformExecute(input)) << Texts().join("|").toStdString();
    EXPECT_EQ(input.KROPacketText, "00.FF.02.00.FF.FF.");
    EXPECT_EQ(MeshKRO.Nodes[10].FRCValue, 3);

    // Decimal data are re-formatted in the field and go out in hexadecimal; a bad piece is marked
    // and stops the batch before anything is sent.
    CurrentProject->Terminal.EditDataKRO = vDEC;
    fields.ComboBoxTermSend.Text = "1.20";
    ASSERT_TRUE(ActionNetworkPerformExecute(input));
    EXPECT_EQ(fields.ComboBoxTermSend.Text, "001.020.");
    EXPECT_EQ(input.KROPacketText, "00.FF.02.00.FF.FF.01.14.");
    fields.ComboBoxTermSend.Text = "1.999.3";
    Messages.Messages.clear();
    const size_t sent = Coordinator->Requests().size();
    EXPECT_FALSE(ActionNetworkPerformExecute(input));
    EXPECT_EQ(input.BadFrom, 2);
    EXPECT_EQ(input.BadLength, 3);
    EXPECT_EQ(input.KROPacketText, "00.FF.02.00.FF.FF.01.14.");
    EXPECT_EQ(Texts(), QStringList({"Incorrect decimal number.", "Incorrect terminal data."}));
    EXPECT_EQ(Coordinator->Requests().size(), sent);
}

} // namespace

namespace {

// Poll Nodes through a mesh of 30 nodes, 6 to a zone, whose nodes misbehave: a slow node's late
// answer comes in while a later node's request waits and is no answer of that node's; a node
// that answers wrongly is accessible with its readings kept as they were; a silent one is not.
TEST_F(BatchTest, PollingTakesEachNodesOwnAnswer) {
    LoadMesh(30, 6);
    Mesh.SetFault([this](const QByteArray& request, SimCoordinator::Answer& a) {
        switch (uint8_t(request[0])) {
        case 20:
            // Node 13's OS read answer, come in while node 20's request waits.
            Programmer->Module().QueueDataAt(Clock().NowMs() + 5, QByteArray::fromHex("0d000280ffff0040") +
                                                                      QByteArray(11, '\x13'));
            return false;
        case 13:
            a.ResponseMs += 3000;
            return true;
        case 7:
            a.WrongHeader = true;
            return true;
        case 9:
            a.Code = 3;
            return true;
        case 11:
            a.Respond = false;
            return true;
        default:
            return false;
        }
    });
    TTableHost table;
    SetNetworkHost(&table);
    Select([](TUpdateMap& u) { u.OS = true; });
    const bool ran = Run();
    SetNetworkHost(&Host);
    ASSERT_TRUE(ran) << Texts().join("|").toStdString();
    EXPECT_EQ(table.Steps[2], "Nodes Polling (Inaccessible Nodes: 2)");
    ASSERT_GE(table.Fills, 1);
    const QMap<int, int> expectedImage = {{7, 1}, {9, 1}, {11, 0}, {13, 0}};
    for (int a = 0; a <= 30; ++a) {
        const TMeshNode& n = MeshKRO.Nodes[uint8_t(a)];
        EXPECT_EQ(n.StateAccessible, vsLast) << a;
        EXPECT_EQ(table.AccessibleImages.value(a), expectedImage.value(a, 1)) << a;
        if (expectedImage.contains(a)) {
            EXPECT_NE(n.StateOS, vsLast) << a;
            continue;
        }
        EXPECT_EQ(n.StateOS, vsLast) << a;
        if (a > 0) {
            EXPECT_EQ(table.MIDs.value(a), QString::number(SimMesh::NodeMID(a), 16).toUpper()) << a;
        }
    }
}

// The user aborts an enumeration while node 9's request waits: nothing more is sent, and the
// table and the map show what was read up to the abort, however the node's turn ended.
TEST_F(BatchTest, AbortedEnumerationShowsWhatWasRead) {
    struct Case {
        const char* Name;
        uint8_t AbortAtPcmd; // node 9's request during which the user aborts
        uint8_t Code;        // that request's response code
    };
    for (const Case& c :
         {Case{"in the user-peripheral walk", 0x3F, 0}, Case{"at an OS read that fails", 0x00, 1}}) {
        SCOPED_TRACE(c.Name);
        MeshKRO.Nodes.clear();
        MeshKRO.Loaded = false;
        LoadMesh(20);
        Mesh.SetFault([&c](const QByteArray& request, SimCoordinator::Answer& a) {
            const int x = uint8_t(request[0]), pnum = uint8_t(request[2]), pcmd = uint8_t(request[3]);
            bool changed = false;
            if (pnum == 0xFF && pcmd == 0x3F) { // one user peripheral, number 0x20
                a.Data[2] = 1;
                a.Data.append('\x01');
                changed = true;
            }
            if (pnum == 0xFF && pcmd == 0x20) {
                a.Data = QByteArray::fromHex("0001aabb");
                changed = true;
            }
            const bool osRead = pnum == 0x02 && pcmd == 0x00;
            if (x == 9 && pcmd == c.AbortAtPcmd && (osRead || pnum == 0xFF)) {
                MeshKRO.Abort = true;
                a.Code = c.Code;
                changed = true;
            }
            return changed;
        });
        TTableHost table;
        SetNetworkHost(&table);
        Select([](TUpdateMap& u) { u.Enumeration = true; });
        const size_t before = RequestCount();
        Run();
        SetNetworkHost(&Host);
        Mesh.SetFault({});
        // From the walk's first request on, nodes 1 to 9 only: the coordinator's turn comes last.
        bool walking = false;
        for (const QString& r : Trace(before)) {
            const int x = r.left(2).toInt(nullptr, 16);
            walking = walking || x != 0;
            if (walking) {
                EXPECT_TRUE(x >= 1 && x <= 9) << r.toStdString();
            }
        }
        ASSERT_GE(table.Fills, 1);
        EXPECT_GE(table.Draws, 1);
        EXPECT_GE(table.Closed, 1);
        for (int a = 1; a <= 8; ++a)
            EXPECT_EQ(table.MIDs.value(a), QString::number(SimMesh::NodeMID(a), 16).toUpper()) << a;
        EXPECT_EQ(table.AccessibleImages.value(12), -2);
        EXPECT_NE(MeshKRO.Nodes[12].StateOS, vsLast);
    }
}

} // namespace

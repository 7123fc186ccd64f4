#include "devicefixture.h"

#include "device/kroexchange.h"
#include "logs/logterminaltable.h"
#include "sim/simcoordinator.h"
#include "state/project.h"

#include <cstring>

namespace {

TEST(KROWaitTest, FormulasGiveTheProtocolFigures) {
    struct Case {
        const char* Name;
        TKROWaitParams P;
        int H, T, R;
        int Expected;
    };
    const std::vector<Case> cases = {
        // 2 * Round(107 * 11 / 256 * 10) + 2 * 50 + 200
        {"STD, newer coordinator, V3", {0x300, 1, true, 6}, 1, 8, 1, 392},
        {"timeslot 20 before 2.20", {0x210, 1, true, 6}, 1, 20, 1, 1250},
        {"demo bit ignored", {0x0380, 1, true, 6}, 1, 8, 1, 392},
        // (h + 1) * Round((6 + 75) * 11 / 256 * 10) + (r + 1) * 50 + 200 = 2 * 35 + 300
        {"STD, newer coordinator, before V3", {0x220, 1, true, 6}, 1, 8, 1, 370},
        // 3 * Round(80 * 12 / 256 * 10) + 1 * 50 + 50 + 200 = 3 * 38 + 300 (37.5 rounds to even)
        {"STD, older coordinator, ties to even", {0x210, 1, false, 6}, 2, 8, 0, 414},
        // LP: 2 * (Round(205 * 11 / 256 * 10) + 0) + 2 * 100 + 200 = 2 * 88 + 400
        {"LP, newer coordinator, V3", {0x300, 2, true, 6}, 1, 8, 1, 576},
        {"unknown RF mode", {0x300, 0, true, 6}, 2, 8, 3, 6000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KROResponseWait(c.P, c.H, c.T, c.R), c.Expected) << c.Name;

    const uint8_t frc[6] = {0, 0, 0x0D, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(KROFrcTime(frc, 10, 40, 0x300, 2) + 2000, 4580);
    EXPECT_EQ(KROFrcTime(frc, 10, 40, 0x300, 1), 1940);
    EXPECT_EQ(KROFrcTime(frc, 10, 40, 0x210, 1), 1830);
    EXPECT_EQ(KROFrcTime(frc, 10, 40, 0x210, 2), 2430);
    const uint8_t other[6] = {0, 0, 0x0D, 0x01, 0xFF, 0xFF};
    EXPECT_EQ(KROFrcTime(other, 10, 40, 0x300, 2), 0);

    EXPECT_EQ(KROForwardWait({0x300, 1, true, 9}, 1000, 1, 8, 2, 0), 1000 + 100 + 150);
    EXPECT_EQ(KROForwardWait({0x210, 0, true, 9}, 1000, 1, 8, 2, 3), 1000 + 2000 + 3000);
}

TEST(KROWaitTest, LongAndBroadcastRequests) {
    struct Case {
        QByteArray Packet;
        bool Long, Broadcast;
    };
    const std::vector<Case> cases = {
        {QByteArray::fromHex("01000007ffff"), true, false},
        {QByteArray::fromHex("0100020affff"), true, false},
        {QByteArray::fromHex("010020005ec0"), true, false},
        {QByteArray::fromHex("01002000ffff"), false, false},
        {QByteArray::fromHex("01000004ffff"), true, false},
        {QByteArray::fromHex("ff000603ffff"), false, true},
        {QByteArray::fromHex("ff010603ffff"), false, false},
    };
    for (const Case& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.Packet.constData());
        EXPECT_EQ(KROIsLongRequest(p), c.Long) << c.Packet.toHex().constData();
        EXPECT_EQ(KROIsBroadcast(p), c.Broadcast) << c.Packet.toHex().constData();
    }
}

// A coordinator behind the programmer, the project on protocol 3.00, RF mode STD.
class KROExchangeTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        CreateCurrentProject();
        CurrentProject->Terminal.KROVersion = 0x300;
        Coordinator = std::make_unique<SimCoordinator>(Programmer->Module());
        OpenQuietly();
        KRO().RFMode = 1;
        KRO().CoordinatorRM4x = true;
        KRO().HeaderOffset = 2;
    }
    void TearDown() override {
        Device.reset();
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    TKROExchange& KRO() { return Device->KRO(); }
    void Request(const QByteArray& packet) {
        std::memcpy(KRO().Packet, packet.constData(), size_t(packet.size()));
        KRO().Length = uint8_t(packet.size());
    }
    QByteArray Packet() const {
        return QByteArray(reinterpret_cast<const char*>(Device->KRO().Packet), Device->KRO().Length);
    }
    TStatusKRO Run() {
        HandleKROCommand(*Device);
        return Device->ResultKRO();
    }
    std::unique_ptr<SimCoordinator> Coordinator;
};

TEST_F(KROExchangeTest, NodeRequestGetsItsResponseAfterTheComputedWait) {
    Coordinator->SetScript([](const QByteArray&) {
        SimCoordinator::Answer a;
        a.Data = QByteArray::fromHex("a1b2");
        return a;
    });
    Request(QByteArray::fromHex("03000603ffff"));
    const int64_t t0 = Clock().NowMs();
    EXPECT_EQ(Run(), KRO_OK);
    EXPECT_EQ(Packet(), QByteArray::fromHex("03000683ffff0040a1b2"));
    EXPECT_EQ(Device->CmdStatus(), USB_OK);
    EXPECT_EQ(Device->StavLED(), 2);
    EXPECT_FALSE(Device->DataInBuf);
    // The request went out as frame 0xFA with PTYPE 0x86; without stop-on-data the response wait
    // runs its full 392 ms after the confirmation.
    const auto frames = Programmer->Module().ReceivedFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().Cmd, 0xFA);
    EXPECT_EQ(frames.front().PType, 0x86);
    EXPECT_GE(Clock().NowMs() - t0, 20 + 392);
    EXPECT_LT(Clock().NowMs() - t0, 20 + 392 + 60);
}

TEST_F(KROExchangeTest, MismatchesAndSilenceAreReported) {
    // No answer at all within F + 2000 ms.
    Coordinator->SetScript([](const QByteArray&) {
        SimCoordinator::Answer a;
        a.Confirm = a.Respond = false;
        return a;
    });
    Request(QByteArray::fromHex("03000603ffff"));
    const int64_t t0 = Clock().NowMs();
    EXPECT_EQ(Run(), KRO_NO);
    EXPECT_GE(Clock().NowMs() - t0, 2000);

    // A module in programming mode never gets ready: no request goes out.
    Programmer->Module().SetMode(SimModule::Mode::Programming);
    Programmer->Module().ClearReceivedFrames();
    EXPECT_EQ(Run(), KRO_NOSPI);
    EXPECT_TRUE(Programmer->Module().ReceivedFrames().empty());
}

// A packet that answers another request (a slow node's late response, another command's) is set
// aside and logged; the wait goes on, for the time it has left, for the packet that answers. The
// node's request: confirmation after 20 ms, response 100 ms later, a 392 ms response wait.
TEST_F(KROExchangeTest, RepliesToOtherRequestsAreSetAside) {
    struct Case {
        const char* Name;
        int ForeignAtMs; // after the request; -1 for none
        QByteArray Foreign;
        bool WrongHeader; // the node's own response names another peripheral
        bool Respond;
        TStatusKRO Result;
    };
    const QByteArray lateResponse = QByteArray::fromHex("0d000080ffff0040aabbccdd");
    const QByteArray otherConfirmation = QByteArray::fromHex("0e000080ffffff40010801");
    const Case cases[] = {
        {"late response before the confirmation", 10, lateResponse, false, true, KRO_OK},
        {"late response while the response is awaited", 100, lateResponse, false, true, KRO_OK},
        {"another request's confirmation", 60, otherConfirmation, false, true, KRO_OK},
        {"the node answers another peripheral", -1, {}, true, true, KRO_ERR},
        {"a late response, the node silent", 100, lateResponse, false, false, KRO_NO},
        // The node's response cut short after its header: no code or value to take.
        {"the node's response cut short", 100, QByteArray::fromHex("03000683ffff"), false, false, KRO_ERR},
    };
    for (const Case& c : cases) {
        Coordinator->SetScript([&c](const QByteArray&) {
            SimCoordinator::Answer a;
            a.Data = QByteArray::fromHex("a1b2");
            a.WrongHeader = c.WrongHeader;
            a.Respond = c.Respond;
            return a;
        });
        Host.Logs.clear();
        LogTerminal().Clear();
        KRO().LogPackets = true;
        Request(QByteArray::fromHex("03000603ffff"));
        const int64_t t0 = Clock().NowMs();
        if (c.ForeignAtMs >= 0)
            Programmer->Module().QueueDataAt(t0 + c.ForeignAtMs, c.Foreign);
        EXPECT_EQ(Run(), c.Result) << c.Name;
        if (c.Result == KRO_OK) {
            EXPECT_EQ(Packet(), QByteArray::fromHex("03000683ffff0040a1b2")) << c.Name;
        }
        // The time is the request's own: a packet set aside starts no new wait.
        EXPECT_GE(Clock().NowMs() - t0, 20 + 392) << c.Name;
        EXPECT_LT(Clock().NowMs() - t0, 20 + 392 + 60) << c.Name;
        ASSERT_EQ(Host.Logs.size(), 1) << c.Name;
        EXPECT_TRUE(Host.Logs[0].startsWith(QLatin1String("KRO reply of another request set aside: ")))
            << c.Name << " " << Host.Logs[0].toStdString();
        // Request, confirmation, the packet set aside and, when it came, the response.
        EXPECT_EQ(LogTerminal().Count(), c.Respond && !c.WrongHeader ? 4 : 3) << c.Name;
        EXPECT_EQ(Programmer->Module().OutboxSize(), 0) << c.Name;
    }
    KRO().LogPackets = false;
}

TEST_F(KROExchangeTest, BroadcastEndsWithItsConfirmation) {
    Request(QByteArray::fromHex("ff000603ffff"));
    EXPECT_EQ(Run(), KRO_OK);
    EXPECT_EQ(KRO().Packet[6], 0); // response code
    EXPECT_EQ(Programmer->Module().OutboxSize(), 0);
}

TEST_F(KROExchangeTest, DiscoveryWaitsUntilDoneOrAborted) {
    Coordinator->SetScript([](const QByteArray&) {
        SimCoordinator::Answer a;
        a.ResponseMs = 60000; // far beyond any computed wait
        a.Data = QByteArray::fromHex("05");
        return a;
    });
    Request(QByteArray::fromHex("01000007ffff0700"));
    EXPECT_EQ(Run(), KRO_OK);
    EXPECT_EQ(Packet(), QByteArray::fromHex("01000087ffff004005"));
    // While it waits, the module's state is told in the status text panel, where it reads whole;
    // the narrow quick-access panels get none of it.
    EXPECT_TRUE(Host.Panels.value(TDeviceThreadHost::StatusTextPanel).startsWith(QLatin1String("<> Module")))
        << Host.Panels.value(TDeviceThreadHost::StatusTextPanel).toStdString();
    for (int quick : {3, 4, 5})
        EXPECT_FALSE(Host.Panels.contains(quick)) << quick;

    // The user aborts 5 s into a second discovery.
    Request(QByteArray::fromHex("01000007ffff0700"));
    const int64_t t0 = Clock().NowMs();
    Programmer->Module().PlanAt(t0 + 5000, [this](SimModule&) { KRO().Abort = true; });
    EXPECT_EQ(Run(), KRO_NO);
    EXPECT_LT(Clock().NowMs() - t0, 5100);
}

TEST_F(KROExchangeTest, BondRequestWaitsFifteenSecondsLonger) {
    Coordinator->SetScript([](const QByteArray&) {
        SimCoordinator::Answer a;
        a.ResponseMs = 14000;
        return a;
    });
    Request(QByteArray::fromHex("01000004ffff"));
    EXPECT_EQ(Run(), KRO_OK);
    EXPECT_EQ(Packet().left(7), QByteArray::fromHex("01000084ffff00"));
}

TEST_F(KROExchangeTest, ForwardRequestReadsTheNodesResponse) {
    Coordinator->SetScript([](const QByteArray&) {
        SimCoordinator::Answer a;
        a.NodeData = QByteArray::fromHex("c3d4e5");
        return a;
    });
    // To the coordinator: forward to node 5 PNUM 0x06 PCMD 0x03, HWPID 0xFFFF.
    Request(QByteArray::fromHex("0000000effff"
                                "05000603ffff"));
    EXPECT_EQ(Run(), KRO_OK);
    EXPECT_EQ(Packet(), QByteArray::fromHex("05000683ffff0040c3d4e5"));
}

TEST_F(KROExchangeTest, LongRequestTravelsInTwoPacketsAndIsLogged) {
    LogTerminal().Clear();
    KRO().LogPackets = true;
    QByteArray request = QByteArray::fromHex("030020000000");
    request.append(QByteArray(56, '\x5A'));
    Request(request);
    Bus.ClearTrace();
    EXPECT_EQ(Run(), KRO_OK);
    QList<int> frameWrites;
    for (const SimTransferRecord& r : Bus.Trace())
        if (r.Written.size() > 5)
            frameWrites << int(r.Written.size());
    ASSERT_GE(frameWrites.size(), 2);
    EXPECT_EQ(frameWrites[0], 35);
    EXPECT_EQ(frameWrites[1], 62 + 5 - 34);
    const auto frames = Programmer->Module().ReceivedFrames();
    EXPECT_EQ(frames.front().Data, request);

    // Request, confirmation and response, all as network traffic.
    const TLogTerminalTable& log = LogTerminal();
    ASSERT_EQ(log.Count(), 3);
    EXPECT_FALSE(log.Record(0).RX_TX);
    EXPECT_EQ(log.Record(0).Length, 62);
    EXPECT_EQ(log.Record(1).Length, 11);
    EXPECT_EQ(log.Record(1).Data[6], 0xFF);
    EXPECT_EQ(log.Record(2).Data[3], 0x80);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log.Record(i).TerminalMode, mKROSYS);
        EXPECT_EQ(log.Record(i).Error, ERRNO);
    }
}

} // namespace

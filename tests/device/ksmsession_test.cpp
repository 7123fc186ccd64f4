#include "devicefixture.h"

#include "device/kroexchange.h"
#include "device/ksmsession.h"
#include "sim/simservicetool.h"
#include "state/project.h"

#include <cstring>

namespace {

class TRecordingKSMHost : public TKSMHost {
public:
    QStringList Rows;
    int Terminated = 0;
    void KSMLogRowAdded(const QString& mid) override { Rows << mid; }
    void KSMTerminated() override { ++Terminated; }
};

// A new-generation service tool in the module on the programmer.
class KSMSessionTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        CreateCurrentProject();
        CurrentProject->RAKT.Active = true;
        CurrentProject->RAKT.Version = 20;
        CurrentProject->RAKT.Mode = 2;
        CurrentProject->Terminal.KROVersion = 0x300;
        // The session with a chosen module: listening, then its start.
        CurrentProject->RAKT.KSM.SelectHiPacket = true;
        Tool = std::make_unique<SimServiceTool>(Programmer->Module());
        OpenQuietly();
        Programmer->Module().SetMode(SimModule::Mode::Programming);
        Device->FKSM.MID = Tool->MID;
    }
    void TearDown() override {
        Device.reset();
        FreeCurrentProject();
        DeviceFixture::TearDown();
    }
    TKROExchange& K() { return Device->KRO(); }
    std::unique_ptr<SimServiceTool> Tool;
    TRecordingKSMHost KSMHost;
};

TEST_F(KSMSessionTest, NewToolSessionConnectsExchangesAndEnds) {
    HandleKSMListening(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_OK);
    ASSERT_FALSE(Tool->Requests().empty());
    EXPECT_EQ(Tool->Requests().back(), QByteArray::fromHex("eeee000367452381"
                                                           "0200"));

    HandleKSMStart(*Device, KSMHost);
    EXPECT_EQ(Device->ResultKRO(), KRO_OK);
    EXPECT_EQ(Device->FKSM.Sesions, Tool->Session);
    EXPECT_EQ(Device->FKSM.MID, Tool->MID);
    EXPECT_EQ(KSMHost.Rows, QStringList{QStringLiteral("81234567")});
    ASSERT_EQ(CurrentProject->RAKT.KSM.LogData.size(), 1u);
    EXPECT_EQ(CurrentProject->RAKT.KSM.LogData[0].ModuleInfo.OS, QStringLiteral("4.01D"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(K().Packet), K().Length), Tool->OSInfo.left(11));

    // A request of the session: PNUM 0x02, PCMD 0x00 makes 8 data bytes.
    K().Packet[0] = 0x02;
    K().Packet[1] = 0x00;
    K().Length = 2;
    HandleKSMCommand(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_OK);
    EXPECT_EQ(Tool->Requests().back(), QByteArray::fromHex("0200210167452381"));
    // A request with data gets its response.
    const QByteArray req = QByteArray::fromHex("0603aabb");
    std::memcpy(K().Packet, req.constData(), 4);
    K().Length = 4;
    HandleKSMCommand(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_OK);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(K().Packet), K().Length), QByteArray::fromHex("aabb"));
    EXPECT_EQ(Device->FKSM.Float, 2);

    // An error response, and the module out of reach: the keep-alive ends the session.
    Tool->ErrorResponse = QByteArray::fromHex("25");
    HandleKSMCommand(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_ERR);
    EXPECT_EQ(K().State, ERRKRO_USER);
    Tool->ErrorResponse.clear();
    Tool->InReach = false;
    KSMKeepAlive(*Device, KSMHost);
    EXPECT_EQ(KSMHost.Terminated, 1);
}

// The user's abort during the wait for the reply ends the request as broken off, even when the
// reply comes in before the wait ends.
TEST_F(KSMSessionTest, AbortDuringTheReplyWaitBreaksTheRequestOff) {
    HandleKSMListening(*Device);
    HandleKSMStart(*Device, KSMHost);
    ASSERT_EQ(Device->ResultKRO(), KRO_OK);
    Tool->DelayMs = 1000;
    Programmer->Module().PlanAt(Clock().NowMs() + 500, [this](SimModule&) { K().Abort = true; });
    K().Packet[0] = 0x02;
    K().Packet[1] = 0x00;
    K().Length = 2;
    HandleKSMCommand(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_BREAK);
    EXPECT_FALSE(Device->DataInBuf);
}

// A late answer to an earlier request (another command's) comes in while a request waits: it is
// set aside and logged, and the request takes its own answer within its time.
TEST_F(KSMSessionTest, AnswerOfAnotherCommandIsSetAside) {
    HandleKSMListening(*Device);
    HandleKSMStart(*Device, KSMHost);
    ASSERT_EQ(Device->ResultKRO(), KRO_OK);
    Host.Logs.clear();
    Programmer->Module().QueueDataAt(Clock().NowMs() + 5, QByteArray::fromHex("028000112233"));
    const QByteArray req = QByteArray::fromHex("0603aabb");
    std::memcpy(K().Packet, req.constData(), 4);
    K().Length = 4;
    HandleKSMCommand(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_OK);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(K().Packet), K().Length), QByteArray::fromHex("aabb"));
    ASSERT_EQ(Host.Logs.size(), 1);
    EXPECT_TRUE(Host.Logs[0].startsWith(QLatin1String("KRO reply of another request set aside: 02.80.")))
        << Host.Logs[0].toStdString();
}

// An old tool: the announcement comes scrambled with the fixed seed and names the session key;
// every later frame is scrambled with that key behind its check byte.
TEST_F(KSMSessionTest, OldToolScrambledSessionConnectsExchangesAndEnds) {
    CurrentProject->RAKT.Version = 19;
    Tool->OldTool = true;
    Device->FKSM.VID = Tool->VID;
    ASSERT_EQ(Device->FKSM.USEC, Tool->USEC);

    HandleKSMListening(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_OK);
    EXPECT_EQ(Tool->Requests().back(), QByteArray::fromHex("eeeeee0003 3412 3a7c 67452381 0200"));

    HandleKSMStart(*Device, KSMHost);
    EXPECT_EQ(Device->ResultKRO(), KRO_OK);
    EXPECT_EQ(Device->FKSM.Key, Tool->Key);
    EXPECT_EQ(Device->FKSM.MID, 0x67u); // an old tool's session knows the MID's low byte only
    EXPECT_EQ(KSMHost.Rows, QStringList{QStringLiteral("81234567")});
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(K().Packet), K().Length), Tool->OSInfo.left(11));

    const QByteArray req = QByteArray::fromHex("0603aabb");
    std::memcpy(K().Packet, req.constData(), 4);
    K().Length = 4;
    HandleKSMCommand(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_OK);
    EXPECT_EQ(Tool->PlainRequests().back(), QByteArray::fromHex("0603 0167 3412 3a7c aabb"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(K().Packet), K().Length), QByteArray::fromHex("aabb"));

    // A scrambled error response carries its code.
    Tool->ErrorResponse = QByteArray::fromHex("25");
    HandleKSMCommand(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_ERR);
    EXPECT_EQ(K().State, ERRKRO_USER);
    Tool->ErrorResponse.clear();

    // A frame scrambled with a wrong key is not taken: no response in time.
    Device->FKSM.Key ^= 0x01;
    std::memcpy(K().Packet, req.constData(), 4);
    K().Length = 4;
    HandleKSMCommand(*Device);
    EXPECT_EQ(Device->ResultKRO(), KRO_NO);
    Device->FKSM.Key ^= 0x01;

    // The module out of reach: the keep-alive ends the session.
    Tool->InReach = false;
    KSMKeepAlive(*Device, KSMHost);
    EXPECT_EQ(KSMHost.Terminated, 1);
}

TEST_F(KSMSessionTest, ToolSettingFrames) {
    CurrentProject->RAKT.Version = 18;
    CurrentProject->RAKT.KSM.Sensitivity = 2;
    CurrentProject->RAKT.KSM.Power = 7;
    CurrentProject->RAKT.KSM.Channel = 9;
    Bus.ClearTrace();
    HandleSetRFKSM(*Device);
    ASSERT_EQ(Bus.Trace().size(), 1u);
    EXPECT_EQ(uint8_t(Bus.Trace()[0].Written[2]), 0x84);
    EXPECT_EQ(Bus.Trace()[0].Written.size(), 26);
    EXPECT_EQ(Tool->Settings().back(), QByteArray::fromHex("f1022307")); // sensitivity 35 (older series)

    CurrentProject->RAKT.Version = 20;
    std::memset(Device->FKSM.PWDAccess, 0x11, 16);
    HandleSetRFKSM(*Device);
    EXPECT_EQ(Tool->Settings().back().size(), 21);
    EXPECT_EQ(Tool->Settings().back().right(16), QByteArray(16, '\x11'));

    CurrentProject->RAKT.Active = false;
    Bus.ClearTrace();
    HandleSetRFProg(*Device);
    ASSERT_EQ(Bus.Trace().size(), 1u);
    EXPECT_EQ(Bus.Trace()[0].Written.size(), 10);
    EXPECT_EQ(uint8_t(Bus.Trace()[0].Written[1]), 0xF0);
}

TEST_F(KSMSessionTest, LogRowOfAnUnknownModule) {
    uint8_t unknown[12] = {0xFF};
    AddKSMLogRow(unknown, KSMHost);
    EXPECT_EQ(KSMHost.Rows, QStringList{QStringLiteral("unknown ")});
}

} // namespace

/*
 * Runs the gateway commands one after another, directly on the test's own thread, against the
 * simulated gateway behind the programmer. Each test first sets what the gateway holds, then calls
 * a command and compares the shared buffers, the device's result fields and the gateway's own
 * state afterwards. Reading the configuration before a login gives an error reply, so the tests
 * log in before the commands that are meant to succeed.
 */
#include "devicefixture.h"

#include "common/gatewaylogin.h"
#include "device/gatewaycommands.h"

namespace {

class GatewayCommandTest : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        OpenQuietly();
        Gateway().Config = QByteArray(150, 'c');
        Gateway().Info = QByteArray(70, 'i');
        Gateway().Online = QByteArray(10, 'o');
    }
    SimGateway& Gateway() { return Programmer->Gateway(); }
    // The outcome is not checked here; a successful login leaves 17 in ResultB, which the first
    // test verifies.
    void Login() {
        CommandOpenCfgDevice(*Device,
                             TGatewayLogin::LoginData(QStringLiteral("orva"), QStringLiteral("secret")));
    }
    // GoogleTest builds a new fixture for each test, so these buffers start fresh there but carry
    // over from one command to the next within a test.
    TGWToolBuffers B;
    TGatewayHost Host3;
};

TEST_F(GatewayCommandTest, LoginConfigurationReadAndWrite) {
    CommandReadCfgDevice(*Device, B, Host3);
    EXPECT_FALSE(Device->Result()); // not logged in: error reply
    EXPECT_EQ(Device->ResultB(), 0xFF);

    CommandOpenCfgDevice(*Device, TGatewayLogin::LoginData(QStringLiteral("orva"), QStringLiteral("wrong")));
    EXPECT_NE(Device->ResultB(), 17);
    Login();
    EXPECT_EQ(Device->ResultB(), 17);
    // The login data leave nothing in the packet buffers.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Device->TxUSBBuffer), 64), QByteArray(64, '\0'));

    CommandReadCfgDevice(*Device, B, Host3);
    EXPECT_TRUE(Device->Result());
    EXPECT_EQ(B.ConfigReadData.left(150), Gateway().Config);
    // Whole 62-byte chunks are kept: 150 bytes take three (62 + 62 + 26), giving 186, so only the
    // first 150 are compared above.
    EXPECT_EQ(B.ConfigReadData.size(), 3 * 62);

    B.ConfigWriteData = QByteArray(124, 'w');
    B.CmdParams = QByteArray(1, char(1)); // two chunks: 1, then 0
    CommandWriteCfgDevice(*Device, B, Host3);
    EXPECT_TRUE(Device->Result());
    EXPECT_EQ(Gateway().Config, QByteArray(124, 'w'));

    CommandInfoDevice(*Device, B, Host3, true);
    EXPECT_TRUE(Device->Result());
    EXPECT_EQ(B.InfoData.left(70), Gateway().Info);
    CommandInfoOnlineDevice(*Device, B);
    EXPECT_EQ(B.OnlineData.left(10), Gateway().Online);
}

TEST_F(GatewayCommandTest, ReadThatNeverEndsStopsAtTheLimit) {
    Login();
    Gateway().Config = QByteArray(62 * 30, 'x'); // 30 chunks: more than the 20 accepted
    CommandReadCfgDevice(*Device, B, Host3);
    EXPECT_FALSE(Device->Result());
    EXPECT_EQ(Device->ResultB(), 9); // the 21st reply still announces 9 to come
    int requests = 0;
    // The trace also holds the login's transfers, so only writes starting with 0xC1 are counted.
    for (const SimTransferRecord& r : Bus.Trace())
        requests += uint8_t(r.Written[0]) == 0xC1;
    EXPECT_EQ(requests, 21);
}

TEST_F(GatewayCommandTest, LogsClockWifiAndSleep) {
    Login();
    for (int i = 0; i < 3; ++i)
        Gateway().Log << QByteArray(61, char('a' + i));
    B.CmdParams = QByteArray(1, char(0));
    CommandReadLogDevice(*Device, B, Host3);
    EXPECT_EQ(Device->ResultLoad(), LOAD_OK);
    EXPECT_EQ(B.LogData, QByteArray(61, 'a') + QByteArray(61, 'b') + QByteArray(61, 'c'));

    // An abort keeps the records read so far.
    Device->SetBreakOn(true);
    // The abort registers only while armed, hence SetBreakOn first. It is pending before the read
    // starts, so no record is taken and the 183 bytes of the previous read are gone too.
    Device->BreakUpload();
    CommandReadLogDevice(*Device, B, Host3);
    EXPECT_EQ(Device->ResultLoad(), LOAD_BREAK);
    EXPECT_TRUE(B.LogData.isEmpty());

    CommandClearLogDevice(*Device);
    EXPECT_TRUE(Device->Result());
    EXPECT_TRUE(Gateway().Log.isEmpty());

    B.CmdParams = QByteArray::fromHex("1a0c0e0b1e00");
    CommandSetDateTimeDevice(*Device, B);
    EXPECT_EQ(Device->ResultB(), 17);
    EXPECT_EQ(Gateway().ClockParams, B.CmdParams);

    CommandReadWifiApDevice(*Device, B);
    EXPECT_TRUE(Device->Result()); // none: an empty list
    EXPECT_TRUE(B.WifiAPs.isEmpty());
    Gateway().AccessPoints = {{QStringLiteral("home"), 1, 2}, {QStringLiteral("office"), 3, 4}};
    CommandReadWifiApDevice(*Device, B);
    ASSERT_EQ(B.WifiAPs.size(), 2);
    EXPECT_EQ(B.WifiAPs[1].Name, QStringLiteral("office"));
    // The two attributes come back in the reverse of the order given above: 3, 4 is read as 4, 3.
    EXPECT_EQ(B.WifiAPs[1].Attr[0], 4);
    EXPECT_EQ(B.WifiAPs[1].Attr[1], 3);

    B.CmdParams = QByteArray(1, char(1));
    CommandScanWifiApDevice(*Device, B);
    EXPECT_EQ(Device->ResultB(), 17);
    // CmdParams is output as well as input here: the 1 passed in has been replaced.
    EXPECT_EQ(uint8_t(B.CmdParams[0]), 0x05);

    CommandSleepDevice(*Device);
    EXPECT_TRUE(Device->Result());
    EXPECT_TRUE(Gateway().Asleep);
}

} // namespace

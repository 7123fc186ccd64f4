/*
 * Tests how a request is laid out in the shared MeshKRO packet, sent, and its outcome turned into
 * a state, a return value and perhaps a message box. SetKRORequest fills the packet and
 * SendKRORequest sends it and sets MeshKRO.State; flags such as ShowErrors, Restoring,
 * CoordinatorCheck and Abort decide what the user is told. Failures are produced by a fault hook
 * in the simulator, by unplugging the programmer or by a replaced device. The last test covers the
 * service-mode requests, which go out through the network host instead.
 */
#include "meshfixture.h"

#include "network/krorequest.h"

#include <cstring>

namespace {

TEST(KROResponseStateTest, CodesMapToStates) {
    // Codes 0 to 10 have states of their own. 0x25 is a user code at version 3.00 but a general
    // error at 2.26, while 0x80 and 0xFE are user codes already at 2.00. 0x3A0 without its demo
    // bit 0x80 is 0x320, so it is treated as newer than 3.00.
    struct Case {
        int Code;
        uint16_t Version;
        TTerminalError State;
    };
    const Case cases[] = {
        {0, 0x302, ERRNO},
        {1, 0x302, ERRKRO_FAIL},
        {2, 0x302, ERRKRO_PCMD},
        {3, 0x302, ERRKRO_PNUM},
        {4, 0x302, ERRKRO_ADDR},
        {5, 0x302, ERRKRO_PDATA_LEN},
        {6, 0x302, ERRKRO_PDATA},
        {7, 0x302, ERRKRO_HWPROFILE},
        {8, 0x302, ERRKRO_NADR},
        {9, 0x302, ERRKRO_IFACE_CUSTOM_HANDLER},
        {10, 0x302, ERRKRO_MISSING_CUSTOM_KRO_HANDLER},
        {11, 0x302, ERRKRO},
        {0x1F, 0x302, ERRKRO},
        {0x25, 0x226, ERRKRO},
        {0x25, 0x300, ERRKRO_USER},
        {0x25, 0x3A0, ERRKRO_USER}, // demo bit ignored
        {0x40, 0x302, ERRKRO},
        {0x7F, 0x302, ERRKRO},
        {0x80, 0x200, ERRKRO_USER},
        {0xFE, 0x200, ERRKRO_USER},
        {0xFF, 0x302, ERRKRO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KROResponseState(uint8_t(c.Code), c.Version), c.State) << c.Code << " " << c.Version;
}

TEST(KROResponseStateTest, FRCResponseTimes) {
    // The index is taken from bits 4 to 6 of the argument, so 0x30 gives 1280. From the second
    // entry on each time is double the one before; the first, 40, stands outside that series.
    const int expected[] = {40, 320, 640, 1280, 2560, 5120, 10240, 20480};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(FRCResponseTime(uint8_t(i << 4)), expected[i]);
}

TEST(KRORequestLayoutTest, HeaderFormsAndLength) {
    MeshKRO.HeaderOffset = 2;
    // Address and hardware profile go out low byte first: 0x0105 becomes 05 01 and 0x1234 becomes
    // 34 12. With six header bytes and two of data the length is 8.
    SetKRORequest(0x0105, 0x0D, 0x02, QByteArray::fromHex("aabb"), 0x1234);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(MeshKRO.Packet), MeshKRO.Length),
              QByteArray::fromHex("05010d023412aabb"));
    MeshKRO.HeaderOffset = 0;
    // An offset of 0 leaves out the two profile bytes, so the data follows the command directly
    // and the length is 5.
    SetKRORequest(7, 0, 0x0A, QByteArray::fromHex("22"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(MeshKRO.Packet), MeshKRO.Length),
              QByteArray::fromHex("0700000a22"));
    // MeshKRO is global, so the offset is put back for the tests that follow.
    MeshKRO.HeaderOffset = 2;
}

class KRORequestTest : public MeshFixture {};

TEST_F(KRORequestTest, ResponseErrorsByShowErrorsAbortAndRestore) {
    // Every request is answered, but with response code 6, which maps to ERRKRO_PDATA.
    Mesh.SetFault([](const QByteArray&, SimCoordinator::Answer& a) {
        a.Code = 6;
        return true;
    });
    MeshKRO.HeaderOffset = 2;
    // Without ShowErrors the caller decides by the state.
    MeshKRO.ShowErrors = false;
    SetKRORequest(0, 0, 0);
    // True means only that a response came; the error is found in State.
    EXPECT_TRUE(SendKRORequest());
    EXPECT_EQ(MeshKRO.State, ERRKRO_PDATA);
    EXPECT_TRUE(Messages.Messages.empty());

    MeshKRO.ShowErrors = true;
    SetKRORequest(0, 0, 0);
    // The same response now counts as a failure, because the user has been shown a box.
    EXPECT_FALSE(SendKRORequest());
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "KRO error: " + TerminalErrorToStr(ERRKRO_PDATA));

    // While restoring, the same error gets the title and wording of the restore instead of the
    // general KRO text.
    MeshKRO.Restoring = true;
    SetKRORequest(0, 0, 0);
    EXPECT_FALSE(SendKRORequest());
    ASSERT_EQ(Messages.Messages.size(), 2u);
    EXPECT_EQ(Messages.Messages[1].Title, "Restore Error");
    EXPECT_TRUE(Messages.Messages[1].Text.startsWith("Restore process failed."));
}

TEST_F(KRORequestTest, ThreadFailuresAreWordedForTheCheck) {
    Mesh.SetFault([](const QByteArray&, SimCoordinator::Answer& a) {
        a.Respond = false;
        return true;
    });
    MeshKRO.HeaderOffset = 2;
    MeshKRO.ShowErrors = true;
    SetKRORequest(0, 0, 0);
    EXPECT_FALSE(SendKRORequest());
    EXPECT_EQ(MeshKRO.State, ERRKRO_NORESPONSE);
    // The same silence is now worded as a module without KRO support, since the coordinator itself
    // is being checked.
    MeshKRO.CoordinatorCheck = true;
    SetKRORequest(0, 0, 0);
    EXPECT_FALSE(SendKRORequest());
    // An abort still makes the send fail but shows no box, which is why three failures leave only
    // two texts below.
    MeshKRO.Abort = true;
    SetKRORequest(0, 0, 0);
    EXPECT_FALSE(SendKRORequest());
    EXPECT_EQ(Texts(),
              QStringList({"KRO error: no response",
                           "Connected TR module does not support the KRO protocol.\rThus, ORVNET Network "
                           "Manager can not be used."}));
}

// The programmer unplugged in the middle of an operation: the box names the USB device, not the
// module's mode, for the coordinator check and for a plain request alike.
TEST_F(KRORequestTest, UnpluggedProgrammerIsNamedAsTheCause) {
    MeshKRO.HeaderOffset = 2;
    MeshKRO.ShowErrors = true;
    // Selected before unplugging, because the expected state and text are those of the USB
    // connection.
    Device->SetDeviceInterface(iUSB);
    Programmer->Unplug();
    for (const bool check : {true, false}) {
        MeshKRO.CoordinatorCheck = check;
        SetKRORequest(0, 0, 0);
        EXPECT_FALSE(SendKRORequest());
        EXPECT_EQ(MeshKRO.State, ERRSPI_NO);
    }
    // Closed by then (the device change came first): the request never reaches the device.
    Device->Close();
    SetKRORequest(0, 0, 0);
    EXPECT_FALSE(SendKRORequest());
    // Two boxes from the loop and one from the closed device, all with the same text.
    EXPECT_EQ(Texts(), QStringList(3, QStringLiteral("USB device is not connected or does not respond.")));
}

// The device thread clears a request unrun once the device change has closed the programmer, which
// leaves the result of a request nobody answered: it is the coordinator that is gone, not a node
// that kept silent, also where no box is shown.
TEST_F(KRORequestTest, ARequestClearedUnrunForAClosedProgrammerLosesTheCoordinator) {
    struct TClearingDevice : SimNetworkDevice {
        using SimNetworkDevice::SimNetworkDevice;
        // Returns without running anything, as for a request that was cleared from the queue.
        TStatusKRO RunKROCommand() override { return KRO_NO; }
    } clearing(*Device);
    SetNetworkDevice(&clearing);
    Device->SetDeviceInterface(iUSB);
    MeshKRO.ShowErrors = false;
    SetKRORequest(1, 2, 0);
    EXPECT_FALSE(SendKRORequest());
    // With the programmer still connected, the same result means a node that did not answer.
    EXPECT_EQ(MeshKRO.State, ERRKRO_NORESPONSE);
    Programmer->Unplug();
    Device->Close();
    SetKRORequest(1, 2, 0);
    EXPECT_FALSE(SendKRORequest());
    // Only the closed programmer differs from the first send, and it alone changes the state.
    EXPECT_EQ(MeshKRO.State, ERRSPI_NO);
    EXPECT_TRUE(Messages.Messages.empty());
    // The replacement is a local object, so the fixture's device has to be back before it goes out
    // of scope. The checks above are all EXPECT, which do not leave the test early.
    SetNetworkDevice(NetDevice.get());
}

TEST_F(KRORequestTest, ShortResponsesAreRefusedBeforeAFieldIsRead) {
    Mesh.SetFault([](const QByteArray&, SimCoordinator::Answer& a) {
        // Three bytes with a good response code: the send succeeds, and the length is found
        // wanting only when the caller asks for it.
        a.Data = QByteArray(3, '\x01');
        return true;
    });
    MeshKRO.HeaderOffset = 2;
    MeshKRO.ShowErrors = true;
    SetKRORequest(0, 0, 2); // the bonded map needs 32 bytes
    ASSERT_TRUE(SendKRORequest());
    // Shows the box and then throws, so the code after the call does not read fields that never
    // arrived.
    EXPECT_THROW(RequireKROData(32), std::exception);
    EXPECT_EQ(Texts(), QStringList({"Incorrect KRO data."}));
}

// The service-mode sender as the service tool's handler would run it.
class KSMHost : public TRecordingNetworkHost {
public:
    QList<QByteArray> Sent;
    bool SendKSMRequest() override {
        // Makes a copy, since Packet is a shared buffer that the next request overwrites.
        Sent << QByteArray(reinterpret_cast<const char*>(MeshKRO.Packet), MeshKRO.Length);
        return true;
    }
};

TEST_F(KRORequestTest, ServiceModeSecurityChainAndConfigurationRead) {
    KSMHost host;
    SetNetworkHost(&host);
    TConfig& c = SetupIDE.Config;
    // c refers to the global settings, so a full copy is kept to put them back at the end.
    const TConfig old = c;
    c.DataE.fill(0);
    EXPECT_TRUE(KSMSetSecurity(false));
    // With nothing to set, the chain is empty and only its closing zero follows 02 05.
    EXPECT_EQ(host.Sent.last(), QByteArray::fromHex("020500"));

    // This byte makes KSMSetSecurity(true) add the security parts to the chain.
    c.DataE[2] = 1;
    c.PWDUser.fill(0x11);
    EXPECT_TRUE(KSMSetSecurity(true));
    const QByteArray chain = host.Sent.last();
    // Two leading bytes, a part of 22, a part of 5 and the closing zero, 30 in all. Each part
    // begins with its own length, counting that byte: 16 in hex is 22, so the second part starts
    // at 2 + 22 = 24, where the last check looks.
    EXPECT_EQ(chain.size(), 2 + 22 + 5 + 1);
    EXPECT_EQ(chain.left(8), QByteArray::fromHex("0205160206ffff01"));
    EXPECT_EQ(chain.mid(24), QByteArray::fromHex("050201ffff00"));

    // The configuration read takes off the read mask.
    class Reader : public KSMHost {
        bool SendKSMRequest() override {
            // Plays the module's response, written over the request in the same buffer. The 32
            // bytes hold the mask value itself, so the first one must read 0 once the mask is off.
            std::memset(MeshKRO.Packet, 0x34, 32);
            MeshKRO.Packet[32] = 0x07;
            MeshKRO.Packet[33] = 0x02;
            // 32 configuration bytes and two more, which are stored as they are at offsets 7 and
            // 11 of KSMDataE.
            MeshKRO.Length = 34;
            return true;
        }
    } reader;
    SetNetworkHost(&reader);
    EXPECT_TRUE(KSMReadConfiguration());
    EXPECT_EQ(c.KSMDataF[0], 0);
    EXPECT_EQ(c.KSMDataE[7], 0x07);
    EXPECT_EQ(c.KSMDataE[11], 0x02);
    c = old;
}

} // namespace

/*
 * Checks the parts of the device manager that turn device tables into what the user sees or types:
 * tree rows, device panels, COM line settings, quick-access slots and input filters. The tests
 * fill the USB map and the transport lists by hand, call the builders and compare texts, images
 * and order literally. UDPEntry, COMEntry and USBRecord supply most of the records, so many
 * expected strings depend on the values set there. The quick-access tests share a fixture whose
 * callbacks store panels and changed rows, so the stored marks and the notifications can both be
 * compared.
 */
#include "devicemanagerfixture.h"

#include "common/instancetable.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "device/serialport.h"
#include "state/transportlists.h"
#include "device/udp.h"
#include "logs/logterminaltable.h"
#include "platform/internetconnection.h"
#include "scaledclock.h"
#include "sim/simhttpsserver.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "sim/simudpgateway.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"
#include "tools/devicemanager/comparameters.h"
#include "tools/devicemanager/devicefilters.h"
#include "tools/devicemanager/deviceconnection.h"
#include "tools/devicemanager/devicerows.h"
#include "tools/devicemanager/quickaccess.h"

#include <QMap>
#include <QSslCertificate>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Derives the text and the type from id so that they agree: 0x0A000009 gives "0A000009" and type
// 10. The cast to unsigned before the shift keeps an ID with its top bit set from being
// sign-extended. An id of 0 stands for an entry without an ID.
TUDPGWInfo UDPEntry(int32_t key, int32_t id, const char* alias = "") {
    TUDPGWInfo e;
    e.Key = key;
    e.ID = id;
    e.IDText = QStringLiteral("%1").arg(uint32_t(id), 8, 16, QLatin1Char('0')).toUpper();
    e.Type = uint16_t(uint32_t(id) >> 24);
    e.Alias = QString::fromLatin1(alias);
    e.Connect = true;
    e.FWVersion = QStringLiteral("1.04");
    return e;
}

TCOMDeviceInfo COMEntry(int32_t key, const QString& port, TCOMProtocol protocol) {
    TCOMDeviceInfo e;
    e.Key = key;
    e.Port = port;
    e.Protocol = protocol;
    e.Connect = true;
    // The line of a new entry (TCOM::Add): 57600 Bd, one stop bit, eight data bits, no parity, no
    // flow control.
    e.BaudRate = 12;
    // The stored numbers are list positions, not line values: COMSettingsOf turns 3 into 8 data
    // bits and 2 into 7. Parity and StopBits keep their defaults, which read as None and 1.
    e.DataBits = 3;
    // Position 2 is "None" in COMFlowNames, while the resulting line setting is 0, so the two
    // numberings must not be mixed.
    e.FlowControl = 2;
    return e;
}

} // namespace

TEST(DeviceTreeRows, OrderFamiliesAndRowTexts) {
    QMap<int32_t, TUSBDeviceInfo> usb;
    usb.insert(0x0E000002, USBRecord(0x0E000002, "Bench"));
    usb.insert(0x0E000001, USBRecord(0x0E000001));
    usb.insert(0x63000001, USBRecord(0x63000001, "", false)); // type 99: not in the family table
    usb.insert(0x10000001, USBRecord(0x10000001, "a<b>"));
    // Both records carry the update flag but only 0E000001 is connected, so the mark must appear
    // in one version text and be absent from the other.
    usb[0x0E000001].UpdateFW = 1;
    usb[0x63000001].UpdateFW = 1;
    // Passed as the device of this instance. Its ID matches the Bench record, whose row is
    // therefore expected to be bold, checked and shown as used and locked.
    TUSBDeviceInfo own;
    own.Used = 1;
    own.Lock = 1;
    own.ID = 0x0E000002;

    TTransportLists lists;
    // Keys 2, 3 and 5 are spread so that plain key order differs from the expected order, which
    // goes by ID first and by key among equal IDs: 2, 5, 3.
    lists.UDPInfo.insert(5, UDPEntry(5, 0));
    lists.UDPInfo.insert(2, UDPEntry(2, 0));
    lists.UDPInfo.insert(3, UDPEntry(3, 0x0A000009));
    lists.UDPInfo[2].Broadcast = true;
    lists.UDPInfo[5].Broadcast = true;
    lists.UDPInfo[5].Alias = QStringLiteral("All");
    lists.COMInfo.insert(4, COMEntry(4, QStringLiteral("/dev/ttyS1"), pKRO));
    TCloudInfo account;
    account.Key = 7;
    account.Server = QStringLiteral("cloud.example");
    account.UserName = QStringLiteral("anna");
    account.Version = QStringLiteral("2.1");
    for (uint32_t id : {0x1A000002u, 0x1A000001u}) {
        TGWInfo gw;
        gw.ID = int32_t(id);
        gw.IDText = QStringLiteral("%1").arg(id, 8, 16, QLatin1Char('0')).toUpper();
        gw.Type = 0x1A;
        gw.State[gwOnline] = 1;
        account.Gateways.insert(gw.ID, gw);
    }
    // This gateway is online as well, so the check of its image shows that a missing password
    // takes precedence over the online state.
    account.Gateways[0x1A000002].State[gwPasswordMissing] = 1;
    lists.CloudsInfo.insert(7, account);

    const TDeviceTreeRows rows = BuildDeviceTreeRows(usb, lists, &own);
    // Kits: by SN, the unknown type among them.
    ASSERT_EQ(rows.USB[0].size(), 3);
    EXPECT_EQ(rows.USB[0][0].Tag, 0x0E000001);
    EXPECT_EQ(rows.USB[0][1].Tag, 0x0E000002);
    EXPECT_EQ(rows.USB[0][2].Tag, 0x63000001);
    ASSERT_EQ(rows.USB[4].size(), 1); // type 16: Wi-Fi gateways

    const TDeviceRow& plain = rows.USB[0][0];
    EXPECT_EQ(plain.Text, "0E000001");
    // Without an alias the serial is the row text and the hint is a single space, not an empty
    // string. With an alias, as in the next row, the serial moves to the hint.
    EXPECT_EQ(plain.Hint, " ");
    // Ver_I 0x112 reads as major 1 and the two hex digits 12. The image follows because UpdateFW
    // is set and the device is connected.
    EXPECT_EQ(plain.VersionText, "<html>v1.12 <img src=\"157\">");
    EXPECT_EQ(plain.Image, ImgDevice);
    EXPECT_FALSE(plain.Checked);

    const TDeviceRow& mine = rows.USB[0][1];
    EXPECT_EQ(mine.Text, "<html><B>Bench</B>");
    EXPECT_EQ(mine.Hint, "0E000002");
    EXPECT_EQ(mine.Image, ImgUsedLocked);
    EXPECT_TRUE(mine.Checked && mine.CheckEnabled && !mine.Hidden);

    const TDeviceRow& gone = rows.USB[0][2];
    EXPECT_TRUE(gone.Hidden);
    EXPECT_FALSE(gone.CheckEnabled);
    EXPECT_EQ(gone.Text, "<html><FONT color=\"#C0C0C0\">63000001</FONT>");
    // The firmware mark needs the device present as well.
    EXPECT_EQ(gone.VersionText, "<html><FONT color=\"#C0C0C0\">v1.12</FONT>");
    // An alias from outside is text, never markup.
    EXPECT_EQ(rows.USB[4][0].Text, "a<b>");

    ASSERT_EQ(rows.Cloud.size(), 1);
    EXPECT_EQ(rows.Cloud[0].Row.Text, "cloud.example");
    EXPECT_EQ(rows.Cloud[0].Row.Hint, "[anna]");
    EXPECT_EQ(rows.Cloud[0].Row.VersionText, "v2.1");
    ASSERT_EQ(rows.Cloud[0].Gateways.size(), 2);
    EXPECT_EQ(rows.Cloud[0].Gateways[0].Tag, 0x1A000001);
    EXPECT_EQ(rows.Cloud[0].Gateways[1].Image, ImgGWPasswordError);

    // Two entries without an ID keep their key order ahead of the identified one.
    ASSERT_EQ(rows.UDP.size(), 3);
    EXPECT_EQ(rows.UDP[0].Tag, 2);
    EXPECT_EQ(rows.UDP[1].Tag, 5);
    EXPECT_EQ(rows.UDP[2].Tag, 3);
    EXPECT_EQ(rows.UDP[0].Text, "BROADCAST");
    EXPECT_EQ(rows.UDP[0].Image, ImgBroadcast);
    // UDPEntry did set the version 1.04 on this entry, so the empty version column shows that a
    // broadcast row suppresses it.
    EXPECT_TRUE(rows.UDP[0].TypeText.isEmpty() && rows.UDP[0].VersionText.isEmpty() && rows.UDP[0].Hint.isEmpty());
    EXPECT_EQ(rows.UDP[1].Text, "All");
    EXPECT_EQ(rows.UDP[1].Hint, "BROADCAST");
    EXPECT_EQ(rows.UDP[2].VersionText, "v1.04");

    ASSERT_EQ(rows.COM.size(), 1);
    EXPECT_EQ(rows.COM[0].Text, "<html>/dev/ttyS1 - KRO HDLC");
    EXPECT_TRUE(rows.COM[0].TypeText.isEmpty() && rows.COM[0].VersionText.isEmpty());
    EXPECT_EQ(rows.COM[0].Hint, " ");
}

TEST(DeviceTreeRows, FamiliesAndDevicePanel) {
    const struct {
        uint16_t Type;
        int Family;
        // Expected result of USBTypeInFamily for family 0. It differs from Family == 0 for type
        // 99: USBFamilyOf puts an unknown type among the kits, but USBTypeInFamily does not count
        // it as one.
        bool KitForDelete;
    } types[] = {{1, 0, true}, {14, 0, true}, {99, 0, false}, {0, 1, false}, {21, 1, false},
                 {8, 2, false}, {18, 3, false}, {16, 4, false}};
    for (const auto& t : types) {
        EXPECT_EQ(USBFamilyOf(t.Type), t.Family) << t.Type;
        EXPECT_EQ(USBTypeInFamily(t.Type, 0), t.KitForDelete) << t.Type;
    }

    QMap<int32_t, TUSBDeviceInfo> usb;
    TUSBDeviceInfo own = USBRecord(0x0E00ABCD);
    EXPECT_EQ(USBDevicePanel(own, usb).Text, "PK-U2A");
    EXPECT_EQ(USBDevicePanel(own, usb).Hint, "<B>[0E00ABCD]");
    // The alias comes from the table, looked up by ID: own has none itself, and the panel text
    // changes only once this record exists.
    usb.insert(own.ID, USBRecord(0x0E00ABCD, "Desk"));
    EXPECT_EQ(USBDevicePanel(own, usb).Text, "Desk");
    EXPECT_EQ(USBDevicePanel(own, usb).Hint, "PK-U2A <B>[0E00ABCD]");
    // ID 0 means no device, and the panel text is then empty even though the table still holds the
    // record.
    own.ID = 0;
    EXPECT_TRUE(USBDevicePanel(own, usb).Text.isEmpty());

    TUDPGWInfo broadcast = UDPEntry(1, 0);
    broadcast.Broadcast = true;
    EXPECT_EQ(UDPDevicePanel(broadcast).Text, "BROADCAST");
    EXPECT_TRUE(UDPDevicePanel(broadcast).KeepHint);
    TCOMDeviceInfo com = COMEntry(1, QStringLiteral("/dev/ttyUSB0"), pNone);
    EXPECT_EQ(COMDevicePanel(com).Text, "/dev/ttyUSB0");
    EXPECT_TRUE(COMDevicePanel(com).Hint.isEmpty());
    com.Alias = QStringLiteral("Scope");
    EXPECT_EQ(COMDevicePanel(com).Hint, "/dev/ttyUSB0");
}

TEST(COMParameters, StoredValuesAndLineSettings) {
    TCOMDeviceInfo e = COMEntry(1, QStringLiteral("/dev/ttyS0"), pNone);
    // BaudRate is stored one-based, so 12 is position 11 of the names. Subtract 1 when reading and
    // add 1 when storing, as is done for 115200 below.
    EXPECT_EQ(COMBaudNames().value(e.BaudRate - 1), "57600 Bd");
    EXPECT_EQ(COMFlowNames().value(e.FlowControl), "None");
    TSerialSettings s = COMSettingsOf(e);
    EXPECT_EQ(s.BaudRate, 57600);
    EXPECT_EQ(s.DataBits, 8);
    EXPECT_EQ(s.FlowControl, 0);
    EXPECT_EQ(COMParameterText(e), " (57600 Bd, 8 data bits, None parity, 1 stop bits)");
    e.BaudRate = uint8_t(COMBaudNames().indexOf("115200 Bd") + 1);
    // These positions trace to the text below: data bits 2 is 7, parity 3 is Mark, stop bits 1 is
    // 1.5. Flow control 0 becomes line value 1.
    e.DataBits = 2;
    e.Parity = 3;
    e.StopBits = 1;
    e.FlowControl = 0;
    EXPECT_EQ(e.BaudRate, 13);
    s = COMSettingsOf(e);
    EXPECT_EQ(s.BaudRate, 115200);
    EXPECT_EQ(s.DataBits, 7);
    EXPECT_EQ(s.FlowControl, 1); // hardware
    EXPECT_EQ(COMParameterText(e), " (115200 Bd, 7 data bits, Mark parity, 1.5 stop bits)");
}

namespace {

// The device tables with a device of each interface and the three slots.
class QuickAccessTest : public ::testing::Test {
protected:
    // Tables and Quick are bound to the maps and slots while those are still empty, and the body
    // fills the maps afterwards. The tests rely on such later changes being seen through Tables.
    QuickAccessTest() : Tables{USB, Lists}, Quick(Tables, Slots) {
        USB.insert(0x0E000001, USBRecord(0x0E000001));
        USB.insert(0x0E000002, USBRecord(0x0E000002, "Boot"));
        USB[0x0E000002].BootLoader = 1;
        TCloudInfo account;
        account.Key = 7;
        TGWInfo gw;
        gw.ID = 0x1A000001;
        gw.IDText = "1A000001";
        gw.Type = 0x1A;
        account.Gateways.insert(gw.ID, gw);
        Lists.CloudsInfo.insert(7, account);
        Lists.UDPInfo.insert(1, UDPEntry(1, 0));
        Lists.UDPInfo[1].Broadcast = true;
        Lists.COMInfo.insert(2, COMEntry(2, QStringLiteral("/dev/ttyS3"), pNone));
        // Slots are numbered from 1 in calls and in the mark stored on a device, but from 0 in the
        // Slots and Panels arrays.
        Quick.ShowPanel = [this](int slot, int image, const QString& caption) {
            Panels[size_t(slot - 1)] = {image, caption};
        };
        Quick.RowChanged = [this](const TDeviceRef& d) { Changed << d.Key; };
    }
    // Gives the slot number marked on the device, 0 for none. The device must be in the tables,
    // because the pointer is dereferenced directly.
    uint8_t Field(const TDeviceRef& d) { return *QuickFieldOf(Tables, d); }

    // Members are initialised in declaration order, so USB and Lists must stay ahead of Tables,
    // and Tables and Slots ahead of Quick.
    QMap<int32_t, TUSBDeviceInfo> USB;
    TTransportLists Lists;
    TDeviceTables Tables;
    std::array<TQuickDeviceSlot, 3> Slots{};
    TQuickAccess Quick;
    std::array<QPair<int, QString>, 3> Panels{};
    QList<int32_t> Changed;
    // A reference holds interface, account and key; -1 fills the account where the interface has
    // none.
    const TDeviceRef Kit{iUSB, -1, 0x0E000001};
    const TDeviceRef Com{iCOM, -1, 2};
};

} // namespace

TEST_F(QuickAccessTest, OneDevicePerSlotAndOneSlotPerDevice) {
    Quick.Assign(Kit, 2, true);
    EXPECT_EQ(Field(Kit), 2);
    EXPECT_EQ(Panels[1].first, 25); // available, not used here
    EXPECT_EQ(Panels[1].second, "<B>USB: </B>PK-U2A <B>[0E000001]");

    // The same device to slot 1: slot 2 empties.
    Quick.Assign(Kit, 1, true);
    EXPECT_EQ(Field(Kit), 1);
    EXPECT_EQ(Slots[1].DeviceID, 0);
    // Image 255 with an empty caption is the panel of an emptied slot.
    EXPECT_EQ(Panels[1], qMakePair(255, QString()));
    EXPECT_EQ(Slots[0].DeviceID, 0x0E000001);
    const TQuickButtons buttons = QuickButtons(Field(Kit));
    EXPECT_EQ(buttons.Images, (std::array<int, 3>{22, 23, 27}));
    EXPECT_EQ(buttons.Checked, 1);

    // Another device takes slot 1: the kit loses its mark.
    Changed.clear();
    Quick.Assign(Com, 1, true);
    EXPECT_EQ(Field(Com), 1);
    EXPECT_EQ(Field(Kit), 0);
    // The row of the new holder is reported first, then that of the device it displaced; the
    // comparison depends on this order.
    EXPECT_EQ(Changed, (QList<int32_t>{2, 0x0E000001}));
    EXPECT_EQ(Panels[0].second, "<B>/dev/ttyS3</B>");

    // Clicking the checked button takes it out.
    Quick.Assign(Com, 1, false);
    EXPECT_EQ(Field(Com), 0);
    EXPECT_EQ(Panels[0], qMakePair(255, QString()));
}

TEST_F(QuickAccessTest, CaptionsAvailabilityAndConnectTargets) {
    // The slots are written directly instead of through Assign, so no panel is filled until
    // UpdateQuickDevices runs.
    Slots[0] = {iUDP, -1, 1};
    Slots[1] = {iUSB, 0, 0x0E000002}; // the settings keep the account of a USB slot as it was
    Slots[2] = {iCloud, 7, 0x1A000001};
    Quick.UpdateQuickDevices();
    EXPECT_EQ(Panels[0], qMakePair(21, QStringLiteral("<B>UDP: </B>BROADCAST")));
    EXPECT_EQ(Panels[1], qMakePair(24, QStringLiteral("<B>USB: </B>Boot"))); // bootloader: not available
    EXPECT_EQ(Panels[2].first, 28);                                           // gateway offline
    TDeviceRef target;
    EXPECT_TRUE(Quick.ConnectTarget(1, target));
    EXPECT_EQ(target.Interface, iUDP);
    EXPECT_FALSE(Quick.ConnectTarget(2, target));
    EXPECT_FALSE(Quick.ConnectTarget(3, target));
    // The state is read from the lists at the time of the call, so going online counts without
    // another UpdateQuickDevices.
    Lists.CloudsInfo[7].Gateways[0x1A000001].State[gwOnline] = 1;
    EXPECT_TRUE(Quick.ConnectTarget(3, target));

    // Deleting an account empties every slot of its gateways; the USB slot goes by its key alone.
    Quick.RemoveQuickDevice({iCloud, 7, -1});
    EXPECT_EQ(Slots[2].DeviceID, 0);
    // The account is -1 here but 0 in the slot, so a comparison that included it would leave the
    // slot filled.
    Quick.Remove({iUSB, -1, 0x0E000002});
    EXPECT_EQ(Slots[1].DeviceID, 0);
    EXPECT_EQ(Slots[0].DeviceID, 1);
}

TEST(DeviceEditorFilters, TypedCharactersSerialsAndLauncherNames) {
    const QString alias = QStringLiteral("Az09*,-._");
    for (QChar c : alias)
        EXPECT_TRUE(AliasCharAccepted(c)) << int(c.unicode());
    // Letters outside ASCII are refused too, both within Latin-1 (U+00E9) and beyond it (U+0100).
    for (QChar c : QStringLiteral(" /<\t\u00E9\u0100"))
        EXPECT_FALSE(AliasCharAccepted(c)) << int(c.unicode());
    EXPECT_TRUE(HostCharAccepted(QLatin1Char('-')));
    EXPECT_FALSE(HostCharAccepted(QLatin1Char('_')));
    EXPECT_FALSE(HostCharAccepted(QLatin1Char('*')));

    EXPECT_TRUE(IsDeviceSerial(QStringLiteral("0E00ab12")));
    // Each entry fails differently: seven digits, nine digits, a letter outside hex, and a path of
    // exactly eight characters that a length check alone would accept.
    for (const char* bad : {"0E00AB1", "0E00AB123", "0E00AB1G", "../../x1"})
        EXPECT_FALSE(IsDeviceSerial(QString::fromLatin1(bad))) << bad;

    // Slashes become underscores while the dots stay, which leaves a single path component. A bare
    // ".." would still name the parent folder, so it is replaced as a whole.
    EXPECT_EQ(ShortcutFileName(QStringLiteral("../bin/x")), ".._bin_x");
    EXPECT_EQ(ShortcutFileName(QStringLiteral("..")), "_");
    EXPECT_EQ(ShortcutFileName(QStringLiteral("Lab*1")), "Lab_1");
}

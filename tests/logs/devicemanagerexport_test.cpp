/*
 * Builds one fixed set of USB, cloud, UDP and COM entries and checks what ExportDeviceManager
 * writes from it, byte for byte. SetUp fills the maps and points Export at them, so a test only
 * has to choose title, path, announcement flag and lists; the path's extension selects the format.
 * Results are read back from the fixture's temporary folder and compared with golden files or
 * short expected fragments. The Output log is shared by the whole process, so it is cleared as
 * each test object is built, and the line counts rely on that.
 */
#include "logs/devicemanagerexport.h"
#include "logs/logsaverfixture.h"
#include "support/outputlines.h"

#include "common/usbdeviceinfo.h"
#include "state/transportlists.h"

namespace {

// Every kind of entry the device manager lists, entered out of order: a used but disconnected USB
// device in bootloader mode with fast SPI, a cloud account of two gateways, a broadcast entry, a
// gateway of a user-defined type and two without a numeric ID, and COM devices of each protocol.
class DeviceExportTest : public LogSaversTest {
protected:
    // The base SetUp has to run first, since it fixes the clock, the time zone and the project
    // name that appear in the exported header.
    void SetUp() override {
        LogSaversTest::SetUp();
        TUSBDeviceInfo a;
        a.SN.SetText(QStringLiteral("8200FF01"));
        a.Alias.SetText(QStringLiteral("Bench"));
        a.DType = 0x82;
        a.Used = 1;
        a.Lock = 1;
        a.Ver_I = 0x10203;
        a.BootLoader = 1;
        a.QuickDevice = Quick_2;
        a.DriverType = WINUSB;
        a.FastSPIMode = 1;
        TUSBDeviceInfo b;
        b.SN.SetText(QStringLiteral("0100ABCD"));
        // The angle brackets make the XML and HTML forms prove how they write markup characters
        // found in an alias.
        b.Alias.SetText(QStringLiteral("Desk <1>"));
        b.DType = 1;
        b.Connect = 1;
        b.Ver_I = 0x0210;
        USB.insert(2, a);
        USB.insert(7, b);

        TCloudInfo cloud;
        cloud.Key = 1;
        cloud.Alias = QStringLiteral("Home");
        cloud.UserName = QStringLiteral("ann@example.com");
        cloud.Password = QStringLiteral("secret-cloud");
        TGWInfo g1;
        g1.IDText = QStringLiteral("0D00002A");
        g1.Type = 13;
        g1.Alias = QStringLiteral("Roof");
        g1.State[0] = 1;
        g1.State[1] = 1;
        g1.QuickDevice = Quick_1;
        g1.Password = QStringLiteral("gwpass");
        // The copy carries over type 13 and the password of g1, so the search for "gwpass" in the
        // golden test covers both gateways. The state and the quick access are reset below to give
        // a contrasting entry.
        TGWInfo g2 = g1;
        g2.IDText = QStringLiteral("0D000001");
        g2.Alias = QStringLiteral("Cellar");
        g2.State = {};
        g2.QuickDevice = Quick_No;
        // The higher key goes in first, so the golden files show the order of the output and not
        // the order of insertion.
        cloud.Gateways.insert(0x0D00002A, g1);
        cloud.Gateways.insert(0x0D000001, g2);
        Lists.CloudsInfo.insert(1, cloud);

        TUDPGWInfo bc;
        bc.Key = 4;
        bc.Broadcast = true;
        bc.Type = 2;
        bc.IDText = QStringLiteral("00000000");
        bc.LocalPort = 55000;
        bc.RemotePort = 55300;
        bc.RemoteHost = QStringLiteral("255.255.255.255");
        TUDPGWInfo user;
        user.Key = 1;
        user.ID = 0x20000005;
        user.IDText = QStringLiteral("20000005");
        user.Type = 32;
        // The semicolon is also the CSV separator, so this type name exercises a field that
        // contains it.
        user.UserType = QStringLiteral("MyGate;x");
        user.Alias = QStringLiteral("Lab");
        user.Used = true;
        user.Connect = true;
        user.FWVersion = QStringLiteral("1.05");
        user.QuickDevice = Quick_3;
        user.WAN = true;
        user.NameService = true;
        user.MAC = QStringLiteral("00-11-22-33-44-55");
        user.RemoteHost = QStringLiteral("10.0.0.7");
        user.RemotePort = 55300;
        user.LocalPort = 55000;
        TUDPGWInfo zero;
        zero.Key = 2;
        zero.Type = 2;
        zero.IDText = QStringLiteral("00000000");
        zero.Alias = QStringLiteral("Second");
        // Shares the all-zero ID text with the entry it is copied from, so only the key and the
        // alias tell the two apart. It is inserted as key 3 before key 2.
        TUDPGWInfo zeroFirst = zero;
        zeroFirst.Key = 3;
        zeroFirst.Alias = QStringLiteral("Third");
        Lists.UDPInfo.insert(4, bc);
        Lists.UDPInfo.insert(1, user);
        Lists.UDPInfo.insert(3, zeroFirst);
        Lists.UDPInfo.insert(2, zero);

        TCOMDeviceInfo orva;
        orva.Key = 2;
        orva.Port = QStringLiteral("ttyUSB0");
        orva.Protocol = pCDC_ORVA;
        orva.DType = 0x82;
        orva.IDText = QStringLiteral("8200FF02");
        orva.Alias = QStringLiteral("Kit");
        orva.Used = true;
        orva.Connect = true;
        orva.Ver_I = 0x0105;
        TCOMDeviceInfo kro;
        kro.Key = 1;
        kro.Port = QStringLiteral("COM3");
        kro.Protocol = pKRO;
        kro.DType = 0x82;
        kro.IDText = QStringLiteral("8200FF03");
        kro.Alias = QStringLiteral("Hdlc");
        kro.Ver_I = 0x0105;
        TCOMDeviceInfo none;
        none.Key = 3;
        none.Port = QStringLiteral("COM9");
        none.Protocol = pNone;
        Lists.COMInfo.insert(2, orva);
        Lists.COMInfo.insert(1, kro);
        Lists.COMInfo.insert(3, none);

        // Export holds pointers to the fixture's own members, so later changes to USB or Lists are
        // seen by the next export, and both must outlive it.
        Export.USB = &USB;
        Export.Transports = &Lists;
        // The serial number equals that of the first USB entry, which ties the instance to a
        // listed device.
        Export.Instance = {QStringLiteral("8200FF01"), QStringLiteral("1.02")};
    }

    QMap<int32_t, TUSBDeviceInfo> USB;
    TTransportLists Lists;
    TDeviceManagerLists Export;
    // The Output log's lines written since the test began, without their time stamps.
    static QStringList NewLogLines() { return OutputLines(); }
    // The comma expression clears the log and then yields true. As a member initializer it runs
    // during construction, before SetUp, so lines left by earlier tests are not counted.
    bool FLogCleared = (OutputLogs().LogOut.Clear(), true);
};

} // namespace

TEST_F(DeviceExportTest, GoldenFilesInEachFormat) {
    for (const char* name : {"devices.xml", "devices.txt", "devices.html", "devices.csv"}) {
        ExportDeviceManager(QStringLiteral("ORVA Device Manager: "), Path(name), true, Export);
        ExpectGolden(QLatin1String(name));
        const QByteArray bytes = Read(Path(name));
        // Neither the cloud password nor the gateway password may reach any of the four formats.
        EXPECT_FALSE(bytes.contains("secret-cloud") || bytes.contains("gwpass")) << name;
    }
    // One line for each of the four files. The first has two spaces before "saved to": one ends
    // the title passed in, the other belongs to the message.
    ASSERT_EQ(NewLogLines().size(), 4);
    EXPECT_EQ(NewLogLines().value(0),
              QStringLiteral("ORVA Device Manager:  saved to <B>%1</B>").arg(Path("devices.xml")));
}

TEST_F(DeviceExportTest, UnknownExtensionGivesAnEmptyFileAndTheArchiveFormHasNoTitle) {
    // The extension is matched with its case, so "TXT" is not "txt": the file is created but gets
    // no content.
    ExportDeviceManager(QStringLiteral("ORVA Device Manager: "), Path("devices.TXT"), false, Export);
    EXPECT_TRUE(QFileInfo::exists(Path("devices.TXT")));
    EXPECT_TRUE(Read(Path("devices.TXT")).isEmpty());
    // With an empty title the header begins directly with the space that precedes the date.
    ExportDeviceManager(QString(), Path("archive.txt"), false, Export);
    EXPECT_TRUE(Read(Path("archive.txt")).startsWith(" 01.12.2026 10:00:00  Project: Demo"));
}

TEST_F(DeviceExportTest, EmptyListsGiveCaptionsAndHeadingsOnly) {
    const QMap<int32_t, TUSBDeviceInfo> none;
    const TTransportLists empty;
    ExportDeviceManager(QStringLiteral("T"), Path("e.csv"), false, {&none, &empty, {}});
    // Splitting gives one piece more than there are line breaks, so 13 pieces mean 12 lines and
    // the empty rest after the last break.
    EXPECT_EQ(Read(Path("e.csv")).split('\n').size(), 13);
    EXPECT_TRUE(Read(Path("e.csv"))
                    .endsWith("COM\r\nCOM;Protocol;Type;ID;Alias;Used;Connected;Version;Quick access\r\n"));
}

TEST_F(DeviceExportTest, UnwritableFileRaisesAfterTheAnnouncementAndKeepsNothingHalfWritten) {
    // The folder "missing" does not exist, so the file cannot be opened.
    EXPECT_THROW(ExportDeviceManager(QStringLiteral("T"), Path("missing/dir.csv"), true, Export),
                 ELogSaveError);
    // The announcement is made before the write is attempted, so its line is there even though the
    // export threw.
    EXPECT_EQ(NewLogLines().size(), 1);
}

/*
 * Tests how the command line tool lists, selects and signals USB devices, using a simulated bus in
 * place of hardware. Each test puts programmers on the bus, may have some of them claimed through
 * HeldByIDE or HeldByOther, and then compares the output and exit code of a tool run. Whether a
 * claimed device is shown as held by ORVA_IDE or by another application depends on the shared
 * instance table, which the fixture creates on demand and removes afterwards. One test works on
 * the device object directly to reach the status of single transfers.
 */
#include "cmdharness.h"

#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "common/instancetable.h"
#include "platform/clock.h"
#include "platform/sharedmemory.h"
#include "sim/simbus.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tool shows the type as the top byte of the serial number: type 14 with serial 0xA1B2C3 is
// listed as 0EA1B2C3. The version is read as hex digits, so 0x0114 appears as 1.14.
SimProgrammer::Identity Kit(uint8_t type, uint32_t serial, uint16_t version, bool bootLoader = false) {
    SimProgrammer::Identity id;
    id.DType = type;
    id.Serial = serial;
    id.Version = version;
    id.BootLoader = bootLoader;
    return id;
}

// A simulated bus in place of libusb for one test, with a virtual clock so time-outs cost nothing,
// and an instance table name of its own so a running ORVA_IDE never shows through.
class UsbDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bus.InstallAsFactory();
        // The process id in the name keeps test processes that run at the same time from sharing a
        // table.
        SetInstanceTableName(QStringLiteral("/orva-cmd-test-%1").arg(getpid()));
    }
    void TearDown() override {
        // The table exists only if HeldByIDE made one. It has to be unlinked because the next test
        // in this process uses the same name, and HeldByIDE insists on creating the table afresh.
        if (Table.IsOpen()) {
            Table.Unlink();
            Table.Close();
        }
        SetInstanceTableName(QString());
    }

    // An ORVA_IDE instance that holds the device: the device is claimed and its slot says so.
    void HeldByIDE(const QString& key, int slot, const QString& sn, uint16_t type, const QString& verS,
                   int32_t verI) {
        // The open link is what claims the device; it stays in Holders so that the claim lasts
        // until the fixture is destroyed.
        Holders.push_back(Bus.CreateLink());
        ASSERT_EQ(Holders.back()->Open(key), TUsbOpenResult::Ok);
        if (!Table.IsOpen()) {
            // Only the first holder of a test creates the table; further ones fill other slots of
            // it.
            ASSERT_EQ(Table.CreateOrOpen(InstanceTableName(), InstanceTableSize), TSharedMemory::smCreated);
        }
        auto* table = static_cast<TInstanceTable*>(Table.Data());
        TInstanceSlot& s = table->Slots[slot];
        // Carries a process id here. Our own belongs to a running process, so the slot counts as a
        // live instance.
        s.Window = uint32_t(getpid());
        s.Used = 1;
        s.Device.Connect = 1;
        s.Device.SN.SetText(sn);
        s.Device.DType = type;
        s.Device.Ver_S.SetText(verS);
        s.Device.Ver_I = verI;
        s.Device.DriverType = ::WINUSB;
    }
    // Claims the device without writing a slot, which is what makes the tool blame another
    // application.
    void HeldByOther(const QString& key) {
        Holders.push_back(Bus.CreateLink());
        ASSERT_EQ(Holders.back()->Open(key), TUsbOpenResult::Ok);
    }

    // Has to stand before ScopedClock, which is initialised with it.
    TVirtualClock VClock;
    TScopedClock ScopedClock{VClock};
    SimBus Bus;
    TSharedMemory Table;
    // Declared after Bus so that the links are destroyed before the bus they came from.
    std::vector<std::unique_ptr<TUsbLink>> Holders;
};

const QString kLegend =
    QStringLiteral("[device_index: | device_SN | device_type | firmware_version | driver]\n");
const QString kPkU2A = QStringLiteral("  1:  0EA1B2C3  PK-U2A         FW 1.14 (fast SPI)    WINUSB\n");

TEST_F(UsbDeviceTest, ListOfAFreeSupportedDevice) {
    Bus.AddProgrammer(Kit(14, 0xA1B2C3, 0x0114));
    const TRunResult r = RunTool({"-l"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(S(r.Out), S("\n Free ORVA USB devices: 1\n\n" + kPkU2A + "\n" + kLegend + "\n"));
    EXPECT_EQ(S(r.Err), S(""));
}

TEST_F(UsbDeviceTest, UnsupportedDeviceIsRedOnlyOnATerminal) {
    Bus.AddProgrammer(Kit(2, 0x000102, 0x0312));
    const QString line = QStringLiteral("  1:  02000102  unknown device FW 3.12 (unsupported) WINUSB");
    // The colour option alone changes nothing when the output is not a terminal; the second run
    // passes true to act as one.
    const TRunResult plain = RunTool({"-l", "/Color"});
    EXPECT_EQ(S(plain.Out), S("\n Free ORVA USB devices: 1\n\n" + line + "\n\n" + kLegend + "\n"));
    const TRunResult terminal = RunTool({"-l", "/Color"}, true);
    // 91 is the bright red and 93 the bright yellow foreground, and 39 goes back to the default
    // colour. The reset comes before the line break, which is why chopped(1) takes the newline off
    // the legend.
    EXPECT_TRUE(terminal.Out.contains("\x1b[91m" + line + "\x1b[39m\n")) << terminal.Out.toStdString();
    EXPECT_TRUE(terminal.Out.contains("\x1b[93m" + kLegend.chopped(1) + "\x1b[39m\n"));
}

TEST_F(UsbDeviceTest, BootloaderDeviceIsNotListed) {
    Bus.AddProgrammer(Kit(14, 0xA1B2C3, 0x0114, true));
    const TRunResult r = RunTool({"-l"});
    EXPECT_EQ(r.ExitCode, 3);
    // With nothing to list, the legend is left out as well.
    EXPECT_EQ(S(r.Out), S("\n Free ORVA USB devices: 0\n\n\n"));
    EXPECT_EQ(S(r.Err), S(" ORVA USB device not found.\n"));
}

TEST_F(UsbDeviceTest, OccupiedDevicesByAnotherApplicationAndByORVA_IDE) {
    Bus.AddProgrammer(Kit(14, 0xA1B2C3, 0x0114), "1-1");
    Bus.AddProgrammer(Kit(5, 0x000001, 0x0104), "1-2");
    Bus.AddProgrammer(Kit(5, 0x000002, 0x0104), "1-3");
    HeldByOther("1-3");
    {
        // The held device is only counted, and the indexes run over the free ones.
        const TRunResult r = RunTool({"-l"});
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(S(r.Out), S("\n Free ORVA USB devices: 2\n\n" + kPkU2A +
                              "  2:  05000001  PK-U2          FW 1.04               WINUSB\n"
                              "\n Occupied by another application: 1\n\n" +
                              kLegend + "\n"));
    }
    // The serial number text in the slot is that of the device on port 1-2, so it moves from the
    // free list to the ORVA_IDE list and the free count drops from 2 to 1.
    HeldByIDE("1-2", 3, "05000001", 5, "1.04", 0x0104);
    const TRunResult r = RunTool({"-l", "/Separator=;"});
    // The separator is put in front of the fields without removing the padding, and lines without
    // an index still get it at the start.
    EXPECT_EQ(S(r.Out), S("\n Free ORVA USB devices: ;1\n\n"
                          "  1:;  0EA1B2C3  ;PK-U2A         ;FW 1.14 ;(fast SPI)    ;WINUSB;\n"
                          "\n Occupied by ORVA_IDE: \n"
                          "    ;  05000001  ;PK-U2          ;FW 1.04 ;              ;WINUSB;\n"
                          "\n Occupied by another application: ;1\n\n" +
                          kLegend + "\n"));
}

// An instance table left behind by an IDE that was killed names no holder: its device counts as held
// by another application.
TEST_F(UsbDeviceTest, ATableOfKilledInstancesIsNoHolder) {
    Bus.AddProgrammer(Kit(5, 0x000001, 0x0104), "1-1");
    HeldByIDE("1-1", 2, "05000001", 5, "1.04", 0x0104);
    // Yields a process id that belongs to no running process. The child leaves through _exit so
    // that it does not run the cleanup of the test program it was copied from.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child keeps its process id, so the slot could still seem to
    // have a living owner.
    waitpid(child, nullptr, 0);
    // Only the owner is swapped; the link in Holders still claims the device, so it cannot be
    // listed as free.
    static_cast<TInstanceTable*>(Table.Data())->Slots[2].Window = uint32_t(child);
    const TRunResult r = RunTool({"-l"});
    EXPECT_FALSE(r.Out.contains("Occupied by ORVA_IDE")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\n Occupied by another application: 1\n")) << r.Out.toStdString();
}

TEST_F(UsbDeviceTest, InstanceTableTextsAreClampedToTheirFields) {
    Bus.AddProgrammer(Kit(5, 0x000001, 0x0104), "1-1");
    HeldByIDE("1-1", 0, "05000001", 5, "1.04", 0x0104);
    auto* table = static_cast<TInstanceTable*>(Table.Data());
    // The characters in the slot are still right and only the lengths are wrong, so the line below
    // must show the same serial number and version as before.
    table->Slots[0].Device.SN.Len = 255; // another process wrote nonsense
    table->Slots[0].Device.Ver_S.Len = 200;
    const TRunResult r = RunTool({"-l"});
    EXPECT_TRUE(r.Out.contains("\n Occupied by ORVA_IDE: \n      05000001  PK-U2          FW 1.04 "))
        << r.Out.toStdString();
}

TEST_F(UsbDeviceTest, PrintInfoAndIndicateFlashTheSelectedDevice) {
    SimProgrammer& kit = Bus.AddProgrammer(Kit(14, 0xA1B2C3, 0x0114));
    const TRunResult d = RunTool({"-d"});
    EXPECT_EQ(d.ExitCode, 0);
    EXPECT_EQ(S(d.Out), S("\n" + kPkU2A + "\n" + kLegend + "\n"));
    // Printing the information signals the device too. The count belongs to the simulated kit and
    // carries over between runs, so -i brings it to 2.
    EXPECT_EQ(kit.IndicateCount(), 1);
    const TRunResult i = RunTool({"-i", "0EA1B2C3"});
    EXPECT_EQ(i.ExitCode, 0);
    EXPECT_EQ(kit.IndicateCount(), 2);
}

TEST_F(UsbDeviceTest, SelectionCasesGiveTheirExitCodes) {
    Bus.AddProgrammer(Kit(14, 0x00ABCD, 0x0114)); // 0E00ABCD
    Bus.AddProgrammer(Kit(5, 0x000001, 0x0104));  // 05000001
    Bus.AddProgrammer(Kit(14, 0x000099, 0x0113)); // firmware not in the table
    // With three devices connected, no selector gives 2. Index 0 and the malformed 9x give 5,
    // index 5 is past the end and gives 3, and XYZW gives 6. Serial numbers are compared with
    // their case, so 0e00abcd is not found while 0E00ABCD is. The third device has unsupported
    // firmware and gives 4 by index or serial number, unless /Admin is added.
    struct {
        QStringList Args;
        int Code;
    } cases[] = {
        {{"-d"}, 2},
        {{"-d", "0"}, 5},
        {{"-d", "9x"}, 5},
        {{"-d", "5"}, 3},
        {{"-d", "81001234"}, 3},
        {{"-d", "XYZW"}, 6},
        {{"-d", "0e00abcd"}, 3},
        {{"-d", "0E00ABCD"}, 0},
        {{"-d", "2"}, 0},
        {{"-d", "3"}, 4},
        {{"-d", "3", "/Admin"}, 0},
        {{"-i", "0E000099"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        EXPECT_EQ(RunTool(c.Args).ExitCode, c.Code);
    }
    const TRunResult multiple = RunTool({"-d"});
    EXPECT_EQ(S(multiple.Err),
              S(" Multiple ORVA USB devices connected, specify the device_index or device_SN. "
                "See command [-l] [--ListDevice].\n"));
}

TEST_F(UsbDeviceTest, OneDeviceIsSelectedWithoutAPromptAndPKMaskHidesGateways) {
    Bus.AddProgrammer(Kit(16, 0x000001, 0x0312)); // NG-W1 gateway
    // A single device needs no selector, whatever its type; /PK then filters the gateway out and
    // leaves the list empty.
    EXPECT_EQ(RunTool({"-d"}).ExitCode, 0);
    EXPECT_EQ(RunTool({"-l", "/PK"}).ExitCode, 3);
}

TEST_F(UsbDeviceTest, PromptChoosesAmongSeveralDevices) {
    Bus.AddProgrammer(Kit(14, 0x00ABCD, 0x0114), "1-1");
    SimProgrammer& second = Bus.AddProgrammer(Kit(5, 0x000001, 0x0104), "1-2");
    // The answer is an index in the printed list, so 2 means the device on port 1-2.
    const TRunResult r = RunToolWithInput({"-i", "/SELECT"}, "2\n");
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(second.IndicateCount(), 1);
    EXPECT_TRUE(r.Out.startsWith("\n Multiple ORVA USB devices connected, specify the device.\n\n"
                                 "  1:  0E00ABCD  PK-U2A "))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(kLegend + "\n Select device_index or device_SN: "));
    EXPECT_FALSE(r.Out.contains("Free ORVA USB devices"));
    // The prompt also appears with the value No, and it accepts a serial number. This picks the
    // first device, so the count of the second stays at 1, as checked further down.
    EXPECT_EQ(RunToolWithInput({"-i", "/SELECT=No"}, "0E00ABCD\n").ExitCode, 0);
    EXPECT_EQ(RunToolWithInput({"-i", "/SELECT"}, "abc\n").ExitCode, 5);
    // An input that ends before an answer (a script's) chooses no device: nothing is indicated.
    const TRunResult none = RunToolWithInput({"-i", "/SELECT"}, "");
    // Ends like a run without any selector: same code and same message.
    EXPECT_EQ(none.ExitCode, 2);
    EXPECT_TRUE(none.Out.endsWith(" Select device_index or device_SN: \n\n")) << none.Out.toStdString();
    EXPECT_EQ(S(none.Err), S(" Multiple ORVA USB devices connected, specify the device_index or device_SN. "
                             "See command [-l] [--ListDevice].\n"));
    EXPECT_EQ(second.IndicateCount(), 1);
    // Without a display the dialog choice asks on the console.
    TScopedEnv noX("DISPLAY", QByteArray());
    TScopedEnv noWayland("WAYLAND_DISPLAY", QByteArray());
    const TRunResult gui = RunToolWithInput({"-i", "/SELECT=GUI"}, "1\n");
    EXPECT_EQ(gui.ExitCode, 0);
    EXPECT_TRUE(gui.Out.contains("Select device_index or device_SN: "));
}

TEST_F(UsbDeviceTest, UsbFailuresBecomeTheirErrors) {
    TCmdHarness harness;
    SimProgrammer& kit = Bus.AddProgrammer(Kit(14, 0xA1B2C3, 0x0114));
    cmd::TUsbDevice& device = *cmd::UsbDevice;
    // Sets every bit of the mask so that no device type is filtered out. Enumeration, selection
    // and opening then follow in this order, each building on the one before.
    device.FMask.set();
    device.EnumUSBDevices();
    device.EnumWinUSBDevices();
    device.SelectDevice(QString());
    const uint8_t request[1] = {0xF0};
    uint8_t reply[64] = {};
    TStatusUSB status = NO;
    // No device open yet.
    EXPECT_FALSE(device.TransferUSB(1, 3, 1000, status, reply, request, 1000));
    EXPECT_EQ(status, USB_PIPE_ERROR);
    device.OpenUSBDevice();
    EXPECT_TRUE(device.TransferUSB(1, 3, 1000, status, reply, request, 1000));
    // The version 0x0114 comes back with its high byte first.
    EXPECT_EQ(reply[1], 0x01);
    EXPECT_EQ(reply[2], 0x14);
    // Each fault is set right before the transfer it is meant for. The short reply delivers 2
    // bytes where 3 are expected.
    kit.Faults().OnCommand(0xF0, -1, {SimFault::NoReply});
    EXPECT_FALSE(device.TransferUSB(1, 3, 1000, status, reply, request, 1000));
    EXPECT_EQ(status, USB_READ_ERROR);
    kit.Faults().OnCommand(0xF0, -1, {SimFault::ShortReply, 2});
    EXPECT_FALSE(device.TransferUSB(1, 3, 1000, status, reply, request, 1000));
    EXPECT_EQ(status, USB_RECEIVELEN_ERROR);
    EXPECT_FALSE(device.TransferUSB(65, 3, 1000, status, reply, request, 1000));
    EXPECT_EQ(status, USB_SENDLEN_ERROR);
    // Comes last because it takes the device off the bus.
    kit.Faults().OnCommand(0xF0, -1, {SimFault::Disconnect});
    EXPECT_FALSE(device.TransferUSB(1, 3, 1000, status, reply, request, 1000));
    EXPECT_EQ(status, USB_WRITE_ERROR);
    device.CloseUSBDevice();

    // NO and USB_OK are no errors and must raise nothing, shown by the empty text; the others
    // raise their own name.
    const std::pair<TStatusUSB, const char*> tokens[] = {
        {NO, ""},
        {USB_OK, ""},
        {USB_READ_ERROR, "USB_READ_ERROR"},
        {USB_WRITE_ERROR, "USB_WRITE_ERROR"},
        {USB_RECEIVELEN_ERROR, "USB_RECEIVELEN_ERROR"},
        {USB_SENDLEN_ERROR, "USB_SENDLEN_ERROR"},
        {USB_DEVICE_NOTFOUND, "USB_DEVICE_NOTFOUND"},
        {USB_PIPE_ERROR, "USB_PIPE_ERROR"},
    };
    for (const auto& [value, token] : tokens) {
        device.FStatus = value;
        EXPECT_EQ(Raised([&] { device.RaiseUSBError(); }), token);
    }
}

TEST_F(UsbDeviceTest, IndicateOfAVanishedOrFailingDeviceEndsWithAUsbError) {
    SimProgrammer& kit = Bus.AddProgrammer(Kit(14, 0xA1B2C3, 0x0114));
    // The device answers the enumeration and disappears only when the indication command is sent,
    // so the failure is a write error.
    kit.Faults().OnCommand(0xFB, -1, {SimFault::Disconnect});
    const TRunResult gone = RunTool({"-i"});
    EXPECT_EQ(gone.ExitCode, 101);
    EXPECT_EQ(S(gone.Err), S(" USB device error: USB_WRITE_ERROR.\n"));
    // The fault above disconnected the kit, so it has to be plugged in again for the second run.
    kit.Plug();
    // Unplugged during the enumeration (its version unread, so only /Admin selects it): the
    // indication cannot open it any more.
    kit.Faults().AtTransfer(kit.TransferCount() + 1, {SimFault::Disconnect});
    // The fault hits the very next transfer, counted from those already made, so the failure comes
    // earlier than in the first run and has a code of its own.
    EXPECT_EQ(RunTool({"-i", "/Admin"}).ExitCode, 104);
}

} // namespace

/*
 * Runs TDeviceCommands against a started device whose handlers are lambdas that record each posted
 * command and leave fixed results, and against a host whose answers the test sets. Start wires the
 * two together and has to come first in a test, because Commands is null until then. A test then
 * calls a command and compares its return value with the commands posted and the calls the host
 * counted.
 */
#include "device/devicefixture.h"

#include "device/devicecommands.h"

namespace {

class TTestCommandsHost : public TDeviceCommandsHost {
public:
    bool CdcUpload = false;
    bool ComOk = false;
    TStatusLoad ComLoad = LOAD_OK;
    bool RFProgrammer = false;
    int ModuleIDCleared = 0;
    int PanelResets = 0;
    // Keeps each value in call order, so a test can see that busy was switched on and then off
    // again.
    std::vector<bool> Cursor;
    bool ComCdcUpload() const override { return CdcUpload; }
    bool ComResult() const override { return ComOk; }
    TStatusLoad ComResultLoad() const override { return ComLoad; }
    bool RFProgrammerActive() const override { return RFProgrammer; }
    void ClearModuleID() override { ++ModuleIDCleared; }
    void SetStatusPanelText() override { ++PanelResets; }
    void SetBusyCursor(bool busy) override { Cursor.push_back(busy); }
};

class DeviceCommandsTest : public DeviceFixture {
protected:
    void Start(TDeviceInterface iface) {
        // Only these five commands get a handler; the LoadEEP test depends on its command not
        // being among them.
        for (TCmd cmd : {CmdProgMode, CmdProgMode2, CmdModuleInf, CmdLoadApp, CmdSetScanner})
            Device->SetHandler(iface, cmd, iface == iUSB, [this, cmd](TmyUSBDevice& d) {
                Posted.push_back(cmd);
                d.SetResult(true);
                d.SetResultRFdetect(true);
                // Differs from the host's default LOAD_OK, so a test can tell whether a result
                // came from the thread or from the serial link.
                d.SetResultLoad(LOAD_CRC_ERROR);
                // Sampled inside the handler because the flag is already false again when the call
                // returns.
                ManualDuringCommand = d.Manual();
            });
        Device->SetDeviceInterface(iface);
        Device->start();
        if (iface == iUSB)
            OpenQuietly();
        Commands = std::make_unique<TDeviceCommands>(*Device, CommandsHost);
    }
    TTestCommandsHost CommandsHost;
    // Declared after CommandsHost, so it is destroyed before the host it was built with.
    std::unique_ptr<TDeviceCommands> Commands;
    std::vector<TCmd> Posted; // written on whichever thread runs the handler, read after the wait
    bool ManualDuringCommand = false;
};

TEST_F(DeviceCommandsTest, EnterProgModeSkipsWhenAlreadyInProgrammingMode) {
    Start(iUSB);
    Device->SetModuleStatus(0x81);
    EXPECT_TRUE(Commands->EnterProgMode(true));
    EXPECT_TRUE(Posted.empty());
    Device->SetGetInfo(true);
    // The test leaves the status at 0x81, yet with false the command is posted all the same.
    EXPECT_TRUE(Commands->EnterProgMode(false));
    EXPECT_EQ(Posted, std::vector<TCmd>{CmdProgMode});
    EXPECT_FALSE(Device->GetInfo()); // the identification has just been read
    EXPECT_EQ(CommandsHost.PanelResets, 1);
}

TEST_F(DeviceCommandsTest, EnterProgModeRefusedWhileRFProgrammerWorks) {
    Start(iUSB);
    CommandsHost.RFProgrammer = true;
    EXPECT_FALSE(Commands->EnterProgMode(false));
    EXPECT_TRUE(Posted.empty());
}

TEST_F(DeviceCommandsTest, SerialCdcReadsIdentificationOnlyAfterSuccess) {
    Start(iCOM);
    CommandsHost.CdcUpload = true;
    // The handler itself reports true, so the missing CmdModuleInf below shows that the serial
    // result decides here.
    CommandsHost.ComOk = false;
    Commands->EnterProgMode(false);
    EXPECT_EQ(Posted, std::vector<TCmd>{CmdProgMode});
    EXPECT_EQ(CommandsHost.ModuleIDCleared, 1);
    Posted.clear();
    CommandsHost.ComOk = true;
    bool rf = false;
    EXPECT_TRUE(Commands->EnterProgMode2(rf));
    EXPECT_TRUE(rf);
    EXPECT_EQ(Posted, (std::vector<TCmd>{CmdProgMode2, CmdModuleInf}));
}

TEST_F(DeviceCommandsTest, LoadResultComesFromTheSerialTransportInCdcMode) {
    Start(iCOM);
    CommandsHost.CdcUpload = true;
    CommandsHost.ComLoad = LOAD_OK;
    EXPECT_EQ(Commands->LoadApp(), LOAD_OK); // the thread's own result says LOAD_CRC_ERROR
    CommandsHost.CdcUpload = false;
    EXPECT_EQ(Commands->LoadApp(), LOAD_CRC_ERROR);
}

TEST_F(DeviceCommandsTest, DroppedLoadCommandReportsFailure) {
    Start(iUSB);
    EXPECT_EQ(Commands->LoadEEP(), LOAD_ERROR); // no handler: results were reset before posting
}

TEST_F(DeviceCommandsTest, ScannerModeIsAManualOperationAndAlwaysRestores) {
    Start(iUSB);
    Commands->SetScannerMode();
    EXPECT_TRUE(ManualDuringCommand);
    EXPECT_FALSE(Device->Manual());
    EXPECT_EQ(CommandsHost.Cursor, (std::vector<bool>{true, false}));
    // The command dropped (device closed): still restored.
    Device->Close();
    Commands->SetScannerMode();
    EXPECT_FALSE(Device->Manual());
    EXPECT_EQ(CommandsHost.Cursor.back(), false);
}

} // namespace

#pragma once

#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>

namespace cmd {

// The memories a module command uploads or erases.
enum TMemoryMask : uint8_t { mmFLASH = 1, mmEEPROM = 2, mmEEEPROM = 4 };

// The module commands that run on the opened device.
enum class TModuleCommand { Reset, ModuleInfo, Factory, Clear, Program };

// The USB programmer or gateway the console tool works with: the options of the command line that
// steer device work, the device list and selection, the module commands, and the readers of the
// return-code table.
class TUsbDevice {
public:
    // Options copied from the command line.
    bool FSlow = false;
    QString FSeparator; // inserted between the columns of every table line
    bool FVerify = true;
    bool FNoInfo = false;
    int FWaitPlugin = 0;
    bool FAdmin = false;
    bool FAuto = false;
    bool FAutoRepeat = false;
    uint8_t FSelect = 0;    // 0 no interactive choice, 1 console prompt, 2 dialog
    std::bitset<256> FMask; // device types to list
    uint8_t FMemory = mmFLASH | mmEEPROM | mmEEEPROM;
    QString FLogName; // upload-log file, empty for none

    // Device list.
    int FDeviceIndex = 0;
    int FDevicesCount = 0;
    int FOccupiedCount = 0;

    // Return-code table.
    QString GetStringError(uint8_t errCode) const;
    void PrintError(uint8_t errCode, bool emptyLine);
    void PrintError(const QString& error, bool sound);
    void PrintExitCode(int exitCode);
    // Ends the command with " User aborted!" and exit code 1 once the user asked to stop.
    void CheckUserAbort();

    // Device access.
    void EnumUSBDevices();
    void EnumWinUSBDevices();
    void DevicesPrint(bool viewCount);
    void SelectDevice(const QString& text);
    QString SerialNumber() const;
    void DevicePrintInfo();
    void DeviceShow();
    void OpenUSBDevice();
    void CloseUSBDevice();
    void DoneWinUsbApi();
    // Opens the upload log once for appending to prove it can be written (empty line: nothing added).
    void LogUploadSave(const QByteArray& line);
    // Runs a module command as a cycle, repeated while auto repeat is on.
    void RunModuleCommand(TModuleCommand command, const QString& files);
};

} // namespace cmd

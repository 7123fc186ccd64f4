#pragma once

#include "device/devicetypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TUsbLink;
class TSharedMemory;

namespace cmd {

enum TDriverType : uint8_t { MPUSB, WINUSB };

// One connected programmer or gateway as the enumeration found it.
struct TUSBDeviceInfo {
    QString SN;     // 8 upper-case hexadecimal digits
    int32_t ID = 0; // the serial number as a number
    QString Ver_S;  // firmware version "X.YY"
    int32_t Ver_I = 0;
    uint16_t DType = 0;
    uint32_t Instance = 0;
    bool Error = false;      // an identification query failed
    bool BootLoader = false; // the device runs its bootloader
    TDriverType DriverType = WINUSB;
    QString Path; // the link key that opens the device
    bool FastSPIMode = false;
};

class TUsbDevice;

// How a run of the "Select Device" dialog ended: OK (the selected device stands), Abort by the
// user, or Failed (the dialog could not be shown or ended without an answer). Running while it is
// still open.
enum class TSelectOutcome { Running, Ok, Abort, Failed };

// Runs the selection dialog; it sets the device index as the user moves through the rows.
using TSelectDialog = std::function<TSelectOutcome(TUsbDevice&)>;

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
    bool FCls = false;      // clear the screen between modules in auto-repeat mode
    uint8_t FSelect = 0;    // 0 no interactive choice, 1 console prompt, 2 dialog
    std::bitset<256> FMask; // device types to list
    uint8_t FMemory = mmFLASH | mmEEPROM | mmEEEPROM;
    QString FLogName; // upload-log file, empty for none

    // Device list.
    int FDeviceIndex = 0;
    int FDevicesCount = 0;
    int FOccupiedCount = 0;
    // Devices the system refuses (no udev rule, the user not in plugdev): each named with what to
    // do, never counted as held by another program; and the failures of the USB layer itself.
    QStringList FRefused;
    std::vector<TUSBDeviceInfo> FDevices;
    TStatusUSB FStatus = NO;

    TUsbDevice();
    ~TUsbDevice();
    TUsbDevice(const TUsbDevice&) = delete;
    TUsbDevice& operator=(const TUsbDevice&) = delete;

    // Return-code table.
    void PrintError(uint8_t errCode, bool emptyLine);
    void PrintError(const QString& error, bool sound);
    void PrintExitCode(int exitCode);
    // Ends the command with " User aborted!" and exit code 1 once the user asked to stop.
    void CheckUserAbort();
    // One answer typed at a question; Ctrl+C while it waits ends the command as a user abort. No
    // answer (the input has ended or cannot be read) is nullopt: the question is not asked again.
    std::optional<QString> ReadAnswer();

    // Device list.
    void Clear();
    void Add(const TUSBDeviceInfo& device);
    void AddOccupied(int count);
    // The selected entry; an empty record when no device is selected.
    TUSBDeviceInfo Device() const;
    TUSBDeviceInfo GetDevice(int index) const; // 1-based
    void EnumUSBDevices();
    void EnumWinUSBDevices();
    void DevicesPrint(bool viewCount);
    // Names each device the system refused at the last listing, and each failure of the USB layer,
    // once.
    void PrintRefused();
    void PrintDeviceLine(int index, const QString& sn, TDriverType driver, int32_t verI, const QString& verS,
                         uint16_t dType);

    // Selection.
    void SelectDevice(const QString& text);
    void SelectDeviceByText(const QString& text);
    int GetDeviceIndex(const QString& sn);
    void SetDeviceIndex(int value);
    void DeviceError() const;
    QString SerialNumber() const;
    // The "Select Device" dialog; by default the dialog program beside this one. Without a display,
    // or when the dialog fails, /SELECT=GUI chooses on the console.
    static void SetSelectDialog(TSelectDialog dialog);

    // Device access. One device is the program's open device; indication and reset open the
    // selected device by themselves.
    bool TransferUSB(int writeLen, int readLen, int writeTimeout, TStatusUSB& status, uint8_t* readBuffer,
                     const uint8_t* writeBuffer, int readTimeout);
    void RaiseUSBError() const;
    void DevicePrintInfo();
    void DeviceShow();
    // Flashes the LED of the listed device at index (1-based), whether or not it may be selected.
    void DeviceShow(int index);
    TStatusUSB IndicateUSBDevice();
    TStatusUSB SetUSBDeviceSPIMode(bool fast);
    void OpenUSBDevice();
    void CloseUSBDevice();
    void DoneWinUsbApi();
    // The instance table of running ORVA_IDE instances, read only.
    bool OpenIDESharedMemory();
    void CloseIDESharedMemory();
    // Opens the upload log once for appending to prove it can be written (empty line: nothing added).
    void LogUploadSave(const QByteArray& line);
    // Runs a module command as a cycle, repeated while auto repeat is on.
    void RunModuleCommand(TModuleCommand command, const QString& files);

private:
    TStatusUSB SendAlone(uint8_t request, const QString& path);
    TUsbLink& Link();

    std::unique_ptr<TUsbLink> FLink; // the program's open device
    std::unique_ptr<TSharedMemory> FIDEShared;
};

} // namespace cmd

/*
 * Lists the attached USB programmers, lets one be selected and exchanges packets with it. An
 * enumeration fills FDevices, FOccupiedCount and FRefused, and the printing and selection methods
 * work from these. Selection turns user text or a dialog's choice into FDeviceIndex: 1 and up is a
 * place in the list, while 0 and the negative codes say why nothing is selected, which DeviceError
 * turns into an error token. EnumUSBDevices has to run before EnumWinUSBDevices, because it
 * empties the list that the latter appends to. Packet exchanges leave their result in FStatus,
 * from which RaiseUSBError reports.
 */
#include "cmd/usbdevice_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/errorlist_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/selectdevicesession_cmd.h"
#include "cmd/transfer_cmd.h"
#include "cmd/usbfirmware_cmd.h"

#include "common/instancetable.h"
#include "device/usbenumeration.h"
#include "device/usblink.h"
#include "platform/rawfilename.h"
#include "platform/sharedmemory.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace cmd {

namespace {

// The exit code is set before RaiseToken, as control does not come back from there.
[[noreturn]] void EndUserAborted() {
    Console->WritelnColor(QStringLiteral(" User aborted!"), clLightRed);
    Console->Sound(TWavType::wWARNING);
    SetExitCode(1);
    RaiseToken("EXIT");
}

// Add drops whatever is found beyond this many devices.
constexpr int kMaxDevices = 128;

// Another process writes the table: the slot's holder is copied before it is looked at.
bool SlotHeldByLiveInstance(const TInstanceTable& table, int slot) {
    uint32_t window = 0;
    std::memcpy(&window, &table.Slots[slot].Window, sizeof window);
    return ProcessAlive(window);
}

const QString kLegend =
    QStringLiteral("[device_index: | device_SN | device_type | firmware_version | driver]");

// The dialog lives in a function-local static, so it is constructed on first use, whenever
// SetSelectDialog is called, and is shared by all TUsbDevice objects.
TSelectDialog& SelectDialog() {
    static TSelectDialog dialog;
    return dialog;
}

// A variable that is set but empty counts as no display.
bool DisplayAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Identification of an opened device: type and serial number, then the firmware version.
void Identify(TUsbLink& link, TUSBDeviceInfo& info) {
    // Reply bytes 1 to 4 are the serial number, and the first of them is also the device type.
    // Bytes 14 00 01 2A (hex) give DType 20, SN "1400012A" and ID 0x1400012A.
    TUsbTransfer t = link.Transfer(QByteArray(1, char(0xF8)), 1000, 5, 2000);
    if (t.Status == USB_OK && t.Reply.size() >= 5) {
        const auto* r = reinterpret_cast<const uint8_t*>(t.Reply.constData());
        info.DType = r[1];
        info.SN = QString::asprintf("%.2X%.2X%.2X%.2X", r[1], r[2], r[3], r[4]);
        // The shifts are done unsigned, since a first byte of 0x80 or more would overflow a signed
        // shift; such a serial number gives a negative ID.
        info.ID = int32_t(uint32_t(r[1]) << 24 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 8 | r[4]);
    } else {
        info.Error = true;
    }
    // The version is asked for even when the first query failed. Either failure sets Error, and
    // the fields of the failed query keep their defaults.
    t = link.Transfer(QByteArray(1, char(0xF0)), 1000, 3, 2000);
    if (t.Status == USB_OK && t.Reply.size() >= 3) {
        const auto* r = reinterpret_cast<const uint8_t*>(t.Reply.constData());
        // Bytes 01 14 (hex) give "1.14" and 1 * 256 + 20 = 276 = 0x0114, the form in which the
        // firmware table stores versions.
        info.Ver_S = QString::asprintf("%X.%.2X", r[1], r[2]);
        info.Ver_I = r[1] * 256 + r[2];
    } else {
        info.Error = true;
    }
    // Needs both replies evaluated first. Type 14 is fast only above 0x0112, so 0x0114 qualifies,
    // while a failed version query leaves Ver_I at 0 and the mode off.
    info.FastSPIMode = info.DType == 20 || info.DType == 21 || (info.DType == 14 && info.Ver_I > 0x0112);
}

} // namespace

void TUsbDevice::CheckUserAbort() {
    if (TConsole::UserBreak()) {
        EndUserAborted();
    }
}

// ReadLine throws EOSError both for a user break and for input that has ended. CheckUserAbort
// tells them apart: it does not return after a break, so nullopt is reached only in the other
// case.
std::optional<QString> TUsbDevice::ReadAnswer() {
    try {
        return Console->ReadLine();
    } catch (const EOSError&) {
        CheckUserAbort();
        return std::nullopt;
    }
}

// Defined here because the header only forward-declares TUsbLink and TSharedMemory, and the
// unique_ptr members need the complete types to destroy them.
TUsbDevice::TUsbDevice() = default;

TUsbDevice::~TUsbDevice() {
    CloseIDESharedMemory();
}

void TUsbDevice::SetSelectDialog(TSelectDialog dialog) {
    SelectDialog() = std::move(dialog);
}

// The link is created at first use, so a run that only lists devices never makes one for this
// object.
TUsbLink& TUsbDevice::Link() {
    if (!FLink) {
        FLink = CreateUsbLink();
    }
    return *FLink;
}

// FDeviceIndex is left alone, so a new selection has to follow a new listing: the old index may
// now stand for another device or for none.
void TUsbDevice::Clear() {
    FDevices.clear();
    FDevicesCount = 0;
    FOccupiedCount = 0;
    FRefused.clear();
}

void TUsbDevice::Add(const TUSBDeviceInfo& device) {
    if (FDevicesCount >= kMaxDevices) {
        return;
    }
    FDevices.push_back(device);
    FDevicesCount = int(FDevices.size());
}

// The count saturates: 254 plus 3 gives 255.
void TUsbDevice::AddOccupied(int count) {
    FOccupiedCount = std::min(FOccupiedCount + count, 255);
}

// An index of 0, a negative selection code or one past the end yields a default record with an
// empty SN and Path, so callers need no check of their own.
TUSBDeviceInfo TUsbDevice::GetDevice(int index) const {
    if (index < 1 || index > int(FDevices.size())) {
        return TUSBDeviceInfo();
    }
    return FDevices[size_t(index - 1)];
}

TUSBDeviceInfo TUsbDevice::Device() const {
    return GetDevice(FDeviceIndex);
}

// Every programmer is reached through the one libusb link, which the enumeration of the device
// interfaces below lists; this pass only starts the list afresh, as it runs first.
void TUsbDevice::EnumUSBDevices() {
    Clear();
}

// Appends to the current list. Type, serial number and version come from the device itself, so
// each one has to be opened and queried; a temporary link does this, leaving FLink untouched.
void TUsbDevice::EnumWinUSBDevices() {
    const std::unique_ptr<TUsbLink> link = CreateUsbLink();
    // A failure of the USB layer itself is named as a refusal is: else no programmer shows, and
    // nothing says why.
    const auto failed = [&] {
        // The same message is kept once, however many devices fail with it.
        if (const QString error = link->LastError(); !error.isEmpty() && !FRefused.contains(error)) {
            FRefused << error;
        }
    };
    const std::vector<TUsbLinkDevice> listed = link->Enumerate();
    failed();
    for (const TUsbLinkDevice& found : listed) {
        if (found.VendorId != OrvaUsbVendorId) {
            continue;
        }
        const TUsbOpenResult opened = link->Open(found.Key);
        if (opened == TUsbOpenResult::AccessDenied) {
            FRefused << UsbAccessDeniedText(found);
            continue;
        }
        if (opened == TUsbOpenResult::Busy) {
            AddOccupied(1); // another program holds it
            continue;
        }
        if (opened != TUsbOpenResult::Ok) {
            failed(); // gone since the listing, or the bus failed
            continue;
        }
        TUSBDeviceInfo info;
        Identify(*link, info);
        info.BootLoader = found.BootLoader();
        info.DriverType = WINUSB;
        info.Path = found.Key;
        // One link serves all devices in turn, so each is closed before the next is opened.
        link->Close();
        // DType comes from a single byte and so stays within the 256 bits of FMask. A device that
        // failed to identify itself has type 0 and is listed only if bit 0 is set.
        if (FMask.test(info.DType) && !info.BootLoader) {
            Add(info);
        }
    }
}

// Index 0 stands for a device that cannot be chosen, such as one held by ORVA_IDE: its number
// column stays blank and the line is not coloured.
void TUsbDevice::PrintDeviceLine(int index, const QString& sn, TDriverType driver, int32_t verI,
                                 const QString& verS, uint16_t dType) {
    const QString& s = FSeparator;
    const QString spi = USBFirmware->GetDeviceSPI(dType, uint16_t(verI));
    const QString line = (index > 0 ? QString::asprintf("%3d:", index) : QStringLiteral("    ")) + s +
                         QString::asprintf("  %-10s", qPrintable(sn)) + s +
                         QString::asprintf("%-15s", qPrintable(USBFirmware->GetDeviceName(dType))) + s +
                         QString::asprintf("FW %-5s", qPrintable(verS)) + s +
                         QString::asprintf("%-14s", qPrintable(spi)) + s +
                         (driver == WINUSB ? QStringLiteral("WINUSB") : QStringLiteral("MPUSB")) + s;
    if (index > 0) {
        // The SPI text doubles as the support mark, so this literal must stay equal to the one
        // GetDeviceSPI returns.
        Console->WritelnColor(line, spi == QLatin1String("(unsupported)") ? clLightRed : clLightGreen);
    } else {
        Console->Writeln(line);
    }
}

void TUsbDevice::PrintRefused() {
    for (const QString& refused : std::as_const(FRefused)) {
        Console->Writeln();
        Console->WritelnColor(QStringLiteral(" ") + refused, clLightRed);
    }
    FRefused.clear(); // told once for each listing
}

void TUsbDevice::DevicesPrint(bool viewCount) {
    // The sound stays at error when no free device is listed, becomes a warning when all of them
    // are unsupported and information as soon as one is supported.
    TWavType sound = TWavType::wERROR;
    if (viewCount) {
        Console->Writeln();
        Console->Writeln(QStringLiteral(" Free ORVA USB devices: ") + FSeparator +
                         QString::number(FDevicesCount));
    }
    int lines = 0;
    if (FDevicesCount > 0) {
        Console->Writeln();
        bool supported = false;
        for (int i = 0; i < FDevicesCount; ++i) {
            const TUSBDeviceInfo& d = FDevices[size_t(i)];
            PrintDeviceLine(i + 1, d.SN, d.DriverType, d.Ver_I, d.Ver_S, d.DType);
            supported |=
                USBFirmware->GetDeviceSPI(d.DType, uint16_t(d.Ver_I)) != QLatin1String("(unsupported)");
            ++lines;
        }
        sound = supported ? TWavType::wINFORMATION : TWavType::wWARNING;
    }
    if (FOccupiedCount != 0) {
        int held = 0;
        // The enumeration knows only how many devices are busy. The shared table names those that
        // ORVA_IDE holds.
        if (OpenIDESharedMemory()) {
            Console->Writeln();
            Console->Writeln(QStringLiteral(" Occupied by ORVA_IDE: "));
            const auto* table = static_cast<const TInstanceTable*>(FIDEShared->Data());
            for (int slot = 0; slot < InstanceSlotCount; ++slot) {
                // Another process writes the table: copy the slot's record before looking at it.
                ::TUSBDeviceInfo device;
                uint8_t used = 0;
                std::memcpy(&used, &table->Slots[slot].Used, 1);
                std::memcpy(static_cast<void*>(&device), &table->Slots[slot].Device, sizeof device);
                // A slot can stay marked as used after its process was killed, so the process has
                // to be alive as well.
                if (used == 0 || device.Connect == 0 || !SlotHeldByLiveInstance(*table, slot)) {
                    continue;
                }
                // The table stores the global TUSBDeviceInfo, a different type from the one in
                // this namespace, hence the mapping of the driver value.
                PrintDeviceLine(0, device.SN.Text(), device.DriverType == ::WINUSB ? WINUSB : MPUSB,
                                device.Ver_I, device.Ver_S.Text(), device.DType);
                ++held;
                ++lines;
            }
            // Ends the mapping that table points into, so it has to come after the loop.
            CloseIDESharedMemory();
        }
        // With three busy devices and two shown from the table, one is left for another
        // application.
        if (held < FOccupiedCount) {
            Console->Writeln();
            Console->Writeln(QStringLiteral(" Occupied by another application: ") + FSeparator +
                             QString::number(FOccupiedCount - held));
        }
    }
    // Comes before the NO_DEV token, so that the reasons are shown even when nothing is listed.
    PrintRefused();
    if (FDevicesCount == 0 && FOccupiedCount == 0) {
        RaiseToken("NO_DEV");
    }
    if (lines > 0) {
        Console->Writeln();
        Console->WritelnColor(kLegend, clYellow);
    }
    Console->Sound(sound);
}

// The mapping belongs to the local pointer until a live holder is found, so both failing returns
// release it and leave FIDEShared empty.
bool TUsbDevice::OpenIDESharedMemory() {
    CloseIDESharedMemory();
    auto shared = std::make_unique<TSharedMemory>();
    if (!shared->OpenExisting(InstanceTableName(), InstanceTableSize, true)) {
        return false;
    }
    // The table outlives instances that were killed: one that no running instance holds is as good
    // as none.
    const auto* table = static_cast<const TInstanceTable*>(shared->Data());
    bool live = false;
    for (int slot = 0; slot < InstanceSlotCount && !live; ++slot)
        live = SlotHeldByLiveInstance(*table, slot);
    if (!live)
        return false;
    FIDEShared = std::move(shared);
    return true;
}

void TUsbDevice::CloseIDESharedMemory() {
    FIDEShared.reset();
}

// Codes of 0 and below are stored as they are. A number past the end becomes -1, as 5 does with
// three devices, and a listed device with unsupported firmware becomes -2 unless FAdmin is set.
void TUsbDevice::SetDeviceIndex(int value) {
    if (value > FDevicesCount) {
        value = -1;
    }
    FDeviceIndex = value;
    if (value >= 1 && !FAdmin) {
        const TUSBDeviceInfo d = GetDevice(value);
        if (!USBFirmware->Check(d.DType, uint16_t(d.Ver_I))) {
            FDeviceIndex = -2;
        }
    }
}

int TUsbDevice::GetDeviceIndex(const QString& sn) {
    int index;
    // Hexadecimal digits only: no sign, blank or "0x" in front.
    const bool digits = std::all_of(sn.cbegin(), sn.cend(),
                                    [](QChar c) { return c.unicode() < 0x80 && std::isxdigit(c.unicode()); });
    bool ok = false;
    // An empty text or a value beyond 32 bits fails the conversion, and zero is rejected below
    // along with them.
    const uint value = sn.toUInt(&ok, 16);
    // An empty list takes precedence: even a malformed number then reports a missing device, not
    // an invalid one.
    if (FDevicesCount == 0) {
        index = -1;
    } else if (!digits || !ok || value == 0) {
        index = -4;
    } else {
        // One past the end means not found; SetDeviceIndex turns it into -1.
        index = FDevicesCount + 1;
        for (int i = 0; i < FDevicesCount; ++i) {
            if (FDevices[size_t(i)].SN == sn) {
                index = i + 1;
                break;
            }
        }
    }
    SetDeviceIndex(index);
    return FDeviceIndex;
}

// The length decides the meaning: "12" is list position 12, "0012" a serial number. Three digits
// are enough for an index, as the list holds at most 128 devices.
void TUsbDevice::SelectDeviceByText(const QString& text) {
    if (text.size() >= 4) {
        GetDeviceIndex(text);
        return;
    }
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Typed zero or negative numbers become -3, since they would otherwise pass for the internal
    // codes; "0" would read as several devices.
    SetDeviceIndex(ok && value >= 1 ? value : -3);
}

// Returns normally once a device is selected; the codes 0 to -4 end in DeviceError.
void TUsbDevice::SelectDevice(const QString& text) {
    if (text.isEmpty()) {
        // Without a text, a single device is taken by itself, none gives -1, and several give 0,
        // the only value that leads to a question.
        SetDeviceIndex(FDevicesCount == 1 ? 1 : (FDevicesCount == 0 ? -1 : 0));
    } else {
        SelectDeviceByText(text);
    }
    bool ask = FSelect == 1;
    if (FDeviceIndex == 0 && FSelect == 2) {
        ask = true; // unless the dialog gives an answer
        if (DisplayAvailable()) {
            // A dialog set through SetSelectDialog takes the place of the dialog program.
            const TSelectOutcome outcome =
                SelectDialog() ? SelectDialog()(*this) : RunSelectDeviceProgram(*this, SelectDeviceProgram());
            if (outcome == TSelectOutcome::Abort) {
                EndUserAborted();
            }
            // The dialog has already set FDeviceIndex, so only the console question has to be
            // suppressed.
            if (outcome == TSelectOutcome::Ok) {
                ask = false;
            } else {
                FDeviceIndex = 0; // rows looked at in a failed dialog choose nothing
            }
        } else {
            Console->Writeln();
            Console->Writeln(QStringLiteral(" No display for the \"Select Device\" dialog."));
        }
    }
    if (FDeviceIndex == 0 && ask) {
        Console->Writeln();
        Console->Writeln(QStringLiteral(" Multiple ORVA USB devices connected, specify the device."));
        DevicesPrint(false);
        Console->Writeln();
        Console->WriteColor(QStringLiteral(" Select device_index or device_SN: "), clDefault, false);
        Console->ShowCursor();
        const std::optional<QString> line = ReadAnswer();
        Console->HideCursor();
        if (line) {
            // An empty line is an answer too: it converts to no number and ends as -3.
            SelectDeviceByText(line->trimmed());
        }
        // Without an answer no device is chosen: the run ends as for several devices unnamed.
    }
    DeviceError();
}

// The cases need no break because RaiseToken does not return. A selected device falls to the
// default and passes.
void TUsbDevice::DeviceError() const {
    switch (FDeviceIndex) {
    case 0:
        RaiseToken("MUTLIPLE_DEV");
    case -1:
        RaiseToken("NO_DEV");
    case -2:
        RaiseToken("UNSUPPORT_DEV");
    case -3:
        RaiseToken("INVALID_INDEX_DEV");
    case -4:
        RaiseToken("INVALID_SN_DEV");
    default:
        break;
    }
}

QString TUsbDevice::SerialNumber() const {
    return Device().SN;
}

// Lengths are checked before anything is sent. A readLen of 0 means write only, and readBuffer may
// then be null.
bool TUsbDevice::TransferUSB(int writeLen, int readLen, int writeTimeout, TStatusUSB& status,
                             uint8_t* readBuffer, const uint8_t* writeBuffer, int readTimeout) {
    if (writeLen < 1 || writeLen > UsbPacketSize || readLen < 0 || readLen > UsbPacketSize) {
        status = USB_SENDLEN_ERROR;
    } else {
        const TUsbTransfer t =
            Link().Transfer(QByteArray(reinterpret_cast<const char*>(writeBuffer), writeLen), writeTimeout,
                            readLen, readTimeout);
        status = t.Status;
        if (status == USB_OK && readLen > 0) {
            // A short reply is still handed over before it is reported as an error: with readLen 8
            // and 5 bytes received, 5 are copied and the rest of the buffer keeps its content.
            std::memcpy(readBuffer, t.Reply.constData(),
                        size_t(std::min<qsizetype>(t.Reply.size(), readLen)));
            if (t.Reply.size() < readLen) {
                status = USB_RECEIVELEN_ERROR;
            }
        }
    }
    FStatus = status;
    return status == USB_OK;
}

// Refers to the latest exchange only, so call it before another one overwrites FStatus.
void TUsbDevice::RaiseUSBError() const {
    RaiseUSBStatus(FStatus);
}

// Opens the selected device on a link of its own, sends one request without reading and closes it
// again; the program's open device stays as it is. A device that has gone since the enumeration
// cannot be opened: that is reported as not found instead of passing for success.
TStatusUSB TUsbDevice::SendAlone(uint8_t request, const QString& path) {
    const std::unique_ptr<TUsbLink> link = CreateUsbLink();
    if (link->Open(path) != TUsbOpenResult::Ok) {
        FStatus = USB_DEVICE_NOTFOUND;
        return FStatus;
    }
    FStatus = link->Transfer(QByteArray(1, char(request)), 1000, 0, 1000).Status;
    link->Close();
    return FStatus;
}

// Works without OpenUSBDevice, as SendAlone uses a link of its own.
TStatusUSB TUsbDevice::IndicateUSBDevice() {
    return SendAlone(0xFB, Device().Path);
}

// Goes over the program's own link, so OpenUSBDevice has to come first. No reply is read, hence
// the null buffer.
TStatusUSB TUsbDevice::SetUSBDeviceSPIMode(bool fast) {
    const uint8_t request[2] = {0xEF, uint8_t(fast ? 1 : 0)};
    TStatusUSB status = NO;
    TransferUSB(2, 0, 1000, status, nullptr, request, 1000);
    return status;
}

void TUsbDevice::DeviceShow() {
    IndicateUSBDevice();
    RaiseUSBError();
}

void TUsbDevice::DeviceShow(int index) {
    SendAlone(0xFB, GetDevice(index).Path);
    RaiseUSBError();
}

void TUsbDevice::DevicePrintInfo() {
    Console->Writeln();
    // The request goes out first, so that its failure is reported before the device line is
    // printed.
    DeviceShow();
    const TUSBDeviceInfo d = Device();
    PrintDeviceLine(FDeviceIndex, d.SN, d.DriverType, d.Ver_I, d.Ver_S, d.DType);
    Console->Writeln();
    Console->WritelnColor(kLegend, clYellow);
}

// A device that cannot be opened leaves the link closed; the next transfer then reports
// USB_PIPE_ERROR.
void TUsbDevice::OpenUSBDevice() {
    Link().Open(Device().Path);
}

void TUsbDevice::CloseUSBDevice() {
    // Tests FLink directly, as Link() would create a link just to close it.
    if (FLink) {
        FLink->Close();
    }
}

void TUsbDevice::DoneWinUsbApi() {}

// A text "abc" is appended as " abc" with CR LF behind it.
void TUsbDevice::LogUploadSave(const QByteArray& line) {
    // A log that cannot take the line (a full device, a FIFO nobody reads) fails the run with its
    // code instead of waiting or passing unwritten.
    if (!AppendRawName(FLogName, line.isEmpty() ? QByteArray() : " " + line + "\r\n")) {
        RaiseToken("FILE_WRITE");
    }
}

} // namespace cmd

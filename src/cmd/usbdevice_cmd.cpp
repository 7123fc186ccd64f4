#include "cmd/usbdevice_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/errorlist_cmd.h"
#include "cmd/program_cmd.h"

#include <QFile>

namespace cmd {

void TUsbDevice::CheckUserAbort() {
    if (!TConsole::UserBreak()) {
        return;
    }
    Console->WritelnError(QStringLiteral(" User aborted!"), clLightRed);
    Console->Sound(TWavType::wWARNING);
    SetExitCode(1);
    RaiseToken("EXIT");
}

// The programmer enumeration over libusb arrives with the device-access layer; until then no
// device is found, and every device command reports that as the table says.
void TUsbDevice::EnumUSBDevices() {
    FDevicesCount = 0;
    FOccupiedCount = 0;
}

void TUsbDevice::EnumWinUSBDevices() {}

void TUsbDevice::DevicesPrint(bool viewCount) {
    if (viewCount) {
        Console->Writeln();
        Console->Writeln(QStringLiteral(" Free ORVA USB devices: ") + FSeparator +
                         QString::number(FDevicesCount));
    }
    if (FDevicesCount == 0 && FOccupiedCount == 0) {
        RaiseToken("NO_DEV");
    }
}

void TUsbDevice::SelectDevice(const QString& text) {
    int index;
    if (text.size() >= 4) {
        bool ok = false;
        const qulonglong sn = text.toULongLong(&ok, 16);
        if (FDevicesCount == 0) {
            index = -1;
        } else if (!ok || sn == 0) {
            index = -4;
        } else {
            index = -1; // no listed device carries this serial number
        }
    } else if (text.isEmpty()) {
        index = FDevicesCount == 1 ? 1 : (FDevicesCount == 0 ? -1 : 0);
    } else {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        index = (ok && value >= 1) ? value : -3;
    }
    if (index > FDevicesCount) {
        index = -1;
    }
    FDeviceIndex = index;
    switch (index) {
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
    return QString();
}

void TUsbDevice::DevicePrintInfo() {
    RaiseToken("USB_DEVICE_NOTFOUND");
}

void TUsbDevice::DeviceShow() {
    RaiseToken("USB_DEVICE_NOTFOUND");
}

void TUsbDevice::OpenUSBDevice() {
    RaiseToken("USB_DEVICE_NOTFOUND");
}

void TUsbDevice::CloseUSBDevice() {}

void TUsbDevice::DoneWinUsbApi() {}

void TUsbDevice::RunModuleCommand(TModuleCommand, const QString&) {
    RaiseToken("USB_DEVICE_NOTFOUND");
}

void TUsbDevice::LogUploadSave(const QByteArray& line) {
    QFile file(FLogName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        RaiseToken("FILE_WRITE");
    }
    if (!line.isEmpty()) {
        file.write(" " + line + "\r\n");
    }
}

} // namespace cmd

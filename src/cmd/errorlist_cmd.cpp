/*
 * Keeps the return-code table and answers the lookups on it: token to exit code, token to
 * blank-line flag, and code to message. RaiseToken throws a failure as a token; TokenToCode and
 * TokenBlank turn such a token back into the values of its row. The printing methods of the device
 * object search the same table and write through the shared console. The exit code is one value
 * for the whole process, and printing an error by its code also sets it.
 */
#include "cmd/errorlist_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"

#include <array>

namespace cmd {

namespace {

// Codes rise but have gaps (16 to 19, 39, 51 to 99, 106 to 254), so a row is found by comparing
// ErrCode and not by index: index 16 holds code 20. Tokens are matched letter for letter, so the
// text given to RaiseToken must be spelt as it is here. The array size must follow the number of
// rows: with too few rows the array would end in zeroed ones, which a search for code 0 would also
// match.
constexpr std::array<Error, 53> kErrorList{{
    {0, "", false, " No error."},
    {1, "EXIT", false, " Aborted by user."},
    {2, "MUTLIPLE_DEV", true,
     " Multiple ORVA USB devices connected, specify the device_index or device_SN. See command [-l] "
     "[--ListDevice]."},
    {3, "NO_DEV", true, " ORVA USB device not found."},
    {4, "UNSUPPORT_DEV", true, " Unsupported ORVA USB device. See command [-s] [--Support]."},
    {5, "INVALID_INDEX_DEV", true, " Invalid ORVA USB device index format."},
    {6, "INVALID_SN_DEV", true,
     " Invalid ORVA USB device serial number format. The number must be hexadecimal."},
    {7, "", false, " The option cannot accept data."},
    {8, "INVALID_DATA_SWITCH", true, " Invalid data for the option."},
    {9, "", false, " Unknown option."},
    {10, "", false, " Unknown command."},
    {11, "", false, " Missing command."},
    {12, "", false, " Incorrect usage of the command."},
    {13, "", false, " Missing value for the option."},
    {14, "FILE_NO", true, " Missing file parameter. See command [-h p] [--Help Program]"},
    {15, "FILE_XML_NO", true, " Missing file parameter. See command [-h] [--Help]"},
    {20, "NO_PROG_MODE", true, " Enter programming mode failed. TR module is missing or corrupted."},
    {21, "NOT_MATCH_MODULE", true, " Type of connected TR module does not match."},
    {22, "UNSUPPORT_MODULE", true, " Unsupported TR module type."},
    {23, "NOT_MATCH_OS", true, " The ORVA OS version of connected TR module does not match."},
    {24, "UNSUPPORT_OS", true, " Unsupported ORVA OS version of connected TR module."},
    {25, "FLASH_UPLOAD_ERROR", true, " FLASH uploading error."},
    {26, "EEPROM_UPLOAD_ERROR", true, " Internal EEPROM uploading error."},
    {27, "EEEPROM_UPLOAD_ERROR", true, " External EEPROM uploading error."},
    {28, "", false, " FLASH verification error."},
    {29, "", false, " Internal EEPROM verification error."},
    {30, "", false, " External EEPROM verification error."},
    {31, "PLUGIN_UPLOAD_ERROR", true, " Plugin uploading error."},
    {32, "CNFG_UPLOAD_ERROR", true, " Configuration uploading error."},
    {33, "UNSUPPORT_OS_OPTION", true,
     " Invalid option value: unsupported ORVA OS version. See command [-s] [--Support]."},
    {34, "UNSUPPORT_MODULE_OPTION", true,
     " Invalid option value: unsupported TR module type. See command [-s] [--Support]."},
    {35, "UNSUPPORT_OPTION", true,
     " Illegal combination of option /Module and /OS values. See command [-s] [--Support]."},
    {36, "INVALID_CHECKSUM", true, " Invalid ORVA OS checksum."},
    {37, "UNSUPPORT_CONFIG", true, " Connected TR module does not support configuration at all."},
    {38, "FILE_OS_CHANGE", false,
     " Uploading the ORVA OS change plugin has been detected. It must be uploaded separately and you have "
     "to wait for the process to finish otherwise the TR module will be irreparably damaged."},
    {40, "FILE_EXITS", false, " File error: File not found."},
    {41, "FILE_FORMAT", false, " File error: Incorrect file format."},
    {42, "FILE_READ", false, " File error: Error reading."},
    {43, "FILE_FORMAT_PIC", false,
     " File error: The file is not intended for the connected TR module. It cannot be uploaded."},
    {44, "FILE_WRITE", true, " File error: Log file write error."},
    {45, "FILE_UNSUPPORT", false, " File error: Unsupported version."},
    {46, "FILE_CRC", false, " File error: File CRC error."},
    {47, "FILE_INVALID_DATA", false, " File error: The file contains invalid data."},
    {48, "FILE_WRITE_TRCNFG", false, " File error: TRCNFG file write error."},
    {49, "FILE_FLASH_RANGE_ERROR", false,
     " File error: Code address out of valid range for the connected TR module. It cannot be uploaded."},
    {50, "FILE_FLASH_EXT_RANGE_ERROR", false,
     " File error: Code memory (Extended Flash) out of valid range. It cannot be uploaded."},
    {100, "USB_READ_ERROR", true, " USB device error: USB_READ_ERROR."},
    {101, "USB_WRITE_ERROR", true, " USB device error: USB_WRITE_ERROR."},
    {102, "USB_RECEIVELEN_ERROR", true, " USB device error: USB_RECEIVELEN_ERROR."},
    {103, "USB_SENDLEN_ERROR", true, " USB device error: USB_SENDLEN_ERROR."},
    {104, "USB_DEVICE_NOTFOUND", true, " USB device error: USB_DEVICE_NOTFOUND."},
    {105, "USB_PIPE_ERROR", true, " USB device error: USB_PIPE_ERROR."},
    {255, "", true, " Unspecified error."},
}};

const Error* FindToken(const QString& token) {
    // Several rows have an empty token. Without this check an empty text would match the first of
    // them, code 0, and a failure would end as "No error".
    if (token.isEmpty()) {
        return nullptr;
    }
    // The first match wins and case counts. The pointer leads into the constant table, so it stays
    // valid for the whole run.
    for (const Error& row : kErrorList) {
        if (token == QLatin1String(row.Token)) {
            return &row;
        }
    }
    return nullptr;
}

int gExitCode = 0;

} // namespace

std::span<const Error> ErrorList() {
    return kErrorList;
}

// "FILE_READ" gives 42, while "file_read" or the free text of an EOSError finds no row and gives
// 255.
uint8_t TokenToCode(const QString& token) {
    const Error* row = FindToken(token);
    return row ? row->ErrCode : 255;
}

// Unknown text gets the same flag as row 255, so it agrees with the code that TokenToCode gives
// for it.
bool TokenBlank(const QString& token) {
    const Error* row = FindToken(token);
    return row ? row->Blank : true;
}

// The token is not checked here: a misspelt one is thrown all the same and later resolves to 255.
void RaiseToken(const char* token) {
    throw ECmdError(QString::fromLatin1(token));
}

int ExitCode() {
    return gExitCode;
}

// The last call wins, so a later error replaces the code of an earlier one.
void SetExitCode(int code) {
    gExitCode = code;
}

// The readers of the return-code table belong to the device object, which every command reaches.

void TUsbDevice::PrintError(uint8_t errCode, bool emptyLine) {
    if (emptyLine) {
        Console->Writeln();
    }
    // Codes are unique, so at most one message is printed. A code without a row prints no message,
    // yet the exit code is still set and the sound still requested.
    for (const Error& row : kErrorList) {
        if (row.ErrCode == errCode) {
            Console->WritelnError(QString::fromLatin1(row.Name), clLightRed);
        }
    }
    SetExitCode(errCode);
    Console->Sound(TWavType::wERROR);
}

// Unlike the form that takes a code, this one leaves the exit code alone. A caller that means to
// fail must set it or raise a token afterwards, as ReadHexText does.
void TUsbDevice::PrintError(const QString& error, bool sound) {
    Console->Writeln();
    Console->WritelnError(error, clLightRed);
    if (sound) {
        Console->Sound(TWavType::wERROR);
    }
}

void TUsbDevice::PrintExitCode(int exitCode) {
    Console->Writeln();
    // -1 asks for the whole list. A code without a row, such as 39, falls through to the list as
    // well. The comparison is made on int, so 298 is not taken for 42.
    if (exitCode != -1) {
        for (const Error& row : kErrorList) {
            if (row.ErrCode == exitCode) {
                Console->WritelnColor(QString::fromLatin1(row.Name), clLightRed);
                return;
            }
        }
    }
    Console->Writeln(QStringLiteral("List ExitCode:"));
    Console->Writeln();
    for (const Error& row : kErrorList) {
        // The code is right-aligned in four columns, so 7 and 255 end in the same column before
        // the separator.
        Console->WritelnColor(
            QString::asprintf("%4d ", row.ErrCode) + FSeparator + QString::fromLatin1(row.Name), clLightRed);
    }
}

} // namespace cmd

#pragma once

#include "image/hexdata.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

class TTextLines;

// Why a HEX file was refused.
enum class THexLoadError : uint8_t {
    None,
    NoFile,        // empty file name
    Read,          // the file cannot be opened or read
    TooLarge,      // the file is larger than any module image (MaxImageFileSize)
    Format,        // a line without ':' or with a character that is not a hexadecimal digit
    CheckSum,      // the bytes of a line do not sum to 0, or its length does not fit its byte count
    Record,        // a record the packet tables cannot hold
    ExtFlashRange, // extended Flash code runs past the end of its area
    ExtFlashOS,    // extended Flash code that the connected module's OS cannot take
};

// Marks a load leaves for the build and the upload to report; the load goes on after them.
struct THexLoadMarks {
    bool FCodeMemErr = false;   // extended Flash code out of range (the load failed)
    bool FEEMemErr = false;     // internal EEPROM data behind the application's part
    bool FEEMemErrOver = false; // internal EEPROM data written twice
    bool FEEEMemErr = false;    // external EEPROM data outside its area, or bytes dropped at its end
    bool FMemLicBug = false;    // extended Flash code below word 0x3400
    bool FMemLicBug2 = false;   // extended Flash code reaching word 0x37C0
    bool FMemLicBug3 = false;   // extended Flash code below word 0x3000
};

// The word-address bounds a load worked with.
struct THexBounds {
    uint32_t flashStart = 0, flashEnd = 0;
    uint32_t licStart = 0, licEnd = 0;
    uint32_t eepromStart = 0, eepromEnd = 0, eepromMax = 0;
    uint32_t eeepromStart = 0, eeepromEnd = 0;
    uint32_t intStart = 0, intEnd = 0;
    uint32_t customStart = 0, customEnd = 0;
};

// How a caller wants the file read. The environment and the command-line tool read the same files
// with the same checks; they differ only in these options.
struct THexLoadOptions {
    // 32-byte external EEPROM packets instead of 16-byte ones.
    bool eeprom32 = false;
    // The extended Flash of the PIC16LF1938 begins 0x100 words below its table start.
    bool extendLicArea = false;
    // The project's KRO version (0 = none) and module type choose the custom-handler area that
    // customSize counts.
    int kroVersionId = 0;
    int moduleType = 0;
    // The tool's administrator switch: extended Flash records out of range are skipped instead of
    // refusing the file, and the module OS check below is waived.
    bool admin = false;
    // Refuse extended Flash code below word 0x3400 for a module OS build below 0x393, and below
    // word 0x3000 for a module OS version byte below 0x35 (the tool knows the connected module).
    bool checkModuleOS = false;
    uint8_t moduleOSByte = 0;
    uint16_t moduleOSBuild = 0;
};

struct THexLoadResult {
    THexLoadError error = THexLoadError::None;
    int line = 0; // 1-based line of the failure, 0 when it belongs to no line
    THexLoadMarks marks;
    THexBounds bounds;
    bool boundsTaken = false; // the load got as far as taking the bounds from the MCU row
    bool Ok() const { return error == THexLoadError::None; }
};

// Reads an Intel HEX file into the packet tables of hex. Every line is checked (syntax, checksum,
// length) before any is used, and the MCU is the first MCU row, counted from row 1, whose Flash
// start is the word address of a line, scanning from the last line. hex changes only when the load
// succeeds. mcuRows is the MCU table (row 0 the unknown MCU).
THexLoadResult ReadHexFile(const QString& fileName, std::span<const TMcuType> mcuRows,
                           const THexLoadOptions& options, THexData& hex);

// The same load from the lines of a file read already (fileName is only kept in hex).
THexLoadResult ReadHexLines(const TTextLines& lines, const QString& fileName, std::span<const TMcuType> mcuRows,
                            const THexLoadOptions& options, THexData& hex);
// The MCU of a file read already, as GetHexPicType finds it.
TPICType HexPicType(const TTextLines& lines, std::span<const TMcuType> mcuRows);

// The MCU a HEX file is built for, from the addresses alone; MCUUNKNOWN when no line names one,
// the file cannot be read or an address is not hexadecimal. With showOpenError a file that cannot
// be opened is reported in the message box.
TPICType GetHexPicType(const QString& fileName, std::span<const TMcuType> mcuRows, bool showOpenError);

// The working bounds of the environment's last load that got as far as taking them; the erase
// images are built on them.
extern THexBounds HexBounds;

// The environment's load into HexData against SetupIDE.TypeMCU. It reads the module type and the
// KRO version of CurrentProject and leaves the marks of this load in it and its bounds in HexBounds.
// Format and checksum errors are always shown in the message box; the extended Flash range error
// goes to the Output log (to addLog instead when given) and, with showMessages, to a warning box.
bool LoadHexFile(const QString& fileName, bool showMessages, bool eeprom32, bool extendLicArea,
                 const std::function<void(const QString&)>& addLog = {});

// The environment's MCU probe against SetupIDE.TypeMCU; a file that cannot be opened is reported.
TPICType GetHexPicType(const QString& fileName);

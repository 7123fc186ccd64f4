#pragma once

#include "state/setmacros.h"

#include <QString>

#include <array>
#include <cstdint>

// The macro file (".orvamcr"): an INI file whose [Macro] section holds the format version, a
// description, the kinds it carries and the chosen macro sets as a byte stream of text lines.

inline constexpr int MacroFileVersion = 0x40002;

// Kinds in file order: Terminal, SPI test, KRO test.
inline constexpr int MacroKindCount = 3;

// What a macro file holds once read.
struct TMacroFileContent {
    int Version = 0;
    QString Description;
    int Type = 0; // 0 Terminal only, 1 SPI only, 2 KRO only, 3 more than one kind
    std::array<TMacroSet, MacroKindCount> Sets{}; // numbered 1, 2, ... in file order
    std::array<uint8_t, MacroKindCount> Count{};
};

// Writes the chosen sets (per kind, sets 1 to 10) of the checked kinds. Reports success and
// failure in the Output log, a failure also in the error box; the file is untouched on failure.
bool WriteMacroFile(const QString& fileName, const QString& description,
                    const std::array<bool, MacroKindCount>& kinds,
                    const std::array<std::array<bool, 10>, MacroKindCount>& chosen, const TSetMacros& macros);

// Reads a macro file, converting one of the two older versions in place first. On failure the
// reason is logged and shown and `content` is left as it was.
bool ReadMacroFileContent(const QString& fileName, TMacroFileContent& content);

// Bring a version 0x40000 (ConvertMacro410) or 0x40001 (ConvertMacro412) file to the current
// version in place, after copying it to "<name>_backup_410.orvamcr" or "<name>_backup_412.orvamcr".
bool ConvertMacro410(const QString& fileName);
bool ConvertMacro412(const QString& fileName);

#pragma once

#include "cmd/module_cmd.h"

#include <QString>

#include <cstdint>

class TTextLines;

namespace cmd {

// The connected module the files are checked against.
struct TModuleTarget {
    uint8_t ModuleType = 0;
    TModuleInfo Info;
};

// The MCU a HEX file was built for; MCUUNKNOWN when no line names one or the file cannot be read.
TPICType GetHexPicType(const QString& fileName);
// Fills the global HexData from a HEX file (32-byte external EEPROM packets when extended). False
// for an empty name; any failure raises FILE_READ.
bool LoadHexFile(const QString& fileName, bool extended, const TModuleTarget& module);
// Reads a HEX file for the two steps below, once. A file that cannot be read raises FILE_READ;
// one larger than any module image is said to be so first.
void ReadHexText(const QString& fileName, TTextLines& lines);
TPICType GetHexPicType(const TTextLines& lines);
void LoadHexFile(const TTextLines& lines, const QString& fileName, bool extended, const TModuleTarget& module);
// 1 the plug-in is meant for the module (or asks for no check), 0 not for its OS, 2 not for its
// family; fills the header fields of PluginData. Any failure raises FILE_READ.
int CheckPluginFile(const QString& fileName, const TModuleTarget& module);
// The data lines into PluginData; false when the file holds none. A bad line, a line over 41
// characters or an unreadable file raises FILE_READ.
bool LoadPluginPackets(const QString& fileName);
// The MCU digit of the last plug-in header read.
TPICType PluginPicType();

// Blank images of one memory area of the module into HexData, with the range as console text.
void PrepareEraseFlash(const TModuleTarget& module, QString& rangeText);
void PrepareEraseFlashExt(const TModuleTarget& module, QString& rangeText);
void PrepareEraseEepromEx(const TModuleTarget& module, bool extended, QString& rangeText);

} // namespace cmd

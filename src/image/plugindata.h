#pragma once

#include "common/typemcu.h"

#include <QString>

#include <array>
#include <cstdint>

constexpr int kPluginRecordCount = 2048;
constexpr int kPluginRecordSize = 42;
constexpr int kPluginLineMax = 41; // 20 data bytes
using TPluginRecord = std::array<uint8_t, kPluginRecordSize>;

// One loaded plug-in: a record per data line, byte 0 the number of data bytes, then the bytes.
struct TPluginData {
    QString fileName;
    TPICType hexPicType = MCUUNKNOWN;
    bool krm = false;      // the description asks for a KRM module ("GENERAL")
    bool OSchange = false; // the description marks a plug-in that changes the module OS ("CHANGEOS-TR")
    std::array<TPluginRecord, kPluginRecordCount> pluginData{};
    int pluginPacket = 0;
    bool ControlOff = false; // the header "#$4F": loaded without any check against the module
};

extern TPluginData PluginData;

// Why the data lines of a plug-in were refused.
enum class TPluginLoadError : uint8_t {
    None,
    NoFile,       // empty file name
    Read,         // the file cannot be opened or read
    LineTooLong,  // a data line of more than 41 characters
    BadLine,      // a data line with a character that is not a hexadecimal digit
    TooManyLines, // more data lines than the record table holds
    NoData,       // no data line at all
};

// Reads the data lines of a plug-in into plugin, which changes only when the whole file is good.
// reason receives the system's text when the file cannot be read.
TPluginLoadError ReadPluginPackets(const QString& fileName, TPluginData& plugin, QString* reason = nullptr);

// Loads the data lines into PluginData; true when at least one was read and none was bad. With
// showOpenError a file that cannot be opened is reported in the message box.
bool LoadPluginPackets(const QString& fileName, bool showOpenError = true);

// The connected module a plug-in is checked against.
struct TPluginTarget {
    int moduleType = 0;
    uint8_t OS_B = 0;
    QString OS_Build; // four hexadecimal digits
};

// Reads the header into plugin (hexPicType, krm, OSchange, ControlOff) and tells whether the plug-in
// is meant for the module: 1 yes (also for a file without header and for "#$4F"), 0 not for its OS
// version and build, 2 not for its module series, -1 the file is unreadable or its header is
// malformed (reported in the message box when showMessages is set). A malformed item of the OS list
// gives -1 too; the IDE goes on with the items after it (a later match still counts), the command
// tool (stopAtBadItem) ends the check there.
int CheckPluginFile(const QString& fileName, const TPluginTarget& module, bool showMessages,
                    TPluginData& plugin, bool stopAtBadItem = false);
inline int CheckPluginFile(const QString& fileName, const TPluginTarget& module) {
    return CheckPluginFile(fileName, module, true, PluginData);
}

// The header as the project and the File Info dialog show it. A file without header gives
// "unknown" texts, MCUUNKNOWN and series 255; a malformed header is reported and gives false.
bool ReadPluginHeader(QString& created, QString& description, QString& osList, const QString& fileName,
                      uint8_t& series, TPICType& mcu);

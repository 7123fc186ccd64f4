#pragma once

#include "network/mapfile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

struct TModuleInfo;

// The network-data XML file: one network as its coordinator keeps it (bonded and discovered
// bitmaps of the internal EEPROM, MID, VRN, zone and parent tables of the external EEPROM).

// The eight "ModuleInfo" bytes of a connected module: MID least significant first, OS version,
// module byte, OS build low byte first.
using TNetworkModuleBytes = std::array<uint8_t, 8>;
TNetworkModuleBytes NetworkModuleBytes(const TModuleInfo& module);

// Writes the file (atomically; the old file stays on failure). module is the module connected over
// USB, or null: only a module with an ID gives "ModuleInfo". Raises ELogSaveError on failure.
void SaveNetworkDataXML(const QString& fileName, const TMapModel& network, const TModuleInfo* module);

// Replaces the loaded network model by an imported one and redraws its views.
void ApplyNetworkData(const TMapModel& network);

// The network manager's Import command: asks for the file (askOpen gets the first folder, the filter
// and the title, and gives the chosen file or nothing), reads it and, when all of it is valid, replaces
// the network model. A refused file is reported and the loaded network stays. True when imported.
bool ImportNetworkMap(const std::function<QString(const QString& folder, const QString& filter,
                                                  const QString& title)>& askOpen);

// The outcome of reading a file: the new model, or the reason it was refused.
struct TNetworkDataRead {
    std::optional<TMapModel> Network;
    QString Error;        // the message box text of a refusal
    QStringList ErrorLog; // further Output-log lines of a refusal (the missing data)
    std::optional<TNetworkModuleBytes> Module;
};

// Reads a network-data file's content; fileName names it in the messages. A file whose parent chains
// loop, or whose counts or addresses are out of range, is refused.
TNetworkDataRead ReadNetworkData(const QByteArray& content, const QString& fileName);

// Reads the file and, when all of it is valid, replaces network by its content and logs the import;
// a refused file logs the error, leaves network as it was and returns false with the message box
// text in error. The caller arranges the zones and fits the map afterwards.
bool ImportNetworkData(const QString& fileName, TMapModel& network, QString* error);

// The Output log's line about the module of an imported file.
QString NetworkModuleLogLine(const TNetworkModuleBytes& bytes);

#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

struct TModuleInfo;

// The network-data XML file: one network as its coordinator keeps it (bonded and discovered
// bitmaps of the internal EEPROM, MID, VRN, zone and parent tables of the external EEPROM).

constexpr int NetworkDataAddressCount = 240; // 0 the coordinator, 1 to 239 nodes

// A node of the network as far as the file carries it (the fields keep the network model's names).
struct TNetworkDataNode {
    uint8_t Address = 0;
    int32_t MID = 0;
    uint8_t Parent = 0;
    uint8_t VRN = 0;
    uint8_t Zone = 0;
    bool IsDiscovered = false;
    bool Accessible = false;
    uint8_t StateAccessible = 0;
    int32_t Row = 0;
    int32_t Column = 0;
};

// The network model the file is written from and read into.
struct TNetworkData {
    uint8_t BondedCount = 0;
    uint8_t DiscoveredCount = 0;
    uint8_t MaxZone = 0;
    std::array<bool, NetworkDataAddressCount> Bonded{};
    std::array<bool, NetworkDataAddressCount> Discovered{};
    QMap<uint8_t, TNetworkDataNode> Nodes;
    QList<QList<uint16_t>> Zones; // list k: the nodes of zone k
};

// The eight "ModuleInfo" bytes of a connected module: MID least significant first, OS version,
// module byte, OS build low byte first.
using TNetworkModuleBytes = std::array<uint8_t, 8>;
TNetworkModuleBytes NetworkModuleBytes(const TModuleInfo& module);

// Writes the file (atomically; the old file stays on failure). module is the module connected over
// USB, or null: only a module with an ID gives "ModuleInfo". Raises ELogSaveError on failure.
void SaveNetworkDataXML(const QString& fileName, const TNetworkData& network, const TModuleInfo* module);

// The outcome of reading a file: the new model, or the reason it was refused.
struct TNetworkDataRead {
    std::optional<TNetworkData> Network;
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
bool ImportNetworkData(const QString& fileName, TNetworkData& network, QString* error);

// The Output log's line about the module of an imported file.
QString NetworkModuleLogLine(const TNetworkModuleBytes& bytes);

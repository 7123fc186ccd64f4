#pragma once

#include "network/meshkro.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Network map files (.orvamap): one INI section "Map" with the whole model as a binary blob.

constexpr int MapFileVersion = 0x40004;

// The model's part a map file holds.
struct TMapModel {
    uint8_t BondedCount = 0;
    uint8_t DiscoveredCount = 0;
    uint8_t MaxZone = 0;
    uint8_t WidestZone = 0;
    std::array<bool, MeshAddressCount> Bonded{};
    QMap<uint8_t, TMeshNode> Nodes;
    QList<QList<uint16_t>> Zones;
};

// The blob of a model, and back. Decoding checks every count and address (addresses up to 239,
// each node once, parents and zone entries present) and gives nothing for a bad blob.
QByteArray EncodeMapModel(const TMapModel& model);
std::optional<TMapModel> DecodeMapModel(const QByteArray& blob);

// The loaded network as the map file and the network-data XML store it.
TMapModel NetworkDataOfModel();

// Writes the loaded model (asking before replacing a file when askOverwrite). False after reporting.
bool SaveMapFile(const QString& fileName, bool askOverwrite);
// Replaces the model by the file's content. False after reporting; a refused file changes nothing.
bool OpenMapFile(const QString& fileName);

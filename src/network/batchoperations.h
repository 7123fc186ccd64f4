#pragma once

#include <QString>

#include <array>

// The batch of network operations the map toolbar's "Perform selected operations" runs: the
// coordinator's parameters, then a discovery, then one node-wide operation (polling, enumeration,
// or one of the FRC operations of batchfrc.h), refreshing the node records of MeshKRO.

// Failure texts of the batch.
namespace NetFail {
inline constexpr const char* CoordinatorError = "Coordinator ERROR";
inline constexpr const char* CoordinatorSPIError = "Coordinator SPI ERROR";
inline constexpr const char* FRCSelLength = "FRC Sel Length error";
inline constexpr const char* RangeSelTemp = "Error Range Sel Temp";
} // namespace NetFail

struct TTerminalFields;
struct TTerminal;

// What the batch takes from the window: the KRO test terminal's packet as dotted hexadecimal text
// (the one last built), rebuilt from the terminal's fields when an FRC or broadcast is selected.
struct TBatchInput {
    QString KROPacketText;
    TTerminalFields* Fields = nullptr; // the terminal's entry controls; its data text is re-formatted
    // Out: the offending piece of the data text (from, length) when it did not convert; -1 none.
    int BadFrom = -1, BadLength = 0;
};

// The window's "Perform selected operations"; false when nothing ran to the end.
bool ActionNetworkPerformExecute(TBatchInput& input);

// Checks and re-formats the terminal's data text and puts the request header in front, in
// hexadecimal. False (packetText unchanged, the bad piece in badFrom and badLength) when a piece of
// the data text does not convert.
bool RebuildKROPacketText(TTerminalFields& fields, const TTerminal& terminal, QString& packetText,
                          int& badFrom, int& badLength);

// The sticky pop-up menu: the checks of its items by position (0, 1, 2, 4, 5, 6, 8) as the
// project's selection gives them, and a click on the item with `tag`.
std::array<bool, 9> PerformPopupMenuChecks();
void PerformPopupMenuClick(int tag, bool checked);

// The counts the last polling or enumeration reported: inaccessible and incomplete nodes.
struct TBatchCounts {
    int Inaccessible = 0;
    int Incomplete = 0;
};
TBatchCounts LastBatchCounts();

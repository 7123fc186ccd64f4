#pragma once

#include "logs/packetinspector.h"

#include <vector>

// A row of the inspector tree by its indexes from the root (root, child, grandchild).
using TInspectorPath = std::vector<int>;

// Linking a field of the packet inspector and its bytes: a row below the protocol root selects the
// data bytes it was decoded from, a data byte selects its field. Only records of the protocol test
// and the service mode are linked. Empty: no target (the clicked row stays selected).
std::vector<TInspectorPath> LinkInspectorItem(const std::vector<TInspectorRow>& rows,
                                              const TInspectorPath& item);

class TLogTerminalTable;

// The hover panel over a bitmap or FRC row of the inspector: caption and text (HTML), its size
// and two colours (blue-green-red); Shown false when no panel belongs under the mouse.
struct TInspectorHover {
    bool Shown = false;
    int Node = -1;
    QString Caption;
    QString Text;
    int Width = 212;
    int Height = 57;
    uint32_t Color1 = 15718858;
    uint32_t Color2 = 16762522;
};

// The panel for the mouse over symbol `col` (0 the first symbol, negative left of the symbols) of
// a row whose text (3 leading characters, then one symbol a node) and node data are given.
TInspectorHover InspectorHover(const TNodeData& node, const QString& rowText, int col,
                               const TLogTerminalTable& table, uint8_t kroVersionID);

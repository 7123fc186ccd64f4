#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

// What the network manager's command states depend on.
struct TNetworkActionFacts {
    bool Full = true;           // also the map, file and page commands
    bool Loaded = false;        // a network model is loaded
    bool TableHasNodes = false; // the table has at least one node row
    int Page = 0;               // 0 Control, 1 Map View, 2 Table View
    bool ZoomInLimit = false;
    bool ZoomOutLimit = false;
    bool MapFileNamed = false;            // the map file label shows a file, not "none"
    bool ConnectionUp = false;            // USB kit, UDP gateway or COM device in mode 1 or 2 connected
    uint16_t KROVersion = 0;              // the project's protocol version (bit 7, demo, is ignored)
    int KROVersionID = 0;                 // index into the version list
    bool CoordinatorAtProgrammer = false; // the coordinator address field holds "0"
    bool ConfigAllChecked = false;        // "all nodes" of the TR configuration source is checked
};

// The states UpdateNetworkActions gives: enabled per command (only those it decides), the export
// command's hint, and the TR configuration source's check boxes.
struct TNetworkActionStates {
    QHash<QString, bool> Enabled;
    QString ExportHint; // empty when not decided (not full)
    bool ClearSourceCfgCheck = false;
    bool CheckConfigC = false; // "all nodes" went disabled while checked: the coordinator is checked
};

TNetworkActionStates NetworkActionStates(const TNetworkActionFacts& facts);

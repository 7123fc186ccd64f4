#pragma once

// Reading the network from the coordinator's memory into the model (MeshKRO). Both run after a
// successful coordinator check; failures raise the texts of networkerror.h.

// Refreshes the bonded and discovered flags and their counts.
void ReadNetworkState(bool logPackets);
// Reads the whole network: flags, VRN, zone and parent per address, builds the nodes and the zone
// lists and checks them. ownProgress: the loading page of the progress dialog is opened and closed
// here; barLabel: progress texts go to the dialog's bar label.
void LoadNetworkData(bool ownProgress, bool barLabel);
// Orders the nodes of each zone for the map (grouped by their parents' order), sets Row, Column
// and WidestZone, and sizes the map.
void ArrangeZones();

// The map size that ArrangeZones gives for the model, in pixels.
struct TMapSize {
    int Width = 0;
    int Height = 0;
};
TMapSize NetworkMapSize();

// A model put in place from a file: sizes the map, fills the table, the statistics, the map and the
// address grid, marks the model loaded and fits the map view.
void ShowLoadedNetwork();

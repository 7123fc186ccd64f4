#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>

// The map view's handling that needs no widget: zoom steps and limits, the highlighted route, the
// rubber band's meaning, the Find Node search and the node context menus.

constexpr float MapZoomMax = 11.0f;
constexpr float MapZoomMin = 0.2f;

// One zoom step (scale x or / 1.1 in single precision, held at the limit); sets the limit flags.
void MapZoomIn();
void MapZoomOut();

// Highlights the node's route to the coordinator (the earlier route is cleared). False when the
// address is no node.
bool HighlightRoute(int address);
// Clears the highlighted route.
void ClearHighlight();

// Whether a band that ends with these modifiers selects; dx, dy the band's size in view pixels.
bool BandSelects(int dx, int dy, bool shift, bool ctrl);

// The Find Node search; mode 0 address, 1 VRN, 2 MID (hexadecimal text).
struct TFindResult {
    bool Number = false; // the text was a number (else the search ends silently)
    int Address = -1;    // the first matching device, or -1
};
TFindResult FindNode(int mode, const QString& text);

// The MID of the node at the address as the Copy MID command puts it on the clipboard (eight
// hexadecimal digits); empty when the address is no node.
QString NodeMIDText(int address);

// The node context menus: the items in order, "-" a separator. An item names its action.
struct TNodeMenuItem {
    QString Action; // empty for a separator
    bool Enabled = true;
};
struct TNodeMenuContext {
    bool Map = true;         // the map (else the address grid)
    int Address = -1;        // -1: empty map space
    bool MainNetwork = true; // the coordinator address field holds "0"
    uint16_t KROVersion = 0; // the project's protocol version with bit 7 cleared
    int KROVersionID = 0;    // the protocol version index
    bool RemoteBond = false; // prebonding is chosen
};
QList<TNodeMenuItem> NodeMenuItems(const TNodeMenuContext& context);
// The menu header: "Node Address: n" or "Coordinator Address: 0".
QString NodeMenuHeader(int address);

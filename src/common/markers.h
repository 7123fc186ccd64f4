#pragma once

#include <QMap>
#include <QString>

#include <cstdint>

// A data marker of the terminal: a byte value shown with its own name and colours.
struct TCfgMarker {
    int32_t ID = 0; // 0 to 63
    QString Name;
    QString Color;   // as written, at most 7 characters (#RRGGBB)
    QString BkColor; // at most 7 characters
    QString Separator;
};

// Markers by id, one dictionary per terminal display kind.
struct TMarkers {
    QMap<int32_t, TCfgMarker> ASCII;
    QMap<int32_t, TCfgMarker> HEX;
    QMap<int32_t, TCfgMarker> DEC;
};

// Reads "Marker.xml" of the folder into the markers (emptied first). A missing file leaves them
// empty without a message; an invalid one is reported and keeps what was read before the fault.
void LoadMarkerDefinition(TMarkers& markers, const QString& folder);

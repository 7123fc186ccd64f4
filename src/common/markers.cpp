/*
 * Fills the terminal's three marker tables from one XML file: the file is first parsed into an
 * element tree, then a single walk puts each accepted Byte element into the table its parent
 * element selects.
 */
#include "common/markers.h"

#include "common/messagesink.h"
#include "common/xmlelement.h"

#include <QDir>
#include <QFileInfo>

void LoadMarkerDefinition(TMarkers& markers, const QString& folder) {
    markers = TMarkers();
    const QString path = QDir(folder).filePath(QStringLiteral("Marker.xml"));
    if (!QFileInfo(path).isFile())
        return;
    TXmlElement root;
    try {
        if (!LoadXmlFile(path, root))
            throw TXmlFormatError{};
        for (const TXmlElement& kind : root.Children) {
            QMap<int32_t, TCfgMarker>* into = kind.Name == QLatin1String("Marker_ASCII") ? &markers.ASCII
                                              : kind.Name == QLatin1String("Marker_HEX") ? &markers.HEX
                                              : kind.Name == QLatin1String("Marker_DEC") ? &markers.DEC
                                                                                         : nullptr;
            if (!into)
                continue;
            for (const TXmlElement& b : kind.Children) {
                // The reads below go by attribute number, counted from 1, so an element that fails
                // this check is skipped without a message.
                if (b.Name != QLatin1String("Byte") ||
                    !b.AttrsInOrder({"ID", "Name", "Color", "BkColor", "Separator"}))
                    continue;
                TCfgMarker m;
                // Clamping comes before the duplicate check: IDs 70 and 99 both become 63, so the
                // second one ends the load.
                m.ID = qBound(0, XmlToInt(b.Attr(1)), 63);
                m.Name = b.Attr(2);
                m.Color = b.Attr(3).left(7);
                m.BkColor = b.Attr(4).left(7);
                m.Separator = b.Attr(5);
                // QMap::insert would replace the earlier marker; the throw keeps it and abandons
                // the remaining elements, later groups included.
                if (into->contains(m.ID))
                    throw TXmlFormatError{QStringLiteral("Duplicate marker")};
                into->insert(m.ID, m);
            }
        }
    } catch (const TXmlFormatError&) {
        ShowError(QStringLiteral("The marker configuration file does not contain valid data."));
    }
}

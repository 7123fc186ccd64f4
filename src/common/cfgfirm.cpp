/*
 * Builds the table of firmware images per device id from an XML list and picks the image to offer
 * a device. LoadFirmwareDefinition fills and sorts the lists; OfferedFirmware walks one of them
 * and uses ListedFirmwarePath to turn a candidate's listed name into a path inside the folder. A
 * number that cannot be read ends the load through TXmlFormatError.
 */
#include "common/cfgfirm.h"

#include "common/messagesink.h"
#include "common/xmlelement.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// A version's digits without the full stops, read as one decimal number (1.05 gives 105).
int32_t VersionDigits(const QString& version) {
    return XmlToInt(QString(version).remove(u'.'));
}

} // namespace

void LoadFirmwareDefinition(TFirmwareTable& firmware, const QString& folder) {
    firmware.clear();
    const QString path = QDir(folder).filePath(QStringLiteral("FW_config.xml"));
    if (!QFileInfo(path).isFile()) {
        ShowError(QStringLiteral("The firmware configuration file not found.\rReinstall ORVA IDE."));
        return;
    }
    const QString invalid =
        QStringLiteral("The firmware configuration file does not contain valid data\rReinstall ORVA IDE.");
    TXmlElement root;
    if (!LoadXmlFile(path, root)) {
        ShowError(invalid);
        return;
    }
    try {
        for (const TXmlElement& device : root.Children) {
            if (device.AttrCount() < 1 || device.AttrName(1) != QLatin1String("ID"))
                continue;
            QList<TCfgFirm> list;
            for (const TXmlElement& f : device.Children) {
                // Attr(1) to Attr(5) below go by position, so an entry with its attributes in
                // another order is skipped rather than misread.
                if (f.Name != QLatin1String("Firmware") ||
                    !f.AttrsInOrder({"Ver", "File", "Info", "Notice", "WinUSB"}))
                    continue;
                TCfgFirm c;
                c.Version = f.Attr(1);
                const int32_t n = VersionDigits(c.Version);
                const int32_t low = n % 100;
                // 1.12 gives n = 112: the 1 goes to the high byte, then 1 and 2 take one nibble
                // each, 0x0112.
                c.VerI = uint16_t(((n / 100) << 8) | ((low / 10) << 4) | (low % 10));
                c.FileName = f.Attr(2);
                c.Info = f.Attr(3);
                c.Notice = !c.Info.isEmpty() && XmlToBool(f.Attr(4));
                c.WinUSB = XmlToBool(f.Attr(5));
                list.append(c);
            }
            std::stable_sort(list.begin(), list.end(), [](const TCfgFirm& a, const TCfgFirm& b) {
                return VersionDigits(a.Version) < VersionDigits(b.Version);
            });
            const int32_t id = XmlToInt(device.Attr(1));
            // QMap::insert would silently replace the earlier list of the same id.
            if (firmware.contains(id))
                throw TXmlFormatError{QStringLiteral("Duplicate device id")};
            firmware.insert(id, list);
        }
    } catch (const TXmlFormatError&) {
        ShowError(invalid);
    }
}

QString ListedFirmwarePath(const QString& folder, const QString& listedName) {
    const QString listed = QString(listedName).replace(u'\\', u'/');
    const QString base = QFileInfo(listed).fileName();
    // With backslashes turned, "sub\fw.hex" has the base "fw.hex", which differs from the listed
    // name, so the result is empty.
    if (base.isEmpty() || base != listed || base == QLatin1String("..") || base == QLatin1String("."))
        return QString();
    return QDir(folder).filePath(base);
}

// The result points into list, so it holds only while that list lives unchanged.
const TCfgFirm* OfferedFirmware(const QList<TCfgFirm>& list, int verI, const QString& folder) {
    const TCfgFirm* offered = nullptr;
    for (const TCfgFirm& f : list) {
        // The disk is asked only about entries newer than both the device and the best so far; of
        // equal versions the first one present wins.
        if (f.VerI <= verI || (offered && f.VerI <= offered->VerI))
            continue;
        const QString path = ListedFirmwarePath(folder, f.FileName);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            offered = &f;
    }
    return offered;
}

#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

// One firmware image of a USB programmer or gateway device kind.
struct TCfgFirm {
    QString Version;   // as written, such as 1.12
    uint16_t VerI = 0; // the digits as binary-coded decimal: 1.12 gives 0x0112
    QString FileName;
    QString Info;
    bool Notice = false; // false whenever Info is empty
    bool WinUSB = false;
};

// Firmware lists by device id, each ascending by version.
using TFirmwareTable = QMap<int32_t, QList<TCfgFirm>>;

// Reads "FW_config.xml" of the folder into the table (emptied first). A missing or invalid file is
// reported; the table keeps the lists read before the fault.
void LoadFirmwareDefinition(TFirmwareTable& firmware, const QString& folder);

// The file of a listed firmware in the firmware folder; empty when the listed name is not a plain
// file name (a listed name never leads out of the folder).
QString ListedFirmwarePath(const QString& folder, const QString& listedName);
// The makers' firmware files do not come with the program: the firmware a device on `verI` is
// offered is the newest listed one that is newer and whose file has been put into the folder; null
// when there is none.
const TCfgFirm* OfferedFirmware(const QList<TCfgFirm>& list, int verI, const QString& folder);

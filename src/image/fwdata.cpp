/*
 * Reads a firmware text file into two tables of fixed-size records and publishes them in the
 * global FWData. The first four lines are headers that carry the device type and the version; the
 * hexadecimal lines after them go to the Flash part until a separator line switches to the EEPROM
 * part. The tables are filled in a separate object first, so a failed load leaves the firmware
 * loaded before in place.
 */
#include "image/fwdata.h"

#include "common/messagesink.h"
#include "image/hexline.h"

#include <QFileInfo>
#include <QStringList>

#include <memory>

TFWData FWData;

namespace {

const QString kHeaderMark = QStringLiteral("#$");
const QString kPartSeparator = QStringLiteral("#----");
constexpr int kVersionPosition = 11; // the version text starts at the line's 12th character

enum class TFwError { None, Format, Corrupted, Load };

// Fills the records of one part; a line's bytes follow the previous line's in the same record,
// every second line closes the record.
struct TFwPart {
    std::array<TFwRecord, kFwRecordCount>& records;
    int lines = 0;
    int position = 0;

    bool Add(const QString& line) {
        const int record = lines / 2;
        const int n = static_cast<int>(line.size() / 2);
        if (record >= kFwRecordCount || position + n > kFwRecordSize)
            return false;
        for (int i = 0; i < n; ++i) {
            const int value = HexPairAt(line, 2 * i);
            if (value < 0)
                return false;
            records[record][position + i] = static_cast<uint8_t>(value);
        }
        ++lines;
        position = lines % 2 == 0 ? 0 : position + n;
        return true;
    }
    // Rounds up so that a record left half filled by an odd number of lines counts: 5 lines give 3
    // records.
    int Count() const { return (lines + 1) / 2; }
};

} // namespace

bool LoadFirmwareFile(const QString& fileName, uint8_t deviceType, QString& version, bool builtIn) {
    if (fileName.isEmpty())
        return false;
    const QString reinstall = builtIn ? QStringLiteral("\rReinstall ORVA IDE.") : QString();
    const auto loadError = [&]() {
        ShowError(QStringLiteral("Loading file error.") + reinstall, 300);
        return false;
    };
    QStringList lines;
    if (!ReadTextLines(fileName, lines))
        return loadError();
    if (lines.size() < 4)
        return loadError();
    for (int i = 0; i < 4; ++i)
        if (!lines[i].startsWith(kHeaderMark))
            return loadError();
    if (!builtIn) {
        bool ok = false;
        const int type = lines[0].mid(2).trimmed().toInt(&ok);
        if (!ok)
            return loadError();
        if (type != deviceType) {
            ShowError(QStringLiteral("The firmware file is not intended for the selected USB device."), 340);
            return false;
        }
    }
    // The caller learns the file's version even when its data turn out to be corrupted.
    version = lines[1].mid(kVersionPosition);

    // On the heap because the two tables take about 300 KB.
    auto image = std::make_unique<TFWData>();
    TFwPart program{image->fwFlashData};
    TFwPart eeprom{image->fwEepromData};
    TFwPart* part = &program;
    for (const QString& line : lines) {
        // Tested before the '#' skip below, which would otherwise swallow the separator.
        if (part == &program && !line.isEmpty() && line.contains(kPartSeparator)) {
            part = &eeprom;
            continue;
        }
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (!part->Add(line)) {
            ShowError(QStringLiteral("Corrupted file: ") + QFileInfo(fileName).fileName() + reinstall, 340);
            return false;
        }
    }
    // The EEPROM part may be empty, the Flash part may not.
    if (program.lines == 0)
        return false;
    image->fileName = fileName;
    image->countFwFlashPacket = program.Count();
    image->countFwEepromPacket = eeprom.Count();
    FWData = *image;
    return true;
}

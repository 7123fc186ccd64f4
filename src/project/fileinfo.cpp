/*
 * Turns a file's name, time, size and memory counts into display texts and percentages, and maps
 * its permissions to and from an attribute word. The methods are static and share no state. For
 * attributes the word flows from ReadAttributes through BuildAttributes to WriteAttributes, which
 * applies only the read-only bit.
 */
#include "project/fileinfo.h"

#include "common/displaynames.h"
#include "common/systeminfo.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>

QString TFileInfo::SourceTitle(const QString& fileName) {
    return QFileInfo(fileName).suffix().toUpper() + QStringLiteral(" File");
}

QString TFileInfo::TimeText(const QDateTime& time) {
    if (!time.isValid())
        return QStringLiteral("unknown");
    return QLocale::c().toString(time, QStringLiteral(" dd. MMMM yyyy, hh:mm:ss"));
}

QString TFileInfo::SizeText(qint64 size) {
    // A missing file has no size: "unknown" on every page, never "-1 bytes".
    if (size < 0)
        return QStringLiteral("unknown");
    return FileSizeToStr(size);
}

QString TFileInfo::ShortPath(const QString& folder, int maxChars) {
    if (folder.size() <= maxChars)
        return folder;
    const QChar sep = folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    QStringList parts = folder.split(sep);
    // Keep the root, drop leading folder names until the rest fits.
    const QString root = parts.takeFirst();
    // Stops at one remaining part, so the last folder name is kept whole. With maxChars 15,
    // "C:\Work\Radio\Node" first gives "C:\...\Radio\Node" (17 characters), then "C:\...\Node"
    // (11), which fits.
    while (parts.size() > 1) {
        parts.removeFirst();
        const QString shortened = root + sep + QStringLiteral("...") + sep + parts.join(sep);
        if (shortened.size() <= maxChars)
            return shortened;
    }
    // Reached when even the shortest form is too long, so this result can exceed maxChars.
    return root + sep + QStringLiteral("...") + sep + parts.join(sep);
}

QString TFileInfo::McuName(TPICType mcu) {
    return PICTypeToStr(mcu);
}

namespace {
// 100 / size * count, rounded to the nearest integer with halves to even.
int Percent(int count, int size) {
    if (size <= 0)
        return 0;
    // Halves go to even: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. Nothing caps
    // the result at 100.
    return int(std::nearbyint(100.0 / size * count));
}
} // namespace

TFileInfo::TMemoryUse TFileInfo::MemoryUse(TPICType mcu, const TMcuType* sizes, int flashBytes,
                                           int extFlashBytes, int eepromBytes, int extEepromBytes) {
    TMemoryUse m;
    m.McuName = McuName(mcu);
    // Flash is counted in instructions of two bytes, so 4096 bytes show as "2048 instr". The order
    // matches that of Percent.
    m.Count = {QString::number(flashBytes / 2) + QStringLiteral(" instr"),
               QString::number(eepromBytes) + QStringLiteral(" B"),
               QString::number(extEepromBytes) + QStringLiteral(" B"),
               QString::number(extFlashBytes / 2) + QStringLiteral(" instr")};
    // The counts are already filled here; the percentages stay 0 and Bars stays false.
    if (mcu == MCUUNKNOWN || !sizes)
        return m;
    m.Bars = true;
    m.Percent[0] = Percent(flashBytes / 2, sizes->SizeFlash);
    m.Percent[1] = Percent(eepromBytes, sizes->SizeEeprom);
    if (mcu == PIC16LF1938) {
        m.ExtRows = true;
        m.Percent[2] = Percent(extEepromBytes, sizes->SizeEEeprom);
        m.Percent[3] = Percent(extFlashBytes / 2, sizes->SizeFlashLic);
    }
    return m;
}

uint32_t TFileInfo::ReadAttributes(const QString& fileName) {
    const QFileInfo fi(fileName);
    uint32_t a = 0;
    // A missing file gives 0, the same word as a writable file without a leading dot.
    if (!fi.exists())
        return a;
    if (!(fi.permissions() & QFile::WriteOwner))
        a |= 0x1;
    if (fi.fileName().startsWith(QLatin1Char('.')))
        a |= 0x2;
    return a;
}

uint32_t TFileInfo::BuildAttributes(uint32_t old, bool readOnly, bool archive, bool system, bool hidden) {
    // Clears just the four bits the boxes control: 0x81 with only hidden set becomes 0x80, then
    // 0x82.
    uint32_t a = old & ~uint32_t(0x1 | 0x2 | 0x4 | 0x20);
    if (readOnly)
        a |= 0x1;
    if (hidden)
        a |= 0x2;
    if (system)
        a |= 0x4;
    if (archive)
        a |= 0x20;
    return a;
}

bool TFileInfo::WriteAttributes(const QString& fileName, uint32_t attributes) {
    QFile f(fileName);
    QFileDevice::Permissions p = f.permissions();
    const QFileDevice::Permissions write = QFile::WriteOwner | QFile::WriteUser;
    // Setting read-only takes the write right from group and others too; clearing it gives the
    // right back to owner and user only.
    if (attributes & 0x1)
        p &= ~(write | QFile::WriteGroup | QFile::WriteOther);
    else
        p |= write;
    return f.setPermissions(p);
}

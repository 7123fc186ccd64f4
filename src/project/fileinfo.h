#pragma once

#include "common/typemcu.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

struct TMcuType;

// What the plug-in page shows of a plug-in file's header, as its caller read it.
struct TPluginFacts {
    QString Created;
    QString Description;
    QString OSList;
    uint8_t Series = 255;
    TPICType Mcu = MCUUNKNOWN;
};

// The facts the File Properties dialog shows, without widgets.
class TFileInfo {
public:
    // "C File" for a ".c" file: the extension without the dot in upper case + " File".
    static QString SourceTitle(const QString& fileName);
    // " DD. mmmm YYYY, hh:mm:ss" with the month's English name; "unknown" for an invalid time.
    static QString TimeText(const QDateTime& time);
    // FileSizeToStr of the size; "unknown" when the file's size cannot be found (a missing or
    // unreachable file), never "-1 bytes".
    static QString SizeText(qint64 size);
    // The folder shortened to `maxChars` by replacing leading folder names with "...".
    static QString ShortPath(const QString& folder, int maxChars);

    // Memory use of a HEX image against its MCU.
    struct TMemoryUse {
        bool Bars = false;            // false for an unknown MCU: only the counts are shown
        bool ExtRows = false;         // external EEPROM and extended Flash rows (PIC16LF1938 only)
        std::array<int, 4> Percent{}; // Flash, EEPROM, external EEPROM, extended Flash
        std::array<QString, 4> Count;
        QString McuName;
    };
    static TMemoryUse MemoryUse(TPICType mcu, const TMcuType* sizes, int flashBytes, int extFlashBytes,
                                int eepromBytes, int extEepromBytes);
    static QString McuName(TPICType mcu);

    // The file's attribute word (read-only 0x1, hidden 0x2, system 0x4, archive 0x20) as far as
    // the file system keeps it: read-only from the write permissions, hidden from a leading dot.
    static uint32_t ReadAttributes(const QString& fileName);
    // Rebuilds the word from the four boxes, keeping other bits, and writes what the file system
    // can keep (the read-only bit as the write permissions). False when it cannot be written.
    static uint32_t BuildAttributes(uint32_t old, bool readOnly, bool archive, bool system, bool hidden);
    static bool WriteAttributes(const QString& fileName, uint32_t attributes);
};

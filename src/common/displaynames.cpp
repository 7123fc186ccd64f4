#include "common/displaynames.h"

TPICType CodeToPICType(uint8_t code) {
    switch (code & 0x07) {
    case 1:
        return PIC16LF819;
    case 2:
        return PIC16LF88;
    case 3:
        return PIC16F886;
    case 4:
        return PIC16LF1938;
    default:
        return MCUUNKNOWN;
    }
}

uint8_t MTypeToModuleIndex(uint8_t code) {
    if (code >= 0xE0)
        return 255;
    static constexpr uint8_t kByHighNibble[14] = {2, 7, 8, 3, 12, 255, 255, 255, 4, 5, 6, 10, 11, 9};
    return kByHighNibble[code >> 4];
}

QString ByteVersionToStr(uint8_t version) {
    return QStringLiteral("%1.%2").arg(version >> 4).arg(version & 0x0F, 2, 10, QLatin1Char('0'));
}

bool IsModuleInSeries(int index, int series) {
    if (series == 0)
        return index >= 2 && index <= 7;
    if (series == 1)
        return index >= 8 && index <= 12;
    return false;
}

QString RFBandToStr(uint8_t band, bool withUnit) {
    static const char* const kBands[] = {"868", "916", "433"};
    QString text = band < 3 ? QString::fromLatin1(kBands[band]) : QString();
    if (withUnit)
        text += QStringLiteral(" MHz");
    return text;
}

QString RFPowerToStr(uint8_t level) {
    static const char* const kLevels[] = {"High", "Medium", "Low", "Very Low"};
    return level < 4 ? QString::fromLatin1(kLevels[level]) : QString();
}

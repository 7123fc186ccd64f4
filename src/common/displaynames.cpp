/*
 * Turns numeric codes for modules, devices and radio settings into display text, and converts MCU,
 * module and device codes between their forms. Nothing here keeps state: codes go through a switch
 * or a constant table, while packed versions are split into their bit fields. Codes outside the
 * known range generally give a fallback such as "unknown", an empty string, 0 or 255. The device
 * functions share one model table, indexed by device type code and reached through a range-checked
 * lookup.
 */
#include "common/displaynames.h"

#include "common/moduleinfo.h"

namespace {

// The maker's web site; product pages live below it.
const QString kMakerSite = QStringLiteral("https://www.orva-wireless.com");

// One row of kDeviceModels. The row's position is the device type code, so rows must keep their
// order and a new model goes at the end.
struct TDeviceModel {
    const char* Name;
    const char* PageFolder; // nullptr: no product page
    int Picture;
};

// Device type codes 0 to 21; 11 and 12 are not used.
const TDeviceModel kDeviceModels[] = {
    {"NG-U2", nullptr, 0},      {"PK-U1", "kits", 1},       {"PK-U3", nullptr, 0},
    {"NG-U3", nullptr, 5},      {"NG-U13", nullptr, 4},     {"PK-U2", "kits", 2},
    {"NG-U4", "gateways", 3},   {"NG-U3A", "gateways", 5},  {"NG-MD1", nullptr, 6},
    {"NG-U5", "gateways", 7},   {"NG-E1", "gateways", 22},  {"Unknown", nullptr, 0},
    {"Unknown", nullptr, 0},    {"NG-M2", "gateways", 8},   {"PK-U2A", "kits", 10},
    {"NG-E2", "gateways", 9},   {"NG-W1", "gateways", 18},  {"NG-M2A", "gateways", 8},
    {"NG-E2A", "gateways", 21}, {"NG-U13A", "gateways", 4}, {"NG-U6", "gateways", 24},
    {"NG-U7", "gateways", 0},
};
constexpr int kDeviceModelCount = int(std::size(kDeviceModels));

// Gives nullptr from code 22 up, so callers test the result first. The unused codes 11 and 12 do
// return a row, the one named "Unknown".
const TDeviceModel* Model(uint8_t deviceType) {
    return deviceType < kDeviceModelCount ? &kDeviceModels[deviceType] : nullptr;
}

} // namespace

QString PICTypeToStr(TPICType pic) {
    switch (pic) {
    case PIC16LF819:
        return QStringLiteral("PIC 16LF819");
    case PIC16LF88:
        return QStringLiteral("PIC 16LF88");
    case PIC16F886:
        return QStringLiteral("PIC 16F886");
    case PIC16LF1938:
        return QStringLiteral("PIC 16LF1938");
    default:
        return QStringLiteral("unknown");
    }
}

QString GetModuleFamilyName(TPICType pic) {
    switch (pic) {
    case PIC16LF819:
        return QStringLiteral("RM-xx");
    case PIC16LF88:
        return QStringLiteral("RM-xxA");
    case PIC16F886:
        return QStringLiteral("RM-xxB");
    case PIC16LF1938:
        return QStringLiteral("RM-xxD");
    default:
        return QStringLiteral("unknown");
    }
}

// The code is the enum value plus one, which leaves 0 free to mean an unknown MCU.
uint8_t PICTypeToCode(TPICType pic) {
    return pic < MCUUNKNOWN ? uint8_t(pic + 1) : 0;
}

// Only the low three bits count: 0x0C is cut to 4 and gives enum value 3. The results 0 and 5 to 7
// mean MCUUNKNOWN.
TPICType CodeToPICType(uint8_t code) {
    const uint8_t c = code & 0x07;
    return c >= 1 && c <= 4 ? TPICType(c - 1) : MCUUNKNOWN;
}

// The upper four bits select the module, so 0xD0 to 0xDF all give index 9. 255 marks a type
// without a module.
uint8_t MTypeToModuleIndex(uint8_t moduleType) {
    // Keeps the shifted value at 13 or below, the last entry of the 14-entry table.
    if (moduleType >= 0xE0)
        return 255;
    static const uint8_t byNibble[14] = {2, 7, 8, 3, 12, 255, 255, 255, 4, 5, 6, 10, 11, 9};
    return byNibble[moduleType >> 4];
}

// Reverses MTypeToModuleIndex for indexes 2 to 12, with the lower four bits zero. A result of 0 is
// ambiguous: it is the type of index 2 and also the answer for 0, 1 and anything above 12.
uint8_t ModuleIndexToMType(uint8_t index) {
    static const uint8_t byIndex[13] = {0,    0,    0x00, 0x30, 0x80, 0x90, 0xA0,
                                        0x10, 0x20, 0xD0, 0xB0, 0xC0, 0x40};
    return index < 13 ? byIndex[index] : 0;
}

uint8_t GetModuleSeries(int index) {
    if (index >= 2 && index <= 7)
        return 0;
    if (index >= 8 && index <= 12)
        return 1;
    return 255;
}

// The test of series keeps 255 from matching: without it, index 0 would count as a member of
// "series" 255.
bool IsModuleInSeries(int index, int series) {
    return (series == 0 || series == 1) && GetModuleSeries(index) == series;
}

QString GetModuleSeriesName(int series) {
    switch (series) {
    case 0:
        return QStringLiteral("RM-2xMx");
    case 1:
        return QStringLiteral("RM-4xMx");
    case 255:
        return QStringLiteral("-");
    default:
        return QStringLiteral("unknown");
    }
}

// Without the name only the "(K)TR" mark or an empty string is given, and the index is not looked
// at.
QString GetModuleTypeName(const QList<TTypeModule>& types, int index, bool withName, bool isKRM) {
    if (!withName)
        return isKRM ? QStringLiteral("(K)TR") : QString();
    // The size test protects the access below when the table holds fewer entries than the 12
    // indexes accepted here.
    if (index < 1 || index > 12 || index >= types.size())
        return QStringLiteral("unknown");
    return (isKRM ? QStringLiteral("(K)") : QString()) + types[index].Name;
}

QString GetFCCIDText(int index, bool show) {
    if (!show)
        return QStringLiteral("-");
    return index >= 2 && index <= 7 ? QStringLiteral("R24-RM-2XX") : QStringLiteral("unknown");
}

// Tries the sources from most to least specific: three fixed builds, the table from the settings,
// then an estimate from the build number read as hexadecimal. An empty or unreadable build gives
// an empty string.
QString GetOriginalOSText(const TOriginalOS& originalOS, const TModuleInfo& moduleInfo) {
    const QString& b = moduleInfo.OS_OriginalBuild;
    if (b.isEmpty())
        return QString();
    // The fixed builds must be caught before the numeric test: 3737 read as hexadecimal is far
    // above 0x8B2 and would be shown as a 4.00D+ or current OS. The build shown in brackets is
    // also a different one.
    if (b == QLatin1String("3737"))
        return QStringLiteral("3.07D (0870)");
    if (b == QLatin1String("3838"))
        return QStringLiteral("3.08D (0879)");
    if (b == QLatin1String("3939"))
        return QStringLiteral("3.09D (087A)");
    const auto it = originalOS.constFind(b);
    if (it != originalOS.constEnd())
        return it->OS + QStringLiteral(" (") + b + u')';
    bool ok = false;
    const uint n = b.toUInt(&ok, 16);
    // toUInt with base 16 accepts a "0x" prefix, so that form has to be refused separately.
    if (!ok || b.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return QString();
    // Builds below 0x8B2 count as 4.00D: "08B1" gives "4.00D (08B1)".
    if (n < 0x8B2)
        return QStringLiteral("4.00D (") + b + u')';
    // From 0x8B2 up the exact version is known only if the original build is still the module's
    // current one; then the module's own OS text is used below.
    if (b != moduleInfo.OS_Build)
        return QStringLiteral("4.00D+ (") + b + u')';
    return moduleInfo.OS + QStringLiteral(" (") + b + u')';
}

QString InterfaceToStr(TDeviceInterface deviceInterface) {
    switch (deviceInterface) {
    case iUSB:
        return QStringLiteral("USB: ");
    case iCloud:
        return QStringLiteral("Cloud: ");
    case iUDP:
        return QStringLiteral("UDP: ");
    case iCOM:
        return QStringLiteral("COM: ");
    default:
        return QString();
    }
}

QString DriverTypeToStr(TDriverType driverType) {
    return driverType == WINUSB ? QStringLiteral("WINUSB") : QStringLiteral("MPUSB");
}

QString DeviceTypeToStr(uint8_t deviceType) {
    const TDeviceModel* m = Model(deviceType);
    return m ? QString::fromLatin1(m->Name) : QStringLiteral("Unknown");
}

// The comparison is exact, including case. The result 32 for an unknown name lies outside the
// table, so DeviceTypeToStr turns it back into "Unknown".
uint8_t StrToDeviceType(const QString& name) {
    // The unused codes carry "Unknown", which names no model.
    for (int code = 0; code < kDeviceModelCount; ++code)
        if (name == QLatin1String(kDeviceModels[code].Name) && name != QLatin1String("Unknown"))
            return uint8_t(code);
    return 32;
}

QString GetDeviceProductURL(uint8_t deviceType) {
    const TDeviceModel* m = Model(deviceType);
    if (!m || !m->PageFolder)
        return QString();
    // Only the folder text "kits" selects the development kits; any other non-null text leads to
    // the gateways. The last part of the address is the model name in lower case.
    const QString folder = QLatin1String(m->PageFolder) == QLatin1String("kits")
                               ? QStringLiteral("/products/development-tools/development-kits/")
                               : QStringLiteral("/products/gateways/");
    return kMakerSite + folder + QString::fromLatin1(m->Name).toLower();
}

QString GetMIDChangeFilesURL() {
    return kMakerSite + QStringLiteral("/support/mid-change-files");
}

// Picture 0 is also used by real models, so it does not prove that the code is unknown.
int GetDeviceImageIndex(uint8_t deviceType) {
    const TDeviceModel* m = Model(deviceType);
    return m ? m->Picture : 0;
}

QString RFPowerToStr(int level) {
    static const char* const names[] = {"High", "Medium", "Low", "Very Low"};
    return level >= 0 && level <= 3 ? QString::fromLatin1(names[level]) : QString();
}

QString RFBandToStr(int band, bool withUnit) {
    static const char* const names[] = {"868", "916", "433"};
    const QString text = band >= 0 && band <= 2 ? QString::fromLatin1(names[band]) : QString();
    return withUnit ? text + QStringLiteral(" MHz") : text;
}

QString BaudRateToStr(int index) {
    static const char* const names[] = {"1200 Bd",  "2400 Bd",  "4800 Bd",  "9600 Bd",
                                        "19200 Bd", "38400 Bd", "57600 Bd", "115200 Bd"};
    return index >= 0 && index <= 7 ? QString::fromLatin1(names[index]) : QStringLiteral("unknonwn");
}

QString WifiSecurityToStr(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("Open");
    case 1:
        return QStringLiteral("WEP 64bit");
    case 2:
        return QStringLiteral("WEP 128bit");
    case 8:
        return QStringLiteral("WPA");
    case 9:
        return QStringLiteral("WPA2");
    default:
        return QStringLiteral("N/A");
    }
}

QString GetUDPProtocolName(int index, const QStringList& protocols) {
    return index >= 0 && index < protocols.size() ? protocols[index] : QStringLiteral("unknown");
}

// The upper four bits are the major version, the lower four the minor one, printed in decimal with
// two digits: 0x42 gives "4.02" and 0x3A gives "3.10".
QString ByteVersionToStr(uint8_t version) {
    return QString::asprintf("%d.%.2d", version >> 4, version & 0x0F);
}

// The build follows as four hexadecimal digits: version 0x42 with build 0x8B8 gives "4.02(08B8)".
QString ByteVersionBuildToStr(uint8_t version, uint16_t build) {
    return QString::asprintf("%d.%.2d(%.4X)", version >> 4, version & 0x0F, build);
}

QString OSVersionToStr(uint8_t version, TPICType pic) {
    return ByteVersionToStr(version) + (pic == PIC16LF1938 ? QStringLiteral("D") : QString());
}

// Both bytes are printed in hexadecimal, and the mask removes bits from the minor byte only:
// 0x0213 gives "2.13" with mask 0xFF and "2.03" with mask 0x0F.
QString WordVersionToStr(uint16_t version, uint8_t mask) {
    return QString::asprintf("%X.%.2X", version >> 8, (version & 0xFF) & mask);
}

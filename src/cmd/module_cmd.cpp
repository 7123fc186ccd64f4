/*
 * Holds the memory maps of the microcontrollers and the table of module types, and answers
 * questions about a module from them. The constructor joins each type to the map of its MCU, while
 * static methods turn identification bytes into the numbers that index these tables. Check and
 * CheckOS record an expected type, with which CheckMatch later compares a connected module. Build
 * lookups go to the global ORVAOS, which must exist by then.
 */
#include "cmd/module_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "common/displaynames.h"

namespace cmd {

namespace {

// clang-format off
constexpr TMcuType kMcuTable[5] = {
    //  PIC          Flash           extended Flash  EEPROM usable / top     external EEPROM  interrupt area
    {MCUUNKNOWN,  0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
     0x000, 0x000, 0x00, 0x000, 0x000},
    {PIC16LF819,  0x0700, 0x07FF, 0x0000, 0x0000, 0x2100, 0x21BF, 0x21FF, 0x0000, 0x0000, 0x0000, 0x0000,
     0x100, 0x000, 0xC0, 0x000, 0x000},
    {PIC16LF88,   0x0E00, 0x0FFF, 0x0000, 0x0000, 0x2100, 0x21BF, 0x21FF, 0x0000, 0x0000, 0x0000, 0x0000,
     0x200, 0x000, 0xC0, 0x000, 0x000},
    {PIC16F886,   0x1C00, 0x1FFF, 0x0000, 0x0000, 0x2100, 0x21BF, 0x21FF, 0x0000, 0x0000, 0x0000, 0x0000,
     0x400, 0x000, 0xC0, 0x000, 0x000},
    {PIC16LF1938, 0x3A00, 0x3FFF, 0x2C00, 0x37BF, 0xF000, 0xF0BF, 0xF0FF, 0x0200, 0x09FF, 0x3F00, 0x3FFF,
     0x600, 0xBC0, 0xC0, 0x800, 0x100},
};
// clang-format on

struct TModuleRow {
    const char* Name;
    TPICType MCU;
    TOSType OSType;
};

// The position in this table is the module type number, so the rows must keep their order: RM-21x
// is type 2 and RM-41x is type 8, as GetMemberTRFamily and GetModuleType count on.
constexpr TModuleRow kModuleTable[TModule::ModuleCount] = {
    {"RM-21Bx", PIC16F886, _B},   {"RM-22Bx", PIC16F886, _B},   {"RM-21x", PIC16LF1938, _D},
    {"RM-22x", PIC16LF1938, _D},  {"RM-23x", PIC16LF1938, _D},  {"RM-24x", PIC16LF1938, _D},
    {"RM-25x", PIC16LF1938, _D},  {"RM-27x", PIC16LF1938, _D},  {"RM-41x", PIC16LF1938, _7D},
    {"RM-44x", PIC16LF1938, _7D}, {"RM-45x", PIC16LF1938, _7D}, {"RM-46x", PIC16LF1938, _7D},
    {"RM-47x", PIC16LF1938, _7D},
};

} // namespace

TModule::TModule() {
    for (int i = 0; i < 5; ++i) {
        FTypeMCU[i] = kMcuTable[i];
    }
    for (int i = 0; i < ModuleCount; ++i) {
        FTypeModule[i].Name = QLatin1String(kModuleTable[i].Name);
        // The MCU value doubles as the row of kMcuTable: PIC16LF1938 is 4 and picks the last row.
        FTypeModule[i].Procesor = kMcuTable[kModuleTable[i].MCU];
        FTypeModule[i].OSType = kModuleTable[i].OSType;
    }
}

bool TModule::Check(const QString& moduleName) {
    FCheckModule = -1;
    for (int i = 0; i < ModuleCount; ++i) {
        // Dropping the trailing x lets RM-21x match a text with RM-21 in it. RM-21Bx stands
        // earlier in the table, so RM-21BA stops at type 0 before the shorter RM-21 is tried.
        const QString name = FTypeModule[i].Name.chopped(1);
        if (moduleName.contains(name, Qt::CaseSensitive)) {
            FCheckModule = i;
            return true;
        }
    }
    return false;
}

bool TModule::CheckOS(const QString& moduleName, const QString& build) {
    if (!Check(moduleName)) {
        return false;
    }
    // A known build stays recorded as the expected one even when the family test below then
    // returns false.
    if (!ORVAOS->Check(build, true)) {
        return false;
    }
    return ORVAOS->GetItems(build).OSType == FTypeModule[FCheckModule].OSType;
}

// With no expected type (-1) any module passes.
bool TModule::CheckMatch(uint8_t moduleID) const {
    return FCheckModule == -1 || moduleID == FCheckModule;
}

bool TModule::GetMemberTRFamily(uint8_t moduleID, uint8_t familyID) {
    switch (familyID) {
    case 0:
        return moduleID >= 2 && moduleID <= 7;
    case 1:
        return moduleID >= 8 && moduleID <= 12;
    default:
        return false;
    }
}

uint8_t TModule::GetModuleType(uint8_t moduleID) {
    // Indexed by the high nibble of the ID byte: 0x24 has nibble 2 and gives type 8, RM-41x.
    // Nibbles without a type give 255, the UnknownModule value.
    static constexpr uint8_t byNibble[16] = {2, 7, 8, 3, 12, 255, 255, 255, 4, 5, 6, 10, 11, 9, 255, 255};
    return byNibble[moduleID >> 4];
}

TPICType TModule::GetPicType(uint8_t picID) {
    // Only the low three bits count: 0x0C gives 4, PIC16LF1938, while 0, 5, 6 and 7 give
    // MCUUNKNOWN.
    const int low = picID & 0x07;
    return (low >= 1 && low <= 4) ? TPICType(low) : MCUUNKNOWN;
}

QString TModule::ModuleTypeToStr(uint8_t moduleID, bool viewType, bool krm) const {
    if (!viewType) {
        return krm ? QStringLiteral("(K)TR") : QString();
    }
    if (moduleID < 1 || moduleID > 12) {
        return QStringLiteral("unknown");
    }
    return (krm ? QStringLiteral("(K)") : QString()) + FTypeModule[moduleID].Name;
}

QString TModule::FccToStr(uint8_t moduleID, bool fcc) {
    if (!fcc) {
        return QStringLiteral("-");
    }
    return (moduleID >= 2 && moduleID <= 7) ? QStringLiteral("R24-RM-2XX") : QStringLiteral("unknown");
}

::TPICType ToShared(TPICType pic) {
    // PIC16LF1938 is 4 here and 3 in the shared numbering; the unknown value sits at opposite
    // ends, so it needs its own case.
    return pic == MCUUNKNOWN ? ::MCUUNKNOWN : ::TPICType(int(pic) - 1);
}

TPICType FromShared(::TPICType pic) {
    return pic == ::MCUUNKNOWN ? MCUUNKNOWN : TPICType(int(pic) + 1);
}

QString TModule::PicTypeToStr(TPICType pic) {
    return ::PICTypeToStr(ToShared(pic));
}

QString TModule::OriginalBuildToStr(const TModuleInfo* pData) const {
    const QString ob = pData->OS_OriginalBuild;
    if (ob.isEmpty()) {
        return QString();
    }
    if (ob == QLatin1String("3737")) {
        return QStringLiteral("3.07D (0870)");
    }
    if (ob == QLatin1String("3838")) {
        return QStringLiteral("3.08D (0879)");
    }
    if (ob == QLatin1String("3939")) {
        return QStringLiteral("3.09D (087A)");
    }
    if (ORVAOS->Check(ob, false)) {
        return ORVAOS->GetItems(ob).OS + QStringLiteral(" (") + ob + u')';
    }
    bool ok = false;
    const uint value = ob.toUInt(&ok, 16);
    if (!ok) {
        return QString(); // not hexadecimal: nothing was built yet
    }
    // Builds in the table have returned already, so this is an unlisted one: 08A0 gives 4.00D
    // (08A0). A higher one shows pData->OS only if it is also the build now running, since that
    // text describes the running build.
    if (value <= 0x08B1) {
        return QStringLiteral("4.00D (") + ob + u')';
    }
    if (ob != pData->OS_Build) {
        return QStringLiteral("4.00D+ (") + ob + u')';
    }
    return pData->OS + QStringLiteral(" (") + ob + u')';
}

void TModule::Print() const {
    const QString s = UsbDevice->FSeparator;
    Console->Writeln();
    Console->Writeln(QStringLiteral("Supported ORVA TR modules:"));
    Console->Writeln();
    for (const TTypeModule& m : FTypeModule) {
        Console->Writeln(QString::asprintf(" %-12s", qPrintable(m.Name)) + s + QStringLiteral("OS: [") +
                         ORVAOS->GetOsType(m.OSType) + u']');
    }
    Console->Writeln();
}

} // namespace cmd

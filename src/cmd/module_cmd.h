#pragma once

#include "cmd/orvaos_cmd.h"

#include <QString>

#include <array>
#include <cstdint>

enum TPICType : uint8_t; // the shared tables' MCU numbering (common/typemcu.h)

namespace cmd {

// The module's microcontroller; the value is the MCU number a module reports.
enum TPICType : uint8_t { MCUUNKNOWN, PIC16LF819, PIC16LF88, PIC16F886, PIC16LF1938 };

// The shared tables number the MCUs from 0 with the unknown one last; the tool from 1 with the
// unknown one first.
::TPICType ToShared(TPICType pic);
TPICType FromShared(::TPICType pic);

// The memory map of one microcontroller, in word addresses and sizes.
struct TMcuType {
    TPICType PIC = MCUUNKNOWN;
    uint16_t FlashStart = 0, FlashStop = 0;       // application Flash
    uint16_t FlashLicStart = 0, FlashLicStop = 0; // extended Flash
    uint16_t EepromStart = 0, EepromStop = 0;     // usable internal EEPROM
    uint16_t EepromMax = 0;                       // top of the internal EEPROM
    uint16_t EEepromStart = 0, EEepromStop = 0;   // external EEPROM
    uint16_t FlashIntStart = 0, FlashIntStop = 0; // interrupt routine
    uint16_t SizeFlash = 0, SizeFlashLic = 0, SizeEeprom = 0, SizeEEeprom = 0, SizeFlashInt = 0;
};

// One module type.
struct TTypeModule {
    QString Name;
    TMcuType Procesor;
    TOSType OSType = _B;
    uint8_t ImageIndex = 0;
    int32_t SizeFlash = 0, SizeFlashLic = 0, SizeEEPROM = 0;
    QString CompilePar;
};

// The identification of the connected module, as far as the tables read it.
struct TModuleInfo {
    uint8_t MType = 255;      // module type; 255 unknown
    QString ID;               // MID as 8 upper-case hexadecimal digits
    QString OS;               // version text, at most 8 characters
    QString OS_Build;         // build, at most 4 characters
    QString OS_OriginalBuild; // build the module was shipped with, empty when not reported
    uint8_t OS_B = 0;         // version byte: major in the high nibble, minor in the low one
    uint16_t OS_CheckSum = 0;
    TPICType MCU = MCUUNKNOWN;
    bool FCC = false;
    bool IL = false;
    uint8_t EEInitPhy = 0; // low two bits: RF band; upper six bits go into configuration uploads
};

// The module types with the memory maps of their microcontrollers, and the type /Module named.
class TModule {
public:
    static constexpr int ModuleCount = 13;
    static constexpr uint8_t UnknownModule = 255;

    TModule();

    // Finds the first type whose name without its trailing "x" occurs in the text (case-sensitive)
    // and records it as the expected type; -1 and false when none does.
    bool Check(const QString& moduleName);
    // Check, then records the build as the expected one; true when it belongs to the type's family.
    bool CheckOS(const QString& moduleName, const QString& build);
    bool CheckMatch(uint8_t moduleID) const;
    static bool GetMemberTRFamily(uint8_t moduleID, uint8_t familyID);
    static uint8_t GetModuleType(uint8_t moduleID);
    static TPICType GetPicType(uint8_t picID);
    // Defined for module types 0..12 and MCUs 0..4 only.
    TTypeModule GetModule(uint8_t moduleID) const { return FTypeModule.at(moduleID); }
    TMcuType GetMCU(uint8_t picID) const { return FTypeMCU.at(picID); }
    QString ModuleTypeToStr(uint8_t moduleID, bool viewType, bool krm) const;
    static QString FccToStr(uint8_t moduleID, bool fcc);
    static QString PicTypeToStr(TPICType pic);
    QString OriginalBuildToStr(const TModuleInfo* pData) const;
    // The module table of the support screen.
    void Print() const;

    int CheckModule() const { return FCheckModule; }

private:
    std::array<TMcuType, 5> FTypeMCU;
    std::array<TTypeModule, ModuleCount> FTypeModule;
    int32_t FCheckModule = -1;
};

} // namespace cmd

#pragma once

#include "common/restrictreg.h"
#include "common/typemcu.h"

#include <QString>

#include <cstdint>

// One ORVA OS version.
struct TOS {
    QString Text;       // "OS " and the version as a module reports it (at most 11 characters)
    int32_t Value = 0;  // major * 100 + minor
    uint8_t ValueB = 0; // version byte: major in the high nibble, minor in the low nibble
};

// One module type. The restriction and register members are copies of rows of the hardware
// definition; changing them never changes the source rows.
struct TTypeModule {
    QString Name;
    TMcuType Procesor;
    uint16_t OS = 0; // OS row that the restriction and register copies currently serve
    uint8_t ImageIndex = 0;
    int32_t SizeFlash = 0, SizeFlashLic = 0, SizeEEPROM = 0; // unused; Procesor holds the sizes
    QString CompilePar;                                      // chip, " -D" and the model identifier
    TRestrictReg RestrickReg;
    TRestrictReg ExceptRestrickReg;
    TTypeRegister TypeRegister;

    // The model identifier after "-D" of CompilePar ("RM21B"): the build's "%TR%" macro.
    QString ModelDefine() const;
};

/*
 * Turns the tags of menu items and check boxes into pointers to the project's mask fields, and
 * stores choices through them. An unknown tag gives nullptr, which SetProjectFlag accepts as "no
 * change", so a lookup can be passed straight to it. The project is marked modified only when a
 * value really changes.
 */
#include "ide/programming/programmingoptions.h"

#include "state/project.h"

bool* EraseMaskField(TEraseMask& mask, int tag) {
    switch (tag) {
    case 1:
        return &mask.Flash;
    case 2:
        return &mask.FlashLic;
    case 3:
        return &mask.EEPROM;
    case 4:
        return &mask.AppInf;
    case 5:
        return &mask.EEEPROM;
    default:
        return nullptr;
    }
}

// Tags run one lower than in EraseMaskField: 1 means Flash there but FlashLic here, so the two
// lookups cannot be swapped.
bool* EraseBeforeField(TEraseMask& mask, int tag) {
    switch (tag) {
    case 0:
        return &mask.Flash;
    case 1:
        return &mask.FlashLic;
    case 2:
        return &mask.EEPROM;
    case 3:
        return &mask.AppInf;
    case 4:
        return &mask.EEEPROM;
    default:
        return nullptr;
    }
}

bool* UploadMenuField(TProgMask& mask, int tag) {
    switch (tag) {
    case 1:
        return &mask.HEX.Flash;
    case 2:
        return &mask.HEX.EEPROM;
    case 3:
        return &mask.Plugin;
    case 4:
        return &mask.Config;
    case 5:
        return &mask.HEX.EEEPROM;
    default:
        return nullptr;
    }
}

bool* UploadPopupField(TProgMask& mask, int tag) {
    // Popup tag 2 becomes menu tag 3, the plug-ins; 5 becomes 6 and gives nullptr.
    return UploadMenuField(mask, tag + 1);
}

bool SetProjectFlag(TProject& project, bool* field, bool value) {
    if (!field || *field == value)
        return false;
    *field = value;
    project.Modifi();
    return true;
}

bool HasExtendedFlash(int moduleType) {
    return moduleType >= 2 && moduleType <= 12;
}

bool HasExternalEeprom(int moduleOS) {
    return moduleOS > 5;
}

bool HasTRConfiguration(int moduleType, int moduleOS) {
    return moduleType >= 2 && moduleType <= 12 && moduleOS >= 2;
}

bool ApplyEraseBefore(TProject& project, bool on, bool deviceReady) {
    if (project.FEraseBefor != on) {
        project.FEraseBefor = on;
        project.Modifi();
    }
    const bool enabled = on && deviceReady && HasExtendedFlash(project.FModuleType);
    // Depends on the device and module type, not on the switch: turning Erase Before Upload off
    // keeps the FlashLic choice for later.
    if (!deviceReady || !HasExtendedFlash(project.FModuleType))
        SetProjectFlag(project, &project.FEraseBeforMask.FlashLic, false);
    return enabled;
}

QString VerificationHintTitle(const TProject& project, bool* showImage) {
    const bool any =
        project.FFLASHVerification || project.FEEPROMVerification || project.FEEEPROMVerification;
    if (showImage)
        *showImage = any;
    return any ? QStringLiteral("Upload Verification enabled")
               : QStringLiteral("Upload Verificatin disabled");
}

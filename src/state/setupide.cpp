#include "state/setupide.h"

TSetupIDE SetupIDE;

bool* TSetupIDE::MessageSetting(uint8_t infoType) {
    switch (infoType) {
    case 1:
        return &AutoSave;
    case 2:
        return &MissingFile;
    case 3:
        return &WarningRFProg;
    case 4:
        return &WarningOS;
    case 5:
        return &ConnectRFProg;
    case 6:
        return &WarningErase;
    case 8:
        return &WarningSelect;
    case 9:
        return &WarningUpload;
    default:
        return nullptr;
    }
}

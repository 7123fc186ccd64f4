/*
 * Pure lookup rules for the RF programmer's parameters: results depend only on the arguments, so a
 * dialog can ask again after each change of band, module or tool.
 */
#include "device/rfprogrammerrules.h"

#include "common/displaynames.h"

bool OlderRFModule(int moduleType, uint8_t osB) {
    return moduleType < 8 || osB < 0x38;
}

int RFChannelMax(uint8_t band, bool olderModule) {
    switch (band) {
    // Band 1 allows channels up to 188 on an older module and 255 otherwise; bands other than 1
    // and 2 share 67 whatever the module's age.
    case 1:
        return olderModule ? 188 : 255;
    case 2:
        return olderModule ? 15 : 16;
    default:
        return 67;
    }
}

TRFProgDefaults RFProgDefaults(uint8_t band) {
    TRFProgDefaults d;
    // Only channel A depends on the band; 104, 8 and 52 each fit RFChannelMax even for older
    // modules.
    d.ChannelA = band == 1 ? 104 : band == 2 ? 8 : 52;
    return d;
}

TSilentLPView SilentLPView(uint8_t osB, uint8_t rfProgVersion, bool toolRM4x, bool silent, bool lp) {
    TSilentLPView v;
    if (osB < 0x36 || rfProgVersion < 21)
        return v;
    if (toolRM4x) {
        // SilentEnabled stays false, so the box shows checked but locked, and the silent argument
        // is ignored.
        v.SilentChecked = true;
        v.ForceSystemPacket = true;
    } else {
        v.SilentEnabled = true;
        v.SilentChecked = silent;
    }
    v.LPEnabled = true;
    v.LPChecked = lp;
    return v;
}

QString RAKTSupportedOS(uint8_t v) {
    if (v < 19)
        return QStringLiteral("3.06D or lower");
    if (v == 19)
        return QStringLiteral("3.07D - 3.09D");
    if (v <= 21)
        return QStringLiteral("4.00D");
    return QStringLiteral("4.02D or higher");
}

QString RFBandConflictText(uint8_t hwBand, uint8_t chosen) {
    return QStringLiteral("RF band conflict.\rTR module: ") + RFBandToStr(hwBand, true) +
           QStringLiteral(",  RF Programmer Parameters: ") + RFBandToStr(chosen, true) +
           QStringLiteral("\r") + QStringLiteral("RF Programmer Parameters will be changed to ") +
           RFBandToStr(hwBand, true) + QStringLiteral(".");
}

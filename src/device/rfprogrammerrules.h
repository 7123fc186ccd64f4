#pragma once

#include <QString>

#include <cstdint>

// The rules of the RF programmer parameters: channel ranges by band and module, the defaults of
// each band, and when silent and low-power modes are available.

// A module counts as older when its type is below 8 or its OS version byte below 0x38.
bool OlderRFModule(int moduleType, uint8_t osB);
// The highest RF channel of a band (0 = 868 MHz, 1 = 916 MHz, 2 = 433 MHz).
int RFChannelMax(uint8_t band, bool olderModule);

struct TRFProgDefaults {
    int ChannelA = 52;
    int ChannelB = 2;
    int Power = 7;
    bool DualChannel = true;
    int RepeatCount = 1;
    bool LPMode = false;
};
TRFProgDefaults RFProgDefaults(uint8_t band);

// Silent and LP mode boxes: unavailable (and off) with a module OS below 0x36 or an RF programmer
// below version 21; a tool for the newer series forces silent mode on.
struct TSilentLPView {
    bool SilentEnabled = false, SilentChecked = false;
    bool LPEnabled = false, LPChecked = false;
    bool ForceSystemPacket = false; // the project's silent mode is switched on
};
TSilentLPView SilentLPView(uint8_t osB, uint8_t rfProgVersion, bool toolRM4x, bool silent, bool lp);

// The module OSs a service tool of a version supports, as the tool panel shows them.
QString RAKTSupportedOS(uint8_t toolVersion);

// The message of a band chosen against the connected RF programmer's hardware band.
QString RFBandConflictText(uint8_t hwBand, uint8_t chosen);

/*
 * Writes edits of the RF programmer parameters into the project's record and then rebuilds the
 * shown values from that record. A handler normally stores its value, sets the enable flags or
 * channel limit it affects, and ends in Changed, which marks the project modified, refreshes FView
 * and notifies through OnChanged. Enable flags and ChannelMax live only in FView, so they must be
 * set before that last step. SetViewRFProgrammerProperties works them out afresh from the module,
 * the tool and the record.
 */
#include "tools/servicetool/rfprogrammersettings.h"

#include "device/moduleidentify.h"
#include "device/rfprogrammerrules.h"
#include "state/project.h"

#include <algorithm>

namespace {

// The module on the programmer is of the older kind (older series, or an OS before 3.08).
bool OlderModule() {
    return OlderRFModule(ModuleInfo.MType, ModuleInfo.OS_B);
}

} // namespace

// ShowValues runs before the notification because the listener shows the groups from View().
// OnChanged may be unset, and calling an empty std::function throws.
void TRFProgrammerSettings::Changed() {
    FProject.Modifi();
    ShowValues();
    if (OnChanged)
        OnChanged();
}

// Copies values only; the enable flags and ChannelMax stay as the caller set them.
void TRFProgrammerSettings::ShowValues() {
    const TRFProgrammer& rf = FProject.RFProgrammer;
    FView.Band = rf.Band;
    FView.ChannelA = rf.ChannelA;
    FView.ChannelB = rf.ChannelB;
    FView.DualChannel = rf.DualChannel;
    FView.Power = rf.Power;
    FView.RepeatCount = rf.RepeatCount;
    FView.SystemPacket = rf.SystemPacket;
    FView.LPMode = rf.LPMode && !FLPModeUnknown;
}

void TRFProgrammerSettings::ComboBoxBandChange(int index) {
    FProject.RFProgrammer.Band = uint8_t(index);
    // Only an attached tool makes the older modules' channel limits apply while the band is chosen.
    if (index >= 0 && index <= 2)
        FView.ChannelMax = RFChannelMax(uint8_t(index), OlderModule() && FProject.RAKT.Active);
    Changed();
}

void TRFProgrammerSettings::EditChannelAChange(int value) {
    FProject.RFProgrammer.ChannelA = uint8_t(value);
    Changed();
}

void TRFProgrammerSettings::EditChannelBChange(int value) {
    FProject.RFProgrammer.ChannelB = uint8_t(value);
    Changed();
}

void TRFProgrammerSettings::EditPowerChange(int value) {
    FProject.RFProgrammer.Power = uint8_t(value);
    Changed();
}

void TRFProgrammerSettings::EditPacketRepeatChange(int value) {
    FProject.RFProgrammer.RepeatCount = uint8_t(value);
    Changed();
}

// Dual channel and LP mode exclude each other: LP mode programs on one channel.
void TRFProgrammerSettings::CheckDualChannelClick(bool on) {
    TRFProgrammer& rf = FProject.RFProgrammer;
    rf.DualChannel = on;
    FView.ChannelBEnabled = on;
    if (on)
        rf.LPMode = false;
    Changed();
}

void TRFProgrammerSettings::CheckLPModeRAKTClick(bool on) {
    TRFProgrammer& rf = FProject.RFProgrammer;
    // Cleared for either state of the box: unticking LP mode makes the dual box usable again but
    // does not restore an earlier dual choice, and channel B stays disabled until dual channel is
    // ticked.
    rf.DualChannel = false;
    rf.LPMode = on;
    FView.DualChannelEnabled = !on;
    FView.ChannelBEnabled = false;
    Changed();
}

void TRFProgrammerSettings::CheckSystemPacketClick(bool on) {
    FProject.RFProgrammer.SystemPacket = on;
    Changed();
}

void TRFProgrammerSettings::ButtonSetRFDefaultClick() {
    TRFProgrammer& rf = FProject.RFProgrammer;
    if (rf.Band > 2) {
        FProject.Modifi();
        return;
    }
    FView.ChannelMax = RFChannelMax(rf.Band, OlderModule());
    const TRFProgDefaults d = RFProgDefaults(rf.Band);
    rf.ChannelA = uint8_t(d.ChannelA);
    rf.ChannelB = uint8_t(d.ChannelB);
    FView.ChannelBEnabled = true;
    rf.Power = uint8_t(d.Power);
    rf.RepeatCount = uint8_t(d.RepeatCount);
    rf.SystemPacket = FProject.RAKT.RFProgrammer.RM4x;
    // Comes last: this call also switches LP mode off and runs the single Changed, which shows all
    // the defaults stored above together.
    CheckDualChannelClick(true);
}

void TRFProgrammerSettings::SetMaxChannelViewRFProgrammerProperties() {
    TRFProgrammer& rf = FProject.RFProgrammer;
    // As when the band is chosen: the older modules' limits hold only while the tool is attached.
    FView.ChannelMax = RFChannelMax(rf.Band, OlderModule() && FProject.RAKT.Active);
    // Needs the limit set just above: with a limit of 67, channel 180 becomes 67 and 40 stays.
    // This path does not go through Changed, so it does not mark the project modified.
    rf.ChannelA = uint8_t(std::min<int>(rf.ChannelA, FView.ChannelMax));
    rf.ChannelB = uint8_t(std::min<int>(rf.ChannelB, FView.ChannelMax));
    ShowValues();
    if (OnChanged)
        OnChanged();
}

void TRFProgrammerSettings::ShowToolSilentLP() {
    const TRFProgrammer& rf = FProject.RFProgrammer;
    const TSilentLPView v = SilentLPView(ModuleInfo.OS_B, FProject.RAKT.RFProgrammer.Version,
                                         FProject.RAKT.RFProgrammer.RM4x, rf.SystemPacket, rf.LPMode);
    // These go straight into FView, past the record; the next ShowValues sets both check marks
    // from the record again.
    FView.SystemPacketEnabled = v.SilentEnabled;
    FView.SystemPacket = v.SilentChecked;
    FView.LPModeEnabled = v.LPEnabled;
    FView.LPMode = v.LPChecked;
    if (OnChanged)
        OnChanged();
}

void TRFProgrammerSettings::SetViewRFProgrammerProperties(uint8_t state) {
    TRFProgrammer& rf = FProject.RFProgrammer;
    const TRAKT& tool = FProject.RAKT;
    FLPModeUnknown = false;
    if ((state != 1 && state != 2) || rf.Block) {
        FView.GroupEnabled = false;
        FView.BandEnabled = false;
        FView.DualChannelEnabled = false;
        FView.ChannelBEnabled = false;
        FView.SystemPacketEnabled = false;
        FView.LPModeEnabled = false;
        ShowValues();
        if (OnChanged)
            OnChanged();
        return;
    }
    FView.GroupEnabled = true;
    FView.BandEnabled = state == 1;
    // The tool's own version counts while it is active, otherwise the one in the project's record:
    // with OS 0x38, an active tool at 20 is old even if rf.Version is 22. A module OS below 0x36
    // is enough alone.
    const bool oldFirmware = ModuleInfo.OS_B < 0x36 || (tool.Active && tool.RFProgrammer.Version < 21) ||
                             (!tool.Active && rf.Version < 21);
    if (oldFirmware) {
        FView.SystemPacketEnabled = false;
        FView.LPModeEnabled = false;
        FView.DualChannelEnabled = true;
        // Programmers before LP mode show it off; the choice stays in the project for a newer one.
        FLPModeUnknown = rf.Version < 18 || tool.Version < 19;
    } else {
        FView.SystemPacketEnabled = !tool.RFProgrammer.RM4x;
        // A tool in a module of the newer series always sends silently.
        if (tool.RFProgrammer.RM4x)
            rf.SystemPacket = true;
        FView.LPModeEnabled = true;
        FView.DualChannelEnabled = !rf.LPMode;
    }
    FView.ChannelBEnabled = rf.DualChannel;
    // Stays last: it limits the channels, copies the record and calls OnChanged, so the listener
    // sees the flags set above.
    SetMaxChannelViewRFProgrammerProperties();
}

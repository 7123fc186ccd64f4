#pragma once

#include <cstdint>
#include <functional>

class TProject;

// What both RF programmer parameter groups (the project's Programming page and the tool's Control
// page) show: the one record of the project and which editors may be used.
struct TRFProgrammerView {
    bool GroupEnabled = true;
    bool BandEnabled = true;
    int Band = 0;
    int ChannelMax = 67;
    int ChannelA = 0;
    int ChannelB = 0;
    bool DualChannel = false;
    bool DualChannelEnabled = true; // the box and the channel-B label
    bool ChannelBEnabled = false;
    int Power = 0;
    int RepeatCount = 0;
    bool SystemPacket = false;
    bool SystemPacketEnabled = false;
    bool LPMode = false;
    bool LPModeEnabled = false;
};

// The RF programmer parameters behind the two groups. The project is the only store: each editor's
// change is written there and both groups are shown again from it, so the twin editors of the two
// groups always agree. Changes mark the project modified; nothing is sent to the programmer here.
class TRFProgrammerSettings {
public:
    explicit TRFProgrammerSettings(TProject& project) : FProject(project) {}

    // Both groups are shown again from View().
    std::function<void()> OnChanged;
    const TRFProgrammerView& View() const { return FView; }

    // The editors' handlers. A band index outside 0..2 keeps the channel maxima.
    void ComboBoxBandChange(int index);
    void EditChannelAChange(int value);
    void EditChannelBChange(int value);
    void EditPowerChange(int value);
    void EditPacketRepeatChange(int value);
    void CheckDualChannelClick(bool on);
    void CheckLPModeRAKTClick(bool on);
    void CheckSystemPacketClick(bool on);
    void ButtonSetRFDefaultClick();

    // Shows the record and enables the editors: state 1 all with the band lists, 2 all but the band
    // lists; any other state, or frozen parameters, disables both groups. The silent and LP mode
    // boxes follow the attached programmer's version and the module's OS; a programmer too old for
    // LP mode shows it unchecked while the project keeps its LPMode.
    void SetViewRFProgrammerProperties(uint8_t state);
    // The channel limits of the band (with the module's age) applied to the editors and the record.
    void SetMaxChannelViewRFProgrammerProperties();
    // A service tool attached: the silent and LP mode boxes as its version and the module's OS allow
    // them (unavailable ones unchecked); the record keeps its values.
    void ShowToolSilentLP();

    // The group is shown (false while a plain RF programmer Lite or Standard is the programmer).
    bool PanelVisible = true;

private:
    void ShowValues();
    void Changed();

    TProject& FProject;
    TRFProgrammerView FView;
    // The attached programmer knows no LP mode: the boxes show it off whatever the project holds.
    bool FLPModeUnknown = false;
};

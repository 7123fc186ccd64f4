#pragma once

#include <QString>

#include <cstdint>

struct TORVNETMap;

// The network manager's settings of a new project.
void SetDefaultMapSettings(TORVNETMap& map);

// How a hop count shows in its field and check boxes: 0 reduced mesh (DRM), 255 optimised mesh
// (DOM), 1 to 239 a fixed count.
struct THopsView {
    bool Enabled = true;
    bool DRM = false;
    bool DOM = false;
    int Minimum = 1;
    int Maximum = 239;
    int Value = 1;
};
THopsView RequestHopsView(uint8_t hops);
THopsView ResponseHopsView(uint8_t hops);
// A hop check box was clicked (tag 0 "Optimize DRM" of the request, 1 "Optimize DOM" of the
// request, 3 "Optimize DOM" of the response): the field's new view.
THopsView HopsAfterCheck(int tag, bool drm, bool dom, const THopsView& field);

// The value the "Set KRO Params" command writes: value type, LED indication (4) and long timeslot (8).
uint8_t KROParamsValue(uint8_t kroValue, bool indicateLED, bool longTimeslot);

// The parameter commands: each writes one request to the coordinator of the shown network (the
// coordinator address field) inside the network operation frame. False when it did not complete.
bool SetKROHops();
bool SetKROParams();
bool SetFRCParams();

// Modules with a MID in these ranges cannot take a MID change over the radio: 0x0102E000 to
// 0x0102F74A and 0x81008000 to 0x8100A251, bounds included.
bool InCloneFixupRange(uint32_t mid);
// The box that sends the user to the programmer-based Set MID instead.
void ShowKROCloneRefused();
// "Clone" beside the coordinator's MID: true (after the box) when the shown MID (hexadecimal text)
// lies in a fix-up range or is no MID at all, so the wizard must not start.
bool KROCloneRefused(const QString& midText);

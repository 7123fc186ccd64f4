/*
 * Covers the network manager's parameters from their defaults to the requests that write them. The
 * hop functions turn a stored count into the state of its field and check boxes and work out the
 * new state after a click; they touch no shared data. The Set functions take the values from the
 * current project and send them through SendParameter, which runs one request inside the network
 * operation frame. The last functions decide from a MID whether cloning over the radio may start.
 */
#include "network/networksettings.h"

#include "common/messagesink.h"
#include "logs/outputlogs.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "state/project.h"

void SetDefaultMapSettings(TORVNETMap& m) {
    for (int i = 0; i < int(m.ViewDataTab.size()); ++i)
        m.ViewDataTab[size_t(i)] = {true, 40, uint8_t(i)};
    m.SortIndexColumn = 0;
    m.SortAscending = true;
    m.MapViewValueType = 0;
    m.UpdateMap = {true, true, false, false, false, false, false};
    // SelectPosition is read back into the new value, so the user's position survives the reset.
    // The braced list is evaluated before the assignment, so the old value is still there to be
    // read.
    m.ExpandTreeTableView = {
        true, true, true, true, true, true, true, true, m.ExpandTreeTableView.SelectPosition};
    m.KROParams.KROValue = 0;
    m.KROParams.IndicateLED = false;
    m.KROParams.LongTimeslot = false;
    m.KROParams.HopsTX = 255;
    m.KROParams.HopsRX = 255;
    m.KROParams.FRCTime = 0;
    m.TXPower = 7;
    m.MaxZone = 0;
    m.Find = 0;
    m.NodeInfoHex_DEC = false;
    m.Mask = 2;
    m.UnbondOnlyC = true;
    m.AutoAddr = false;
    m.Address = 1;
}

// The braces fill Enabled, DRM, DOM, Minimum, Maximum and Value in that order. The special counts
// lie outside the usual 1 to 239, so the range is widened to hold them: 0 needs the lower minimum,
// 255 the higher maximum.
THopsView RequestHopsView(uint8_t hops) {
    THopsView v;
    if (hops == 0) {
        v = {false, true, false, 0, 239, 0};
    } else if (hops == 255) {
        v = {false, false, true, 1, 255, 255};
    } else {
        v.Value = hops;
    }
    return v;
}

// A response has no DRM choice, so only 255 is a special case here.
THopsView ResponseHopsView(uint8_t hops) {
    THopsView v;
    if (hops == 255)
        v = {false, false, true, 1, 255, 255};
    else
        v.Value = hops;
    return v;
}

// DRM and DOM of the request exclude each other, and the box just clicked wins: tag 0 with both
// set clears DOM and gives value 0 in a disabled field. When neither stays set, the field opens
// again at 1 within 1 to 239; the count it held earlier does not come back.
THopsView HopsAfterCheck(int tag, bool drm, bool dom, const THopsView& field) {
    THopsView v = field;
    v.DRM = drm;
    v.DOM = dom;
    if (tag == 0 && drm) {
        v.DOM = false;
        v.Minimum = 0;
        v.Value = 0;
    } else if (tag == 1 && dom) {
        v.DRM = false;
        v.Maximum = 255;
        v.Value = 255;
    } else if (tag == 3 && dom) {
        v.Maximum = 255;
        v.Value = 255;
    }
    if (v.DRM || v.DOM) {
        v.Enabled = false;
    } else {
        v.Minimum = 1;
        v.Maximum = 239;
        v.Value = 1;
        v.Enabled = true;
    }
    return v;
}

// The value type keeps its low two bits, below the two flags: type 2 with both flags gives 2 + 4 +
// 8 = 14.
uint8_t KROParamsValue(uint8_t kroValue, bool indicateLED, bool longTimeslot) {
    return uint8_t((kroValue & 3) + (indicateLED ? 4 : 0) + (longTimeslot ? 8 : 0));
}

namespace {

// One parameter request in the operation frame; HWPID only in the forms that carry it.
bool SendParameter(const char* action, bool requireFRC, const QString& logLine, uint8_t pnum, uint8_t pcmd,
                   const QByteArray& data, bool alwaysHWPID) {
    // The body below uses CurrentProject without a test of its own and relies on this return.
    if (!CurrentProject)
        return false;
    TNetworkOperation op;
    op.Action = QString::fromLatin1(action);
    op.RequireFRC = requireFRC;
    return RunNetworkOperation(op, [&] {
        MeshKRO.ShowErrors = true;
        // The frame switches the status off just before it calls the body, so it has to be
        // switched on here.
        MeshKRO.ShowStatus = true;
        AddLog(logLine);
        MeshKRO.HeaderOffset = 2;
        // The FRC command passes alwaysHWPID; the hops and value commands get 0xFFFF only when the
        // project's KROVersionID is above 0, and 0x0000 otherwise.
        const bool withHWPID = alwaysHWPID || CurrentProject->Terminal.KROVersionID > 0;
        SetKRORequest(CoordinatorNumber(), pnum, pcmd, data, withHWPID ? 0xFFFF : 0x0000);
        SendOrFail();
    });
}

} // namespace

bool SetKROHops() {
    // The defaults serve only to build the log line and the data when no project is open;
    // SendParameter then refuses to send them.
    const TKROParams k = CurrentProject ? CurrentProject->ORVNETMap.KROParams : TKROParams{};
    const bool ok =
        SendParameter("ActionSetKROHops", false,
                      QStringLiteral("ORVNET Network Manager: Set KRO Hops - Request: %1, Response: %2")
                          .arg(k.HopsTX)
                          .arg(k.HopsRX),
                      0x00, 0x09, QByteArray() + char(k.HopsTX) + char(k.HopsRX), false);
    if (ok)
        CurrentProject->FKROValue = k.KROValue;
    return ok;
}

bool SetKROParams() {
    const TKROParams k = CurrentProject ? CurrentProject->ORVNETMap.KROParams : TKROParams{};
    const uint8_t v = KROParamsValue(k.KROValue, k.IndicateLED, k.LongTimeslot);
    const bool ok = SendParameter("ActionSetKROParams", false,
                                  QStringLiteral("ORVNET Network Manager: Set KRO Params - Value: %1").arg(v),
                                  0x00, 0x08, QByteArray(1, char(v)), false);
    // Only the value type is kept, not the packed byte. It comes from the copy taken before the
    // request, so it matches what was sent even if the settings changed meanwhile.
    if (ok)
        CurrentProject->FKROValue = k.KROValue;
    return ok;
}

bool SetFRCParams() {
    const uint8_t t = CurrentProject ? CurrentProject->ORVNETMap.KROParams.FRCTime : 0;
    return SendParameter("ActionSetFRCParams", true,
                         QStringLiteral("ORVNET Network Manager: Set FRC Params - Value: %1").arg(t), 0x0D,
                         0x03, QByteArray(1, char(t)), true);
}

bool InCloneFixupRange(uint32_t mid) {
    return (mid >= 0x0102E000u && mid <= 0x0102F74Au) || (mid >= 0x81008000u && mid <= 0x8100A251u);
}

void ShowKROCloneRefused() {
    InfoShow(
        0, mtError,
        QStringLiteral(
            "Cloning using KRO cannot be done with this TR module. Use Tools - Clone MID Wizard - Set MID "
            "instead.\rPlease note, that the HWP plug-in and an optional Custom KRO Handler will be "
            "erased.\rUpload HWP plug-in and Custom KRO Handler back and Restore from your backup file "
            "after the cloning."),
        cbClose, 320, 2);
}

// Text that is no hexadecimal number returns true without a box, a MID in a fix-up range returns
// true after the box, and only false lets the wizard start. "0102E000" is the first refused value
// of the lower range.
bool KROCloneRefused(const QString& midText) {
    bool ok = false;
    const uint mid = midText.trimmed().toUInt(&ok, 16);
    // Without a coordinator's MID there is nothing the wizard could change.
    if (!ok)
        return true;
    if (!InCloneFixupRange(mid))
        return false;
    ShowKROCloneRefused();
    return true;
}

/*
 * Checks code or an ORVA OS change file lying in a module's external EEPROM and, on request, has
 * it loaded to Flash. RunStep validates the page, opens the operation and picks VerifyLoadCode or
 * VerifyLoadOSChange. A single module is asked by plain requests; for all nodes FRC requests
 * collect the answers, which fill the shared rows of UploadTreeRows. There the load waits for the
 * user's Next after the verification. The FRC parameter is changed for the verification and put
 * back before the load. Failures travel up as ENetworkError.
 */
#include "network/codeverify.h"
#include "common/texthelpers.h"

#include "common/displaynames.h"
#include "common/messagebox.h"
#include "logs/outputlogs.h"
#include "network/coordinatorcheck.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

#include <cmath>

namespace {

using Host = TNetworkHost;

// Bit 7 of the low byte is masked out, so 0x0380 counts as 0x0300. Without a project the version
// is 0.
uint16_t ProjectVersion() {
    return CurrentProject ? CurrentProject->Terminal.KROVersion & 0xFF7F : 0;
}

// Needs an open project, which RunStep tests first.
const TUpload& Upload() {
    return CurrentProject->ORVNETMap.Upload;
}

// Keeps the low byte of each value, so a 16-bit number is passed as itself and itself shifted by
// 8. 0x1234 becomes 34 12, low byte first.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(char(v & 0xFF));
    return b;
}

// The image's place and checksum as the load code request carries them.
QByteArray LoadCodeData(uint8_t flags) {
    // Bit 0 of the flags asks for loading and not only checking, bit 1 marks a plugin. Flags 3,
    // address 0x0800, length 0x1000 and checksum 0xABCD give 03 00 08 00 10 CD AB.
    const TUpload& u = Upload();
    return Bytes({flags, u.Address, u.Address >> 8, u.Length, u.Length >> 8, u.CheckSum, u.CheckSum >> 8});
}

// A request whose failure ends the step.
void Send() {
    // Throws KROError, the one text for which RunStep resets after the request. Code behind a call
    // of Send can therefore count on a request that went through.
    MeshKRO.ShowStatus = true;
    MeshKRO.ShowErrors = true;
    if (!SendKRORequest())
        throw ENetworkError(NetFail::KROError);
}

// FRC requests take long enough for the user to abort meanwhile. That ends the step with KROBreak,
// for which RunStep makes no reset.
void SendFRC() {
    Send();
    if (MeshKRO.Abort.load())
        throw ENetworkError(NetFail::KROBreak);
}

// A byte beyond the end of the response reads as 0. In the FRC results 0 means no answer, so a
// short response shows nodes as inaccessible and is not read out of bounds.
uint8_t DataByte(const QByteArray& d, int k) {
    return k >= 0 && k < d.size() ? uint8_t(d[k]) : 0;
}

// Fetches the rest of the results of the FRC just run, which did not fit into its response. It has
// to follow that FRC before another one is sent.
QByteArray FRCExtra() {
    SetKRORequest(0, 0x0D, 0x01);
    SendFRC();
    return KROResponseData();
}

// Rounds to the nearest integer; in the default rounding mode a half goes to the even neighbour,
// so 2.5 gives 2.
int Rounded(double v) {
    return int(std::nearbyint(v));
}

// The text in second brings its own comma and label, as in "(Inaccessible Nodes: 2, Nodes with
// wrong checksum: 1)".
QString StepCounts(const QString& step, int inaccessible, const QString& second, int count) {
    return step + QStringLiteral("\r(Inaccessible Nodes: ") + QString::number(inaccessible) + second +
           QString::number(count) + QStringLiteral(")");
}

// Events must be processed here, or the click that closes the dialog would never arrive and the
// loop would not end.
void WaitWhileVisible() {
    Host& host = NetworkHost();
    while (host.ProgressVisible()) {
        host.ProcessEvents();
        Clock().SleepMs(1);
    }
}

void ShowTree() {
    NetworkHost().UploadTreeChanged();
}

// Builds the rows anew in ascending address order. For an OS change the targets are ignored and
// every bonded node with a record gets a row, so that nodes without the handler show up too. A
// node without a record in MeshKRO.Nodes gets no row.
void AddRows(const QList<uint8_t>& targets, bool osChange) {
    QList<TUploadRow>& rows = UploadTreeRows();
    rows.clear();
    for (int a = 1; a <= MeshMaxNode; ++a) {
        if (!MeshKRO.Bonded[size_t(a)] || !MeshKRO.Nodes.contains(uint8_t(a)))
            continue;
        if (!osChange && !targets.contains(uint8_t(a)))
            continue;
        TUploadRow r;
        r.Address = uint8_t(a);
        r.MID = MeshKRO.Nodes[uint8_t(a)].MID;
        if (osChange)
            r.Hint = QStringLiteral("Not Available");
        rows << r;
    }
}

// The passes of the verification: values by address.
QMap<uint8_t, uint8_t> RunPasses(const QList<uint8_t>& targets, uint8_t parameter, Host::TProgressText label,
                                 uint8_t pnum, uint8_t pcmd, const QByteArray& data) {
    Host& host = NetworkHost();
    QMap<uint8_t, uint8_t> values;
    const QList<QList<uint8_t>> passes = PlanVerifyPasses(targets);
    // The wait time has to fit the parameter sent below, and it also enters the estimate of a
    // pass. The parameter stays in force afterwards; the caller puts the earlier one back.
    MeshKRO.FRCWaitTime = FRCResponseTime(parameter);
    const int T = VerifyPassMs(MeshKRO.RFMode, ProjectVersion(), MeshKRO.BondedCount, MeshKRO.FRCWaitTime);
    FRCSetParameters(parameter);
    int left = int(passes.size());
    for (const QList<uint8_t>& pass : passes) {
        // The division comes first and cuts to whole seconds: 5900 ms with 3 passes left shows 15
        // seconds. The pass about to run is included in the count.
        host.SetProgressText(label, QStringLiteral("Time remaining: About ") +
                                        QString::number(T / 1000 * left) + QStringLiteral(" seconds"));
        --left;
        const QList<uint8_t> v = FRCMemoryReadPlusOne(pass, pnum, pcmd, data);
        // The values come back in the order of the pass, so position i belongs to the i-th
        // address. A missing value becomes 0, no answer.
        for (int i = 0; i < pass.size(); ++i)
            values[pass[i]] = v.value(i);
        host.ProcessEvents();
    }
    return values;
}

// Waits for the user's Next after the verification; Abort ends the step.
void WaitForDecision() {
    Host& host = NetworkHost();
    // An earlier decision is wiped before Next is enabled, so that only a click made from now on
    // counts.
    host.ClearProgressDecision();
    host.SetBusy(false);
    host.FocusUploadTree();
    host.EnableProgressNext(true);
    host.SetProgressPosition(4, 0, 100);
    host.SetProgressText(Host::ptBargraf4, QString());
    // Enter or Esc closes the dialog without a decision: that ends the step as Abort does, or the
    // wait would go on behind a window that is gone.
    while (!host.ProgressDecision() && !MeshKRO.Abort.load() && host.ProgressVisible()) {
        host.ProcessEvents();
        Clock().SleepMs(1);
    }
    // An abort wins even when Next was pressed as well. The exception keeps the load request from
    // being sent.
    if (MeshKRO.Abort.load() || !host.ProgressDecision())
        throw ENetworkError(NetFail::KROBreak);
    host.SetProgressPosition(4, 0, 0, true);
    host.SetProgressText(Host::ptBargraf4, QStringLiteral("Processing"));
    host.SetBusy(true);
}

// Counts the bar up by time while the modules load.
void CountUp(int maximum) {
    Host& host = NetworkHost();
    host.SetProgressPosition(4, 0, maximum);
    host.SetProgressText(Host::ptBargraf4, QStringLiteral("Loading data"));
    TimedRun(maximum, 4);
}

// Leaves the filled tree on screen until the user closes the dialog; only then does the operation
// go on to its end.
void EndAllNodes() {
    Host& host = NetworkHost();
    host.SetBusy(false);
    ShowTree();
    host.FocusUploadTree();
    host.SetProgressButton(QStringLiteral("Close"));
    host.ProcessEvents();
    host.SetProgressPosition(4, 0, 100);
    host.SetProgressText(Host::ptBargraf4, QString());
    WaitWhileVisible();
    host.CloseProgress();
}

// The single-module load's bar and the wait for OK.
void TimedLoad(int maximum) {
    // The request that started the load has been answered already, and no progress comes from the
    // module. The bar therefore only runs for the expected time, maximum being in milliseconds,
    // and then waits for OK.
    Host& host = NetworkHost();
    host.SetStepState(1, 68, QStringLiteral("Verifying checksum of external EEPROM content"));
    host.SetProgressPosition(0, 0, maximum);
    host.SetProgressText(Host::ptBargraf, QStringLiteral("Loading data"));
    host.SetStepState(2, 151, QStringLiteral("Loading code from the external EEPROM to the Flash memory"),
                      true);
    TimedRun(maximum, 0);
    host.SetStepState(2, 68, QStringLiteral("Loading code from the external EEPROM to the Flash memory"));
    host.SetBusy(false);
    host.SetProgressButton(QStringLiteral("OK"));
    Clock().SleepMs(1);
    host.ProcessEvents();
    host.SetProgressText(Host::ptBargraf, QString());
    host.SetProgressPosition(0, 0, maximum);
    host.SetStatusPanelText(QString());
    WaitWhileVisible();
}

} // namespace

QList<TUploadRow>& UploadTreeRows() {
    // One list for the whole program run. Each step empties and refills it through AddRows, and
    // the window has to be told by ShowTree after a change.
    static QList<TUploadRow> rows;
    return rows;
}

QString UploadCellIcon(int icon) {
    // VerifyLoadOSChange cuts this text by its length, 37 characters for icon 1 and 38 for icon
    // 20. A change of the wording here has to be followed there.
    return QStringLiteral("<html><P align=\"center\"><img src=\"%1\">").arg(icon);
}

// The codes are those the handler returns to a direct request. Over FRC they arrive increased by
// one and must be reduced before the call.
QString OSChangeResultText(uint8_t code) {
    switch (code) {
    case 0:
        return QStringLiteral(
            "<html><B>[0]</B> All required conditions are met.\r  ORVA OS change will be performed.");
    case 2:
        return QStringLiteral(
            "<html><B>[2]</B> New ORVA OS is already present (new checksum already matches) at the "
            "module.\rORVA OS change is not needed.");
    case 3:
        return QStringLiteral(
            "<html><B>[3]</B> Old ORVA OS is not present (old checksum does not match) at the "
            "module.\rORVA OS change is not possible.");
    case 4:
        return QStringLiteral(
            "<html><B>[4]</B> Content of ORVA OS change file stored at the external EEPROM is not "
            "valid.\rORVA OS change is not possible.");
    case 7:
        return QStringLiteral(
            "<html><B>[7]</B> ORVA OS change file stored at the external EEPROM has an unsupported "
            "version.\rORVA OS change is not possible.");
    default:
        return QStringLiteral("Unknown");
    }
}

// A longer image takes the node longer to check before it can answer, so the parameter grows with
// the length. The bounds are exclusive: type 0 gives 0x30 at 0x0F00 and 0x40 at 0x0F01. Other
// types reach the higher steps earlier; 0x1000 gives 0x50 there.
uint8_t VerifyFRCParameter(int typeIndex, int L) {
    if (typeIndex == 0)
        return L > 0x2700 ? 0x50 : L > 0x0F00 ? 0x40 : 0x30;
    return L > 0x3100 ? 0x70 : L > 0x1500 ? 0x60 : L > 0x0B00 ? 0x50 : 0x40;
}

// Estimated length of one pass in milliseconds, from the number of bonded nodes B and the FRC wait
// time W. RF mode 1, version 0x300, B = 10 and W = 1000 give 140 * 12 + 1000 + 220 = 2900; another
// mode gives 190 * 12 + 1000 + 260 = 3540.
int VerifyPassMs(uint8_t rfMode, uint16_t kroVersion, int B, int W) {
    const bool v3 = (kroVersion & 0xFF7F) >= 0x300;
    if (rfMode == 1)
        return v3 ? 140 * (B + 2) + W + 220 : 150 * B + W + 290;
    return v3 ? 190 * (B + 2) + W + 260 : 200 * B + W + 390;
}

QList<QList<uint8_t>> PlanVerifyPasses(const QList<uint8_t>& targets) {
    QList<uint8_t> sorted = targets;
    // The nodes are selected by a bitmap, which loses the order of the list, and the values come
    // back by ascending address. Without sorting they would be credited to the wrong nodes.
    std::sort(sorted.begin(), sorted.end());
    QList<QList<uint8_t>> passes;
    // One FRC yields 62 values here, 54 in its response and 8 in the extra result. 130 targets
    // make passes of 62, 62 and 6; an empty list makes none.
    for (int i = 0; i < sorted.size(); i += 62)
        passes << sorted.mid(i, 62);
    return passes;
}

// Returns the parameter that was set before, which callers keep and send again when they are done.
uint8_t FRCSetParameters(uint8_t parameter) {
    SetKRORequest(0, 0x0D, 0x03, Bytes({parameter}));
    SendFRC();
    return DataByte(KROResponseData(), 0);
}

// Runs a request on all nodes with the given HWPID and collects two bits from each. First is set
// where the request was accepted; Second, with First clear, marks a node that answered but did not
// match.
TFRCBits FRCAckBroadcastBits(uint8_t pnum, uint8_t pcmd, uint16_t hwpid, const QByteArray& data) {
    // The length byte counts itself, PNUM, PCMD and the two HWPID bytes, hence 5 plus the data.
    QByteArray d = Bytes({0x02, 5 + int(data.size()), pnum, pcmd, hwpid, hwpid >> 8});
    d.append(data);
    SetKRORequest(0, 0x0D, 0x00, d);
    SendFRC();
    TFRCBits bits;
    const QByteArray r = KROResponseData();
    for (int n = 0; n < MeshAddressCount; ++n) {
        // Byte 0 is not part of the bits. Node 10 has its first bit in byte 2, bit 2, and its
        // second bit in byte 34, bit 2.
        bits.First[size_t(n)] = DataByte(r, 1 + n / 8) >> (n % 8) & 1;
        if (n <= 183)
            bits.Second[size_t(n)] = DataByte(r, 33 + n / 8) >> (n % 8) & 1;
    }
    const QByteArray extra = FRCExtra();
    // The response ends with the second bit of node 183. Node 184 starts the extra result: 184 / 8
    // - 23 = 0, bit 0.
    for (int n = 184; n < MeshAddressCount; ++n)
        bits.Second[size_t(n)] = DataByte(extra, n / 8 - 23) >> (n % 8) & 1;
    return bits;
}

// Has the selected nodes run a request and return one byte of its result increased by one, so that
// 0 is left to mean no answer. The nodes must be in ascending order and at most 62, as
// PlanVerifyPasses delivers them.
QList<uint8_t> FRCMemoryReadPlusOne(const QList<uint8_t>& nodes, uint8_t pnum, uint8_t pcmd,
                                    const QByteArray& data) {
    QList<uint16_t> list;
    for (uint8_t a : nodes)
        list << a;
    std::array<uint8_t, MeshBitmapSize> bitmap{};
    AddressListToBitmap(list, bitmap);
    QByteArray d(1, char(0x83));
    d.append(reinterpret_cast<const char*>(bitmap.data()), MeshBitmapSize);
    d.append(Bytes({0xA0, 0x04, pnum, pcmd, int(data.size())}));
    d.append(data);
    SetKRORequest(0, 0x0D, 0x02, d);
    SendFRC();
    const QByteArray r = KROResponseData();
    QList<uint8_t> values;
    // The first two bytes hold no value of a selected node, so value i stands at 2 + i. From the
    // 55th node on the values come from the extra result, counted from 0 again.
    for (int i = 0; i < list.size() && i < 54; ++i)
        values << DataByte(r, 2 + i);
    if (list.size() > 54) {
        const QByteArray extra = FRCExtra();
        for (int i = 54; i < list.size(); ++i)
            values << DataByte(extra, i - 54);
    }
    return values;
}

void TimedRun(int maximum, int bar) {
    Host& host = NetworkHost();
    // The bar follows the clock, so a slow event loop cannot stretch the wait.
    const int64_t start = Clock().NowMs();
    int position = 0;
    while (position < maximum) {
        Clock().SleepMs(1);
        // Limited to the maximum, so the last position drawn is exactly the full bar. A maximum of
        // 0 returns without waiting.
        position = int(std::min<int64_t>(maximum, Clock().NowMs() - start));
        host.SetProgressPosition(bar, position, maximum);
        host.ProcessEvents();
    }
}

void VerifyLoadCode(const TUploadPage& page, bool verifyOnly) {
    Host& host = NetworkHost();
    const TUpload& u = Upload();
    const bool plugin = page.TypeIndex == 1;
    const TUploadTarget target = UploadTarget(page, true);
    const int A = u.Address, L = u.Length;
    // The end is inclusive: address 0x0800 with length 0x1000 ends at 0x17FF.
    const QString range =
        QStringLiteral("0x") + UpperHex(A) + QStringLiteral(" to 0x") + UpperHex((A + L - 1) & 0xFFFF);
    // A single module checks, and if asked also loads, in one request. Bit 0 of its answer tells
    // whether the checksum matched, and without a match no load is waited for.
    if (target.Nadr != MeshBroadcast) {
        SetKRORequest(target.Nadr, 0x02, 0x0A,
                      LoadCodeData(uint8_t((verifyOnly ? 0 : 1) + (plugin ? 2 : 0))));
        Send();
        if (DataByte(KROResponseData(), 0) & 1) {
            if (verifyOnly) {
                host.CloseProgress();
                InfoShow(0, mtInformation,
                         QStringLiteral("The data in the external EEPROM at range ") + range +
                             QStringLiteral(" is valid."),
                         cbOK, 380, 3);
            } else {
                // 0.7 ms per byte plus a fixed part: length 0x1000 gives 2867 + 500 = 3367 ms.
                TimedLoad(Rounded(0.7 * L) + 500);
                host.CloseProgress();
            }
        } else {
            host.CloseProgress();
            InfoShow(0, mtWarning,
                     QStringLiteral("The invalid checksum of data at address range from ") + range +
                         QStringLiteral(
                             " in the external EEPROM.\rThe code cannot be uploaded with such parameters."),
                     cbOK, 380, 0);
        }
        return;
    }

    const QString verifying = QStringLiteral("Verifying checksum of external EEPROM content");
    host.SetStepState(12, -1, QStringLiteral("Time remaining: Calculating..."));
    host.SetStepState(11, 151, verifying, true);
    // Q keeps the parameter found here until the passes are over.
    const uint8_t Q = FRCSetParameters(0);
    QList<uint8_t> targets;
    // With a certain HWPID only the nodes that accept a request carrying it are targets; 0xFFFF
    // takes every bonded node. The wait time is set before the FRC, to fit parameter 0.
    if (target.HWPID != 0xFFFF) {
        MeshKRO.FRCWaitTime = FRCResponseTime(0);
        const TFRCBits bits = FRCAckBroadcastBits(0x02, 0x00, target.HWPID, QByteArray());
        for (int n = 1; n <= MeshMaxNode; ++n)
            if (bits.First[size_t(n)])
                targets << uint8_t(n);
    } else {
        for (int n = 1; n <= MeshMaxNode; ++n)
            if (MeshKRO.Bonded[size_t(n)])
                targets << uint8_t(n);
    }
    QMap<uint8_t, uint8_t> values;
    // The flags leave bit 0 clear, so this round only checks, even when a load follows. Without
    // targets no pass runs and the values stay empty.
    if (!targets.isEmpty())
        values = RunPasses(targets, VerifyFRCParameter(page.TypeIndex, L), Host::ptLabel12, 0x02, 0x0A,
                           LoadCodeData(plugin ? 2 : 0));
    FRCSetParameters(Q);
    AddRows(targets, false);
    int inaccessible = 0, wrong = 0;
    for (TUploadRow& r : UploadTreeRows()) {
        // The value is the node's answer plus one: 2 means the checksum matched, 1 that it did
        // not, 0 that nothing came back.
        const uint8_t v = values.value(r.Address);
        if (v == 0) {
            r.Verify = QStringLiteral("N/A");
            ++inaccessible;
        } else if (v == 2) {
            r.Verify = UploadCellIcon(1);
        } else {
            r.Verify = UploadCellIcon(20);
            ++wrong;
        }
    }
    ShowTree();
    host.SetStepState(
        11, inaccessible == 0 && wrong == 0 ? 68 : 157,
        StepCounts(verifying, inaccessible, QStringLiteral(", Nodes with wrong checksum: "), wrong));
    host.SetProgressText(Host::ptLabel12, QString());
    if (!verifyOnly) {
        const QString loading = QStringLiteral("Loading code from the external EEPROM to the Flash memory");
        host.SetStepState(12, -1, loading);
        WaitForDecision();
        host.SetStepState(12, 151, loading, true);
        // Now bit 0 is set and the nodes start loading at once; CountUp afterwards only covers the
        // time they need.
        const TFRCBits bits = FRCAckBroadcastBits(0x02, 0x0A, target.HWPID, LoadCodeData(plugin ? 3 : 1));
        CountUp(Rounded(0.7 * L) + 500);
        int missed = 0;
        for (TUploadRow& r : UploadTreeRows()) {
            // A node that took the request gets its verification result as load result, since the
            // load depends on the same checksum. The others are counted as missed.
            if (bits.First[r.Address])
                r.Load = r.Verify;
            else {
                r.Load = QStringLiteral("N/A");
                ++missed;
            }
        }
        ShowTree();
        host.SetStepState(12, missed == 0 && wrong == 0 ? 68 : 157,
                          loading + QStringLiteral("\r(Inaccessible Nodes: ") + QString::number(missed) +
                              QStringLiteral(")"));
    }
    EndAllNodes();
}

void VerifyLoadOSChange(const TUploadPage& page, bool verifyOnly) {
    Host& host = NetworkHost();
    const TUpload& u = Upload();
    const TUploadTarget target = UploadTarget(page, true);
    const int A = u.Address, L = u.Length;
    if (target.Nadr != MeshBroadcast) {
        SetKRORequest(target.Nadr, 0xFF, 0x3F);
        Send();
        // The HWPID stands in bytes 7 and 8 of the answer, low byte first. The OS change is done
        // by a handler with its own HWPID, so without it the request below would have no receiver.
        const QByteArray e = KROResponseData();
        const uint16_t hwpid = uint16_t(DataByte(e, 7) | DataByte(e, 8) << 8);
        if (hwpid != OSChangeHWPID) {
            InfoShow(0, mtError,
                     hwpid == 0xC050
                         ? QStringLiteral(
                               "The target TR module does not contain a correct version of "
                               "CustomKroHandler-ChangeORVAOS.orva.\rPlease upload the "
                               "CustomKroHandler-ChangeORVAOS-4xM-V300-170313.orva file.\rAlso make sure "
                               "that the Custom KRO Handler is enabled at the HWP Configuration.")
                         : QStringLiteral(
                               "The ORVA OS change process requires the CustomKroHandler-ChangeORVAOS.orva\r"
                               "uploaded in the target TR module.\rAlso make sure that the Custom KRO "
                               "Handler is enabled at the HWP Configuration."),
                     cbClose, 400, 2);
            return;
        }
        SetKRORequest(target.Nadr, 0x20, 0x00, Bytes({verifyOnly ? 0 : 1, A, A >> 8}), OSChangeHWPID);
        Send();
        const uint8_t r = DataByte(KROResponseData(), 0);
        QString from, to;
        // The two OS versions are read from the start of the stored file only for the results
        // whose boxes name them. Bytes 5, 7 and 8 describe the new OS, bytes 6, 9 and 10 the old
        // one.
        if ((verifyOnly && r == 0) || r == 2 || r == 3) {
            SetKRORequest(target.Nadr, 0x04, 0x02, Bytes({A, A >> 8, 11}));
            Send();
            const QByteArray h = KROResponseData();
            from = ByteVersionBuildToStr(DataByte(h, 6), uint16_t(DataByte(h, 9) | DataByte(h, 10) << 8));
            to = ByteVersionBuildToStr(DataByte(h, 5), uint16_t(DataByte(h, 7) | DataByte(h, 8) << 8));
        }
        if (r == 0 && !verifyOnly) {
            TimedLoad(Rounded(0.7 * L) + 2000);
            host.CloseProgress();
            // The coordinator itself now runs another OS, so it is checked again and the network
            // data is loaded anew.
            if (page.Destination == TUploadDestination::Coordinator && CheckCoordinator())
                LoadNetworkData(true, false);
            return;
        }
        host.CloseProgress();
        switch (r) {
        case 0:
            InfoShow(0, mtInformation,
                     QStringLiteral(
                         "All required conditions are met.\rContent of ORVA OS change file stored in the "
                         "external EEPROM is valid.\rOS change from ") +
                         from + QStringLiteral(" to ") + to + QStringLiteral(" is possible."),
                     cbOK, 380, 3);
            break;
        case 2:
            InfoShow(0, mtInformation,
                     QStringLiteral("New ORVA OS ") + to +
                         QStringLiteral(
                             " is already present\r(new checksum already matches) at the module.\rORVA OS "
                             "change is not needed."),
                     cbOK, 380, 3);
            break;
        case 3:
            InfoShow(0, mtWarning,
                     QStringLiteral("Old ORVA OS ") + from +
                         QStringLiteral(
                             " is not present\r(old checksum does not match) at the module.\rORVA OS change "
                             "is not possible."),
                     cbOK, 380, 0);
            break;
        case 4:
            InfoShow(0, mtError,
                     QStringLiteral("The content of ORVA OS change file stored in the external EEPROM is not "
                                    "valid.\rORVA OS change is not possible."),
                     cbClose, 380, 2);
            break;
        case 7:
            InfoShow(0, mtError,
                     QStringLiteral("ORVA OS change file stored at the external EEPROM has an unsupported "
                                    "version.\rORVA OS change is not possible."),
                     cbClose, 380, 2);
            break;
        default:
            break;
        }
        return;
    }

    const QString presence = QStringLiteral("Checking CustomKroHandler-ChangeORVAOS presence");
    const QString verifying = QStringLiteral("Verifying checksum of external EEPROM content");
    host.SetStepState(13, -1, QStringLiteral("Time remaining: Calculating..."));
    host.SetStepState(11, 151, presence, true);
    const uint8_t Q = FRCSetParameters(0);
    MeshKRO.FRCWaitTime = FRCResponseTime(0);
    // First marks nodes with the handler, Second nodes that answered without it; neither bit means
    // no answer. Only the first group is asked to verify.
    const TFRCBits present = FRCAckBroadcastBits(0x02, 0x00, OSChangeHWPID, QByteArray());
    QList<uint8_t> running;
    for (int n = 1; n <= MeshMaxNode; ++n)
        if (present.First[size_t(n)])
            running << uint8_t(n);
    AddRows({}, true);
    int inaccessible = 0, missing = 0;
    for (TUploadRow& r : UploadTreeRows()) {
        if (present.First[r.Address])
            r.HWPID = UploadCellIcon(1);
        else if (present.Second[r.Address]) {
            r.HWPID = UploadCellIcon(20);
            ++missing;
        } else {
            r.HWPID = QStringLiteral("N/A");
            ++inaccessible;
        }
    }
    ShowTree();
    host.SetStepState(
        11, inaccessible == 0 && missing == 0 ? 68 : 157,
        StepCounts(presence, inaccessible, QStringLiteral(", Nodes with missing handler: "), missing));
    host.SetStepState(12, 151, verifying, true);
    QMap<uint8_t, uint8_t> values;
    // The leading 0 asks the handler for a check only; the load further down sends 1 in its place.
    if (!running.isEmpty())
        values = RunPasses(running, 0x70, Host::ptLabel13, 0x20, 0x00, Bytes({0, A, A >> 8}));
    // Counted anew for this step; the figure of the presence check has already been shown.
    inaccessible = 0;
    int wrong = 0;
    for (TUploadRow& r : UploadTreeRows()) {
        // R is the result code plus one. 1 and 3 are codes 0 and 2, change possible or not needed,
        // and get the good icon; 5 is code 4 and counts as wrong. Nodes without the handler end up
        // as N/A.
        const uint8_t R = values.value(r.Address);
        if (present.First[r.Address] && (R == 1 || R == 3)) {
            r.Verify = UploadCellIcon(1) + QStringLiteral("  [%1]").arg(R - 1);
            r.Hint = OSChangeResultText(uint8_t(R - 1));
        } else if (present.First[r.Address] && R != 0) {
            r.Verify = UploadCellIcon(20) + QStringLiteral("   [%1]").arg(R - 1);
            r.Hint = OSChangeResultText(uint8_t(R - 1));
            ++wrong;
        } else {
            r.Verify = QStringLiteral("N/A");
            ++inaccessible;
        }
    }
    ShowTree();
    host.SetStepState(
        12, inaccessible == 0 && wrong == 0 ? 68 : 157,
        StepCounts(verifying, inaccessible, QStringLiteral(", Nodes with wrong checksum: "), wrong));
    host.SetProgressText(Host::ptLabel13, QString());
    // Put back before the load, whose acknowledging FRC runs with the earlier parameter again.
    FRCSetParameters(Q);
    if (!verifyOnly) {
        const QString loading = QStringLiteral("Loading code from the external EEPROM to the Flash memory");
        WaitForDecision();
        host.SetStepState(13, 151, loading, true);
        const TFRCBits bits = FRCAckBroadcastBits(0x20, 0x00, target.HWPID, Bytes({1, A, A >> 8}));
        CountUp(Rounded(0.7 * L) + 2000);
        int missed = 0;
        for (TUploadRow& r : UploadTreeRows()) {
            // Keeps the icon and drops the code in brackets. With icon 1 the cut at 38 leaves one
            // blank, which trimmed removes; icon 20 fills the 38 exactly, and N/A is shorter.
            if (bits.First[r.Address])
                r.Load = r.Verify.left(38).trimmed();
            else {
                r.Load = QStringLiteral("N/A");
                ++missed;
            }
        }
        ShowTree();
        host.SetStepState(13, missed == 0 && wrong == 0 ? 68 : 157,
                          loading + QStringLiteral("\r(Inaccessible Nodes: ") + QString::number(missed) +
                              QStringLiteral(")"));
    }
    EndAllNodes();
}

namespace {

// The action is disabled for the time of the step, and both ways out after that call
// UpdateNetworkActions.
bool RunStep(const TUploadPage& page, bool verifyOnly) {
    if (!CurrentProject || !CheckUploadFields(page))
        return false;
    Host& host = NetworkHost();
    const QString action = verifyOnly ? QStringLiteral("ActionKROVerify") : QStringLiteral("ActionKROLoad");
    host.SetActionEnabled(action, false);
    const bool osChange = page.TypeIndex == 2;
    if (!CheckUploadRange(page, true, !osChange)) {
        host.UpdateNetworkActions(true);
        return false;
    }
    const TUpload& u = Upload();
    const TUploadTarget target = UploadTarget(page, true);
    const bool all = page.Destination == TUploadDestination::AllNodes;
    TNetworkOperation op;
    // Only the road to all nodes uses FRC, so a single module can be served without it.
    op.RequireFRC = all;
    op.OwnsProgress = true;
    op.KeepStatusPanel = true;
    // As the upload: only the completed road empties the panel.
    op.KeepStatusAtEnd = true;
    const bool ok = RunNetworkOperation(op, [&] {
        if (CurrentProject->Terminal.KROVersionID <= 0)
            return;
        QString line =
            verifyOnly ? QStringLiteral("ORVNET Network Manager: Verify code in external EEPROM - ")
                       : QStringLiteral("ORVNET Network Manager: Load code from external EEPROM to Flash - ");
        line += target.LogText + QStringLiteral(", Address: <B>0x%1</B>, Length: <B>0x%2</B>")
                                     .arg(UpperHex(u.Address), UpperHex(u.Length));
        if (!osChange)
            line += QStringLiteral(", Checksum: <B>0x%1</B>").arg(UpperHex(u.CheckSum));
        AddLog(line);
        // A check of a short image on a single module opens no dialog. Code of type 0 needs more
        // than 0x0500 bytes for one and a plugin more than 0x0200; an OS change gets it at any
        // length.
        if (all)
            host.ShowUpload(osChange, verifyOnly);
        else if (!verifyOnly)
            host.ShowProgress(11);
        else if (osChange || (page.TypeIndex == 0 && u.Length > 0x0500) ||
                 (page.TypeIndex == 1 && u.Length > 0x0200))
            host.ShowVerifyChecksum();
        try {
            osChange ? VerifyLoadOSChange(page, verifyOnly) : VerifyLoadCode(page, verifyOnly);
        } catch (const ENetworkError& e) {
            // Only a failed request needs the reset; an abort or a break passes through untouched.
            // The exception is thrown on so that RunNetworkOperation learns of the failure.
            if (e.Text() == QLatin1String(NetFail::KROError))
                ResetAfterAbortedRequest();
            throw;
        }
    });
    host.UpdateNetworkActions(true);
    return ok;
}

} // namespace

bool ActionKROVerifyExecute(const TUploadPage& page) {
    return RunStep(page, true);
}

bool ActionKROLoadExecute(const TUploadPage& page) {
    return RunStep(page, false);
}

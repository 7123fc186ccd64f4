/*
 * Sends the prepared TR configuration through the mesh coordinator: whole to one address, whole as
 * a broadcast, or as an FRC transfer of changed bytes or one password with a result per node.
 * Requests share the global MeshKRO state, so each is set up, sent and its response read before
 * the next is built. Failures travel as ENetworkError; the single-address upload passes them to
 * its caller, the two network ones catch them. In selective editing the network upload stays in an
 * event loop after its first pass, and retries run from inside that loop on the images already
 * taken.
 */
#include "tools/trconfig/nodeconfigupload.h"

#include "common/configimage.h"
#include "common/htmltext.h"
#include "common/sound.h"
#include "common/texthelpers.h"
#include "logs/outputlogs.h"
#include "network/configuploadrows.h"
#include "network/coordinatorcheck.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/nodeaddressing.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/trconfig/configtransferhost.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace {

constexpr uint8_t kPnumOS = 0x02;
constexpr uint8_t kCmdWriteConfig = 0x0F;
constexpr uint8_t kCmdWriteConfigBytes = 0x09;
constexpr uint8_t kCmdSetSecurity = 0x06;
constexpr uint8_t kPnumCoordinator = 0x00;
constexpr uint8_t kCmdPassThrough = 0x0E;
constexpr uint8_t kPnumFRC = 0x0D;
constexpr uint8_t kCmdFRCSend = 0x00;
constexpr uint8_t kCmdFRCExtra = 0x01;
constexpr uint8_t kCmdFRCSendSelective = 0x02;
constexpr uint8_t kCmdFRCParameters = 0x03;
constexpr uint8_t kFRCAcknowledgedBroadcast = 0x02;
constexpr uint16_t kAnyHWPID = 0xFFFF;
constexpr int kStepUpload = 14;
constexpr int kImageRunning = 151, kImageInaccessible = 157, kImageDone = 68;
const QString kUploadedPicture = QStringLiteral("<html><P align=\"center\"><img src=\"1\">");
const QString kOk = QStringLiteral(" .....<B><FONT color=\"#00AA00\"> OK</FONT></B>");

// The HWPID of the all-nodes requests, read from the page when a transfer starts.
uint16_t gHWPID = kAnyHWPID;

// The mask drops bit 7 of the low byte before comparing, so 0x0380 counts as 0x0300 and passes.
// Without a project the answer is false, and then no password or key is written.
bool ProtocolV3() {
    return CurrentProject && (CurrentProject->Terminal.KROVersion & 0xFF7F) >= 0x0300;
}

bool AtCoordinator() {
    return NetworkHost().CoordinatorAddressText() == QLatin1String("0");
}

uint16_t CoordinatorAddress() {
    return uint16_t(NetworkHost().CoordinatorAddressText().toUInt());
}

// Base 0 lets the text choose its notation: "0x1234" is hexadecimal, "4660" the same value in
// decimal, and a leading 0 means octal. Empty or unreadable text, or a value such as 0x10000,
// falls back to 0xFFFF, which addresses any hardware profile.
uint16_t PageHWPID() {
    bool ok = false;
    const uint32_t v = ConfigUploadPage().ConfigHWPIDText().trimmed().toUInt(&ok, 0);
    return ok && v <= 0xFFFF ? uint16_t(v) : kAnyHWPID;
}

// ShowErrors is switched on for each request, so a failure is displayed before the exception
// leaves; catchers need not report it again.
void Send(bool perRequest) {
    MeshKRO.ShowErrors = true;
    MeshKRO.ShowStatus = perRequest;
    if (!SendKRORequest())
        throw ENetworkError(NetFail::KROError);
}

// An FRC request: per-request flag set, and the user's abort ends the transfer after it.
void SendFRC() {
    Send(true);
    if (MeshKRO.Abort.load())
        throw ENetworkError(NetFail::KROBreak);
}

QByteArray Bytes(const uint8_t* p, int n) {
    return QByteArray(reinterpret_cast<const char*>(p), n);
}

// The 32 configuration bytes and the RFPGM byte of the prepared image.
QByteArray ConfigurationData() {
    // Reads the KSM copies, not DataF and DataE, so TakeImages must have run first. The result is
    // 33 bytes.
    const TConfig& c = SetupIDE.Config;
    return Bytes(c.KSMDataF.data(), 32) + char(c.KSMDataE[kCfgRFPGMByte]);
}

QByteArray PasswordData(uint8_t type, const TPWDByte& password) {
    return QByteArray(1, char(type)) + Bytes(password.data(), 16);
}

void TakeImages() {
    TConfig& c = SetupIDE.Config;
    c.KSMDataF = c.DataF;
    c.KSMDataE = c.DataE;
}

bool WriteAccess() {
    return ProtocolV3() && SetupIDE.Config.DataE[0] == 1;
}

bool WriteUserKey() {
    return ProtocolV3() && SetupIDE.Config.DataE[2] == 1;
}

// Two steps for the coordinator check and the configuration, plus one for each password flag: with
// both flags set the maximum is 4.
int ProgressMaximum() {
    const TConfig& c = SetupIDE.Config;
    return 2 + (c.DataE[0] & 1) + (c.DataE[2] & 1);
}

// For file name "none" the result is empty, including the OK mark, unless the caller asks for it
// anyway. The name is escaped because the log line is markup.
QString FileSuffix(bool evenWithoutFile) {
    const QString name = ConfigTransferHost().FileName();
    if (!evenWithoutFile && name == QLatin1String("none"))
        return QString();
    return QStringLiteral(" - <B><FONT color=\"#00AA00\">") + TextToHTML(name) +
           QStringLiteral("</FONT></B>") + kOk;
}

// Only whether the password is empty reaches the log, as the word "default"; its value does not.
QString PasswordLine(const QString& who, const TPWDByte& password, const char* what) {
    return QStringLiteral("TR configuration uploaded to ") + who + QStringLiteral(" - Set ") +
           (IsPasswordEmpty(password) ? QStringLiteral("default") : QString()) + QString::fromLatin1(what) +
           kOk;
}

void UploadSound() {
    if (SetupIDE.Sound.UploadBeep)
        PlayWav(wUPLOAD, SetupIDE.Sound);
}

// The access password and the user key always go straight to the device, each in a request of
// its own after the configuration.
void SendPasswords(uint16_t address, const QString& who, int& position, int maximum) {
    const TConfig& c = SetupIDE.Config;
    const struct {
        bool Write;
        uint8_t Type;
        const TPWDByte& Password;
        const char* What;
    } secrets[] = {{WriteAccess(), 0, c.PWDAccess, " Access password"},
                   {WriteUserKey(), 1, c.PWDUser, " User key"}};
    // position belongs to the caller, so the progress bar continues from the configuration step.
    // If sending the access password fails, the exception skips its log line and the user key too.
    for (const auto& s : secrets) {
        if (!s.Write)
            continue;
        SetKRORequest(address, kPnumOS, kCmdSetSecurity, PasswordData(s.Type, s.Password));
        Send(false);
        NetworkHost().SetStatusPanelProgress(++position, maximum);
        LogOperation(PasswordLine(who, s.Password, s.What));
    }
}

// The request every addressed node runs: a password, else the changed bytes with their masks.
QByteArray EmbeddedRequest() {
    const TConfig& c = SetupIDE.Config;
    QByteArray data;
    uint8_t pcmd = kCmdWriteConfigBytes;
    // One transfer carries one thing: a flagged access password wins over a flagged user key, and
    // the changed bytes go only when neither is to be written.
    if (WriteAccess()) {
        pcmd = kCmdSetSecurity;
        data = PasswordData(0, c.PWDAccess);
    } else if (WriteUserKey()) {
        pcmd = kCmdSetSecurity;
        data = PasswordData(1, c.PWDUser);
    } else {
        // Three bytes per entry: address, value, mask. The QByteArray in the middle makes the plus
        // signs append; char plus char would add numbers.
        for (auto it = c.CfgKROByte.cbegin(); it != c.CfgKROByte.cend(); ++it)
            data += char(it.key()) + QByteArray(1, char(it->Value)) + char(it->Mask);
    }
    QByteArray r;
    // The length counts itself, PNUM, PCMD and the two HWPID bytes, then the data. Two changed
    // bytes give 5 + 6 = 11, a password 5 + 17 = 22.
    r += char(5 + data.size());
    r += char(kPnumOS);
    r += char(pcmd);
    // Low byte first: 0x1234 is sent as 34 12.
    r += char(gHWPID & 0xFF);
    r += char(gHWPID >> 8);
    return r + data;
}

// Writes the coordinator's FRC parameter; the one it had before. An abort is left to the caller:
// once this request went through, the coordinator holds the new parameter.
uint8_t FRCParameters(uint8_t parameter) {
    SetKRORequest(0, kPnumFRC, kCmdFRCParameters, QByteArray(1, char(parameter)));
    Send(true);
    const QByteArray r = KROResponseData();
    return r.isEmpty() ? 0 : uint8_t(r[0]);
}

// The coordinator gets its FRC parameter back also when the transfer failed or was aborted in
// between; this request reports nothing and the failure that got here stands.
void RestoreFRCParameters(uint8_t parameter) {
    // Abort is lowered for this one request and put back afterwards, because the wait loop in
    // UploadToNetwork still has to see the user's abort.
    const bool aborted = MeshKRO.Abort.exchange(false);
    const bool showErrors = MeshKRO.ShowErrors;
    MeshKRO.ShowErrors = false;
    SetKRORequest(0, kPnumFRC, kCmdFRCParameters, QByteArray(1, char(parameter)));
    // The result is ignored: a throw from here would replace the exception the caller is about to
    // pass on.
    SendKRORequest();
    MeshKRO.ShowErrors = showErrors;
    MeshKRO.Abort = aborted;
}

// The two result bits of each node, indexed by address. First set means the node took the request;
// only Second set means it was not addressed; both clear means it did not answer.
struct TNodeBits {
    std::array<bool, MeshAddressCount> First{}, Second{};
};

// A null list addresses all nodes; otherwise a bitmap of the ticked addresses goes between the FRC
// command byte and the embedded request.
TNodeBits FRCTransfer(const QList<int>* ticked) {
    QByteArray data(1, char(kFRCAcknowledgedBroadcast));
    if (ticked) {
        QList<uint16_t> list;
        for (int a : *ticked)
            list << uint16_t(a);
        std::array<uint8_t, MeshBitmapSize> bitmap{};
        AddressListToBitmap(list, bitmap);
        data += Bytes(bitmap.data(), MeshBitmapSize);
    }
    data += EmbeddedRequest();
    SetKRORequest(0, kPnumFRC, ticked ? kCmdFRCSendSelective : kCmdFRCSend, data);
    SendFRC();
    const QByteArray r = KROResponseData();
    // Bytes beyond the end of a short response read as 0, so the nodes concerned appear as
    // unanswered instead of causing an access out of range.
    auto byte = [](const QByteArray& d, int k) { return k >= 0 && k < d.size() ? uint8_t(d[k]) : 0; };
    TNodeBits bits;
    // Byte 0 is the FRC status; the FRC data follow.
    for (int n = 0; n < MeshAddressCount; ++n) {
        // Node 10 has its first bit in byte 1 + 1 = 2 and its second in byte 33 + 1 = 34, both at
        // bit 2. Second bits fit this response up to node 183, in byte 55.
        bits.First[size_t(n)] = byte(r, 1 + n / 8) >> (n % 8) & 1;
        if (n <= 183)
            bits.Second[size_t(n)] = byte(r, 33 + n / 8) >> (n % 8) & 1;
    }
    // Fetches the rest of the result just collected, so no other FRC may come between. Node 184
    // starts it: 184 / 8 - 23 = byte 0.
    SetKRORequest(0, kPnumFRC, kCmdFRCExtra);
    SendFRC();
    const QByteArray extra = KROResponseData();
    for (int n = 184; n < MeshAddressCount; ++n)
        bits.Second[size_t(n)] = byte(extra, n / 8 - 23) >> (n % 8) & 1;
    return bits;
}

void SelectiveFRCUpload(const QList<int>* ticked) {
    TNetworkHost& host = NetworkHost();
    TConfigTransferHost& editor = ConfigTransferHost();
    host.SetStepState(kStepUpload, kImageRunning, QStringLiteral("Uploading TR Configuration"), true);
    // An abort before the transfer began changes nothing in the coordinator.
    if (MeshKRO.Abort.load())
        throw ENetworkError(NetFail::KROBreak);
    const uint8_t previous = FRCParameters(0);
    // The wait time is computed for parameter 0, the value just written to the coordinator; the
    // two must stay in step.
    MeshKRO.FRCWaitTime = FRCResponseTime(0);
    TNodeBits bits;
    try {
        if (MeshKRO.Abort.load())
            throw ENetworkError(NetFail::KROBreak);
        bits = FRCTransfer(ticked);
    } catch (const ENetworkError&) {
        // From here the coordinator holds the changed parameter, so both an abort and a failed
        // transfer must pass through this restore before leaving.
        RestoreFRCParameters(previous);
        throw;
    }
    // After a successful transfer the parameter goes back as an ordinary request, whose failure is
    // shown and thrown before the rows are touched.
    SetKRORequest(0, kPnumFRC, kCmdFRCParameters, QByteArray(1, char(previous)));
    Send(true);

    QList<TConfigUploadRow>& rows = ConfigUploadRows();
    // The first pass builds the table anew; a retry keeps it and updates only the rows of the
    // ticked nodes.
    if (!ticked)
        rows.clear();
    const QSet<int> list = ticked ? QSet<int>(ticked->cbegin(), ticked->cend()) : QSet<int>();
    int inaccessible = 0;
    for (int a = 1; a <= MeshMaxNode; ++a) {
        if (!MeshKRO.Bonded[size_t(a)] || !MeshKRO.Nodes.contains(uint8_t(a)))
            continue;
        if (ticked && !list.contains(a))
            continue;
        const bool b0 = bits.First[size_t(a)], b1 = bits.Second[size_t(a)];
        auto row =
            std::find_if(rows.begin(), rows.end(), [a](const TConfigUploadRow& r) { return r.Address == a; });
        if (!b0 && b1) {
            // The node is not one the request was meant for.
            if (row != rows.end())
                rows.erase(row);
            continue;
        }
        if (!ticked) {
            TConfigUploadRow r;
            r.Address = uint8_t(a);
            r.MID = MeshKRO.Nodes.value(uint8_t(a)).MID;
            rows.append(r);
            // Appending can move the list's storage, so the iterator found above is no longer
            // valid and is taken again.
            row = rows.end() - 1;
        } else if (row == rows.end()) {
            continue;
        }
        // Unanswered nodes get a box that is already ticked, ready for the next try. Nodes that
        // took the upload lose theirs, and the missing box marks them as uploaded in the test
        // below.
        row->CheckBox = !b0;
        row->Checked = !b0;
        row->Upload = b0 ? kUploadedPicture : QStringLiteral("N/A");
        if (!b0)
            ++inaccessible;
    }
    // Looks at the whole table, so on a retry the nodes that succeeded in earlier passes count as
    // well.
    const bool anyUploaded =
        std::any_of(rows.cbegin(), rows.cend(), [](const TConfigUploadRow& r) { return !r.CheckBox; });
    if (anyUploaded && editor.RestartNeeded()) {
        editor.SetRestartNotice(true);
        if (!ticked)
            LogOperation(QStringLiteral("TR configuration uploaded to all Nodes"));
    } else if (ticked && !anyUploaded) {
        editor.SetRestartNotice(false);
    }
    ConfigUploadPage().ConfigUploadRowsChanged();
    host.SetStepState(kStepUpload, inaccessible > 0 ? kImageInaccessible : kImageDone,
                      QStringLiteral("Uploading TR Configuration (Inaccessible Nodes: %1)").arg(inaccessible),
                      false);
    host.SetBusy(false);
    if (inaccessible == 0)
        host.SetProgressButton(QStringLiteral("Close"));
    ConfigUploadPage().SetConfigUploadRunning(false);
}

} // namespace

void UploadToAddress() {
    TNetworkHost& host = NetworkHost();
    TConfigTransferHost& editor = ConfigTransferHost();
    const int maximum = ProgressMaximum();
    int position = 0;
    host.SetStatusPanelProgress(position, maximum);
    MeshKRO.ShowStatus = false;
    const bool atCoordinator = AtCoordinator();
    // A failed coordinator check returns without an exception, before the images are taken or
    // anything is sent.
    if (atCoordinator && !CheckCoordinator())
        return;
    host.SetStatusPanelProgress(++position, maximum);
    MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
    TakeImages();
    const uint16_t target = uint16_t(MeshKRO.NodeAddress);
    uint16_t A = target;
    // With a local coordinator the target is addressed directly. With a remote one at address 5,
    // target 0 becomes A = 5, while target 7 is wrapped: the request goes to 5 and carries 07 00
    // 02 0F FF FF before the 33 configuration bytes.
    if (atCoordinator || target == 0) {
        if (target == 0)
            A = atCoordinator ? 0 : CoordinatorAddress();
        SetKRORequest(A, kPnumOS, kCmdWriteConfig, ConfigurationData());
    } else {
        QByteArray inner;
        inner += char(target & 0xFF);
        inner += char(target >> 8);
        inner += char(kPnumOS);
        inner += char(kCmdWriteConfig);
        inner += char(0xFF);
        inner += char(0xFF);
        SetKRORequest(CoordinatorAddress(), kPnumCoordinator, kCmdPassThrough, inner + ConfigurationData());
    }
    Send(false);
    const QString who = A == 0 ? QStringLiteral("Coordinator") : QStringLiteral("Node - Address: %1").arg(A);
    LogOperation(QStringLiteral("TR configuration uploaded to ") + who + FileSuffix(false));
    host.SetStatusPanelProgress(++position, maximum);
    SendPasswords(A, who, position, maximum);
    UploadSound();
    if (editor.Modified() || editor.FileName() != QLatin1String("none"))
        editor.SetRestartNotice(true);
}

void UploadToNetwork(const std::function<void()>& endProgMode) {
    TNetworkHost& host = NetworkHost();
    TConfigTransferHost& editor = ConfigTransferHost();
    TConfig& c = SetupIDE.Config;
    // An abort left from an earlier run would stop this one at its first check.
    MeshKRO.Abort = false;
    if (c.Selective) {
        editor.SetEditorEnabled(false);
        ConfigUploadRows().clear();
        host.ShowUploadCfg();
    }
    try {
        MeshKRO.ShowStatus = false;
        // Must be set before the wait loop below, which runs for as long as it stays true.
        NetworkDialogWait = true;
        if (AtCoordinator() && !CheckCoordinator())
            throw ENetworkError(NetFail::Error);
        host.SetStatusPanelText(QString());
        MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
        TakeImages();
        MeshKRO.ShowErrors = true;
        // Kept in a global because EmbeddedRequest needs it as well as the broadcast.
        gHWPID = PageHWPID();
        if (!c.Selective) {
            const int maximum = ProgressMaximum();
            int position = 1;
            host.SetStatusPanelProgress(position, maximum);
            SetKRORequest(MeshBroadcast, kPnumOS, kCmdWriteConfig, ConfigurationData(), gHWPID);
            Send(false);
            const QString who = QStringLiteral("all Nodes");
            LogOperation(QStringLiteral("TR configuration uploaded to ") + who + FileSuffix(true));
            host.SetStatusPanelProgress(++position, maximum);
            SendPasswords(MeshBroadcast, who, position, maximum);
            UploadSound();
            editor.SetRestartNotice(true);
        } else {
            SelectiveFRCUpload(nullptr);
            // The retry callback exists only while the loop below runs; the destructor removes it
            // also when an abort leaves the loop by exception.
            struct TWait {
                TWait() {
                    ConfigUploadPage().SetConfigUploadWait([] { UploadToNodes(); });
                }
                ~TWait() { ConfigUploadPage().SetConfigUploadWait({}); }
            } wait;
            while (NetworkDialogWait) {
                // Processing events is what lets the dialog's retry run and the abort or the end
                // of the wait arrive; the short sleep keeps the loop from using a full processor
                // core.
                host.ProcessEvents();
                Clock().SleepMs(1);
                if (MeshKRO.Abort.load())
                    throw ENetworkError(NetFail::KROBreak);
            }
        }
    } catch (const ENetworkError& e) {
        // A failed coordinator check and an abort carry other texts and so leave programming mode
        // alone. The callback may be empty.
        if (e.Text() == QLatin1String(NetFail::KROError) && endProgMode)
            endProgMode();
    }
    // Reached after success and after a caught failure alike, so the editor locked for selective
    // editing is enabled again.
    NetworkDialogWait = false;
    if (editor.EditorExists())
        editor.SetEditorEnabled(true);
}

void UploadToNodes() {
    const QList<int> ticked = ConfigUploadPage().CheckedConfigUploadRows();
    TNetworkHost& host = NetworkHost();
    host.SetBusy(true);
    MeshKRO.ShowStatus = false;
    MeshKRO.ShowErrors = true;
    // Read again for each retry, so a HWPID changed on the page since the last pass takes effect.
    gHWPID = PageHWPID();
    ConfigUploadPage().SetConfigUploadRunning(true);
    try {
        SelectiveFRCUpload(&ticked);
    } catch (const ENetworkError&) {
        // On success SelectiveFRCUpload has already cleared both states; only a failure leaves
        // them to be cleared here. After an abort the flag is still set, so the wait loop in
        // UploadToNetwork ends too.
        host.SetBusy(false);
        ConfigUploadPage().SetConfigUploadRunning(false);
    }
}

/*
 * Writes an image to the external EEPROM of the coordinator, one node or all nodes.
 * ActionKROUploadExecute checks the marked fields, reads the source and starts a network
 * operation, which checks the address range and then calls RunUpload. That splits the image with
 * PlanUploadChunks and, chunk by chunk, builds a request and sends it until it is answered,
 * aborted or failed. Requests and answers share the one packet buffer in MeshKRO, so building and
 * sending must alternate. An abort travels in MeshKRO.Abort, while other failures travel as
 * ENetworkError.
 */
#include "network/uploadengine.h"
#include "common/texthelpers.h"

#include "common/htmltext.h"
#include "common/messagebox.h"
#include "common/stopwatch.h"
#include "logs/outputlogs.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkdevice.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkoperation.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QLocale>

#include <cmath>
#include <cstring>

namespace {

// Bit 7 is masked out before versions are compared: 0x0383 becomes 0x0303. Without a project the
// result is 0, which the comparisons with 0x300 treat as an early version.
uint16_t ProjectVersion() {
    return CurrentProject ? CurrentProject->Terminal.KROVersion & 0xFF7F : 0;
}

// Needs an open project; ActionKROUploadExecute tests for one before its first use.
TUpload& Upload() {
    return CurrentProject->ORVNETMap.Upload;
}

void ErrorBox(const QString& text, int width) {
    InfoShow(0, mtError, text, cbClose, width, 2);
}

// Both data limits fill the same request size: a single write takes 54 bytes and a 2-byte address,
// 56 in all; a batch takes 41 bytes, twice 7 bytes of framing and a closing zero, also 56.
constexpr int SingleMax = 54, BatchMax = 41, PageSize = 64;

} // namespace

// Splits the range so that no write crosses a 64-byte page. Address 0 with length 128 gives a
// single of 54, then at 54 a batch of 10 up to the page end and 31 beyond it, then at 95 a single
// of 33: 128 bytes in three requests. A length of zero or less gives an empty plan.
QList<TUploadChunk> PlanUploadChunks(uint16_t address, int length) {
    QList<TUploadChunk> plan;
    int a = address, g = length;
    while (g > 0) {
        const int l = std::min(PageSize - a % PageSize, g);
        TUploadChunk c;
        c.Address = uint16_t(a);
        // With more than 40 bytes left in the page a single write carries at least the 41 a batch
        // could. With l == g the data ends in this page and leaves nothing for a second part.
        // Otherwise m is greater than l, so the second part is never empty.
        if (l > 40 || l == g) {
            c.First = std::min(l, SingleMax);
        } else {
            const int m = std::min(g, BatchMax);
            c.First = l;
            c.Second = m - l;
        }
        plan << c;
        a += c.Bytes();
        g -= c.Bytes();
    }
    return plan;
}

void BuildUploadRequest(const TUploadChunk& chunk, uint16_t nadr, uint16_t hwpid, const QByteArray& data,
                        int offset) {
    // The plan never asks for bytes beyond the image; a short image would be a caller's fault, and
    // then the missing bytes go out blank rather than read past the data.
    auto bytes = [&data](int from, int n) {
        QByteArray b = data.mid(from, n);
        if (b.size() < n)
            b.append(QByteArray(n - int(b.size()), char(0xFF)));
        return b;
    };
    // The address goes in front of the data, low byte first: 0x0836 is sent as 36 08.
    auto write = [&](uint16_t at, const QByteArray& b) {
        QByteArray d;
        d.append(char(at & 0xFF)).append(char(at >> 8)).append(b);
        return d;
    };
    if (!chunk.Batch()) {
        SetKRORequest(nadr, 0x04, 0x03, write(chunk.Address, bytes(offset, chunk.First)), hwpid);
        return;
    }
    QByteArray d;
    // The leading length counts itself: 1 for the length, 2 for the command bytes, 2 for the HWPID
    // and 2 for the address make 7, so 10 data bytes give 17.
    auto embed = [&](uint16_t at, const QByteArray& b) {
        d.append(char(b.size() + 7)).append(char(0x04)).append(char(0x03));
        d.append(char(hwpid & 0xFF)).append(char(hwpid >> 8));
        d.append(write(at, b));
    };
    embed(chunk.Address, bytes(offset, chunk.First));
    // The second part starts where the first one ended, both in the memory and in the image, which
    // is right at a page boundary.
    embed(uint16_t(chunk.Address + chunk.First), bytes(offset + chunk.First, chunk.Second));
    // A zero where the next length would stand ends the list of embedded requests.
    d.append('\0');
    SetKRORequest(nadr, 0x02, 0x05, d, hwpid);
}

TUploadTarget UploadTarget(const TUploadPage& page, bool verify) {
    TUploadTarget t;
    const bool osChange = Upload().FileType == upKRO_OS;
    // The special HWPID goes only with the upload of an OS change image below version 0x300.
    // Verifying, other images and later versions use 0xFFFF; a broadcast takes the page's own
    // HWPID instead.
    const uint16_t single = !verify && osChange && ProjectVersion() < 0x300 ? OSChangeHWPID : 0xFFFF;
    switch (page.Destination) {
    case TUploadDestination::Coordinator:
        t.Nadr = 0;
        t.HWPID = single;
        t.LogText = QStringLiteral("Coordinator");
        break;
    case TUploadDestination::Node:
        t.Nadr = uint16_t(page.NodeAddress);
        t.HWPID = single;
        t.LogText = QStringLiteral("Node address: ") +
                    (page.NodeAddressText.isEmpty() ? QString::number(page.NodeAddress) : page.NodeAddressText);
        break;
    case TUploadDestination::AllNodes:
        t.Nadr = MeshBroadcast;
        t.HWPID = page.HWPID;
        t.LogText = QStringLiteral("All nodes");
        break;
    }
    return t;
}

bool CheckUploadFields(const TUploadPage& page) {
    // The entries stand in the order of the page's field numbers, which also index Marked and go
    // to FocusUploadField. A marked field that does not matter for the chosen source or
    // destination does not stop the upload.
    bool relevant[TUploadPage::fCount] = {CurrentProject && Upload().UpType == upKRO_File,
                                          page.Destination == TUploadDestination::Node,
                                          page.Destination == TUploadDestination::AllNodes,
                                          true,
                                          true,
                                          true};
    for (int f = 0; f < TUploadPage::fCount; ++f) {
        if (relevant[f] && page.Marked[f]) {
            ErrorBox(QStringLiteral("Invalid input parameters."), 200);
            NetworkHost().FocusUploadField(f);
            return false;
        }
    }
    return true;
}

// The hard limits come first, each with its own message and a false result. Only a range within
// them gets to the overlap question, which the user may answer with yes. skipOverlapQuestions
// leaves out that question but none of the limits.
bool CheckUploadRange(const TUploadPage& page, bool skipOverlapQuestions, bool checkLength) {
    const TUpload& u = Upload();
    const int A = u.Address, L = u.Length;
    const uint16_t V = ProjectVersion();
    const bool osChange = u.FileType == upKRO_OS;
    const bool coordinator = page.Destination == TUploadDestination::Coordinator;
    if (L == 0 && checkLength) {
        ErrorBox(QStringLiteral("Invalid data length.\rThe length must be nonzero and multiple of 64."), 400);
        return false;
    }
    // Below version 0x300 the coordinator's start address has a window of its own; for nodes and
    // later versions only the end of the range is tested below.
    if (coordinator && V < 0x300) {
        const int limit = osChange ? 0x4FFF : 0x3FFF;
        if (A < 0x0700 || A > limit) {
            const QString R =
                osChange ? QStringLiteral(
                               "Allowed address range is from 0x0700 to 0x4FFF or from 0x0800 to 0x4FFF")
                         : QStringLiteral(
                               "Allowed address range is from 0x0700 to 0x3FFF or from 0x0800 to 0x3FFF");
            const QString M = page.TypeIndex == 1 ? QStringLiteral("20.") : QStringLiteral("64.");
            ErrorBox(
                QStringLiteral("Invalid external EEPROM address.\r") + R +
                    QStringLiteral(
                        "\rin case the Autoexec or IO Setup are used.\rThe address must be multiple of ") +
                    M,
                400);
            return false;
        }
    }
    // The last byte written must not lie beyond X: address 0x3FC0 with length 0x80 ends at 0x403F,
    // which is 64 bytes past 0x3FFF. The sum is made in int, so it does not wrap at 16 bits.
    const int X = osChange && V < 0x300 ? 0x4FFF : 0x3FFF;
    if (A + L - 1 > X) {
        const QString S4 = X == 0x4FFF ? QStringLiteral("0x4FFF") : QStringLiteral("0x3FFF");
        ErrorBox(QStringLiteral("External EEPROM space exceeded by ") + QString::number(A + L - 1 - X) +
                     QStringLiteral(" bytes.\r") +
                     (coordinator ? QStringLiteral("Allowed address range is from 0x0700 to ")
                                  : QStringLiteral("Allowed address range is from 0x0000 to ")) +
                     S4 + QStringLiteral(" or from ") +
                     (V >= 0x300 ? QStringLiteral("0x0080 to ") : QStringLiteral("0x0800 to ")) + S4 +
                     QStringLiteral("\rin case the Autoexec or IO Setup are used."),
                 400);
        return false;
    }
    if (skipOverlapQuestions)
        return true;
    // The end of each range is exclusive. Against 0x07A0 to 0x07C0, a start of 0x0780 with length
    // 0x20 only touches the area and does not overlap; with length 0x40 it does.
    auto overlaps = [A, L](int s, int e) { return (A <= s && A + L > s) || (s <= A && A < e); };
    const bool autoexec = V < 0x300 ? overlaps(0x07C0, 0x07FF) : overlaps(0x0000, 0x0040);
    const bool ioSetup = V < 0x300 ? overlaps(0x07A0, 0x07C0) : overlaps(0x0040, 0x0080);
    if (!autoexec && !ioSetup)
        return true;
    const QString F = QStringLiteral("Selected range from 0x") + UpperHex(A) + QStringLiteral(" to 0x") +
                      UpperHex((A + L - 1) & 0xFFFF);
    QString text;
    if (autoexec && ioSetup)
        text = F + QStringLiteral(
                       " overlaps the Autoexec and IO Setup in the external EEPROM memory.\rIf you continue "
                       "the Autoexec and IO Setup might be overwritten.\rPlease make sure that Autoexec, "
                       "as well as IO Setup, are not enabled at the configuration before "
                       "proceeding.\rContinue anyway?");
    else if (autoexec)
        text = F + QStringLiteral(
                       " overlaps the Autoexec in the external EEPROM memory.\rIf you continue the "
                       "Autoexec might be overwritten.\rPlease make sure that Autoexec not enabled at the "
                       "configuration before proceeding.\rContinue anyway?");
    else
        text = F + QStringLiteral(
                       " overlaps the IO Setup in the external EEPROM memory.\rIf you continue the IO "
                       "Setup might be overwritten.\rPlease make sure that IO Setup not enabled at the "
                       "configuration before proceeding.\rContinue anyway?");
    return InfoShow(0, mtWarning, text, cbYesNo, 280, 0) == mrBoxFirst;
}

QString CommunicationAbortedLine() {
    return QStringLiteral("<FONT color=\"#D20000\">ORVNET Network Manager: Communication aborted</FONT>");
}

// Repeats the request in MeshKRO until it is answered. To a single address the first two tries
// fail silently; after the second comes a pause of 500 ms and errors are switched on, so a failed
// third try throws KROError. A broadcast has errors on from the start and throws at its first
// failure. False means aborted, with the rest of the upload to be dropped.
bool SendUploadRequest(uint16_t nadr) {
    MeshKRO.ShowErrors = nadr == MeshBroadcast;
    // The request buffer holds the answer after each try; the request is kept to send it again.
    uint8_t request[sizeof MeshKRO.Packet];
    std::memcpy(request, MeshKRO.Packet, sizeof request);
    const uint8_t length = MeshKRO.Length;
    int attempts = 0;
    for (;;) {
        std::memcpy(MeshKRO.Packet, request, sizeof request);
        MeshKRO.Length = length;
        if (!SendKRORequest() && MeshKRO.ShowErrors)
            throw ENetworkError(NetFail::KROError);
        // This answer ends the tries at once. Setting Abort makes the whole upload count as not
        // completed, although no exception is thrown.
        if (MeshKRO.State == ERRKRO_HWPROFILE) {
            ErrorBox(QStringLiteral(
                         "The ORVA OS change process requires the CustomKroHandler-ChangeORVAOS.orva\r"
                         "uploaded in the target TR module.\rAlso make sure that the Custom KRO Handler "
                         "is enabled at the HWP Configuration."),
                     400);
            MeshKRO.Abort = true;
            AddLog(CommunicationAbortedLine());
            return false;
        }
        if (MeshKRO.Abort.load())
            return false;
        if (++attempts == 2) {
            MeshKRO.ShowErrors = true;
            Clock().SleepMs(500);
        }
        if (MeshKRO.State == ERRNO)
            return true;
    }
}

void ResetAfterAbortedRequest() {
    // Both conditions must hold: a failure without an abort, or another coordinator address,
    // leaves the module as it is.
    if (MeshKRO.Abort.load() && NetworkHost().CoordinatorAddressText() == QLatin1String("0"))
        NetworkDevice().ResetModule();
}

int UploadPercent(int done, int total) {
    if (total <= 0)
        return 0;
    // One of 8 is 12.5 and gives 12, three of 8 is 37.5 and gives 38.
    return int(std::nearbyint(100.0 / total * done)); // halves to the even neighbour
}

QString UploadTimeRemaining(int64_t ms) {
    const int64_t s = ms / 1000;
    // Exactly 60 seconds still reads as seconds. Above that the minutes are cut to whole ones, so
    // 150 seconds read as 2 minutes.
    if (double(s) / 60 > 1)
        return QStringLiteral("Time remaining: About ") + QString::number(s / 60) +
               QStringLiteral(" minutes");
    return QStringLiteral("Time remaining: About ") + QString::number(s) + QStringLiteral(" seconds");
}

// A kilobyte is 1000 bytes here, shown with three decimals in the default locale. bytesBefore is
// the amount before the latest request is taken off.
QString UploadItemsRemaining(int left, int bytesBefore) {
    return QStringLiteral("Items remaining: ") + QString::number(left) + QStringLiteral(" (") +
           QLocale().toString(bytesBefore / 1000.0, 'f', 3) + QStringLiteral(" kB)");
}

namespace {

// The body of the upload step, inside the operation frame.
void RunUpload(const TUploadPage& page) {
    TNetworkHost& host = NetworkHost();
    TUpload& u = Upload();
    if (!CurrentProject || CurrentProject->Terminal.KROVersionID <= 0)
        return;
    MeshKRO.ShowErrors = true;
    MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
    host.ShowProgress(10);
    const TUploadTarget target = UploadTarget(page, false);
    const bool osChange = u.FileType == upKRO_OS;
    // A single target without the handler shows itself by ERRKRO_HWPROFILE in SendUploadRequest;
    // for all nodes the user is asked beforehand.
    if (page.Destination == TUploadDestination::AllNodes && osChange && ProjectVersion() < 0x300) {
        const int answer = InfoShow(
            0, mtWarning,
            QStringLiteral(
                "The following  process requires the CustomKroHandler-ChangeORVAOS.orva uploaded in the "
                "target TR module.\rAlso make sure that the Custom KRO Handler is enabled at the HWP "
                "Configuration.\rContinue?"),
            cbYesNo, 400, 0);
        if (answer != mrBoxFirst) {
            AddLog(CommunicationAbortedLine());
            // KROBreak, unlike KROError, passes through ActionKROUploadExecute without the module
            // reset.
            throw ENetworkError(NetFail::KROBreak);
        }
    }
    host.SetProgressText(TNetworkHost::ptBargraf, QStringLiteral("Uploading data - ") + target.LogText);
    const QString kind = TProject::UpTypeToString(u.FileType);
    QString line =
        QStringLiteral("ORVNET Network Manager: Upload data to external EEPROM - ") + target.LogText;
    line += QStringLiteral(", Type: <B>%1</B>, Address: <B>0x%2</B>, Length: <B>0x%3</B>")
                .arg(kind, UpperHex(u.Address), UpperHex(u.Length));
    // The page shows no checksum for an OS change image, so its line names none either.
    if (!osChange)
        line += QStringLiteral(", Checksum: <B>0x%1</B>").arg(UpperHex(u.CheckSum));
    AddLog(line);

    // The loop walks the plan, which never reaches past the image.
    const QList<TUploadChunk> plan = PlanUploadChunks(u.Address, std::min<int>(u.Length, int(u.Data.size())));
    // The two kinds are counted apart because the time estimate gives each its own duration.
    int singles = 0, batches = 0;
    for (const TUploadChunk& c : plan)
        (c.Batch() ? batches : singles) += 1;
    const int N = int(plan.size());
    host.SetProgressPosition(0, 0, 100);
    MeshKRO.ShowStatus = true;
    TStopWatch watch;
    // -1 means not yet measured, as a measured time may well be 0 ms.
    int64_t singleMs = -1, batchMs = -1;
    bool builtSingle = false, builtBatch = false;
    int singlesBuilt = 0, batchesBuilt = 0, shown = 0, offset = 0;
    int remaining = std::min<int>(u.Length, int(u.Data.size()));
    for (int done = 0; done < N;) {
        const TUploadChunk& c = plan[done];
        // Requests are timed until one of each kind has been built. The test comes before the
        // flags are set, so the first request of the second kind is still measured; after it the
        // watch stays stopped.
        if (!(builtSingle && builtBatch))
            watch.Start();
        (c.Batch() ? builtBatch : builtSingle) = true;
        (c.Batch() ? batchesBuilt : singlesBuilt) += 1;
        BuildUploadRequest(c, target.Nadr, target.HWPID, u.Data, offset);
        MeshKRO.ShowStatus = true;
        // An abort leaves without an exception and skips the closing steps below. The caller
        // learns of it from MeshKRO.Abort.
        if (!SendUploadRequest(target.Nadr) || MeshKRO.Abort.load())
            return;
        ++done;
        if (watch.Running()) {
            watch.Stop();
            // Only the first measurement of each kind is kept; later ones of the same kind are
            // ignored.
            if (singleMs < 0 && !c.Batch())
                singleMs = watch.ElapsedMs();
            else if (batchMs < 0 && c.Batch())
                batchMs = watch.ElapsedMs();
        }
        const int p = UploadPercent(done, N);
        // The bar moves only when the whole percentage grows, so a plan of 1000 requests updates
        // it at most 100 times.
        if (p > shown) {
            shown = p;
            host.SetProgressPosition(0, p, 100);
            host.SetProgressText(TNetworkHost::ptLabel1,
                                 QStringLiteral("Uploading data to external EEPROM - %1% complete").arg(p));
        }
        // Needs both times, so a plan with only one kind shows no estimate. With 10 singles left
        // at 200 ms and 9 batches at 300 ms the result is 4700 ms, shown as 4 seconds.
        if (singleMs >= 0 && batchMs >= 0)
            host.SetProgressText(TNetworkHost::ptLabel2,
                                 UploadTimeRemaining(singleMs * (singles - singlesBuilt) +
                                                     batchMs * (batches - batchesBuilt)));
        host.SetProgressText(TNetworkHost::ptLabel3, UploadItemsRemaining(N - done, remaining));
        // offset follows the plan through the image and must grow by exactly the bytes sent, or
        // the next request would pair its address with the wrong data.
        offset += c.Bytes();
        remaining -= c.Bytes();
        host.ProcessEvents();
    }
    host.SetStepState(1, 68, QStringLiteral("Uploading data to external EEPROM"));
    AddLog(QStringLiteral("Upload data from <B>") + TextToHTML(u.FileName) + QStringLiteral("</B>"));
    host.SetProgressText(TNetworkHost::ptLabel2, QStringLiteral("Time remaining:"), false);
    host.SetProgressText(TNetworkHost::ptLabel3, QStringLiteral("Items remaining:"), false);
    FinishInDialogPolled();
}

} // namespace

bool ActionKROUploadExecute(const TUploadPage& shown,
                            const std::function<void(const TUploadSourceResult&)>& sourceChecked) {
    if (!CurrentProject || !CheckUploadFields(shown))
        return false;
    const TUploadSourceResult checked = CheckUploadSource(shown.Source, true);
    // Called for a failed check as well, before the return, so the page can show either result.
    if (sourceChecked)
        sourceChecked(checked);
    if (!checked.Ok)
        return false;
    // The page is laid out for the source just read: its type box now names the image's kind, which
    // the range check's texts go by.
    TUploadPage page = shown;
    page.TypeIndex = UpdateUploadPage(TUploadPageInput{}).TypeIndex;
    const TUpload& u = Upload();
    // Only an outright mismatch is refused: an image for a node sent to the coordinator or the
    // reverse. Any other source type passes for both.
    if (u.FileType == upKRO_OS) {
        const QString before = KROUploadOSInfo(u.Data, true).FromType;
        const bool coordinator = page.Destination == TUploadDestination::Coordinator;
        if ((coordinator && before == QLatin1String("Node")) ||
            (!coordinator && before == QLatin1String("Coordinator"))) {
            ErrorBox(QStringLiteral(
                         "The source file is not compatible with the destination device.\rPlease select a "
                         "correct source file."),
                     350);
            return false;
        }
    }
    TNetworkOperation op;
    // The range check and its questions come once the operation holds the device.
    op.BeforeCheck = [&page] { return CheckUploadRange(page, false, true); };
    op.Action = QStringLiteral("ActionKROUpload");
    op.RequireFRC = false;
    op.OwnsProgress = true;
    op.KeepStatusPanel = true;
    // Only a completed upload empties the panel; after an abort or a failure it keeps the status of
    // the last request.
    op.KeepStatusAtEnd = true;
    const bool ok = RunNetworkOperation(op, [&page] {
        try {
            RunUpload(page);
        } catch (const ENetworkError& e) {
            // The module reset belongs to KROError alone. The exception is thrown on in every
            // case, so that the operation still ends as failed.
            if (e.Text() == QLatin1String(NetFail::KROError))
                ResetAfterAbortedRequest();
            throw;
        }
    });
    NetworkHost().UpdateNetworkActions(true);
    // RunUpload returns normally after an abort, so ok alone does not prove a completed upload.
    return ok && !MeshKRO.Abort.load();
}

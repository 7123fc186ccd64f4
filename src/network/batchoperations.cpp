/*
 * Runs the batch the user has set up in the project's update map: an optional discovery, then one
 * second operation, which is a walk over the nodes or an FRC request. ActionNetworkPerformExecute
 * checks the selection and the terminal text before anything is sent, then runs the steps inside
 * RunNetworkOperation. Requests and answers pass through the shared MeshKRO, so an answer has to
 * be read before the next request goes out. The walks work on a copy of each node record and store
 * it back at the end of the turn. Failures travel as ENetworkError and are reported in one place
 * at the end.
 */
#include "network/batchoperations.h"

#include "common/displaynames.h"
#include "common/messagebox.h"
#include "common/protocolconstants.h"
#include "logs/datatext.h"
#include "logs/outputlogs.h"
#include "network/batchfrc.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkdevice.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "network/noderecord.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

namespace {

using Host = TNetworkHost;

// Result of the last walk: inaccessible nodes first, incomplete readouts second. It is cleared
// when a batch starts and filled only when a walk reaches its end or is aborted between nodes, so
// a walk left by an exception leaves zeros.
TBatchCounts Counts;

// The model the node step walks; the walk ends without touching a model loaded since.
TModelMark StepModel{0};

// Called at the head of each turn and straight after a request of a walk, because the model may be
// replaced while the request is under way. StartNodeStep must have set the mark first.
void StopWhenModelGone() {
    StepModel.EndIfGone();
}

// A node's record for one turn of the walk: a copy, stored back however the turn ends (after a
// failure too, so what was read stays), unless the model it came from is gone.
struct TNodeTurn : TWorkingNode {
    using TWorkingNode::TWorkingNode;
    ~TNodeTurn() {
        if (!ModelGone())
            Store();
    }
};

// The mask drops bit 7 of the low byte, so 0x0381 compares as 0x0301. Without a project the result
// is 0, which the callers treat as older than 0x300.
uint16_t ProjectVersion() {
    return CurrentProject ? CurrentProject->Terminal.KROVersion & 0xFF7F : 0;
}

// Settings other than 1 and 2 leave packet logging off.
bool LoggingOn() {
    return SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
}

// Only the low four bits select the row, so 0x24 looks up row 4. A table shorter than that gives
// MCUUNKNOWN instead of an access past its end.
TPICType PICOf(uint8_t mcuByte) {
    const int row = mcuByte & 0x0F;
    return row < SetupIDE.TypeMCU.size() ? SetupIDE.TypeMCU[row].PIC : MCUUNKNOWN;
}

// The network's addressing: requests to nodes of a nested network travel inside a forward request
// to its coordinator.
struct TAddressing {
    // Compared as text: anything but exactly "0" counts as a nested network.
    QString Text; // the coordinator address field
    // The same field as a number, used as the target of requests to the coordinator itself. Text
    // that is no number gives 0.
    uint16_t C = 0;
    bool Nested() const { return Text != QLatin1String("0"); }
};

// The two states get different failure texts because ReportBatchFailure shows a different message
// for each. Other states pass through and are left to the caller.
void FailOnSPI() {
    if (MeshKRO.State == ERRSPI)
        throw ENetworkError(NetFail::CoordinatorSPIError);
    if (MeshKRO.State == ERRSPI_NO)
        throw ENetworkError(NetFail::CoordinatorError);
}

// One request to device X (0 the coordinator); true when it was answered without error.
bool Request(const TAddressing& at, uint8_t X, uint8_t pnum, uint8_t pcmd, bool showStatus) {
    // Three routes: in the plain network X is addressed directly; in a nested one, X = 0 goes to
    // the nested coordinator's own address, and other nodes are reached through the forward
    // request.
    if (!at.Nested())
        SetKRORequest(X, pnum, pcmd);
    else if (X == 0)
        SetKRORequest(at.C, pnum, pcmd);
    else
        SetForwardRequest(X, pnum, pcmd);
    MeshKRO.ShowStatus = showStatus;
    const bool ok = SendKRORequest();
    // The model is checked before the state is judged, so a reading is never used for a model that
    // has been replaced during the request.
    StopWhenModelGone();
    // A coordinator that is gone ends the walk at this request, whichever reading it was: no later
    // request may take its silence for a node's.
    FailOnSPI();
    return ok && MeshKRO.State == ERRNO;
}

// Tells silence from refusal. These three states mean the node gave no usable sign of itself;
// another error still proves that it answered, so the callers keep it accessible.
bool Unreachable() {
    const TTerminalError s = MeshKRO.State;
    return s == ERRKRO_NADR || s == ERRKRO_NORESPONSE || s == ERRKRO_MISSING_CUSTOM_KRO_HANDLER;
}

// Only a fresh reading ages. One that was never made stays vsNever, and an earlier one stays as it
// is, so repeated failures change nothing more.
void Age(uint8_t& state) {
    if (state == vsLast)
        state = vsEarlier;
}

// A byte past the end of the response reads as 0, so short answers need no check here. Where 0
// would be mistaken for a real value, the length must be checked first, as ReadKROParameters does.
uint8_t Data(int k) {
    const QByteArray d = KROResponseData();
    return k < d.size() ? uint8_t(d[k]) : 0;
}

// The OS read of a node; false when it did not answer.
bool ReadOS(TMeshNode& n, const TAddressing& at, uint8_t X, bool clearSensor) {
    // The record needs bytes 0 to 10, hence the minimum of 11. Nothing in the node is changed
    // unless they are all there.
    if (Request(at, X, 0x02, 0x00, false) && KROResponseData().size() >= 11) {
        const QByteArray o = KROResponseData();
        // Lowest byte first: 78 56 34 12 becomes 0x12345678. The shifts are done unsigned so that
        // a top byte of 0x80 or more does not overflow a signed value.
        n.MID = int32_t(uint32_t(uint8_t(o[0])) | uint32_t(uint8_t(o[1])) << 8 |
                        uint32_t(uint8_t(o[2])) << 16 | uint32_t(uint8_t(o[3])) << 24);
        n.OSVersion = uint8_t(o[4]);
        n.ModuleIndex = MTypeToModuleIndex(uint8_t(o[5]));
        n.PIC = uint8_t(PICOf(uint8_t(o[5])));
        n.OSBuild = uint16_t(uint8_t(o[6]) | uint8_t(o[7]) << 8);
        n.RSSI = uint8_t(o[8]);
        n.SupplyVoltage = uint8_t(o[9]);
        n.OSFlags = uint8_t(o[10]);
        // Kept for ReadRemoteBonds, which decides by bit 7 of this value whether there is anything
        // to ask for.
        n.Value = KROResponseValue();
        n.Accessible = true;
        n.RemoteBonds.clear();
        n.StateAccessible = n.StateValue = n.StateOS = vsLast;
        n.HandlerMissing = false;
        // Polling clears the mark at once; enumeration passes false, because its later steps
        // decide it.
        if (clearSensor)
            n.SensorExpected = false;
        return true;
    }
    // Callers judge the failure by MeshKRO.State, which must not read as success here. ERRKRO is
    // not one of the Unreachable states, so a node with a short answer still counts as accessible.
    if (MeshKRO.State == ERRNO)
        MeshKRO.State = ERRKRO; // an answer too short for the OS record
    return false;
}

// What a failed request leaves in the record: the reading states age.
void AgeAll(TMeshNode& n) {
    n.StateAccessible = vsLast;
    Age(n.StateValue);
    Age(n.StateOS);
    Age(n.StateEnumeration);
    Age(n.StatePeripherals);
    Age(n.StatePrebond);
}

void ReadRemoteBonds(TMeshNode& n, const TAddressing& at, uint8_t X) {
    // With bit 7 clear there are no remote bonds, and the empty list counts as a fresh reading
    // without a request. Inside a nested network this shortcut holds only for the coordinator; its
    // nodes are asked each time.
    if (!(n.Value & 0x80) && (!at.Nested() || X == 0)) {
        n.RemoteBonds.clear();
        n.StatePrebond = vsLast;
        n.HandlerMissing = n.SensorExpected = false;
        return;
    }
    // A coordinator, the nested network's one included, is asked directly for its own remote bonds.
    const bool ok = X == 0 ? Request(at, X, 0x00, 0x0F, false) : Request(at, X, 0x01, 0x02, false);
    if (ok) {
        n.RemoteBonds.clear();
        const QByteArray d = KROResponseData();
        const bool v3 = ProjectVersion() >= 0x300;
        // Each bond takes 8 bytes, and an incomplete one at the end is ignored: 20 bytes give the
        // bonds at 0 and 8, while 16 would need 24.
        for (int k = 0; k + 8 <= d.size(); k += 8) {
            TRemoteBondData b;
            // Reads a little-endian number of n bytes starting at i. The parameter n hides the
            // node record of the same name inside the lambda.
            auto u32 = [&d](int i, int n) {
                uint32_t v = 0;
                for (int j = 0; j < n; ++j)
                    v |= uint32_t(uint8_t(d[i + j])) << (8 * j);
                return int32_t(v);
            };
            b.MID = u32(k, 4);
            // From version 0x300 the user data fills the second half of the slot; before that only
            // its first two bytes are taken. The step stays 8 in both cases.
            b.UserData = u32(k + 4, v3 ? 4 : 2);
            n.RemoteBonds << b;
        }
        n.StatePrebond = vsLast;
        n.HandlerMissing = false;
        return;
    }
    // After a failure the former list is kept and only marked as older.
    Age(n.StatePrebond);
    if (Unreachable())
        n.HandlerMissing = MeshKRO.State == ERRKRO_MISSING_CUSTOM_KRO_HANDLER;
    else
        n.HandlerMissing = n.SensorExpected = false;
}

// Updates the caption and both progress displays, then lets pending events run. An abort or a
// change of model can come in during that, which is why the walks test for both before the next
// request.
void Progress(int done, const QString& label) {
    Host& host = NetworkHost();
    // Only the caption changes: the step stays the one being worked on, in the highlight colour.
    host.SetStepState(2, 151, label, true);
    host.SetStatusPanelProgress(done, MeshKRO.BondedCount);
    host.SetProgressPosition(0, done, MeshKRO.BondedCount);
    host.ProcessEvents();
}

void StartNodeStep(const QString& log, const QString& step) {
    Host& host = NetworkHost();
    MeshKRO.LogPackets = LoggingOn();
    AddLog(log);
    host.SetStatusPanelProgress(0, MeshKRO.BondedCount);
    host.SetProgressPosition(0, 0, MeshKRO.BondedCount);
    host.SetStepState(2, 151, step, true);
    // A silent node is an expected result of a walk, so single failures raise no message. They
    // show up in the record's states and in the counts instead.
    MeshKRO.ShowStatus = MeshKRO.ShowErrors = false;
    // Ties the walk to the model loaded now. Left at an older mark, StopWhenModelGone would
    // compare against the wrong model.
    StepModel = TModelMark();
}

// Reads the OS record and the remote bonds of each bonded node. Nodes that give no answer are
// counted, and the walk goes on with the next one.
void PollNodes(const TAddressing& at) {
    StartNodeStep(QStringLiteral("ORVNET Network Manager: Poll Nodes"), QStringLiteral("Nodes Polling"));
    int N = 0, done = 0;
    QString label = QStringLiteral("Nodes Polling (Inaccessible Nodes: 0)");
    for (int i = 1; i <= 240; ++i) {
        StopWhenModelGone();
        // Also after a turn that ended early: nothing goes out once the user has aborted.
        if (MeshKRO.Abort.load())
            break;
        // Addresses 1 to 239 come first and the last turn, 240, is mapped to 0, so the coordinator
        // is read after its nodes.
        const uint8_t X = uint8_t(i == 240 ? 0 : i);
        auto it = MeshKRO.Nodes.find(X);
        if (it == MeshKRO.Nodes.end())
            continue;
        TNodeTurn turn(X, *it);
        TMeshNode& n = turn.N;
        if (!MeshKRO.Bonded[X]) {
            n.StateAccessible = n.StateValue = n.StateOS = n.StateEnumeration = n.StatePeripherals =
                n.StatePrebond = vsNever;
            // Leaving the turn here still stores the new states, through the destructor of the
            // turn.
            continue;
        }
        NetworkHost().SetProgressText(Host::ptBargraf, QStringLiteral("Node address: ") + QString::number(X));
        if (!ReadOS(n, at, X, true)) {
            // Taken before any further request can overwrite MeshKRO.State. A node that answered
            // with an error stays accessible and goes on to the remote bonds below.
            const bool unreachable = Unreachable();
            n.Accessible = !unreachable;
            AgeAll(n);
            n.HandlerMissing = MeshKRO.State == ERRKRO_MISSING_CUSTOM_KRO_HANDLER;
            if (!unreachable)
                n.SensorExpected = false;
            // The coordinator is left out, since the count shown is one of nodes.
            if (unreachable && X != 0)
                ++N;
            FailOnSPI();
        }
        if (n.Accessible)
            ReadRemoteBonds(n, at, X);
        FailOnSPI();
        // Stored before Progress, which runs pending events, so that a view redrawn there finds
        // this turn's readings.
        turn.Store();
        label =
            QStringLiteral("Nodes Polling (Inaccessible Nodes: ") + QString::number(N) + QStringLiteral(")");
        Progress(++done, label);
        if (MeshKRO.Abort.load())
            break;
    }
    Counts = {N, 0};
    // After an abort the step keeps the look of one still in work, and is not marked as finished.
    if (!MeshKRO.Abort.load())
        NetworkHost().SetStepState(2, 68, label);
}

// The configuration bytes of a node's configuration read.
void StoreConfiguration(TMeshNode& n) {
    const QByteArray d = KROResponseData();
    const bool plain = (n.KROVersion & 0xFF7F) < 0x101;
    for (int k = 0; k < 32 && k < d.size(); ++k)
        n.TRConfig[size_t(k)] =
            plain ? uint8_t(d[k]) : uint8_t(d[k]) ^ ProtocolConstants::ConfigurationReadMask;
    if (!plain) {
        // Bytes 32 and 33 have places of their own further on in the array and are stored without
        // the mask. A shorter response leaves the former values there.
        if (d.size() > 32)
            n.TRConfig[39] = uint8_t(d[32]);
        if (d.size() > 33)
            n.TRConfig[43] = uint8_t(d[33]);
    }
}

// Reads each bonded node in steps, each one updating its own state in the record. A node that
// answers a step with an error ends its turn early; one that is silent still gets the next steps
// tried, as far as they do not depend on the enumeration.
void Enumerate(const TAddressing& at) {
    StartNodeStep(QStringLiteral("ORVNET Network Manager: Get Enumerate"),
                  QStringLiteral("Nodes Enumeration"));
    int N = 0, M = 0, done = 0;
    // The project's version, not the node's, selects how the user peripherals are read below.
    const uint16_t V = ProjectVersion();
    const bool withID = CurrentProject && CurrentProject->Terminal.KROVersionID != 0;
    QString label;
    for (int i = 1; i <= 240; ++i) {
        StopWhenModelGone();
        // Also after a turn that ended early: nothing goes out once the user has aborted.
        if (MeshKRO.Abort.load())
            break;
        const uint8_t X = uint8_t(i == 240 ? 0 : i);
        auto it = MeshKRO.Nodes.find(X);
        if (it == MeshKRO.Nodes.end())
            continue;
        TNodeTurn turn(X, *it);
        TMeshNode& n = turn.N;
        if (!MeshKRO.Bonded[X]) {
            n.StateAccessible = n.StateValue = n.StateOS = n.StateEnumeration = n.StatePeripherals =
                vsEarlier;
            n.HandlerMissing = false;
            continue;
        }
        // Set as soon as one step finds the node unreachable and not cleared again, so a node is
        // counted once however many of its steps fail.
        bool F = false;
        NetworkHost().SetProgressText(Host::ptBargraf, QStringLiteral("Node address: ") + QString::number(X));
        // 1. OS read.
        if (!ReadOS(n, at, X, false)) {
            const bool unreachable = Unreachable();
            n.Accessible = !unreachable;
            AgeAll(n);
            n.HandlerMissing = MeshKRO.State == ERRKRO_MISSING_CUSTOM_KRO_HANDLER;
            FailOnSPI();
            if (!unreachable) {
                n.SensorExpected = false;
                // The node answered, but with an error: the other steps are skipped, and the
                // destructor stores what is known.
                continue;
            }
            F = true;
        }
        // 2. Remote bonds.
        if (n.Accessible) {
            ReadRemoteBonds(n, at, X);
            if (n.StatePrebond == vsLast)
                n.SensorExpected = false;
        }
        // 3. Peripheral enumeration.
        QList<uint8_t> L;
        uint8_t U = 0;
        if (Request(at, X, 0xFF, 0x3F, false)) {
            const QByteArray d = KROResponseData();
            n.KROVersion = uint16_t(Data(0) | Data(1) << 8);
            // Both counters start again here, because the peripheral steps below add to them one
            // entry at a time.
            n.StdPeripherals = n.UserPeripherals = 0;
            // Used only as a flag: 0 means that the reading of peripherals from 0x20 on is
            // skipped.
            U = Data(2);
            n.HWPID = uint16_t(Data(7) | Data(8) << 8);
            n.HWPIDVersion = uint16_t(Data(9) | Data(10) << 8);
            n.EnumFlags = Data(11);
            if (V >= 0x300) {
                for (int b = 0; b < 96; ++b) {
                    // The bitmap starts at data byte 12, which is packet byte HeaderOffset + 18,
                    // so its byte b / 8 exists only from this length on. A shorter bitmap ends the
                    // loop.
                    if (MeshKRO.Length < b / 8 + MeshKRO.HeaderOffset + 19)
                        break;
                    // Bit b stands for peripheral 0x20 + b: bit 10 is bit 2 of data byte 13 and
                    // gives 0x2A. The list comes out in ascending order, which the reading by L
                    // further down relies on.
                    if (Data(12 + b / 8) >> (b % 8) & 1)
                        L << uint8_t(0x20 + b);
                }
            }
            n.StateEnumeration = vsLast;
            n.Accessible = true;
            n.StateAccessible = vsLast;
            n.HandlerMissing = n.SensorExpected = false;
        } else if (Unreachable()) {
            n.Accessible = false;
            n.StateAccessible = vsLast;
            Age(n.StateEnumeration);
            Age(n.StatePeripherals);
            n.HandlerMissing = MeshKRO.State == ERRKRO_MISSING_CUSTOM_KRO_HANDLER;
            F = true;
        } else {
            n.Accessible = true;
            n.StateAccessible = vsLast;
            Age(n.StateEnumeration);
            Age(n.StatePeripherals);
            n.HandlerMissing = n.SensorExpected = false;
            FailOnSPI();
            continue;
        }
        // 4. Configuration and peripherals, for a node that answered so far; a node that stops
        // answering on the way still has its remaining readings tried and counted.
        bool turnEnded = false;
        // Fixed before the configuration read, which may clear n.Accessible. It is true only if
        // the enumeration has just succeeded, so KROVersion and U are fresh in the steps that
        // follow.
        const bool readPeripherals = n.Accessible;
        if (readPeripherals) {
            if (Request(at, X, 0x02, 0x02, false)) {
                StoreConfiguration(n);
                n.StatePeripherals = vsLast;
            } else if (Unreachable()) {
                n.Accessible = false;
                n.StateAccessible = vsLast;
                Age(n.StatePeripherals);
                n.HandlerMissing = MeshKRO.State == ERRKRO_MISSING_CUSTOM_KRO_HANDLER;
                F = true;
            } else {
                Age(n.StatePeripherals);
                n.HandlerMissing = n.SensorExpected = false;
                FailOnSPI();
                turnEnded = true;
            }
        }
        if (turnEnded)
            continue;
        if (readPeripherals) {
            // Starts from an empty map so that peripherals no longer reported disappear. A node
            // whose enumeration failed does not get here and keeps its former list.
            n.Peripherals = OrvNetMap::TPeripherals();
            // Pages of 14 numbers: the command byte is the first number wanted, so with k = 1 the
            // page starts at 14 and its entry j = 3 is peripheral 17.
            for (int k = 0; k < 3; ++k) {
                if (Request(at, X, 0xFF, uint8_t(14 * k), false)) {
                    if (MeshKRO.Length < 7)
                        break;
                    const QByteArray d = KROResponseData();
                    // An entry takes 4 bytes, and both limits make sure that it lies wholly within
                    // the response. Type 0 marks a number that is not in use.
                    for (int j = 0; 4 * j < MeshKRO.Length - MeshKRO.HeaderOffset - 6 && 4 * j + 3 < d.size();
                         ++j) {
                        const OrvNetMap::TPeripheral p = PeripheralEntry(d, j, uint8_t(14 * k + j));
                        if (p.PerType != 0)
                            n.Peripherals->insert(p.Number, p);
                    }
                    n.StatePeripherals = vsLast;
                    // A response shorter than a full page is the last one, which saves the
                    // remaining requests. The limit is higher when the project has a KROVersionID.
                    if ((withID && MeshKRO.Length < 64) || MeshKRO.Length < 58)
                        break;
                } else {
                    if (Unreachable()) {
                        n.Accessible = false;
                        n.StateAccessible = vsLast;
                        F = true;
                    }
                    Age(n.StatePeripherals);
                }
            }
            if (U != 0 && V < 0x300) {
                // Before 0x300 there is no list to go by, so up to six pages of 14 are read from
                // 0x20 on; k = 2 starts at 0x3C. A page that is short or without entries ends the
                // reading, while a failed one only moves on to the next.
                for (int k = 0; k < 6; ++k) {
                    if (!Request(at, X, 0xFF, uint8_t(0x20 + 14 * k), false)) {
                        if (MeshKRO.State == ERRKRO_NADR || MeshKRO.State == ERRKRO_NORESPONSE) {
                            n.Accessible = false;
                            n.StateAccessible = vsLast;
                        }
                        Age(n.StatePeripherals);
                        continue;
                    }
                    if (MeshKRO.Length <= MeshKRO.HeaderOffset + 6)
                        break;
                    const QByteArray d = KROResponseData();
                    bool any = false;
                    for (int j = 0; 4 * j + 3 < d.size(); ++j) {
                        const OrvNetMap::TPeripheral p = PeripheralEntry(d, j, uint8_t(0x20 + 14 * k + j));
                        if (p.PerType == 0)
                            continue;
                        any = true;
                        (IsStandardPeripheral(p.Number) ? n.StdPeripherals : n.UserPeripherals) += 1;
                        n.Peripherals->insert(p.Number, p);
                    }
                    if (!any || !((!withID || MeshKRO.Length > 63) && MeshKRO.Length > 57))
                        break;
                }
            } else if (U != 0) {
                // The index moves on by the entries received, not by one for each request. With L
                // = 20, 21, 40 (hexadecimal), a reply to 0x20 holding two entries brings p to 2,
                // and the next request asks for 0x40.
                for (int p = 0; p < L.size();) {
                    // An abort in the middle of a node leaves the walk by exception. The
                    // destructor of the turn still stores what the node has given so far.
                    if (MeshKRO.Abort.load())
                        throw ENetworkError(NetFail::KROBreak);
                    const uint8_t number = L[p];
                    // Unlike the steps before, a failure here ends the whole walk, not just this
                    // node.
                    if (!Request(at, X, 0xFF, number, false))
                        throw ENetworkError(NetFail::KROError);
                    const QByteArray d = KROResponseData();
                    bool any = false;
                    // Every entry of the reply counts, also one past the numbers the bitmap named.
                    for (int j = 0; 4 * j + 3 < d.size() && number + j < 256; ++j) {
                        OrvNetMap::TPeripheral e = PeripheralEntry(d, j, uint8_t(number + j));
                        if (e.PerType == 0)
                            continue;
                        any = true;
                        if (IsStandardPeripheral(e.Number) && V >= 0x301) {
                            // The standard enumeration goes to the node's own address.
                            SetKRORequest(X, e.Number, 0x3E);
                            MeshKRO.ShowStatus = false;
                            const bool ok = SendKRORequest();
                            StopWhenModelGone();
                            FailOnSPI();
                            if (ok && MeshKRO.State == ERRNO) {
                                // The data proper starts at packet byte 8. The lower limit of 0
                                // turns a shorter packet into an empty array instead of a negative
                                // size.
                                e.Data = QByteArray(reinterpret_cast<const char*>(MeshKRO.Packet + 8),
                                                    std::max(0, int(MeshKRO.Length) - 8));
                                n.SensorExpected = false;
                            } else {
                                n.SensorExpected = true;
                            }
                        }
                        (IsStandardPeripheral(e.Number) ? n.StdPeripherals : n.UserPeripherals) += 1;
                        n.Peripherals->insert(e.Number, e);
                        ++p;
                    }
                    if (!any)
                        break; // a response without entries would never advance the walk
                }
            }
            // Incomplete means that one of the three readings is not from this turn. Only nodes
            // whose enumeration succeeded are tested, so one that fell silent later can be in both
            // counts.
            if (n.StatePeripherals != vsLast || n.StateEnumeration != vsLast || n.StateOS != vsLast)
                ++M;
        }
        if (!n.Accessible)
            F = true;
        // 5. A coordinator that runs the Custom KRO Handler without having it.
        if (X == 0 && (n.TRConfig[5] & 1) && !(n.OSFlags & 4))
            n.HandlerMissing = true;
        if (F && X != 0)
            ++N;
        turn.Store();
        label = QStringLiteral("Nodes Enumeration (Inaccessible Nodes: ") + QString::number(N) +
                QStringLiteral(", Incomplete readout of Nodes: ") + QString::number(M) + QStringLiteral(")");
        Progress(++done, label);
        if (MeshKRO.Abort.load())
            break;
    }
    Counts = {N, M};
    if (!MeshKRO.Abort.load())
        NetworkHost().SetStepState(2, 68, label);
}

// Takes the byte answered to the first request as the parameters and sends the same byte back with
// the second. The caller must have made sure that there is a project. Failures end the batch
// before discovery or a walk begins.
void ReadKROParameters(const TAddressing& at) {
    AddLog(QStringLiteral("ORVNET Network Manager: Get KRO Params"));
    MeshKRO.ShowErrors = true;
    SetKRORequest(at.C, 0x00, 0x08, QByteArray(1, '\0'));
    MeshKRO.ShowStatus = true;
    if (!SendKRORequest())
        throw ENetworkError(NetFail::KROError);
    // Without this check an empty answer would read as 0 through Data and be sent back as if it
    // were a setting.
    RequireKROData(1);
    const uint8_t P = Data(0);
    TKROParams& params = CurrentProject->ORVNETMap.KROParams;
    // The two lowest bits are a number, the next two are flags: P = 0x0D gives value 1 with both
    // IndicateLED and LongTimeslot set.
    params.KROValue = P & 3;
    params.IndicateLED = P & 4;
    params.LongTimeslot = P & 8;
    SetKRORequest(at.C, 0x00, 0x08, QByteArray(1, char(P)));
    MeshKRO.ShowStatus = true;
    if (!SendKRORequest())
        throw ENetworkError(NetFail::KROError);
    NetworkHost().ShowNetworkProperties();
    CurrentProject->FKROValue = params.KROValue;
}

void Discovery(const TAddressing& at, bool& running) {
    Host& host = NetworkHost();
    const TORVNETMap& map = CurrentProject->ORVNETMap;
    MeshKRO.LogPackets = LoggingOn();
    AddLog(QStringLiteral("ORVNET Network Manager: Run Discovery"));
    // Stays true if an exception leaves this function, which is how ReportBatchFailure knows that
    // the discovery was cut short.
    running = true;
    host.SetStepState(1, 151, QStringLiteral("Discovery"), true);
    host.SetProgressText(Host::ptBargraf, QStringLiteral("Processing"));
    MeshKRO.ShowErrors = true;
    SetKRORequest(at.C, 0x00, 0x07, QByteArray() + char(map.TXPower) + char(map.MaxZone));
    MeshKRO.ShowStatus = true;
    if (!SendKRORequest())
        throw ENetworkError(NetFail::KROError);
    host.SetProgressPosition(0, 0, 100);
    host.SetStepState(1, 151,
                      QStringLiteral("Discovery (Discovered Nodes: ") + QString::number(Data(0)) +
                          QStringLiteral(")"),
                      true);
    host.SetProgressText(Host::ptBargraf, QStringLiteral("Loading data"));
    // Reloads the network before the second operation uses it. The caption first shows the count
    // from the response and afterwards the one found by loading.
    LoadNetworkData(false, false);
    host.SetStepState(1, 68,
                      QStringLiteral("Discovery (Discovered Nodes: ") +
                          QString::number(MeshKRO.DiscoveredCount) + QStringLiteral(")"));
    running = false;
}

void RefreshViews() {
    Host& host = NetworkHost();
    // Set before the table is filled and the map drawn, so that both work with the current value.
    MeshKRO.NetworkRM4x = MeshKRO.CoordinatorRM4x;
    host.CollapseNodeInfoRow();
    host.FillTable();
    ShowNetworkStatistics(false);
    host.DrawNetwork();
}

void ReportBatchFailure(const QString& failure, const TAddressing& at, bool discoveryRunning) {
    if (failure == QLatin1String(NetFail::CoordinatorError))
        InfoShow(0, mtError, QStringLiteral("Coordinator disconnected."), cbClose, 380, 2);
    else if (failure == QLatin1String(NetFail::CoordinatorSPIError))
        InfoShow(0, mtError, QStringLiteral("SPI communication error."), cbClose, 380, 2);
    else if (failure == QLatin1String(NetFail::KROError)) {
        // Only an abort during discovery in the plain network resets the module. Other request
        // errors are passed on without a message from here.
        if (MeshKRO.Abort.load() && !at.Nested() && discoveryRunning)
            NetworkDevice().ResetModule();
    }
}

} // namespace

TBatchCounts LastBatchCounts() {
    return Counts;
}

// Positions 3 and 7 stay false. These positions differ from the tags of PerformPopupMenuClick: FRC
// is position 4 here but tag 3 there. Without a project the whole array is false.
std::array<bool, 9> PerformPopupMenuChecks() {
    std::array<bool, 9> checks{};
    if (!CurrentProject)
        return checks;
    const TUpdateMap& u = CurrentProject->ORVNETMap.UpdateMap;
    checks[0] = u.Discovery;
    checks[1] = u.OS;
    checks[2] = u.Enumeration;
    checks[4] = u.FRC;
    checks[5] = u.AckBroadcastBits;
    checks[6] = u.AckBroadcastByte;
    checks[8] = u.FRCReadTemp;
    return checks;
}

void PerformPopupMenuClick(int tag, bool checked) {
    if (!CurrentProject)
        return;
    TUpdateMap& u = CurrentProject->ORVNETMap.UpdateMap;
    // The order is that of tags 1 to 6 and must stay in step with them.
    bool* group[] = {&u.OS, &u.Enumeration, &u.FRC, &u.AckBroadcastBits, &u.AckBroadcastByte, &u.FRCReadTemp};
    if (tag == 0)
        u.Discovery = checked;
    else if (tag >= 1 && tag <= 6) {
        // The second operations exclude each other: the group is cleared before the chosen flag is
        // set, and unchecking one leaves none selected. Discovery is independent of them.
        for (bool* flag : group)
            *flag = false;
        *group[tag - 1] = checked;
    }
    CurrentProject->Modifi();
}

// Builds the packet text from the terminal fields. On failure packetText is left alone; badFrom
// and badLength mark the faulty piece if the typed data was at fault, and stay at -1 and 0 if the
// conversion or the header failed.
bool RebuildKROPacketText(TTerminalFields& fields, const TTerminal& terminal, QString& packetText,
                          int& badFrom, int& badLength) {
    badFrom = -1;
    badLength = 0;
    const QString typed = fields.ComboBoxTermSend.Text;
    QString data = typed;
    uint8_t check = 0;
    if (!ParseDataText(data, terminal.EditDataKRO, check)) {
        // After a failed parse, data holds the piece that was rejected, so its place is looked up
        // in the text as typed.
        badFrom = int(typed.indexOf(data));
        badLength = int(data.size());
        return false;
    }
    // Written back before the decimal conversion, so the field keeps the notation the user works
    // in while the packet gets hexadecimal.
    fields.ComboBoxTermSend.Text = data;
    if (terminal.EditDataKRO == vDEC && !ConvertDecHex(0, data))
        return false;
    QString header;
    if (!GetKROHeaderText(0, header, fields, terminal))
        return false;
    packetText = header + data;
    return true;
}

// Returns true only if the operation ran through. An abort noticed between two nodes counts as
// that too, since the walk then ends without an exception.
bool ActionNetworkPerformExecute(TBatchInput& input) {
    if (!CurrentProject)
        return false;
    Host& host = NetworkHost();
    host.FocusNetworkPager();
    const TUpdateMap& u = CurrentProject->ORVNETMap.UpdateMap;
    const bool frcKind = u.FRC || u.AckBroadcastBits || u.AckBroadcastByte || u.FRCReadTemp;
    if (!u.Discovery && !u.OS && !u.Enumeration && !frcKind) {
        InfoShow(0, mtInformation, QStringLiteral("No selected operations."), cbOK, 300, 3);
        return false;
    }
    const bool selectFRC = CurrentProject->ORVNETMap.SelectFRC;
    // An invalid terminal text stops the batch before anything is sent: an older packet must not go
    // out in its place. The window selects the bad piece.
    if ((u.FRC || u.AckBroadcastBits || u.AckBroadcastByte) && input.Fields &&
        !RebuildKROPacketText(*input.Fields, CurrentProject->Terminal, input.KROPacketText, input.BadFrom,
                              input.BadLength)) {
        InfoShow(0, mtError, QStringLiteral("Incorrect terminal data."), cbClose, 300, 2);
        return false;
    }
    if (u.FRC && selectFRC && input.KROPacketText.size() < 117) {
        InfoShow(0, mtError,
                 QStringLiteral(
                     "Selective FRC is active but PDATA in the Terminal window does not contain minimum "
                     "number of 32 bytes."),
                 cbClose, 300, 2);
        return false;
    }
    TAddressing at;
    at.Text = host.CoordinatorAddressText();
    at.C = uint16_t(at.Text.toUInt());
    bool discoveryRunning = false;
    TNetworkOperation op;
    op.Action = QStringLiteral("ActionNetworkPerform");
    op.RequireFRC = frcKind;
    op.OwnsProgress = true;
    op.RuntimeError = 1;
    // Cleared before the run, so that counts of an earlier batch cannot be taken for this one's.
    Counts = {};
    bool completed = false;
    const bool ok = RunNetworkOperation(op, [&] {
        try {
            ReadKROParameters(at);
            if ((u.AckBroadcastByte || u.FRCReadTemp) && selectFRC) {
                // With one byte per node the selection has an upper limit that depends on the
                // version: 63 selected nodes pass from 0x300 on but are refused below it.
                const int limit = ProjectVersion() >= 0x300 ? 63 : 62;
                const int count = int(MeshKRO.Selected.size());
                if (count > limit) {
                    InfoShow(
                        0, mtError,
                        QStringLiteral("The maximum allowed number of selected nodes for 1 byte FRC is ") +
                            QString::number(limit) + QStringLiteral(" but ") + QString::number(count) +
                            QStringLiteral(" nodes are selected.\rPlease reduce your selection of nodes."),
                        cbClose, 300, 2);
                    throw ENetworkError(NetFail::RangeSelTemp);
                }
            }
            host.ShowUpdateMap(u.Enumeration || u.AckBroadcastBits || u.AckBroadcastByte);
            if (u.Discovery)
                Discovery(at, discoveryRunning);
            // An abort during discovery must keep the second operation from starting. If several
            // flags are set, the order of the tests below decides which one runs.
            if (!MeshKRO.Abort.load()) {
                if (u.OS)
                    PollNodes(at);
                else if (u.Enumeration)
                    Enumerate(at);
                else if (u.FRCReadTemp)
                    BatchFRCReadTemperature(at.C);
                else if (u.AckBroadcastBits || u.AckBroadcastByte)
                    BatchAckBroadcast(at.C, u.AckBroadcastByte, input.KROPacketText);
                else if (u.FRC)
                    BatchTerminalFRC(at.C, input.KROPacketText);
            }
            if (MeshKRO.Abort.load()) {
                host.CloseProgress();
                RefreshViews();
            } else {
                RefreshViews();
                FinishInDialogPolled();
            }
            // Reached only without an exception; the result of RunNetworkOperation is combined
            // with it at the end.
            completed = true;
        } catch (const ENetworkError& e) {
            ReportBatchFailure(e.Text(), at, discoveryRunning);
            // An abort that ended a request or a walk: the table and the map show what was read
            // up to it, as after an abort between nodes.
            if (MeshKRO.Abort.load()) {
                host.CloseProgress();
                RefreshViews();
            }
            // These were reported where they were raised, or need no message.
            const QString t = e.Text();
            if (t == QLatin1String(NetFail::CoordinatorError) ||
                t == QLatin1String(NetFail::CoordinatorSPIError) || t == QLatin1String(NetFail::DataError) ||
                t == QLatin1String(NetFail::RangeSelFRC) || t == QLatin1String(NetFail::RangeSelTemp))
                throw ENetworkError(NetFail::KROBreak);
            throw;
        }
    });
    // Reset after success and failure alike, so that the FRC requirement does not carry over to
    // the next operation.
    MeshKRO.RequireFRC = false;
    return ok && completed;
}

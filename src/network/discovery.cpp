/*
 * Runs the coordinator's discovery, reloads the network map and enumerates single nodes, each as
 * the body of one RunNetworkOperation call. Requests are built into the shared MeshKRO.Packet,
 * sent, and their answers read back from the same buffer, so an answer has to be used or copied
 * before the next request. Failures leave the bodies as ENetworkError. Discovery and map update
 * finish through LoadNetworkData, while enumeration fills one node's record step by step through
 * TEnumeration.
 */
#include "network/discovery.h"

#include "common/protocolconstants.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/nodeaddressing.h"
#include "network/noderecord.h"
#include "state/project.h"
#include "state/setupide.h"

namespace {

constexpr int ImageDone = 68;

// Counts the bits of nodes 1 to MeshMaxNode, where node a is bit a % 8 of byte a / 8: node 10 is
// bit 2 of byte 1. Address 0 is left out, and a map that is too short simply ends the count.
int BitCount(const QByteArray& map) {
    int n = 0;
    for (int a = 1; a <= MeshMaxNode && a / 8 < map.size(); ++a)
        n += (uint8_t(map[a / 8]) >> (a % 8)) & 1;
    return n;
}

// Asks the coordinator for its number of bonded nodes and then for its bonded map, and throws when
// the two disagree. The number is saved before the second request because that request overwrites
// the packet.
void CheckBondedCount() {
    SetCoordinatorRequest(0, 0x00);
    SendExpectOk();
    RequireKROData(1);
    const int reported = uint8_t(KROResponseData()[0]);
    SetCoordinatorRequest(0, 0x02);
    SendExpectOk();
    RequireKROData(30);
    if (BitCount(KROResponseData().left(30)) != reported)
        throw ENetworkError(NetFail::DataConsistent);
}

// Enumeration works on a copy of the node's record and stores it back after every change, so what
// was read before a failure stays in the model (and a model the user cleared meanwhile stays clear).
class TEnumeration {
public:
    explicit TEnumeration(int target) : T(target), W(uint8_t(target)) {}
    void Run();

private:
    void Store() { W.Store(); }
    bool Request(uint8_t pnum, uint8_t pcmd) {
        SetDeviceRequest(T, pnum, pcmd);
        MeshKRO.ShowStatus = false;
        return SendKRORequest();
    }
    // The State test is needed besides the result: with ShowErrors off, SendKRORequest returns
    // true even for an answer that carries an error code.
    void RequestOk(uint8_t pnum, uint8_t pcmd) {
        if (!Request(pnum, pcmd) || MeshKRO.State != ERRNO)
            throw ENetworkError(NetFail::KROError);
    }
    static bool Unreachable() { return MeshKRO.State == ERRKRO_NADR || MeshKRO.State == ERRKRO_NORESPONSE; }
    void OSRead();
    void Prebonded();
    QList<int> Enumerate();
    void TRConfiguration();
    void UserPeripherals(const QList<int>& numbers);

    const int T;
    int UserCount = 0;
    TWorkingNode W;
    TMeshNode& N = W.N;
    bool V3 = ProjectProtocol() >= 0x300;
};

// A failed OS read does not end the enumeration by itself. MarkOSReadFailed notes the state in the
// record, and only a record that is then not Accessible stops the run, after it has been stored.
void TEnumeration::OSRead() {
    const bool ok = Request(2, 0x00) && MeshKRO.State == ERRNO;
    if (ok && ApplyOSRead(N)) {
        Store();
        return;
    }
    if (ok)
        MeshKRO.State = ERRKRO; // a response too short for the OS values
    MarkOSReadFailed(N, MeshKRO.State);
    Store();
    if (!N.Accessible)
        throw ENetworkError(NetFail::KROError);
}

void TEnumeration::Prebonded() {
    if (!N.Accessible)
        return;
    const bool forwarded = !AtMainCoordinator() && T != 0;
    // Bit 7 of Value decides whether there is anything to ask for. When it is clear and the
    // request is not forwarded, the empty list counts as a current result without any traffic. A
    // forwarded request is sent whatever the bit says.
    if (!(N.Value & 0x80) && !forwarded) {
        N.RemoteBonds.clear();
        N.StatePrebond = vsLast;
        Store();
        return;
    }
    // A refusal of the forwarded request shows no message box. Run switches the messages on again
    // once this step returns.
    if (forwarded)
        MeshKRO.ShowErrors = false;
    const bool ok = Request(1, 0x02) && MeshKRO.State == ERRNO;
    if (ok) {
        N.RemoteBonds = PrebondedRecords(KROResponseData(), V3);
        N.StatePrebond = vsLast;
        Store();
        return;
    }
    // The earlier bonds stay in the record but no longer count as coming from the last read.
    if (N.StatePrebond == vsLast)
        N.StatePrebond = vsEarlier;
    Store();
    // Only a missing node or a missing answer ends the enumeration here; after other errors the
    // remaining steps still run.
    if (Unreachable())
        throw ENetworkError(NetFail::KROError);
}

// Reads the node's protocol version, hardware profile and flags, and returns the peripheral
// numbers it announces. Values are low byte first, so bytes 0x01, 0x03 give version 0x0301. Data
// byte 2 goes to UserCount, which decides whether Run calls UserPeripherals; the counts in the
// record restart at 0 and are built up from the records found there.
QList<int> TEnumeration::Enumerate() {
    RequestOk(0xFF, 0x3F);
    RequireKROData(12);
    const QByteArray d = KROResponseData();
    auto byte = [&d](int i) { return uint8_t(d[i]); };
    N.KROVersion = uint16_t(byte(0) | byte(1) << 8);
    N.UserPeripherals = N.StdPeripherals = 0;
    N.HWPID = uint16_t(byte(7) | byte(8) << 8);
    N.HWPIDVersion = uint16_t(byte(9) | byte(10) << 8);
    N.EnumFlags = byte(11);
    QList<int> numbers;
    // From data byte 12 on, bit i announces peripheral 32 + i: bit 1 of byte 13 is i = 9, so
    // number 41. A shorter answer ends the list early. Older protocols return an empty list, and
    // UserPeripherals then walks fixed blocks instead.
    if (V3)
        for (int i = 0; i < 96 && 12 + i / 8 < d.size(); ++i)
            if ((byte(12 + i / 8) >> (i % 8)) & 1)
                numbers.append(32 + i);
    N.StateEnumeration = vsLast;
    N.Accessible = true;
    N.StateAccessible = vsLast;
    Store();
    UserCount = byte(2);
    return numbers;
}

void TEnumeration::TRConfiguration() {
    RequestOk(2, 0x02);
    // Protocols before 1.01 answer the 32 configuration bytes alone and unmasked.
    const bool masked = (N.KROVersion & 0xFF7F) >= 0x101;
    // The comparison above ignores bit 7 of the version's low byte, so 0x0180 counts as 0x0100 and
    // is read unmasked with 32 bytes.
    RequireKROData(masked ? 34 : 32);
    const QByteArray d = KROResponseData();
    for (int i = 0; i < 32; ++i)
        N.TRConfig[size_t(i)] = uint8_t(d[i]) ^ (masked ? ProtocolConstants::ConfigurationReadMask : 0);
    if (masked) {
        // The two bytes after the masked 32 are stored as they come, in slots 39 and 43; an
        // unmasked answer leaves those slots as they were.
        N.TRConfig[32 + 7] = uint8_t(d[32]);
        N.TRConfig[32 + 11] = uint8_t(d[33]);
    }
    N.StatePeripherals = vsLast;
    Store();
}

// Peripheral records of one response: [extended type, type, parameter 1, parameter 2] from number
// `first` on; a record whose type is 0 is no peripheral. Returns how many were added.
QList<uint8_t> AddRecords(TMeshNode& n, int first) {
    const QByteArray d = KROResponseData();
    QList<uint8_t> added;
    // An incomplete record at the end is dropped, and numbers stop at 255 because they are kept in
    // one byte. The node's Peripherals must already hold a map, which Run provides before the
    // first call.
    for (int j = 0; 4 * j + 3 < d.size() && first + j < 256; ++j) {
        const OrvNetMap::TPeripheral p = PeripheralEntry(d, j, uint8_t(first + j));
        if (p.PerType == 0)
            continue;
        n.Peripherals->insert(p.Number, p);
        added.append(p.Number);
    }
    return added;
}

// Tells whether another block may follow. A block holds 14 records of 4 bytes, so behind the 8
// bytes before the data at HeaderOffset 2 a full answer is 64 long; a shorter one ends the walk.
// With ProjectVersionID 0, a length of 58 is enough.
bool FullBlock() {
    return MeshKRO.Length >= 58 && (ProjectVersionID() == 0 || MeshKRO.Length >= 64);
}

// The order of steps matters. Enumerate comes before TRConfiguration, which picks its format by
// the protocol version just read, and before the peripheral blocks, whose second part needs
// UserCount and the announced numbers.
void TEnumeration::Run() {
    OSRead();
    Prebonded();
    // Prebonded may have switched this off. The block loops below test only the result of Request,
    // and that is false for an error code only while errors are shown.
    MeshKRO.ShowErrors = true;
    CheckAbort();
    const QList<int> numbers = Enumerate();
    CheckAbort();
    TRConfiguration();
    // The old peripherals are dropped only now, so a failure in the steps above leaves them in the
    // record.
    N.Peripherals = OrvNetMap::TPeripherals();
    Store();
    // Blocks start at 0, 14 and 28, so the last one reaches number 41. Nothing is counted here;
    // numbers from 32 on are counted in UserPeripherals, which reads them again.
    for (int b = 0; b < 3; ++b) {
        CheckAbort();
        if (!Request(0xFF, uint8_t(14 * b)))
            throw ENetworkError(NetFail::KROError);
        AddRecords(N, 14 * b);
        N.StatePeripherals = vsLast;
        Store();
        if (!FullBlock())
            break;
    }
    if (UserCount > 0)
        UserPeripherals(numbers);
    CheckAbort();
}

void TEnumeration::UserPeripherals(const QList<int>& numbers) {
    auto count = [this](int number) {
        if (IsStandardPeripheral(uint8_t(number)))
            ++N.StdPeripherals;
        else
            ++N.UserPeripherals;
    };
    if (!V3) {
        // Six blocks from 32, 46 and so on up to 102 cover the numbers 32 to 115.
        for (int b = 0; b < 6; ++b) {
            CheckAbort();
            if (!Request(0xFF, uint8_t(32 + 14 * b)))
                throw ENetworkError(NetFail::KROError);
            for (uint8_t number : AddRecords(N, 32 + 14 * b))
                count(number);
            Store();
            if (!FullBlock())
                break;
        }
        return;
    }
    int k = 0;
    // k moves one place for each record described, so the next request starts at the first
    // announced number still open. With 32, 33 and 40 announced, an answer from 32 that describes
    // all three moves k to 3 and ends the loop.
    while (k < numbers.size()) {
        CheckAbort();
        const int first = numbers[k];
        if (!Request(0xFF, uint8_t(first)))
            throw ENetworkError(NetFail::KROError);
        // This has to be a copy: the sensor request inside the loop overwrites MeshKRO.Packet
        // while later records are still to be read.
        const QByteArray d = KROResponseData();
        const int before = k;
        for (int j = 0; 4 * j + 3 < d.size() && first + j < 256; ++j) {
            if (d[4 * j + 1] == 0)
                continue;
            const int number = first + j;
            OrvNetMap::TPeripheral p = PeripheralEntry(d, j, uint8_t(number));
            if (IsStandardPeripheral(uint8_t(number))) {
                ++N.StdPeripherals;
                if (ProjectProtocol() >= 0x301) {
                    SetDeviceRequest(T, uint8_t(number), 0x3E);
                    if (MeshKRO.HeaderOffset != 2) {
                        // The sensor data request carries the hardware profile id in every form.
                        MeshKRO.Packet[MeshKRO.Length] = 0xFF;
                        MeshKRO.Packet[MeshKRO.Length + 1] = 0xFF;
                        MeshKRO.Length = uint8_t(MeshKRO.Length + 2);
                    }
                    MeshKRO.ShowStatus = false;
                    // A failed sensor read does not end the enumeration. The peripheral is stored
                    // without data and SensorExpected records that the reading is still wanting.
                    if (SendKRORequest() && MeshKRO.State == ERRNO) {
                        p.Data = QByteArray(reinterpret_cast<const char*>(MeshKRO.Packet) + 8,
                                            std::max(0, int(MeshKRO.Length) - 8));
                        N.SensorExpected = false;
                    } else {
                        N.SensorExpected = true;
                    }
                }
            } else {
                ++N.UserPeripherals;
            }
            N.Peripherals->insert(p.Number, p);
            ++k;
        }
        Store();
        if (k == before)
            ++k; // a number the node did not describe; the next one is asked
    }
}

} // namespace

bool RunDiscovery() {
    TNetworkOperation op;
    op.Action = QStringLiteral("ActionDiscovery");
    op.RuntimeError = 3;
    op.OwnsProgress = true;
    op.AbortReset = true;
    return RunNetworkOperation(op, [] {
        TNetworkHost& host = NetworkHost();
        SetRequestFlags(true, true);
        // Runs before the discovery command, so a coordinator with inconsistent bonding data is
        // refused before anything is started on it.
        CheckBondedCount();
        const TORVNETMap& s = CurrentProject->ORVNETMap;
        LogOperation(
            QStringLiteral("Run Discovery - Power: %1, Max. Node adress: %2").arg(s.TXPower).arg(s.MaxZone));
        host.ShowDiscovery();
        SetCoordinatorRequest(0, 0x07, QByteArray() + char(s.TXPower) + char(s.MaxZone));
        SendExpectOk();
        RequireKROData(1);
        host.StopProgressBar();
        host.SetStepState(
            1, ImageDone,
            QStringLiteral("Discovery (Discovered Nodes: %1)").arg(uint8_t(KROResponseData()[0])), false);
        // An abort during the discovery skips the reload and the closing dialog step without
        // raising an error.
        if (MeshKRO.Abort.load())
            return;
        host.SetProgressText(TNetworkHost::ptBargraf, QStringLiteral("Loading data"));
        LoadNetworkData(false, true);
        FinishInDialog();
    });
}

bool UpdateNetworkMap() {
    TNetworkOperation op;
    op.Action = QStringLiteral("ActionNetworkUpdate");
    op.FocusPager = true;
    op.RuntimeError = 2;
    return RunNetworkOperation(op, [] {
        LoadNetworkData(true, false);
        LogOperation(QStringLiteral("Update map - Zones: %1, Bonded Nodes: %2, Discovered Nodes: %3")
                         .arg(MeshKRO.Zones.size() - 1)
                         .arg(MeshKRO.BondedCount)
                         .arg(MeshKRO.DiscoveredCount));
    });
}

bool EnumerateNode() {
    TNetworkOperation op;
    op.OnlyAtCoordinator = true;
    op.OwnsProgress = true;
    return RunNetworkOperation(op, [] {
        const int t = MeshKRO.NodeAddress;
        // The range is tested before the cast, since 256 would otherwise turn into 0 and pass as
        // the coordinator's address.
        if (t < 0 || t > 0xFF || !MeshKRO.Nodes.contains(uint8_t(t)))
            throw ENetworkError(NetFail::KROBreak);
        TNetworkHost& host = NetworkHost();
        host.ShowEnumeration();
        LogOperation(QStringLiteral("Enumerate"));
        MeshKRO.ShowErrors = true;
        // Each step stores its own answers, so when Run throws, the lines below are skipped but
        // the record keeps what was read.
        TEnumeration(t).Run();
        host.CloseProgress();
        host.SelectNode(t);
        ShowNetworkStatistics(false);
        host.DrawNetwork();
    });
}

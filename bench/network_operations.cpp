// Runs discovery and a whole-network backup of 239 simulated nodes on the virtual clock, with a
// latency model per USB transfer and per network packet, and prints each operation's time beside
// the floor the model sets: the simulator's own latency (confirmations, responses), where a node's
// response comes earlier than the response wait the protocol fixes after its confirmation (from
// hops, timeslot and request length) that wait instead, plus the 10 ms status poll each awaited
// packet is built from; the operations fix no pauses of their own here. USB transfer latency runs
// inside those waits.
#include "device/kroexchange.h"
#include "device/myusbdevice.h"
#include "network/discovery.h"
#include "network/meshkro.h"
#include "network/networkbackup.h"
#include "platform/clock.h"
#include "sim/simbus.h"
#include "sim/simcoordinator.h"
#include "sim/simmesh.h"
#include "sim/simmeshservices.h"
#include "sim/simnetworkdevice.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct TRun {
    int Requests = 0;
    int NodeRequests = 0; // requests whose answer comes as a confirmation and a response
    int64_t ElapsedMs = 0, LatencyMs = 0, FixedWaitMs = 0;
    double WallMs = 0;
    bool Ok = false;
};

// What the network took for one request, as the latency model drew it.
struct TAnswered {
    int Nadr = 0, Length = 0, ConfirmMs = 0, ResponseMs = 0;
    uint8_t Hops = 0, Timeslot = 0, HopsResponse = 0;
};
std::vector<TAnswered> Answered;

template <typename Operation>
TRun Measure(SimCoordinator& coordinator, SimNetworkDevice& device, Operation operation) {
    TRun r;
    const size_t requests0 = coordinator.Requests().size();
    Answered.clear();
    const int64_t latency0 = coordinator.LatencyMsTotal();
    const int64_t t0 = Clock().NowMs();
    const auto wall0 = std::chrono::steady_clock::now();
    r.Ok = operation();
    r.WallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    r.ElapsedMs = Clock().NowMs() - t0;
    r.LatencyMs = coordinator.LatencyMsTotal() - latency0;
    const auto all = coordinator.Requests();
    for (size_t i = requests0; i < all.size(); ++i) {
        ++r.Requests;
        const int nadr = uint8_t(all[i][0]) | uint8_t(all[i][1]) << 8;
        r.NodeRequests += nadr != 0 ? 1 : 0;
    }
    (void)device;
    for (const TAnswered& a : Answered) {
        if (a.Nadr == 0 || a.Nadr == 0xFF)
            continue;
        const TKROWaitParams p{0x302, MeshKRO.RFMode, MeshKRO.CoordinatorRM4x, a.Length};
        const int wait = KROResponseWait(p, a.Hops, a.Timeslot, a.HopsResponse);
        r.FixedWaitMs += std::max(0, wait - a.ResponseMs);
    }
    return r;
}

void Print(const char* name, const TRun& r) {
    // One poll per awaited packet: the response, and for node requests their confirmation too.
    const int64_t polls = 10LL * (r.Requests + r.NodeRequests);
    const int64_t floorMs = r.LatencyMs + r.FixedWaitMs + polls;
    std::printf("%-16s %s\n", name, r.Ok ? "done" : "FAILED");
    std::printf("  requests       %8d (%d to nodes)\n", r.Requests, r.NodeRequests);
    std::printf("  time           %8lld ms (simulated)\n", static_cast<long long>(r.ElapsedMs));
    std::printf("  floor          %8lld ms (network latency %lld + fixed response waits beyond it %lld + "
                "status polls %lld)\n",
                static_cast<long long>(floorMs), static_cast<long long>(r.LatencyMs),
                static_cast<long long>(r.FixedWaitMs), static_cast<long long>(polls));
    std::printf("  time / floor   %8.3f\n", floorMs > 0 ? double(r.ElapsedMs) / double(floorMs) : 0.0);
    // Against the network's latency alone, the protocol's fixed waits make the difference: the
    // response waits computed from hops and time slots, and the 10 ms status polls.
    std::printf("  time / physical floor (network latency alone) %8.3f: fixed response waits %lld ms, "
                "status polls %lld ms, own time %lld ms\n",
                r.LatencyMs > 0 ? double(r.ElapsedMs) / double(r.LatencyMs) : 0.0,
                static_cast<long long>(r.FixedWaitMs), static_cast<long long>(polls),
                static_cast<long long>(r.ElapsedMs - floorMs));
    std::printf("  host CPU time  %8.1f ms (wall)\n", r.WallMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int responseMin = argc > 1 ? std::atoi(argv[1]) : 20;
    const int responseMax = argc > 2 ? std::atoi(argv[2]) : 60;
    const int usbMin = argc > 3 ? std::atoi(argv[3]) : 1;
    const int usbMax = argc > 4 ? std::atoi(argv[4]) : 3;

    TVirtualClock virtualClock;
    TScopedClock scoped(virtualClock);
    SimBus bus;
    bus.InstallAsFactory();
    SimProgrammer& programmer = bus.AddProgrammer();
    SimCoordinator coordinator(programmer.Module());
    SimMesh mesh;
    SimMeshServices services(mesh);
    mesh.AttachTo(coordinator);
    mesh.SetServices(&services);
    // 239 nodes, 48 per zone, each zone hanging from the one before.
    for (int a = 1; a <= MeshMaxNode; ++a) {
        mesh.Bond(uint8_t(a), 0x81000000u + uint32_t(a));
        const int zone = (a - 1) / 48;
        mesh.Link(uint8_t(zone == 0 ? 0 : a - 48), uint8_t(a));
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> response(responseMin, responseMax);
    mesh.SetFault([&](const QByteArray& request, SimCoordinator::Answer& a) {
        a.ResponseMs = response(random);
        a.ConfirmMs = response(random) / 2;
        Answered.push_back({uint8_t(request[0]) | uint8_t(request[1]) << 8, int(request.size()), a.ConfirmMs,
                            a.ResponseMs, a.Hops, a.Timeslot, a.HopsResponse});
        return true;
    });

    CreateCurrentProject();
    CurrentProject->Terminal.KROVersion = 0x302;
    CurrentProject->Terminal.KROVersionID = 2;
    CurrentProject->ORVNETMap.TXPower = 7;
    CurrentProject->ORVNETMap.MaxZone = 239;
    SetupIDE.KRO.Version = TKRO::KnownVersions();
    SetupIDE.LoadHWDefinition();

    TmyUSBDevice device;
    device.SetDevice(TThreadDevice{programmer.Key(), programmer.GetIdentity().DType, 0x0312, false});
    if (device.ReOpen() != USB_OK) {
        std::fprintf(stderr, "cannot open the simulated programmer\n");
        return 1;
    }
    programmer.SetLatency(usbMin, usbMax);
    SimNetworkDevice networkDevice(device);
    SetNetworkDevice(&networkDevice);

    std::printf("latency model    network %d..%d ms per response, USB %d..%d ms per transfer\n", responseMin,
                responseMax, usbMin, usbMax);
    const TRun discovery = Measure(coordinator, networkDevice, [] { return RunDiscovery(); });
    Print("discovery", discovery);
    std::printf("  network        %d bonded, %d discovered, %d zones\n", MeshKRO.BondedCount,
                MeshKRO.DiscoveredCount, int(MeshKRO.Zones.size()) - 1);
    const TRun backup = Measure(coordinator, networkDevice, [] { return BackupNetwork(); });
    Print("network backup", backup);
    // The backup's least: per node the OS read, the enumeration and its two blocks; the coordinator
    // the same with its six blocks; and the coordinator check's two requests.
    const int least = 2 + 239 * 4 + 2 + 6;
    std::printf("  entries        %8zu (least requests %d)\n", CurrentProject->BackupData.size(), least);
    const bool ok = discovery.Ok && backup.Ok && MeshKRO.DiscoveredCount == 239 &&
                    CurrentProject->BackupData.size() == 240 && backup.Requests == least;
    SetNetworkDevice(nullptr);
    device.Close();
    FreeCurrentProject();
    return ok ? 0 : 1;
}

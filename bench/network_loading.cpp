// Loads a network of 239 nodes from the simulated coordinator (coordinator check, then the whole
// network memory) on the virtual clock, with a latency model per USB transfer and per coordinator
// response, and prints the time it took beside the floor the model sets: the simulator's own
// response latency sum plus the 10 ms status poll each response wait is built from (USB transfer
// latency runs inside those waits); and the number of requests beside the least the loading steps
// need.
#include "device/myusbdevice.h"
#include "network/coordinatorcheck.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkloading.h"
#include "platform/clock.h"
#include "sim/simbus.h"
#include "sim/simcoordinator.h"
#include "sim/simmesh.h"
#include "sim/simnetworkdevice.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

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
    mesh.AttachTo(coordinator);
    // 239 nodes, 48 per zone, each zone hanging from the one before.
    for (int a = 1; a <= MeshMaxNode; ++a) {
        mesh.Bond(uint8_t(a), 0x81000000u + uint32_t(a));
        const int zone = (a - 1) / 48;
        mesh.Link(uint8_t(zone == 0 ? 0 : a - 48), uint8_t(a));
    }
    mesh.Discover();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> response(responseMin, responseMax);
    mesh.SetFault([&](const QByteArray&, SimCoordinator::Answer& a) {
        a.ResponseMs = response(random);
        return true;
    });

    CreateCurrentProject();
    CurrentProject->Terminal.KROVersion = 0x302;
    CurrentProject->Terminal.KROVersionID = 2;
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

    const auto wall0 = std::chrono::steady_clock::now();
    const int64_t t0 = Clock().NowMs();
    const int64_t latency0 = coordinator.LatencyMsTotal();
    const int64_t usb0 = programmer.LatencyMsTotal();
    const bool checked = CheckCoordinator();
    const int checkRequests = networkDevice.Requests();
    bool loaded = false;
    if (checked) {
        try {
            LoadNetworkData(false, false);
            loaded = MeshKRO.Loaded;
        } catch (const ENetworkError& e) {
            std::fprintf(stderr, "loading failed: %s\n", e.what());
        }
    }
    const int64_t elapsed = Clock().NowMs() - t0;
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    const int requests = networkDevice.Requests();
    const int64_t latency = coordinator.LatencyMsTotal() - latency0;
    const int64_t usb = programmer.LatencyMsTotal() - usb0;
    const int64_t polls = 10LL * requests;
    const int64_t floorMs = latency + polls;

    // Least the steps need: address information, bonded and discovered maps, three memory reads per
    // used block of 48 addresses, the coordinator's OS read; and the check's two requests.
    int blocks = 0;
    for (bool used : MeshKRO.BlockUsed)
        blocks += used ? 1 : 0;
    const int least = 2 + 3 + 3 * blocks + 1;

    std::printf("latency model    coordinator %d..%d ms per response, USB %d..%d ms per transfer\n",
                responseMin, responseMax, usbMin, usbMax);
    std::printf("network          %d bonded, %d discovered, %d zones: %s\n", MeshKRO.BondedCount,
                MeshKRO.DiscoveredCount, int(MeshKRO.Zones.size()) - 1, loaded ? "loaded" : "NOT LOADED");
    std::printf("requests         %8d (check %d, loading %d); least the steps need %d\n", requests,
                checkRequests, requests - checkRequests, least);
    std::printf("loading time     %8lld ms (simulated)\n", static_cast<long long>(elapsed));
    std::printf(
        "floor            %8lld ms (coordinator latency %lld + status polls %lld; USB latency %lld)\n",
        static_cast<long long>(floorMs), static_cast<long long>(latency), static_cast<long long>(polls),
        static_cast<long long>(usb));
    std::printf("time / floor     %8.3f\n", floorMs > 0 ? double(elapsed) / double(floorMs) : 0.0);
    std::printf("host CPU time    %8.1f ms (wall)\n", wallMs);
    SetNetworkDevice(nullptr);
    device.Close();
    FreeCurrentProject();
    return loaded && requests == least ? 0 : 1;
}

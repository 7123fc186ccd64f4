/*
 * Builds the whole simulated stack in a constructor and gives a benchmark the steps around its
 * measured work. Load reads the network, Mark snapshots the running totals before and after the
 * work, and Report prints their difference against the floor. Requests reach the coordinator
 * through the opened device and the simulated bus, and a hook on the mesh draws the answer times.
 * The clock, the current project, SetupIDE and the network device are shared by the whole program,
 * so only one instance should live at a time.
 */
#pragma once

// A simulated coordinator with 239 nodes behind a simulated programmer, on the virtual clock, with a
// latency model per USB transfer and per coordinator response, and the network loaded into the
// model: the common ground of the network operation benchmarks.
#include "device/myusbdevice.h"
#include "network/coordinatorcheck.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkloading.h"
#include "platform/clock.h"
#include "sim/simbus.h"
#include "sim/simcoordinator.h"
#include "sim/simmesh.h"
#include "sim/simmeshupload.h"
#include "sim/simnetworkdevice.h"
#include "state/project.h"
#include "state/setupide.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

// Member order matters, since members are destroyed in reverse: NetworkDevice goes before the
// Device it refers to, and Coordinator before the Bus that supplied its module.
struct TMeshBench {
    TVirtualClock VirtualClock;
    TScopedClock Scoped{VirtualClock};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    std::unique_ptr<SimCoordinator> Coordinator;
    SimMesh Mesh;
    SimMeshUpload Modules{Mesh};
    std::unique_ptr<TmyUSBDevice> Device; // made once the simulated bus stands in for USB
    std::unique_ptr<SimNetworkDevice> NetworkDevice;
    // The fixed seed makes the same sequence of requests draw the same delays in every run.
    std::mt19937 Random{7};
    int ResponseMin = 20, ResponseMax = 60, UsbMin = 1, UsbMax = 3;

    // Arguments are the response minimum and maximum, then the USB minimum and maximum, in ms. A
    // minimum must not exceed its maximum: a lone 80 would leave 80 to 60, which the distribution
    // does not allow.
    TMeshBench(int argc, char** argv) {
        ResponseMin = argc > 1 ? std::atoi(argv[1]) : 20;
        ResponseMax = argc > 2 ? std::atoi(argv[2]) : 60;
        UsbMin = argc > 3 ? std::atoi(argv[3]) : 1;
        UsbMax = argc > 4 ? std::atoi(argv[4]) : 3;
        Bus.InstallAsFactory();
        Programmer = &Bus.AddProgrammer();
        Coordinator = std::make_unique<SimCoordinator>(Programmer->Module());
        Mesh.AttachTo(*Coordinator);
        // 239 nodes, 48 per zone, each zone hanging from the one before.
        for (int a = 1; a <= MeshMaxNode; ++a) {
            Mesh.Bond(uint8_t(a), 0x81000000u + uint32_t(a));
            const int zone = (a - 1) / 48;
            // Nodes 1 to 48 link to the coordinator at 0, and later ones to the node 48 below: 49
            // to 1, 239 to 191. That makes five zones, the last with 47 nodes.
            Mesh.Link(uint8_t(zone == 0 ? 0 : a - 48), uint8_t(a));
        }
        Mesh.Discover();
        // Responses of the nodes and the coordinator vary; an FRC keeps the time its slots take.
        std::uniform_int_distribution<int> response(ResponseMin, ResponseMax);
        Mesh.SetFault([this, response](const QByteArray& request, SimCoordinator::Answer& a) mutable {
            // Reads up to the fourth byte, so requests need at least four. A match keeps the
            // ResponseMs already in the answer.
            const bool frc = uint8_t(request[0]) == 0 && uint8_t(request[2]) == 0x0D &&
                             (uint8_t(request[3]) == 0x00 || uint8_t(request[3]) == 0x02);
            if (!frc)
                a.ResponseMs = response(Random);
            // Half of a fresh draw, so 20 to 60 ms gives confirmations of 10 to 30 ms.
            if (a.Confirm)
                a.ConfirmMs = response(Random) / 2;
            return true;
        });
        CreateCurrentProject();
        CurrentProject->Terminal.KROVersion = 0x302;
        CurrentProject->Terminal.KROVersionID = 2;
        SetupIDE.KRO.Version = TKRO::KnownVersions();
        SetupIDE.LoadHWDefinition();
        Device = std::make_unique<TmyUSBDevice>();
        Device->SetDevice(TThreadDevice{Programmer->Key(), Programmer->GetIdentity().DType, 0x0312, false});
        // A constructor has no result to return, so a failed open ends the program.
        if (Device->ReOpen() != USB_OK) {
            std::fprintf(stderr, "cannot open the simulated programmer\n");
            std::exit(1);
        }
        // Set after the open, so opening the device is not slowed by this latency.
        Programmer->SetLatency(UsbMin, UsbMax);
        NetworkDevice = std::make_unique<SimNetworkDevice>(*Device);
        SetNetworkDevice(NetworkDevice.get());
    }
    // The global pointer is cleared first, while the object it points to still exists; the device
    // is closed while the bus is still there.
    ~TMeshBench() {
        SetNetworkDevice(nullptr);
        Device->Close();
        FreeCurrentProject();
    }
    // False when the coordinator check fails, when loading throws a network error, or when MeshKRO
    // is not marked as loaded afterwards.
    bool Load() {
        if (!CheckCoordinator())
            return false;
        try {
            MeshKRO.ShowErrors = true;
            LoadNetworkData(false, false);
        } catch (const ENetworkError& e) {
            std::fprintf(stderr, "loading failed: %s\n", e.what());
            return false;
        }
        return MeshKRO.Loaded;
    }
    // What one measured run took and what the model sets as its floor.
    struct TMark {
        // Running totals, meaningful only as the difference of two marks.
        int64_t Clock = 0, Latency = 0, Usb = 0;
        int Requests = 0;
    };
    TMark Mark() const {
        return {::Clock().NowMs(), Coordinator->LatencyMsTotal(), Programmer->LatencyMsTotal(),
                NetworkDevice->Requests()};
    }
    // The floor allows 10 ms of polling per request: 100 requests with 4,000 ms latency and 500 ms
    // fixed waits give 5,500 ms, so 6,050 ms elapsed prints 1.100. USB latency is shown but not
    // added.
    static void Report(const char* what, const TMark& a, const TMark& b, int64_t fixedWaits) {
        const int requests = b.Requests - a.Requests;
        const int64_t elapsed = b.Clock - a.Clock, latency = b.Latency - a.Latency, polls = 10LL * requests;
        const int64_t floorMs = latency + polls + fixedWaits;
        std::printf("%s\n", what);
        std::printf("  requests       %8d\n", requests);
        std::printf("  time           %8lld ms (simulated)\n", static_cast<long long>(elapsed));
        std::printf(
            "  floor          %8lld ms (simulator latency %lld + status polls %lld + fixed waits %lld; USB "
            "latency %lld)\n",
            static_cast<long long>(floorMs), static_cast<long long>(latency), static_cast<long long>(polls),
            static_cast<long long>(fixedWaits), static_cast<long long>(b.Usb - a.Usb));
        std::printf("  time / floor   %8.3f\n", floorMs > 0 ? double(elapsed) / double(floorMs) : 0.0);
    }
};

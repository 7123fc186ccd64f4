// Sends 1,000 KRO requests to a node behind a simulated coordinator, on the virtual clock with a
// latency model per USB transfer and per network step, and prints the time they took beside the
// floor: the network's own latency (confirmation), the response wait the protocol fixes after each
// confirmation, and the latency of the frame transfers (request, confirmation and response reads).
#include "device/kroexchange.h"
#include "device/myusbdevice.h"
#include "platform/clock.h"
#include "sim/simbus.h"
#include "sim/simcoordinator.h"
#include "state/project.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::atoi(argv[1]) : 1000;

    TVirtualClock virtualClock;
    TScopedClock scoped(virtualClock);
    SimBus bus;
    bus.InstallAsFactory();
    SimProgrammer& programmer = bus.AddProgrammer();
    SimCoordinator coordinator(programmer.Module());
    std::mt19937 random(7);
    int64_t fixedWaits = 0, confirmations = 0;
    const TKROWaitParams params{0x300, 1, true, 8};
    coordinator.SetScript([&](const QByteArray&) {
        SimCoordinator::Answer a;
        a.ConfirmMs = std::uniform_int_distribution<int>(15, 60)(random);
        a.Hops = uint8_t(std::uniform_int_distribution<int>(0, 4)(random));
        a.HopsResponse = a.Hops;
        a.Timeslot = 8;
        // The node answers within the wait the confirmation announces.
        const int w = KROResponseWait(params, a.Hops, a.Timeslot, a.HopsResponse);
        a.ResponseMs = w / 2;
        a.Data = QByteArray::fromHex("0102");
        fixedWaits += w;
        confirmations += a.ConfirmMs;
        return a;
    });

    CreateCurrentProject();
    CurrentProject->Terminal.KROVersion = 0x300;
    TmyUSBDevice device;
    device.SetDevice(TThreadDevice{programmer.Key(), programmer.GetIdentity().DType, 0x0312, false});
    if (device.ReOpen() != USB_OK) {
        std::fprintf(stderr, "cannot open the simulated programmer\n");
        return 1;
    }
    programmer.SetLatency(1, 3);
    TKROExchange& kro = device.KRO();
    kro.RFMode = 1;
    kro.CoordinatorRM4x = true;

    const auto wall0 = std::chrono::steady_clock::now();
    const int64_t t0 = Clock().NowMs();
    bus.ClearTrace();
    int ok = 0;
    for (int i = 0; i < requests; ++i) {
        const QByteArray request = QByteArray::fromHex("05000603ffff0000");
        std::memcpy(kro.Packet, request.constData(), size_t(request.size()));
        kro.Length = uint8_t(request.size());
        HandleKROCommand(device);
        ok += device.ResultKRO() == KRO_OK;
    }
    const int64_t elapsed = Clock().NowMs() - t0;
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();

    // Frame transfers (everything but the 2-byte status polls) at the model's mean latency.
    int frames = 0, polls = 0;
    for (const SimTransferRecord& r : bus.Trace())
        (r.Written.size() > 2 ? frames : polls)++;
    // The node's response delay lies inside the fixed wait; only the confirmation delay adds to it.
    const int64_t networkConfirm = confirmations;
    const int64_t floor = networkConfirm + fixedWaits + int64_t(frames) * 2;
    std::printf("requests: %d (%d answered)\n", requests, ok);
    std::printf("transfers: %d frames, %d status polls\n", frames, polls);
    std::printf("simulated time: %lld ms\n", static_cast<long long>(elapsed));
    std::printf("floor: %lld ms (confirmations %lld + fixed response waits %lld + frame latency %d)\n",
                static_cast<long long>(floor), static_cast<long long>(networkConfirm),
                static_cast<long long>(fixedWaits), frames * 2);
    std::printf("ratio: %.3f (target <= 1.05)\n", double(elapsed) / double(floor));
    std::printf("wall time: %.0f ms\n", wallMs);
    FreeCurrentProject();
    return ok == requests ? 0 : 1;
}

// Uploads a full RM-4x image (application Flash, internal EEPROM, 16 KB external EEPROM) with
// read-back verification into the simulated module, on the virtual clock with a latency model per
// USB transfer, and prints the time the upload took beside the floor the model sets: the sum of
// the transfer latencies and the module's write time.
#include "device/moduleidentify.h"
#include "device/moduleupload.h"
#include "device/myusbdevice.h"
#include "image/hexdata.h"
#include "platform/clock.h"
#include "rm4ximage.h"
#include "sim/simbus.h"
#include "state/project.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto [latencyMin, latencyMax] = rm4x::LatencyArguments(argc, argv);

    TVirtualClock virtualClock;
    // The clock is put in place before the bus and device exist; being declared first, it is also
    // destroyed after them.
    TScopedClock scoped(virtualClock);
    SimBus bus;
    bus.InstallAsFactory();
    SimProgrammer& programmer = bus.AddProgrammer();
    SimModule& module = programmer.Module();
    module.SetMode(SimModule::Mode::Programming);
    module.EditMemories([](SimMemories& m) {
        m.NewerOS = true;
        m.BlockExtEeprom = true;
    });

    CreateCurrentProject();
    CurrentProject->FFLASHVerification = true;
    CurrentProject->FEEPROMVerification = true;
    CurrentProject->FEEEPROMVerification = true;
    ModuleInfo.MCU = PIC16LF1938;
    ModuleInfo.MType = 8;
    ModuleInfo.OS_B = 0x43;
    // The image goes straight into the arrays and no HEX file is loaded, so the packet counts are
    // set by hand to match it.
    HexData.Clear();
    rm4x::BuildImage(HexData.appData.data(), HexData.eepromData.data(), HexData.eeepromData.data());
    HexData.countAppPacket = rm4x::FlashPackets;
    HexData.countEEPacket = rm4x::EepromPackets;
    HexData.countEEEPacket = rm4x::ExtEepromPackets;

    TmyUSBDevice device;
    device.SetDevice(TThreadDevice{programmer.Key(), programmer.GetIdentity().DType, 0x0312, false});
    if (device.ReOpen() != USB_OK) {
        std::fprintf(stderr, "cannot open the simulated programmer\n");
        return 1;
    }
    // Set only once the device is open: the latency total is read below without a baseline, so
    // latency charged earlier would raise the floor but not the elapsed time.
    programmer.SetLatency(latencyMin, latencyMax);
    const int64_t busyBefore = module.BusyMsTotal();
    TProgModeHost host;

    // Two clocks run side by side: the steady clock shows what the simulation costs the host,
    // Clock() the simulated time that is compared with the floor.
    const auto wall0 = std::chrono::steady_clock::now();
    const int64_t t0 = Clock().NowMs();
    const int transfers0 = programmer.TransferCount();
    struct Step {
        const char* name;
        void (*run)(TmyUSBDevice&, TProgModeHost&);
    } steps[] = {{"Flash", HandleLoadApp}, {"EEPROM", HandleLoadEEP}, {"external EEPROM", HandleLoadEEEP}};
    bool ok = true;
    // The handlers run directly on this thread, one after the other. Each leaves its outcome in
    // the device, so ResultLoad() is read before the next step starts.
    for (const Step& s : steps) {
        const int64_t t = Clock().NowMs();
        s.run(device, host);
        std::printf("%-16s %8lld ms  result %d\n", s.name, static_cast<long long>(Clock().NowMs() - t),
                    int(device.ResultLoad()));
        // A failed step does not end the loop: the later ones still run and print their times, and
        // the failure shows in the exit code.
        ok &= device.ResultLoad() == LOAD_OK;
    }
    const int64_t elapsed = Clock().NowMs() - t0;
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
    // With 600 ms of latency and 400 ms of writes the floor is 1000 ms; an upload of 1100 ms then
    // prints a ratio of 1.10.
    const int64_t floorMs = programmer.LatencyMsTotal() + (module.BusyMsTotal() - busyBefore);
    // Compares the module's memories with the source image, a check apart from the results the
    // handlers report.
    const bool exact = rm4x::LandedByteExact(module.Memories(), HexData.appData.data(),
                                             HexData.eepromData.data(), HexData.eeepromData.data());

    std::printf("latency model    %d..%d ms per transfer, %d transfers\n", latencyMin, latencyMax,
                programmer.TransferCount() - transfers0);
    std::printf("upload time      %8lld ms (simulated)\n", static_cast<long long>(elapsed));
    std::printf("floor            %8lld ms (transfer latency %lld + module write time %lld)\n",
                static_cast<long long>(floorMs), static_cast<long long>(programmer.LatencyMsTotal()),
                static_cast<long long>(module.BusyMsTotal() - busyBefore));
    // Without latency and write time the floor is 0, and 0.00 is printed instead of dividing by
    // it.
    std::printf("time / floor     %8.2f\n", floorMs > 0 ? double(elapsed) / double(floorMs) : 0.0);
    std::printf("host CPU time    %8.1f ms (wall)\n", wallMs);
    std::printf("image landed     %s\n", exact ? "byte-exact" : "WITH DIFFERENCES");
    device.Close();
    FreeCurrentProject();
    // The exit code depends on the load results and the landed image, not on the time ratio.
    return ok && exact ? 0 : 1;
}

// Programs a full RM-4x module through the console tool's module transfer: programming mode and
// identification, application Flash, internal EEPROM and 16 KB of external EEPROM, each with its
// read-back verification, the TR configuration with both passwords, and the end of programming
// mode. The simulator charges a latency per USB transfer and keeps the module busy while it writes.
//
// It runs on the virtual clock: every wait of the tool and every delay of the simulator moves the
// same clock, so the run time is exactly what the tool waited for the devices and for itself, the
// same on every machine. On the real clock each of the ~2,500 short sleeps would overshoot by the
// host scheduler's granularity, and the figure would measure the host's timers, not the tool.
//
// The floor is the simulated device time (the latency of every transfer; the module's write time
// elapses inside the busy polls) plus the waits the transfer protocol fixes: 200 ms and 26 x 20 ms
// on entering programming mode, 200 ms after the first Flash record, 200 ms between the two
// configuration halves and 10 ms before every busy poll. Target: the run takes at most 5% more.
#include "cmd/transfer_cmd.h"
#include "platform/clock.h"
#include "rm4ximage.h"
#include "sim/simbus.h"
#include "sim/simtransferport.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using cmd::TModuleTransfer;
using cmd::TTransferPacket;

namespace {

constexpr int kEnterWaitMs = 200 + 26 * 20;
constexpr int kFirstFlashWaitMs = 200;
constexpr int kConfigHalvesWaitMs = 200;
constexpr int kPollWaitMs = 10;

// A poll: USB command 1 with no SPI command, the 64 bytes of the busy wait.
int BusyPolls(const SimBus& bus) {
    int n = 0;
    for (const SimTransferRecord& r : bus.Trace())
        n += r.Written.size() == 64 && uint8_t(r.Written[0]) == 0x01 && uint8_t(r.Written[1]) == 0x00;
    return n;
}

bool ConfigLanded(const SimMemories& m, const std::array<uint8_t, 32>& image, uint8_t rfpgm, uint8_t band,
                  const std::array<uint8_t, 16>& access, const std::array<uint8_t, 16>& user) {
    for (int i = 0; i < 32; ++i)
        if (m.Flash[0x37C0 + i] != (0x3400 | image[i]))
            return false;
    return uint8_t(m.Eeprom[0xC1]) == (rfpgm & 0xD7) && uint8_t(m.Eeprom[0xC0]) == band &&
           m.AccessPassword == rm4x::Bytes(access.data(), 16) &&
           m.UserPassword == rm4x::Bytes(user.data(), 16);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto [latencyMin, latencyMax] = rm4x::LatencyArguments(argc, argv);

    TVirtualClock virtualClock;
    TScopedClock scoped(virtualClock);
    SimBus bus;
    // A PK-U2 programmer; an RM-4x module with OS 4.04D in communication mode.
    SimProgrammer::Identity identity;
    identity.DType = 5;
    identity.Version = 0x0104;
    SimProgrammer& programmer = bus.AddProgrammer(identity);
    SimModule& module = programmer.Module();
    module.SetMode(SimModule::Mode::Communication);
    const QByteArray id("\x81\x02\x3A\x5C\x44\x24\xC8\x08", 8);
    QByteArray extended(16, '\0');
    extended[15] = 0x01;
    module.SetIdentification(id, extended);
    module.EditMemories([](SimMemories& m) {
        m.NewerOS = true;
        m.BlockExtEeprom = true;
        m.Eeprom[0xC0] = 0x41;
    });

    std::vector<TTransferPacket> flash(rm4x::FlashPackets), eeprom(rm4x::EepromPackets),
        extEeprom(rm4x::ExtEepromPackets);
    rm4x::BuildImage(flash.data(), eeprom.data(), extEeprom.data());
    std::array<uint8_t, 32> config{};
    std::array<uint8_t, 16> access{}, user{};
    for (int i = 1; i < 32; ++i)
        config[i] = rm4x::Pattern(i);
    for (int i = 0; i < 16; ++i) {
        access[i] = uint8_t(0xA0 + i);
        user[i] = uint8_t(0x10 + i);
    }
    const uint8_t rfpgm = 0xC3, band = 0x41;

    SimTransferPort port(bus, programmer.Key(), identity.DType, identity.Version);
    TModuleTransfer transfer(port);
    transfer.FNoInfo = true;
    programmer.SetLatency(latencyMin, latencyMax);

    const auto wall0 = std::chrono::steady_clock::now();
    const int64_t t0 = Clock().NowMs();
    bool ok = true;
    auto step = [&](const char* name, const std::function<bool()>& run) {
        const int64_t t = Clock().NowMs();
        const bool done = run();
        std::printf("%-20s %8lld ms  result %d\n", name, static_cast<long long>(Clock().NowMs() - t),
                    int(transfer.FResultLoad));
        ok &= done && transfer.FResultLoad == cmd::LOAD_OK;
    };
    step("programming mode", [&] { return transfer.EnterProgMode(); });
    step("Flash", [&] {
        transfer.UploadAppToModule(flash);
        return true;
    });
    step("verify Flash", [&] { return transfer.VerifyAppToModule(flash); });
    step("EEPROM", [&] {
        transfer.UploadEEPToModule(eeprom);
        return true;
    });
    step("verify EEPROM", [&] { return transfer.VerifyEEPToModule(eeprom); });
    step("external EEPROM", [&] {
        transfer.UploadEEEPToModule(extEeprom);
        return true;
    });
    step("verify ext. EEPROM", [&] { return transfer.VerifyEEEPToModule(extEeprom); });
    step("configuration", [&] {
        transfer.UploadConfigModule(config, rfpgm, band);
        return true;
    });
    step("access password", [&] {
        transfer.SetAccessPWD(access);
        return true;
    });
    step("user key", [&] {
        transfer.SetUserPWD(user);
        return true;
    });
    step("end programming", [&] {
        transfer.EndProgMode();
        return true;
    });
    const int64_t elapsed = Clock().NowMs() - t0;
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();

    const int polls = BusyPolls(bus);
    const int64_t latency = programmer.LatencyMsTotal();
    const int64_t fixedWaits =
        kEnterWaitMs + kFirstFlashWaitMs + kConfigHalvesWaitMs + int64_t(polls) * kPollWaitMs;
    const int64_t floorMs = latency + fixedWaits;
    const SimMemories memories = module.Memories();
    const bool exact = rm4x::LandedByteExact(memories, flash.data(), eeprom.data(), extEeprom.data()) &&
                       ConfigLanded(memories, config, rfpgm, band, access, user);

    std::printf("latency model        %d..%d ms per transfer, %d transfers, %d busy polls\n", latencyMin,
                latencyMax, programmer.TransferCount(), polls);
    std::printf("run time             %8lld ms (simulated)\n", static_cast<long long>(elapsed));
    std::printf("device time          %8lld ms (transfer latency; module write time %lld ms elapses in "
                "the polls)\n",
                static_cast<long long>(latency), static_cast<long long>(module.BusyMsTotal()));
    std::printf("fixed waits          %8lld ms (%d entering, %d first Flash record, %d configuration, "
                "%d x %d ms polls)\n",
                static_cast<long long>(fixedWaits), kEnterWaitMs, kFirstFlashWaitMs, kConfigHalvesWaitMs,
                polls, kPollWaitMs);
    std::printf("floor                %8lld ms (device time + fixed waits)\n",
                static_cast<long long>(floorMs));
    std::printf(
        "poll waits vs writes %8lld ms (what the fixed poll interval waits beyond the module's writes)\n",
        static_cast<long long>(int64_t(polls) * kPollWaitMs - module.BusyMsTotal()));
    const double ratio = floorMs > 0 ? double(elapsed) / double(floorMs) : 0.0;
    std::printf("time / floor         %8.3f (target at most 1.05)\n", ratio);
    // Beside it, the run against what the link and the module alone cost: the rest is the protocol's
    // own fixed waits, listed so that a reader sees where the time goes (none of them is the tool's
    // to shorten).
    const int64_t physicalMs = latency + module.BusyMsTotal();
    std::printf("physical floor       %8lld ms (transfer latency + module write time)\n",
                static_cast<long long>(physicalMs));
    std::printf("time / physical      %8.3f (the protocol's fixed waits make the difference:)\n",
                physicalMs > 0 ? double(elapsed) / double(physicalMs) : 0.0);
    std::printf("  entering programming mode   %6d ms (200 ms, then 26 x 20 ms)\n", kEnterWaitMs);
    std::printf("  after the first Flash record %5d ms\n", kFirstFlashWaitMs);
    std::printf("  between configuration halves %5d ms\n", kConfigHalvesWaitMs);
    std::printf("  busy polls beyond the writes %5lld ms (%d polls x %d ms, less %lld ms of writes)\n",
                static_cast<long long>(int64_t(polls) * kPollWaitMs - module.BusyMsTotal()), polls,
                kPollWaitMs, static_cast<long long>(module.BusyMsTotal()));
    std::printf("  the tool's own time          %5lld ms\n", static_cast<long long>(elapsed - floorMs));
    std::printf("host CPU time        %8.1f ms (wall)\n", wallMs);
    std::printf("module programmed    %s\n", exact ? "byte-exact" : "WITH DIFFERENCES");
    return ok && exact && ratio <= 1.05 ? 0 : 1;
}

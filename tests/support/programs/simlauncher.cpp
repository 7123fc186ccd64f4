// Linked beside the desktop program's main: before main runs, a simulated programmer bus takes the
// place of libusb, so the program can be tried by hand and driven end to end without hardware.
// ORVA_SIM_PROGRAMMERS sets how many programmers are plugged in (default 1), each with a module in
// communication mode.
#include "sim/simbus.h"

#include <cstdlib>

namespace {
struct TSimLauncher {
    TSimLauncher() {
        // Never destroyed: the program's links may live until the very end.
        auto* bus = new SimBus;
        const char* env = std::getenv("ORVA_SIM_PROGRAMMERS");
        const int count = env ? std::atoi(env) : 1;
        for (int i = 0; i < count; ++i) {
            SimProgrammer::Identity id;
            id.Serial = 0x00A1B2C3 + uint32_t(i);
            bus->AddProgrammer(id);
        }
        bus->InstallAsFactory();
    }
} launcher;
} // namespace

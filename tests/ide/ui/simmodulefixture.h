#pragma once

#include "sim/simbus.h"

#include <QByteArray>

// Plugs one simulated programmer into the bus with the module the window tests upload into: an
// RM-41x (MID 81023A5C, OS 4.02D, build 08B8) in communication mode.
inline SimProgrammer* PlugInProgrammerWithModule(SimBus& bus) {
    bus.InstallAsFactory();
    SimProgrammer* programmer = &bus.AddProgrammer();
    SimModule& m = programmer->Module();
    m.SetMode(SimModule::Mode::Communication);
    QByteArray extended(16, '\0');
    extended[15] = 1;
    m.SetIdentification(QByteArray::fromHex("81023A5C4224B808"), extended);
    m.EditMemories([](SimMemories& s) {
        s.BlockExtEeprom = true;
        s.NewerOS = true;
    });
    return programmer;
}

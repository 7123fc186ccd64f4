#pragma once

#include "device/checkusb.h"
#include "sim/simmodule.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/debugger/debugger.h"

#include <QByteArray>
#include <QStringList>

// The device check's view of the main window, handing a breakpoint stop to the debugger as the
// main window's hosts do.
class TDebuggerCheckHost : public TCheckHost {
public:
    TDebugger* D = nullptr;
    QStringList Logs;
    bool BreakpointHit(uint16_t address, bool& stop) override { return D->Breakpoints.BreakpointHit(address, stop); }
    bool HasBreakpointTable() const override { return D->Breakpoints.HasTable(); }
    void ClearAutoSkip() override { D->ClearAutoSkip(); }
    void ShowBuffers() override { D->ShowBuffers(); }
    void ShowWatchdog(uint8_t wdt) override { D->ShowWatchdog(wdt); }
    void ShowWatchdogPrescaled(uint8_t option, uint8_t wdt) override { D->ShowWatchdogPrescaled(option, wdt); }
    void SetupDebugBuffers() override { D->SetupDebugBuffers(true); }
    void DebugStopStarted() override { D->DebugStopStarted(); }
    void DebugStopShown(uint8_t id) override { D->DebugStopShown(id); }
    void DebugRunOn() override { D->DebugRunOn(); }
    void DebugWaiting() override { D->DebugWaiting(); }
    void ReturnFromDebug() override { D->ReturnFromDebug(); }
    void AddLog(const QString& html) override { Logs << html; }
    void PlayDebugSound() override {}
};

// The project's module: a newer one (PIC16LF1938) with OS 3.06.
inline void SelectNewerModule(TProject& p) {
    for (int i = 0; i < SetupIDE.TypeModule.size(); ++i)
        if (SetupIDE.TypeModule[i].Procesor.PIC == PIC16LF1938) {
            p.FModuleType = uint8_t(i);
            break;
        }
    for (int i = 0; i < SetupIDE.OS.size(); ++i)
        if (SetupIDE.OS[i].Text == QStringLiteral("OS 3.06D"))
            p.FModuleOS = uint16_t(i);
}

// The simulated newer module stops at a program address with a breakpoint number; its RAM is a
// pattern of the given step, returned.
inline QByteArray StopSimulatedModule(SimModule& sim, uint16_t address, uint8_t debugID, int step) {
    sim.SetIdentification(QByteArray::fromHex("1122334436240809"));
    QByteArray ram(13 * 0x80, '\0');
    for (int i = 0; i < ram.size(); ++i)
        ram[i] = char((i * step + 3) & 0xFF);
    // The OS reports the stop's program address + 1 and the breakpoint number.
    ram[SimModule::DebugRamIndex(7 * 0x80 + 0x6C)] = char((address + 1) & 0xFF);
    ram[SimModule::DebugRamIndex(7 * 0x80 + 0x6D)] = char((address + 1) >> 8);
    ram[SimModule::DebugRamIndex(7 * 0x80 + 0x7C)] = char(debugID);
    sim.SetDebugRam(ram, 0x03A0);
    sim.SetMode(SimModule::Mode::Debug);
    return ram;
}

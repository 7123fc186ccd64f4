// "Upload Selected Items" of a full RM-4x project (application Flash, internal EEPROM, external
// EEPROM, all verified) through the main window's command path: the project's HEX file, the device
// thread with its handlers and the device check, in real time with a latency model per USB
// transfer. Prints the time the command took beside the floor: the transfer latencies, the module's
// write time and the waits the protocol fixes (measured by the same run without latency and write
// time), and the ratio to the latencies and write time alone.
#include "common/messagesink.h"
#include "device/checkusb.h"
#include "device/moduleconfig.h"
#include "device/moduleidentify.h"
#include "device/moduleupload.h"
#include "device/myusbdevice.h"
#include "device/devicecommands.h"
#include "device/programmingcommands.h"
#include "logs/outputlogs.h"
#include "platform/clock.h"
#include "rm4ximage.h"
#include "sim/simbus.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray Line(uint8_t type, uint16_t address, const QByteArray& data) {
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    uint8_t sum = 0;
    for (char c : bytes)
        sum = uint8_t(sum + uint8_t(c));
    bytes.append(char(uint8_t(0x100 - sum)));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

// The records of the image at byte addresses (EEPROM bytes travel as words: the byte, a filler).
QByteArray ImageHex(QByteArray& flash, QByteArray& eeprom, QByteArray& ext) {
    for (int w = 0; w < 0x4000 - rm4x::FlashFirst; ++w) {
        flash.append(char(rm4x::Pattern(w)));
        flash.append(char(rm4x::Pattern(w + 7) & 0x3F));
    }
    for (int i = 0; i < 160; ++i)
        eeprom.append(char(rm4x::Pattern(i + 11)));
    for (int i = 0; i < 0x800; ++i)
        ext.append(char(rm4x::Pattern(i + 13)));
    QByteArray hex;
    auto put = [&hex](uint32_t address, const QByteArray& data) {
        hex += Line(4, 0, QByteArray::fromHex(QByteArray::number(address >> 16, 16).rightJustified(4, '0')));
        for (int at = 0; at < data.size(); at += 16)
            hex += Line(0, uint16_t((address + uint32_t(at)) & 0xFFFF), data.mid(at, 16));
    };
    QByteArray e, x;
    for (char c : eeprom)
        e.append(c).append(char(0xFF));
    for (char c : ext)
        x.append(c).append('\0');
    put(0x0400, x);
    put(uint32_t(rm4x::FlashFirst) * 2, flash);
    put(0x1E000, e);
    hex += Line(1, 0, QByteArray());
    return hex;
}

struct TRun {
    int64_t Elapsed = 0, Latency = 0, Busy = 0;
    int Transfers = 0;
    bool Exact = false;
};

TRun Run(const QString& hexPath, int latencyMin, int latencyMax, bool writeTime, const QByteArray& flash,
         const QByteArray& eeprom, const QByteArray& ext) {
    SimBus bus;
    bus.InstallAsFactory();
    SimProgrammer& programmer = bus.AddProgrammer();
    SimModule& module = programmer.Module();
    QByteArray extended(16, '\0');
    extended[15] = 1;
    module.SetIdentification(QByteArray::fromHex("81023A5C4224B808"), extended);
    module.EditMemories([](SimMemories& m) {
        m.NewerOS = true;
        m.BlockExtEeprom = true;
    });
    if (!writeTime) {
        SimModule::Timing t = module.GetTiming();
        t.AppBusyMs = t.WriteBusyMs = t.FlashWriteMs = t.EepromByteWriteMs = t.ExtEepromWriteMs = 0;
        module.SetTiming(t);
    }
    module.SetMode(SimModule::Mode::Communication);

    CreateCurrentProject();
    TProject& p = *CurrentProject;
    p.FName = QStringLiteral("Bench");
    p.FModuleType = 8;
    p.FModuleOS = 12;
    p.FCheckMode = true;
    p.FFLASHVerification = p.FEEPROMVerification = p.FEEEPROMVerification = true;
    p.ProgMask.HEX.Flash = p.ProgMask.HEX.EEPROM = p.ProgMask.HEX.EEEPROM = true;
    TFileInPrj f;
    f.Name = QStringLiteral("rm4x.hex");
    f.AbsPath = hexPath;
    f.FileType = ihexFile;
    f.Using = f.Exists = true;
    p.HexaFile.push_back(f);

    TRun run;
    {
        TProgModeHost progHost;
        TCheckHost checkHost;
        TDeviceCommandsHost commandsHost;
        TProgrammingHost host;
        TmyUSBDevice device;
        RegisterProgModeHandlers(device, progHost);
        RegisterUploadHandlers(device, progHost);
        RegisterConfigHandlers(device, progHost);
        RegisterCheckUSB(device, &checkHost);
        device.SetDevice(TThreadDevice{programmer.Key(), programmer.GetIdentity().DType, 0x0312, false});
        device.SetDeviceInterface(iUSB);
        device.start();
        if (device.ReOpen() != USB_OK) {
            std::fprintf(stderr, "cannot open the simulated programmer\n");
            return run;
        }
        TDeviceCommands commands(device, commandsHost);
        TProgrammingCommands prog(device, commands, host);
        programmer.SetLatency(latencyMin, latencyMax);
        const int64_t latency0 = programmer.LatencyMsTotal();
        const int64_t busy0 = module.BusyMsTotal();
        const int transfers0 = programmer.TransferCount();
        const int64_t t0 = Clock().NowMs();
        prog.ActionUploadExecute();
        run.Elapsed = Clock().NowMs() - t0;
        run.Latency = programmer.LatencyMsTotal() - latency0;
        run.Busy = module.BusyMsTotal() - busy0;
        run.Transfers = programmer.TransferCount() - transfers0;
        const SimMemories m = module.Memories();
        run.Exact = m.FlashBytes(rm4x::FlashFirst, 0x4000 - rm4x::FlashFirst) == flash &&
                    m.EepromAt(0, 160) == eeprom && m.ExtEepromAt(0, 0x800) == ext;
        device.Terminate();
    }
    FreeCurrentProject();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto [latencyMin, latencyMax] = rm4x::LatencyArguments(argc, argv);
    // The real clock: on the virtual one the device thread's idle turns would count as time whenever
    // the user-interface thread works between two mailbox commands.
    SetupIDE.LoadHWDefinition();
    SetupIDE.Sound.UploadBeep = false;
    SetMessageHandler([](const TMessageRequest& r) {
        std::fprintf(stderr, "box: %s\n", qPrintable(r.Text));
        return 1;
    });

    QTemporaryDir dir;
    QByteArray flash, eeprom, ext;
    const QString hexPath = dir.filePath(QStringLiteral("rm4x.hex"));
    QFile hexFile(hexPath);
    if (!hexFile.open(QIODevice::WriteOnly))
        return 1;
    hexFile.write(ImageHex(flash, eeprom, ext));
    hexFile.close();

    // The waits the protocol fixes: the same command without transfer latency and write time, and
    // without transfer latency alone (the module's write time as the protocol's status polls, 10 ms
    // apart, see it).
    const TRun run = Run(hexPath, latencyMin, latencyMax, true, flash, eeprom, ext);
    const TRun polled = Run(hexPath, 0, 0, true, flash, eeprom, ext);
    const TRun waits = Run(hexPath, 0, 0, false, flash, eeprom, ext);
    const int64_t floorMs = run.Latency + polled.Elapsed;
    for (const TRun* r : {&waits, &polled, &run})
        std::printf("run              %8lld ms, %d transfers, latency %lld, write %lld%s\n",
                    static_cast<long long>(r->Elapsed), r->Transfers, static_cast<long long>(r->Latency),
                    static_cast<long long>(r->Busy), r->Exact ? "" : ", image differs");
    std::printf("latency model    %d..%d ms per transfer, %d transfers\n", latencyMin, latencyMax,
                run.Transfers);
    std::printf("upload time      %8lld ms\n", static_cast<long long>(run.Elapsed));
    std::printf("floor            %8lld ms (transfer latency %lld + module write time %lld, polled %lld, + "
                "protocol waits %lld)\n",
                static_cast<long long>(floorMs), static_cast<long long>(run.Latency),
                static_cast<long long>(run.Busy), static_cast<long long>(polled.Elapsed - waits.Elapsed),
                static_cast<long long>(waits.Elapsed));
    std::printf("time / floor     %8.3f (target at most 1.05)\n",
                floorMs > 0 ? double(run.Elapsed) / double(floorMs) : 0.0);
    // Against the physical floor (what the link and the module alone cost) the protocol's fixed waits
    // make the difference; they are listed, not the command's to shorten.
    std::printf("time / physical floor (latency + write time) %8.3f; the difference:\n",
                run.Latency + run.Busy > 0 ? double(run.Elapsed) / double(run.Latency + run.Busy) : 0.0);
    std::printf("  protocol waits            %8lld ms (programming mode entry, first Flash record, status "
                "polls' 10 ms intervals with no write behind them)\n",
                static_cast<long long>(waits.Elapsed));
    std::printf("  polls beyond the writes   %8lld ms (the 10 ms poll interval rounding each write up)\n",
                static_cast<long long>(polled.Elapsed - waits.Elapsed - run.Busy));
    std::printf("  the command's own time    %8lld ms\n", static_cast<long long>(run.Elapsed - floorMs));
    std::printf("Output log       %lld lines\n", static_cast<long long>(OutputLogs().LogOut.Lines().size()));
    std::printf("image landed     %s\n",
                run.Exact && waits.Exact && polled.Exact ? "byte-exact" : "WITH DIFFERENCES");
    return run.Exact && waits.Exact && polled.Exact ? 0 : 1;
}

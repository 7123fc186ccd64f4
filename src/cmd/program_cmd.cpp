/*
 * Runs the console tool from its arguments to its exit code. Run creates the single objects behind
 * the global pointers, calls ExecuteCommandLine and turns an escaping exception into a message and
 * a code. ExecuteCommandLine parses the text, copies the options into Console and UsbDevice,
 * checks the expected module and build, and then starts one action. Device actions go through
 * RunDeviceCommand, which finds, selects and opens a programmer before it hands over the module
 * command. The globals are null outside a run.
 */
#include "cmd/program_cmd.h"

#include "cmd/commandline_cmd.h"
#include "cmd/console_cmd.h"
#include "cmd/errorlist_cmd.h"
#include "cmd/help_cmd.h"
#include "cmd/module_cmd.h"
#include "cmd/orvaos_cmd.h"
#include "cmd/updatecheck_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "cmd/usbfirmware_cmd.h"
#include "platform/internetconnection.h"

#include <cstdio>
#include <memory>

namespace cmd {

TConsole* Console = nullptr;
TUsbDevice* UsbDevice = nullptr;
TModule* Module = nullptr;
TORVAOS* ORVAOS = nullptr;
TUSBFirmware* USBFirmware = nullptr;
QString LibUsbVersion;

namespace {

// Set by ExecuteCommandLine once parsing has succeeded and read by Run at the end, so a command
// line that fails to parse ends without the key prompt.
bool gConfirm = false;

// Owns one of the single objects for the run and clears its global pointer when it ends.
template <typename T> class TSingle {
public:
    template <typename... A> TSingle(T*& global, A&&... args) : FGlobal(global) {
        FObject = std::make_unique<T>(std::forward<A>(args)...);
        FGlobal = FObject.get();
    }
    ~TSingle() { Free(); }
    // Clears the global first, so nothing reaches the object through it during destruction. A
    // second call finds an empty pointer and does nothing, which lets Run free some objects early
    // and the destructor repeat the call.
    void Free() {
        FGlobal = nullptr;
        FObject.reset();
    }

private:
    T*& FGlobal;
    std::unique_ptr<T> FObject;
};

// The chosen groups add up: MaskPK with MaskWIFI gives types 1, 2, 5, 14 and 16. With no group
// chosen, types 1 to 21 pass; type 0 is let through only by MaskGW.
void SetDeviceFilter(const TCommandLine& cl) {
    auto& mask = UsbDevice->FMask;
    mask.reset();
    auto add = [&](std::initializer_list<int> types) {
        for (int t : types) {
            mask.set(size_t(t));
        }
    };
    if (cl.MaskPK) {
        add({1, 2, 5, 14});
    }
    if (cl.MaskGW) {
        add({0, 3, 4, 6, 7, 9, 19, 20, 21});
    }
    if (cl.MaskGSM) {
        add({8, 13, 17});
    }
    if (cl.MaskWIFI) {
        add({16});
    }
    if (cl.MaskETH) {
        add({10, 15, 18});
    }
    if (mask.none()) {
        for (int t = 1; t <= 21; ++t) {
            mask.set(size_t(t));
        }
    }
}

// A device argument that looks like a file name is the first file. A folder separator of either
// kind counts: dir/b is a file as dir\b is.
bool NamesFile(const QString& device) {
    return device.contains(u'.') || device.contains(u'\\') || device.contains(u'/') ||
           device.contains(QLatin1String("HEX"), Qt::CaseInsensitive) ||
           device.contains(QLatin1String("ORVA"), Qt::CaseInsensitive) ||
           device.contains(QLatin1String("XML"), Qt::CaseInsensitive);
}

void RunDeviceCommand(TCommandLine& cl) {
    SetDeviceFilter(cl);
    UsbDevice->EnumUSBDevices();
    UsbDevice->EnumWinUSBDevices();
    if (cl.List) {
        UsbDevice->DevicesPrint(true);
        return;
    }
    // A programmer the system refuses is not one that another program holds: say why it is missing.
    UsbDevice->PrintRefused();
    if (NamesFile(cl.Device)) {
        // The argument goes ahead of the other files with a carriage return between them, so a.hex
        // comes before b.hex. Device is then cleared so that SelectDevice is not given a file
        // name.
        cl.Files = cl.Files.isEmpty() ? cl.Device : cl.Device + u'\r' + cl.Files;
        cl.Device.clear();
    }
    UsbDevice->SelectDevice(cl.Device);
    if (!cl.LogFileName.isEmpty()) {
        // The default name holds the serial number, so this has to wait until SelectDevice has
        // run.
        UsbDevice->FLogName =
            cl.LogFileName == QLatin1String("default")
                ? QStringLiteral("Upload_log_") + UsbDevice->SerialNumber() + QStringLiteral(".txt")
                : cl.LogFileName;
        UsbDevice->LogUploadSave(QByteArray());
    }
    if (cl.DeviceInfo) {
        UsbDevice->DevicePrintInfo();
        return;
    }
    if (cl.DeviceIndicate) {
        UsbDevice->DeviceShow();
        return;
    }
    if (UsbDevice->FAuto) {
        Console->Writeln();
        Console->Writeln(QStringLiteral("AUTO mode is active! Press Ctrl + C or Ctrl + Break to exit."));
    }
    UsbDevice->OpenUSBDevice();
    // The first option set in this chain wins, so a reset beats a factory request if both are
    // given. Without any of them the command is Program, and that needs files.
    TModuleCommand command = TModuleCommand::Program;
    if (cl.ModuleReset) {
        command = TModuleCommand::Reset;
    } else if (cl.ModuleInfo) {
        command = TModuleCommand::ModuleInfo;
    } else if (cl.Factory) {
        command = TModuleCommand::Factory;
    } else if (cl.ModuleClear) {
        command = TModuleCommand::Clear;
    } else if (cl.Files.isEmpty()) {
        RaiseToken("FILE_NO");
    }
    UsbDevice->RunModuleCommand(command, cl.Files);
}

void ReportParseError(const TParseError& error) {
    Console->Writeln();
    Console->WritelnError(error.Message, clLightRed);
    SetExitCode(error.Code);
    Console->Sound(TWavType::wERROR);
}

int Run(const QStringList& arguments, const TConsoleStreams& streams) {
    SetExitCode(0);
    gConfirm = false;
    try {
        TSingle<TORVAOS> os(ORVAOS);
        TSingle<TModule> module(Module);
        TSingle<TUSBFirmware> firmware(USBFirmware);
        TSingle<TUsbDevice> device(UsbDevice);
        TSingle<TConsole> console(Console, streams);
        Console->SetTitle(QStringLiteral("ORVA IDE Command ") + GetFileVersionShort());
        LibUsbVersion = GetLibUsbVersion();
        try {
            ExecuteCommandLine(arguments);
        } catch (const std::exception& e) {
            const QString token = QString::fromStdString(e.what());
            // EXIT is a quiet stop: no message is printed and the exit code set so far stands. For
            // other exceptions the text is taken as a token and goes to PrintError as a code.
            if (token != QLatin1String("EXIT")) {
                UsbDevice->PrintError(TokenToCode(token), TokenBlank(token));
            }
        }
        // Reached after success and failure alike, because the inner catch has dealt with the
        // exception. The programmer is closed before the tool may wait for a key.
        UsbDevice->CloseUSBDevice();
        UsbDevice->DoneWinUsbApi();
        firmware.Free();
        os.Free();
        module.Free();
        Console->Writeln();
        // Also with the output redirected: the key comes from the input all the same.
        if (gConfirm) {
            try {
                Console->PressAnyKey();
            } catch (const EOSError& e) {
                // An input that has ended is reported, and the run's own exit code stands.
                std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.what());
            }
        }
        Console->ShowCursor();
    } catch (const ECmdError& e) {
        // The block has been left, so its objects are gone and Console is null; the message has to
        // go to stderr.
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.what());
        SetExitCode(255);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Exception: %s\n", e.what());
        SetExitCode(255);
    }
    return ExitCode();
}

} // namespace

int RunCommandTool(const QStringList& arguments) {
    return Run(arguments, TConsoleStreams::Standard());
}

int RunCommandTool(const QStringList& arguments, const TConsoleStreams& streams) {
    return Run(arguments, streams);
}

void ExecuteCommandLine(const QStringList& arguments) {
    QString used;
    const QString text = GetCommandLineText(arguments, &used);
    if (!used.isEmpty()) {
        Console->Writeln(QStringLiteral("Used ORVAIDECMD =") + used);
    }
    TCommandLine cl;
    TParseError error;
    if (!ParseCommandLine(text, cl, error)) {
        ReportParseError(error);
        return;
    }

    gConfirm = cl.Confirmation;
    Console->SetUseColor(cl.Color);
    Console->SetUseSound(cl.Sound);
    UsbDevice->FSlow = cl.Slow;
    UsbDevice->FSeparator = cl.Separator;
    UsbDevice->FVerify = !cl.NoVerify;
    UsbDevice->FNoInfo = cl.NoInfo;
    UsbDevice->FWaitPlugin = cl.WaitPlugin;
    UsbDevice->FAdmin = cl.Admin;
    UsbDevice->FCls = cl.CLSWin;

    if (!cl.Module.isEmpty() && !Module->Check(cl.Module)) {
        RaiseToken("UNSUPPORT_MODULE_OPTION");
    }
    if (!cl.OSBuild.isEmpty() && !ORVAOS->Check(cl.OSBuild.toUpper(), true)) {
        RaiseToken("UNSUPPORT_OS_OPTION");
    }
    // Each option passed on its own, yet the two may not fit together: RM-21x belongs to the _D
    // family, so naming it with 0879, a _7D build, raises this error.
    if (!cl.Module.isEmpty() && !cl.OSBuild.isEmpty() && !Module->CheckOS(cl.Module, cl.OSBuild.toUpper())) {
        RaiseToken("UNSUPPORT_OPTION");
    }

    const QString autoMode = cl.Auto.toUpper();
    // NO gives auto mode for one pass, REPEAT starts again after each module, and an empty value
    // leaves auto mode off.
    if (autoMode == QLatin1String("NO")) {
        UsbDevice->FAuto = true;
    } else if (autoMode == QLatin1String("REPEAT")) {
        UsbDevice->FAuto = true;
        UsbDevice->FAutoRepeat = true;
    } else if (!autoMode.isEmpty()) {
        RaiseToken("INVALID_DATA_SWITCH");
    }
    const QString select = cl.Select.toUpper();
    if (select.isEmpty()) {
        UsbDevice->FSelect = 0;
    } else if (select == QLatin1String("NO")) {
        UsbDevice->FSelect = 1;
    } else if (select == QLatin1String("GUI")) {
        UsbDevice->FSelect = 2;
    } else {
        RaiseToken("INVALID_DATA_SWITCH");
    }

    uint8_t memory = 0;
    if (cl.FLASH) {
        memory |= mmFLASH;
    }
    if (cl.InternalEEPROM) {
        memory |= mmEEPROM;
    }
    if (cl.ExternalEEPROM) {
        memory |= mmEEEPROM;
    }
    // With no memory option all three areas are selected; otherwise only those named.
    UsbDevice->FMemory = memory ? memory : uint8_t(mmFLASH | mmEEPROM | mmEEEPROM);

    if (cl.CLSWin) {
        Console->Cls();
    }
    if (cl.FullScreen) {
        Console->SetFullScreen(true);
        Console->HideCursor();
    }

    // Only the first matching action is carried out, so Help beats Convert, and a device command
    // runs only when none of the screens above it was asked for.
    if (cl.Help) {
        PrintHelp(cl.Device.isEmpty() ? QStringLiteral("ALL") : cl.Device.toUpper());
    } else if (cl.Convert) {
        if (cl.Device.isEmpty()) {
            RaiseToken("FILE_XML_NO");
        }
        ConvertXMLToTRCNFG(cl.Device);
    } else if (cl.Version) {
        PrintVersion();
    } else if (cl.Ubdate) {
        CheckForUpdate(UpdateCheckUrl(), IsInternetConnected());
    } else if (cl.Support) {
        USBFirmware->Print();
        Module->Print();
    } else if (cl.List || cl.DeviceInfo || cl.DeviceIndicate || cl.ModuleReset || cl.ModuleInfo ||
               cl.Factory || cl.ModuleClear || cl.ModuleProgram) {
        RunDeviceCommand(cl);
    } else if (cl.ExitCode != -2) {
        // The value -2 prints nothing; another one is explained as an exit code.
        UsbDevice->PrintExitCode(cl.ExitCode);
    }
}

} // namespace cmd

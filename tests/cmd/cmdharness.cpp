/*
 * Runs the console tool inside the test process and hands back what it wrote. Each capture owns
 * two temporary files that stand in for the output streams; the run functions pass them to the
 * tool and read them back afterwards. The harness instead fills the tool's global pointers, so
 * tests can call its objects directly.
 */
#include "cmdharness.h"

#include "cmd/module_cmd.h"
#include "cmd/orvaos_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "cmd/usbfirmware_cmd.h"

TCapturedStreams::TCapturedStreams(bool terminal) {
    Streams.Out = std::tmpfile();
    Streams.Err = std::tmpfile();
    Streams.InFd = -1;
    Streams.OutTerminal = terminal;
    Streams.ErrTerminal = terminal;
    Streams.InTerminal = false;
    Streams.HandleSignals = false;
}

TCapturedStreams::~TCapturedStreams() {
    std::fclose(Streams.Out);
    std::fclose(Streams.Err);
}

// Flushing first makes the end position cover buffered text, and the final seek lets later writes
// append, so a test may read in mid-run.
QString TCapturedStreams::Read(FILE* f) {
    std::fflush(f);
    const long end = std::ftell(f);
    QByteArray bytes(end, '\0');
    std::rewind(f);
    const size_t n = std::fread(bytes.data(), 1, size_t(end), f);
    std::fseek(f, 0, SEEK_END);
    bytes.resize(qsizetype(n));
    return QString::fromUtf8(bytes);
}

QString TCapturedStreams::Out() const {
    return Read(Streams.Out);
}

QString TCapturedStreams::Err() const {
    return Read(Streams.Err);
}

TCmdHarness::TCmdHarness(bool terminal) : Captured(terminal) {
    FOS = std::make_unique<cmd::TORVAOS>();
    FModule = std::make_unique<cmd::TModule>();
    FFirmware = std::make_unique<cmd::TUSBFirmware>();
    FDevice = std::make_unique<cmd::TUsbDevice>();
    FConsole = std::make_unique<cmd::TConsole>(Captured.Streams);
    cmd::ORVAOS = FOS.get();
    cmd::Module = FModule.get();
    cmd::USBFirmware = FFirmware.get();
    cmd::UsbDevice = FDevice.get();
    cmd::Console = FConsole.get();
}

// Pointers go first; the members then die in reverse order, so the console ends while the capture
// files are still open.
TCmdHarness::~TCmdHarness() {
    cmd::Console = nullptr;
    cmd::UsbDevice = nullptr;
    cmd::USBFirmware = nullptr;
    cmd::Module = nullptr;
    cmd::ORVAOS = nullptr;
}

// A null value removes the variable, an empty one sets it to empty. The name is kept as a pointer
// and must outlive the scope.
TScopedEnv::TScopedEnv(const char* name, const QByteArray& value)
    : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name)) {
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}

TScopedEnv::~TScopedEnv() {
    if (FHad) {
        qputenv(FName, FOld);
    } else {
        qunsetenv(FName);
    }
}

TRunResult RunTool(const QStringList& arguments, bool terminal) {
    TCapturedStreams captured(terminal);
    const int code = cmd::RunCommandTool(arguments, captured.Streams);
    return {code, captured.Out(), captured.Err()};
}

TRunResult RunToolWithInput(const QStringList& arguments, const QByteArray& input, bool terminal) {
    TCapturedStreams captured(terminal);
    FILE* in = std::tmpfile();
    std::fwrite(input.constData(), 1, size_t(input.size()), in);
    // The tool gets the bare descriptor, so the bytes must leave the stdio buffer and the offset
    // must return to the start.
    std::fflush(in);
    std::rewind(in);
    captured.Streams.InFd = fileno(in);
    const int code = cmd::RunCommandTool(arguments, captured.Streams);
    std::fclose(in);
    return {code, captured.Out(), captured.Err()};
}

std::string Raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

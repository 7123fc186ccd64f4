#pragma once

#include <QString>
#include <QStringList>

namespace cmd {

class TConsole;
class TUsbDevice;
class TModule;
class TORVAOS;
class TUSBFirmware;
struct TConsoleStreams;
struct TCommandLine;

// The program's single objects, created at start and freed at the end of a run.
extern TConsole* Console;
extern TUsbDevice* UsbDevice;
extern TModule* Module;
extern TORVAOS* ORVAOS;
extern TUSBFirmware* USBFirmware;
// The libusb version text of the version screen, read at start.
extern QString LibUsbVersion;

// One run of the console tool with the given arguments (without the program name): creates the
// single objects, carries out the command and frees them again. Returns the process exit code.
// The standard streams unless a test passes its own.
int RunCommandTool(const QStringList& arguments);
int RunCommandTool(const QStringList& arguments, const TConsoleStreams& streams);

// Parses the command text into a command line and carries the command out; a failure leaves as an
// error token.
void ExecuteCommandLine(const QStringList& arguments);

// The -x command: converts an XML TR configuration into a ".trcnfg" file beside it.
void ConvertXMLToTRCNFG(const QString& fileName);

} // namespace cmd

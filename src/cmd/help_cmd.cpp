/*
 * Prints the help and version texts of the tool. PrintHelp restarts the line count, writes the
 * banner and then the sections that the topic selects. Every help line goes through WritelnPaged,
 * which counts it and waits for a key when the screen is full. The count is shared by the whole
 * process, so a help line written straight to the console would upset the paging. PrintVersion
 * does write straight to the console and therefore does not pause.
 */
#include "cmd/help_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/program_cmd.h"

#include "orva_version.h"

#include <libusb.h>

namespace cmd {

namespace {

// Fixed text shown by both the help banner and PrintVersion, so the two agree; it has to be
// changed by hand.
const char kBuildDate[] = "(16.10.2017)";
const char kNotice[] = " Copyright (c) ORVA. All rights reserved.";
const char kHexDescription[] = "https://en.wikipedia.org/wiki/Intel_HEX";

// Help lines written since the last pause or since PrintHelp began. A text counts as one line
// however wide it is.
int gPagedLines = 0;

void Line(const QString& text, int colour = clDefault) {
    WritelnPaged(text, colour);
}

// The left part is padded to 40 characters, so the descriptions line up: " [/PK]" has 6 characters
// and gets 34 spaces. A longer left part is not cut but pushes its description to the right.
void Row(const char* left, const char* right, int colour = clDefault) {
    WritelnPaged(QString::asprintf("%-40s - %s", left, right), colour);
}

// Blank lines take the paged way too, because they fill the screen like any other line.
void Empty() {
    WritelnPaged(QString(), clDefault);
}

// Adds four lines to the count, so the first page has that much less room for the sections.
void Banner() {
    Empty();
    Line(QStringLiteral(" ORVA IDE Command ") + GetFileVersionShort() + u' ' + QLatin1String(kBuildDate));
    Line(QLatin1String(kNotice));
    Empty();
}

// The text is fixed and is not built from a list of commands, so a new or changed option must also
// be entered here by hand. The order of the calls is the order on the screen.
void GeneralSection() {
    Line(" ORVA_IDE_Command <command> [options]", clYellow);
    Empty();
    Line("Example: ORVA_IDE_Command -l", clLightCyan);
    Line("         ORVA_IDE_Command -ListDevice /PK", clLightCyan);
    Empty();
    Line("<command>", clYellow);
    Row(" [-h] [/?] [--Help]", "Shows this text, description of commands and parameters.");
    Row(" [-v] [--Version]", "Displays program and drivers versions.");
    Row(" [-u] [--Update]", "Checks for update.");
    Row(" [-s] [--Support]", "Lists supported USB devices, TR modules and OS builds.");
    Row(" [-e] [--ExitCode]", "Lists application return codes.");
    Row(" [-e=<number>] [-e:<number>]", "Prints a description of the error code.");
    Row(" [-l] [--ListDevice]", "Lists available USB devices to connect.", clLightGreen);
    Row(" [-x] [--XmlToTRcnfg] <file.xml>", "Converts configuration file format from XML to TRCNFG.");
    Empty();
    // A heading written with Row instead of Line, so that its note on scope starts in the same
    // column as the descriptions below it.
    Row("[options]", "Applies to all commands", clYellow);
    Row(" [/PK]", "Uses only PK-Uxx.");
    Row(" [/GW]", "Uses only NG-Uxx.");
    Row(" [/GSM]", "Uses only NG-Mxx.");
    Row(" [/WIFI]", "Uses only NG-Wxx.");
    Row(" [/ETH]", "Uses only NG-Exx.");
    Row(" [/Slow]", "Uses the slower SPI communication.");
    Row(" [/Confirm]", "Displays \"Press any key to continue ...\".");
    Row(" [/Sound]", "Uses a sound card.");
    Row(" [/Color]", "Uses a color output.");
    Row(" [/Cls]", "Clears the screen.");
    Row(" [/Full]", "Uses the full screen.");
    Row(" [/Separator=<char>]", "Specifies a text separator, default is empty character.");
    Empty();
    Empty();
    Line(" ORVA_IDE_Command <command> <device_index | device_SN> [options]", clYellow);
    Empty();
    Line("Example: ORVA_IDE_Command -d", clLightCyan);
    Line("         ORVA_IDE_Command -d 1", clLightCyan);
    Line("         ORVA_IDE_Command -d 81001234", clLightCyan);
    Empty();
    Line("<command>", clYellow);
    Row(" [-d] [--DeviceInfo]", "Displays an information about the connected USB device.", clLightGreen);
    Row(" [-i] [--Indicate]", "Performs a LED indication at the connected USB device.");
    Row(" [-m] [--ModuleInfo]", "Reads the TR module information.", clLightGreen);
    Row(" [-r] [--Reset]", "Resets the TR module.");
    Row("      [--Factory]", "Resets TR module to the default factory state.");
    Empty();
    Line("<device_index | device_SN>", clYellow);
    Line(" - USB device index or serial number from \"ORVA_IDE_Command [-l] [--ListDevice]\".");
    Line(" - If only one USB device is connected, then the device identification is not needed.");
    Empty();
    Row("[options]", "Also applies to commands [-p] [--ProgramModule] [-c] [--ClearModule].", clYellow);
    Row(" [/SELECT]", "Interactive device selection.");
    Row(" [/SELECT=GUI]", "Interactive device selection (GUI).");
    // The two blank lines at the end set this section apart from ProgramSection when "ALL" prints
    // both.
    Empty();
    Empty();
}

void ProgramSection() {
    Line(" ORVA_IDE_Command <command> <device_index | device_SN> <file file-n> [options]", clYellow);
    Empty();
    Line("Example: ORVA_IDE_Command -p E09-LINK.hex", clLightCyan);
    Line("         ORVA_IDE_Command -p 1 E04-EEPROM.hex Config868.xml /EE /MODULE=RM-41 /OS=08B1",
         clLightCyan);
    // The adjacent literals join into one line of output; the space before the closing quote is
    // what keeps the two file names apart.
    Line("         ORVA_IDE_Command -p 81001234 ../CustomKroHandler.hex  HWP-Coordinator-STD-SPI-4xM.orva "
         "~/Data/KRO.xml",
         clLightCyan);
    Empty();
    Line("<command>", clYellow);
    Row(" [-p] [--ProgramModule]", "Uploads files to the TR module.", clLightGreen);
    Row(" [-c] [--ClearModule]", "Erases TR module memory.");
    Line("Note: If none of the options /F /EE /EEE are used then all memory types can be uploaded.");
    Empty();
    Line("<file file-n>", clYellow);
    Line(" - Multiple files must be separated by a space. If the file name or path contains a space, it is "
         "necessary to surround it by \".");
    Line(" - Supported file formats:");
    Line(QStringLiteral("     HEX     - Binary data for FLASH, EEPROM or EEEPROM memory (") +
         QLatin1String(kHexDescription) + QStringLiteral(")."));
    Line("     ORVA    - ORVA plugin (encrypted data for FLASH memory).");
    Line("     XML     - TR configuration.");
    Line("     TRCNFG  - TR configuration.");
    Line(" - Multiple different file types can be combined.");
    Line(" - Files are uploaded in the specified order.");
    Empty();
    Line("[options]", clYellow);
    Row(" [/F]", "Uploads or erases only FLASH memory.");
    Row(" [/EE]", "Uploads or erases only internal EEPROM memory.");
    Row(" [/EEE]", "Uploads or erases only external EEPROM memory.");
    Row(" [/NoVerify]", "Disables memory verification.");
    Row(" [/NoInfo]", "The uploading or erasing process is not displayed.");
    Row(" [/WaitPlugin=<timeout [ms]>]", "Waits for Plugin initialization.");
    Row(" [/Module=<module type>]",
        "Checks the TR module type before uploading. See command [-s] [--Support]. Valid for OS 3.06D and "
        "higher.");
    Row(" [/OS=<OS build>]",
        "Checks the TR module ORVA OS build before uploading. See command [-s] [--Support].");
    Row(" [/Log=<file>], [/Log:<file>]",
        "Writes upload information to the specified file. Default is Upload_log_device_SN.txt.");
    Row(" [/Auto]", "Waits for the TR transceiver to be inserted. Then the upload is performed.");
    Row(" [/Auto=Repeat], [Auto:Repeat]", "Repeats the upload. Ctrl + C stops this process.");
    Empty();
    Line("Options may be preset in the ORVAIDECMD environment variable.");
    Line(" Sets: export ORVAIDECMD=\"[options]\"");
    Line(" Displays: echo $ORVAIDECMD");
    Line(" Removes: unset ORVAIDECMD");
}

} // namespace

// The precision pads the minor number with zeros but does not cut it: 5 gives "05", 12 stays "12"
// and 123 would show all three digits.
QString GetFileVersionShort() {
    return QString::asprintf("%d.%.2d", ORVA_VERSION_MAJOR, ORVA_VERSION_MINOR);
}

QString GetLibUsbVersion() {
    // The library returns a pointer to its own constant data: it must not be freed, and no libusb
    // context has to exist for the call.
    const libusb_version* v = libusb_get_version();
    return QString::asprintf("%u.%u.%u.%u", v->major, v->minor, v->micro, v->nano);
}

void WritelnPaged(const QString& text, int colour) {
    Console->WriteColor(text, colour, true);
    // Leaves before counting, so output to a file or a pipe comes out in one piece and does not
    // wait for a key.
    if (!Console->StartFromConsole()) {
        return; // redirected or nobody to answer: no pauses
    }
    // One row is kept free for the prompt: with a height of 25 the pause comes after the 24th
    // line, before the top line scrolls away. A height of 1 or less pauses after each line.
    if (++gPagedLines >= Console->ScreenHeight() - 1) {
        Console->PressAnyKey();
        gPagedLines = 0;
    }
}

void PrintHelp(const QString& topic) {
    // Without this, lines left over from an earlier help would bring the first pause too soon.
    gPagedLines = 0;
    Banner();
    // Topics are compared with case, so the caller must pass capitals: "P" or "PROGRAM" selects
    // the programming section, while "p", "all" or an empty topic leaves just the banner.
    const bool all = topic == QLatin1String("ALL");
    if (all) {
        GeneralSection();
    }
    // "ALL" does not begin with "P", so it has to be tested as well.
    if (all || topic.startsWith(u'P')) {
        ProgramSection();
    }
}

void PrintVersion() {
    Console->Writeln();
    Console->WritelnColor(QStringLiteral(" ORVA IDE Command ") + GetFileVersionShort() + u' ' +
                              QLatin1String(kBuildDate),
                          clLightGreen);
    Console->Writeln(QLatin1String(kNotice));
    Console->Writeln();
    // Shows LibUsbVersion as it stands at this moment; GetLibUsbVersion is not called here.
    Console->Writeln(QStringLiteral(" Driver libusb ") + LibUsbVersion);
}

} // namespace cmd

#pragma once

#include <QString>
#include <QStringList>

namespace cmd {

// The parsed command line. Booleans are true when their switch is present.
struct TCommandLine {
    QString Command; // the command token as written
    QString Device;  // device index, serial number, help topic or file name
    QString Files;   // further positional arguments, joined with a carriage return

    // Commands.
    bool Help = false;
    bool List = false;
    bool Version = false;
    bool Support = false;
    int ExitCode = -2; // -2 not given, -1 given without value
    bool DeviceInfo = false;
    bool DeviceIndicate = false;
    bool ModuleReset = false;
    bool ModuleInfo = false;
    bool ModuleProgram = false;
    bool ModuleClear = false;
    bool Ubdate = false;
    bool Factory = false;
    bool Convert = false;

    // Options.
    bool Admin = false;
    bool NoVerify = false;
    bool NoInfo = false;
    int WaitPlugin = 0;
    bool Sound = false;
    bool Color = false;
    bool Confirmation = false;
    bool CLSWin = false;
    bool FullScreen = false;
    bool InternalEEPROM = false;
    bool ExternalEEPROM = false;
    bool FLASH = false;
    bool MaskPK = false;
    bool MaskGW = false;
    bool MaskGSM = false;
    bool MaskWIFI = false;
    bool MaskETH = false;
    bool Slow = false;
    QString LogFileName; // "default" when given without value
    QString Module;
    QString OSBuild;
    QString Auto; // "No" when given without value
    QString Separator;
    QString Select; // "No" when given without value
};

// A failed parse: the return code and the message as it is printed (the token, a blank and the
// table's text, or the table's text alone).
struct TParseError {
    int Code = 0;
    QString Message;
};

// Splits a command text into tokens: blanks separate them; a token that begins with a double quote
// runs to the next one, a doubled quote inside standing for one quote.
QStringList SplitCommandText(const QString& text);

// Parses the command text. An empty text is read as "/help".
bool ParseCommandLine(const QString& text, TCommandLine& commandLine, TParseError& error);

// The program's arguments joined with blanks (an argument holding a blank between double quotes),
// followed by the ORVAIDECMD environment variable when it is set. usedVariable receives its value.
QString GetCommandLineText(const QStringList& arguments, QString* usedVariable = nullptr);

} // namespace cmd

#pragma once

#include "logs/logfile.h"
#include "logs/terminaldata.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class TLineLog;
class TLogTerminalTable;

// Saves an HTML line log ("Log: Output", "Log: Build", "Log: USB", "Log: Upload", "Log: GSM").
void SaveListLog(const QString& title, const QStringList& lines, const QString& fileName, bool announce);
void SaveListLog(const QString& title, const TLineLog& list, const QString& fileName, bool announce);

// Puts the system information text on the clipboard and writes it followed by a line break: no
// header, no announcement, whatever the extension.
void SaveSystemInfo(const QString& fileName, const QString& systemInfo);

// What the terminal-log saver needs of the protocol definition: names of node addresses, peripherals
// and commands, and the colour tag of a record. Unset functions give empty names and the plain tag.
struct TTerminalLogNames {
    std::function<QString(uint16_t nadr)> NAdrName;
    std::function<QString(uint8_t pnum)> PNumName;
    std::function<QString(uint8_t pnum, uint8_t pcmd)> PCmdName;
    std::function<QString(const TData& record)> ColorTag;
};

// The terminal log view's columns in saving order; a saver writes the visible ones.
enum TTerminalColumn {
    tcLine,
    tcDate,
    tcTime,
    tcDelta,
    tcRxTx,
    tcLength,
    tcText,
    tcHex,
    tcDec,
    tcKRO,
    tcError,
    tcNADR,
    tcPNUM,
    tcPCMD,
    TerminalColumnCount
};
using TTerminalColumns = std::array<bool, TerminalColumnCount>;

// Saves records 0 .. rows - 1 of the table (the rows the terminal log view shows).
void SaveTerminalLog(const QString& title, const QString& fileName, bool announce,
                     const TLogTerminalTable& table, int rows, const TTerminalColumns& visible,
                     bool separatorH, const TTerminalLogNames& names);

// The names of the loaded protocol definition.
TTerminalLogNames ProtocolTerminalLogNames();
// The same for the program's table with the project's column set of its current terminal mode and the
// protocol definition's names.
void SaveTerminalLog(const QString& title, const QString& fileName, bool announce, int rows);
// The project's visible columns for its current terminal mode (all visible without a project).
TTerminalColumns CurrentTerminalColumns();

// The error texts of saved terminal logs.
QString TerminalLogErrorText(TTerminalError error);

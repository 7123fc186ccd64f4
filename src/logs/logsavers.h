#pragma once

#include "logs/terminaldata.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <stdexcept>

class TLineLog;
class TLogTerminalTable;

// Raised when a log file cannot be written; the calling command reports it.
class ELogSaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QXmlStreamWriter;

// What every log saver writes: the header line of the text formats (title, date, project, program
// version), the same in HTML, and the text of the XML "Info" element.
QString TextHeader(const QString& title);
QString HtmlHeader(const QString& title);
QString XmlInfo();
// Writers of the saved files; each replaces the file atomically and raises ELogSaveError on failure.
void WriteFile(const QString& fileName, const QByteArray& bytes);
// Text lines in the ANSI code page, each ending in CR LF.
void WriteTextLines(const QString& fileName, const QStringList& lines);
// An XML log: the root, its "Info" and the rows that fill writes.
void WriteXml(const QString& fileName, const QString& root,
              const std::function<void(QXmlStreamWriter&)>& fill);
// Reports a save in the Output log.
void Announce(const QString& title, const QString& fileName);

// The format of a saved log, by the file name's extension compared exactly; any other extension gives
// an empty text file.
enum TLogFormat { lfOther, lfXml, lfTxt, lfHtml, lfCsv };
TLogFormat LogFormatOf(const QString& fileName);

// Saves an HTML line log ("Log: Output", "Log: Build", "Log: USB", "Log: Upload", "Log: GSM").
void SaveListLog(const QString& title, const QStringList& lines, const QString& fileName, bool announce);
void SaveListLog(const QString& title, const TLineLog& list, const QString& fileName, bool announce);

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

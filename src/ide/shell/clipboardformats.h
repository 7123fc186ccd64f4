#pragma once

#include "common/timing.h"
#include "logs/logsavers.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct TData;
struct TLogKSMData;
struct TModuleInfo;
struct TInspectorRow;
struct TTypeModule;
template <typename T> class QList;

// The texts the Copy command puts on the clipboard for the main window's lists, trees and grids:
// one line per selected row, rows always in table order. S is the column separator of the
// settings (code 0 gives no separator).

QString ClipboardSeparatorText(uint8_t code);

// Sorts row indexes ascending (the rows are copied in table order, not in selection order).
void SortIndexes(std::vector<int>& values);

// Lines joined with CR LF after every line, the last one included.
QString ClipboardLines(const QStringList& lines);

// Format A: the last eight characters of a MID list row's MID text, trailing blanks removed.
QString CopyMIDRow(const QString& midCellText);

// Format B: a service-mode log row.
QString CopyKSMLogRow(const TLogKSMData& row, const QList<TTypeModule>& types, const QString& s);

// Format C: a line of the Output, Communication, Upload or GSM log as plain text; the Build log
// also decodes entities (build true).
QString CopyLineLogRow(const QString& html, bool build);

// Format D: a terminal-log record, its columns visited in on-screen order (visibleColumns holds
// the shown columns (TTerminalColumn values), left to right).
QString CopyTerminalRow(const TData& record, const std::vector<int>& visibleColumns, const QString& s);
// The columns a copied row visits: the terminal log's sections (1 to 14 for the record's columns) in
// the order they are shown, those of the mode's column set only.
std::vector<int> TerminalCopyColumns(const std::vector<int>& shownSections, const TTerminalColumns& visible);
// The Error column's text of a copied row; empty for no text.
QString CopyTerminalErrorText(uint8_t error);

// Format E: a packet inspector row (its text followed by its hint).
QString CopyInspectorRow(const QString& text, const QString& hint, const QString& s);

// Format F: the selected watch row (columns 0 to 7); empty when the value reads "not found".
QString CopyWatchRow(const QStringList& cells, const QString& s);

// Format G: a row of the device information or network table tree.
QString CopyInfoTreeRow(const QString& text, const QString& cell1, const QString& cell2, bool deviceInfo,
                        const QString& s);

// The file a log is saved to: the chosen name with the extension of the chosen filter (1 .txt,
// 2 .html, 3 .csv, 4 .xml), whatever the user typed.
QString LogSaveFileName(const QString& chosen, int filterIndex);

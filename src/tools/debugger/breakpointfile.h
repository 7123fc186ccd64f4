#pragma once

#include "logs/logfile.h"
#include "state/breakpoint.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>

// The breakpoint table as the build output keeps it: the line after "[Breakpoints]" at the end of
// the compiler's ".var" file holds the table's bytes as hexadecimal text (integers little-endian,
// texts as a UTF-16 count and UTF-16LE code units). Pass counts are not stored.

// The bytes of the table in its key order.
QByteArray EncodeBreakpoints(const QMap<int32_t, TBreakpoint>& table);

// The highest breakpoint key a table may hold (far more debug calls than a module's program fits).
constexpr int32_t kMaxBreakpointID = 0xFFFF;

// Adds the records of bytes to table under their IDs; count gets the stored record count (0 when
// even that is missing). False when the bytes end early, a field is out of range, an ID lies outside
// 0 to kMaxBreakpointID or repeats; the records read before the fault stay in table. Whatever table
// EncodeBreakpoints wrote (keys with gaps too) reads back whole.
bool DecodeBreakpoints(const QByteArray& bytes, QMap<int32_t, TBreakpoint>& table, int32_t& count);

// The ".var" file's lines with the table line replaced or appended: the first "[Breakpoints]" line
// (any letter case) loses the line after it, or the section line is appended; the hexadecimal
// line always ends the file.
QList<QByteArray> WithBreakpointLine(QList<QByteArray> lines, const QByteArray& hexLine);

// The hexadecimal text after the "[Breakpoints]" line; empty with found false when there is none.
QByteArray BreakpointLineOf(const QList<QByteArray>& lines, bool& found);

// Far more than the compiler's variable list of the largest application.
inline constexpr qint64 MaxVarFileSize = 16 << 20;

// The lines of a text file without their line ends; false when it is not a regular file within
// MaxVarFileSize or cannot be read.
bool ReadFileLines(const QString& path, QList<QByteArray>& lines);

#pragma once

#include "logs/gwtoollogdata.h"
#include "tools/gwtool/gwconfig.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Decodes one log kind (1 Rx, 2 Tx, 3 system) of a gateway's log bytes and appends its records.
// Rx and Tx records are `logDataLength` + 14 bytes, system records 20; a record with length and
// kind 0 ends the log; trailing bytes shorter than a record are ignored.
void DecodeGWLog(const QByteArray& bytes, int kind, int logDataLength, std::vector<TLogData>& into);

// The log list's columns for a record.
QString GWLogTimeText(TDateTime time); // "dd.mm.yyyy hh:mm:ss" or "N/A"
QString GWLogKindText(const TLogData& r);
QString GWLogLengthText(const TLogData& r);
// format: 0 hexadecimal, 1 decimal, 2 ASCII.
QString GWLogDataText(const TLogData& r, int format, const TGWConfig& model);
// The picture of the first column: a system record's event colour (2 for an unknown event), else 0.
int GWLogImageIndex(const TLogData& r, const TGWConfig& model);

// A record as the Copy command puts it on the clipboard: time, then the event or the Rx/Tx
// length and data in the view's format, fields of the data separated by `separator`.
QString CopyGWLogRow(const TLogData& r, int format, const TGWConfig& model, const QString& separator);

#pragma once

#include "logs/elementstatus.h"
#include "logs/gwtoollogdata.h"
#include "logs/logfile.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One visible row of the gateway tool's log view.
struct TGWToolLogRow {
    int Position = 0; // place in the view, hidden rows counted
    int Record = 0;   // index of its record
};

// What the gateway tool's log view shows: its visible rows in view order, the data format, the
// gateway's type code and the event names of its description.
struct TGWToolLogView {
    enum TDataView { dvHex, dvDec, dvAscii };
    std::vector<TGWToolLogRow> Rows;
    int DataView = dvAscii;
    uint8_t GWType = 0;
    QMap<int, TElementStatus> Events;
};

// Saves the visible rows of the gateway tool's log, headed by the gateway identity of the USB device
// in use. The Output log names the file once it is written; a failure raises ELogSaveError and names
// nothing.
void SaveGWToolLog(const QString& title, const QString& fileName, const std::vector<TLogData>& records,
                   const TGWToolLogView& view);

// Saves the lines of a GSM gateway's modem log; the Output log names the file once it is written.
void SaveGWToolGSMLog(const QString& title, const QStringList& lines, const QString& fileName);

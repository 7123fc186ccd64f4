#pragma once

#include "logs/logfile.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TLogKSMData;

// One row of an information tree, in tree order: its caption (column 0) and its further columns.
struct TLogTreeRow {
    QString Caption;
    QStringList Cells; // Cells[0] is column 1
    // The text of a column from 1 on; empty past the row's columns.
    QString Cell(int column) const { return Cells.value(column - 1); }
};
using TLogTree = std::vector<TLogTreeRow>;

// The service mode's device information tree.
void SaveDeviceInfoLog(const QString& title, const QString& fileName, const TLogTree& tree);
// The node information tree of the network table view.
void SaveTableViewLog(const QString& title, const QString& fileName, const TLogTree& tree);
// The service mode's MID list: row number, sightings, MID.
void SaveMIDScanTreeLog(const QString& title, const QString& fileName, const TLogTree& tree);
// The service mode's MID scan log: records 0 .. rows - 1 (the rows its view shows).
void SaveMIDScanLog(const QString& title, const QString& fileName, const std::vector<TLogKSMData>& records,
                    int rows);
// The same for the project's service-mode log.
void SaveMIDScanLog(const QString& title, const QString& fileName, int rows);

#pragma once

#include "cmd/usbdevice_cmd.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace cmd {

// One row of the "Select Device" dialog: the texts of its cells and whether the device's firmware
// is one this program cannot work with.
struct TSelectRow {
    QString Index;
    QString SN;
    QString Name;
    QString FW;
    QString SPI;
    QString Driver;
    bool Unsupported = false;
};

// The dialog runs as a program of its own (the console tool links no widgets), spoken to over its
// standard streams, one line per message:
//   console -> dialog: "ROW" + one tab-separated, percent-encoded field per cell and the
//                      unsupported flag; then "END".
//   dialog -> console: "SHOW" when the form shows, "SELECT <row>" on every change of the selected
//                      row, "INDICATE <row>", and finally "OK" or "ABORT" (rows count from 0).
inline constexpr int SelectMaxLine = 1024;
inline constexpr int SelectMaxRows = 128;

QByteArray SelectRowLine(const TSelectRow& row);
// False for any line that is not a well-formed row.
bool ParseSelectRow(const QByteArray& line, TSelectRow& row);

// The console's half of a dialog run: the rows it sends and what it does with each line the dialog
// reports. Every line is checked before it is acted on; a line that does not fit is ignored.
class TSelectDeviceSession {
public:
    explicit TSelectDeviceSession(TUsbDevice& device);

    // The rows of the listed devices followed by "END".
    QByteArray Rows() const;
    // Running until the dialog has ended with OK or Abort. A failed indication raises its USB error.
    TSelectOutcome HandleLine(const QByteArray& line);

private:
    // The row number of "<word> <row>", -1 when the line has another form or the row is not listed.
    int RowOf(const QByteArray& line, const QByteArray& word) const;

    TUsbDevice& FDevice;
};

// Starts the dialog program with the device rows and serves it until it ends. A program that cannot
// be started or that ends without an answer gives Failed, after a line on the console.
TSelectOutcome RunSelectDeviceProgram(TUsbDevice& device, const QString& program);
// The dialog program installed beside the console tool.
QString SelectDeviceProgram();

} // namespace cmd

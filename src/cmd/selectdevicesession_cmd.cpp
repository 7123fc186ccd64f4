/*
 * Runs the device picker as a child process and turns its answers into calls on the USB device
 * object. RunSelectDeviceProgram starts the process, writes the whole device list once, then loops
 * over reading lines, user break and process end. A line goes to HandleLine, which acts on the
 * device and returns an outcome; one other than Running ends the loop. Rows travel as numbers from
 * 0, while the device object and the displayed index count from 1.
 */
#include "cmd/selectdevicesession_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbfirmware_cmd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>

#include <algorithm>

namespace cmd {

namespace {

const QByteArray kRow = QByteArrayLiteral("ROW");
const QByteArray kEnd = QByteArrayLiteral("END");

void Say(const QString& text) {
    Console->Writeln();
    Console->Writeln(text);
}

} // namespace

QByteArray SelectRowLine(const TSelectRow& row) {
    QByteArray line = kRow;
    // Percent-encoding turns a tab inside a cell into %09 and a space into %20, so the tabs left
    // in the line can only be separators. The order of the cells must match the array in
    // ParseSelectRow.
    for (const QString* cell : {&row.Index, &row.SN, &row.Name, &row.FW, &row.SPI, &row.Driver}) {
        line += '\t' + cell->toUtf8().toPercentEncoding();
    }
    line += row.Unsupported ? "\t1" : "\t0";
    return line;
}

bool ParseSelectRow(const QByteArray& line, TSelectRow& row) {
    const QList<QByteArray> fields = line.split('\t');
    // Eight fields are the word ROW, six cells and the flag. All checks come before the first
    // assignment, so a refused line leaves row untouched.
    if (line.size() > SelectMaxLine || fields.size() != 8 || fields[0] != kRow ||
        (fields[7] != "0" && fields[7] != "1")) {
        return false;
    }
    QString* cells[] = {&row.Index, &row.SN, &row.Name, &row.FW, &row.SPI, &row.Driver};
    for (int i = 0; i < 6; ++i) {
        *cells[i] = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[i + 1]));
    }
    row.Unsupported = fields[7] == "1";
    return true;
}

TSelectDeviceSession::TSelectDeviceSession(TUsbDevice& device) : FDevice(device) {}

QByteArray TSelectDeviceSession::Rows() const {
    QByteArray lines;
    for (int i = 0; i < FDevice.FDevicesCount && i < SelectMaxRows; ++i) {
        const TUSBDeviceInfo& d = FDevice.FDevices[size_t(i)];
        const QString spi = USBFirmware->GetDeviceSPI(d.DType, uint16_t(d.Ver_I));
        const QString name = USBFirmware->GetDeviceName(d.DType);
        TSelectRow row;
        row.Index = QStringLiteral("  ") + QString::number(i + 1);
        row.SN = d.SN;
        row.Name = name == QLatin1String("unknown device") ? QStringLiteral("unknown") : name;
        row.FW = d.Ver_S;
        // The SPI text feeds two fields: "(fast SPI)" fills the cell with Fast, while
        // "(unsupported)" leaves the cell empty and sets the flag instead.
        row.SPI = spi == QLatin1String("(fast SPI)") ? QStringLiteral("Fast") : QString();
        row.Driver = d.DriverType == WINUSB ? QStringLiteral("WINUSB") : QStringLiteral("MPUSB");
        row.Unsupported = spi == QLatin1String("(unsupported)");
        lines += SelectRowLine(row) + '\n';
    }
    return lines + kEnd + '\n';
}

int TSelectDeviceSession::RowOf(const QByteArray& line, const QByteArray& word) const {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 2 || parts[0] != word) {
        return -1;
    }
    bool ok = false;
    const int row = parts[1].toInt(&ok, 10);
    // toInt alone would also take a sign, as in "+2", so the digits are tested separately. With
    // three devices "SELECT 2" gives 2, while "SELECT 3" and "SELECT -1" give -1.
    const bool digits =
        !parts[1].isEmpty() && parts[1].size() <= 3 &&
        std::all_of(parts[1].begin(), parts[1].end(), [](char c) { return c >= '0' && c <= '9'; });
    return ok && digits && row < std::min(FDevice.FDevicesCount, SelectMaxRows) ? row : -1;
}

TSelectOutcome TSelectDeviceSession::HandleLine(const QByteArray& line) {
    if (line == "SHOW") {
        Console->Writeln();
    } else if (line == "OK") {
        return TSelectOutcome::Ok;
    } else if (line == "ABORT") {
        return TSelectOutcome::Abort;
    } else if (const int row = RowOf(line, "SELECT"); row >= 0) {
        FDevice.SetDeviceIndex(row + 1);
    } else if (const int shown = RowOf(line, "INDICATE"); shown >= 0) {
        FDevice.DeviceShow(shown + 1);
    }
    return TSelectOutcome::Running;
}

QString SelectDeviceProgram() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ORVA_IDE_SelectDevice"));
}

TSelectOutcome RunSelectDeviceProgram(TUsbDevice& device, const QString& program) {
    const QFileInfo info(program);
    QProcess dialog;
    if (info.isFile() && info.isExecutable()) {
        dialog.setProgram(info.absoluteFilePath());
        dialog.setArguments({});
        // Toolkit warnings of the dialog do not belong among the console tool's messages.
        dialog.setStandardErrorFile(QProcess::nullDevice());
        dialog.start();
    }
    // When the file check failed, nothing was started and this returns false at once, so a missing
    // program and a failed start share one message.
    if (!dialog.waitForStarted(10000)) {
        Say(QStringLiteral(" The \"Select Device\" dialog could not be started."));
        return TSelectOutcome::Failed;
    }
    TSelectDeviceSession session(device);
    dialog.write(session.Rows());
    for (;;) {
        // The state is sampled before reading. An answer written just before the process exits is
        // therefore still handled below, and only then does the end count as unexpected.
        const bool running = dialog.state() != QProcess::NotRunning;
        if (running) {
            // The 200 ms limit lets a silent dialog still leave room for the user break check on
            // each pass.
            dialog.waitForReadyRead(200);
        }
        while (dialog.canReadLine()) {
            const QByteArray line = dialog.readLine(SelectMaxLine).trimmed();
            TSelectOutcome outcome;
            try {
                outcome = session.HandleLine(line);
            } catch (...) {
                // A failed indication ends the run with its USB error; the dialog goes with it.
                dialog.kill();
                dialog.waitForFinished(3000);
                throw;
            }
            if (outcome != TSelectOutcome::Running) {
                // Closing the channel gives the dialog end of input; it then has up to 3 seconds
                // to finish by itself.
                dialog.closeWriteChannel();
                dialog.waitForFinished(3000);
                return outcome;
            }
        }
        // No complete line is left here, so 1024 or more waiting bytes belong to one unterminated
        // line; dropping them keeps the buffer from growing.
        if (dialog.bytesAvailable() >= SelectMaxLine) {
            dialog.read(SelectMaxLine); // an endless line is nothing the dialog says
        }
        // Ctrl+C reaches the dialog too; the stop request wins over its disappearance.
        if (TConsole::UserBreak()) {
            dialog.kill();
            dialog.waitForFinished(3000);
            device.CheckUserAbort();
        }
        if (!running) {
            Say(QStringLiteral(" The \"Select Device\" dialog ended unexpectedly."));
            return TSelectOutcome::Failed;
        }
    }
}

} // namespace cmd

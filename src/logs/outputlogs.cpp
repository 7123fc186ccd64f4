/*
 * Keeps the Output, Build and Upload logs as Qt list models of HTML lines and also writes upload
 * lines to a text file. An upload line can take two calls: AddUploadLogModule appends the module's
 * line and sets PendingLine, then AddUploadLog puts the file name into that line, or appends a new
 * one when none is pending. UploadCounter, PendingLine and SkipModuleLine carry the state between
 * these calls. Static initialisers register the handler for Output lines and the step that clears
 * the other two logs with the project.
 */
#include "logs/outputlogs.h"

#include "common/ansitext.h"
#include "common/htmltext.h"
#include "common/instancetable.h"
#include "common/messagesink.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/projectopened.h"
#include "state/setupide.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

QDateTime Now() {
    return QDateTime::fromMSecsSinceEpoch(Clock().SystemMs());
}

QString TimeText() {
    return Now().toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Text already at or over the width comes back uncut, so a long type name pushes the columns after
// it to the right.
QString PadRight(const QString& s, int width) {
    return s.size() >= width ? s : s + QString(width - s.size(), QLatin1Char(' '));
}

QString PadLeft(int n, int width) {
    return QStringLiteral("%1").arg(n, width);
}

bool ModuleLinesBlocked() {
    if (!CurrentProject)
        return false;
    return CurrentProject->RFProgrammer.Active || CurrentProject->RFProgrammer.Block ||
           CurrentProject->RAKT.Active;
}

// The HTML line of the Upload log; the file piece only for an upload.
QString UploadHtml(int counter, const QString& date, const QString& type, const TUploadModule& m,
                   const QString* fileName) {
    // The type is padded before it is escaped, so the width counts its own characters and not the
    // markup that escaping adds.
    QString s = QStringLiteral("<IND x=\"3\"> <FONT color=\"#293955\"><B>") + PadLeft(counter, 4) +
                QStringLiteral("</B><IND x=\"30\">  ") + date + QStringLiteral("</FONT>   ") +
                QStringLiteral("<IND x=\"143\">") + TextToHTML(PadRight(type, 9)) +
                QStringLiteral("<IND x=\"197\"><B>   OS: </B>") + TextToHTML(m.OS) + QStringLiteral(" (") +
                TextToHTML(m.OS_Build) + QStringLiteral(")") +
                QStringLiteral("<IND x=\"292\"><B>  MID: </B>") + TextToHTML(m.ID);
    if (fileName)
        s += QStringLiteral("<IND x=\"372\"><B>   File: </B>") + TextToHTML(*fileName);
    return s;
}

QString TypeText(const TUploadModule& m) {
    return m.OS_B < 0x35 ? QString(7, QLatin1Char(' ')) : m.TypeName;
}

// Readers below the logs report into the Output log through the sink; wherever the logs are part of
// the program they take those lines from the start.
[[maybe_unused]] const bool kOutputLogSink = [] {
    // The lambda reaches the logs through OutputLogs(), which builds them on first call, so
    // registering here does not depend on the order of static initialisation.
    SetOutputLogHandler([](const QString& html) { AddLog(html); });
    return true;
}();

// The Build and Upload logs of the previous project go with it; the Output log stays.
[[maybe_unused]] const bool kUploadAndBuildLogsGoWithTheProject = [] {
    AddProjectOpenedStep(TProjectOpenedStage::ForgetLogs, [] {
        TOutputLogs& logs = OutputLogs();
        // Not LogUpload.Clear() alone: the counter and the pending flag have to restart with the
        // lines.
        logs.ClearUploadLog();
        logs.LogBuild.Clear();
    });
    return true;
}();

} // namespace

TLineLog::TLineLog(int maxLines, QObject* parent) : QAbstractListModel(parent), FMaxLines(maxLines) {}

int TLineLog::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FLines.size());
}

QVariant TLineLog::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FLines.size() || role != Qt::DisplayRole)
        return {};
    return FLines[index.row()];
}

void TLineLog::Append(const QString& html, bool select) {
    // Room is made before the new line goes in, so the list never passes its limit: with 101 lines
    // and a limit of 101, row 0 goes and the new line becomes row 100.
    if (FLines.size() >= FMaxLines) {
        beginRemoveRows(QModelIndex(), 0, 0);
        FLines.removeFirst();
        // The selection follows its line up by one row; if the removed line was the selected one,
        // 0 becomes -1, meaning none.
        if (FSelected >= 0)
            --FSelected;
        endRemoveRows();
    }
    const int row = static_cast<int>(FLines.size());
    beginInsertRows(QModelIndex(), row, row);
    FLines.append(html);
    endInsertRows();
    if (select)
        Select(row);
}

void TLineLog::ReplaceLast(const QString& html, bool select) {
    // With no line to replace, the text is appended so that it is not lost.
    if (FLines.isEmpty()) {
        Append(html, select);
        return;
    }
    const int row = static_cast<int>(FLines.size()) - 1;
    FLines[row] = html;
    emit dataChanged(index(row), index(row));
    if (select)
        Select(row);
}

void TLineLog::Clear() {
    beginResetModel();
    FLines.clear();
    FSelected = -1;
    endResetModel();
}

void TLineLog::SelectLast() {
    if (!FLines.isEmpty())
        Select(static_cast<int>(FLines.size()) - 1);
}

// Emits even when the row number is unchanged: in a full log each new line gets the same last row,
// and the view still has to be told. Callers change the model first, so the row exists when the
// signal arrives.
void TLineLog::Select(int row) {
    FSelected = row;
    emit SelectRow(row);
}

TOutputLogs::TOutputLogs() : LogOut(101), LogBuild(10001), LogUpload(10001) {}

void TOutputLogs::AddLog(const QString& text) {
    LogOut.Append(QStringLiteral("<IND x=\"3\"> <FONT color=\"#293955\">") + TimeText() +
                      QStringLiteral("</FONT>  ") + text,
                  true);
}

void TOutputLogs::AddBuildLog(const QString& text, bool select) {
    LogBuild.Append(QStringLiteral(" <FONT color=\"#293955\">") + TimeText() + QStringLiteral("</FONT>  ") +
                        text,
                    select);
}

void TOutputLogs::AddUploadLogModule(const TUploadModule& module) {
    // A suppressed line leaves the counter and PendingLine as they were.
    if (!ModuleLinesBlocked() && !SkipModuleLine) {
        PendingLine = true;
        ++UploadCounter;
        const QString date = Now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        LogUpload.Append(UploadHtml(UploadCounter, date, TypeText(module), module, nullptr), true);
    }
    // Cleared on both paths, so one request to skip suppresses at most one module line.
    SkipModuleLine = false;
}

void TOutputLogs::AddUploadLog(const QString& fileName, const TUploadModule& module) {
    const QString date = Now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    const QString type = TypeText(module);
    QString fileType;
    if (PendingLine) {
        LogUpload.ReplaceLast(UploadHtml(UploadCounter, date, type, module, &fileName), true);
        fileType = PadRight(type, 9);
    } else {
        ++UploadCounter;
        LogUpload.Append(UploadHtml(UploadCounter, date, type, module, &fileName), true);
        // In the file, angle brackets round the type mark an upload that had no module line
        // waiting; the HTML line does not show this.
        fileType = QLatin1Char('<') + PadRight(type, 9) + QLatin1Char('>');
    }
    const QString line = PadLeft(UploadCounter, 4) + QStringLiteral("  ") + date + QStringLiteral("   ") +
                         fileType + QStringLiteral("   OS: ") + module.OS + QStringLiteral(" (") +
                         module.OS_Build + QStringLiteral(")  MID: ") + module.ID +
                         QStringLiteral("   File: ") + fileName;
    WriteUploadLogFile(StringToAnsi(line));
    PendingLine = false;
}

void TOutputLogs::WriteUploadLogFile(const QByteArray& line) {
    QString path = UploadLogFile;
    // An explicitly set file wins; otherwise both a device and a log folder are needed, and
    // without them nothing is written.
    if (path.isEmpty() && InstanceDevice && !SetupIDE.LogDir.isEmpty())
        path = UploadLogFileName(SetupIDE.LogDir, InstanceDevice->SN.Text());
    if (path.isEmpty())
        return;
    // The flag is used up only once a path is known, so an earlier call without a path does not
    // lose the request for a new file.
    if (DeleteUploadLog) {
        QFile::remove(path);
        DeleteUploadLog = false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The file is opened without text translation, so the line ending is written as given on every
    // platform.
    file.write(" " + line + "\r\n");
}

void TOutputLogs::ClearUploadLog() {
    LogUpload.Clear();
    UploadCounter = 0;
    // If this stayed set, the next upload would skip the increment and be logged as number 0.
    PendingLine = false;
}

TOutputLogs& OutputLogs() {
    static TOutputLogs logs;
    return logs;
}

void AddLog(const QString& text) {
    OutputLogs().AddLog(text);
}

void AddBuildLog(const QString& text, bool select) {
    OutputLogs().AddBuildLog(text, select);
}

QString UploadLogFileName(const QString& logDir, const QString& serial) {
    // The serial number comes from the device: a "/" or ".." in it must not lead the file out of
    // the log folder, nor may other characters make a name the file system refuses.
    QString safe = serial;
    // isLetterOrNumber also accepts letters outside ASCII, hence the extra test below 128. As an
    // example, "a/b.1" becomes "a_b_1".
    for (QChar& c : safe)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    return QDir(logDir).filePath(QStringLiteral("Upload_log_") + safe + QStringLiteral(".txt"));
}

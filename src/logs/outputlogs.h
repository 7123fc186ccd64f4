#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// One line log of the main window (Output, Build or Upload): a list of HTML fragments that keeps at
// most MaxLines, dropping the oldest first. The window's list view shows it and follows SelectRow.
class TLineLog : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TLineLog(int maxLines, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void Append(const QString& html, bool select);
    void ReplaceLast(const QString& html, bool select);
    void Clear();
    // Selects the last line (nothing when the log is empty).
    void SelectLast();

    const QStringList& Lines() const { return FLines; }
    int SelectedRow() const { return FSelected; }

signals:
    // The view selects this row and repaints at once.
    void SelectRow(int row);

private:
    void Select(int row);
    QStringList FLines;
    int FMaxLines;
    int FSelected = -1;
};

// What the Upload log shows of the connected module: its type name (with the family prefix where the
// module has one), OS version byte and texts, and MID text.
struct TUploadModule {
    QString TypeName;
    uint8_t OS_B = 0;
    QString OS;
    QString OS_Build;
    QString ID;
};

// The Output, Build and Upload logs with the Upload log's counter and flags. Used on the user-interface
// thread only.
class TOutputLogs {
public:
    TOutputLogs();

    TLineLog LogOut;
    TLineLog LogBuild;
    TLineLog LogUpload;

    int32_t UploadCounter = 0;
    bool PendingLine = false;     // the last Upload log line waits for its upload
    bool DeleteUploadLog = false; // the first write after the start begins a new file
    bool SkipModuleLine = false;  // set by erase and EEPROM download before programming mode
    // The upload log file; when empty, the file of the USB device in use in the settings' log folder.
    QString UploadLogFile;

    void AddLog(const QString& text);
    void AddBuildLog(const QString& text, bool select);
    void AddUploadLogModule(const TUploadModule& module);
    void AddUploadLog(const QString& fileName, const TUploadModule& module);
    void WriteUploadLogFile(const QByteArray& line);
    // The Upload log's clear command (also a project load): empties it and restarts the counter.
    void ClearUploadLog();
};

// The program's logs.
TOutputLogs& OutputLogs();

// Appends a time-stamped line (HTML; escape outside text with TextToHTML) to the Output log.
void AddLog(const QString& text);
void AddBuildLog(const QString& text, bool select);

// The upload log file of the USB device in use: the log folder + "Upload_log_" + serial + ".txt". A
// serial holding anything but letters, digits, "-" and "_" has those characters replaced by "_", so a
// device can never name a path outside the log folder.
QString UploadLogFileName(const QString& logDir, const QString& serial);

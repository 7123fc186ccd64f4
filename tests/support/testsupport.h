#pragma once

#include "common/messagesink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

// Path of a file under tests/data.
QString TestDataPath(const QString& relative);
QByteArray ReadFileBytes(const QString& path);

// Records every message box call and answers it with a fixed result while it lives.
class TMessageRecorder {
public:
    explicit TMessageRecorder(int answer = 1);
    ~TMessageRecorder();
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    std::vector<TMessageRequest> Messages;
    int Answer;
};

// Takes every line written to the Output log through the sink while it lives.
class TOutputLogRecorder {
public:
    TOutputLogRecorder();
    ~TOutputLogRecorder();
    TOutputLogRecorder(const TOutputLogRecorder&) = delete;
    TOutputLogRecorder& operator=(const TOutputLogRecorder&) = delete;

    QStringList Lines;

private:
    TLogHandler FPrevious;
};

// A temporary folder set as the common application-data folder ($ORVA_DATA_DIR) while it lives.
class TTempDataDir {
public:
    TTempDataDir();
    ~TTempDataDir();
    QString Path() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
    bool FHadOld;
};

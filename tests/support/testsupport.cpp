/*
 * Reads test data and lends tests process-wide hooks (message handler, log handler, data folder
 * variable) that constructors set and destructors give up.
 */
#include "testsupport.h"

#include "testpaths.h"

#include <QFile>

QString TestDataPath(const QString& relative) {
    return QStringLiteral(ORVA_TEST_DATA_DIR "/") + relative;
}

QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TMessageRecorder::TMessageRecorder(int answer) : Answer(answer) {
    SetMessageHandler([this](const TMessageRequest& r) {
        Messages.push_back(r);
        // Read at each call, so a test can change Answer between two messages.
        return Answer;
    });
}

TMessageRecorder::~TMessageRecorder() {
    SetMessageHandler({});
}

TOutputLogRecorder::TOutputLogRecorder()
    : FPrevious(SetOutputLogHandler([this](const QString& html) { Lines << html; })) {}

TOutputLogRecorder::~TOutputLogRecorder() {
    SetOutputLogHandler(std::move(FPrevious));
}

TTempDataDir::TTempDataDir()
    : FOld(qgetenv("ORVA_DATA_DIR")), FHadOld(qEnvironmentVariableIsSet("ORVA_DATA_DIR")) {
    qputenv("ORVA_DATA_DIR", FDir.path().toLocal8Bit());
}

TTempDataDir::~TTempDataDir() {
    // qgetenv gives an empty array for unset and empty alike; the flag tells them apart.
    if (FHadOld)
        qputenv("ORVA_DATA_DIR", FOld);
    else
        qunsetenv("ORVA_DATA_DIR");
}

#include "common/messagesink.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {
QMutex gHandlerMutex;
TMessageHandler gHandler;
// Function-local, so that a handler installed while static objects are built finds them ready.
struct TLogSink {
    QMutex Mutex;
    TLogHandler Handler;
};
TLogSink& LogSink() {
    static TLogSink sink;
    return sink;
}

int DefaultHandler(const TMessageRequest& r) {
    static const char* const kinds[] = {"Warning", "Error", "Information", "Confirmation"};
    const QString caption = r.Title.isEmpty() ? QString::fromLatin1(kinds[r.TitleMsg]) : r.Title;
    QString text = r.Text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return 1;
}
} // namespace

bool MessageHandlerInstalled() {
    QMutexLocker lock(&gHandlerMutex);
    return bool(gHandler);
}

void SetMessageHandler(TMessageHandler handler) {
    QMutexLocker lock(&gHandlerMutex);
    gHandler = std::move(handler);
}

int InfoShow(uint8_t infoType, TMsgDlgType titleMsg, const QString& text, TButtonType button, int nWidth,
             uint8_t imageIndex, const QString& title) {
    TMessageRequest r{infoType, titleMsg, text, button, nWidth, imageIndex, title};
    TMessageHandler handler;
    {
        QMutexLocker lock(&gHandlerMutex);
        handler = gHandler;
    }
    return handler ? handler(r) : DefaultHandler(r);
}

int ShowError(const QString& text, int nWidth, const QString& title) {
    return InfoShow(0, mtError, text, cbClose, nWidth, 2, title);
}

int ShowWarning(const QString& text, int nWidth, const QString& title) {
    return InfoShow(0, mtWarning, text, cbOK, nWidth, 0, title);
}

int ShowInformation(const QString& text, int nWidth, const QString& title) {
    return InfoShow(0, mtInformation, text, cbOK, nWidth, 3, title);
}

TLogHandler SetOutputLogHandler(TLogHandler handler) {
    TLogSink& sink = LogSink();
    QMutexLocker lock(&sink.Mutex);
    std::swap(sink.Handler, handler);
    return handler;
}

void LogToOutput(const QString& html) {
    TLogSink& sink = LogSink();
    TLogHandler handler;
    {
        QMutexLocker lock(&sink.Mutex);
        handler = sink.Handler;
    }
    if (handler)
        handler(html);
}

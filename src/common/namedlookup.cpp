#include "common/namedlookup.h"

#include <QtGlobal>

#include <mutex>
#include <utility>

namespace {

std::mutex& HandlerLock() {
    static std::mutex lock;
    return lock;
}

TUnknownNameHandler& Handler() {
    static TUnknownNameHandler handler;
    return handler;
}

} // namespace

void ReportUnknownName(const char* kind, const QString& name) {
    qCritical("%s \"%s\" is not registered", kind, qPrintable(name));
    TUnknownNameHandler handler;
    {
        std::lock_guard guard(HandlerLock());
        handler = Handler();
    }
    if (handler)
        handler(QString::fromLatin1(kind), name);
}

TUnknownNameHandler SetUnknownNameHandler(TUnknownNameHandler handler) {
    std::lock_guard guard(HandlerLock());
    return std::exchange(Handler(), std::move(handler));
}

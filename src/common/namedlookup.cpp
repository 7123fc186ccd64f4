#include "common/namedlookup.h"

#include <QtGlobal>

#include <array>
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

// Controls and commands that parts still to be built will register, while their rules and
// commands are already written (none at present).
constexpr std::array<const char*, 0> kPendingNames{};

} // namespace

bool IsPendingName(const QString& name) {
    for (const char* n : kPendingNames)
        if (name == QLatin1String(n))
            return true;
    return false;
}

void ReportUnknownName(const char* kind, const QString& name) {
    if (IsPendingName(name))
        return;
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

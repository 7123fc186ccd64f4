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

// Controls and commands the availability rules and the programming commands name, whose windows
// are not built yet: the Upload and Erase selections' items, the programming page's erase boxes,
// the project tree's upload items and Build + Upload.
const char* const kPendingNames[] = {"UploadM5",
                                     "EraseM5",
                                     "EraseM2",
                                     "ProjectTreeUploadItems",
                                     "CheckEraseLic",
                                     "CheckEraseEEEPROM",
                                     "ActionProjectPopupBuildUpload"};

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

#pragma once

// What the kernel reports about watched files and folders while a test runs (inotify): opens,
// closes and renames, in the order they happened, whichever thread or library caused them. A test
// sees through it how often and in which order the program touches its files, with nothing put in
// place of the file system.
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

class TFileEvents {
public:
    TFileEvents() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~TFileEvents() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileEvents(const TFileEvents&) = delete;
    TFileEvents& operator=(const TFileEvents&) = delete;

    // Watches a file, or a folder whose events then name the file in it. The kernel merges an event
    // into the same one before it that is still unread: to count opens, watch the closes too.
    bool Watch(const QString& path, uint32_t mask) {
        const int wd = FFd < 0 ? -1 : inotify_add_watch(FFd, QFile::encodeName(path).constData(), mask);
        if (wd >= 0)
            FNames.insert(wd, QFileInfo(path).fileName());
        return wd >= 0;
    }

    // The events since the last call, each as "name KIND" (OPEN, CLOSE_WRITE, CLOSE_NOWRITE,
    // CREATE, MOVED_TO).
    QStringList Take() {
        QStringList out;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = FFd < 0 ? -1 : ::read(FFd, buffer, sizeof buffer);
            if (n <= 0)
                return out;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const QString name = e->len ? QFile::decodeName(e->name) : FNames.value(e->wd);
                for (const auto& [bit, kind] : {std::pair{IN_OPEN, "OPEN"}, std::pair{IN_CLOSE_WRITE, "CLOSE_WRITE"},
                                                std::pair{IN_CLOSE_NOWRITE, "CLOSE_NOWRITE"},
                                                std::pair{IN_CREATE, "CREATE"}, std::pair{IN_MOVED_TO, "MOVED_TO"}})
                    if (e->mask & bit)
                        out << name + u' ' + QLatin1String(kind);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int FFd;
    QHash<int, QString> FNames;
};

/*
 * Watches a folder, and on request its subfolders, through inotify and turns the raw events into a
 * list of changes. After Open, a caller alternates Wait, which blocks until events arrive, with
 * ReadPass, which drains them; Wake makes Wait return false. FWatches ties each watch descriptor
 * to a path relative to FFolder, and ReadPass keeps it current as folders appear, move or vanish.
 */
#include "platform/dirnotify.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Creations, deletions and moves are requested whatever the kinds, because ReadPass needs them to
// follow new folders; it filters them by kind when it reports.
uint32_t InotifyMask(uint32_t kinds) {
    uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
    if (kinds & TDirNotify::nkContent)
        mask |= IN_MODIFY;
    if (kinds & (TDirNotify::nkAttributes | TDirNotify::nkContent))
        mask |= IN_ATTRIB;
    if (kinds & TDirNotify::nkAccess)
        mask |= IN_ACCESS;
    return mask;
}

QString Join(const QString& dir, const QString& name) {
    return dir.isEmpty() ? name : dir + QLatin1Char('/') + name;
}

} // namespace

TDirNotify::~TDirNotify() {
    Close();
}

bool TDirNotify::Open(const QString& folder, bool subTree, uint32_t kinds) {
    Close();
    FFolder = folder;
    FSubTree = subTree;
    FKinds = kinds;
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    FWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FFd < 0 || FWakeFd < 0) {
        // The error is kept before Close runs, as its close calls may change errno.
        FError = errno;
        Close();
        return false;
    }
    const int wd =
        inotify_add_watch(FFd, QFile::encodeName(folder).constData(), InotifyMask(kinds) | IN_ONLYDIR);
    if (wd < 0) {
        FError = errno;
        Close();
        return false;
    }
    // The empty relative path stands for the folder itself, so Join gives names directly in it no
    // prefix.
    FWatches.push_back({wd, QString()});
    if (FSubTree) {
        // The scan also lists links to folders, but IN_DONT_FOLLOW with IN_ONLYDIR makes their
        // watches fail, so nothing outside the tree is followed through a link.
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            AddWatch(QDir(folder).relativeFilePath(it.next()));
    }
    FError = 0;
    return true;
}

void TDirNotify::Close() {
    if (FFd >= 0)
        close(FFd);
    if (FWakeFd >= 0)
        close(FWakeFd);
    // With both descriptors at -1, a second Close or a later Wake does nothing.
    FFd = FWakeFd = -1;
    FWatches.clear();
}

void TDirNotify::AddWatch(const QString& relative) {
    const QString path = QDir(FFolder).filePath(relative);
    const int wd =
        inotify_add_watch(FFd, QFile::encodeName(path).constData(), InotifyMask(FKinds) | IN_ONLYDIR);
    // A folder may be gone again or refuse a watch; it is skipped and the rest of the tree stays
    // watched.
    if (wd < 0)
        return;
    // The kernel returns the same descriptor for a folder it already watches. When a/x is moved to
    // b/x, its entry must get the new path, or later events would be reported under a/x.
    for (TWatch& w : FWatches)
        if (w.Wd == wd) {
            w.Relative = relative;
            return;
        }
    FWatches.push_back({wd, relative});
}

// An inotify watch covers one folder and not those below it, so each subfolder gets its own.
void TDirNotify::AddTree(const QString& relative) {
    AddWatch(relative);
    QDirIterator it(QDir(FFolder).filePath(relative), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        AddWatch(QDir(FFolder).relativeFilePath(it.next()));
}

bool TDirNotify::Wait() {
    pollfd fds[2] = {{FFd, POLLIN, 0}, {FWakeFd, POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            FError = errno;
            return false;
        }
        // A wake takes precedence over waiting events. Reading resets the counter; otherwise the
        // next Wait would return false at once. FError is set only when poll itself fails.
        if (fds[1].revents) {
            uint64_t value;
            (void)!read(FWakeFd, &value, sizeof value);
            return false;
        }
        return true;
    }
}

void TDirNotify::Wake() {
    const uint64_t one = 1;
    if (FWakeFd >= 0)
        (void)!write(FWakeFd, &one, sizeof one);
}

std::vector<TDirNotify::TChange> TDirNotify::ReadPass(bool& overflowed) {
    overflowed = false;
    struct TRaw {
        uint32_t Mask;
        uint32_t Cookie;
        QString Name;
    };
    std::vector<TRaw> raw;
    // Aligned because the events are read in place through an inotify_event pointer.
    alignas(inotify_event) char buf[64 * 1024];
    // The kernel queues a rename's two halves one after the other: a read between them finds only
    // the first. When a half is alone, the queue is read once more after a short wait, so that a
    // rename is not taken for a removal and an addition.
    const auto unpaired = [&raw] {
        for (const TRaw& r : raw)
            if ((r.Mask & IN_MOVED_FROM) && std::none_of(raw.begin(), raw.end(), [&r](const TRaw& t) {
                    return (t.Mask & IN_MOVED_TO) && t.Cookie == r.Cookie;
                }))
                return true;
        return false;
    };
    bool waited = false;
    for (;;) {
        ssize_t n = read(FFd, buf, sizeof buf);
        // This wait happens at most once in a pass, so a move out of the tree, whose second half
        // never comes, delays the result by 50 ms at most.
        if (n <= 0 && !waited && unpaired()) {
            waited = true;
            pollfd p{FFd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0)
                n = read(FFd, buf, sizeof buf);
        }
        if (n <= 0)
            break;
        for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
            // Each event is a header followed by len bytes of name. The offset moves on before the
            // checks below, so an event skipped by continue is not read again.
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) {
                // The kernel dropped events, so the list is incomplete; the events that were read
                // are still returned.
                overflowed = true;
                continue;
            }
            if (ev->mask & IN_IGNORED) {
                // The kernel has removed this watch, for example because its folder was deleted,
                // and the descriptor no longer stands for a path.
                std::erase_if(FWatches, [&](const TWatch& w) { return w.Wd == ev->wd; });
                continue;
            }
            auto it = std::find_if(FWatches.begin(), FWatches.end(),
                                   [&](const TWatch& w) { return w.Wd == ev->wd; });
            if (it == FWatches.end() || ev->len == 0)
                continue; // events about the watched folder itself
            const QString name = Join(it->Relative, QFile::decodeName(ev->name));
            raw.push_back({ev->mask, ev->cookie, name});
            if (FSubTree && (ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)))
                AddTree(name);
        }
    }

    // Actions are 1 added, 2 removed, 3 modified, 4 old name and 5 new name; a 4 is directly
    // followed by its 5.
    std::vector<TChange> changes;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const TRaw& r = raw[i];
        const uint32_t nameKind = (r.Mask & IN_ISDIR) ? nkDirName : nkFileName;
        if (r.Mask & IN_CREATE) {
            if (FKinds & nameKind)
                changes.push_back({1, r.Name});
        } else if (r.Mask & IN_DELETE) {
            if (FKinds & nameKind)
                changes.push_back({2, r.Name});
        } else if (r.Mask & IN_MOVED_FROM) {
            // A rename inside the watched tree comes as a pair with one cookie; a move out of it
            // is a removal.
            std::size_t j = i + 1;
            // Other events may lie between the halves, so the search runs on to the matching
            // cookie.
            while (j < raw.size() && !((raw[j].Mask & IN_MOVED_TO) && raw[j].Cookie == r.Cookie))
                ++j;
            if (j < raw.size()) {
                if (FKinds & nameKind) {
                    changes.push_back({4, r.Name});
                    changes.push_back({5, raw[j].Name});
                }
                // An empty mask matches no branch, so the outer loop does not report the second
                // half again as an addition.
                raw[j].Mask = 0; // consumed
            } else if (FKinds & nameKind) {
                changes.push_back({2, r.Name});
            }
        } else if (r.Mask & IN_MOVED_TO) {
            // A second half still unclaimed here has no earlier first half in this pass, as when
            // something is moved in from outside, and counts as an addition.
            if (FKinds & nameKind)
                changes.push_back({1, r.Name});
        } else if (r.Mask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) {
            // No check of FKinds is needed here, since InotifyMask requests these events only for
            // the kinds that want them.
            changes.push_back({3, r.Name});
        }
    }
    return changes;
}

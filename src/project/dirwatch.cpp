/*
 * Runs a worker thread that waits for folder changes and hands them to the watcher as queued
 * calls, so handlers run on the watcher's own thread. Start opens the folder and gives the open
 * notifier to a new worker; Stop wakes that worker, waits for its end and moves the session number
 * on. Each queued call carries the number of the session that posted it and is dropped when the
 * number no longer matches. Setters that change a value restart a running watcher, because the
 * worker keeps the settings it was created with.
 */
#include "project/dirwatch.h"

#include "platform/dirnotify.h"

#include <QPointer>
#include <QThread>

#include <cstring>

namespace {

const char* const NotifyEnumDirText =
    "A notify change request is being completed and the information is not being returned in the caller's "
    "buffer. The caller now needs to enumerate the files to find the changes.";

uint32_t NotifyKinds(TWatchOptions o) {
    uint32_t kinds = 0;
    if (o.Has(woFileName))
        kinds |= TDirNotify::nkFileName;
    if (o.Has(woDirName))
        kinds |= TDirNotify::nkDirName;
    // Size and last-write changes share one kind, so asking for either brings both.
    if (o.Has(woSize) || o.Has(woLastWrite))
        kinds |= TDirNotify::nkContent;
    if (o.Has(woAttributes) || o.Has(woSecurity) || o.Has(woCreation))
        kinds |= TDirNotify::nkAttributes;
    if (o.Has(woLastAccess))
        kinds |= TDirNotify::nkAccess;
    return kinds;
}

// The bytes a change takes in the change buffer: a 12-byte head and the name in UTF-16,
// rounded up to 4.
int RecordBytes(const QString& name) {
    // For "a.txt" this is 12 + 2 * 5 = 22; adding 3 gives 25, and clearing the two low bits leaves
    // 24.
    return (12 + 2 * static_cast<int>(name.size()) + 3) & ~3;
}

} // namespace

// Waits for the folder's changes and posts them to the watcher's thread.
class TDirWatchThread : public QThread {
public:
    TDirWatchThread(TDirWatch* owner, std::unique_ptr<TDirNotify> notify, int bufferBytes, uint64_t session)
        : FOwner(owner), FNotify(std::move(notify)), FBufferBytes(bufferBytes), FSession(session) {}

    // Called from the watcher's thread while run() may be waiting; Wait then returns false with
    // Error() at 0, which ends the loop.
    void Abort() { FNotify->Wake(); }

protected:
    void run() override {
        for (;;) {
            if (!FNotify->Wait()) {
                if (FNotify->Error() == 0)
                    return; // told to end
                PostError(FNotify->Error(), QString::fromLocal8Bit(std::strerror(FNotify->Error())));
                // Keeps a lasting error from spinning this loop and flooding the watcher's event
                // queue.
                msleep(100);
                continue;
            }
            // An exception must not leave run(), so it is posted as an error and the loop goes on
            // with the next wait.
            try {
                bool overflowed = false;
                const std::vector<TDirNotify::TChange> changes = FNotify->ReadPass(overflowed);
                int bytes = 0;
                for (const TDirNotify::TChange& c : changes)
                    bytes += RecordBytes(c.Name);
                // A pass is reported whole or not at all. With the default 32 entries the limit is
                // 32 * 532 = 17024 bytes; above it, one error takes the place of all changes in
                // the pass.
                if (overflowed || bytes > FBufferBytes) {
                    PostError(TDirWatch::ErrorNotifyEnumDir, QString::fromLatin1(NotifyEnumDirText));
                    continue;
                }
                for (const TDirNotify::TChange& c : changes)
                    PostChange(c.Action, c.Name);
            } catch (const std::exception& e) {
                PostError(errno, QString::fromLocal8Bit(e.what()));
            }
        }
    }

private:
    // The session number is compared inside the queued call, on the watcher's thread, where Start
    // and Stop change it; that is why it needs no lock. PostChange works the same way.
    void PostError(int code, const QString& text) {
        QPointer<TDirWatch> owner(FOwner);
        QMetaObject::invokeMethod(
            FOwner,
            [owner, code, text, session = FSession] {
                if (owner && owner->FSession == session && owner->OnError)
                    owner->OnError(owner, code, text);
            },
            Qt::QueuedConnection);
    }
    void PostChange(int action, const QString& name) {
        QPointer<TDirWatch> owner(FOwner);
        QMetaObject::invokeMethod(
            FOwner,
            [owner, action, name, session = FSession] {
                if (owner && owner->FSession == session)
                    owner->Notify(action, name);
            },
            Qt::QueuedConnection);
    }

    TDirWatch* FOwner;
    std::unique_ptr<TDirNotify> FNotify;
    int FBufferBytes;
    const uint64_t FSession;
};

TDirWatch::TDirWatch(QObject* parent)
    : QObject(parent), FWatchOptions({woFileName, woDirName, woAttributes, woSize, woLastWrite, woLastAccess,
                                      woCreation, woSecurity}),
      FWatchActions({waAdded, waRemoved, waModified, waRenamedOld, waRenamedNew}) {}

// Defined below TDirWatchThread because the unique_ptr member needs the complete type to delete
// it. Stopping a running watcher calls OnChange, so that handler can get a sender that is being
// destroyed.
TDirWatch::~TDirWatch() {
    Stop();
}

void TDirWatch::Start() {
    if (FDirectory.isEmpty())
        throw EDirWatchError("Please specify a directory to watch");
    if (Running())
        return;
    // The folder is opened here and not in the worker, so that a failure can be thrown to the
    // caller. The watcher then remains stopped.
    auto notify = std::make_unique<TDirNotify>();
    if (!notify->Open(FDirectory, FWatchSubTree, NotifyKinds(FWatchOptions)))
        throw EDirWatchError(QStringLiteral("Error trying to create file handle for \"%1\". Error code: %2")
                                 .arg(FDirectory)
                                 .arg(notify->Error())
                                 .toStdString());
    FWatchThread =
        std::make_unique<TDirWatchThread>(this, std::move(notify), FBufferSize * BufferEntrySize, ++FSession);
    FWatchThread->start();
    Change();
}

void TDirWatch::Stop() {
    if (!Running())
        return;
    FWatchThread->Abort();
    // The worker wakes at once on the abort signal, so this returns promptly.
    FWatchThread->wait();
    // A QThread must have finished before it is destroyed, so this has to come after wait().
    FWatchThread.reset();
    // With a first start as 1, this stop makes it 2 and the next start 3, so a call still queued
    // from session 1 matches neither.
    ++FSession;
    Change();
}

// A running watcher calls OnChange three times here: from Stop, from Start and at the end. If
// Start throws, the watcher stays stopped and keeps the new setting.
void TDirWatch::Restart() {
    if (Running()) {
        Stop();
        Start();
    }
    Change();
}

void TDirWatch::SetDirectory(const QString& directory) {
    const QString trimmed = directory.trimmed();
    // Folder names are case-sensitive here: another letter case is another folder.
    if (trimmed == FDirectory)
        return;
    FDirectory = trimmed;
    Restart();
}

void TDirWatch::SetWatchActions(TWatchActions actions) {
    if (actions == FWatchActions)
        return;
    FWatchActions = actions;
    Restart();
}

void TDirWatch::SetWatchSubTree(bool subTree) {
    if (subTree == FWatchSubTree)
        return;
    FWatchSubTree = subTree;
    Restart();
}

void TDirWatch::SetBufferSize(int entries) {
    // Zero is accepted: a record takes at least 12 bytes, so each pass with a change then ends in
    // ErrorNotifyEnumDir.
    if (entries == FBufferSize || entries < 0)
        return;
    FBufferSize = entries;
    Restart();
}

void TDirWatch::Change() {
    if (OnChange)
        OnChange(this);
}

void TDirWatch::Notify(int action, const QString& fileName) {
    if (action < 1 || action > 5)
        return;
    // Codes 1 to 5 become the enumeration values 0 to 4, so 3 is waModified. The action filter
    // applies only here, after the worker has queued the change.
    const auto a = static_cast<TWatchAction>(action - 1);
    if (FWatchActions.Has(a) && OnNotify)
        OnNotify(this, a, fileName);
}

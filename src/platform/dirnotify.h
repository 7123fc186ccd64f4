#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// Change notifications of one folder (and optionally its subfolders) from inotify, in the terms
// of the folder watcher: what happened to which name, relative to the watched folder.
class TDirNotify {
public:
    // What a change is about; the watcher's options select among them.
    enum TKind : uint32_t {
        nkFileName = 0x1,   // a file was created, deleted or renamed
        nkDirName = 0x2,    // a folder was created, deleted or renamed
        nkContent = 0x4,    // data written (size, last write)
        nkAttributes = 0x8, // attributes, permissions, times changed
        nkAccess = 0x10,    // read
    };
    // The change records' actions: 1 added, 2 removed, 3 modified, 4 renamed (old name),
    // 5 renamed (new name).
    struct TChange {
        int Action;
        QString Name;
    };

    TDirNotify() = default;
    ~TDirNotify();
    TDirNotify(const TDirNotify&) = delete;
    TDirNotify& operator=(const TDirNotify&) = delete;

    // Opens the folder for watching; false with the error number in Error() when it cannot.
    bool Open(const QString& folder, bool subTree, uint32_t kinds);
    void Close();
    int Error() const { return FError; }

    // Waits until changes arrive or Wake() is called. Returns false when woken (or on error).
    bool Wait();
    // Ends a Wait() from another thread.
    void Wake();

    // Reads every change that is waiting, as one pass. Overflowed is set when the system lost
    // changes.
    std::vector<TChange> ReadPass(bool& overflowed);

private:
    void AddWatch(const QString& relative);
    void AddTree(const QString& relative);

    QString FFolder;
    bool FSubTree = true;
    uint32_t FKinds = 0;
    int FFd = -1;
    int FWakeFd = -1;
    int FError = 0;
    struct TWatch {
        int Wd;
        QString Relative;
    };
    std::vector<TWatch> FWatches;
};

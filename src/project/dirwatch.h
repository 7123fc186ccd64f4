#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class TDirWatchThread;

// What counts as a change of the watched folder.
enum TWatchOption {
    woFileName,
    woDirName,
    woAttributes,
    woSize,
    woLastWrite,
    woLastAccess,
    woCreation,
    woSecurity
};
// Which changes are reported; the system's action codes 1 to 5 in this order.
enum TWatchAction { waAdded, waRemoved, waModified, waRenamedOld, waRenamedNew };

// A set of enumeration values.
template <typename E> class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> values) {
        for (E v : values)
            FBits |= Bit(v);
    }
    constexpr bool Has(E v) const { return (FBits & Bit(v)) != 0; }
    constexpr uint32_t Bits() const { return FBits; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr uint32_t Bit(E v) { return 1u << static_cast<unsigned>(v); }
    uint32_t FBits = 0;
};

using TWatchOptions = TEnumSet<TWatchOption>;
using TWatchActions = TEnumSet<TWatchAction>;

class EDirWatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Watches one folder and reports each change with its kind and the file name relative to the
// folder. A worker thread waits for the system's notifications; every event runs on the thread
// that created the watcher, in the order the system reported the changes.
class TDirWatch : public QObject {
    Q_OBJECT
public:
    using TFileChangeNotifyEvent =
        std::function<void(TDirWatch* sender, TWatchAction action, const QString& fileName)>;
    using TOnError = std::function<void(TDirWatch* sender, int errorCode, const QString& errorMessage)>;
    using TNotifyEvent = std::function<void(TDirWatch* sender)>;

    // The error code of a pass whose changes did not fit the change buffer and were lost.
    static constexpr int ErrorNotifyEnumDir = 1022;
    // Bytes of one change-buffer entry.
    static constexpr int BufferEntrySize = 532;

    explicit TDirWatch(QObject* parent = nullptr);
    ~TDirWatch() override;

    // Throws EDirWatchError when no folder is set or the folder cannot be opened.
    void Start();
    // Ends the worker; it always ends promptly, no thread is killed.
    void Stop();
    bool Running() const { return FWatchThread != nullptr; }

    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& directory);
    void SetWatchActions(TWatchActions actions);
    void SetWatchSubTree(bool subTree);
    void SetBufferSize(int entries);

    TOnError OnError;
    TNotifyEvent OnChange;
    TFileChangeNotifyEvent OnNotify;

protected:
    virtual void Change();
    virtual void Notify(int action, const QString& fileName);

private:
    friend class TDirWatchThread;
    void Restart();
    void PostError(int code, const QString& text);

    TWatchOptions FWatchOptions;
    TWatchActions FWatchActions;
    bool FWatchSubTree = true;
    // Counts the watcher's starts and stops: changes a stopped worker had already posted carry an
    // older number and are dropped, so nothing is reported after Stop.
    uint64_t FSession = 0;
    std::unique_ptr<TDirWatchThread> FWatchThread;
    int FBufferSize = 32;
    QString FDirectory;
};

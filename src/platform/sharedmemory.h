#pragma once

#include <QString>

#include <cstddef>

// A named block of POSIX shared memory (shm_open + mmap) that only this user may open (0600),
// with a lock (flock on the object) around updates that span several fields.
class TSharedMemory {
public:
    enum TOpenResult { smFailed, smCreated, smOpened };

    TSharedMemory() = default;
    ~TSharedMemory();
    TSharedMemory(const TSharedMemory&) = delete;
    TSharedMemory& operator=(const TSharedMemory&) = delete;

    // Creates the object zero-filled, or opens it when it exists. An existing object must belong
    // to this user, allow no one else and have the given size; otherwise the open fails.
    TOpenResult CreateOrOpen(const QString& name, std::size_t size);
    // Opens an existing object only (no creation); false when there is none.
    bool OpenExisting(const QString& name, std::size_t size, bool readOnly);
    void Close();
    // Removes the name; processes that have the object mapped keep it.
    bool Unlink();
    // True while the name still refers to the object this one has open.
    bool IsLinked() const;

    bool Lock();
    void Unlock();

    void* Data() const { return FData; }
    std::size_t Size() const { return FSize; }
    bool IsOpen() const { return FData != nullptr; }
    int Error() const { return FError; }
    QString Name() const { return FName; }

private:
    bool MapAndCheck(std::size_t size, bool readOnly);

    QString FName;
    int FFd = -1;
    void* FData = nullptr;
    std::size_t FSize = 0;
    int FError = 0;
};

// A shared-memory name unique to the user: "/" + base + "-" + user id.
QString UserSharedMemoryName(const QString& base);
// Whether a process with this id exists.
bool ProcessAlive(unsigned pid);

#include "platform/sharedmemory.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

TSharedMemory::~TSharedMemory() {
    Close();
}

TSharedMemory::TOpenResult TSharedMemory::CreateOrOpen(const QString& name, std::size_t size) {
    Close();
    FName = name;
    const QByteArray n = name.toLocal8Bit();
    FFd = shm_open(n.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (FFd >= 0) {
        // A fresh object: set its size (the pages read as zero) and keep the mode exact
        // whatever the umask.
        if (fchmod(FFd, 0600) != 0 || ftruncate(FFd, static_cast<off_t>(size)) != 0) {
            FError = errno;
            shm_unlink(n.constData());
            Close();
            return smFailed;
        }
        return MapAndCheck(size, false) ? smCreated : smFailed;
    }
    if (errno != EEXIST) {
        FError = errno;
        return smFailed;
    }
    // An object another process has only just created may not have its size yet; give it a
    // moment rather than take it for someone else's.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (OpenExisting(name, size, false))
            return smOpened;
        if (FError != EAGAIN)
            break;
        usleep(1000);
    }
    return smFailed;
}

bool TSharedMemory::OpenExisting(const QString& name, std::size_t size, bool readOnly) {
    Close();
    FName = name;
    FFd = shm_open(name.toLocal8Bit().constData(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0);
    if (FFd < 0) {
        FError = errno;
        return false;
    }
    return MapAndCheck(size, readOnly);
}

bool TSharedMemory::MapAndCheck(std::size_t size, bool readOnly) {
    struct stat st {};
    if (fstat(FFd, &st) != 0) {
        FError = errno;
        Close();
        return false;
    }
    // Another user could have placed an object under our name: never trust one that is not ours
    // or that others may write.
    if (st.st_uid == geteuid() && (st.st_mode & 077) == 0 && st.st_size == 0) {
        FError = EAGAIN; // still being set up by its creator
        Close();
        return false;
    }
    if (st.st_uid != geteuid() || (st.st_mode & 077) != 0 || static_cast<std::size_t>(st.st_size) != size) {
        FError = EACCES;
        Close();
        return false;
    }
    void* p = mmap(nullptr, size, readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, FFd, 0);
    if (p == MAP_FAILED) {
        FError = errno;
        Close();
        return false;
    }
    FData = p;
    FSize = size;
    FError = 0;
    return true;
}

void TSharedMemory::Close() {
    if (FData)
        munmap(FData, FSize);
    FData = nullptr;
    FSize = 0;
    if (FFd >= 0)
        close(FFd);
    FFd = -1;
}

bool TSharedMemory::Unlink() {
    return !FName.isEmpty() && shm_unlink(FName.toLocal8Bit().constData()) == 0;
}

bool TSharedMemory::IsLinked() const {
    if (FFd < 0)
        return false;
    const int fd = shm_open(FName.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct stat mine {
    }, named{};
    const bool same = fstat(FFd, &mine) == 0 && fstat(fd, &named) == 0 && mine.st_dev == named.st_dev &&
                      mine.st_ino == named.st_ino;
    close(fd);
    return same;
}

bool TSharedMemory::Lock() {
    if (FFd < 0)
        return false;
    while (flock(FFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            FError = errno;
            return false;
        }
    }
    return true;
}

void TSharedMemory::Unlock() {
    if (FFd >= 0)
        flock(FFd, LOCK_UN);
}

QString UserSharedMemoryName(const QString& base) {
    return QStringLiteral("/%1-%2").arg(base).arg(geteuid());
}

bool ProcessAlive(unsigned pid) {
    if (pid == 0 || pid > 0x3fffffffu)
        return false;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // A process that has ended but that its parent has not yet waited for still answers kill():
    // it runs nothing any more and holds nothing.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.read(512);
    // "pid (name) S ...": the state follows the name's closing parenthesis, which may itself hold
    // parentheses and blanks.
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

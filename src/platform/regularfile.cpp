/*
 * Reads a whole file into memory under a size limit and turns each failure into a result code plus
 * a reason text. The read opens the name once and makes its checks on that descriptor, from type
 * to size to content, so a name that changes meanwhile cannot mix two files.
 */
#include "platform/regularfile.h"

#include "platform/rawfilename.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Owns the descriptor, so every early return closes it; copying is deleted because two owners
// would close the same number twice.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

} // namespace

QString FileSizeLimitText(qint64 maxSize) {
    // Only an exact multiple gets the larger unit: 1572864 gives "1536 KB", 1500 stays "1500
    // bytes".
    if (maxSize >= (1 << 20) && maxSize % (1 << 20) == 0)
        return QStringLiteral("is larger than %1 MB").arg(maxSize >> 20);
    if (maxSize >= 1024 && maxSize % 1024 == 0)
        return QStringLiteral("is larger than %1 KB").arg(maxSize >> 10);
    return QStringLiteral("is larger than %1 bytes").arg(maxSize);
}

TReadFile ReadRegularFile(const QString& name, qint64 maxSize, QByteArray& data, QString* error) {
    data.clear();
    const auto fail = [error](TReadFile result, const QString& reason) {
        if (error)
            *error = reason;
        return result;
    };
    if (name.isEmpty())
        return fail(TReadFile::CannotOpen, SystemError(ENOENT));
    // Non-blocking, so that opening a FIFO does not wait for a writer; a regular file reads the same.
    const TFd fd(::open(EncodeRawName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        return fail(TReadFile::CannotOpen, SystemError(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return fail(TReadFile::ReadError, SystemError(errno));
    if (!S_ISREG(st.st_mode))
        return fail(TReadFile::NotRegular, QStringLiteral("is not a regular file"));
    if (st.st_size > maxSize)
        return fail(TReadFile::TooLarge, FileSizeLimitText(maxSize));
    // One byte more than allowed tells a file that grew since its size was taken.
    data.resize(qsizetype(st.st_size) + 1);
    qint64 done = 0;
    for (;;) {
        if (done == data.size()) {
            if (done > maxSize)
                break;
            // Doubling serves files that hold more than fstat reported. With maxSize 10000 and a
            // reported size of 0, the buffer goes 1, 4098, 10001; filling that last byte proves
            // the file too large.
            data.resize(qsizetype(std::min<qint64>(maxSize + 1, done * 2 + 4096)));
        }
        const ssize_t n = ::read(fd.Get(), data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved first, since clearing the buffer may change errno.
            const int code = errno;
            data.clear();
            return fail(TReadFile::ReadError, SystemError(code));
        }
        if (n == 0)
            break;
        done += n;
    }
    if (done > maxSize) {
        data.clear();
        return fail(TReadFile::TooLarge, FileSizeLimitText(maxSize));
    }
    data.resize(qsizetype(done));
    return TReadFile::Ok;
}

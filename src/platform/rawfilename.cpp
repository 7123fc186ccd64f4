#include "platform/rawfilename.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // + the byte (0x80..0xFF)

bool IsEscape(char16_t c) {
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when there is none; cp gets
// its code point. Overlong forms, surrogates and values above U+10FFFF are not valid.
int Utf8Sequence(const unsigned char* p, qsizetype n, char32_t& cp) {
    int len = 0;
    char32_t least = 0;
    if ((p[0] & 0xE0) == 0xC0) {
        len = 2, cp = p[0] & 0x1F, least = 0x80;
    } else if ((p[0] & 0xF0) == 0xE0) {
        len = 3, cp = p[0] & 0x0F, least = 0x800;
    } else if ((p[0] & 0xF8) == 0xF0) {
        len = 4, cp = p[0] & 0x07, least = 0x10000;
    }
    if (len == 0 || len > n) {
        return 0;
    }
    for (int k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return cp >= least && cp <= 0x10FFFF && !surrogate ? len : 0;
}

// True when Qt's own encoding of the name gives its bytes; raw gets the bytes either way.
bool PlainName(const QString& name, QByteArray& raw) {
    raw = EncodeRawName(name);
    return raw == name.toUtf8();
}

} // namespace

QString DecodeRawName(const QByteArray& bytes) {
    // Nearly every name is ASCII, which needs no decoding: a folder of thousands is read at once.
    if (std::all_of(bytes.cbegin(), bytes.cend(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            text += QChar(char16_t(p[i++]));
            continue;
        }
        char32_t cp = 0;
        const int len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0) {
            text += QChar(char16_t(kEscapeBase + p[i++]));
        } else if (cp > 0xFFFF) {
            text += QChar(QChar::highSurrogate(cp));
            text += QChar(QChar::lowSurrogate(cp));
        } else {
            text += QChar(char16_t(cp));
        }
        i += len;
    }
    return text;
}

QByteArray EncodeRawName(const QString& text) {
    QByteArray bytes;
    qsizetype start = 0; // the run of ordinary text not yet encoded
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (IsEscape(c)) {
            bytes += QStringView(text).mid(start, i - start).toUtf8();
            bytes += char(c - kEscapeBase);
            start = i + 1;
        }
    }
    bytes += QStringView(text).mid(start).toUtf8();
    return bytes;
}

bool OpenRawName(QFile& file, const QString& name, QIODevice::OpenMode mode) {
    QByteArray raw;
    if (PlainName(name, raw)) {
        file.setFileName(name);
        return file.open(mode);
    }
    const bool read = mode.testFlag(QIODevice::ReadOnly);
    const bool write = mode.testFlag(QIODevice::WriteOnly);
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (write) {
        if (!mode.testFlag(QIODevice::ExistingOnly)) {
            flags |= O_CREAT;
        }
        if (mode.testFlag(QIODevice::NewOnly)) {
            flags |= O_EXCL;
        }
        if (mode.testFlag(QIODevice::Append)) {
            flags |= O_APPEND;
        } else if (mode.testFlag(QIODevice::Truncate) || (!read && !mode.testFlag(QIODevice::NewOnly))) {
            flags |= O_TRUNC; // as QFile does for a file opened for writing only
        }
    }
    const int fd = ::open(raw.constData(), flags, 0666);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

TRawFileStat StatRawName(const QString& name) {
    TRawFileStat result;
    struct stat st {};
    if (name.isEmpty() || ::stat(EncodeRawName(name).constData(), &st) != 0) {
        return result;
    }
    result.Exists = true;
    result.IsFile = S_ISREG(st.st_mode);
    result.ModifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return result;
}

bool SaveRawName(const QString& name, const QByteArray& data) {
    QByteArray raw;
    if (PlainName(name, raw)) {
        QSaveFile file(name);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    }
    struct stat old {};
    const bool existed = ::stat(raw.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        return false;
    }
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = raw + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool ok = !existed || ::fchmod(fd, old.st_mode & 07777) == 0;
    for (qsizetype done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += n;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), raw.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
    }
    return ok;
}

namespace {

// Whether the open file can take a line more: 0, or the reason it cannot. A regular file gets room
// for a line reserved past its end (and given back), so that nothing is added to it; where the file
// system cannot reserve, it must have a free block or room left in its last one. A device is
// written an empty line, the one way to learn whether it takes one.
int CanTakeLine(int fd, const struct stat& st) {
    constexpr off_t kLine = 512;
    if (S_ISREG(st.st_mode)) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, kLine) == 0) {
            ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size, kLine);
            return 0;
        }
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
            return errno;
        struct statvfs fs {};
        if (::fstatvfs(fd, &fs) == 0 && fs.f_bavail == 0 && st.st_size % off_t(fs.f_bsize) == 0)
            return ENOSPC;
        return 0;
    }
    for (;;) {
        const ssize_t n = ::write(fd, "\r\n", 2);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 2 ? 0 : n < 0 ? errno : EIO;
    }
}

} // namespace

bool AppendRawName(const QString& name, const QByteArray& data, QString* error) {
    const auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    // Non-blocking, so that a FIFO without a reader is refused instead of waited for.
    const int fd = ::open(EncodeRawName(name).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode)) {
        const int code = errno;
        ::close(fd);
        return fail(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? ESPIPE
                    : S_ISDIR(st.st_mode)                        ? EISDIR
                                                                 : code);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (data.isEmpty()) {
        // Opening proves little: a full disk or a device like /dev/full opens and takes zero bytes.
        const int code = CanTakeLine(fd, st);
        if (::close(fd) != 0 && code == 0)
            return fail(errno);
        return code == 0 || fail(code);
    }
    bool ok = true;
    int code = 0;
    for (qsizetype done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        code = n < 0 ? errno : EIO;
        done += ok ? n : 0;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    return ok || fail(code);
}

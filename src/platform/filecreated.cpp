/*
 * Stores a file's creation time in an extended attribute as decimal milliseconds since the epoch.
 * Reading falls back to the birth time when the attribute is absent, unparsable or not positive.
 */
#include "platform/filecreated.h"

#include <QFile>
#include <QFileInfo>

#include <sys/xattr.h>

namespace {
constexpr char kCreatedAttribute[] = "user.orva.created";
} // namespace

QDateTime FileCreationTime(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    char value[32] = {};
    // A value longer than 31 bytes makes getxattr return -1, so it too ends at the birth time.
    const ssize_t size = ::getxattr(path.constData(), kCreatedAttribute, value, sizeof value - 1);
    if (size > 0) {
        bool ok = false;
        const qint64 ms = QByteArray(value, size).toLongLong(&ok);
        if (ok && ms > 0)
            return QDateTime::fromMSecsSinceEpoch(ms);
    }
    return QFileInfo(fileName).birthTime();
}

void KeepFileCreationTime(const QString& fileName, const QDateTime& created) {
    if (!created.isValid())
        return;
    const QByteArray value = QByteArray::number(created.toMSecsSinceEpoch());
    ::setxattr(QFile::encodeName(fileName).constData(), kCreatedAttribute, value.constData(),
               size_t(value.size()), 0);
}

/*
 * Reads the os-release text from the first file that opens, at most 64 KiB of it, and parses such
 * text into a hash. When a key repeats, the last line wins.
 */
#include "platform/osrelease.h"

#include <QFile>
#include <QStringList>

QString ReadOsRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly))
            return QString::fromUtf8(f.read(64 * 1024));
    }
    return {};
}

QHash<QString, QString> ParseOsRelease(const QString& text) {
    QHash<QString, QString> values;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips comments, lines without an equals sign and lines with an empty key.
        if (line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        QString value = line.mid(eq + 1);
        // The size test keeps a lone quote from counting as both the opening and closing one.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
            value.replace(QLatin1String("\\\""), QLatin1String("\""));
            value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        }
        values.insert(line.left(eq), value);
    }
    return values;
}

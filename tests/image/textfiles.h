#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Text files written as CR LF lines into a temporary folder that lives as long as the object.
class TextFiles {
public:
    QString Write(const QStringList& lines, const QString& name = QString()) {
        const QString path = FDir.filePath(name.isEmpty() ? QStringLiteral("f%1.txt").arg(FCount++) : name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
        return path;
    }

private:
    QTemporaryDir FDir;
    int FCount = 0;
};

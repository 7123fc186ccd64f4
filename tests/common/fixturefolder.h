#pragma once

#include <QFile>
#include <QTemporaryDir>

// A temporary definition folder that a test fills with small files.
class TFixtureFolder {
public:
    QString Path() const { return FDir.path(); }
    QString Write(const QString& name, const QByteArray& text) {
        QFile f(FDir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    }

private:
    QTemporaryDir FDir;
};

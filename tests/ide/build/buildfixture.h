#pragma once

#include "fakecompiler.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A folder holding one C source for the build tests.
class TSourceFolder {
public:
    QString Dir() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }

    // Writes the source (lines joined with CR LF) and returns its path.
    QString WriteSource(const QStringList& lines, const QString& name = QStringLiteral("main.c")) {
        const QString path = FDir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        return path;
    }

    QString ReadText(const QString& name) const {
        QFile f(FDir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir FDir;
};

// A C source with an application, a handler placed at its define and the markers given.
inline QStringList AppSource(const QStringList& body, const QString& flags = QString(),
                             const QStringList& handler = {QStringLiteral("    clrwdt();")}) {
    QStringList lines = {QStringLiteral("// FAKECC: ") + flags,
                         QStringLiteral("#define CUSTOM_HANDLER_ADDRESS 0x3A20"),
                         QStringLiteral("void APPLICATION(void)"), QStringLiteral("{")};
    lines << body << QStringLiteral("}") << QStringLiteral("bit CustomKroHandler()") << QStringLiteral("{")
          << handler << QStringLiteral("}");
    return lines;
}

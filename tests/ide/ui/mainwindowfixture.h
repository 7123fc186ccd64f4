#pragma once

#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

// A data folder with the default settings file, quiet for tests: no update check, no start
// project. The caller's changes are appended to [IDE].
inline void WriteTestSettings(const TTempDataDir& data, const QByteArray& extraIDE = QByteArray()) {
    QDir().mkpath(data.File(QStringLiteral("ORVA IDE4")));
    QByteArray ini = ReadFileBytes(TestDataPath(QStringLiteral("../../data/ORVA_IDE.idecnfg")));
    ini.replace("IDEUpdate=1", "IDEUpdate=0");
    ini.replace("ORVANews=1", "ORVANews=0");
    ini.replace("OpenProject=3", "OpenProject=1");
    ini.replace("[IDE]\r\n", "[IDE]\r\n" + extraIDE);
    QFile f(data.File(QStringLiteral("ORVA IDE4/ORVA_IDE.idecnfg")));
    f.open(QIODevice::WriteOnly);
    f.write(ini);
}

// The shipped default project (with its source) copied into the data folder's "default" folder, and
// the settings text `ini` pointed at the copy: a test that starts as a user does opens, builds and
// saves the copy, never the project beside the programs that their first start opens. Returns the
// copy's path.
inline QString UseDefaultProjectCopy(const TTempDataDir& data, QByteArray& ini) {
    QDir().mkpath(data.File(QStringLiteral("default")));
    for (const char* name : {"default.orvaprj", "default.c"})
        QFile::copy(TestDataPath(QStringLiteral("../../data/default/") + QLatin1String(name)),
                    data.File(QStringLiteral("default/") + QLatin1String(name)));
    const QString copy = data.File(QStringLiteral("default/default.orvaprj"));
    ini.replace("Default=\r\n", "Default=" + copy.toUtf8() + "\r\n");
    return copy;
}

// The round-trip project with its compiler pointed at a file that exists (this test program), so
// that opening it asks nothing about the compiler.
inline void CopyTestProject(const QString& target) {
    QByteArray project = ReadFileBytes(TestDataPath(QStringLiteral("project/roundtrip.orvaprj")));
    project.replace("Compiler=/opt/cc5x/CC5X.EXE",
                    "Compiler=" + QCoreApplication::applicationFilePath().toUtf8());
    QFile f(target);
    f.open(QIODevice::WriteOnly);
    f.write(project);
}

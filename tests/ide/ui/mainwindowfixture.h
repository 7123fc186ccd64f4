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

#pragma once

#include "testsupport.h"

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

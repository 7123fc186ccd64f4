#pragma once

// Helpers the window benchmarks share: the process's memory figures and a data folder holding the
// shipped settings with every start-up network query switched off.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <malloc.h>
#include <sys/resource.h>

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline long ProcStatusKiB(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return 0;
}

// The processor time the process has used so far (user and system, all its threads), in microseconds:
// unlike the wall-clock time it hardly depends on how busy the machine is.
inline long ProcessCpuMicroseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return long(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + long(usage.ru_utime.tv_usec) +
           long(usage.ru_stime.tv_usec);
}

// What the program holds allocated on the C heap, in KiB.
inline long HeapInUseKiB() {
    return long(mallinfo2().uordblks / 1024);
}

// Writes the shipped settings into dataDir's settings folder: no update check, no news. Without
// defaultProject no project is opened at start; with it the start opens the default project as the
// shipped settings do, a copy of the shipped one in dataDir (the bench programs do not lie beside
// the installed default project).
inline void PrepareBenchDataFolder(const QString& dataDir, const QString& sourceDir,
                                   bool defaultProject = false) {
    QDir(dataDir).mkpath(QStringLiteral("ORVA IDE4"));
    QFile src(sourceDir + QStringLiteral("/data/ORVA_IDE.idecnfg"));
    src.open(QIODevice::ReadOnly);
    QByteArray ini = src.readAll();
    ini.replace("IDEUpdate=1", "IDEUpdate=0").replace("ORVANews=1", "ORVANews=0");
    if (defaultProject) {
        const QString folder = QDir(dataDir).filePath(QStringLiteral("default"));
        QDir().mkpath(folder);
        for (const char* name : {"default.orvaprj", "default.c"})
            QFile::copy(sourceDir + QStringLiteral("/data/default/") + QLatin1String(name),
                        folder + QLatin1Char('/') + QLatin1String(name));
        ini.replace("OpenProject=1", "OpenProject=3")
            .replace("Default=\r\n", "Default=" + (folder + QStringLiteral("/default.orvaprj")).toUtf8() + "\r\n");
    } else {
        ini.replace("OpenProject=3", "OpenProject=1");
    }
    QFile dst(QDir(dataDir).filePath(QStringLiteral("ORVA IDE4/ORVA_IDE.idecnfg")));
    dst.open(QIODevice::WriteOnly);
    dst.write(ini);
}

// For a bench that runs the main window in its own process: the offscreen platform unless one is
// chosen, and the program's data folder at dataDir with the shipped settings. Call before the
// application object is made.
inline void PrepareWindowBench(const QString& dataDir, const QString& sourceDir) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ORVA_DATA_DIR", dataDir.toUtf8());
    PrepareBenchDataFolder(dataDir, sourceDir);
}

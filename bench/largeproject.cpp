// A project of 50,000 entries (500 folders of C sources, every file on disk) opened and closed in the
// main window as the user does it, and the window's memory per entry after the open. Targets: open
// under 1 s, close under 0.2 s, under 1 KB per entry.
//
// Usage: bench_largeproject [entries]   (default 50000; the platform is offscreen unless
// QT_QPA_PLATFORM says otherwise)
#include "benchsupport.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/formmessage.h"
#include "state/project.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <malloc.h>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

void Settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir data;
    PrepareWindowBench(data.path(), QStringLiteral(ORVA_SOURCE_DIR));
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(100, atoi(argv[1])) : 50000;
    constexpr int kPerFolder = 100;

    // The project: the test fixture's settings with its C list replaced by folders of sources.
    QTemporaryDir dir;
    const QString projectFile = dir.filePath(QStringLiteral("large.orvaprj"));
    {
        QFile src(QStringLiteral(ORVA_SOURCE_DIR "/tests/data/project/roundtrip.orvaprj"));
        src.open(QIODevice::ReadOnly);
        QByteArray ini = src.readAll();
        ini.replace("Compiler=/opt/cc5x/CC5X.EXE", "Compiler=" + QCoreApplication::applicationFilePath().toUtf8());
        WriteFile(projectFile, ini);
    }
    SetMessageHandler([](const TMessageRequest&) { return 1; }); // no box may wait for a click
    TFormMain window{QStringList{}};
    window.show();
    Settle();
    {
        TProject p;
        if (!p.LoadFilePrj(projectFile)) {
            std::fprintf(stderr, "cannot load the fixture project\n");
            return 1;
        }
        p.SourceFile.clear();
        int32_t folder = -1;
        for (int i = 0; i < entries; ++i) {
            TFileInPrj e;
            if (i % kPerFolder == 0) {
                e.Name = QStringLiteral("folder%1").arg(i / kPerFolder, 4, 10, QLatin1Char('0'));
                e.FileType = fFolder;
                QDir(dir.path()).mkpath(e.Name);
                folder = int32_t(p.SourceFile.size());
            } else {
                const QString folderName = p.SourceFile[size_t(folder)].Name;
                e.Name = QStringLiteral("unit%1.c").arg(i % kPerFolder);
                e.RelPath = folderName + QLatin1Char('\\') + e.Name;
                e.AbsPath = dir.filePath(folderName + QLatin1Char('/') + e.Name);
                e.FileType = cFile;
                e.Parent = folder;
                WriteFile(e.AbsPath, "void f(void) {}\n");
            }
            p.SourceFile.push_back(std::move(e));
        }
        if (!p.SaveFilePrj(projectFile, true, false)) {
            std::fprintf(stderr, "cannot save the large project\n");
            return 1;
        }
        std::printf("project file: %lld bytes, %d entries\n",
                    static_cast<long long>(QFileInfo(projectFile).size()), entries);
    }

    // The project's lists alone, read without the window.
    double listsPerEntry = 0;
    {
        malloc_trim(0);
        const long bare = ProcStatusKiB("VmRSS");
        TProject lists;
        lists.LoadFilePrj(projectFile);
        malloc_trim(0);
        listsPerEntry = double(ProcStatusKiB("VmRSS") - bare) * 1024.0 / entries;
    }

    // What the project's creation freed goes back to the system, so that the open is measured alone.
    malloc_trim(0);
    const long before = ProcStatusKiB("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const bool opened = window.OpenProject(projectFile);
    Settle();
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    malloc_trim(0);
    const long after = ProcStatusKiB("VmRSS");
    if (!opened || CurrentProject->SourceFile.size() != size_t(entries)) {
        std::fprintf(stderr, "the project did not open\n");
        return 1;
    }

    QAction* close = window.findChild<QAction*>(QStringLiteral("ActionProjectClose"));
    timer.restart();
    close->trigger();
    Settle();
    const double closeMs = double(timer.nsecsElapsed()) / 1e6;
    if (!CurrentProject->FName.isEmpty()) {
        std::fprintf(stderr, "the project did not close\n");
        return 1;
    }

    const double perEntry = double(after - before) * 1024.0 / entries;
    std::printf("open %.1f ms (target < 1000): %s\n", openMs, openMs < 1000 ? "met" : "MISSED");
    std::printf("close %.1f ms (target < 200): %s\n", closeMs, closeMs < 200 ? "met" : "MISSED");
    std::printf("memory after open %.0f bytes per entry (target < 1024): %s; the project's lists alone %.0f\n",
                perEntry, perEntry < 1024 ? "met" : "MISSED", listsPerEntry);
    window.close();
    return 0;
}

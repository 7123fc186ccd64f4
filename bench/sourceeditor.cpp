// Opens a 20,000-line C source in the editor with the syntax colouring set up, and prints the time
// of loading and of colouring the whole text, and the peak memory. Runs under any Qt platform
// (without a display and with no platform chosen it uses the offscreen one).
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/orvaeditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.c"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 20000; ++i)
            f.write(QStringLiteral("    value%1 = 0x%2; // step %3\r\n")
                        .arg(i % 97)
                        .arg(i & 0xFF, 2, 16)
                        .arg(i)
                        .toLatin1());
    }
    std::printf("peak memory at start: %ld KiB\n", PeakMemoryKiB());
    TOrvaEditor words; // no syntax file here: the plain C words are coloured
    words.Setup(dir.path());
    TSourceEditor editor;
    editor.SetupMemo(words);
    editor.resize(800, 600);
    QElapsedTimer t;
    t.start();
    editor.LoadFile(path);
    std::printf("load %d lines: %lld ms\n", editor.lines(), t.elapsed());
    t.restart();
    editor.recolor();
    std::printf("colour the whole text: %lld ms\n", t.elapsed());
    std::printf("peak memory: %ld KiB\n", PeakMemoryKiB());
    return 0;
}

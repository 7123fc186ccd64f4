// The reference for bench_mainwindow: a bare Qt main window of the IDE's size in a program that links
// nothing but Qt Widgets. Prints "shown" at its first paint with "cpu <microseconds>" (the processor
// time used up to it) and, two seconds later, "rest <KiB>"
// (resident memory then), "peak <KiB>" and "heap <KiB>" (the C heap in use).
#include "benchsupport.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

class TBareWindow : public QMainWindow {
protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Paint && !FShown) {
            FShown = true;
            QTimer::singleShot(0, this, [this] {
                std::printf("shown\ncpu %ld\n", ProcessCpuMicroseconds());
                std::fflush(stdout);
                QTimer::singleShot(2000, this, [this] {
                    std::printf("rest %ld\npeak %ld\nheap %ld\n", ProcStatusKiB("VmRSS"),
                                ProcStatusKiB("VmHWM"), HeapInUseKiB());
                    std::fflush(stdout);
                    close();
                    QApplication::quit();
                });
            });
        }
        return QMainWindow::event(e);
    }

private:
    bool FShown = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TBareWindow window;
    window.resize(1060, 700);
    window.show();
    return QApplication::exec();
}

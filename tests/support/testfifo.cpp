#include "testfifo.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TTestFifo::TTestFifo(const QString& path, int rescueAfterMs) : Path(path) {
    const QByteArray name = QFile::encodeName(path);
    FMade = ::mkfifo(name.constData(), 0600) == 0;
    if (!FMade)
        return;
    FWatch = std::thread([this, name, rescueAfterMs] {
        std::unique_lock lock(FMutex);
        if (FStop.wait_for(lock, std::chrono::milliseconds(rescueAfterMs), [this] { return FStopping; }))
            return;
        FRescued = true;
        // Our own reader lets a waiting writer go on; our own writer, closed at once, lets a
        // waiting reader go on to the end of the data.
        FReadEnd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writeEnd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writeEnd >= 0)
            ::close(writeEnd);
    });
}

TTestFifo::~TTestFifo() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FStop.notify_all();
    if (FWatch.joinable())
        FWatch.join();
    if (FReadEnd >= 0)
        ::close(FReadEnd);
    if (FMade)
        QFile::remove(Path);
}

bool TTestFifo::Rescued() const {
    std::lock_guard lock(FMutex);
    return FRescued;
}

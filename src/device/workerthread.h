#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

// A thread with an event loop that owns I/O objects (a serial port, a socket): they are made, used
// and freed there. Run() hands work to it from any other thread and waits for it.
class TWorkerThread {
public:
    explicit TWorkerThread(const QString& name);
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    void Run(const std::function<void()>& fn) const;
    // The parent for objects that live on the thread; freed with it.
    QObject* Context() const { return FContext; }

private:
    QThread FThread;
    QObject* FContext = nullptr;
};

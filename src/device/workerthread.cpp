/*
 * Starts a thread and runs functions on it through a context object moved there.
 */
#include "device/workerthread.h"

#include <QMetaObject>

TWorkerThread::TWorkerThread(const QString& name) {
    FThread.setObjectName(name);
    FThread.start();
    FContext = new QObject;
    FContext->moveToThread(&FThread);
}

TWorkerThread::~TWorkerThread() {
    Run([this] {
        delete FContext;
        FContext = nullptr;
    });
    FThread.quit();
    FThread.wait();
}

void TWorkerThread::Run(const std::function<void()>& fn) const {
    // On the thread itself a blocking queued call would deadlock, so fn runs directly.
    if (QThread::currentThread() == &FThread || !FContext) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(FContext, fn, Qt::BlockingQueuedConnection);
}

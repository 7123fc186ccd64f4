#pragma once

// Included once by each test program's main. Read by ThreadSanitizer in a build with -DORVA_TSAN=ON
// (and ignored otherwise). The system's Qt is not instrumented, so its own locking around queued
// signals, posted calls and thread ends is invisible to the sanitizer. A report that passes through
// one of these functions is about Qt's internals: the device thread's wrappers hand only wake-ups
// to Qt, and the data that crosses threads goes through our own atomics and mutexes.
extern "C" const char* __tsan_default_suppressions() {
    return "race:TmyUSBDevice::ConnectWaiter\n"
           "race:TmyUSBDevice::NotifyWaiters\n"
           "race:TmyUSBDevice::PostToUserInterface\n"
           "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QCoreApplication::removePostedEvents\n"
           "race:QMetaObject::invokeMethodImpl\n"
           "race:QMetaObject::activate\n"
           "race:QWaitCondition::~QWaitCondition\n";
}

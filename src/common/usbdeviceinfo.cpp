#include "common/usbdeviceinfo.h"

#include <QMutex>
#include <QStringList>

#include <atomic>

namespace {

// The module status texts in use in this process; a record stores index + 1. The texts form a
// small fixed set, so each distinct text is kept once.
QMutex& StatusTextsMutex() {
    static QMutex mutex;
    return mutex;
}

QStringList& StatusTexts() {
    static QStringList texts;
    return texts;
}

} // namespace

QString TUSBDeviceInfo::ModuleStatusText() const {
    // The device thread and the window both read and write the handle.
    const uint32_t handle =
        std::atomic_ref<uint32_t>(const_cast<uint32_t&>(sModuleStatus)).load(std::memory_order_acquire);
    QMutexLocker lock(&StatusTextsMutex());
    const QStringList& texts = StatusTexts();
    if (handle == 0 || handle > static_cast<uint32_t>(texts.size()))
        return {};
    return texts.at(static_cast<int>(handle - 1));
}

void TUSBDeviceInfo::SetModuleStatusText(const QString& text) {
    if (text.isEmpty()) {
        std::atomic_ref<uint32_t>(sModuleStatus).store(0, std::memory_order_release);
        return;
    }
    QMutexLocker lock(&StatusTextsMutex());
    QStringList& texts = StatusTexts();
    int index = texts.indexOf(text);
    if (index < 0) {
        texts.append(text);
        index = static_cast<int>(texts.size()) - 1;
    }
    std::atomic_ref<uint32_t>(sModuleStatus)
        .store(static_cast<uint32_t>(index + 1), std::memory_order_release);
}

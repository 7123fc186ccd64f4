#include "common/usbdeviceinfo.h"

#include <QMutex>
#include <QStringList>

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
    QMutexLocker lock(&StatusTextsMutex());
    const QStringList& texts = StatusTexts();
    if (sModuleStatus == 0 || sModuleStatus > static_cast<uint32_t>(texts.size()))
        return {};
    return texts.at(static_cast<int>(sModuleStatus - 1));
}

void TUSBDeviceInfo::SetModuleStatusText(const QString& text) {
    if (text.isEmpty()) {
        sModuleStatus = 0;
        return;
    }
    QMutexLocker lock(&StatusTextsMutex());
    QStringList& texts = StatusTexts();
    int index = texts.indexOf(text);
    if (index < 0) {
        texts.append(text);
        index = static_cast<int>(texts.size()) - 1;
    }
    sModuleStatus = static_cast<uint32_t>(index + 1);
}

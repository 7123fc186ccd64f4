#include "ide/shell/ui/mainhosts.h"

#include "common/displaynames.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "logs/outputlogs.h"
#include "state/setupide.h"

#include <QApplication>
#include <QCursor>
#include <QMetaObject>
#include <QThread>

TMainHosts::TMainHosts(TMainStatusBar& status, QObject* parent) : QObject(parent), FStatus(status) {}

void TMainHosts::AddLog(const QString& html) {
    if (QThread::currentThread() == thread()) {
        ::AddLog(html);
        return;
    }
    QMetaObject::invokeMethod(
        this, [html] { ::AddLog(html); }, Qt::QueuedConnection);
}

void TMainHosts::UpdateDeviceStatus(TStatusUSB status) {
    QMetaObject::invokeMethod(
        this, [this, status] { FStatus.SetText(2, status == USB_OK ? QStringLiteral("USB OK") : QString()); },
        Qt::QueuedConnection);
}

void TMainHosts::ProgressStart() {
    FStatus.ProgressStart(100);
}

void TMainHosts::ProgressPosition(int position) {
    FStatus.ProgressPosition(position);
}

void TMainHosts::ProgressDone() {
    FStatus.ProgressDone();
}

void TMainHosts::ProgressShow() {
    FStatus.ProgressStart(FRangeMax);
    FStatus.ProgressPosition(FRangePos);
}

void TMainHosts::ProgressRange(int position, int maximum) {
    FRangePos = position;
    FRangeMax = maximum;
    FStatus.ProgressStart(maximum);
    FStatus.ProgressPosition(position);
}

void TMainHosts::ProgressStep() {
    FStatus.ProgressStep();
}

void TMainHosts::ProcessMessages() {
    QCoreApplication::processEvents();
}

bool TMainHosts::IsOriginalOS(const QString& build) const {
    return SetupIDE.OriginalOS.contains(build);
}

void TMainHosts::ClearModuleID() {
    ClearModuleInfo();
    ShowModuleInfo();
}

void TMainHosts::SetStatusPanelText() {
    FStatus.ProgressDone();
}

void TMainHosts::SetBusyCursor(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TMainHosts::ShowModuleInfo() {
    const TModuleInfo& m = ModuleInfo;
    if (m.ID.isEmpty()) {
        FStatus.SetText(3, QString());
        FStatus.SetText(4, QString());
        FStatus.SetText(5, QString());
        return;
    }
    FStatus.SetText(3, GetModuleTypeName(SetupIDE.TypeModule, m.MType, true, m.KRM));
    FStatus.SetText(4, m.ID);
    FStatus.SetText(5, m.OS + QStringLiteral(" (") + m.OS_Build + u')');
}

#include "common/ui/mainwindowowner.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> gMainWindow;
}

QWidget* MainWindowOwner() {
    return gMainWindow.data();
}

void SetMainWindowOwner(QWidget* window) {
    gMainWindow = window;
}

void CentreOver(QWidget* window, const QWidget* over) {
    if (!window || !over)
        return;
    const QRect o = over->frameGeometry();
    window->move(o.left() + (o.width() - window->width()) / 2, o.top() + (o.height() - window->height()) / 2);
}

/*
 * Turns key releases into network map commands through an event filter on the whole application,
 * and triggers the network manager's own actions so that their enabled state decides.
 */
#include "ide/shell/ui/networkmapkeys.h"

#include "network/ui/networkmanager.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QTabWidget>

TNetworkMapKeys::TNetworkMapKeys(QDockWidget& dock, TNetworkManager& network, QObject* parent)
    : QObject(parent), FDock(dock), FNetwork(network) {
    qApp->installEventFilter(this);
}

bool TNetworkMapKeys::eventFilter(QObject* watched, QEvent* event) {
    // An application filter sees a key event again for each object it is delivered to, such as a
    // parent after the child ignores it; accepting only the focus widget keeps one release from
    // zooming twice.
    if (event->type() != QEvent::KeyRelease || watched != QApplication::focusWidget())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier) || !(key->modifiers() & Qt::KeypadModifier) ||
        !FDock.isAncestorOf(QApplication::focusWidget()) ||
        FNetwork.NetworkManagerPager->currentWidget() != FNetwork.NetworkManagerPageMap)
        return QObject::eventFilter(watched, event);
    const char* name = key->key() == Qt::Key_0       ? "ActionNetworkFit"
                       : key->key() == Qt::Key_Plus  ? "ActionNetworkZoomIn"
                       : key->key() == Qt::Key_Minus ? "ActionNetworkZoomOut"
                                                     : nullptr;
    if (name)
        if (QAction* a = FNetwork.Action(QString::fromLatin1(name)); a && a->isEnabled())
            a->trigger();
    // The event is passed on even after a command ran.
    return QObject::eventFilter(watched, event);
}

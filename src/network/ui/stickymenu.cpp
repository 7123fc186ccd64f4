/*
 * Catches the left release and the Space, Return and Enter keys before QMenu handles them, since
 * QMenu would trigger the item and close the menu.
 */
#include "network/ui/stickymenu.h"

#include <QKeyEvent>
#include <QMouseEvent>

bool TStickyMenu::ToggleInPlace(QAction* action) {
    // Disabled items and items with a submenu stay with QMenu's own handling.
    if (!action || !action->isCheckable() || !action->isEnabled() || action->menu())
        return false;
    action->trigger();
    return true;
}

void TStickyMenu::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && ToggleInPlace(actionAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QMenu::mouseReleaseEvent(event);
}

void TStickyMenu::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
        ToggleInPlace(activeAction())) {
        event->accept();
        return;
    }
    QMenu::keyPressEvent(event);
}

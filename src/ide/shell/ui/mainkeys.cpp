#include "ide/shell/ui/mainkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

TMainKeys::TMainKeys(QTreeWidget& projectTree, QObject* parent) : QObject(parent), FProjectTree(projectTree) {
    qApp->installEventFilter(this);
}

bool TMainKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyRelease || watched != QApplication::focusWidget())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier) || !(key->modifiers() & Qt::KeypadModifier) ||
        !FProjectTree.hasFocus())
        return QObject::eventFilter(watched, event);
    if (key->key() == Qt::Key_Plus)
        FProjectTree.expandAll();
    else if (key->key() == Qt::Key_Minus)
        FProjectTree.collapseAll();
    return QObject::eventFilter(watched, event);
}

#include "ide/shell/ui/mainkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeWidget>

TMainKeys::TMainKeys(QTreeWidget& projectTree, THooks hooks, QObject* parent)
    : QObject(parent), FProjectTree(projectTree), FHooks(std::move(hooks)) {
    qApp->installEventFilter(this);
}

bool TMainKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyRelease || watched != QApplication::focusWidget())
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier) || !(key->modifiers() & Qt::KeypadModifier))
        return QObject::eventFilter(watched, event);
    const bool plus = key->key() == Qt::Key_Plus;
    const bool minus = key->key() == Qt::Key_Minus;
    if (FProjectTree.hasFocus()) {
        if (plus)
            FProjectTree.expandAll();
        else if (minus)
            FProjectTree.collapseAll();
    } else if ((plus || minus) && FHooks.DeviceTree) {
        FHooks.DeviceTree(plus);
    }
    return QObject::eventFilter(watched, event);
}

/*
 * Filters the whole application's events for two purposes. Shortcut and press events for a source
 * editor go to the WindowKey hook, which can keep a key from the editor. Releases of Ctrl with a
 * numeric-pad plus or minus expand or collapse the project tree if it has the focus, otherwise the
 * device tree through its hook.
 */
#include "ide/shell/ui/mainkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTreeWidget>
#include <QWidget>

TMainKeys::TMainKeys(QTreeWidget& projectTree, THooks hooks, QObject* parent)
    : QObject(parent), FProjectTree(projectTree), FHooks(std::move(hooks)) {
    qApp->installEventFilter(this);
}

bool TMainKeys::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && FHooks.WindowKey &&
        watched->inherits("QsciScintillaBase")) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is removed so that a keypad key compares equal to a shortcut written
        // without it.
        const QKeySequence sequence(
            QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        // Left unclaimed, the override lets the window's shortcut run; a key press is one the
        // window's (disabled) command did not take.
        if (FHooks.WindowKey(static_cast<QWidget*>(watched), sequence))
            return true;
    }
    // A key event can pass through several widgets on its way up; acting only at the focus widget
    // handles each release once.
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

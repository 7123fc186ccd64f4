#include "tools/devicemanager/ui/editwatch.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

TEditWatch::TEditWatch(QWidget* editor, QObject* parent) : QObject(parent) {
    // An editable combo box keeps the focus itself and hands focus and key events to its line edit
    // directly, past any filter: both are watched.
    editor->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
}

bool TEditWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
        Entered();
        break;
    case QEvent::FocusOut:
        // A menu or drop-down opening over the editor takes the focus only while it is open: the
        // editor is not left, and its edit is neither taken nor dropped yet.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason && QApplication::activePopupWidget())
            break;
        Left();
        break;
    case QEvent::KeyPress: {
        // Keys reach only the editor being edited, also where the window system reported no focus.
        Entered();
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) && Key && Key(k)) {
            // The key moved the focus away; the editor is left even where no focus event follows.
            Left();
            return true;
        }
        if (Accept && !key->text().isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const QChar c = key->text().at(0);
            if (c.unicode() >= 32 && !Accept(c))
                return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TEditWatch::Entered() {
    if (FEntered)
        return;
    FEntered = true;
    if (Enter)
        Enter();
}

void TEditWatch::Left() {
    if (!FEntered)
        return;
    FEntered = false;
    if (Exit)
        Exit();
}

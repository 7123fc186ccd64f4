#include "tools/devicemanager/ui/editwatch.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

TEditWatch::TEditWatch(QWidget* editor, QObject* parent) : QObject(parent) {
    QWidget* target = editor;
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        target = combo->lineEdit();
    target->installEventFilter(this);
}

bool TEditWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
        if (Enter)
            Enter();
        break;
    case QEvent::FocusOut:
        if (Exit)
            Exit();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) && Key && Key(k))
            return true;
        if (Accept && !key->text().isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            const QChar c = key->text().at(0);
            if (c.isPrint() || c.unicode() >= 32) {
                if (!Accept(c))
                    return true;
            }
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

#include "common/ui/deleteshortcut.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

QList<QPointer<QAction>>& Owners() {
    static QList<QPointer<QAction>> owners;
    return owners;
}

// Whether a field holds the key now; an owner registered meanwhile (a window made on its first
// showing) waits for it like the others.
bool& DeleteShortcutTaken() {
    static bool taken = false;
    return taken;
}

void SetOwnersShortcut(const QKeySequence& key) {
    DeleteShortcutTaken() = key.isEmpty();
    for (const QPointer<QAction>& a : std::as_const(Owners()))
        if (a)
            a->setShortcut(key);
}

// Focus in takes the key, focus out gives it back; a drop-down list or another application taking
// the focus for a moment changes nothing.
class TDeleteShortcutGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                if (event->type() == QEvent::FocusIn)
                    TakeDeleteShortcut();
                else
                    RestoreDeleteShortcut();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void RegisterDeleteShortcutOwner(QAction* action) {
    if (!action || Owners().contains(action))
        return;
    Owners().removeAll(nullptr);
    // Without owners left (their window has gone) nothing holds the key for them any more.
    if (Owners().isEmpty())
        DeleteShortcutTaken() = false;
    Owners().append(action);
    if (DeleteShortcutTaken())
        action->setShortcut(QKeySequence());
}

void TakeDeleteShortcut() {
    SetOwnersShortcut(QKeySequence());
}

void RestoreDeleteShortcut() {
    SetOwnersShortcut(QKeySequence(Qt::Key_Delete));
}

void GuardDeleteShortcut(QWidget* field) {
    if (!field)
        return;
    auto* guard = new TDeleteShortcutGuard(field);
    // A spin box hands its focus to its line edit; the focus events arrive there.
    for (QWidget* w = field; w; w = w->focusProxy())
        w->installEventFilter(guard);
}

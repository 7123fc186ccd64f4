/*
 * Holds a refused field's focus through the rest of the current event. Set raises the lock and
 * queues Refocus; once the event loop reaches that call, the lock and the click filter go and the
 * field is focused. One object, owned by the application, keeps this state for all callers.
 */
#include "common/ui/editerrorlock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class TEditErrorLock : public QObject {
public:
    using QObject::QObject;

    void Set(QWidget* field, bool blockClicks) {
        FLocked = true;
        FField = field;
        // Once on, blocking lasts until Refocus, even if a later call passes false.
        if (blockClicks && !FBlocking) {
            FBlocking = true;
            QCoreApplication::instance()->installEventFilter(this);
        }
        // Two refusals in a row queue calls 1 and 2; call 1 finds the count at 2 and leaves the
        // lock to call 2.
        const int generation = ++FGeneration;
        QMetaObject::invokeMethod(
            this, [this, generation, target = QPointer<QWidget>(field)] { Refocus(generation, target); },
            Qt::QueuedConnection);
    }
    bool Locked() const { return FLocked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (FLocked && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick)) {
            auto* w = qobject_cast<QWidget*>(watched);
            // Parts inside the field, such as its line edit, still take clicks. If the field is
            // null or deleted, presses on every widget are dropped until Refocus runs.
            if (w && !(FField && (w == FField || FField->isAncestorOf(w))))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Refocus(int generation, const QPointer<QWidget>& field) {
        // Only the latest refusal's refocus ends the lock.
        if (generation != FGeneration)
            return;
        // Cleared before setFocus, so handlers run by the focus change already find the lock open.
        FLocked = false;
        if (FBlocking) {
            FBlocking = false;
            QCoreApplication::instance()->removeEventFilter(this);
        }
        if (field && field->isEnabled() && field->isVisible() && field->focusPolicy() != Qt::NoFocus)
            field->setFocus(Qt::OtherFocusReason);
    }

    bool FLocked = false;
    bool FBlocking = false;
    int FGeneration = 0;
    QPointer<QWidget> FField;
};

TEditErrorLock* Lock() {
    static QPointer<TEditErrorLock> lock;
    // Needs an existing application object, whose deletion also deletes the lock and nulls this
    // pointer.
    if (!lock)
        lock = new TEditErrorLock(QCoreApplication::instance());
    return lock;
}

} // namespace

void SetEditErrorLock(QWidget* field, bool blockClicks) {
    Lock()->Set(field, blockClicks);
}

bool EditErrorLocked() {
    return Lock()->Locked();
}

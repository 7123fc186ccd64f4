#include "common/ui/pickonlycombo.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>

namespace {

class TPickOnlyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        // The key reaches the box itself or, with its own focus proxy, a child of it.
        for (QObject* o = watched; o; o = o->parent()) {
            if (auto* box = qobject_cast<QComboBox*>(o))
                return !box->isEditable() && IsTypedCharacter(event);
            if (static_cast<QWidget*>(o)->isWindow())
                break;
        }
        return false;
    }
};

// Installed on one box: drops what would change its item while its list is closed (the opened
// list is a window of its own and gets its keys and wheel itself).
class TClosedListFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            // Left unaccepted, the turn goes on to the page around the list, which scrolls.
            event->ignore();
            return true;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            return key->modifiers() != Qt::AltModifier; // Alt+Down opens the list
        // With or without Shift, Ctrl or Alt, these step through a closed list's items.
        case Qt::Key_Up:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return IsTypedCharacter(event);
        }
    }
};

} // namespace

void ChooseOnlyFromOpenList(QComboBox* box) {
    box->installEventFilter(new TClosedListFilter(box));
}

bool IsTypedCharacter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    // The space bar opens the list.
    if (key->key() == Qt::Key_Space)
        return false;
    return !key->text().isEmpty() && key->text().front().isPrint();
}

void DropTypingIntoPickOnlyLists() {
    static TPickOnlyFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new TPickOnlyFilter(qApp);
    qApp->installEventFilter(filter);
}

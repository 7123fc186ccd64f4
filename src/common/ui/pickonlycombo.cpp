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

} // namespace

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

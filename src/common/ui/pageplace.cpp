/*
 * Delays building a page until it can be seen. A showing asks MakeWhenDockTabShown whether the
 * page sits in a dock hidden behind another tab; if so, the dock's visibility signal builds it
 * later, otherwise it is built at once. Both ways end in Make(), which empties FMake so that later
 * showings build nothing.
 */
#include "common/ui/pageplace.h"

#include <QDockWidget>
#include <QVBoxLayout>

#include <memory>

bool MakeWhenDockTabShown(QWidget* widget, bool& waiting, std::function<void()> make) {
    QDockWidget* dock = nullptr;
    for (QWidget* p = widget->parentWidget(); p && !dock; p = p->parentWidget())
        dock = qobject_cast<QDockWidget*>(p);
    // The dock's own test of whether it is in sight (it tells its visibility by the same).
    if (!dock || dock->isWindow() || (dock->geometry().right() >= 0 && dock->geometry().bottom() >= 0))
        return false;
    if (waiting)
        return true;
    waiting = true;
    // Shared because the handler ends its own connection, which exists only after the handler has
    // been made.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(dock, &QDockWidget::visibilityChanged, widget,
                                   [connection, &waiting, make = std::move(make)](bool visible) {
                                       if (!visible)
                                           return;
                                       QObject::disconnect(*connection);
                                       waiting = false;
                                       make();
                                   });
    return true;
}

TPagePlace::TPagePlace(std::function<void()> make, QWidget* parent) : QWidget(parent), FMake(std::move(make)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TPagePlace::Make() {
    if (FMake) {
        // Cleared first: the maker may show the page, which must not make it again.
        const std::function<void()> make = std::move(FMake);
        // A moved-from function may still test as set, and an empty FMake is what tells that the
        // page is made.
        FMake = nullptr;
        make();
    }
}

void TPagePlace::showEvent(QShowEvent* event) {
    if (FMake && !MakeWhenDockTabShown(this, FWaitingForTab, [this] { Make(); }))
        Make();
    QWidget::showEvent(event);
}

#include "common/ui/pageplace.h"

#include <QVBoxLayout>

TPagePlace::TPagePlace(std::function<void()> make, QWidget* parent) : QWidget(parent), FMake(std::move(make)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TPagePlace::Make() {
    if (FMake) {
        // Cleared first: the maker may show the page, which must not make it again.
        const std::function<void()> make = std::move(FMake);
        FMake = nullptr;
        make();
    }
}

void TPagePlace::showEvent(QShowEvent* event) {
    Make();
    QWidget::showEvent(event);
}

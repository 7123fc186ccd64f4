#pragma once

#include <QColor>
#include <QStyleOptionTab>
#include <QTabBar>

#include <array>

// The tab row of the macro sets: every tab in its set's colour, the active one in the row's
// active colour (which tells whether the macros can send).
class TMacroTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

    std::array<QColor, 10> Colors{};
    QColor ActiveColor;

protected:
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override {
        QTabBar::initStyleOption(option, tabIndex);
        const QColor c = tabIndex == currentIndex()                   ? ActiveColor
                         : tabIndex >= 0 && tabIndex < int(Colors.size()) ? Colors[size_t(tabIndex)]
                                                                         : QColor();
        if (!c.isValid())
            return;
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
            option->palette.setColor(role, c);
    }
};

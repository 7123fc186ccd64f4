#pragma once

#include <QMenu>

// A pop-up menu that stays open when one of its check items is clicked, so several choices can be
// made in one visit; any other item closes it as usual.
class TStickyMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Triggers a check item in place; false for any other item.
    bool ToggleInPlace(QAction* action);
};

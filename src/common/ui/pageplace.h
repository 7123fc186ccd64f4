#pragma once
// The place of a page that is made only when it is first shown (or first asked for), so that
// windows most sessions never open cost nothing at start-up.
#include <QWidget>

#include <functional>

// A widget in a dock that is tabbed behind another is shown too (Qt only moves it out of sight), so
// what it makes when shown it would make for nothing. When `widget` is in such a dock, true is
// returned and `make` runs once the dock's tab is chosen; `waiting` (the widget's own) tells that a
// wait is under way, so that each showing does not add one. Otherwise false is returned and the
// caller makes what it shows now.
bool MakeWhenDockTabShown(QWidget* widget, bool& waiting, std::function<void()> make);

class TPagePlace : public QWidget {
public:
    // `make` builds the page and puts it into this place (its layout, a vertical box without
    // margins, is ready for it).
    explicit TPagePlace(std::function<void()> make, QWidget* parent = nullptr);
    // Makes the page now if it is not made yet.
    void Make();
    bool Made() const { return !FMake; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> FMake;
    bool FWaitingForTab = false;
};

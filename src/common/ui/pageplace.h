#pragma once
// The place of a page that is made only when it is first shown (or first asked for), so that
// windows most sessions never open cost nothing at start-up.
#include <QWidget>

#include <functional>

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
};

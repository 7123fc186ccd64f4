#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Gives the keyboard back to the main window's widget the user last typed in (the source editor,
// the project tree, a field of a docked pane) when it would otherwise reach nothing: the main
// window active again after a modal or tool window of the program closed (the TR configuration
// editor, the device manager, a floated pane, a wizard, Options, a watch dialog, ...) with the
// keyboard on no widget, or on one that went away or was greyed out meanwhile. A window that had
// the activation closing with none of the program's windows taking it hands the activation to the
// main window, as the window manager may leave the program with no active window at all.
class TKeyboardReturn : public QObject {
public:
    explicit TKeyboardReturn(QWidget& main);

    // The widget the keyboard goes back to (for the window's tests of its own steps).
    QWidget* Remembered() const { return FLast; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The widget belongs to the main window or to one of its panes floated as windows of their own.
    bool InMain(const QWidget* w) const;
    void FocusChanged(QWidget* now);
    // Run once the window system's activation and the program's own focus steps have settled.
    void GiveBackLater();
    void GiveBack();

    QWidget& FMain;
    QPointer<QWidget> FLast;
    bool FQueued = false;
    // A window that had the activation closed; the main window takes it when no other does.
    bool FReactivate = false;
};

#pragma once

// Finds what a user cannot see whole in a window: a visible control lying partly outside the widget
// that holds it, a label, button or field narrower or lower than its text needs (cut or elided), a
// column header narrower than its caption, a tool bar entry whose caption its bar cuts, controls
// drawn over each other, and a dialog far larger
// than its content needs. On a window system also a window running past the screen, a title its
// frame shortens and a tool bar entry with a menu of its own hidden behind the bar's extension
// button. Every page of its tab and stacked widgets is shown in turn and looked at too.
//
// TClipWatch does it for every window the program shows while it is installed: the windows are
// asked of the program as they appear, never listed by hand.
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QWidget;

// The findings for one window, each "<window> | <control>: <what is wrong>"; empty when whole. With
// pages, each page of its tab widgets is brought up and looked at too.
QStringList ClipFindings(QWidget* window, bool pages = true);

// What of the window the screen cannot show whole: the window past the screen's edge, its title
// shortened by the window manager's frame. Empty on no window system.
QStringList ScreenFindings(QWidget* window);

// A window with this property set true is passed over by TClipWatch: it is cut on purpose.
inline constexpr char kClipFixture[] = "clipFixture";

class TClipWatch : public QObject {
public:
    // Installs itself on the application. Without pages it only looks at what each window shows (a
    // watch over tests that must find their windows as they left them).
    explicit TClipWatch(bool pages = true);
    ~TClipWatch() override;

    // Looks at the windows that are showing now (a watch made after they appeared).
    void CheckShown();
    QStringList Findings() const;
    QStringList WindowsSeen() const; // the class names of the windows looked at
    // Each new finding fails the running test (the watch every widget test runs under).
    void FailTests(bool on) { FFailTests = on; }
    // Looks at one window now (a pane that came up inside a window already shown).
    void Check(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> FPending;
    QSet<QString> FFindings;
    QSet<QString> FSeen;
    QSet<QString> FKeys;
    bool FPages;
    bool FFailTests = false;
    bool FChecking = false;
};

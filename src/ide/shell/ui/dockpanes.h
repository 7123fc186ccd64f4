#pragma once

#include <QObject>
#include <QPointer>
#include <qnamespace.h>

#include <array>

class QDockWidget;
class QMainWindow;
class QTabWidget;
class QWidget;
class THomePage;
class TLogPanes;

// The dock windows of the main window, made from the dock table: the log windows hold the log
// views, the Documents window is the central area with its Home page, and the windows whose
// subsystems have no code yet are empty, with their captions.
class TDockPanes : public QObject {
    Q_OBJECT
public:
    TDockPanes(QMainWindow& window, TLogPanes& logs);

    // The dock of a table index (nullptr for the Documents window, which is the central area).
    QDockWidget* Dock(int index) const { return FDocks[size_t(index)]; }
    QDockWidget* DockByName(const QString& name) const;
    QTabWidget* WinDocument = nullptr;
    THomePage* Home = nullptr;

    // The arrangement of the window's design: project left, logs below, inspector right.
    void ApplyDesignLayout();
    void HideAll();
    // Shows a dock and brings it to the front of its tab group; shown for the first time, it gets
    // a usable size in its dock area.
    void ShowDock(int index);
    // Docks a window a desktop left nowhere beside the Documents window; floated later, it is 780
    // pixels wide.
    void DockBesideDocuments(QDockWidget* dock);
    // The dock area a window of that name belongs to until a desktop places it elsewhere.
    static Qt::DockWidgetArea HomeArea(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The index of the dock window `w` lies in (the dock itself included); -1 for none.
    int DockOf(const QWidget* w) const;
    void FocusChanged(QWidget* old, QWidget* now);
    // A dock window that closes with the keyboard in it hands the keyboard on.
    void GiveKeyboardBack(int index);

    QMainWindow& FWindow;
    std::array<QDockWidget*, 20> FDocks{};
    std::array<bool, 20> FEverShown{};
    // Per dock window, the widget the user typed in before the keyboard went into it.
    std::array<QPointer<QWidget>, 20> FKeyboardBefore{};
    QPointer<QWidget> FLastFocus;
};

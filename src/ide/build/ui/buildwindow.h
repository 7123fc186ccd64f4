#pragma once

#include <QWidget>

class QListView;
class QModelIndex;
class QProgressDialog;
class QTimer;
class QStackedWidget;
class QTabBar;
class QTableView;
class TBuildMessages;
class TBuildGrid;
class TRunControl;
struct TBuildJump;

// The Build window: a header of four sections (Info, Errors, Warnings, Messages with their counts)
// over a notebook of the Build log list and the three grids. It only shows the build's models;
// a double click or Enter on a row with a line asks the owner to open that line.
class TBuildWindow : public QWidget {
    Q_OBJECT
public:
    TBuildWindow(TBuildMessages& messages, QWidget* parent = nullptr);

    QTabBar* HeaderBuild = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QListView* LogBuildList = nullptr;
    // The grids are made when one of their pages first shows with the window (nullptr before).
    QTableView* StringGridError = nullptr;
    QTableView* StringGridWarning = nullptr;
    QTableView* StringGridMessage = nullptr;

    // Shows page index (0 Info, 1 Error, 2 Warning, 3 Message) and highlights its section.
    void SelectBuildNotebookPage(int index);
    // Refreshes the header's counts and selects the last row of the error and warning grids.
    void BuildFinished();
    bool GridsMade() const { return StringGridError; }

signals:
    // A row asks for its source line: the file, the line and the mark colour (0, 1 error, 2 warning).
    void OpenSourceLine(const QString& file, int line, int mark);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeGrids();
    void ShowNotebookPage(int index);
    QTableView* MakeGrid(TBuildGrid& grid, const char* name);
    void Jump(QTableView* view, int row);
    void FitLastColumns();

    TBuildMessages& FMessages;
    int FPendingPage = 0; // a grid's page chosen while hidden
    bool FWaitingForTab = false;
};

// The window shown while the compiler or a build step runs: the program stays usable, and Cancel
// ends the running process.
class TBuildProgress : public QObject {
    Q_OBJECT
public:
    TBuildProgress(TRunControl& control, QWidget* parent);
    ~TBuildProgress() override;
    // upload: the pre-upload step of an upload runs, and the window says so.
    void SetBusy(bool busy, bool upload = false);
    QProgressDialog* Dialog() const { return FDialog; }
    // A run shorter than this shows no window.
    static constexpr int kShowDelayMs = 400;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Hide();

    QProgressDialog* FDialog;
    QTimer* FShowTimer;
    bool FBusy = false;
    // The run ended while the window system was still putting the window up: it goes once it is up,
    // so that the window system hands the keyboard back to the main window, not to a window that is
    // no longer there.
    bool FHideWhenExposed = false;
};

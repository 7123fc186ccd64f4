#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QTableView;
class QToolButton;
class TProject;
class TBreakpointList;
class TBreakpointGridModel;
class TTraceGridModel;

// The "Breakpoints" window: the breakpoint grid and the trace of stops on two pages with their
// header, tool buttons and popup menu.
class TBreakpointWindow : public QWidget {
    Q_OBJECT
public:
    // model: the breakpoint grid's model when its owner keeps it (its grey rows outlive the window's
    // making); nullptr makes one of the window's own.
    TBreakpointWindow(TProject& project, TBreakpointList& list, TBreakpointGridModel* model = nullptr,
                      QWidget* parent = nullptr);

    QTabBar* HeaderBreakPoints = nullptr;
    QStackedWidget* Pages = nullptr;
    QTableView* GridBreakPoints = nullptr;
    QTableView* GridTrace = nullptr;
    TBreakpointGridModel* BreakpointModel = nullptr;
    TTraceGridModel* TraceModel = nullptr;
    QMenu* PopupMenu = nullptr;

    // Opens the C source and/or the listing at a breakpoint (parts: bit 0 C, bit 1 listing).
    std::function<void(int32_t key, bool forceSource, int parts, bool cursor, bool forceListing)>
        OnShowSource;
    // The editor the settings choose is the internal one.
    std::function<bool()> InternalEditor;

    // The action of a command by its object name; nullptr for a name this window does not have.
    QAction* Action(const QString& name) const;
    QToolButton* Button(const QString& name) const;

    void SelectBreakpointPage(int page);
    void Reload();
    void RowChanged(int32_t key);
    void TraceChanged(int selectRow);
    // The grid row of the current stop is selected.
    void SelectCurrent();

    // The popup over a grid cell (row and column of the model; row -1 for the header).
    void PopupAt(QTableView* grid, int row, int column, const QPoint& globalPos);
    void ActionHitCountExecute();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddAction(QMenu* menu, const char* name, const QString& caption, bool checkable = false);
    QToolButton* AddButton(QToolBar* bar, const char* name, const QString& caption);
    // A tool button's command by the button's name.
    QAction* ToolAction(const QString& name) const;
    void ViewSource(bool listing);
    void ToolViewSource(bool listing);
    void TraceRowActivated(int row, bool doubleClick, int column);
    void TraceRowChanged(int row);
    void UpdateToolButtons();
    // The trace grid shows its selected row only while it has the focus and a table and a trace
    // exist.
    bool TraceSelectionShown() const;
    void ShowTraceSelection();

    TProject& P;
    TBreakpointList& L;
    QToolBar* FToolPanel = nullptr;
    int FHeaderColumn = -1;
};

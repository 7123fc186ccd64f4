#pragma once

#include "logs/logterminal.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QMenu;
class QProgressBar;
class QToolButton;
class QTableView;
class TTerminalLogColumns;

// The "Terminal Log" dock: the view options above the log, the Clear Log button, the occupancy bar
// and the log as a table whose header keeps one column layout per terminal mode.
class TTerminalLogPane : public QWidget {
    Q_OBJECT
public:
    explicit TTerminalLogPane(TLogTerminal& terminal, QWidget* parent = nullptr);

    QTableView* LogTerminalList = nullptr;
    QProgressBar* ProgressBarTerm = nullptr;
    QCheckBox* CheckTermUseNum = nullptr;
    QCheckBox* CheckTermLastRec = nullptr;
    QCheckBox* CheckTermSeparH = nullptr;
    QCheckBox* CheckTermSeparV = nullptr;
    QCheckBox* CheckTermMarker = nullptr;
    QCheckBox* CheckTermViewDat = nullptr;
    QWidget* PanelViewData = nullptr; // the option bar
    QToolButton* ToolTermClear = nullptr;
    TTerminalLogColumns* Columns = nullptr;

    // Layout transfer between the header and the project's layout of a mode.
    void SaveTermColumns(int mode);
    void LoadTermColumns(int mode);
    void SetDefaultTermColumns(int mode);
    // Shows the project's view options and the layout of its mode.
    void ShowOptions();
    // The header popup as it opens for the current mode.
    void FillHeaderMenu(QMenu& menu);
    // The options of the terminal mode (Use Numbers only in Terminal mode).
    void ModeChanged(int mode);
    // Clear Log stays on the option bar only while the bar leaves it room right of the options.
    void Panel2Resize();
    // The record number the row at the top of the view shows while the scroll bar is dragged.
    QString VertScrollHint(int topRow) const;
    // The one selected row's record, or -1.
    int SelectedRecord() const;

    // A single row was selected (the inspector shows it) and the Packet Inspector command.
    std::function<void(int record)> OnRecordSelected;
    std::function<void(int record)> OnInspect;
    // "Use Numbers " of the log changed the terminal's.
    std::function<void(bool)> OnUseNumbers;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OptionClicked(int tag, bool checked);
    void ShowPanelState(TLogTerminal::TPanelState state);
    TLogTerminal& FTerminal;
    bool FUpdating = false; // the layout code moves or sizes sections
};

#pragma once

#include "ide/shell/editavailability.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractItemView;
class QMenu;
class QTreeWidget;
class QWidget;
class TLogPanes;
class TLogTerminal;
class TMainActions;

// The edit commands of the main window (Copy, Cut, Paste, Clear, Clear History, Select All, Save
// as, Clear All). Each acts on the control that holds the focus; the Edit menu and the log
// windows' context menu offer them as the availability rules say for that control.
class TEditCommands : public QObject {
    Q_OBJECT
public:
    TEditCommands(TMainActions& actions, TLogPanes& logs, TLogTerminal& terminal,
                  std::function<bool()> manual, QObject* parent = nullptr);
    ~TEditCommands() override;

    // The kind of a control for the availability rules.
    TEditControl ControlKind(const QWidget* widget) const;
    // The named edit field a widget belongs to (a combo box's line edit and a memo's viewport stand
    // for their field); null when it is none of them.
    QWidget* Field(QWidget* widget) const;
    // The names of those fields.
    static QStringList FieldNames();
    // Views whose Clear belongs to another part (the debugger's watch and buffer grids, the MID
    // scan's views). copy gives the lines of the selected rows (it also serves while the device
    // is busy); save writes the view under its title to a file.
    void AddView(QWidget* view, TEditControl kind, std::function<void()> clear,
                 std::function<QStringList(const QString& separator)> copy = {}, const QString& title = {},
                 std::function<void(const QString& title, const QString& file)> save = {});
    // An information tree (the service mode's device information, the network table's node tree):
    // Copy, Select All and Save as serve it, and its right click opens the log windows' menu.
    void AddInfoTree(QTreeWidget* tree, TEditControl kind);
    // A log view that took the place of one of the log panes' views (the Build window's log) opens
    // the logs' popup menu too.
    void AddLogView(QAbstractItemView* view);
    // Facts of the views added above that only their owner knows.
    std::function<void(const QWidget* view, TEditFacts& facts)> ViewFacts;
    // Clear All's reset of the debugger: its views start afresh and its breakpoint trace empties.
    std::function<void()> ClearDebugData;
    // The terminal data field's character limit for a text in Terminal mode.
    std::function<int(const QString&)> TermSendLimit;
    // Clear History of the terminal data field: its send history is the terminal's.
    std::function<void()> ClearTermSendHistory;
    // The facts the rules read of a control.
    TEditFacts Facts(QWidget* widget) const;

    void Copy();
    void Cut();
    void Paste();
    void Clear();
    void ClearHistory();
    void SelectAll();
    void ClearAll();
    void SaveAs();

    // Recomputes the Edit menu's commands for the focused control.
    void UpdateEditMenu();
    // The log windows' context menu for a view, at a position of the view.
    void ShowLogPopup(QAbstractItemView* view, const QPoint& pos);
    // What opening that menu does before it shows: the view takes the focus and the menu's
    // commands follow the rules for it.
    void PrepareLogPopup(QAbstractItemView* view);
    // The edit fields' context menu for a field (null: none), at a screen position.
    void ShowEditPopup(QWidget* field, const QPoint& globalPos);

    TEditActions State;
    // While a tool window with logs of its own is open, Copy serves only those: true when the tool
    // took the command, with the rows to copy in `lines`.
    std::function<bool(QWidget* focus, const QString& separator, QStringList& lines)> ToolCopy;

protected:
    // The named edit fields show the edit-field menu in place of their own.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyState();
    QWidget* Focused() const;
    void PasteTermSend(QWidget* field);
    void ClearField(QWidget* field);

    TMainActions& FActions;
    TLogPanes& FLogs;
    TLogTerminal& FTerminal;
    std::function<bool()> FManual;
    std::unique_ptr<QMenu> FLogPopup; // a popup of no window: freed with the commands
    std::unique_ptr<QMenu> FEditPopup;
    struct TView {
        TEditControl Kind;
        std::function<void()> Clear;
        std::function<QStringList(const QString&)> Copy;
        QString Title;
        std::function<void(const QString&, const QString&)> Save;
    };
    QHash<const QWidget*, TView> FViews;
};

#pragma once

#include "ide/terminal/terminalsession.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QSpinBox;
class QTabBar;
class TMacroTabBar;
class QTimer;
class QToolButton;
class TProject;

// The terminal dock panel: mode buttons, the request header and data field with their buttons, the
// options and auto-repeat, the macro tabs and buttons and the auto-reply panel. Every handler calls
// the headless terminal control or macro panel and then shows their state again.
class TTerminalPane : public QWidget {
    Q_OBJECT
    // A pane made without a session keeps one of its own.
    std::unique_ptr<TTerminalSession> FOwnSession;

public:
    // Shows a session that outlives the pane.
    explicit TTerminalPane(TTerminalSession& session, QWidget* parent = nullptr);
    TTerminalPane(TProject& project, TTerminalFields& fields, QWidget* parent = nullptr);
    ~TTerminalPane() override;

    TTerminalSession& Session;
    TTerminalDeviceHost& Host;
    TMacroPanel& Macros;
    TTerminalControl& Control;
    // The protocol test packet of the last send (dotted hexadecimal), kept by the main window.
    QString* KROPacketText = nullptr;
    // Right-button release on a macro button: the macro editor for (set, macro).
    std::function<void(int set, int macro)> OnEditMacro;
    // The tabs' popup: Import and Export of macros.
    std::function<void()> OnImportMacros;
    std::function<void()> OnExportMacros;

    void SetTerminalMode(int mode);
    void StopTermRepeat();
    // A data piece refused by another part of the program: selected, the field focused.
    void SelectDataPiece(int from, int length);
    void ActionSendPacketExecute(const QString& mapNAdrText, int targetAddress);
    // Shows the control's and the macro panel's state.
    void Refresh();
    // Forgets the data field's send history (its context menu's Clear History).
    void ClearSendHistory();
    // The predefined-value popup of header field `target` (0 NADR to 3 HWPID).
    void FillKROPopup(QMenu& menu, int target);
    void KROPopupMenuPopup(int target, const QPoint& at);

    QComboBox* ComboBoxTermSend = nullptr;
    QPushButton* ButtonTermSend = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Attach();
    void Build();
    QWidget* BuildHeader();
    QWidget* BuildMacros();
    QWidget* BuildReply();
    void SyncTimer();
    void RefreshMacros();
    void DataEdited(const QString& text);
    int HeaderTag(QObject* o) const;
    bool IsReplyCombo(QObject* o) const;

    TProject& FProject;
    TTerminalFields& FFields;
    std::array<QToolButton*, 3> FModeButtons{};
    QGroupBox* GroupBoxDataSend = nullptr;
    std::array<QLabel*, 5> LabelTermKRO{};
    QWidget* FHeaderWidget = nullptr; // the request header's labels, fields and buttons
    int FRowsShown = -1;              // which rows of the data group the last refresh showed
    std::array<QLineEdit*, 4> FHeaderEdits{};
    std::array<QToolButton*, 4> FHeaderBase{};
    std::array<QWidget*, 4> FHeaderSpins{};
    QToolButton* ImageLockNAdr = nullptr;
    QToolButton* ComboBoxTermSendBase = nullptr;
    QToolButton* TermClear = nullptr;
    QPushButton* ButtonTermAdd = nullptr;
    QPushButton* ButtonTermCRCM = nullptr;
    QPushButton* ButtonTermGetData = nullptr;
    QCheckBox* CheckBoxNumbers = nullptr;
    QCheckBox* CheckBoxCR = nullptr;
    QCheckBox* CheckBoxLF = nullptr;
    QCheckBox* CheckTermRepeat = nullptr;
    QSpinBox* SpinEditTermRepeat = nullptr;
    QLabel* LabelTerminalUnit = nullptr;
    QTimer* TimerTerminalRepeat = nullptr;
    QWidget* TerminalPanelMacro = nullptr;
    // The collapse buttons of the macro and auto-reply panels and what they fold away.
    QToolButton* TerminalPanelMacroCollapse = nullptr;
    QWidget* FMacroBody = nullptr;
    QToolButton* TerminalPanelRecentCollapse = nullptr;
    QWidget* FReplyBody = nullptr;
    QCheckBox* CheckBoxTermMacro = nullptr;
    QTabBar* PageControlMacros = nullptr;
    TMacroTabBar* FMacroTabs = nullptr;
    std::array<QPushButton*, 12> FMacroButtons{};
    QWidget* TerminalPanelRecent = nullptr;
    QCheckBox* CheckBoxTermReply = nullptr;
    std::array<QComboBox*, 3> ComboBoxTermRxM{};
    std::array<QComboBox*, 4> ComboBoxTermTxM{};
    std::array<QCheckBox*, 4> CheckBoxMRxTx{};
    bool FRefreshing = false;
    // The rename dialog of the macro tabs is the pane's own (none was set on the session).
    bool FOwnRenameDialog = false;
};

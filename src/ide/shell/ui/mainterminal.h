#pragma once

#include <QObject>

#include <functional>
#include <memory>

class TFormMain;
class TPagePlace;
class TTerminalPane;
class TTerminalSession;

// The main window's terminal: the pane in the "Terminal" dock, the terminal log's row commands and
// every hook of the window, the connection, the device check, the programming commands and the
// network manager that reaches the terminal.
class TMainTerminal : public QObject {
    Q_OBJECT
public:
    explicit TMainTerminal(TFormMain& form);
    ~TMainTerminal() override;

    // The main window's terminal (nullptr before it exists).
    static TMainTerminal* Of(QObject* form) { return form ? form->findChild<TMainTerminal*>() : nullptr; }

    // The terminal's state, which the project, the connection and the network manager reach from
    // the start.
    std::unique_ptr<TTerminalSession> Session;
    // The pane in the "Terminal" dock is made when the dock first shows, or here when something
    // needs it; nullptr once the window has let it go at its end.
    TTerminalPane* Pane();
    bool PaneMade() const { return FPane; }
    // The window's end: the pane and the state go before the project (the state keeps hooks in it).
    void DropPane();
    // Stops the auto-repeat of the terminal's sends.
    void StopTermRepeat();
    // The connection's choices for the terminal, shown now or when the pane is made: a mode button
    // (1 to 3) enabled or not, and the unit of the repeat time.
    void SetModeButtonEnabled(int button, bool enabled);
    void SetRepeatUnit(const QString& text);
    // The send panel's normal (0) or service-mode form (1 without a session, 2 with one).
    void SetKSMLayout(int mode);
    // Packet Inspector of a terminal-log record: the inspector's dock in front, the record shown.
    void InspectRecord(int record);
    // The project's module type changed: the terminal's data field takes what that module accepts.
    void ModuleChanged();
    // The project closed: the status of its SPI Test mode goes with it.
    void ProjectClosed();

private:
    void MakePane();
    static QString SPITestStatusText();
    // SPI Test left: its text leaves the status panel and the device's module status.
    void LeaveSPITestStatus();
    // Shows the session's state on the pane when it is made.
    void Refresh();

    TFormMain& FForm;
    TPagePlace* FPlace = nullptr;
    TTerminalPane* FPane = nullptr;
    bool FDropped = false;
    // Import (false) or export (true) of macros with the macro form's wizards.
    std::function<void(bool exporting)> FWizard;
};

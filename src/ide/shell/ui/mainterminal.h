#pragma once

#include <QObject>

class TFormMain;
class TTerminalPane;

// The main window's terminal: the pane in the "Terminal" dock, the terminal log's row commands and
// every hook of the window, the connection, the device check, the programming commands and the
// network manager that reaches the terminal.
class TMainTerminal : public QObject {
    Q_OBJECT
public:
    explicit TMainTerminal(TFormMain& form);

    // The main window's terminal (nullptr before it exists).
    static TMainTerminal* Of(QObject* form) { return form ? form->findChild<TMainTerminal*>() : nullptr; }

    TTerminalPane* Pane = nullptr;
    // Packet Inspector of a terminal-log record: the inspector's dock in front, the record shown.
    void InspectRecord(int record);

private:
    TFormMain& FForm;
};

#pragma once

#include <QObject>

class QListView;
class QProgressBar;
class QTableView;
class QTreeWidget;
class QWidget;
class TLineLog;
class TLogTerminal;
class TTerminalLogPane;

// The log views of the main window: the Output, Build, Upload and Communication logs over their
// list models, the terminal log over the terminal-log table's model (fed in 250 ms batches), and
// the packet inspector's tree over the inspector's rows.
class TLogPanes : public QObject {
    Q_OBJECT
public:
    TLogPanes(TLogTerminal& terminal, QObject* parent = nullptr);
    ~TLogPanes() override;

    QListView* LogOutList = nullptr;
    QListView* LogBuildList = nullptr;
    QListView* LogUploadList = nullptr;
    QListView* LogSPIList = nullptr;
    QTableView* LogTerminalList = nullptr;
    // The terminal log's occupancy in percent of its records; its hint gives the count.
    QProgressBar* ProgressBarTerm = nullptr;
    // The terminal log window's content: options, the occupancy bar and the log's columns.
    QWidget* TerminalLogPane = nullptr;
    TTerminalLogPane* TerminalLog = nullptr;
    QTreeWidget* TreePacketInspector = nullptr;
    // The packet inspector window's content: the "Last Record:" bar above the tree.
    QWidget* PacketInspectorPane = nullptr;
    TLineLog* SPILog = nullptr; // the Communication log's lines

    // Rebuilds the inspector's tree from the inspector's rows.
    void FillPacketInspector();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListView* MakeLineList(const char* name, TLineLog& model);
    TLogTerminal& FTerminal;
};

#pragma once

#include <QObject>

class QListView;
class QProgressBar;
class QTableView;
class QTreeWidget;
class QWidget;
class TLineLog;
class TInspectorPane;
class TLogTerminal;
class TPagePlace;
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
    // The terminal log window's content: options, the occupancy bar and the log's columns. The
    // records are kept by the terminal log's model from the start; the pane showing them is made
    // when the window first shows, and the three below are nullptr until then.
    QWidget* TerminalLogPane = nullptr;
    TTerminalLogPane* TerminalLog = nullptr;
    QTableView* LogTerminalList = nullptr;
    // The terminal log's occupancy in percent of its records; its hint gives the count.
    QProgressBar* ProgressBarTerm = nullptr;
    // The packet inspector window's content: the "Last Record:" bar above the tree. The inspector's
    // rows are kept by the inspector from the start; the pane and its tree are made when the window
    // first shows, and the tree is nullptr until then.
    QWidget* PacketInspectorPane = nullptr;
    QTreeWidget* TreePacketInspector = nullptr;
    TLineLog* SPILog = nullptr; // the Communication log's lines

    // Rebuilds the inspector's tree from the inspector's rows.
    void FillPacketInspector();
    // Shows one record in the inspector, which then follows no newer record.
    void InspectRecord(int record);

signals:
    // The terminal log's pane was made (TerminalLog): its users hook it and show their state on it.
    void TerminalLogMade();
    // The packet inspector's pane was made (TreePacketInspector).
    void PacketInspectorMade();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListView* MakeLineList(const char* name, TLineLog& model);
    void MakeTerminalLogPane();
    void MakeInspectorPane();
    TLogTerminal& FTerminal;
    TPagePlace* FTerminalLogPlace = nullptr;
    TPagePlace* FInspectorPlace = nullptr;
    TInspectorPane* FInspector = nullptr;
    // A record was selected in the terminal log before the inspector's pane was made: the pane shows
    // the project's "Last Record:" choice when it is made.
    bool FLastDataShown = false;
};

#pragma once

#include <QObject>

class QListView;
class QTreeWidget;
class QWidget;
class TLineLog;
class TLogTerminal;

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
    QListView* LogTerminalList = nullptr;
    QTreeWidget* TreePacketInspector = nullptr;
    TLineLog* SPILog = nullptr; // the Communication log's lines

    // Rebuilds the inspector's tree from the inspector's rows.
    void FillPacketInspector();

private:
    QListView* MakeLineList(const char* name, TLineLog& model);
    TLogTerminal& FTerminal;
};

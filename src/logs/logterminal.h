#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class QTimer;
class TLogTerminalTable;

// The rows of the terminal log view: row i shows record i of the terminal-log table; texts are made
// from the record when the view asks for them.
class TLogTerminalModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum TRole { RecordIndexRole = Qt::UserRole + 1, ImageIndexRole, OwnBackgroundRole };

    explicit TLogTerminalModel(TLogTerminalTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // DisplayRole: the record's HTML text; ImageIndexRole; BackgroundRole (#F0F2F7) for rows the live
    // step added for system KRO requests.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void AppendRows(int count, const std::vector<bool>& ownBackground);
    void Clear();

private:
    TLogTerminalTable& FTable;
    std::vector<bool> FOwnBackground;
};

// Image index of a completed record's row (-1: none).
int RecordImageIndex(int recordIndex, const TLogTerminalTable& table);

// Feeds the terminal log view from the terminal-log table: every 250 ms a step on the user-interface
// thread adds a row for each record that arrived (completing it first), keeps the packet inspector on
// the newest record and scrolls to the end; with new-data display off it only signals that records
// wait. Writers never touch the view.
class TLogTerminal : public QObject {
    Q_OBJECT
public:
    enum TPanelState { psDisplayOn, psDisplayOff, psRecordsWaiting };

    explicit TLogTerminal(TLogTerminalTable& table, QObject* parent = nullptr);
    ~TLogTerminal() override;

    TLogTerminalModel* Model() { return &FModel; }
    // Index of the next record to show = rows in the view ("Lines: ").
    int32_t ViewIndexLog() const { return FViewIndexLog; }
    // While set, steps are skipped (not queued).
    std::atomic<bool> Blok{false};

    // Starts the 250 ms steps (the first at once) and stops them.
    void Start();
    void Stop();
    // One step: ViewNewRecords with display on, else ShowPending (nothing while Blok is set).
    void Execute();
    void ViewNewRecords();
    void ShowPending();
    // Adds rows for records ViewIndexLog .. stopIndexLog - 1 in one batch, signalling Progress about
    // 100 times.
    void LogTerminalAdd(int32_t stopIndexLog);

    // The "Data Displaying " check box: on adds every waiting record (the caller shows the wait window
    // while it runs when WaitWindowNeeded() was true before); off only changes the panel.
    void SetDataDisplaying(bool on);
    bool WaitWindowNeeded() const;
    QString DataDisplayingHint(bool on) const;

    // The terminal log's clear command: empties table, view, occupancy bar and inspector. A clear of
    // the table by any other road (a project's load) empties the view the same way.
    void Clear();

    TPanelState PanelState() const { return FPanelState; }
    static QColor PanelColor(TPanelState state);

signals:
    void ShowPacketInspector(int recordIndex);
    void ClearPacketInspector();
    void ScrollToLastRow();
    void PanelStateChanged(TLogTerminal::TPanelState state);
    void Progress();

private:
    void AddRows(int32_t stop, bool live);
    // The table was cleared: no row, no inspected record.
    void ForgetRows();
    bool DisplayOn() const;
    bool KeepLastRow() const;
    uint8_t InspectorLastData() const;

    TLogTerminalTable& FTable;
    TLogTerminalModel FModel;
    int32_t FViewIndexLog = 0;
    TPanelState FPanelState = psDisplayOn;
    QTimer* FTimer = nullptr;
    QTimer* FContinue = nullptr; // the next slice of a burst
};

// Terminal text with number escapes as raw characters: "$" + two hexadecimal digits gives the
// character of that code, "#" + three characters taken as decimal digits (unchecked) the character of
// (100 d1 + 10 d2 + d3) mod 256. A "$" without two hexadecimal digits and an escape cut short by the
// end stay as they are. With useNumbers false the text comes back unchanged.
QString DecodeTerminalText(const QString& text, bool useNumbers);
// The same with the project's Terminal.UseNumbers.
QString DecodeTerminalText(const QString& text);

#pragma once

#include "tools/servicetool/rfscanner.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QElapsedTimer;
class QGroupBox;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolBar;
class TScannerChart;
class TSoundPlayer;
struct TColorGraph;
struct TRFScanner;

// The RF scanner page of the tool's panel: its toolbar, the settings, the chart and the table. It
// shows the project's scanner record; the commands that talk to the tool (Run/Stop, Set) are handed
// out through OnRunStop and OnSetChannel.
// Few sessions use the scanner: the page's controls and chart are made when it is first shown or a
// command needs them (Make). Until then the record and the commands take what showing the settings
// does to them, and the page shows the settings when it is made.
class TRFScannerPage : public QWidget {
    Q_OBJECT
public:
    enum TPage { pgSettings = 0, pgGraph = 1, pgTable = 2 };
    // actionOf: the main window's registered actions by name.
    TRFScannerPage(TRFScanner& scanner, std::function<QAction*(const QString&)> actionOf,
                   QWidget* parent = nullptr);
    ~TRFScannerPage() override;

    // Makes the controls and the chart now if they are not made yet.
    void Make();
    bool Made() const { return ScannerPager; }

    // Hooks to the rest of the window.
    std::function<void()> OnRunStop;
    std::function<void(int min, int max)> OnSetChannel;
    std::function<void()> OnModified;
    std::function<uint8_t()> ToolBand;
    // The exports: the picture of the chart or the table's cells.
    std::function<void(const QImage&)> OnExportGraph;
    std::function<void(const QList<QStringList>&)> OnExportTable;
    // The overflow alarm's sound (resource or file; empty: none).
    std::function<QString()> AlarmSource;

    // The views for a new or a stopped measurement (everything cleared).
    void SetScannerRun(bool run);
    // Current values cleared, the series redrawn from the stored minima and maxima.
    void ResetScannerGraph();
    // A report was accumulated: the views follow, at most 25 times a second, unless frozen.
    void UpdateScannerData();
    // The run state shown: button, action, Freeze; a start selects the Graph page.
    void ShowRunning(bool run);
    // The channel limits by the tool's band (0 to 67, 255 or 16), then a reset and Fit.
    void SetViewScannerProperties(uint8_t hwBand);
    // The settings shown from the record, then reset, fitted and the page rules applied.
    void SetRFScannerProperties();
    void StopAlarm();
    bool AlarmPlaying() const { return FAlarmPlaying; }

    void UpdateScannerChart();
    void UpdateScannerGrid();
    void GetScannerHint();
    void UpdateScannerTitle();

    // Toolbar commands.
    void ActionScannerClearExecute();
    void ActionScannerClearMAXExecute();
    void ActionScannerClearMINExecute();
    void ActionScannerFitExecute();
    void ActionScannerZoomInExecute();
    void ActionScannerZoomOutExecute();
    void ActionScannerExportExecute();
    void ActionScannerScreenshotExecute();
    void ScannerPagerChange();
    void ButtonDefaultColorClick();

    // The table's cells (the two heading rows first), as the export writes them.
    QList<QStringList> TableCells() const;
    // The number of view refreshes so far (the coalescing's measure).
    int Refreshes() const { return FRefreshes; }
    // A report waits for the next refresh of the views.
    bool RefreshPending() const;

    QToolBar* ToolBar = nullptr;
    QTabWidget* ScannerPager = nullptr;
    QScrollArea* ElScrollBox5 = nullptr;
    QSpinBox* EditRFChannelMin = nullptr;
    QSpinBox* EditRFChannelMax = nullptr;
    QGroupBox* GroupBoxFilter = nullptr;
    QSpinBox* EditLimit = nullptr;
    QCheckBox* CheckBoxViewSublimit = nullptr;
    QCheckBox* CheckBoxSoundOverflow = nullptr;
    QPushButton* ColorComboMax = nullptr;
    QPushButton* ColorComboValue = nullptr;
    QPushButton* ColorComboMin = nullptr;
    QPushButton* ColorComboFilter = nullptr;
    QPushButton* ColorComboSelect = nullptr;
    QSlider* TrackBarTransMax = nullptr;
    QSlider* TrackBarTransValue = nullptr;
    QSlider* TrackBarTransMin = nullptr;
    QSlider* TrackBarTransFilter = nullptr;
    QPushButton* ButtonDefaultColor = nullptr;
    QSpinBox* EditOffsetRSSI = nullptr;
    QCheckBox* CheckBoxMaxValueView = nullptr;
    QCheckBox* CheckBoxMinValueView = nullptr;
    QCheckBox* CheckBoxAbsMaxValueView = nullptr;
    QCheckBox* CheckBoxGridView = nullptr;
    QComboBox* ComboBoxViewValue = nullptr;
    TScannerChart* ScannerGraph = nullptr;
    QScrollBar* ScrollBarScannerGraph = nullptr;
    QTableWidget* ScannerGrid = nullptr;

    TScannerPaging Paging;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QAction* Action(const char* name) const;
    void BuildSettings();
    void ConnectActions();
    void Modified();
    void RebuildTable();
    void ClearTableColumns(int first, int last);
    void ApplyScrollRange();
    void AfterZoom();
    void Refresh();
    void UpdateAlarm(bool above);
    void EditLimitApplied();
    void EditOffsetApplied();
    void ShowColors();
    void PickColor(QPushButton* button, TColorGraph& color);
    void Build();
    // What showing the settings and the band does to the record and the commands, while the
    // controls are not made.
    void ApplyPropertiesUnmade();
    void ApplyBandUnmade(uint8_t hwBand);

    TRFScanner& S;
    std::function<QAction*(const QString&)> FActionOf;
    QTimer* FRefreshTimer = nullptr;
    std::unique_ptr<QElapsedTimer> FSinceRefresh;
    std::unique_ptr<TSoundPlayer> FAlarm;
    bool FAlarmPlaying = false;
    bool FFilling = false;
    int FRefreshes = 0;
    // Shown before the page was made: the settings, and the band (-1 none); made, the page shows
    // them without marking the project changed again.
    bool FPropertiesPending = false;
    int FBandPending = -1;
    bool FReplaying = false;
};

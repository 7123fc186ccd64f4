#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <optional>
#include <utility>

class QLabel;
class QProgressBar;
class QStatusBar;

// The main window's status bar: thirteen panels (0 to 12), each a label with a hint title; panel
// 6 turns into a progress bar while a device command or an upload runs.
class TMainStatusBar : public QObject {
    Q_OBJECT
public:
    static constexpr int PanelCount = 13;
    explicit TMainStatusBar(QStatusBar& bar);

    void SetText(int panel, const QString& text);
    QString Text(int panel) const;
    void SetHintTitle(int panel, const QString& title);
    QString HintTitle(int panel) const;
    void SetPanelEnabled(int panel, bool enabled);
    // The dark look marks a problem; the light one is the normal look.
    void SetPanelDark(int panel, bool dark);
    bool PanelDark(int panel) const;

    // Panel 6 as a progress bar and back.
    void ProgressStart(int maximum);
    // Progress style for panel 6 with the value and maximum as they stand.
    void ProgressShow();
    void ProgressPosition(int position);
    void ProgressStep();
    // Hides the progress bar; true when it then showed the device status asked for meanwhile, or
    // the dark one (the device gone or in error) that the bar had covered.
    bool ProgressDone();
    bool ProgressShown() const;
    // Panel 6's device status text and look; false (nothing changed) while a running operation's
    // progress bar holds the panel.
    bool SetDeviceStatus(const QString& text, bool dark);
    int ProgressValue() const;
    int ProgressMaximum() const;

    QLabel* Panel(int panel) const { return FPanels[size_t(panel)]; }
    // The debugger's label beside the Check Mode panel: "BP:" and the breakpoint the module stopped at.
    QLabel* DebugLabel() const { return FDebugLabel; }

    // A panel's image: on panel 0 the LED (-1 dark, 0 to 4 its colours), elsewhere the index the
    // panel's state is known by (Check Mode 10, 11 or 32; selection 7 or 8).
    void SetImage(int panel, int image);
    int Image(int panel) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitPanels();
    void KeepStatusTextWhole();

    QStatusBar& FBar;
    QWidget* FRow = nullptr;
    QList<QWidget*> FRowItems; // the panels and the debugger's label, left to right
    std::array<QLabel*, PanelCount> FPanels{};
    QProgressBar* FProgress = nullptr;
    // The device status asked for while the progress bar held panel 6, shown when the bar goes.
    std::optional<std::pair<QString, bool>> FWaitingStatus;
    // The device status text panel 6 last showed.
    QString FDeviceText;
    QWidget* FLED = nullptr;
    QLabel* FDebugLabel = nullptr;
};

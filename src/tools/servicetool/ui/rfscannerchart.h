#pragma once

#include "tools/servicetool/rfscanner.h"

#include <QWidget>

#include <functional>
#include <vector>

class QImage;
struct TRFScanner;

// The scanner's chart: three stacked bars a channel (minimum, value, maximum) over the channels of
// the range, a value axis in raw units labelled in dBm, the threshold line that the mouse drags, the
// absolute-maximum marker and the floating panel of the channel under the mouse.
// The chart library and the graphics stack it pulls in take milliseconds to load at every start, and
// most sessions never open the scanner: the chart lives in a module of its own, loaded when the first
// chart is made (NewScannerChart). This class is all the page sees of it. Its members are pure or
// inline, so the module needs nothing of the program; the keys and the focus given to this widget
// reach the chart inside it.
class TScannerChart : public QWidget {
public:
    explicit TScannerChart(QWidget* parent = nullptr) : QWidget(parent) {}
    ~TScannerChart() override = default;

    // One bar of each series per channel of the range, all 0.
    virtual void Rebuild() = 0;
    // The bars shown, by position in the range.
    virtual const std::vector<TScannerBars>& Bars() const = 0;
    // The bars from the accumulation (reset: from the stored minima and maxima only); true when a
    // channel's value is at or above the threshold.
    virtual bool Refresh(bool reset) = 0;
    // One series (0 minimum, 1 value, 2 maximum) set from a channel's value.
    virtual void SetBars(int series, const std::function<int(int channel)>& value) = 0;
    // The value axis's top (raw units) and the shown channels from the paging.
    virtual void SetAxisTop(int top) = 0;
    virtual void ApplyPaging() = 0;
    // The colours and transparencies of the series, and the grid.
    virtual void ApplyLook() = 0;
    // The floating panel of the channel at this position of the widget (hidden when none), and
    // whether it shows.
    virtual void ShowPanelAt(const QPoint& pos) = 0;
    virtual bool PanelVisible() const = 0;
    // The channel axis's range shown (each channel owns a unit around its number).
    virtual double AxisXMin() const = 0;
    virtual double AxisXMax() const = 0;
    virtual QString Title() const = 0;
    virtual void SetTitle(const QString& title) = 0;
    // The bars and markers drawn again: at the next paint, or at once (the plot area only).
    virtual void UpdateBars() = 0;
    // The chart as the clipboard takes it: without its dark background and its border.
    virtual QImage GrabWithoutBackground() = 0;
    // The widget that takes the chart's mouse, and where a channel's value lies on it.
    virtual QWidget* Viewport() const = 0;
    virtual QPoint PositionOf(double channel, double value) const = 0;

    // The threshold was dropped (its new value is in the scanner), Fit (middle button), the wheel's
    // zoom, the position changed by dragging or keys.
    std::function<void()> OnThresholdDropped;
    std::function<void()> OnFit;
    std::function<void(bool in)> OnZoom;
    std::function<void()> OnPositionChanged;
    // Whether the measurement runs (the panel's current and average values show only then).
    std::function<bool()> Running;
    // The threshold still in the edit (drawn lighter while the line is dragged).
    std::function<int()> EditedThreshold;
};

// The scanner's figures the chart shows, handed to the module (it links nothing of the program).
struct TScannerFigures {
    TScannerBars (*Bars)(const TRFScanner& s, int channel) = nullptr;
    TScannerBars (*ResetBars)(const TRFScanner& s, int channel) = nullptr;
    QString (*HintCaption)(int channel) = nullptr;
    QString (*HintText)(const TRFScanner& s, int channel, bool running) = nullptr;
    int (*ThresholdAt)(double axisValue, int offsetRSSI) = nullptr;
    void (*PagingKey)(TScannerPaging& paging, int qtKey, bool shift) = nullptr;
};

// A new chart over the scanner's record and the page's paging. Where the chart module cannot be
// loaded it is a widget that says so and does nothing else.
TScannerChart* NewScannerChart(TRFScanner& scanner, TScannerPaging& paging, QWidget* parent = nullptr);

// Whether the chart module was found and loaded (NewScannerChart loads it).
bool ScannerChartModuleLoaded();

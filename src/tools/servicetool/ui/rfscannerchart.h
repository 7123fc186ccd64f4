#pragma once

#include <QChartView>
#include <QPixmap>

#include <functional>

#include "tools/servicetool/rfscanner.h"

#include <vector>

class QCategoryAxis;
class QValueAxis;
class QLabel;
class QLineSeries;
struct TRFScanner;

// The scanner's chart: three stacked bars a channel (minimum, value, maximum) over the channels of
// the range, a value axis in raw units labelled in dBm, the threshold line that the mouse drags, the
// absolute-maximum marker and the floating panel of the channel under the mouse. The chart gives the
// frame, the axes and the title; the bars are painted over its plot area, which keeps a refresh of
// 768 bars to one repaint. The frame with its up to 256 channel labels takes longer to draw than a
// report interval, so it is kept as a picture until the chart itself changes (paging, axis, size),
// and a refresh paints only the picture and the bars.
class TScannerChartView : public QChartView {
    Q_OBJECT
public:
    TScannerChartView(TRFScanner& scanner, TScannerPaging& paging, QWidget* parent = nullptr);

    // An invisible series that ties positions to the two axes.
    QLineSeries* Series = nullptr;
    // The channel axis: channel numbers, labelled at a step that leaves each label room.
    QValueAxis* AxisX = nullptr;
    QCategoryAxis* AxisY = nullptr;
    QLabel* PanelScannerGraph = nullptr;

    // One bar of each series per channel of the range, all 0.
    void Rebuild();
    // The bars shown, by position in the range.
    const std::vector<TScannerBars>& Bars() const { return FBars; }
    // The bars from the accumulation (reset: from the stored minima and maxima only); true when a
    // channel's value is at or above the threshold.
    bool Refresh(bool reset);
    // One series (0 minimum, 1 value, 2 maximum) set from a channel's value.
    void SetBars(int series, const std::function<int(int channel)>& value);
    // The value axis's top (raw units) and the shown channels from the paging.
    void SetAxisTop(int top);
    void ApplyPaging();
    // The colours and transparencies of the series, and the grid.
    void ApplyLook();
    // Pixel height of a raw value on the value axis.
    double YOf(double value) const;
    // The floating panel of the channel at this position (hidden when none).
    void ShowPanelAt(const QPoint& pos);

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The first and last channel shown; the label step that fits the plot's width.
    int FirstShown() const;
    int LastShown() const;
    void FitChannelLabels();
    bool NearThreshold(const QPoint& pos) const;
    int ChannelIndexAt(const QPoint& pos) const;

    TRFScanner& S;
    TScannerPaging& FPaging;
    int FPanX = -1; // the press position of a pan, -1 when none
    int FPanStart = 0;
    std::vector<TScannerBars> FBars;
    QPixmap FFrame;             // the chart without the bars and markers
    bool FFrameValid = false;   // false once the chart's scene changed
    bool FDrawingFrame = false; // the frame is being drawn: no bars into it
};

// The chart module: the scanner's chart over Qt Charts, loaded when the first chart is made
// (rfscannerchart.cpp). It links nothing of the program: the scanner's figures come in through
// TScannerFigures.
#include "tools/servicetool/ui/rfscannerchart.h"

#include "state/rakt.h"

#include <QCategoryAxis>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A stored colour holds red in its low byte.
QColor ColorOf(const TColorGraph& c, bool withTransparency = true) {
    QColor q(int(c.Color & 0xFF), int((c.Color >> 8) & 0xFF), int((c.Color >> 16) & 0xFF));
    if (withTransparency)
        q.setAlpha(255 * (100 - std::clamp<int>(c.Transparency, 0, 100)) / 100);
    return q;
}

// A translucent colour as it shows over an opaque ground.
QColor OverGround(const QColor& c, const QColor& ground) {
    const double a = c.alphaF();
    return QColor::fromRgbF(float(c.redF() * a + ground.redF() * (1 - a)),
                            float(c.greenF() * a + ground.greenF() * (1 - a)),
                            float(c.blueF() * a + ground.blueF() * (1 - a)));
}

const QColor kMarker(0x7D, 0xBE, 0xFF);
// The chart's border shows whether the keys (paging, zoom) go to the chart.
const QColor kFocusBorder(0xFF, 0xF4, 0xCC);
const QColor kBorder(0xBC, 0xC7, 0xD8);
const QColor kThreshold(0xFF, 0x48, 0x48);
const QColor kOldThreshold(0xFF, 0xB0, 0xB0);

// The chart itself. The chart gives the frame, the axes and the title; the bars are painted over its
// plot area, which keeps a refresh of 768 bars to one repaint. The frame with its up to 256 channel
// labels takes longer to draw than a report interval, so it is kept as a picture until the chart
// itself changes (paging, axis, size), and a refresh paints only the picture and the bars.
class TScannerChartView : public QChartView {
public:
    TScannerChartView(TScannerChart& owner, TRFScanner& scanner, TScannerPaging& paging,
                      const TScannerFigures& figures);

    // An invisible series that ties positions to the two axes.
    QLineSeries* Series = nullptr;
    // The channel axis: channel numbers, labelled at a step that leaves each label room.
    QValueAxis* AxisX = nullptr;
    QCategoryAxis* AxisY = nullptr;
    QLabel* PanelScannerGraph = nullptr;
    // The key event this view had no use for, which goes on to the widget around it.
    QKeyEvent* PassedOn = nullptr;

    void Rebuild();
    const std::vector<TScannerBars>& Bars() const { return FBars; }
    bool Refresh(bool reset);
    void SetBars(int series, const std::function<int(int channel)>& value);
    void SetAxisTop(int top);
    void ApplyPaging();
    void ApplyLook();
    // Pixel height of a raw value on the value axis.
    double YOf(double value) const;
    // The plot area in the viewport's pixels.
    QRect PlotRect() const;
    void ShowPanelAt(const QPoint& pos);
    // The kept frame is drawn again at the next paint. The scene reports its changes only once
    // events are served: a grab right after a change of the chart needs this.
    void DropFrame() { FFrameValid = false; }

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
    // The level axis's labels, at a step that leaves each label its line's height.
    void FitLevelLabels();
    bool NearThreshold(const QPoint& pos) const;
    // The position in the range of the channel whose bars are under the mouse, or -1.
    int ChannelIndexAt(const QPoint& pos) const;

    TScannerChart& FOwner; // its hooks
    TRFScanner& S;
    TScannerPaging& FPaging;
    const TScannerFigures F;
    int FPanX = -1; // the press position of a pan, -1 when none
    int FPanStart = 0;
    int FAxisTop = 130; // the top of the level axis (a raw value)
    int FLevelStep = 0; // the step of the level axis's labels, 0 before they are made
    std::vector<TScannerBars> FBars;
    QPixmap FFrame;             // the chart without the bars and markers
    bool FFrameValid = false;   // false once the chart's scene changed
    bool FDrawingFrame = false; // the frame is being drawn: no bars into it
};

} // namespace

TScannerChartView::TScannerChartView(TScannerChart& owner, TRFScanner& scanner, TScannerPaging& paging,
                                     const TScannerFigures& figures)
    // The view is given its chart at once: a chart replaced later stays with nobody and is never freed.
    : QChartView(new QChart), FOwner(owner), S(scanner), FPaging(paging), F(figures) {
    setObjectName(QStringLiteral("ScannerGraphView"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing, false);
    QChart* c = chart();
    c->setBackgroundBrush(QColor(0x46, 0x46, 0x46));
    c->setBackgroundPen(QPen(kBorder, 2));
    c->setTitleBrush(Qt::white);
    c->legend()->hide();
    c->setAnimationOptions(QChart::NoAnimation);
    Series = new QLineSeries;
    Series->setPen(Qt::NoPen);
    c->addSeries(Series);
    AxisX = new QValueAxis;
    AxisX->setTitleText(QStringLiteral("RF Channel"));
    AxisX->setLabelFormat(QStringLiteral("%d"));
    AxisX->setTickType(QValueAxis::TicksDynamic);
    AxisX->setTickAnchor(0);
    AxisX->setMinorTickCount(0);
    // Only the value axis has grid lines.
    AxisX->setGridLineVisible(false);
    AxisY = new QCategoryAxis;
    AxisY->setTitleText(QStringLiteral("RSSI   [dBm]"));
    AxisY->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (QAbstractAxis* a : {static_cast<QAbstractAxis*>(AxisX), static_cast<QAbstractAxis*>(AxisY)}) {
        a->setLabelsBrush(Qt::white);
        a->setTitleBrush(Qt::white);
    }
    c->addAxis(AxisX, Qt::AlignBottom);
    c->addAxis(AxisY, Qt::AlignLeft);
    Series->attachAxis(AxisX);
    Series->attachAxis(AxisY);
    SetAxisTop(130);
    connect(c, &QChart::plotAreaChanged, this, [this] {
        FitChannelLabels();
        FitLevelLabels();
    });
    // Any change of the chart's own items (axes, labels, title, layout) draws the frame again.
    connect(scene(), &QGraphicsScene::changed, this, [this] {
        FFrameValid = false;
        viewport()->update();
    });

    PanelScannerGraph = new QLabel(this);
    PanelScannerGraph->setObjectName(QStringLiteral("PanelScannerGraph"));
    PanelScannerGraph->setTextFormat(Qt::RichText);
    PanelScannerGraph->setStyleSheet(
        QStringLiteral("QLabel { background: #FFFFE1; border: 1px solid #7B93B7; padding: 4px; }"));
    PanelScannerGraph->setAttribute(Qt::WA_TransparentForMouseEvents);
    PanelScannerGraph->hide();
}

void TScannerChartView::Rebuild() {
    const int first = S.RFChannelMin;
    const int n = std::max(0, S.RFChannelMax - first + 1);
    FBars.assign(size_t(n), TScannerBars{});
    Series->clear();
    Series->append(first, 0);
    Series->append(first + std::max(n - 1, 0), 0);
    ApplyPaging();
    viewport()->update();
}

bool TScannerChartView::Refresh(bool reset) {
    const int first = S.RFChannelMin;
    const int n = std::min<int>(int(FBars.size()), std::max(0, S.RFChannelMax - first + 1));
    bool above = false;
    for (int i = 0; i < n; ++i) {
        FBars[size_t(i)] = reset ? F.ResetBars(S, first + i) : F.Bars(S, first + i);
        above = above || FBars[size_t(i)].Above;
    }
    // Only the plot area changes: the axes and their labels are not drawn again.
    viewport()->update(PlotRect().adjusted(-2, -2, 2, 2));
    return above;
}

void TScannerChartView::SetBars(int series, const std::function<int(int)>& value) {
    for (size_t i = 0; i < FBars.size(); ++i) {
        const int v = value(S.RFChannelMin + int(i));
        TScannerBars& b = FBars[i];
        (series == 0 ? b.Min : series == 1 ? b.Value : b.Max) = v;
    }
    viewport()->update();
}

void TScannerChartView::SetAxisTop(int top) {
    FAxisTop = top;
    FLevelStep = 0;
    FitLevelLabels();
    AxisY->setRange(0, std::max(top, 1));
    viewport()->update();
}

void TScannerChartView::FitLevelLabels() {
    // A label the axis cannot give a line's height is cut to "..." by the chart: a low chart labels
    // every second or fifth level instead.
    const double height = chart()->plotArea().height() > 0 ? chart()->plotArea().height() : viewport()->height();
    const double room = QFontMetrics(AxisY->labelsFont()).height() * 1.5;
    const int levels = std::max(FAxisTop / 10, 1);
    int step = 10;
    for (const int s : {10, 20, 30, 50, 100}) {
        step = s;
        if (height / levels * (s / 10) >= room)
            break;
    }
    if (step == FLevelStep)
        return;
    FLevelStep = step;
    for (const QString& label : AxisY->categoriesLabels())
        AxisY->remove(label);
    AxisY->setStartValue(0);
    for (int v = step; v <= FAxisTop; v += step)
        AxisY->append(QString::number(ScannerDBm(v)), v);
}

int TScannerChartView::FirstShown() const {
    const int n = int(FBars.size());
    return S.RFChannelMin + std::clamp(FPaging.Position, 0, std::max(n - 1, 0));
}

int TScannerChartView::LastShown() const {
    const int n = int(FBars.size());
    const int from = FirstShown() - S.RFChannelMin;
    return S.RFChannelMin + std::clamp(FPaging.Position + FPaging.P - 1, from, std::max(n - 1, 0));
}

void TScannerChartView::ApplyPaging() {
    if (FBars.empty())
        return;
    // Each channel owns a unit around its number, as a bar's slot.
    AxisX->setRange(FirstShown() - 0.5, LastShown() + 0.5);
    FitChannelLabels();
}

void TScannerChartView::FitChannelLabels() {
    const int shown = LastShown() - FirstShown() + 1;
    const double width = chart()->plotArea().width() > 0 ? chart()->plotArea().width() : viewport()->width();
    const QFontMetrics metrics(AxisX->labelsFont());
    const double room = metrics.horizontalAdvance(QStringLiteral("888")) + metrics.averageCharWidth() * 2;
    int step = 1;
    for (const int s : {1, 2, 5, 10, 20, 25, 50, 100, 256}) {
        step = s;
        if (width / std::max(shown, 1) * s >= room)
            break;
    }
    if (AxisX->tickInterval() != step)
        AxisX->setTickInterval(step);
}

void TScannerChartView::ApplyLook() {
    AxisY->setGridLineVisible(S.ViewGrid);
    viewport()->update();
}

QRect TScannerChartView::PlotRect() const {
    return mapFromScene(chart()->plotArea()).boundingRect();
}

double TScannerChartView::YOf(double value) const {
    return chart()->mapToPosition(QPointF(0, value), Series).y();
}

bool TScannerChartView::NearThreshold(const QPoint& pos) const {
    return S.Filter && std::abs(mapToScene(pos).y() - YOf(S.FilterValue)) <= 5;
}

int TScannerChartView::ChannelIndexAt(const QPoint& pos) const {
    const QPointF v = chart()->mapToValue(mapToScene(pos), Series);
    const int channel = int(std::lround(v.x()));
    const int index = channel - S.RFChannelMin;
    if (std::abs(v.x() - channel) > 0.4 || index < 0 || index >= int(FBars.size()))
        return -1;
    if (!chart()->plotArea().contains(mapToScene(pos)))
        return -1;
    // Only the channel's bars count: from the axis up to the top of its stack.
    const TScannerBars& b = FBars[size_t(index)];
    if (v.y() < 0 || v.y() > b.Min + b.Value + b.Max)
        return -1;
    return index;
}

void TScannerChartView::ShowPanelAt(const QPoint& pos) {
    const int index = ChannelIndexAt(pos);
    // The mouse's cursor is the viewport's: the one the threshold line gives it.
    const bool split = viewport()->cursor().shape() == Qt::SplitVCursor;
    if (index < 0 || split ||
        (FBars[size_t(index)].Min == 0 && FBars[size_t(index)].Value == 0 && FBars[size_t(index)].Max == 0)) {
        PanelScannerGraph->hide();
        return;
    }
    S.ActiveChannelIndex = uint8_t(index);
    const int c = S.RFChannelMin + index;
    QString text = F.HintText(S, c, FOwner.Running && FOwner.Running());
    text.replace(u'\r', QStringLiteral("<br>"));
    text.replace(QRegularExpression(QStringLiteral("<IND x=\"\\d+\">")), QStringLiteral("&nbsp;"));
    text.replace(QStringLiteral("<HR COLOR=\"#7B93B7\">"), QStringLiteral("<hr>"));
    QString caption = F.HintCaption(c);
    caption.replace(QStringLiteral("<FONT size=\"10\">"), QStringLiteral("<FONT>"));
    PanelScannerGraph->setText(caption + text);
    PanelScannerGraph->adjustSize();
    const QRectF plot = mapFromScene(chart()->plotArea()).boundingRect();
    int x = pos.x() + 10;
    int y = pos.y() - 10 - PanelScannerGraph->height();
    y = std::max(y, int(plot.top()));
    x = std::min(x, int(plot.right()) - 10 - PanelScannerGraph->width());
    PanelScannerGraph->move(std::max(x, 0), y);
    PanelScannerGraph->show();
    PanelScannerGraph->raise();
}

void TScannerChartView::paintEvent(QPaintEvent* event) {
    const qreal ratio = viewport()->devicePixelRatioF();
    const QSize size = viewport()->size() * ratio;
    if (!FFrameValid || FFrame.size() != size) {
        FFrame = QPixmap(size);
        FFrame.setDevicePixelRatio(ratio);
        FFrame.fill(backgroundBrush().style() == Qt::NoBrush ? palette().color(QPalette::Base)
                                                             : backgroundBrush().color());
        QPainter frame(&FFrame);
        FDrawingFrame = true;
        render(&frame, QRectF(QPointF(0, 0), viewport()->size()), viewport()->rect());
        FDrawingFrame = false;
        FFrameValid = true;
    }
    QPainter painter(viewport());
    for (const QRect& r : event->region())
        painter.drawPixmap(r, FFrame, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    painter.setClipRegion(event->region());
    painter.setTransform(viewportTransform());
    drawForeground(&painter, mapToScene(event->rect()).boundingRect());
}

void TScannerChartView::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    if (FDrawingFrame)
        return;
    const QRectF plot = chart()->plotArea();
    // The stacked bars of the shown channels, 80 percent of a channel's width.
    if (!FBars.empty()) {
        painter->save();
        // Whole-pixel rectangles kept inside the plot area, so no clip is needed.
        painter->setPen(Qt::NoPen);
        const double step = FPaging.P > 0 ? plot.width() / FPaging.P : plot.width();
        const double width = step * 0.8;
        // The bars' transparency is mixed with the plot's background here: blending hundreds of
        // thousands of pixels a refresh would take longer than a report interval.
        const QColor ground = chart()->backgroundBrush().color();
        const QColor colors[3] = {OverGround(ColorOf(S.ColorMin), ground),
                                  OverGround(ColorOf(S.ColorValue), ground),
                                  OverGround(ColorOf(S.ColorMax), ground)};
        const QColor above = OverGround(ColorOf(S.ColorFilter), ground);
        // The value axis is linear: two mapped points give every height.
        const double y0 = YOf(0);
        const double y100 = YOf(100);
        const auto yOf = [y0, y100, &plot](int v) {
            return int(std::lround(std::max(plot.top(), y0 + (y100 - y0) * v / 100.0)));
        };
        const int from = std::max(FPaging.Position, 0);
        const int to = std::min<int>(FPaging.Position + FPaging.P, int(FBars.size()));
        for (int i = from; i < to; ++i) {
            const TScannerBars& b = FBars[size_t(i)];
            const double x = plot.left() + (i - FPaging.Position) * step + (step - width) / 2;
            const int left = int(std::lround(x));
            const int w = std::max(1, int(std::lround(x + width)) - left);
            const int heights[3] = {b.Min, b.Value, b.Max};
            int base = 0;
            for (int k = 0; k < 3; ++k) {
                if (heights[k] <= 0)
                    continue;
                const int top = yOf(base + heights[k]);
                const int bottom = yOf(base);
                if (bottom > top)
                    painter->fillRect(QRect(left, top, w, bottom - top),
                                      k == 1 && b.Above ? above : colors[k]);
                base += heights[k];
            }
        }
        painter->restore();
    }
    const int top = S.OffsetRSSI + 130;
    QFont font(QStringLiteral("Tahoma"), 9);
    painter->setFont(font);
    if (S.ViewAbsMax && S.AbsoluteMax > 0) {
        painter->setPen(QPen(kMarker, 2));
        const QString text = QString::asprintf(" Max: %4d dBm ", ScannerDBm(S.AbsoluteMax));
        if (S.AbsoluteMax > top) {
            const double y = YOf(top);
            painter->setPen(Qt::black);
            QFont arrow = font;
            arrow.setBold(true);
            painter->setFont(arrow);
            const QRectF box(plot.right() - 100, y, 100, 16);
            painter->fillRect(box, kMarker);
            painter->drawText(QPointF(box.left() + 2, y + 12), QString(QChar(0x2191)));
            painter->setFont(font);
            painter->drawText(box.adjusted(10, 0, 0, 0), Qt::AlignVCenter, text);
        } else {
            const double y = YOf(S.AbsoluteMax);
            painter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            painter->setPen(Qt::black);
            const QRectF box(plot.right() - 90, y - 7, 90, 14);
            painter->fillRect(box, kMarker);
            painter->drawText(box, Qt::AlignVCenter, text);
        }
    }
    if (S.Filter) {
        if (S.DragAndDrop && FOwner.EditedThreshold) {
            const double y = YOf(FOwner.EditedThreshold() + 130);
            painter->setPen(QPen(kOldThreshold, 2));
            painter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        const double y = YOf(S.FilterValue);
        painter->setPen(QPen(kThreshold, 2));
        painter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        if (S.DragAndDrop) {
            painter->setPen(Qt::black);
            const QRectF box(plot.left() + 15, y - 7, 80, 14);
            painter->fillRect(box, QColor(Qt::white));
            painter->drawText(box, Qt::AlignVCenter,
                              QString::asprintf("%5d dBm ", ScannerDBm(S.FilterValue)));
        }
    }
}

void TScannerChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (S.Filter) {
        if (S.DragAndDrop) {
            S.FilterValue =
                uint8_t(F.ThresholdAt(chart()->mapToValue(mapToScene(pos), Series).y(), S.OffsetRSSI));
            viewport()->update();
            return;
        }
        viewport()->setCursor(NearThreshold(pos) ? Qt::SplitVCursor : Qt::ArrowCursor);
    } else if (viewport()->cursor().shape() == Qt::SplitVCursor) {
        viewport()->setCursor(Qt::ArrowCursor);
    }
    if (FPanX >= 0 && (event->buttons() & Qt::LeftButton) && !FBars.empty()) {
        // Dragging moves the page by whole channels while it stays inside the range.
        const double perChannel = chart()->plotArea().width() / std::max(FPaging.P, 1);
        const int shift = int(std::lround((FPanX - pos.x()) / std::max(perChannel, 1.0)));
        const int position = FPanStart + shift;
        if (position >= 0 && position + FPaging.P <= FPaging.N && position != FPaging.Position) {
            FPaging.Position = position;
            ApplyPaging();
            if (FOwner.OnPositionChanged)
                FOwner.OnPositionChanged();
        }
    }
    ShowPanelAt(pos);
}

void TScannerChartView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (NearThreshold(pos)) {
            S.DragAndDrop = true;
            viewport()->update();
            return;
        }
        FPanX = pos.x();
        FPanStart = FPaging.Position;
    }
    QChartView::mousePressEvent(event);
}

void TScannerChartView::mouseReleaseEvent(QMouseEvent* event) {
    FPanX = -1;
    if (S.DragAndDrop) {
        S.DragAndDrop = false;
        if (FOwner.OnThresholdDropped)
            FOwner.OnThresholdDropped();
        viewport()->update();
        return;
    }
    if (event->button() == Qt::MiddleButton && FOwner.OnFit)
        FOwner.OnFit();
    QChartView::mouseReleaseEvent(event);
}

void TScannerChartView::wheelEvent(QWheelEvent* event) {
    PanelScannerGraph->hide();
    if (FOwner.OnZoom && event->angleDelta().y() != 0)
        FOwner.OnZoom(event->angleDelta().y() > 0);
    event->accept();
}

void TScannerChartView::keyPressEvent(QKeyEvent* event) {
    const int before = FPaging.Position;
    F.PagingKey(FPaging, event->key(), event->modifiers() & Qt::ShiftModifier);
    if (FPaging.Position != before) {
        ApplyPaging();
        if (FOwner.OnPositionChanged)
            FOwner.OnPositionChanged();
    }
    QChartView::keyPressEvent(event);
    PassedOn = event->isAccepted() ? nullptr : event;
}

void TScannerChartView::focusInEvent(QFocusEvent* event) {
    chart()->setBackgroundPen(QPen(kFocusBorder, 2));
    QChartView::focusInEvent(event);
}

void TScannerChartView::focusOutEvent(QFocusEvent* event) {
    chart()->setBackgroundPen(QPen(kBorder, 2));
    QChartView::focusOutEvent(event);
}

void TScannerChartView::leaveEvent(QEvent* event) {
    PanelScannerGraph->hide();
    QChartView::leaveEvent(event);
}

namespace {

// The page's chart: the view filling it, which takes its focus and the keys sent to it.
class TScannerChartWidget : public TScannerChart {
public:
    TScannerChartWidget(TRFScanner& scanner, TScannerPaging& paging, const TScannerFigures& figures,
                        QWidget* parent)
        : TScannerChart(parent), FView(new TScannerChartView(*this, scanner, paging, figures)) {
        setObjectName(QStringLiteral("ScannerGraph"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(FView);
        setFocusProxy(FView);
    }

    void Rebuild() override { FView->Rebuild(); }
    const std::vector<TScannerBars>& Bars() const override { return FView->Bars(); }
    bool Refresh(bool reset) override { return FView->Refresh(reset); }
    void SetBars(int series, const std::function<int(int)>& value) override { FView->SetBars(series, value); }
    void SetAxisTop(int top) override { FView->SetAxisTop(top); }
    void ApplyPaging() override { FView->ApplyPaging(); }
    void ApplyLook() override { FView->ApplyLook(); }
    void ShowPanelAt(const QPoint& pos) override { FView->ShowPanelAt(FView->mapFrom(this, pos)); }
    bool PanelVisible() const override { return FView->PanelScannerGraph->isVisible(); }
    double AxisXMin() const override { return FView->AxisX->min(); }
    double AxisXMax() const override { return FView->AxisX->max(); }
    QString Title() const override { return FView->chart()->title(); }
    void SetTitle(const QString& title) override { FView->chart()->setTitle(title); }
    void UpdateBars() override { FView->viewport()->update(); }
    QWidget* Viewport() const override { return FView->viewport(); }

    QImage GrabWithoutBackground() override {
        QChart* chart = FView->chart();
        const QBrush background = chart->backgroundBrush();
        const QPen border = chart->backgroundPen();
        chart->setBackgroundBrush(Qt::NoBrush);
        chart->setBackgroundPen(QPen(Qt::white));
        FView->DropFrame();
        const QImage image = grab().toImage();
        chart->setBackgroundBrush(background);
        chart->setBackgroundPen(border);
        FView->DropFrame();
        return image;
    }

    QPoint PositionOf(double channel, double value) const override {
        return FView->mapFromScene(FView->chart()->mapToPosition(QPointF(channel, value), FView->Series));
    }

protected:
    // Keys sent to this widget go to the view; those the view passed on go on to the page. A key
    // the view took from here has been passed on to the page already when it was of no use.
    void keyPressEvent(QKeyEvent* event) override {
        if (std::exchange(FView->PassedOn, nullptr) == event) {
            event->ignore();
            return;
        }
        QCoreApplication::sendEvent(FView, event);
        event->accept();
    }

private:
    TScannerChartView* FView;
};

} // namespace

extern "C" Q_DECL_EXPORT TScannerChart* OrvaNewScannerChart(TRFScanner& scanner, TScannerPaging& paging,
                                                            const TScannerFigures& figures, QWidget* parent) {
    return new TScannerChartWidget(scanner, paging, figures, parent);
}

/*
 * Shows the mesh network map in a scrolling viewport and turns mouse, wheel and key input into
 * scrolling, zooming, node picking, FRC selection and route highlighting. Scale, pick, band,
 * highlight and selection live in the shared MeshKRO, while the widget itself holds the drag
 * state, the draw options and the floating node hint. Mouse positions arrive in viewport
 * coordinates and pass through ToBitmap before any hit test. A click is spread over handlers: the
 * press clears the pick, the release sets it, and a following double click reads it. After a
 * change of scale the scroll bar ranges must be set again before scroll values are.
 */
#include "network/ui/networkmapview.h"

#include "network/addresslist.h"
#include "network/mapinteraction.h"
#include "network/networkhost.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRubberBand>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// Each match ends at the first ">", so text between tags survives: "<B><IND x=5>MID:</B>" becomes
// "MID:".
QString StripTags(QString text) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return text.remove(tag);
}

} // namespace

// Turns the hint's own markup into a table that QLabel can show. The item "<B><IND
// x=5>MID:</B><IND x=60>12" becomes a row with "MID:" on the left and "12" on the right.
QString NodeHintRichText(const QString& hint) {
    // Each item is "<B><IND x=..>Label:</B><IND x=..>value": a right-aligned label and its value.
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    const QStringList items = hint.split(QStringLiteral("<LI>"));
    for (const QString& item : items) {
        // The label carries an <IND of its own, so the last one marks where the value starts.
        const int value = item.lastIndexOf(QStringLiteral("<IND"));
        // Pieces without a bold label, such as an empty one before the first <LI>, give no row.
        if (value < 0 || !item.contains(QStringLiteral("</B>")))
            continue;
        // Tags go before escaping; once "<" had become "&lt;" the tag pattern would no longer
        // match.
        const QString label = StripTags(item.left(value)).toHtmlEscaped();
        const QString text = StripTags(item.mid(value)).toHtmlEscaped();
        // The two-argument arg() fills both places in one pass, so a "%2" inside the label text is
        // not replaced.
        html +=
            QStringLiteral("<tr><td align=\"right\"><b>%1</b></td><td>&nbsp;%2</td></tr>").arg(label, text);
    }
    return html + QStringLiteral("</table>");
}

TNetworkMapView::TNetworkMapView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the viewport before a paint, so paintEvent has to cover the whole dirty
    // area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    // As a child of the viewport the band takes the same coordinates as BandStart and BandEnd.
    FBand = new QRubberBand(QRubberBand::Rectangle, viewport());

    FHint = new QFrame(viewport());
    FHint->setObjectName(QStringLiteral("PanelNetworkManager"));
    FHint->setFrameShape(QFrame::StyledPanel);
    FHint->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(FHint);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->setSpacing(2);
    FHintCaptionLabel = new QLabel(FHint);
    FHintCaptionLabel->setAlignment(Qt::AlignCenter);
    FHintCaptionLabel->setFixedHeight(25);
    QFont bold = FHintCaptionLabel->font();
    bold.setBold(true);
    FHintCaptionLabel->setFont(bold);
    FHintBody = new QLabel(FHint);
    FHintBody->setTextFormat(Qt::RichText);
    layout->addWidget(FHintCaptionLabel);
    layout->addWidget(FHintBody);
    FHint->setFixedSize(170, FHint->sizeHint().height());
    FHint->hide();
    // ZoomKeepingCentre divides by the scale, so it must be above zero before the first zoom.
    if (MeshKRO.Scale <= 0)
        MeshKRO.Scale = 1;
}

// The options steer input as well as drawing: SelectFRC decides whether check boxes, bands and the
// menu of the empty map space work.
void TNetworkMapView::SetDrawOptions(const TMapDrawOptions& options) {
    FOptions = options;
    viewport()->update();
}

// The viewport position of the map's top left corner, worked out for each axis alone. In a view
// 1000 wide, a map of 400 gives x = 300, and a map of 1500 scrolled by 200 gives x = -200.
QPoint TNetworkMapView::Origin() const {
    // A map smaller than the view stands in its middle.
    const QSize map = MapBitmapSize(MeshKRO.Scale);
    const QSize view = viewport()->size();
    const int x =
        map.width() < view.width() ? (view.width() - map.width()) / 2 : -horizontalScrollBar()->value();
    const int y =
        map.height() < view.height() ? (view.height() - map.height()) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

// With the origin at (-200, 0) the viewport point (50, 30) is (250, 30) on the map. The result is
// not clipped and can lie outside the map.
QPoint TNetworkMapView::ToBitmap(QPoint p) const {
    return p - Origin();
}

QPoint TNetworkMapView::FromBitmap(QPoint p) const {
    return p + Origin();
}

// Has to run after each change of the scale or the viewport size. A map of 1500 in a view of 1000
// gets the range 0 to 500; a smaller map gets 0 to 0, and Origin centres it.
void TNetworkMapView::UpdateScrollBars() {
    const QSize map = MapBitmapSize(MeshKRO.Scale);
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, map.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, map.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

void TNetworkMapView::Redraw() {
    UpdateScrollBars();
    viewport()->update();
}

// Scale, highlight and selection in MeshKRO stay as they are; the hint, the drag and the scroll
// position start over.
void TNetworkMapView::ResetView() {
    FHint->hide();
    FDragging = false;
    UpdateScrollBars();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void TNetworkMapView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect dirty = event->rect();
    // Fills the margins around a small map too, which DrawNetworkMap does not reach.
    p.fillRect(dirty, palette().color(QPalette::Window));
    const QPoint origin = Origin();
    // The dirty part in map coordinates, cut to the map. With the origin at x = 300, a dirty strip
    // from 250 to 349 becomes 0 to 49.
    const QRect area = dirty.translated(-origin) & QRect(QPoint(0, 0), MapBitmapSize(MeshKRO.Scale));
    if (area.isEmpty())
        return;
    // The painter's zero point moves to the corner of the area, not of the map, so DrawNetworkMap
    // draws area.topLeft() at (0, 0).
    p.translate(origin + area.topLeft());
    DrawNetworkMap(p, area, MeshKRO.Scale, FOptions);
}

void TNetworkMapView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    PlaceHint();
}

// Repainting, unlike QWidget::scroll, leaves the viewport's children, the hint and the band, where
// they are.
void TNetworkMapView::scrollContentsBy(int, int) {
    viewport()->update();
}

// The scroll bars clamp the values to their range, so callers need no bounds checks.
void TNetworkMapView::ScrollBy(int dx, int dy) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
}

// Holds the map point in the middle of the view in place while rescale changes MeshKRO.Scale. At
// scale 1, with the centre at 500 and the scroll at 200, that point is 700; at scale 2 it is 1400,
// so the scroll becomes 900.
void TNetworkMapView::ZoomKeepingCentre(const std::function<void()>& rescale) {
    const QPoint centre(viewport()->width() / 2, viewport()->height() / 2);
    const double old = MeshKRO.Scale;
    // Must be taken before rescale, because ToBitmap depends on the current scale through Origin.
    const QPointF mapPoint = QPointF(ToBitmap(centre)) / old;
    rescale();
    // The new ranges come first; otherwise setValue would clamp the new position to the old range.
    UpdateScrollBars();
    const QPointF now = mapPoint * MeshKRO.Scale;
    horizontalScrollBar()->setValue(int(std::lround(now.x() - centre.x())));
    verticalScrollBar()->setValue(int(std::lround(now.y() - centre.y())));
    viewport()->update();
    emit zoomStateChanged(CanZoomIn(), CanZoomOut());
}

void TNetworkMapView::ZoomIn() {
    if (!MeshKRO.Loaded)
        return;
    ZoomKeepingCentre(MapZoomIn);
    setFocus();
}

void TNetworkMapView::ZoomOut() {
    if (!MeshKRO.Loaded)
        return;
    ZoomKeepingCentre(MapZoomOut);
    setFocus();
}

void TNetworkMapView::Fit() {
    if (!MeshKRO.Loaded)
        return;
    CalcMapFitScale(viewport()->size());
    // Both limits are cleared to agree with the signal below, which reports both directions as
    // possible without asking CanZoomIn or CanZoomOut.
    MeshKRO.ZoomInLimit = MeshKRO.ZoomOutLimit = false;
    Redraw();
    emit zoomStateChanged(true, true);
}

// An address that HighlightRoute refuses changes nothing here. The hint gets the node's text, but
// a hidden panel stays hidden until SetHintVisible shows it.
void TNetworkMapView::ShowNode(int address) {
    if (!HighlightRoute(address))
        return;
    ShowNodeHint(MeshKRO.HighlightNode);
    Redraw();
    emit focusNodeRow(address);
}

void TNetworkMapView::ShowNodeHint(const TMeshNode& node) {
    FHintCaption = NodeHintCaption(node);
    FHintText = NodeHintText(node);
    FHintCaptionLabel->setText(StripTags(FHintCaption));
    FHintBody->setText(NodeHintRichText(FHintText));
    // The number of rows differs between nodes, so the fixed height is taken anew from the layout.
    FHint->setFixedSize(170, FHint->sizeHint().height());
    PlaceHint();
}

void TNetworkMapView::SetHintVisible(bool visible) {
    PlaceHint();
    FHint->setVisible(visible);
    // Keeps the panel above its sibling, the rubber band.
    if (visible)
        FHint->raise();
}

// Also false while a parent of the panel is hidden, as isVisible works in Qt.
bool TNetworkMapView::HintVisible() const {
    return FHint->isVisible();
}

QWidget* TNetworkMapView::HintPanel() const {
    return FHint;
}

// Stands 10 pixels from the top and right edges: a panel of 170 in a view of 1000 is at x = 820.
void TNetworkMapView::PlaceHint() {
    FHint->move(viewport()->width() - FHint->width() - 10, 10);
}

QImage TNetworkMapView::Picture() const {
    return NetworkMapPicture(MeshKRO.Scale, FOptions);
}

// A hook that is not set counts as permission.
bool TNetworkMapView::Allowed() const {
    return MeshKRO.Loaded && (!FHooks.InputAllowed || FHooks.InputAllowed());
}

void TNetworkMapView::mousePressEvent(QMouseEvent* event) {
    if (!Allowed())
        return;
    const QPoint pos = event->position().toPoint();
    const bool shift = event->modifiers() & Qt::ShiftModifier,
               ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->button() != Qt::LeftButton) {
        if (event->button() != Qt::RightButton)
            return;
        bool onCheckBox = MeshKRO.PickedCheckBox;
        if (HitTestNode(ToBitmap(pos), MeshKRO.PickedNode, onCheckBox)) {
            MeshKRO.PickedCheckBox = onCheckBox;
            // While the device is not idle the pick is still updated, but no menu is requested.
            if (!FHooks.DeviceIdle || FHooks.DeviceIdle()) {
                MeshKRO.NodeAddress = MeshKRO.PickedNode.Address;
                if (!FHooks.ModuleAccess || FHooks.ModuleAccess())
                    emit nodeMenuRequested(MeshKRO.NodeAddress,
                                           event->globalPosition().toPoint() + QPoint(0, 10));
            }
        } else if (FOptions.SelectFRC) {
            // No node was hit: -1 requests the menu of the map's empty space, which exists only
            // while FRC selection is on.
            MeshKRO.NodeAddress = -1;
            emit nodeMenuRequested(-1, event->globalPosition().toPoint() + QPoint(0, 10));
        }
        return;
    }
    if (!shift && !ctrl) {
        FLastDrag = pos;
        // Starts the click afresh: the release hit tests again and needs DragMoved to tell a click
        // from a drag.
        MeshKRO.PickedCheckBox = MeshKRO.PickedValid = MeshKRO.DragMoved = false;
        bool onCheckBox = false;
        if (HitTestNode(ToBitmap(pos), MeshKRO.PickedNode, onCheckBox))
            // A node without a drawn check box has none to press.
            MeshKRO.PickedCheckBox = onCheckBox && FOptions.SelectFRC && MeshKRO.PickedNode.Address > 0;
        // A press on a check box starts no drag; a press elsewhere, on a node too, may become one.
        if (!MeshKRO.PickedCheckBox) {
            FDragging = true;
            viewport()->setCursor(Qt::SizeAllCursor);
        }
    } else if (FOptions.SelectFRC) {
        // The band is kept in viewport coordinates and converted to map coordinates at the
        // release.
        MeshKRO.BandActive = true;
        MeshKRO.BandStart = MeshKRO.BandEnd = pos;
    }
}

void TNetworkMapView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The rectangle is drawn with Shift held. With Ctrl alone the band stays active but undrawn,
    // and the release sets its end.
    if ((event->modifiers() & Qt::ShiftModifier) && MeshKRO.BandActive) {
        MeshKRO.BandEnd = pos;
        FBand->setGeometry(QRect(MeshKRO.BandStart, MeshKRO.BandEnd).normalized());
        FBand->show();
    } else if (FDragging) {
        // The map follows the pointer: moving from x = 100 to 90 scrolls 10 to the right.
        ScrollBy(FLastDrag.x() - pos.x(), FLastDrag.y() - pos.y());
        FLastDrag = pos;
        MeshKRO.PickedValid = false;
        // From here on the release ends a drag and no longer counts as a click on a node.
        MeshKRO.DragMoved = true;
    }
}

void TNetworkMapView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (pos == QPoint(0, 0) || !MeshKRO.Loaded)
        return;
    const bool shift = event->modifiers() & Qt::ShiftModifier,
               ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->button() == Qt::MiddleButton) {
        MeshKRO.PickedValid = false;
        Fit();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (!shift && !ctrl) {
        emit mapClicked();
        MeshKRO.PickedCheckBox = false;
        bool onCheckBox = false;
        const bool hit = HitTestNode(ToBitmap(pos), MeshKRO.PickedNode, onCheckBox);
        if (hit)
            MeshKRO.PickedCheckBox = onCheckBox && FOptions.SelectFRC && MeshKRO.PickedNode.Address > 0;
        // Leaves the pick for a double click, which reads it before its own press clears it.
        if (!MeshKRO.PickedValid)
            MeshKRO.PickedValid = hit;
        if (MeshKRO.PickedValid && !MeshKRO.DragMoved) {
            // While a route is highlighted, clicking a node whose Flag1 is clear leaves the hint's
            // text alone.
            if (!(MeshKRO.Highlighted && !MeshKRO.PickedNode.Flag1))
                ShowNodeHint(MeshKRO.PickedNode);
            if (MeshKRO.PickedCheckBox && MeshKRO.Nodes.contains(MeshKRO.PickedNode.Address)) {
                ToggleFRCSelection(MeshKRO.PickedNode.Address, MeshKRO.SelectionActive);
                Redraw();
                NetworkHost().FillTable();
            }
        }
        viewport()->unsetCursor();
        FDragging = false;
        MeshKRO.DragMoved = false;
        return;
    }
    if (!MeshKRO.BandActive)
        return;
    MeshKRO.BandActive = false;
    MeshKRO.BandEnd = pos;
    FBand->hide();
    // The signs are kept, so BandSelects sees the direction: from (200, 150) to (120, 90) gives
    // (-80, -60).
    const QPoint d = MeshKRO.BandEnd - MeshKRO.BandStart;
    if (BandSelects(d.x(), d.y(), shift, ctrl)) {
        const bool hit = SelectNodesInRect(ToBitmap(MeshKRO.BandStart), ToBitmap(MeshKRO.BandEnd));
        // A band that hits no node does not end a selection that was already active.
        MeshKRO.SelectionActive = hit || MeshKRO.SelectionActive;
    }
    if (MeshKRO.PickedValid) {
        ClearHighlight();
        SetHintVisible(false);
        MeshKRO.PickedValid = false;
    }
    Redraw();
}

void TNetworkMapView::mouseDoubleClickEvent(QMouseEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier,
               ctrl = event->modifiers() & Qt::ControlModifier;
    // A check box is left out, so its double click is two clicks, each release toggling the node.
    if (event->button() == Qt::LeftButton && MeshKRO.Loaded && !MeshKRO.PickedCheckBox) {
        if (MeshKRO.PickedValid) {
            SetHintVisible(true);
            // A highlighted route replaces the FRC selection, so the selection goes before the
            // route is marked.
            if (MeshKRO.SelectionActive)
                DeselectAllNodes();
            MeshKRO.SelectionActive = false;
            HighlightRoute(MeshKRO.PickedNode.Address);
            ShowNodeHint(MeshKRO.HighlightNode);
            Redraw();
            emit focusNodeRow(MeshKRO.HighlightNode.Address);
        } else if (MeshKRO.Highlighted) {
            ClearHighlight();
            MeshKRO.SelectionActive = false;
            SetHintVisible(false);
            // With Shift or Ctrl the selection stays, because the press passed on below can start
            // another band.
            Redraw();
        } else if (MeshKRO.SelectionActive && !shift && !ctrl) {
            SetHintVisible(false);
            MeshKRO.SelectionActive = false;
            DeselectAllNodes();
            Redraw();
        }
        MeshKRO.PickedValid = false;
    }
    // The second press of a double click is a press as well.
    mousePressEvent(event);
}

void TNetworkMapView::enterEvent(QEnterEvent* event) {
    if (FHooks.ContextHelpMode && FHooks.ContextHelpMode())
        viewport()->setCursor(Qt::WhatsThisCursor);
    else if (!FDragging)
        viewport()->unsetCursor();
    QAbstractScrollArea::enterEvent(event);
}

// Only the sign of the vertical turn counts: 120 and 240 both zoom one step. The event is accepted
// in each case, so a parent does not scroll with it.
void TNetworkMapView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta > 0)
        ZoomIn();
    else if (delta < 0)
        ZoomOut();
    event->accept();
}

void TNetworkMapView::keyPressEvent(QKeyEvent* event) {
    // The scrolling keys act when they are released.
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Accepted without scrolling, and kept from the base class, which would move the bars at
        // the press in addition to the release.
        event->accept();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TNetworkMapView::keyReleaseEvent(QKeyEvent* event) {
    if (!MeshKRO.Loaded)
        return;
    // Scaled so that a step covers the same stretch of the map at each zoom: at scale 1.5 it is 30
    // pixels, or 60 with Shift.
    const int step = int(std::lround(MeshKRO.Scale * ((event->modifiers() & Qt::ShiftModifier) ? 40 : 20)));
    const QSize map = MapBitmapSize(MeshKRO.Scale);
    const QSize view = viewport()->size();
    switch (event->key()) {
    case Qt::Key_PageUp:
        // A page is a quarter of the map's height, not of the view's: 300 pixels for a map of
        // 1200.
        ScrollBy(0, -map.height() / 4);
        break;
    case Qt::Key_PageDown:
        ScrollBy(0, map.height() / 4);
        break;
    case Qt::Key_End:
        // Lies past the end of the range when the map exceeds the view, and is clamped: map 1500
        // and view 1000 ask for 1000 and get 500.
        horizontalScrollBar()->setValue(map.width() - view.width() / 2);
        verticalScrollBar()->setValue(map.height() - view.height() / 2);
        break;
    case Qt::Key_Home:
        // Negative values are clamped to 0, the top left corner.
        horizontalScrollBar()->setValue(-view.width() / 2);
        verticalScrollBar()->setValue(-view.height() / 2);
        break;
    case Qt::Key_Left:
        ScrollBy(-step, 0);
        break;
    case Qt::Key_Right:
        ScrollBy(step, 0);
        break;
    case Qt::Key_Up:
        ScrollBy(0, -step);
        break;
    case Qt::Key_Down:
        ScrollBy(0, step);
        break;
    default:
        QAbstractScrollArea::keyReleaseEvent(event);
        return;
    }
    event->accept();
}

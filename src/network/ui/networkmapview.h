#pragma once

#include "network/meshkro.h"
#include "network/networkmapdraw.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>

#include <functional>

class QLabel;
class QFrame;
class QRubberBand;

// The scrollable network map: draws the visible part of MeshKRO's map at MeshKRO.Scale, and turns
// the mouse, the wheel and the scrolling keys into picks, routes, band selections, FRC ticks, zoom
// and the node menus. The window embeds it, keeps its draw options current, calls Redraw after
// every change of the model, and builds the node menu when nodeMenuRequested arrives.
class TNetworkMapView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // What the map asks of the main window before it reacts.
    struct THooks {
        // A mouse press is handled at all (service tool mode off, not USB without a kit).
        std::function<bool()> InputAllowed;
        // The device thread runs no manual operation.
        std::function<bool()> DeviceIdle;
        // The connection can reach a module (the node menu opens).
        std::function<bool()> ModuleAccess;
        // The context-help mode is on (the map shows the help cursor).
        std::function<bool()> ContextHelpMode;
    };

    explicit TNetworkMapView(QWidget* parent = nullptr);

    void SetDrawOptions(const TMapDrawOptions& options);
    const TMapDrawOptions& DrawOptions() const { return FOptions; }
    void SetHooks(THooks hooks) { FHooks = std::move(hooks); }

    // Draws the map anew for the model, the scale and the flags; lays out the scroll bars.
    void Redraw();
    // The model was freed or replaced: the hint panel hides and the view goes to the top-left.
    void ResetView();

    // Zoom commands; they do nothing while no model is loaded.
    void ZoomIn();
    void ZoomOut();
    void Fit();
    bool CanZoomIn() const { return !MeshKRO.ZoomInLimit; }
    bool CanZoomOut() const { return !MeshKRO.ZoomOutLimit; }

    // Highlights the node and its route, fills the information panel (its visibility unchanged)
    // and asks the table to focus its row.
    void ShowNode(int address);

    // The information panel over the map's top-right corner.
    void ShowNodeHint(const TMeshNode& node);
    void SetHintVisible(bool visible);
    bool HintVisible() const;
    // The node information panel; its size is the program's, never the user's or a layout's.
    QWidget* HintPanel() const;
    QString HintCaption() const { return FHintCaption; }
    QString HintText() const { return FHintText; }

    // The whole map at the current scale for exports and the clipboard (the scale capped).
    QImage Picture() const;

    // A viewport point in map-bitmap pixels.
    QPoint ToBitmap(QPoint viewportPoint) const;
    // The map-bitmap pixel shown at the viewport point (the inverse of ToBitmap).
    QPoint FromBitmap(QPoint bitmapPoint) const;

signals:
    // Zoom In / Zoom Out became possible or impossible.
    void zoomStateChanged(bool canZoomIn, bool canZoomOut);
    // The node menu for MeshKRO.NodeAddress (-1: empty map space with Selective FRC) at the point.
    void nodeMenuRequested(int address, QPoint globalPos);
    // The table's row of the node gets the focus (no click).
    void focusNodeRow(int address);
    // The map was clicked (the map page has the focus).
    void mapClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QPoint Origin() const;
    void UpdateScrollBars();
    void ZoomKeepingCentre(const std::function<void()>& rescale);
    void PlaceHint();
    bool Allowed() const;
    void ScrollBy(int dx, int dy);

    TMapDrawOptions FOptions;
    THooks FHooks;
    bool FDragging = false;
    QPoint FLastDrag;
    QRubberBand* FBand = nullptr;
    QFrame* FHint = nullptr;
    QLabel* FHintCaptionLabel = nullptr;
    QLabel* FHintBody = nullptr;
    QString FHintCaption, FHintText;
};

// The information panel's HTML (with its own LI and IND tags) as Qt rich text.
QString NodeHintRichText(const QString& hint);

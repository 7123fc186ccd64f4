#pragma once

#include "network/meshkro.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>

class QPainter;
struct TTypeModule;

// The network map (coordinator at the top, one row per zone, every device a shaded circle with its
// address and one chosen value, a line from each discovered node to its parent) and the address
// grid, drawn with QPainter on any paint device. The map is drawn in map units (one unit is one
// pixel at MeshKRO.Scale 1) and only for the part of the map bitmap that is asked for, so a view
// never holds a bitmap of the whole map.

// What the drawing needs of the project, the settings and the main window.
struct TMapDrawOptions {
    uint8_t ValueType = 0;  // the value shown under the address (the view combo's index)
    bool SelectFRC = false; // FRC check boxes beside the nodes
    QString CoordinatorAddress = QStringLiteral("0"); // "0": the main network is shown
    uint16_t ProjectKROVersion = 0;                   // the project's protocol version, bit 7 a demo version
    const QList<TTypeModule>* ModuleTypes = nullptr;  // the settings' module-type table
    QString FontFamily = QStringLiteral("Arial");
};

// Map size in map units (1 x 1 while no model is loaded).
QSize MapUnitSize();
// The map bitmap's size at the scale.
QSize MapBitmapSize(double scale);

// Geometry in map units.
QRectF GetNodeCell(const TMeshNode& node);
QRectF GetNodeCircleRectF(const QRectF& cell);
QRect GetNodeCircleRect(const QRectF& cell);
QRectF CheckBoxRect(const QRectF& circle);
// The circle box (and the check box zone), or only the check box zone.
bool PointInNode(const QRectF& circle, bool checkBoxOnly, double x, double y);

// Hit tests and selection; points and rectangles in bitmap pixels at MeshKRO.Scale.
bool HitTestNode(QPoint point, TMeshNode& node, bool& onCheckBox);
// The rectangle between two corners; one smaller than 3 x 3 map units is a click that toggles.
bool SelectNodesInRect(QPoint corner1, QPoint corner2);
void DeselectAllNodes();
// Sets Flag1 of the node and of every parent up to the first record of row 0.
void MarkRoute(const TMeshNode& node, bool value);
// The scale at which the whole map fits the client size (no limits).
double MapFitScale(QSize client);
void CalcMapFitScale(QSize client);

// The text under a node's address, its reading state and font size.
struct TNodeValue {
    QString Text;
    uint8_t State = vsLast;
    int FontSize = 12;
};
TNodeValue NodeValue(const TMeshNode& node, const TMapDrawOptions& options);
QString FRCTemperatureText(uint16_t value);
bool IsNestedDevice(const TMeshNode& node, const QString& coordinatorAddress);

// The node information panel: caption and text (HTML of the panel's own tags).
QString NodeHintCaption(const TMeshNode& node);
QString NodeHintText(const TMeshNode& node);

// Draws the part `area` (bitmap pixels at `scale`) of the map; the painter's origin is the area's
// top-left corner. Colours and fonts are made for each call.
void DrawNetworkMap(QPainter& painter, const QRect& area, double scale, const TMapDrawOptions& options);

// The whole map as a picture for exports and the clipboard, at the scale but never larger than
// the picture limits below (the scale is lowered to fit).
constexpr int MapPictureMaxSide = 16384;
constexpr qint64 MapPictureMaxPixels = 8 * 1024 * 1024;
double MapPictureScale(double scale);
QImage NetworkMapPicture(double scale, const TMapDrawOptions& options);

// Address grid: the cells of the hexadecimal (15 x 16) or decimal (12 x 20) layout.
QSize NodeGridSize(bool hexLayout);
QRect NodeGridCell(bool hexLayout, int address);
bool NodeGridHitTest(bool hexLayout, QPoint point, uint8_t& address);
void DrawNodeGrid(QPainter& painter, bool hexLayout);
// One cell picture of the address grid into a 12 x 12 rectangle: 0 free, 1 bonded, 2 bonded and
// discovered. The network table's address column shows the free one beside a node not enumerated.
void DrawAddressCell(QPainter& painter, const QRectF& cell, int state);

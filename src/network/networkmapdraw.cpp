/*
 * Lays out, paints and hit-tests the network map and the address grid from the model in MeshKRO.
 * Map geometry is kept in unscaled map units: GetNodeCell turns a node's Row and Column into a
 * cell, and both painting and mouse functions start from it, so a click meets what is drawn.
 * Painting multiplies by a scale, while HitTestNode and SelectNodesInRect divide by MeshKRO.Scale,
 * so the map must be shown at that scale for hits to land. SelectNodesInRect changes Flag2 and
 * MarkRoute Flag1; the next painting turns these into colours.
 */
#include "network/networkmapdraw.h"

#include "common/displaynames.h"
#include "common/typemodule.h"
#include "network/networkloading.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// In map units. GetNodeCell also holds this size inside its literals 50 and 90 (cell plus the 40
// of the zone column), and DrawNetworkMap takes the disc as 40 (cell less 5 on each side), so
// these change together.
constexpr int CellSize = 50;
const QColor MapBackground(0xD5, 0xDC, 0xE8);
const QColor ZoneBand(0xE2, 0xE7, 0xEF);
const QColor NodeLabel(0xFF, 0xFF, 0xFF);
const QColor OffRouteLabel(0x60, 0x60, 0x60);
// Serves for values of any state but vsEarlier, and for the question mark of a value in state
// vsNever.
const QColor FreshValue(0xFF, 0xD0, 0x91);
const QColor EarlierValue(0xB1, 0xB1, 0xB1);
const QColor Coordinator(0x50, 0xFF, 0x50);
const QColor NoAnswer(0xFF, 0x50, 0x50);
const QColor NoZone(0xFF, 0xFF, 0x50);
const QColor Node(0x00, 0xC8, 0xFF);

// digits is a minimum width: short values get leading zeros, long ones are not cut. Hex(0x5, 2)
// gives "05" but Hex(0x1234, 2) gives "1234", so callers mask the value first when they want only
// its low digits.
QString Hex(uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// NodeValue builds its texts with CR LF; the carriage returns are dropped here so that the painter
// gets plain line feeds.
QString Lines(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

// A gradient along a 30-degree line across the box, from the colour to the end colour; the angle
// stays 30 degrees whatever the box's proportions.
QLinearGradient Gradient30(const QRectF& box, const QColor& from, const QColor& to) {
    const double a = 30.0 * M_PI / 180.0;
    const QPointF d(std::cos(a), std::sin(a));
    // Half the box's extent projected on the direction, so that the colours reach their ends at
    // two opposite corners. For a 40 x 40 box: (40 * 0.866 + 40 * 0.5) / 2 = 27.3 to either side
    // of the centre.
    const double half = (box.width() * d.x() + box.height() * d.y()) / 2;
    QLinearGradient g(box.center() - d * half, box.center() + d * half);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

// d is four times the corner radius: d = 20 gives arc boxes of side 10 and so a radius of 5. The
// arcs run clockwise from the left edge, and arcTo itself adds the straight edges between them.
QPainterPath RoundedBandPath(const QRect& r, int d) {
    const int c = d / 2;
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.arcMoveTo(QRectF(r.x(), r.y(), c, c), 180);
    p.arcTo(QRectF(r.x(), r.y(), c, c), 180, -90);
    p.arcTo(QRectF(r.x() + r.width() - c, r.y(), c, c), 90, -90);
    p.arcTo(QRectF(r.x() + r.width() - c, r.y() + r.height() - c, c, c), 0, -90);
    p.arcTo(QRectF(r.x(), r.y() + r.height() - c, c, c), 270, -90);
    p.closeSubpath();
    return p;
}

// Gives 0 for a row outside the zone lists, so a node with an odd Row still gets a cell instead of
// an index out of range.
int ZoneEntries(int row) {
    return row >= 0 && row < MeshKRO.Zones.size() ? int(MeshKRO.Zones[row].size()) : 0;
}

// The sizes are pixels of the unscaled map; the painter's scale enlarges them with the cells. F10
// and F8 are copied from F12 after its style strategy is set, so they inherit it.
struct TFonts {
    QFont F12, F10, F8;
    explicit TFonts(const QString& family) {
        F12 = QFont(family);
        F12.setPixelSize(12);
        F12.setStyleStrategy(QFont::PreferAntialias);
        F10 = F12;
        F10.setPixelSize(10);
        F8 = F12;
        F8.setPixelSize(8);
    }
    // Rounds a requested size to one of the three fonts: up to 8 gives F8, 9 and 10 give F10,
    // anything above F12.
    const QFont& Size(int size) const { return size <= 8 ? F8 : size <= 10 ? F10 : F12; }
};

// The shaded discs of the devices, drawn once per picture at its scale and then copied to every
// device of their kind: a gradient fill per device costs several times the rest of the map.
enum TDisc { dCoordinator, dNoAnswer, dNoZone, dNode, dGrey, dNested, dCount };

class TDiscs {
public:
    // The diameter is in device pixels and fixed for the object's life, since the images already
    // drawn depend on it.
    explicit TDiscs(double diameter) : FDiameter(diameter) {}
    double Diameter() const { return FDiameter; }
    // Draws a disc on its first request and returns the stored image afterwards; a null image
    // marks a kind not drawn yet. The reference lives as long as this object.
    const QImage& Get(TDisc kind) {
        QImage& image = FImages[kind];
        if (!image.isNull())
            return image;
        // The image is rounded up to whole pixels while the disc keeps its exact diameter: 13.2
        // gives a 14 pixel image with a 13.2 disc in it. The minimum of 1 matters because an image
        // of size 0 is null and could not be painted on.
        const int size = std::max(1, int(std::ceil(FDiameter)));
        image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF c(0, 0, FDiameter, FDiameter);
        switch (kind) {
        case dNested:
            p.setBrush(Gradient30(c, Node, Qt::black));
            // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock.
            // This pie is therefore the upper half of the disc and the next one the lower half.
            p.drawPie(c, 0, 180 * 16);
            p.setBrush(Gradient30(c, Coordinator, Qt::black));
            p.drawPie(c, 180 * 16, 180 * 16);
            break;
        case dGrey:
            p.setBrush(Gradient30(c, MapBackground, QColor(0xB4, 0xB4, 0xB4)));
            p.drawEllipse(c);
            break;
        default: {
            // Indexed by the enum value, so the order must match the first four kinds of TDisc. A
            // new kind needs its own case or an entry here, or the index runs past the array.
            const QColor colours[] = {Coordinator, NoAnswer, NoZone, Node};
            p.setBrush(Gradient30(c, colours[kind], Qt::black));
            p.drawEllipse(c);
        }
        }
        return image;
    }

private:
    double FDiameter;
    QImage FImages[dCount];
};

// The discs of the last scale drawn, kept from frame to frame: at a high zoom a disc is hundreds
// of pixels wide, and drawing its gradient again for every repaint of a scroll or a click costs
// more than a frame.
TDiscs& DiscsAt(double diameter) {
    // One cache per thread, so painting in two threads does not share images. A call with another
    // diameter destroys the old discs, so the returned reference must not be kept across such a
    // call in the same thread.
    thread_local std::unique_ptr<TDiscs> discs;
    if (!discs || discs->Diameter() != diameter)
        discs = std::make_unique<TDiscs>(diameter);
    return *discs;
}

void DrawCheckMark(QPainter& p, const QRectF& box) {
    QPen pen(QColor(0x20, 0x20, 0x20), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Points are offsets inside the 10 x 10 box of CheckBoxRect, in map units, so the tick grows
    // with the map.
    const QPointF tick[] = {box.topLeft() + QPointF(2, 5), box.topLeft() + QPointF(4.2, 7.5),
                            box.topLeft() + QPointF(8.3, 2.3)};
    p.drawPolyline(tick, 3);
}

} // namespace

// The size of the whole map at scale 1. Both sides are at least 1, also with no model loaded,
// which lets MapFitScale and MapPictureScale divide by them.
QSize MapUnitSize() {
    if (!MeshKRO.Loaded)
        return {1, 1};
    const TMapSize s = NetworkMapSize();
    return {std::max(1, s.Width), std::max(1, s.Height)};
}

// The map's size in pixels at a scale, rounded to the nearest pixel and at least 1 x 1: a 300 x
// 201 map at 0.5 gives 150 x 101.
QSize MapBitmapSize(double scale) {
    const QSize s = MapUnitSize();
    return {std::max(1, int(std::lround(s.width() * scale))),
            std::max(1, int(std::lround(s.height() * scale)))};
}

// The node's 50 x 50 cell in map units. The coordinator is centred in the top row; other nodes lie
// in the row of their zone, and each row is centred by its own number of entries. Once nodes are
// bonded, the coordinator leaves 40 units on the left for the zone column, as the node rows do.
QRectF GetNodeCell(const TMeshNode& node) {
    const int width = MapUnitSize().width();
    const bool zoneColumn = MeshKRO.BondedCount > 0;
    double x = 0, y = 0;
    if (node.Address == 0) {
        x = zoneColumn ? (width - 90) / 2.0 + 40 : (width - 50) / 2.0;
    } else {
        // Rows below 1 hold the nodes without a zone row: they are counted in Zones[0] and placed
        // under the last zone. With width 290 and 5 entries the row starts at (290 - 250 - 40) / 2
        // + 40 = 40, and Column 2 lies at 140.
        const int row = node.Row >= 1 ? node.Row : 0;
        const int n = ZoneEntries(row);
        // Row and column come from files as well: computed wide, so no value can wrap.
        x = (width - CellSize * n - 40) / 2.0 + 40 + double(CellSize) * node.Column;
        y = node.Row >= 1 ? double(CellSize) * node.Row : CellSize * double(MeshKRO.Zones.size());
    }
    // Centring can leave half units; rounding puts cells on whole ones, so 92.5 becomes 93.
    return {double(std::lround(x)), y, CellSize, CellSize};
}

// Leaves 40 units for the disc. DrawNetworkMap asks DiscsAt for 40 * scale, so a change of this
// inset must be made there too.
QRectF GetNodeCircleRectF(const QRectF& cell) {
    return cell.adjusted(5, 5, -5, -5);
}

QRect GetNodeCircleRect(const QRectF& cell) {
    const QRectF c = GetNodeCircleRectF(cell);
    return {int(std::lround(c.x())), int(std::lround(c.y())), int(std::lround(c.width())),
            int(std::lround(c.height()))};
}

// The box straddles the left edge of the disc, reaching 5 units outside it, which is why
// PointInNode tests the box as well as the disc.
QRectF CheckBoxRect(const QRectF& circle) {
    return {circle.left() - 5, circle.top(), 10, 10};
}

// The disc is tested by its bounding square, corners included, with the right and bottom edges
// left out; the box includes all its edges. The test is purely one of position and does not ask
// whether a check box is drawn.
bool PointInNode(const QRectF& circle, bool checkBoxOnly, double x, double y) {
    const double X = circle.left(), Y = circle.top();
    const bool inBox = X - 5 <= x && x <= X + 5 && Y <= y && y <= Y + 10;
    if (checkBoxOnly)
        return inBox;
    return (X <= x && x < X + circle.width() && Y <= y && y < Y + circle.height()) || inBox;
}

// point is in pixels of the scaled map, counted from its top left corner. The first matching node
// is copied to node, so changes to it do not reach the model. On false both outputs keep their old
// values.
bool HitTestNode(QPoint point, TMeshNode& node, bool& onCheckBox) {
    if (!MeshKRO.Loaded || MeshKRO.Scale <= 0)
        return false;
    const double x = std::round(point.x() / MeshKRO.Scale), y = std::round(point.y() / MeshKRO.Scale);
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes)) {
        const QRectF circle = GetNodeCircleRectF(GetNodeCell(n));
        if (PointInNode(circle, false, x, y)) {
            node = n;
            onCheckBox = PointInNode(circle, true, x, y);
            return true;
        }
    }
    return false;
}

// The corners may come in any order. A rectangle under 3 map units in both directions counts as a
// click and toggles the nodes it touches; a larger one selects them and leaves earlier selections
// alone. From 98 to 100 is 2 units, still a click. Returns whether any node was touched.
bool SelectNodesInRect(QPoint corner1, QPoint corner2) {
    if (!MeshKRO.Loaded || MeshKRO.Scale <= 0)
        return false;
    const auto unit = [](int v) { return int(std::lround(v / MeshKRO.Scale)); };
    const int left = unit(std::min(corner1.x(), corner2.x())),
              right = unit(std::max(corner1.x(), corner2.x()));
    const int top = unit(std::min(corner1.y(), corner2.y())),
              bottom = unit(std::max(corner1.y(), corner2.y()));
    const bool click = right - left < 3 && bottom - top < 3;
    bool hit = false;
    for (auto it = MeshKRO.Nodes.begin(); it != MeshKRO.Nodes.end(); ++it) {
        // The coordinator cannot be selected.
        if (it.key() == 0)
            continue;
        const QRect box = GetNodeCircleRect(GetNodeCell(*it));
        const int boxRight = box.x() + box.width(), boxBottom = box.y() + box.height();
        // Touching is enough: the node's square need not lie inside the rectangle.
        if (box.x() <= right && boxRight >= left && box.y() <= bottom && boxBottom >= top) {
            it->Flag2 = click ? !it->Flag2 : 1;
            hit = true;
        }
    }
    return hit;
}

// Clears the marks only; MeshKRO.SelectionActive, which decides whether DrawNetworkMap looks at
// them, stays as it is.
void DeselectAllNodes() {
    for (TMeshNode& n : MeshKRO.Nodes)
        n.Flag2 = 0;
}

// Sets or clears Flag1 from the node up through its parents, looking each one up in the model by
// address, so node itself may be a copy. The first record with Row 0 is still marked and then ends
// the walk.
void MarkRoute(const TMeshNode& node, bool value) {
    auto it = MeshKRO.Nodes.find(node.Address);
    // A parent chain is at most one record per address long; a broken one ends the walk.
    for (int guard = 0; it != MeshKRO.Nodes.end() && guard <= MeshAddressCount; ++guard) {
        it->Flag1 = value;
        if (it->Row == 0)
            break;
        it = MeshKRO.Nodes.find(it->Parent);
    }
}

// The smaller ratio wins so that the whole map fits: a 400 x 200 map in an 800 x 600 client gives
// min(2, 3) = 2.
double MapFitScale(QSize client) {
    const QSize map = MapUnitSize();
    return std::min(double(client.width()) / map.width(), double(client.height()) / map.height());
}

// Sets the scale by which the mouse functions convert pixels to map units. An empty client gives
// 0, which they refuse before dividing.
void CalcMapFitScale(QSize client) {
    MeshKRO.Scale = MapFitScale(client);
}

// 0 and 128 mean no value, which leaves 127 to stand for zero degrees. Values from 129 to 255 are
// negative in two's complement: 236 gives 256 - 236, shown as -20°C.
QString FRCTemperatureText(uint16_t v) {
    if (v == 0 || v == 128)
        return QStringLiteral("-");
    if (v > 127)
        return QStringLiteral("-%1°C").arg(256 - (v & 0xFF));
    if (v == 127)
        return QStringLiteral("0°C");
    return QStringLiteral("%1°C").arg(v);
}

// A device counts as nested if its peripherals include both 0 and 1, or if it is the coordinator
// and its address text is not "0". The options must therefore carry exactly "0" for a plain
// coordinator.
bool IsNestedDevice(const TMeshNode& node, const QString& coordinatorAddress) {
    if (node.Peripherals && node.Peripherals->contains(0) && node.Peripherals->contains(1))
        return true;
    return node.Address == 0 && coordinatorAddress != QLatin1String("0");
}

// Chooses the text, its state and its font size for the value type shown on the map. The state
// decides the colour, or a question mark in place of the text, in DrawNetworkMap.
TNodeValue NodeValue(const TMeshNode& n, const TMapDrawOptions& options) {
    const QString none = QStringLiteral("-");
    TNodeValue v;
    switch (options.ValueType) {
    case 1:
        v.State = n.StateFRC;
        v.FontSize = 10;
        switch (n.FRCValueType) {
        case 0:
        case 1:
            v.Text = n.FRCValue == 0 ? none : Hex(n.FRCValue & 0xFF, 2);
            break;
        case 2:
            v.Text = n.FRCValue == 0 ? none : Hex(n.FRCValue, 4);
            break;
        case 3:
            v.Text = FRCTemperatureText(n.FRCValue);
            break;
        case 4:
            // The leading line break puts an empty line before the two lines of text. Together
            // with the blank line that DrawNetworkMap adds, it makes four centred lines, of which
            // the last two fall in the lower half of the cell, below the address.
            v.Text = QStringLiteral("\r\n") + n.FRCText + QStringLiteral("\r\n") + n.FRCQuantity;
            v.FontSize = 8;
            break;
        default:
            break;
        }
        break;
    case 2: {
        v.State = n.StateOS;
        v.FontSize = 8;
        if (n.OSVersion < 0x35) {
            v.Text = none;
            break;
        }
        static const QList<TTypeModule> noTypes;
        const QList<TTypeModule>& types = options.ModuleTypes ? *options.ModuleTypes : noTypes;
        // Above OS version 0x40 the two-line form is always used; from 0x35 to 0x40 only when MID
        // is negative, that is, when its top bit is set.
        const bool krm = (n.MID < 0 && n.OSVersion < 0x41) || n.OSVersion > 0x40;
        if (krm) {
            const QString family = GetModuleTypeName(types, n.ModuleIndex, false, true);
            QString name = GetModuleTypeName(types, n.ModuleIndex, true, true);
            // Cuts the family and its hyphen out of the full name, ignoring case, so that the
            // second line does not repeat the first.
            name.remove(family + QLatin1Char('-'), Qt::CaseInsensitive);
            v.Text = QStringLiteral("\r\n") + family + QStringLiteral("\r\n") + name;
        } else {
            v.Text = GetModuleTypeName(types, n.ModuleIndex, true, false);
        }
        break;
    }
    case 3:
        v.State = vsLast;
        v.FontSize = 10;
        // Only the last four hex digits fit: 0x8100A1B2 is shown as A1B2.
        v.Text = n.MID == 0 ? QStringLiteral("?") : Hex(uint32_t(n.MID) & 0xFFFF, 4);
        break;
    case 4:
        v.State = n.StateValue;
        v.Text = QString::number(n.Value);
        break;
    case 5:
        v.State = n.StateOS;
        v.Text = QString::number(n.RSSI);
        break;
    case 6: {
        v.State = n.StateOS;
        v.FontSize = 10;
        const int raw = n.SupplyVoltage;
        if (MeshKRO.NetworkRM4x && raw == 127) {
            // The formula has no value at 127 (a division by zero).
            v.Text = none;
            break;
        }
        // The two kinds of network code the voltage differently. With NetworkRM4x a raw 47 gives
        // 261.12 / 80 = 3.26V; otherwise a raw 10 gives 1.0 + 2.3 = 3.30V.
        const double volts = MeshKRO.NetworkRM4x ? 261.12 / (127 - raw) : raw * 0.1 + 2.3;
        v.Text = QString::number(volts, 'f', 2) + QLatin1Char('V');
        break;
    }
    case 7:
        v.State = n.StateOS;
        v.FontSize = 8;
        v.Text = QStringLiteral("\r\n") + OSVersionToStr(n.OSVersion, TPICType(n.PIC)) +
                 QStringLiteral("\r\n") + Hex(n.OSBuild, 4);
        break;
    case 8:
        v.State = n.StateEnumeration;
        v.FontSize = 10;
        // Bit 7 of the version is a flag: the mask keeps it out of the number and it appears as a
        // trailing D.
        v.Text =
            WordVersionToStr(n.KROVersion, 0x7F) + ((n.KROVersion & 0x80) ? QStringLiteral("D") : QString());
        break;
    case 9:
        v.State = n.StateEnumeration;
        v.FontSize = 8;
        v.Text = QStringLiteral("\r\n") + Hex(n.HWPID, 4) + QStringLiteral("\r\n") +
                 (n.HWPIDVersion == 0 ? none : WordVersionToStr(n.HWPIDVersion, 0xFF));
        break;
    case 10:
        v.State = n.StatePrebond;
        v.FontSize = 10;
        // Only the first remote bond is shown. The test for an empty list must come first, as
        // first() needs an element.
        v.Text = n.RemoteBonds.isEmpty() ? none : Hex(uint32_t(n.RemoteBonds.first().MID) & 0xFFFF, 4);
        break;
    case 11:
        v.State = n.StatePrebond;
        v.FontSize = 8;
        // Bit 7 of the project's version is dropped before the comparison, so 0x0380 counts as
        // 0x0300. From there on the user data is shown with 8 digits, before that only its low 4.
        if (n.RemoteBonds.isEmpty())
            v.Text = none;
        else if ((options.ProjectKROVersion & ~0x80) >= 0x0300)
            v.Text = Hex(uint32_t(n.RemoteBonds.first().UserData), 8);
        else
            v.Text = Hex(uint32_t(n.RemoteBonds.first().UserData) & 0xFFFF, 4);
        break;
    default: // the VRN, drawn with the label
        v.Text.clear();
        break;
    }
    return v;
}

QString NodeHintCaption(const TMeshNode& node) {
    if (node.Address == 0)
        return QStringLiteral("<P align=\"center\"><FONT size=\"10\">Coordinator</FONT></P>");
    return QStringLiteral("<P align=\"center\"><FONT size=\"10\">Node %1</FONT></P>").arg(node.Address);
}

QString NodeHintText(const TMeshNode& n) {
    QString t = QStringLiteral("<FONT  size=\"9\" face=\"Tahoma\"><LI><B><LI><IND x=\"27\">Address:</B><IND "
                               "x=\"90\">") +
                QString::number(n.Address);
    if (n.IsDiscovered) {
        t += QStringLiteral("<LI><B><IND x=\"51\">VRN:</B><IND x=\"90\">") + QString::number(n.VRN);
        // Zone is stored one higher than it is shown, with 0 for no zone; a stored 3 reads as zone
        // 2, in line with the numbers of the map's zone column.
        t += QStringLiteral("<LI><B><IND x=\"46\">Zone:</B><IND x=\"90\">") + QString::number(n.Zone - 1);
        t += QStringLiteral("<LI><B><IND x=\"35\">Parent:</B><IND x=\"90\">") + QString::number(n.Parent);
    } else {
        t += QStringLiteral("<LI><B><IND x=\"51\">VRN:</B><IND x=\"90\">-");
        t += QStringLiteral("<LI><B><IND x=\"46\">Zone:</B><IND x=\"90\">-");
        t += QStringLiteral("<LI><B><IND x=\"35\">Parent:</B><IND x=\"90\">-");
    }
    t += QStringLiteral("<LI><B><IND x=\"51\">MID:</B><IND x=\"90\">");
    // The MID is padded to 8 digits only when the state of the OS data says it has been read. The
    // 4 is a minimum width, so a longer value still appears whole.
    if (n.MID == 0)
        t += QLatin1Char('?');
    else
        t += Hex(uint32_t(n.MID), n.StateOS == vsEarlier || n.StateOS == vsLast ? 8 : 4);
    if (n.Address > 0)
        t += QStringLiteral("<LI><B><IND x=\"10\">Discovered:</B><IND x=\"90\">") +
             (n.IsDiscovered ? QStringLiteral("Yes</FONT>") : QStringLiteral("No</FONT>"));
    return t;
}

// Paints the part of the scaled map that area covers, with area's top left corner at the painter's
// origin. The order matters: zone bands, then the links from centre to centre, then the discs,
// which hide the ends of the links, and the texts on top.
void DrawNetworkMap(QPainter& p, const QRect& area, double scale, const TMapDrawOptions& options) {
    const QRect bitmap(QPoint(0, 0), MapBitmapSize(scale));
    const QRect shown = area & bitmap;
    if (shown.isEmpty() || scale <= 0)
        return;
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // From here on coordinates are pixels of the whole scaled map, which is why the fill and the
    // clip use shown unchanged.
    p.translate(-area.topLeft());
    p.fillRect(shown, MapBackground);
    p.setClipRect(shown);
    if (!MeshKRO.Loaded) {
        p.restore();
        return;
    }
    // Everything after this is in map units, apart from the disc images.
    p.scale(scale, scale);
    // The part of the map in view, in map units, with a margin for anti-aliased edges.
    const QRectF view =
        QRectF(shown.x() / scale, shown.y() / scale, shown.width() / scale, shown.height() / scale)
            .adjusted(-2, -2, 2, 2);
    const TFonts fonts(options.FontFamily);
    const int zoneCount = int(MeshKRO.Zones.size());

    if (MeshKRO.BondedCount > 0) {
        const bool undiscovered = zoneCount > 0 && !MeshKRO.Zones[0].isEmpty();
        // Runs one past the zone lists: row 0 is the heading, rows 1 to zoneCount - 1 are the
        // zones 0 upwards, and row zoneCount is where GetNodeCell puts nodes without a zone row.
        // That last one gets a question mark if Zones[0] has entries.
        for (int i = 0; i <= zoneCount; ++i) {
            const QRect row(0, CellSize * i, 30, CellSize);
            if (!view.intersects(row))
                continue;
            // The heading's band loses 30 units at the top: it starts at 32 and is 50 - 4 - 30 =
            // 16 high.
            const int d = i == 0 ? 30 : 0;
            const QRect band(row.x(), row.y() + 2 + d, row.width(), row.height() - 4 - d);
            p.fillPath(RoundedBandPath(band, 20), ZoneBand);
            p.setPen(Qt::black);
            if (i == 0) {
                p.setFont(fonts.F10);
                p.drawText(band, Qt::AlignCenter, QStringLiteral("Zone"));
            } else {
                p.setFont(fonts.F12);
                const QString label = i == zoneCount ? (undiscovered ? QStringLiteral("?") : QString())
                                                     : QString::number(i - 1);
                p.drawText(row, Qt::AlignCenter, label);
            }
        }
    }

    QPen treePen(QColor(0x90, 0x90, 0x90), 1);
    treePen.setCapStyle(Qt::FlatCap);
    QPen routePen(QColor(0xFF, 0x50, 0x50), 2);
    routePen.setCapStyle(Qt::FlatCap);
    routePen.setDashPattern({3, 1});
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes)) {
        if (!n.IsDiscovered)
            continue;
        const auto parent = MeshKRO.Nodes.constFind(n.Parent);
        if (parent == MeshKRO.Nodes.constEnd())
            continue;
        const QPointF a = GetNodeCell(n).center(), b = GetNodeCell(*parent).center();
        // A horizontal or vertical link has a rectangle of zero height or width, which
        // intersects() never reports as a hit; the margin of 1 gives it an area.
        if (a == b || !view.intersects(QRectF(a, b).normalized().adjusted(-1, -1, 1, 1)))
            continue;
        p.setPen(n.Flag1 ? routePen : treePen);
        p.drawLine(a, b);
    }

    const QPen boxPen(QColor::fromRgba(0x808E8F8F), 1);
    // The disc images are already in device pixels, so they are drawn without the transform, at
    // whole pixels, and are not resampled. A zoom set on the painter by the caller would move the
    // discs but not resize them; the zoom has to come in through scale.
    const QTransform device = p.transform();
    TDiscs& discs = DiscsAt(40 * scale);
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes)) {
        const QRectF cell = GetNodeCell(n);
        if (!view.intersects(cell))
            continue;
        const QRectF c = GetNodeCircleRectF(cell);
        // An active selection takes precedence over a highlighted route; with neither, all devices
        // are coloured.
        const bool coloured = MeshKRO.SelectionActive ? n.Flag2 != 0 : (!MeshKRO.Highlighted || n.Flag1 != 0);
        const bool nested = coloured && IsNestedDevice(n, options.CoordinatorAddress);
        // The first match decides: nested, coordinator, no answer, no zone, ordinary node. No
        // answer also requires that accessibility was read earlier or last, so a device not yet
        // asked is not shown as failing.
        TDisc disc = dGrey;
        if (nested)
            disc = dNested;
        else if (coloured && n.Address == 0)
            disc = dCoordinator;
        else if (coloured && !n.Accessible && (n.StateAccessible == vsEarlier || n.StateAccessible == vsLast))
            disc = dNoAnswer;
        else if (coloured && n.Zone == 0)
            disc = dNoZone;
        else if (coloured)
            disc = dNode;
        const QRectF target = device.mapRect(c);
        p.setTransform(QTransform());
        p.drawImage(QPoint(int(std::lround(target.x())), int(std::lround(target.y()))), discs.Get(disc));
        p.setTransform(device);
        if (!nested && options.SelectFRC && n.Address > 0) {
            const QRectF box = CheckBoxRect(c);
            p.setPen(boxPen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            p.setPen(Qt::NoPen);
            p.fillRect(box, Qt::white);
            const QRectF inner(box.x() + 1, box.y() + 1, 8, 8);
            p.fillRect(inner, Gradient30(inner, QColor::fromRgba(0x64AEB3B9), QColor::fromRgba(0x32E9E9EA)));
            if (n.FRCSelected)
                DrawCheckMark(p, box);
        }

        // The address and the value are two separate two-line texts centred in the same rectangle.
        // "5\n " fills the upper line and " \n12" the lower one, so each can have its own colour
        // and font.
        QRectF label = cell;
        p.setFont(fonts.F12);
        if (MeshKRO.Highlighted && !n.Flag1) {
            p.setPen(OffRouteLabel);
            p.drawText(label, Qt::AlignCenter, QString::number(n.Address) + QStringLiteral("\n "));
        } else {
            p.setPen(NodeLabel);
            const QString address = n.Address == 0 && IsNestedDevice(n, options.CoordinatorAddress)
                                        ? options.CoordinatorAddress
                                        : QString::number(n.Address);
            p.drawText(label, Qt::AlignCenter, address + QStringLiteral("\n "));
        }
        // Takes label by reference, so it uses the rectangle as it stands at the time of the call.
        // In state vsNever the text is ignored and a question mark drawn.
        const auto drawValue = [&](const QString& text, uint8_t state, const QFont& font) {
            if (state == vsNever) {
                p.setFont(fonts.F12);
                p.setPen(FreshValue);
                p.drawText(label, Qt::AlignCenter, QStringLiteral(" \n?"));
                return;
            }
            p.setFont(font);
            p.setPen(state == vsEarlier ? EarlierValue : FreshValue);
            p.drawText(label, Qt::AlignCenter, QStringLiteral(" \n") + Lines(text));
        };
        if (n.IsDiscovered && options.ValueType == 0)
            drawValue(QString::number(n.VRN), vsLast, fonts.F12);
        // The coordinator ends here with a C in place of a value, so NodeValue is not asked for
        // it.
        if (n.Address == 0) {
            if (IsNestedDevice(n, options.CoordinatorAddress))
                label.translate(0, 3);
            p.setFont(fonts.F12);
            p.setPen(FreshValue);
            p.drawText(label, Qt::AlignCenter, QStringLiteral(" \nC"));
            continue;
        }
        if (options.ValueType == 0)
            continue;
        const TNodeValue value = NodeValue(n, options);
        drawValue(value.Text, value.State, fonts.Size(value.FontSize));
    }
    p.restore();
}

// Only ever lowers the scale, until both sides and the pixel count are within their limits. The
// count grows with the square of the scale, hence the root: a 1000 x 500 map under a limit of
// 2,000,000 pixels would get at most 2.
double MapPictureScale(double scale) {
    const QSize map = MapUnitSize();
    double s = scale;
    s = std::min(s, double(MapPictureMaxSide) / map.width());
    s = std::min(s, double(MapPictureMaxSide) / map.height());
    s = std::min(s, std::sqrt(double(MapPictureMaxPixels) / (double(map.width()) * map.height())));
    return s;
}

// Paints the whole map, possibly at a smaller scale than asked. The size and the painting must use
// the same reduced s, or the map would be cut off or leave a margin.
QImage NetworkMapPicture(double scale, const TMapDrawOptions& options) {
    const double s = MapPictureScale(scale);
    QImage image(MapBitmapSize(s), QImage::Format_RGB32);
    image.fill(MapBackground);
    QPainter p(&image);
    DrawNetworkMap(p, image.rect(), s, options);
    p.end();
    return image;
}

// Address grid.

QSize NodeGridSize(bool hexLayout) {
    // Fixed sizes that have to hold the cells of NodeGridCell: in the decimal layout the last
    // column ends at 43 + 17 * 19 + 22 + 12 = 400 of 410.
    return hexLayout ? QSize(344, 288) : QSize(410, 257);
}

// Cells are 12 wide at a pitch of 17, with an extra gap of 22 halfway along the row. In the
// decimal layout address 35 is row 1, column 15: left 43 + 255 + 22 = 320, top 33 + 17 = 50.
QRect NodeGridCell(bool hexLayout, int address) {
    const int columns = hexLayout ? 16 : 20, split = hexLayout ? 8 : 10;
    const int row = address / columns, column = address % columns;
    const int left = 43 + 17 * column + (column >= split ? 22 : 0);
    return {left, 33 + 17 * row, 12, 12};
}

// Starts at 1, so the coordinator's place gives no hit, nor do the gaps between cells. address is
// left unchanged when nothing is hit.
bool NodeGridHitTest(bool hexLayout, QPoint point, uint8_t& address) {
    for (int a = 1; a < MeshAddressCount; ++a) {
        const QRect cell = NodeGridCell(hexLayout, a);
        if (point.x() >= cell.x() && point.x() < cell.x() + cell.width() && point.y() >= cell.y() &&
            point.y() < cell.y() + cell.height()) {
            address = uint8_t(a);
            return true;
        }
    }
    return false;
}

void DrawAddressCell(QPainter& p, const QRectF& cell, int state) {
    // Free, bonded, bonded and discovered.
    static const QColor fills[3] = {QColor(0xF4, 0xF6, 0xFA), QColor(0x3C, 0x8C, 0xE6),
                                    QColor(0x3C, 0xC8, 0x50)};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x70, 0x80, 0x98), 1));
    // A state outside 0 to 2 takes the nearest fill instead of reading past the array.
    p.setBrush(fills[std::clamp(state, 0, 2)]);
    // The half-unit inset centres the one-wide outline on pixels and keeps it inside the cell.
    p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.restore();
}

void DrawNodeGrid(QPainter& p, bool hexLayout) {
    const QSize size = NodeGridSize(hexLayout);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(QPoint(0, 0), size), QColor(0xBC, 0xC7, 0xD8));
    // Address 0 is left out, as in NodeGridHitTest. The discovered flag counts only for a bonded
    // address.
    for (int a = 1; a < MeshAddressCount; ++a)
        DrawAddressCell(p, QRectF(NodeGridCell(hexLayout, a)),
                        MeshKRO.Bonded[a] ? (MeshKRO.Discovered[a] ? 2 : 1) : 0);
    const QColor band(0xE2, 0xE7, 0xEF);
    p.setPen(band);
    p.setBrush(band);
    const int bottom = hexLayout ? 288 : 238, right = hexLayout ? 337 : 407;
    p.drawRoundedRect(QRect(QPoint(10, 30), QPoint(40, bottom)), 4, 4);
    p.drawRoundedRect(QRect(QPoint(42, 10), QPoint(right, 30)), 4, 4);
    // The headers are window text, in points (the map's own texts are in pixels, to scale with it).
    QFont font = p.font();
    font.setPointSize(10);
    p.setFont(font);
    p.setPen(Qt::black);
    const int columns = hexLayout ? 16 : 20, rows = hexLayout ? 15 : 12;
    const QFontMetrics fm = p.fontMetrics();
    for (int c = 0; c < columns; ++c) {
        const int x = hexLayout ? 48 + 17 * c + 22 * (c / 8) : 48 + 17 * c + 17 * (c / 10);
        // drawText at a point takes the baseline, so adding the ascent makes 12 the top of the
        // text.
        p.drawText(x, 12 + fm.ascent(), hexLayout ? QString::number(c, 16).toUpper() : QString::number(c));
    }
    for (int r = 0; r < rows; ++r) {
        const QString text = hexLayout ? Hex(16 * r, 2) : QString::number(20 * r);
        const int right = hexLayout ? 32 : 36;
        // Subtracting the text's width aligns the row headings on the right, so "0" and "220" end
        // at the same place.
        p.drawText(right - fm.horizontalAdvance(text), 32 + 17 * r + fm.ascent(), text);
    }
    p.restore();
}

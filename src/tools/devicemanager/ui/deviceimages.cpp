/*
 * Draws the device manager's pictures with QPainter instead of loading image files. Two
 * independent number ranges lead to them: DeviceMenuImage looks its index up in a table of colour,
 * shape and mark and paints a 16 by 16 icon, while DevicePictureImage maps its index to a device
 * family and paints a 64 by 64 picture. The same number means different things to the two, and an
 * index unknown to either yields a null pixmap. Nothing is cached, so each call paints anew, and
 * like all QPixmap work it needs a running QGuiApplication.
 */
#include "tools/devicemanager/ui/deviceimages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

enum class TShape { Dot, Box, Diamond, Lock };

struct TPicture {
    QColor Colour;
    TShape Shape;
    // An empty string means no mark; it must not be null, because DeviceMenuImage reads its first
    // character without a check.
    const char* Mark;
};

// Small drawn pictures: a coloured shape with an optional one-character mark.
const QHash<int, TPicture>& Pictures() {
    // Built on the first call and shared by later ones. QHash keeps one value per key, so a number
    // listed twice would lose one of its pictures.
    static const QHash<int, TPicture> pictures{
        {65, {QColor(230, 140, 20), TShape::Box, "B"}},  // USB device in its bootloader
        {134, {QColor(0, 150, 60), TShape::Lock, ""}},   // used here and locked
        {135, {QColor(0, 170, 0), TShape::Dot, ""}},     // used here
        {148, {QColor(120, 130, 150), TShape::Dot, ""}}, // any other device
        {199, {QColor(230, 190, 0), TShape::Diamond, "!"}},
        {200, {QColor(210, 0, 0), TShape::Diamond, "!"}},
        {205, {QColor(40, 90, 210), TShape::Box, "*"}}, // broadcast entry
        {1, {QColor(0, 150, 190), TShape::Dot, "W"}},   // reached over the WAN
        {0, {QColor(230, 140, 20), TShape::Dot, ""}},   // second image of a bootloader row
        {157, {QColor(230, 120, 0), TShape::Diamond, "+"}},
        {190, {QColor(60, 60, 60), TShape::Box, "1"}},
        {191, {QColor(60, 60, 60), TShape::Box, "2"}},
        {192, {QColor(60, 60, 60), TShape::Box, "3"}},
        // Quick-access slots: not available, available, used; the page buttons: not in the slot.
        {19, {QColor(170, 170, 170), TShape::Box, "1"}},
        {20, {QColor(150, 150, 150), TShape::Box, "1"}},
        {21, {QColor(40, 120, 210), TShape::Box, "1"}},
        {22, {QColor(0, 160, 0), TShape::Box, "1"}},
        {23, {QColor(170, 170, 170), TShape::Box, "2"}},
        {24, {QColor(150, 150, 150), TShape::Box, "2"}},
        {25, {QColor(40, 120, 210), TShape::Box, "2"}},
        {26, {QColor(0, 160, 0), TShape::Box, "2"}},
        {27, {QColor(170, 170, 170), TShape::Box, "3"}},
        {28, {QColor(150, 150, 150), TShape::Box, "3"}},
        {29, {QColor(40, 120, 210), TShape::Box, "3"}},
        {30, {QColor(0, 160, 0), TShape::Box, "3"}},
        // Connect and disconnect items of the popup, by interface.
        {136, {QColor(200, 0, 0), TShape::Dot, "x"}},
        {137, {QColor(0, 160, 0), TShape::Dot, ">"}},
        {201, {QColor(0, 160, 0), TShape::Dot, ">"}},
        {202, {QColor(200, 0, 0), TShape::Dot, "x"}},
        {203, {QColor(0, 160, 0), TShape::Dot, ">"}},
        {204, {QColor(200, 0, 0), TShape::Dot, "x"}},
        {206, {QColor(0, 160, 0), TShape::Dot, ">"}},
        {207, {QColor(200, 0, 0), TShape::Dot, "x"}},
        // Marks of the firmware update's steps: running, done, failed, aborted.
        {151, {QColor(28, 125, 216), TShape::Dot, ">"}},
        {68, {QColor(0, 160, 0), TShape::Dot, "v"}},
        {47, {QColor(210, 0, 0), TShape::Dot, "x"}},
        {48, {QColor(230, 140, 20), TShape::Dot, "-"}},
    };
    return pictures;
}

} // namespace

QPixmap DeviceMenuImage(int index) {
    const auto it = Pictures().constFind(index);
    if (it == Pictures().constEnd())
        return QPixmap();
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is a darker tone of the fill, so an entry needs just one colour.
    p.setPen(it->Colour.darker(140));
    p.setBrush(it->Colour);
    switch (it->Shape) {
    case TShape::Dot:
        p.drawEllipse(QRectF(2, 2, 12, 12));
        break;
    case TShape::Box:
        // The half-pixel offsets keep the one-pixel outline sharp: centred on 1.5 it covers
        // exactly pixel column 1, and on the right, at 14.5, column 14.
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        break;
    case TShape::Diamond: {
        QPainterPath path;
        path.moveTo(8, 1);
        path.lineTo(15, 8);
        path.lineTo(8, 15);
        path.lineTo(1, 8);
        // Closing the path draws the fourth edge, from (1, 8) back to the top, and joins the
        // corner there.
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case TShape::Lock:
        p.drawRoundedRect(QRectF(2.5, 7, 11, 8), 2, 2);
        p.setBrush(Qt::NoBrush);
        // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the upper half of the ellipse. Its ends lie at y = 2 + 4.5 = 6.5, where the
        // outline of the body, centred on 7, begins.
        p.drawArc(QRectF(4.5, 2, 7, 9), 0, 180 * 16);
        break;
    }
    // Painted last so that the white mark lies on top of the shape.
    if (*it->Mark) {
        QFont f = p.font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(it->Mark));
    }
    return pixmap;
}

namespace {

enum class TFamily { None, Device, Kit, UsbGateway, GsmGateway, EthernetGateway, WifiGateway, Module };

// Many numbers share a drawing, so a new model usually needs just one more case here. A number
// left out, such as 25, falls to None and gets no picture. A new family also needs its own branch
// in DevicePictureImage; without one the result would be a blank transparent pixmap, not a null
// one.
TFamily FamilyOfPicture(int index) {
    switch (index) {
    case 0: // the picture of a device whose model has none of its own
        return TFamily::Device;
    case 1:
    case 2:
    case 10:
        return TFamily::Kit;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 24:
        return TFamily::UsbGateway;
    case 8:
        return TFamily::GsmGateway;
    case 9:
    case 21:
    case 22:
        return TFamily::EthernetGateway;
    case 18:
        return TFamily::WifiGateway;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 20:
    case 23:
    case 30:
    case 31:
        return TFamily::Module;
    default:
        return TFamily::None;
    }
}

// A gateway's case: a rounded box with a status light, and its family's word on the front.
void DrawCase(QPainter& p, const QRectF& box, const QColor& colour, const QString& word) {
    p.setPen(QPen(colour.darker(150), 1.5));
    p.setBrush(colour);
    p.drawRoundedRect(box, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 220, 60));
    // The light sits 7 pixels in from the top right corner; for the USB stick's case, which ends
    // at x = 53 and starts at y = 20, its centre is (46, 27).
    p.drawEllipse(QPointF(box.right() - 7, box.top() + 7), 2.5, 2.5);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Lowering only the top edge by 6 moves the centred word down by 3 pixels, away from the
    // light. The painter's pen, brush and font stay changed, so callers set their own before
    // drawing on.
    p.drawText(box.adjusted(0, 6, 0, 0), Qt::AlignCenter, word);
}

void DrawAntenna(QPainter& p, QPointF foot, qreal length) {
    p.setPen(QPen(QColor(50, 50, 50), 3, Qt::SolidLine, Qt::RoundCap));
    // y grows downwards, so subtracting the length makes the line rise from its foot. The round
    // cap reaches 1.5 pixels past the foot and overlaps the case's edge.
    p.drawLine(foot, foot - QPointF(0, length));
}

} // namespace

QPixmap DevicePictureImage(int index) {
    const TFamily family = FamilyOfPicture(index);
    // Tested before the pixmap is created, so callers can tell "no picture" by isNull.
    if (family == TFamily::None)
        return QPixmap();
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (family) {
    case TFamily::Device:
        // A plain grey USB device: a box with its plug on the left.
        p.setPen(QPen(QColor(90, 90, 95), 1.5));
        p.setBrush(QColor(160, 160, 168));
        p.drawRoundedRect(QRectF(16, 16, 42, 32), 4, 4);
        p.setPen(QPen(QColor(110, 110, 110), 1));
        p.setBrush(QColor(200, 200, 205));
        // The plug spans x = 4 to 16 and so ends exactly at the left edge of the box.
        p.drawRect(QRectF(4, 25, 12, 14));
        break;
    case TFamily::Kit: {
        // A green board with a USB plug on its left and the programmer's chip.
        p.setPen(QPen(QColor(0, 90, 40), 1.5));
        p.setBrush(QColor(20, 140, 70));
        p.drawRoundedRect(QRectF(14, 14, 44, 36), 3, 3);
        p.setPen(QPen(QColor(110, 110, 110), 1));
        p.setBrush(QColor(200, 200, 205));
        // Drawn after the board, whose edge is at x = 14, so the plug's last two pixels lie on top
        // of it.
        p.drawRect(QRectF(4, 25, 12, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 30, 30));
        p.drawRect(QRectF(28, 22, 18, 18));
        p.setBrush(QColor(230, 190, 60));
        // The pins stand at x = 30, 34, 38 and 42, within the chip's 28 to 46. The upper row ends
        // at y = 22 and the lower one starts at 40, the chip's top and bottom edges.
        for (int i = 0; i < 4; ++i) {
            p.drawRect(QRectF(30 + 4 * i, 19, 2, 3));
            p.drawRect(QRectF(30 + 4 * i, 40, 2, 3));
        }
        break;
    }
    case TFamily::UsbGateway:
        // A stick with its USB plug and a short antenna.
        p.setPen(QPen(QColor(110, 110, 110), 1));
        p.setBrush(QColor(200, 200, 205));
        p.drawRect(QRectF(4, 26, 10, 12));
        // Drawn over the plug, which reaches one pixel into the case, so no gap shows between
        // them.
        DrawCase(p, QRectF(13, 20, 40, 24), QColor(40, 90, 170), QStringLiteral("USB"));
        DrawAntenna(p, QPointF(50, 20), 14);
        break;
    case TFamily::GsmGateway:
        DrawCase(p, QRectF(8, 22, 48, 36), QColor(150, 70, 30), QStringLiteral("GSM"));
        DrawAntenna(p, QPointF(48, 22), 18);
        break;
    case TFamily::EthernetGateway: {
        DrawCase(p, QRectF(8, 16, 48, 36), QColor(60, 80, 110), QStringLiteral("ETH"));
        // The network socket under the case's front.
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(QColor(230, 230, 230));
        // Starts at y = 52, the lower edge of the case, and is centred on x = 32 like the case
        // itself.
        p.drawRect(QRectF(26, 52, 12, 8));
        break;
    }
    case TFamily::WifiGateway: {
        DrawCase(p, QRectF(8, 28, 48, 30), QColor(20, 120, 150), QStringLiteral("Wi-Fi"));
        p.setPen(QPen(QColor(20, 120, 150), 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Three arcs of radius 6, 12 and 18 around (32, 24), each running from 45 to 135 degrees,
        // the quarter that faces up. The largest peaks at y = 6, and all stay above the case,
        // which starts at 28.
        for (int r = 6; r <= 18; r += 6)
            p.drawArc(QRectF(32 - r, 24 - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
        break;
    }
    case TFamily::Module: {
        // A small board with its pins on both sides and the chip antenna.
        p.setPen(QPen(QColor(0, 60, 110), 1.5));
        p.setBrush(QColor(30, 90, 160));
        p.drawRect(QRectF(18, 10, 28, 44));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 170, 60));
        // Seven pins a side at y = 14, 20 and so on to 50, the last ending at 53, just inside the
        // board's lower edge at 54. The left row ends at x = 18 and the right one starts at 46,
        // the board's two sides.
        for (int i = 0; i < 7; ++i) {
            p.drawRect(QRectF(13, 14 + 6 * i, 5, 3));
            p.drawRect(QRectF(46, 14 + 6 * i, 5, 3));
        }
        p.setBrush(QColor(225, 225, 225));
        p.drawRect(QRectF(22, 14, 20, 14));
        p.setBrush(QColor(30, 30, 30));
        p.drawRect(QRectF(24, 34, 16, 14));
        break;
    }
    // Already returned above; listed so that the switch names every family.
    case TFamily::None:
        break;
    }
    return pixmap;
}

#include "tools/devicemanager/ui/deviceimages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

enum class TShape { Dot, Box, Diamond, Lock };

struct TPicture {
    QColor Colour;
    TShape Shape;
    const char* Mark;
};

// Small drawn pictures: a coloured shape with an optional one-character mark.
const QHash<int, TPicture>& Pictures() {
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
    p.setPen(it->Colour.darker(140));
    p.setBrush(it->Colour);
    switch (it->Shape) {
    case TShape::Dot:
        p.drawEllipse(QRectF(2, 2, 12, 12));
        break;
    case TShape::Box:
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        break;
    case TShape::Diamond: {
        QPainterPath path;
        path.moveTo(8, 1);
        path.lineTo(15, 8);
        path.lineTo(8, 15);
        path.lineTo(1, 8);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case TShape::Lock:
        p.drawRoundedRect(QRectF(2.5, 7, 11, 8), 2, 2);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(4.5, 2, 7, 9), 0, 180 * 16);
        break;
    }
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

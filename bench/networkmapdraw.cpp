// Redraws the visible part of a 240-device network map (239 nodes in zones of 48) in a 1280 x 800
// view at the scales 0.2, 1 and 11, and prints the median time per frame beside a bare QPainter
// pass that draws the same circles (plain fills), lines and labels in the same run, then the peak
// memory above the program at rest, including a picture export at the largest scale.
#include "network/networkmapdraw.h"
#include "network/meshkro.h"
#include "network/networkloading.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

long StatusKB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

void BuildNetwork() {
    MeshKRO.Zones = {QList<uint16_t>()};
    TMeshNode c = NewMeshNode(0);
    c.Column = 1;
    c.Accessible = true;
    MeshKRO.Nodes.insert(0, c);
    for (int a = 1; a <= MeshMaxNode; ++a) {
        const int zone = (a - 1) / 48 + 1;
        TMeshNode n = NewMeshNode(uint8_t(a));
        n.Row = zone;
        n.Zone = uint8_t(zone);
        n.Parent = uint8_t(zone == 1 ? 0 : a - 48);
        n.VRN = uint8_t(a);
        n.IsDiscovered = true;
        n.MID = int32_t(0x81000000u + uint32_t(a));
        while (MeshKRO.Zones.size() <= zone)
            MeshKRO.Zones.append(QList<uint16_t>());
        MeshKRO.Zones[zone].append(uint16_t(a));
        MeshKRO.Nodes.insert(uint8_t(a), n);
        MeshKRO.Bonded[a] = MeshKRO.Discovered[a] = true;
    }
    MeshKRO.BondedCount = MeshKRO.DiscoveredCount = MeshMaxNode;
    ArrangeZones();
    MeshKRO.Loaded = true;
}

// What a plain painter does for the same map: no gradients, no culling of what is out of view.
void BarePass(QPainter& p, const QRect& area, double scale) {
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.fillRect(QRect(QPoint(0, 0), area.size()), QColor(0xD5, 0xDC, 0xE8));
    p.translate(-area.topLeft());
    p.scale(scale, scale);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes))
        if (n.IsDiscovered)
            p.drawLine(GetNodeCell(n).center(), GetNodeCell(MeshKRO.Nodes[n.Parent]).center());
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes)) {
        const QRectF cell = GetNodeCell(n);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0xC8, 0xFF));
        p.drawEllipse(GetNodeCircleRectF(cell));
        p.setPen(Qt::white);
        p.drawText(cell, Qt::AlignCenter, QString::number(n.Address) + QStringLiteral("\n "));
        p.drawText(cell, Qt::AlignCenter, QStringLiteral(" \n") + QString::number(n.VRN));
    }
    p.restore();
}

// Runs the two frames alternately, so that both meet the same load of the machine; medians in ms.
std::pair<double, double> MedianMs(const std::function<void()>& first, const std::function<void()>& second,
                                   int runs) {
    std::vector<double> a, b;
    const auto time = [](const std::function<void()>& frame) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    for (int i = 0; i < runs; ++i) {
        a.push_back(time(first));
        b.push_back(time(second));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BuildNetwork();
    const QSize viewSize(1280, 800);
    QImage view(viewSize, QImage::Format_ARGB32_Premultiplied);
    {
        // Fonts and glyph caches are part of the program at rest.
        QPainter warm(&view);
        DrawNetworkMap(warm, QRect(QPoint(0, 0), viewSize), 1.0, TMapDrawOptions());
    }
    const long restKB = StatusKB("VmRSS:");
    const int runs = 101;
    std::printf("network map redraw, %d devices, view %dx%d, median of %d frames\n",
                int(MeshKRO.Nodes.size()), viewSize.width(), viewSize.height(), runs);
    for (double scale : {0.2, 1.0, 11.0}) {
        const QSize map = MapBitmapSize(scale);
        // The view shows the middle of the map.
        const QRect area(std::max(0, (map.width() - viewSize.width()) / 2),
                         std::max(0, (map.height() - viewSize.height()) / 2), viewSize.width(),
                         viewSize.height());
        const TMapDrawOptions options;
        const auto [mapMs, bareMs] = MedianMs(
            [&] {
                QPainter p(&view);
                DrawNetworkMap(p, area, scale, options);
            },
            [&] {
                QPainter p(&view);
                BarePass(p, area, scale);
            },
            runs);
        std::printf(
            "scale %5.1f  map %dx%d  redraw %.2f ms  bare pass %.2f ms  ratio %.2f  (frame 16.67 ms)\n",
            scale, map.width(), map.height(), mapMs, bareMs, mapMs / bareMs);
    }
    const long redrawPeakKB = StatusKB("VmHWM:");
    std::printf("peak memory of the redraws above rest: %.1f MB\n", (redrawPeakKB - restKB) / 1024.0);
    const QImage picture = NetworkMapPicture(11.0, TMapDrawOptions());
    std::printf("picture export at scale 11: %dx%d (scale capped to %.2f)\n", picture.width(),
                picture.height(), MapPictureScale(11.0));
    const long peakKB = StatusKB("VmHWM:");
    std::printf("peak memory above rest with the export: %.1f MB (rest %.1f MB, peak %.1f MB)\n", (peakKB - restKB) / 1024.0,
                restKB / 1024.0, peakKB / 1024.0);
    return 0;
}

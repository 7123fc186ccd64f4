// Redraws the visible part of a network map in a 1280 x 800 view, for networks of 30, 60 and 239
// nodes, at the scales 0.2, 1 and 11, and prints the median time per frame (a repaint as scrolling
// or a click asks for it) and the first frame after a zoom step to the scale, each against one
// frame of a 60 Hz display, beside a bare QPainter pass that draws the same circles (plain fills),
// lines and labels in the same run; then the peak memory above the program at rest, including a
// picture export at the largest scale. Exits with 1 when a figure misses its target.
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

// `count` nodes in zones of `perZone`, each zone hanging from the one before.
void BuildNetwork(int count, int perZone) {
    MeshKRO.Nodes.clear();
    MeshKRO.Bonded.fill(false);
    MeshKRO.Discovered.fill(false);
    MeshKRO.Zones = {QList<uint16_t>()};
    TMeshNode c = NewMeshNode(0);
    c.Column = 1;
    c.Accessible = true;
    MeshKRO.Nodes.insert(0, c);
    for (int a = 1; a <= count; ++a) {
        const int zone = (a - 1) / perZone + 1;
        TMeshNode n = NewMeshNode(uint8_t(a));
        n.Row = zone;
        n.Zone = uint8_t(zone);
        n.Parent = uint8_t(zone == 1 ? 0 : a - perZone);
        n.VRN = uint8_t(a);
        n.IsDiscovered = true;
        n.MID = int32_t(0x81000000u + uint32_t(a));
        while (MeshKRO.Zones.size() <= zone)
            MeshKRO.Zones.append(QList<uint16_t>());
        MeshKRO.Zones[zone].append(uint16_t(a));
        MeshKRO.Nodes.insert(uint8_t(a), n);
        MeshKRO.Bonded[a] = MeshKRO.Discovered[a] = true;
    }
    MeshKRO.BondedCount = MeshKRO.DiscoveredCount = uint8_t(count);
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
    BuildNetwork(MeshMaxNode, 48);
    const QSize viewSize(1280, 800);
    QImage view(viewSize, QImage::Format_ARGB32_Premultiplied);
    {
        // Fonts and glyph caches are part of the program at rest.
        QPainter warm(&view);
        DrawNetworkMap(warm, QRect(QPoint(0, 0), viewSize), 1.0, TMapDrawOptions());
    }
    const long restKB = StatusKB("VmRSS:");
    const int runs = 101;
    constexpr double frameMs = 1000.0 / 60;
    bool met = true;
    std::printf("network map redraw, view %dx%d, median of %d frames, target one 60 Hz frame (%.2f ms)\n",
                viewSize.width(), viewSize.height(), runs, frameMs);
    const struct { int Nodes, PerZone; } networks[] = {{30, 8}, {60, 12}, {MeshMaxNode, 48}};
    for (const auto& network : networks) {
        BuildNetwork(network.Nodes, network.PerZone);
        for (double scale : {0.2, 1.0, 11.0}) {
            const QSize map = MapBitmapSize(scale);
            // The view shows the middle of the map.
            const QRect area(std::max(0, (map.width() - viewSize.width()) / 2),
                             std::max(0, (map.height() - viewSize.height()) / 2), viewSize.width(),
                             viewSize.height());
            const TMapDrawOptions options;
            const auto frame = [&](double s) {
                QPainter p(&view);
                DrawNetworkMap(p, area, s, options);
            };
            const auto [mapMs, bareMs] = MedianMs([&] { frame(scale); },
                                                  [&] {
                                                      QPainter p(&view);
                                                      BarePass(p, area, scale);
                                                  },
                                                  runs);
            // A zoom step: the frame before was drawn at the scale one step away.
            const double step = scale >= 11.0 ? scale / 1.1 : scale * 1.1;
            const auto [zoomMs, unused] = MedianMs([&] { frame(scale); }, [&] { frame(step); }, runs / 4 + 1);
            const bool ok = mapMs <= frameMs && zoomMs <= frameMs;
            met = met && ok;
            std::printf("%3d nodes  scale %5.1f  map %6dx%-6d redraw %6.2f ms  after a zoom step %6.2f ms  "
                        "bare pass %6.2f ms  ratio %.2f  %s\n",
                        network.Nodes, scale, map.width(), map.height(), mapMs, zoomMs, bareMs,
                        mapMs / bareMs, ok ? "met" : "MISSED");
            (void)unused;
        }
    }
    const long redrawPeakKB = StatusKB("VmHWM:");
    std::printf("peak memory of the redraws above rest: %.1f MB\n", (redrawPeakKB - restKB) / 1024.0);
    BuildNetwork(MeshMaxNode, 48);
    const QImage picture = NetworkMapPicture(11.0, TMapDrawOptions());
    std::printf("picture export at scale 11: %dx%d (scale capped to %.2f)\n", picture.width(),
                picture.height(), MapPictureScale(11.0));
    const long peakKB = StatusKB("VmHWM:");
    std::printf("peak memory above rest with the export: %.1f MB (rest %.1f MB, peak %.1f MB)\n",
                (peakKB - restKB) / 1024.0, restKB / 1024.0, peakKB / 1024.0);
    std::printf("every map frame within one 60 Hz frame: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}

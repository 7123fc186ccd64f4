// Refills the network table for a 240-device network (the coordinator and 239 nodes with every
// value read, two prebonded modules each) and prints the median time of a refill, and of a refill
// followed by reading every cell's text as a view showing the whole table would. Refills sort by the
// project's column: the address (in place), the RSSI (a number) and the module type (a text).
#include "network/networktable.h"
#include "network/meshkro.h"
#include "state/project.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

void BuildNetwork() {
    for (int a = 0; a <= MeshMaxNode; ++a) {
        TMeshNode n = NewMeshNode(uint8_t(a));
        n.MID = int32_t(0x81000000u + uint32_t(a));
        n.IsDiscovered = true;
        n.Parent = uint8_t(a == 0 ? 0 : (a - 1) / 48 * 48);
        n.VRN = uint8_t(a);
        n.Zone = uint8_t((a - 1) / 48 + 1);
        n.OSVersion = 0x41;
        n.ModuleIndex = 9;
        n.OSBuild = 0x08C0;
        n.KROVersion = 0x0302;
        n.HWPID = 0x1234;
        n.RSSI = uint8_t(60 + a % 40);
        n.SupplyVoltage = uint8_t(40 + a % 20);
        n.FRCValueType = uint8_t(a % 4);
        n.FRCValue = uint16_t(a);
        n.RemoteBonds = {{int32_t(0x81100000 + a), a}, {int32_t(0x81200000 + a), a + 1}};
        for (uint8_t TMeshNode::*s :
             {&TMeshNode::StateNetwork, &TMeshNode::StateAccessible, &TMeshNode::StateValue,
              &TMeshNode::StateOS, &TMeshNode::StateEnumeration, &TMeshNode::StateFRC,
              &TMeshNode::StatePrebond})
            n.*s = vsLast;
        MeshKRO.Nodes.insert(uint8_t(a), n);
    }
    MeshKRO.Loaded = true;
}

template <typename F> double MedianMs(int runs, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BuildNetwork();
    TProject* project = CreateCurrentProject();
    TNetworkTableModel model;
    std::printf("network table, 240 devices\n");
    for (const int column : {0, 16, 9}) {
        project->ORVNETMap.SortIndexColumn = uint8_t(column);
        project->ORVNETMap.SortAscending = column != 16;
        const double ms = MedianMs(51, [&] { model.Refill(); });
        std::printf("refill sorted by column %2d: median %.3f ms\n", column, ms);
    }
    project->ORVNETMap.SortIndexColumn = 0;
    const double refill = MedianMs(51, [&] { model.Refill(); });
    long cells = 0;
    const double shown = MedianMs(21, [&] {
        model.Refill();
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                cells += model.index(r, c).data(Qt::DisplayRole).toString().size();
    });
    std::printf("rows: %d (240 devices + 2 heading rows)\n", model.rowCount());
    std::printf("refill by address:          median %.3f ms\n", refill);
    std::printf("refill + every cell's text: median %.3f ms (%ld characters)\n", shown, cells);
    FreeCurrentProject();
    return 0;
}

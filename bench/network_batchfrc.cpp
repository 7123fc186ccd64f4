// A batch over the 239 nodes of a simulated network: the coordinator's parameters, then an FRC
// read of the temperature, then an acknowledged broadcast of a terminal packet. The simulated time
// of each batch is printed beside the floor the model sets: the simulator's own latency sum (every
// FRC takes a slot per node plus its response time) and the 10 ms status poll each response wait is
// built from; and the number of requests.
#include "meshbench.h"

#include "network/batchoperations.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TMeshBench bench(argc, argv);
    if (!bench.Load()) {
        std::fprintf(stderr, "the network did not load\n");
        return 1;
    }
    bench.Mesh.SetFRCAnswer([](uint8_t address, uint8_t) { return uint16_t(20 + address % 40); });
    std::printf("latency model    responses %d..%d ms, USB %d..%d ms per transfer\n", bench.ResponseMin,
                bench.ResponseMax, bench.UsbMin, bench.UsbMax);
    TUpdateMap& u = CurrentProject->ORVNETMap.UpdateMap;
    u = TUpdateMap{};
    u.FRCReadTemp = true;
    const TMeshBench::TMark a = bench.Mark();
    TBatchInput input;
    const bool temperature = ActionNetworkPerformExecute(input);
    const TMeshBench::TMark b = bench.Mark();
    TMeshBench::Report("batch: FRC read temperature of all nodes", a, b, 0);

    u = TUpdateMap{};
    u.AckBroadcastBits = true;
    const TMeshBench::TMark c = bench.Mark();
    input.KROPacketText = QStringLiteral("00.FF.02.00.FF.FF.");
    const bool broadcast = ActionNetworkPerformExecute(input);
    const TMeshBench::TMark d = bench.Mark();
    TMeshBench::Report("batch: acknowledged broadcast (bits) to all nodes", c, d, 0);

    int answered = 0;
    for (int n = 1; n <= MeshMaxNode; ++n)
        answered += MeshKRO.Nodes.value(uint8_t(n)).FRCValue == 3 ? 1 : 0;
    std::printf("result           %d nodes acknowledged the broadcast\n", answered);
    return temperature && broadcast && answered == MeshMaxNode ? 0 : 1;
}

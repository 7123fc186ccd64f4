// Over-the-air upload of an application image (a 4,000-byte plug-in) into the 239 nodes of a
// simulated network: the upload step as broadcast writes, then the verification passes and the
// load through FRC. Each step's simulated time is printed beside the floor the model sets: the
// simulator's own latency sum, the 10 ms status poll each response wait is built from, and the
// waits the steps fix themselves (a broadcast's full response wait after its confirmation, the
// timed run while the modules load); and the number of requests.
#include "meshbench.h"

#include "network/codeverify.h"
#include "network/uploadengine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TMeshBench bench(argc, argv);
    if (!bench.Load()) {
        std::fprintf(stderr, "the network did not load\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("application.orva");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int line = 0; line < 200; ++line) {
            QByteArray bytes(20, '\0');
            for (int i = 0; i < 20; ++i)
                bytes[i] = char((line * 20 + i) * 37 + 11);
            f.write(bytes.toHex().toUpper() + "\r\n");
        }
    }
    TUpload& upload = CurrentProject->ORVNETMap.Upload;
    upload.UpType = upKRO_File;
    upload.Address = 0x0100;
    TUploadPage page;
    page.Destination = TUploadDestination::AllNodes;
    page.TypeIndex = 1;
    page.Source.FileText = file;

    const TMeshBench::TMark a = bench.Mark();
    const bool uploaded = ActionKROUploadExecute(page);
    const TMeshBench::TMark b = bench.Mark();
    // The broadcast waits: after each confirmation the host waits the response time it computes.
    int64_t broadcastWaits = 0;
    TKROWaitParams p;
    p.KROVersion = CurrentProject->Terminal.KROVersion;
    p.RFMode = MeshKRO.RFMode;
    p.CoordinatorRM4x = MeshKRO.CoordinatorRM4x;
    const QList<TUploadChunk> plan = PlanUploadChunks(upload.Address, upload.Length);
    for (const TUploadChunk& c : plan) {
        p.Length = c.Batch() ? 21 + c.Bytes() : 8 + c.Bytes();
        broadcastWaits += KROResponseWait(p, 1, 8, 1);
    }
    std::printf(
        "latency model    responses %d..%d ms, USB %d..%d ms per transfer; image %d bytes at 0x%04X\n",
        bench.ResponseMin, bench.ResponseMax, bench.UsbMin, bench.UsbMax, int(upload.Length), upload.Address);
    TMeshBench::Report("upload (broadcast writes into all nodes)", a, b, broadcastWaits);
    std::printf("  planned        %8d requests (%lld broadcast waits)\n", int(plan.size()),
                static_cast<long long>(broadcastWaits));

    const TMeshBench::TMark c = bench.Mark();
    const bool loaded = ActionKROLoadExecute(page);
    const TMeshBench::TMark d = bench.Mark();
    const int64_t timedRun = int64_t(std::nearbyint(0.7 * upload.Length)) + 500;
    TMeshBench::Report("verify and load in all nodes (FRC passes, acknowledged broadcast)", c, d, timedRun);

    int stored = 0, loadedNodes = 0;
    for (int n = 1; n <= MeshMaxNode; ++n) {
        stored += bench.Modules.EEPROM(uint8_t(n), upload.Address, upload.Length) == upload.Data ? 1 : 0;
        loadedNodes += bench.Modules.Get(uint8_t(n)).Loads;
    }
    std::printf("result           image in %d nodes, loaded in %d nodes, page wraps %d\n", stored,
                loadedNodes, bench.Modules.PageWraps());
    return uploaded && loaded && stored == MeshMaxNode && loadedNodes == MeshMaxNode ? 0 : 1;
}

// Exports a network table of 240 nodes in each table format and writes the network-data XML of 240
// nodes and reads it back, printing the time of each step and the peak memory.
#include "logs/tableexport.h"
#include "network/meshkro.h"
#include "network/networkdata.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

// On Linux ru_maxrss is in KiB and is a high-water mark for the whole process. It never falls, so
// a step's figure includes the peaks of the steps before it and rises only when that step needs
// more than any earlier one.
long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Addresses run from 0 to 239. The exit status also compares the nodes read back with this count.
constexpr int kNodes = 240;

TExportTable NetworkTable() {
    TExportTable t;
    t.TitleSpan = 15;
    QStringList h0(20), h1(20);
    // The merge below starts at row 0, column 7 and spans 2, matching these two cells; move them
    // together.
    h0[7] = h0[8] = QStringLiteral("FRC");
    for (int c = 0; c < 20; ++c)
        h1[c] = QStringLiteral("Heading %1").arg(c);
    t.Cells << h0 << h1;
    t.Merges << TExportTable::TMerge{0, 7, 2};
    for (int a = 0; a < kNodes; ++a) {
        QStringList row;
        // Each row must fill the same 20 columns as the headings. toUpper applies to the finished
        // string, so address 171 gives 810000AB. The line break inside the second-last cell makes
        // the formats handle a multi-line value.
        row << QString::number(a) << QStringLiteral("8100%1").arg(a, 4, 16, QLatin1Char('0')).toUpper()
            << QString::number(a / 2) << QString::number(a % 7) << QString::number(a % 5 + 1)
            << QStringLiteral("1") << QStringLiteral("1") << QStringLiteral("1234") << QStringLiteral("OK")
            << QStringLiteral("TR-72D") << QStringLiteral("4.03D") << QStringLiteral("08C8")
            << QStringLiteral("0x0002") << QStringLiteral("1.00") << QStringLiteral("2.00")
            << QStringLiteral("3") << QString::number(60 + a % 40) << QString::number(60 + a % 30)
            << QStringLiteral("8100ABCD\r\n00001234") << QStringLiteral("User data");
        t.Cells << row;
    }
    return t;
}

TMapModel Network() {
    TMapModel n;
    for (int a = 0; a < kNodes; ++a) {
        TMeshNode node = NewMeshNode(uint8_t(a));
        node.MID = 0x81000000 + a;
        // Address 0 gets only a MID: it is neither bonded nor discovered, so BondedCount ends at
        // 239 while Nodes holds 240. Halving the address chains the parents down to 0, for example
        // 5, 2, 1, 0.
        if (a) {
            node.Parent = uint8_t(a / 2);
            node.VRN = uint8_t(a);
            node.Zone = uint8_t(1 + (a > 1 ? 1 : 0));
            node.IsDiscovered = true;
            n.Bonded[a] = true;
            ++n.BondedCount;
        }
        n.Nodes.insert(uint8_t(a), node);
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("peak memory at start: %ld KiB\n", PeakMemoryKiB());
    QElapsedTimer timer;
    timer.start();
    const TExportTable table = NetworkTable();
    // restart returns the time since the last start and begins the next interval, so each printed
    // time covers just the work since the previous restart.
    std::printf("table of %d nodes built: %lld ms\n", kNodes, static_cast<long long>(timer.restart()));
    for (int format = tfCSV; format <= tfXLS; ++format) {
        const QString file = TableExportFileName(dir.filePath(QStringLiteral("network")), format);
        // A fresh copy per format keeps one format's conversion from carrying into the next;
        // copying and converting count towards its time.
        TExportTable t = table;
        ConvertNetworkTable(t, true, TTableFormat(format));
        WriteExportTable(file, TTableFormat(format), t, NetworkTableTitle());
        std::printf("%-5s %8lld bytes  %4lld ms  peak %ld KiB\n", qPrintable(QFileInfo(file).suffix()),
                    static_cast<long long>(QFileInfo(file).size()), static_cast<long long>(timer.restart()),
                    PeakMemoryKiB());
    }
    const QString xml = dir.filePath(QStringLiteral("network.xml"));
    const TMapModel network = Network();
    // Discards the time spent building the model, so the next figure covers the writing.
    timer.restart();
    SaveNetworkDataXML(xml, network, nullptr);
    std::printf("network-data XML written: %lld bytes  %lld ms  peak %ld KiB\n",
                static_cast<long long>(QFileInfo(xml).size()), static_cast<long long>(timer.restart()),
                PeakMemoryKiB());
    TMapModel back;
    QString error;
    const bool ok = ImportNetworkData(xml, back, &error);
    std::printf("network-data XML read back: %s, %d nodes  %lld ms  peak %ld KiB\n",
                ok ? "ok" : qPrintable(error), int(back.Nodes.size()),
                static_cast<long long>(timer.restart()), PeakMemoryKiB());
    // Only the read-back decides the exit status; times, memory and table exports are just
    // printed.
    return ok && back.Nodes.size() == kNodes ? 0 : 1;
}

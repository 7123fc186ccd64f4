// The MID scan's bookkeeping for 100,000 announcements of 1,000 modules: each announcement becomes a
// log record and is counted in the MID list. Prints the time of the whole run with the list's index
// and running log counts, and, for comparison, with a list that walks its rows and counts a new
// MID's records by walking the log (what the list did before).
#include "network/midscanlist.h"
#include "state/rakt.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kAnnouncements = 100000;
constexpr int kModules = 1000;

QString MIDOf(int i) {
    return QString::asprintf("8100%04X", i % kModules);
}

double Indexed() {
    TMIDScanList list;
    std::vector<TLogKSMData> log;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kAnnouncements; ++i) {
        TLogKSMData r;
        r.Line = i + 1;
        r.ModuleInfo.ID = MIDOf(i * 7919);
        log.push_back(r);
        AddScannedMID(list, log, r.ModuleInfo.ID, false);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (list.Count() != kModules)
        std::printf("unexpected list size %d\n", list.Count());
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The former way: find the row by walking the list, count a new MID by walking the log.
double Walking() {
    struct TRow {
        QString MID;
        int Count = 0;
    };
    std::vector<TRow> rows;
    std::vector<TLogKSMData> log;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kAnnouncements; ++i) {
        TLogKSMData r;
        r.Line = i + 1;
        r.ModuleInfo.ID = MIDOf(i * 7919);
        log.push_back(r);
        bool found = false;
        for (TRow& row : rows)
            if (row.MID == r.ModuleInfo.ID) {
                ++row.Count;
                found = true;
                break;
            }
        if (!found)
            rows.push_back({r.ModuleInfo.ID, CountMIDInLog(log, r.ModuleInfo.ID)});
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double indexed = Indexed();
    const double walking = Walking();
    std::printf("%d announcements of %d modules: %.1f ms with the index (%.2f us each), %.1f ms walking\n",
                kAnnouncements, kModules, indexed, indexed * 1000.0 / kAnnouncements, walking);
    return 0;
}

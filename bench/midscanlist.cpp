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

// The announcements as the scan's log records, made before the clock runs.
std::vector<TLogKSMData> Records() {
    std::vector<TLogKSMData> records;
    records.reserve(kAnnouncements);
    for (int i = 0; i < kAnnouncements; ++i) {
        TLogKSMData r;
        r.Line = i + 1;
        r.ModuleInfo.ID = QString::asprintf("8100%04X", (i * 7919) % kModules);
        records.push_back(r);
    }
    return records;
}

double Indexed(const std::vector<TLogKSMData>& records) {
    TMIDScanList list;
    std::vector<TLogKSMData> log;
    log.reserve(records.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (const TLogKSMData& r : records) {
        log.push_back(r);
        AddScannedMID(list, log, r.ModuleInfo.ID, false);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (list.Count() != kModules)
        std::printf("unexpected list size %d\n", list.Count());
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The former list: rows of HTML cells, a MID found by walking the rows and comparing the last 8
// characters of each MID cell, a new MID counted by walking the log.
double Walking(const std::vector<TLogKSMData>& records) {
    struct TRow {
        QString Count, MID;
    };
    const QString prefix = QStringLiteral("<html><P align=\"center\"><FONT color=\"#000000\">");
    std::vector<TRow> rows;
    std::vector<TLogKSMData> log;
    log.reserve(records.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (const TLogKSMData& r : records) {
        log.push_back(r);
        const QString& mid = r.ModuleInfo.ID;
        bool found = false;
        for (TRow& row : rows)
            if (row.MID.right(8) == mid) {
                row.Count = prefix + QString::number(row.Count.mid(prefix.size()).toInt() + 1);
                found = true;
                break;
            }
        if (!found)
            rows.push_back({prefix + QString::number(CountMIDInLog(log, mid)),
                            QStringLiteral("<html><P align=\"center\">") + mid});
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<TLogKSMData> records = Records();
    const double indexed = Indexed(records);
    const double walking = Walking(records);
    std::printf("%d announcements of %d modules: %.1f ms with the index (%.2f us each), %.1f ms as before "
                "(%.2f us each)\n",
                kAnnouncements, kModules, indexed, indexed * 1000.0 / kAnnouncements, walking,
                walking * 1000.0 / kAnnouncements);
    return 0;
}

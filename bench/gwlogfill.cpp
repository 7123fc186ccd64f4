// The gateway tool's log list as a user meets a full log: 10,000 records (or the count given as the
// first argument) downloaded and shown, then the three kind filters switched off and on again and
// the list sorted by a header click. Each step is timed from its start until the list has painted;
// the figure is the longest kind of step, each taken as the median of nine rounds. Target: no step
// over 50 ms.
#include "tools/gwtool/gwport.h"
#include "tools/gwtool/ui/formgwtool.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// No gateway behind the window: the bench fills the session's records itself.
class TIdlePort : public TGWPort {
public:
    void Hold() override {}
    void Release() override {}
    bool Held() const override { return false; }
    void SetPolling(bool) override {}
    bool Polling() const override { return false; }
    void ProcessMessages() override {}
    TGWDeviceFacts Device() const override { return {}; }
    bool Login(const QByteArray&, uint8_t&) override { return false; }
    bool ReadInfo(bool) override { return false; }
    bool ReadOnline() override { return false; }
    bool ReadConfig() override { return false; }
    bool WriteConfig() override { return false; }
    bool ReadLog(uint8_t, bool&) override { return false; }
    bool ClearLog() override { return false; }
    void SetDateTime() override {}
    bool ReadWifiList() override { return false; }
    bool ScanWifi(uint8_t, uint8_t&) override { return false; }
    bool Sleep() override { return false; }
    void Reset() override {}
    void LockDevice() override {}
    void FreeDevice() override {}
    uint8_t LastResultB() const override { return 0; }
    void RereadModule() override {}
    void AllowBreak(bool) override {}
    void Break() override {}
    void SetTransferHost(TGatewayHost*) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    TIdlePort port;
    TFormGWTool tool(port, nullptr, nullptr, QString());
    tool.SetGateway(0x12000001, 18, QStringLiteral("orva"), QStringLiteral("-"));
    tool.resize(900, 640);
    tool.show();
    tool.ConfigPager->setCurrentWidget(tool.AdvPageLog);
    for (int i = 0; i < 20; ++i)
        app.processEvents();

    std::vector<TLogData>& records = tool.Session().LogRecords;
    records.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        TLogData& r = records[size_t(i)];
        r.Kind = uint8_t(1 + i % 3);
        r.Time = 45000.0 + i / 1440.0;
        r.DataLength = r.StoredLength = uint8_t(r.Kind == TLogData::kEvent ? 6 : 1 + i % 20);
        for (int b = 0; b < r.DataLength; ++b)
            r.Data[size_t(b)] = uint8_t(i + b);
    }
    // The filters as the window starts (the system records alone): the fill leaves the other kinds out.

    const auto timed = [&](const std::function<void()>& step) {
        QElapsedTimer t;
        t.start();
        step();
        tool.LogList->viewport()->repaint();
        app.processEvents();
        return t.elapsed();
    };
    // Per round the longest step of each kind; the figure is the median round, as the machine's
    // other load lengthens single steps at random.
    std::vector<qint64> fill, filter, sort, paint;
    for (int round = 0; round < 9; ++round) {
        fill.push_back(timed([&] { tool.FillLogList(); }));
        qint64 f = 0;
        for (QCheckBox* box : {tool.LogInCheckBox, tool.LogOutCheckBox, tool.LogSysCheckBox}) {
            f = std::max(f, timed([&] { box->click(); }));
            f = std::max(f, timed([&] { box->click(); }));
        }
        filter.push_back(f);
        sort.push_back(std::max(timed([&] { tool.LogList->sortByColumn(3, Qt::DescendingOrder); }),
                                timed([&] { tool.LogList->sortByColumn(1, Qt::AscendingOrder); })));
        paint.push_back(timed([] {}));
    }
    const auto median = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return static_cast<long long>(v[v.size() / 2]);
    };
    int shown = 0;
    for (int row = 0; row < tool.LogList->model()->rowCount(); ++row)
        shown += !tool.LogList->isRowHidden(row, QModelIndex());
    std::printf("log records: %d, rows shown: %d\n", count, shown);
    std::printf(
        "median of 9 rounds: fill %lld ms, filter switch %lld ms, header sort %lld ms (a paint alone: "
        "%lld ms)\n",
        median(fill), median(filter), median(sort), median(paint));
    const long long longest = std::max({median(fill), median(filter), median(sort)});
    std::printf("longest stall: %lld ms (target under 50 ms): %s\n", longest,
                longest < 50 ? "met" : "missed");
    return 0;
}

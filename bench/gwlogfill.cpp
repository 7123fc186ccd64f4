// The gateway tool's log list as a user meets a full log: 10,000 records (or the count given as the
// first argument) downloaded and shown, then the three kind filters switched off and on again and
// the list sorted by a header click. Each step is timed from its start until the list has painted;
// the figure is the longest step of five rounds. Target: no step over 50 ms.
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
    // Every filter on, so that each step below has all of the records to place.
    for (QCheckBox* box : {tool.LogInCheckBox, tool.LogOutCheckBox, tool.LogSysCheckBox})
        if (!box->isChecked())
            box->click();

    const auto timed = [&](const std::function<void()>& step) {
        QElapsedTimer t;
        t.start();
        step();
        tool.LogList->viewport()->repaint();
        app.processEvents();
        return t.elapsed();
    };
    qint64 fill = 0, filter = 0, sort = 0;
    for (int round = 0; round < 5; ++round) {
        fill = std::max(fill, timed([&] { tool.FillLogList(); }));
        for (QCheckBox* box : {tool.LogInCheckBox, tool.LogOutCheckBox, tool.LogSysCheckBox}) {
            filter = std::max(filter, timed([&] { box->click(); }));
            filter = std::max(filter, timed([&] { box->click(); }));
        }
        sort = std::max(sort, timed([&] { tool.LogList->sortByColumn(3, Qt::DescendingOrder); }));
        sort = std::max(sort, timed([&] { tool.LogList->sortByColumn(1, Qt::AscendingOrder); }));
    }
    std::printf("log records: %d, rows shown: %d\n", count, tool.LogList->model()->rowCount());
    std::printf("fill: %lld ms, filter switch: %lld ms, header sort: %lld ms\n", static_cast<long long>(fill),
                static_cast<long long>(filter), static_cast<long long>(sort));
    const qint64 longest = std::max({fill, filter, sort});
    std::printf("longest stall: %lld ms (target under 50 ms): %s\n", static_cast<long long>(longest),
                longest < 50 ? "met" : "missed");
    return 0;
}

#include "logs/logterminaltable.h"

#include "common/timing.h"
#include "platform/clock.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

void AppendBytes(TLogTerminalTable& table, const QByteArray& bytes, bool rx = true,
                 TTerminalMode mode = mTerminal) {
    TLogTerminalAppend rec(table);
    if (!rec)
        return;
    rec->RX_TX = rx;
    rec->TerminalMode = mode;
    rec.SetData(bytes);
}

} // namespace

TEST(LogTerminalTable, LinesTimeStampsAndClear) {
    TVirtualClock clock;
    TScopedClock scope(clock);
    auto table = std::make_unique<TLogTerminalTable>();
    AppendBytes(*table, "a"); // at counter 0: still a mark for the next record
    clock.AdvanceMs(250);
    AppendBytes(*table, "b");
    ASSERT_EQ(table->Count(), 2);
    EXPECT_EQ(table->Line(), 2);
    const TData& first = table->Record(0);
    EXPECT_EQ(first.Line, 1);
    EXPECT_EQ(first.DeltaTime, 0.0);
    // The terminal clock starts at the wall-clock time of the first record's writing.
    EXPECT_NEAR(first.DateTime, QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(clock.SystemMs() - 250)),
                1e-9);
    const TData& second = table->Record(1);
    EXPECT_EQ(second.Line, 2);
    EXPECT_DOUBLE_EQ(second.DeltaTime, 250.0);
    EXPECT_NEAR((second.DateTime - first.DateTime) * 86400000.0, 250.0, 1e-3);

    table->Clear();
    EXPECT_EQ(table->Count(), 0);
    EXPECT_EQ(table->Line(), 0);
    clock.AdvanceMs(60000);
    AppendBytes(*table, "c");
    EXPECT_EQ(table->Record(0).Line, 1);
    EXPECT_EQ(table->Record(0).DeltaTime, 0.0);
    EXPECT_NEAR(table->Record(0).DateTime, NowDateTime(), 1e-9);
}

// An idle table holds no record storage; storage comes block by block as records arrive and stays
// over a clear, and records on both sides of a block boundary read back whole.
TEST(LogTerminalTable, StorageGrowsAsRecordsArrive) {
    auto table = std::make_unique<TLogTerminalTable>();
    constexpr int32_t kBlock = TLogTerminalTable::BlockRecords;
    EXPECT_EQ(table->Allocated(), 0);
    EXPECT_EQ(table->Record(0).Line, 0);
    struct {
        int32_t Records;
        int32_t Allocated;
    } const steps[] = {{1, kBlock}, {kBlock, kBlock}, {kBlock + 1, 2 * kBlock}, {3 * kBlock + 5, 4 * kBlock}};
    for (const auto& step : steps) {
        while (table->Count() < step.Records)
            AppendBytes(*table, QByteArray::number(table->Count()));
        EXPECT_EQ(table->Allocated(), step.Allocated) << step.Records;
    }
    for (int32_t i : {kBlock - 1, kBlock, 3 * kBlock + 4})
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(table->Record(i).Data.data()), table->Record(i).Length),
                  QByteArray::number(i));
    EXPECT_EQ(table->Record(3 * kBlock + 5).Line, 0); // reserved storage, no record yet
    table->Clear();
    EXPECT_EQ(table->Allocated(), 4 * kBlock);
}

TEST(LogTerminalTable, ShortPacketsNeverShowOlderBytes) {
    auto table = std::make_unique<TLogTerminalTable>();
    AppendBytes(*table, QByteArray(72, '\x55'));
    table->Clear();
    AppendBytes(*table, QByteArray("\x01\x02", 2));
    const TData& r = table->Record(0);
    EXPECT_EQ(r.Length, 2);
    for (int i = 2; i < TerminalDataSize; ++i)
        ASSERT_EQ(r.Data[i], 0) << i;

    // A packet longer than the record keeps its first 72 bytes; its length is limited to them.
    AppendBytes(*table, QByteArray(100, '\x11'));
    EXPECT_EQ(table->Record(1).Length, TerminalDataSize);
    EXPECT_EQ(RecordHData(table->Record(1)).size(), 3 * TerminalDataSize);
}

TEST(LogTerminalTable, CompletionCountsErrorsOnce) {
    auto table = std::make_unique<TLogTerminalTable>();
    const TKROProtocol protocol{1, 0x0302};
    for (int code : {0x01, 0x09, 0x00, 0x25}) {
        TLogTerminalAppend rec(*table);
        rec->RX_TX = true;
        rec->TerminalMode = mKROTest;
        rec.SetData(QByteArray::fromHex("0100028334 12") + QByteArray(1, static_cast<char>(code)));
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < table->Count(); ++i)
            table->Complete(i, protocol);
    EXPECT_EQ(table->Errors(), 2); // general fail and user error; not the custom handler, not none
    EXPECT_EQ(table->Record(1).Error, ERRKRO_IFACE_CUSTOM_HANDLER);
    table->Complete(99, protocol); // not published: nothing
    EXPECT_EQ(table->Errors(), 2);
}

TEST(LogTerminalTable, FullTableStopsWritersAndTellsOnce) {
    TMessageRecorder recorder;
    auto& table = LogTerminal();
    ClearTerminalLog();
    for (int i = 0; i < TLogTerminalTable::MaxRecords - 1; ++i)
        AppendBytes(table, "x");
    EXPECT_FALSE(ReportTerminalLogFull());
    EXPECT_EQ(table.Occupancy(), 99);
    AppendBytes(table, "y"); // the 200,000th record is still written
    EXPECT_EQ(LogTerminalCount(), TLogTerminalTable::MaxRecords);
    EXPECT_EQ(LogTerminalData(TLogTerminalTable::MaxRecords - 1).Line, TLogTerminalTable::MaxRecords);
    EXPECT_EQ(table.Occupancy(), 100);
    EXPECT_EQ(table.OccupancyHint(), QStringLiteral("Buffer occupancy: 200000 / 200000"));
    EXPECT_TRUE(ReportTerminalLogFull());
    {
        TLogTerminalAppend rec(table);
        EXPECT_FALSE(rec);
    }
    EXPECT_FALSE(ReportTerminalLogFull()); // shown once, not on every later append
    EXPECT_EQ(LogTerminalCount(), TLogTerminalTable::MaxRecords);
    ASSERT_EQ(recorder.Messages.size(), 1u);
    EXPECT_EQ(recorder.Messages[0].Text,
              QStringLiteral("Terminal buffer is full.\r\nTo re-enable data receiving,\r\n"
                             "the Terminal Log window must be cleared."));
    EXPECT_EQ(recorder.Messages[0].NWidth, 350);
    EXPECT_EQ(recorder.Messages[0].TitleMsg, mtWarning);

    ClearTerminalLog();
    AppendBytes(table, "z");
    EXPECT_EQ(LogTerminalCount(), 1);
    EXPECT_EQ(LogTerminalLine(), 1);
    ClearTerminalLog();
}

// Several writers append at once while a reader follows the count: every record appears exactly once,
// complete, with its own line number.
TEST(LogTerminalTable, ConcurrentWritersLoseAndDuplicateNothing) {
    auto table = std::make_unique<TLogTerminalTable>();
    constexpr int kWriters = 6;
    constexpr int kPerWriter = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> readerFaults{0};
    std::thread reader([&] {
        int seen = 0;
        while (!done.load()) {
            const int count = table->Count();
            for (; seen < count; ++seen) {
                const TData& r = table->Record(seen);
                // The writer put its id and sequence number twice; a torn record would differ.
                if (r.Length != 8 || std::memcmp(r.Data.data(), r.Data.data() + 4, 4) != 0 ||
                    r.Line != seen + 1)
                    readerFaults.fetch_add(1);
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                TLogTerminalAppend rec(*table);
                ASSERT_TRUE(rec);
                const uint32_t tag = static_cast<uint32_t>(w) << 24 | static_cast<uint32_t>(i);
                QByteArray bytes(reinterpret_cast<const char*>(&tag), 4);
                rec.SetData(bytes + bytes);
                rec->RX_TX = (i % 2) != 0;
            }
        });
    for (auto& t : writers)
        t.join();
    done.store(true);
    reader.join();
    EXPECT_EQ(readerFaults.load(), 0);
    ASSERT_EQ(table->Count(), kWriters * kPerWriter);
    std::set<uint32_t> tags;
    std::vector<int> nextPerWriter(kWriters, 0);
    for (int i = 0; i < table->Count(); ++i) {
        const TData& r = table->Record(i);
        ASSERT_EQ(r.Line, i + 1);
        uint32_t tag;
        std::memcpy(&tag, r.Data.data(), 4);
        tags.insert(tag);
        // One writer's records keep their order.
        const int w = static_cast<int>(tag >> 24);
        ASSERT_EQ(static_cast<int>(tag & 0xFFFFFF), nextPerWriter[w]++);
    }
    EXPECT_EQ(tags.size(), static_cast<size_t>(kWriters * kPerWriter));
}

// A clear while writers append leaves a consistent table: the count covers only whole records of the
// new generation and writers carry on after it.
TEST(LogTerminalTable, ClearDuringConcurrentWriters) {
    auto table = std::make_unique<TLogTerminalTable>();
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&] {
            while (!stop.load())
                AppendBytes(*table, QByteArray("abcd"));
        });
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        table->Clear();
        const int count = table->Count();
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(table->Record(k).Line, k + 1);
    }
    stop.store(true);
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(table->Count(), table->Line());
}

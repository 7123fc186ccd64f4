#include "network/midscanlist.h"

#include "state/rakt.h"

#include <gtest/gtest.h>

namespace {

const QString kBlack = QStringLiteral("<html><P align=\"center\"><FONT color=\"#000000\">");
const QString kGrey = QStringLiteral("<html><P align=\"center\"><FONT color=\"#999999\">");
const QString kMIDCell = QStringLiteral("<html><P align=\"center\">");
const QString kPink = QStringLiteral("<FONT color=\"#CC0099\">");

std::vector<TLogKSMData> Log(const QStringList& mids) {
    std::vector<TLogKSMData> log;
    for (const QString& m : mids) {
        TLogKSMData r;
        r.ModuleInfo.ID = m;
        log.push_back(r);
    }
    return log;
}

// What the scan does for each announcement: the record is appended, then the list counts it.
void Hear(TMIDScanList& list, std::vector<TLogKSMData>& log, const QString& mid) {
    TLogKSMData r;
    r.ModuleInfo.ID = mid;
    log.push_back(r);
    AddScannedMID(list, log, mid, false);
}

TEST(MIDScanList, NewModulesAreNumberedAndCountedFromTheLog) {
    TMIDScanList list;
    const auto log = Log({"8100A1B2", "81001234", "8100A1B2"});
    EXPECT_EQ(CountMIDInLog(log, "8100A1B2"), 2);
    EXPECT_EQ(CountMIDInLog({}, "8100A1B2"), 0);

    AddScannedMID(list, log, "8100A1B2", false);
    AddScannedMID(list, log, "81001234", true);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Row(0).Caption, "<html><FONT color=\"#293955\"><B><P align=\"right\">   1 </B></FONT>");
    EXPECT_EQ(list.Row(0).Count, kBlack + "2");
    EXPECT_EQ(list.Row(0).MID, kMIDCell + "8100A1B2");
    EXPECT_EQ(list.Row(1).Caption, "<html><FONT color=\"#293955\"><B><P align=\"right\">   2 </B></FONT>");
    EXPECT_EQ(list.Row(1).Count, kBlack + "1");
    EXPECT_EQ(list.Row(1).MID, kMIDCell + kPink + "81001234");
    EXPECT_EQ(list.TopRow, 1); // the new last row is scrolled to the top
    EXPECT_EQ(kBlack.size(), 46);
    EXPECT_EQ(kGrey.size(), 46);
    // The view reads the same texts.
    EXPECT_EQ(list.data(list.index(1, 2)).toString(), list.Row(1).MID);
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), kBlack + "2");
}

TEST(MIDScanList, MarkConnectedMarksTheLastLogRecordAndKeepsItsCount) {
    TMIDScanList list;
    std::vector<TLogKSMData> log;
    Hear(list, log, "81001234");
    Hear(list, log, "8100A1B2");
    MarkConnectedMID(list, log);
    EXPECT_FALSE(log[0].Connect);
    EXPECT_TRUE(log[1].Connect);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Row(1).MID, kMIDCell + kPink + "8100A1B2");
    EXPECT_EQ(list.Row(1).Count, kBlack + "1");
    Hear(list, log, "8100A1B2");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Row(1).Count, kBlack + "2");

    std::vector<TLogKSMData> empty;
    MarkConnectedMID(list, empty); // nothing to mark
    EXPECT_EQ(list.Count(), 2);
}

TEST(MIDScanList, UnknownModulesShareOneRow) {
    // An announcement without module data carries the MID "unknown " (8 characters).
    TMIDScanList list;
    std::vector<TLogKSMData> log;
    Hear(list, log, "unknown ");
    Hear(list, log, "unknown ");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Row(0).Count, kBlack + "2");
    EXPECT_EQ(list.MID(0), "unknown ");
    EXPECT_EQ(list.data(list.index(0, 2)).toString(), kMIDCell + "unknown ");
}

// Clear Count, sightings after it, Restore Count, and the log emptied: the order a user takes them in,
// where each step must see what the one before it left.
TEST(MIDScanList, ClearAndRestoreCounts) {
    TMIDScanList list;
    std::vector<TLogKSMData> log;
    for (int i = 0; i < 5; ++i)
        Hear(list, log, "8100A1B2");
    Hear(list, log, "81001234");
    ASSERT_EQ(list.Row(0).Count, kBlack + "5");

    list.ClearCounts({0}, !log.empty());
    EXPECT_EQ(list.Row(0).Count, kGrey + "0");
    EXPECT_EQ(list.Row(0).Tag, 1);
    EXPECT_EQ(list.Row(1).Count, kBlack + "1"); // only the selected row
    Hear(list, log, "8100A1B2");
    Hear(list, log, "8100A1B2");
    EXPECT_EQ(list.Row(0).Count, kGrey + "2");

    list.RestoreCounts({0}, list.LogCounts, log);
    EXPECT_EQ(list.Row(0).Count, kBlack + "7");
    EXPECT_EQ(list.Row(0).Tag, 0);
    Hear(list, log, "8100A1B2");
    EXPECT_EQ(list.Row(0).Count, kBlack + "8");

    // All rows at once.
    list.ClearCounts(list.AllRows(), true);
    EXPECT_EQ(list.Row(0).Count, kGrey + "0");
    EXPECT_EQ(list.Row(1).Count, kGrey + "0");
    list.RestoreCounts(list.AllRows(), list.LogCounts, log);
    EXPECT_EQ(list.Row(0).Count, kBlack + "8");
    EXPECT_EQ(list.Row(1).Count, kBlack + "1");

    // The log emptied: every count a black 0, the rows stay; counting starts again from the log.
    list.ClearCounts({1}, true);
    log.clear();
    list.LogCleared();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Row(0).Count, kBlack + "0");
    EXPECT_EQ(list.Row(1).Count, kBlack + "0");
    EXPECT_EQ(list.Row(1).Tag, 0);
    // Clear Count on an empty log shows a black 0, yet later sightings are grey.
    list.ClearCounts({0}, false);
    EXPECT_EQ(list.Row(0).Count, kBlack + "0");
    Hear(list, log, "8100A1B2");
    EXPECT_EQ(list.Row(0).Count, kGrey + "1");
    list.RestoreCounts({0}, list.LogCounts, log);
    EXPECT_EQ(list.Row(0).Count, kBlack + "1");

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf("8100A1B2"), -1);
    EXPECT_EQ(list.TopRow, -1);
}

TEST(MIDScanList, LogCountsFollowTheLogAsItGrowsAndIsEmptied) {
    TMIDLogCounts counts;
    auto log = Log({"A", "B", "A"});
    EXPECT_EQ(counts.Count(log, "A"), 2);
    log.push_back(log[0]);
    EXPECT_EQ(counts.Count(log, "A"), 3);
    EXPECT_EQ(counts.Count(log, "B"), 1);
    // Emptied and filled anew (fewer rows than counted): counted again.
    log = Log({"B"});
    EXPECT_EQ(counts.Count(log, "A"), 0);
    EXPECT_EQ(counts.Count(log, "B"), 1);
    // Another log is counted on its own.
    const auto other = Log({"A", "A", "A", "A", "A"});
    EXPECT_EQ(counts.Count(other, "A"), 5);
}

TEST(MIDScanList, TextsFromTheAirAreEscaped) {
    TMIDScanList list;
    std::vector<TLogKSMData> log;
    Hear(list, log, "<b>x&y</b>");
    EXPECT_EQ(list.Row(0).MID, kMIDCell + "&lt;b&gt;x&amp;y&lt;/b&gt;");
    EXPECT_EQ(list.MID(0), "<b>x&y</b>"); // the value itself is kept
}

// 100,000 announcements of 1,000 modules: each is found by the list's index and counted from the
// log's running counts, so this stays quick (the old list walked its rows and the log each time).
TEST(MIDScanList, ManyAnnouncementsAreCountedByIndex) {
    TMIDScanList list;
    std::vector<TLogKSMData> log;
    log.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        Hear(list, log, QString::asprintf("8100%04X", i % 1000));
    ASSERT_EQ(list.Count(), 1000);
    EXPECT_EQ(list.Sightings(0), 100);
    EXPECT_EQ(list.Sightings(999), 100);
    EXPECT_EQ(list.IndexOf("810003E7"), 999);
}

} // namespace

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
}

TEST(MIDScanList, AModuleHeardAgainIsCountedOrMarkedConnected) {
    struct Case {
        const char* Name;
        int Tag;
        bool Connected;
        QString Count;
        QString MID;
    };
    const Case cases[] = {
        {"heard again", 0, false, kBlack + "8", kMIDCell + "8100A1B2"},
        {"heard again after its count was cleared", 1, false, kGrey + "8", kMIDCell + "8100A1B2"},
        {"connected", 0, true, kBlack + "7", kMIDCell + kPink + "8100A1B2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMIDScanList list;
        list.Append({"other", kBlack + "3", kMIDCell + "81001234", 0});
        list.Append({"row", kBlack + "7", kMIDCell + "8100A1B2", c.Tag});
        AddScannedMID(list, {}, "8100A1B2", c.Connected);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Row(1).Count, c.Count);
        EXPECT_EQ(list.Row(1).MID, c.MID);
        EXPECT_EQ(list.Row(0).Count, kBlack + "3");
    }
}

TEST(MIDScanList, MarkConnectedMarksTheLastLogRecord) {
    TMIDScanList list;
    auto log = Log({"81001234", "8100A1B2"});
    AddScannedMID(list, log, "8100A1B2", false);
    MarkConnectedMID(list, log);
    EXPECT_FALSE(log[0].Connect);
    EXPECT_TRUE(log[1].Connect);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Row(0).MID, kMIDCell + kPink + "8100A1B2");
    EXPECT_EQ(list.Row(0).Count, kBlack + "1");
    // The MID cell matches by its last 8 characters, whatever HTML stands before them.
    AddScannedMID(list, log, "8100A1B2", false);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Row(0).Count, kBlack + "2");

    std::vector<TLogKSMData> empty;
    MarkConnectedMID(list, empty); // nothing to mark
    EXPECT_EQ(list.Count(), 1);
}

TEST(MIDScanList, UnknownModulesShareOneRow) {
    // An announcement without module data carries the MID "unknown " (8 characters).
    TMIDScanList list;
    const auto log = Log({"unknown ", "unknown "});
    AddScannedMID(list, log, "unknown ", false);
    AddScannedMID(list, log, "unknown ", false);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Row(0).Count, kBlack + "3");
    EXPECT_EQ(list.data(list.index(0, 2)).toString(), kMIDCell + "unknown ");
}

} // namespace

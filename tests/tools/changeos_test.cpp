/*
 * Checks the decisions behind changing a module's OS, without hardware: whether a module fits the
 * definition, which present OS versions are offered, which image files a change needs and in what
 * order they are sent. Small builders make definition entries and module records, and the cases
 * run against one shared set of checksums. The last test runs an image list through callbacks that
 * record uploads and pauses, to show what a failure does to the position in the list.
 */
#include "common/moduleinfo.h"
#include "tools/servicetool/changeos.h"

#include <gtest/gtest.h>

namespace {

TListOS Entry(const char* os, const char* build, uint16_t checkSum, std::vector<TOSItem> items = {}) {
    TListOS l;
    l.OS = QString::fromLatin1(os);
    l.OSbuild = QString::fromLatin1(build);
    l.CheckSum = checkSum;
    for (const TOSItem& i : items)
        l.Items.append(i);
    // An entry given no items gets one target, so no list built here is without a target.
    if (l.Items.isEmpty())
        l.Items.append(TOSItem{QStringLiteral("4.02D"), QStringLiteral("08B8"), 0x7E03,
                               QStringLiteral("OS_402D.orvaos"), 45, false});
    return l;
}

// The version is given twice, as text and as a number with one hexadecimal digit on each side of
// the point: "4.02D" goes with 0x42. The two arguments must be kept in step by hand.
TModuleInfo Module(uint8_t mtype, const char* os, uint8_t osB, const char* build, uint16_t checkSum) {
    TModuleInfo m;
    m.MType = mtype;
    m.OS = QString::fromLatin1(os);
    m.OS_B = osB;
    m.OS_Build = QString::fromLatin1(build);
    m.OS_CheckSum = checkSum;
    return m;
}

// The definition of the cases: older series 3.06D and 3.07D, newer series 3.08D, 4.00D and 4.02D.
TORVAOS Definition() {
    // Each entry is filed under its own checksum, so key and CheckSum must be changed together.
    TORVAOS d;
    d.RM2x.insert(0x1111, Entry("3.06D", "0707", 0x1111));
    d.RM2x.insert(0x2222, Entry("3.07D", "0751", 0x2222));
    d.RM4x.insert(0x3333, Entry("3.08D", "0790", 0x3333));
    d.RM4x.insert(0x4444, Entry("4.00D", "08B1", 0x4444));
    d.RM4x.insert(0x5555, Entry("4.02D", "08B8", 0x5555));
    return d;
}

} // namespace

TEST(ChangeOS, ModuleOSAgainstTheDefinition) {
    const struct {
        const char* Name;
        TModuleInfo Module;
        // Follows the series in the table: true for the modules of type 9, false for those of type
        // 3.
        bool Force;
        bool Agrees;
        bool Offered; // a target list is found for the module
        bool ClearBelow;
        // Differs from the checksum put in for one case only, the known 3.08 variant, where 0x233B
        // becomes 0x3333.
        uint16_t CheckSumAfter;
    } cases[] = {
        {"listed", Module(9, "4.02D", 0x42, "08B8", 0x5555), true, true, true, false, 0x5555},
        {"unknown build and checksum", Module(9, "4.05D", 0x45, "0900", 0x9999), true, true, false, false,
         0x9999},
        {"build listed, checksum differs", Module(9, "4.02D", 0x42, "08B8", 0x5556), true, false, false,
         false, 0x5556},
        {"checksum listed, version differs", Module(9, "4.03D", 0x43, "08B8", 0x5555), true, false, false,
         false, 0x5555},
        {"older series, checksum listed, build differs", Module(3, "3.06D", 0x36, "0708", 0x1111), false,
         false, false, false, 0x1111},
        {"older series listed", Module(3, "3.07D", 0x37, "0751", 0x2222), false, true, true, false, 0x2222},
        {"known 3.08 variant", Module(9, "3.08D", 0x38, "0790", 0x233B), true, true, true, true, 0x3333},
        {"known 3.09 variant without entry", Module(9, "3.09D", 0x39, "0795", 0xCD15), true, true, false,
         false, 0xCD15},
    };
    const TORVAOS d = Definition();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The check may rewrite the checksum of the record it gets, so it works on a copy of the
        // table's module.
        TModuleInfo m = c.Module;
        // Starts as true so that a false afterwards shows the check really wrote it.
        bool clear = true;
        // A module whose build and checksum are both unlisted agrees, while a half match does not:
        // build 08B8 with checksum 0x5556 is refused, and so is checksum 0x5555 under version
        // 4.03D.
        EXPECT_EQ(CheckModuleOS(d, m, c.Force, clear), c.Agrees);
        EXPECT_EQ(clear, c.ClearBelow);
        EXPECT_EQ(m.OS_CheckSum, c.CheckSumAfter);
        if (c.Agrees) {
            // The lookup uses the record as the check left it. The 3.08 variant finds its list
            // only because 0x233B, which has no entry, was replaced by 0x3333, which has one.
            // Agreeing alone does not promise a list: 0x9999 agrees and yields null.
            EXPECT_EQ(NewOSListSPI(d, m) != nullptr, c.Offered);
        }
    }
}

TEST(ChangeOS, PresentOSChoicesFollowTheToolsModule) {
    TORVAOS d = Definition();
    d.RM4x.insert(0x6666, Entry("4.01D", "08B2", 0x6666));
    d.RM4x.insert(0x7777, Entry("4.00D", "08B7", 0x7777));
    // A third 4.00D entry, filed under checksum 0, which the newer series must not offer.
    d.RM4x.insert(0, Entry("4.00D", "08A0", 0));
    const auto texts = [](const std::vector<TOldOSChoice>& v) {
        QStringList out;
        for (const TOldOSChoice& c : v)
            out << c.Text;
        return out;
    };
    EXPECT_EQ(texts(OldOSChoices(d, true, 22, 0x42)), QStringList{"4.02D (08B8)"});
    // Both 4.00D builds with a checksum appear, lower build first; 08A0 does not.
    EXPECT_EQ(texts(OldOSChoices(d, true, 20, 0x40)), (QStringList{"4.00D (08B1)", "4.00D (08B7)"}));
    EXPECT_EQ(texts(OldOSChoices(d, true, 19, 0x38)), QStringList{"3.08D (0790)"});
    // 4.01D is in the definition, yet this combination of tool and version offers nothing.
    EXPECT_TRUE(OldOSChoices(d, true, 20, 0x41).empty());
    // The older series in ascending builds whatever the order of the definition.
    d.RM2x.insert(0x0100, Entry("3.05D", "0700", 0x0100));
    // For the older series the version passed last does not narrow the list: 0x38 still gives
    // 3.05D to 3.07D.
    EXPECT_EQ(texts(OldOSChoices(d, false, 19, 0x38)),
              (QStringList{"3.05D (0700)", "3.06D (0707)", "3.07D (0751)"}));
    // The oldest tool changes only the entry listed with checksum 0.
    EXPECT_TRUE(OldOSChoices(d, false, 0x12, 0x36).empty());
    d.RM2x.insert(0, Entry("3.04D", "0600", 0));
    const auto only = OldOSChoices(d, false, 0x12, 0x36);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].Text, QStringLiteral("3.04D (0600)"));
    EXPECT_EQ(only[0].CheckSum, 0);
}

TEST(ChangeOS, ImagesOfAChange) {
    const QString f = QStringLiteral("/p");
    TOSItem one{
        QStringLiteral("4.02D"), QStringLiteral("08B8"), 1, QStringLiteral("OS_402D.orvaos"), 45, false};
    TOSItem two = one;
    two.FileName = QStringLiteral("OS_402D_1of2_x1OF2.orvaos");
    TOSItem upper = one;
    upper.FileName = QStringLiteral("OS_402D_1OF2.orvaos");
    TOSItem escaping = one;
    escaping.FileName = QStringLiteral("..\\..\\secret\\OS_402D.orvaos");
    const auto paths = [](const std::vector<TOSImage>& v) {
        QStringList out;
        // The pause after an image is written as a suffix, so one string comparison covers path,
        // order and pause.
        for (const TOSImage& i : v)
            out << i.Path + (i.Pause == TOSImage::PluginInit  ? "+init"
                             : i.Pause == TOSImage::PartStart ? "+part"
                                                              : "");
        return out;
    };
    EXPECT_EQ(paths(SPIChangeImages(f, one, 0x40, false)), QStringList{"/p/OS/OS_402D.orvaos"});
    // Starting from 0x36, a patch image has to go in first, followed by a pause, before the OS
    // image itself.
    EXPECT_EQ(paths(SPIChangeImages(f, one, 0x36, false)),
              (QStringList{"/p/OS/PATCH_3060707_03.orva+init", "/p/OS/OS_402D.orvaos"}));
    EXPECT_EQ(paths(SPIChangeImages(f, one, 0x38, true)),
              (QStringList{"/p/Plug-ins/ClearBelowAPPLICATION.orva+init", "/p/OS/OS_402D.orvaos"}));
    // Lowercase "1of2" in the name marks a change in two parts. The second name is made by turning
    // both spellings into "2of2", so "_1of2_x1OF2" becomes "_2of2_x2of2".
    EXPECT_EQ(paths(SPIChangeImages(f, two, 0x40, false)),
              (QStringList{"/p/OS/OS_402D_1of2_x1OF2.orvaos+init", "/p/OS/OS_402D_2of2_x2of2.orvaos"}));
    // Uppercase "1OF2" alone does not mark a two-part change, so there is one image and no pause.
    EXPECT_EQ(paths(SPIChangeImages(f, upper, 0x40, false)), QStringList{"/p/OS/OS_402D_1OF2.orvaos"});
    // Only the last part of the name is used, with backslashes counted as separators, so the path
    // stays inside the OS folder.
    EXPECT_EQ(paths(SPIChangeImages(f, escaping, 0x40, false)), QStringList{"/p/OS/OS_402D.orvaos"});
    // This way of changing takes the present OS as the text shown in the choice list. The file
    // names get "-RFPGM" and the extension "orva", and the pause after the first part is PartStart
    // instead of PluginInit.
    EXPECT_EQ(paths(RFPGMChangeImages(f, two, QStringLiteral("3.06D (0707)"))),
              (QStringList{"/p/OS/PATCH_3060707_03.orva+init", "/p/OS/OS_402D_1of2_x1OF2-RFPGM.orva+part",
                           "/p/OS/OS_402D_2of2_x2of2-RFPGM.orva"}));
    EXPECT_EQ(paths(RFPGMChangeImages(f, one, QStringLiteral("4.00D (08B1)"))),
              QStringList{"/p/OS/OS_402D-RFPGM.orva"});
}

TEST(ChangeOS, AFailedRunStartsAgainFromTheFirstImage) {
    TOSChangeRun run;
    run.SetImages({{QStringLiteral("patch"), TOSImage::PluginInit},
                   {QStringLiteral("part1"), TOSImage::PluginInit},
                   {QStringLiteral("part2"), TOSImage::NoPause}});
    QStringList sent;
    int pauses = 0;
    bool failSecond = true;
    const auto upload = [&](const QString& path) {
        sent << path;
        // Fails for the last image only, and only as long as the flag is set.
        return !(path == QLatin1String("part2") && failSecond);
    };
    const auto pause = [&](TOSImage::TPause) { ++pauses; };
    EXPECT_FALSE(run.Run(upload, pause));
    EXPECT_EQ(sent, (QStringList{"patch", "part1", "part2"}));
    // One pause after "patch" and one after "part1"; the failed upload adds none.
    EXPECT_EQ(pauses, 2);
    failSecond = false;
    sent.clear();
    // After the failure the position is back at 0, so the next run sends the patch again and does
    // not resume at "part2".
    EXPECT_EQ(run.Next(), 0);
    EXPECT_TRUE(run.Run(upload, pause));
    EXPECT_EQ(sent, (QStringList{"patch", "part1", "part2"}));
    // The counter was not cleared between the runs: two pauses from each make 4.
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(run.Next(), 0);
}

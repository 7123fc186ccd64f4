/*
 * Pins down the texts, memory percentages and attribute bits that TFileInfo returns; the first two
 * tests compare plain return values, while the last goes through a real file in a temporary
 * directory.
 */
#include "project/fileinfo.h"

#include "testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(FileInfo, TitlesTimesAndSizes) {
    EXPECT_EQ(TFileInfo::SourceTitle("/p/main.c"), "C File");
    EXPECT_EQ(TFileInfo::SourceTitle("/p/defs.h"), "H File");
    EXPECT_EQ(TFileInfo::TimeText(QDateTime(QDate(2017, 11, 1), QTime(9, 5, 7))),
              " 01. November 2017, 09:05:07");
    EXPECT_EQ(TFileInfo::TimeText(QDateTime()), "unknown");
    EXPECT_EQ(TFileInfo::SizeText(-1), "unknown");
    EXPECT_EQ(TFileInfo::SizeText(0), " bytes");
    EXPECT_EQ(TFileInfo::SizeText(10), "10 bytes");
    EXPECT_EQ(TFileInfo::ShortPath("/home/user/projects/orva/demo", 100), "/home/user/projects/orva/demo");
    // Leading folders give way to "..." until the text fits: with "projects" kept it would be 23
    // characters, over the limit of 20, so 14 remain.
    EXPECT_EQ(TFileInfo::ShortPath("/home/user/projects/orva/demo", 20), "/.../orva/demo");
}

TEST(FileInfo, MemoryUse) {
    TMcuType mcu;
    mcu.SizeFlash = 2048;
    mcu.SizeEeprom = 256;
    mcu.SizeEEeprom = 1024;
    mcu.SizeFlashLic = 1000;
    // Flash use is passed in bytes, but SizeFlash counts two-byte instructions: 2048 bytes are
    // 1024 of 2048 instructions.
    TFileInfo::TMemoryUse m = TFileInfo::MemoryUse(PIC16F886, &mcu, 2048, 0, 64, 0);
    EXPECT_TRUE(m.Bars);
    EXPECT_FALSE(m.ExtRows);
    EXPECT_EQ(m.Percent[0], 50); // half of the Flash
    EXPECT_EQ(m.Percent[1], 25);
    EXPECT_EQ(m.Count[0], "1024 instr");
    EXPECT_EQ(m.Count[1], "64 B");
    // The 10 bytes are 5 instructions out of SizeFlashLic 1000, hence 0.5 %.
    m = TFileInfo::MemoryUse(PIC16LF1938, &mcu, 0, 10, 0, 512);
    EXPECT_TRUE(m.ExtRows);
    EXPECT_EQ(m.Percent[2], 50);
    EXPECT_EQ(m.Percent[3], 0); // 0.5 rounds to even
    // Without a known controller there are no bars, yet the count is still worked out.
    m = TFileInfo::MemoryUse(MCUUNKNOWN, &mcu, 100, 0, 0, 0);
    EXPECT_FALSE(m.Bars);
    EXPECT_EQ(m.Count[0], "50 instr");
}

TEST(FileInfo, ReadOnlyAttributeReachesTheFile) {
    TTempDataDir dir;
    const QString path = dir.File("main.c");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(TFileInfo::ReadAttributes(path) & 0x1, 0u);
    // The bits passed in are kept: 0x100 plus the read-only bit 0x1.
    const uint32_t a = TFileInfo::BuildAttributes(0x100, true, false, false, false);
    EXPECT_EQ(a, 0x101u);
    ASSERT_TRUE(TFileInfo::WriteAttributes(path, a));
    EXPECT_EQ(TFileInfo::ReadAttributes(path) & 0x1, 0x1u);
    ASSERT_TRUE(TFileInfo::WriteAttributes(path, 0));
    EXPECT_EQ(TFileInfo::ReadAttributes(path) & 0x1, 0u);
}

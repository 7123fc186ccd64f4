#include "common/meminifile.h"
#include "outputlines.h"
#include "project/backupfile.h"
#include "state/project.h"
#include "testfifo.h"
#include "testsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kCorrupted = "Invalid or corrupted data in the backup file.";

TBackupBlock Block(int seed) {
    TBackupBlock b{};
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = uint8_t(seed * 31 + i * 7);
    return b;
}

class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        BackupEnvironment() = TBackupEnvironment{};
        FProject.FName = "demo";
        FProject.Terminal.KROVersion = 0x0400;
    }
    void TearDown() override { BackupEnvironment() = TBackupEnvironment{}; }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    TBackupData Entry(const QString& mid, const QString& device, int blocks, bool node = false) {
        TBackupData e;
        e.MID = mid;
        e.Device = device;
        e.Version = "4.00";
        e.Address = 7;
        for (int i = 0; i < blocks; ++i)
            (node ? e.BackupDataN : e.BackupDataC).push_back(Block(i + 1));
        return e;
    }

    // Saves entries to a new file and returns its path.
    QString Save(std::vector<TBackupData> entries, bool mid = false, const QString& name = "b.orvabkp") {
        FProject.BackupData = std::move(entries);
        EXPECT_TRUE(FProject.SaveBackup(Path(name), mid));
        return Path(name);
    }

    // Rewrites one key of a saved file.
    void SetValue(const QString& file, const QString& section, const QString& key, const QString& value) {
        TMemIniFile ini(file);
        ini.WriteString(section, key, value);
        ASSERT_TRUE(ini.UpdateFile());
    }

    QTemporaryDir FDir;
    TProject FProject;
};

} // namespace

TEST(BackupBlock, LengthFollowsTheProtocolVersion) {
    EXPECT_EQ(BackupBlockLength(0x0201), 19);
    EXPECT_EQ(BackupBlockLength(0x0281), 19); // the demo bit is ignored
    EXPECT_EQ(BackupBlockLength(0x02FF), 19);
    EXPECT_EQ(BackupBlockLength(0x0302), 49);
    EXPECT_EQ(BackupBlockLength(0x0300), 49);
    EXPECT_EQ(BackupBlockLength(0x0400), 49);
    EXPECT_EQ(BackupBlockLength(0x0480), 49);
}

TEST(BackupUpType, NamesTheUploadKinds) {
    EXPECT_EQ(TProject::UpTypeToString(upKRO_HEX), "Custom KRO Handler");
    EXPECT_EQ(TProject::UpTypeToString(upKRO_ORVA), "ORVA Plug-in");
    EXPECT_EQ(TProject::UpTypeToString(upKRO_OS), "ORVA OS Change");
    for (TKROUpload t : {upKRO_File, upKRO_XML, upXML_File})
        EXPECT_TRUE(TProject::UpTypeToString(t).isEmpty());
}

TEST_F(Backup, NetworkBackupWritesItsLayoutAndReadsBack) {
    TMessageRecorder rec;
    for (uint16_t version : {uint16_t(0x0400), uint16_t(0x0201)}) {
        const int length = BackupBlockLength(version);
        FProject.Terminal.KROVersion = version;
        std::vector<TBackupData> entries{Entry("8100A1B2", "Coordinator", 3),
                                         Entry("8100A1B3", "Node", 4, true)};
        for (TBackupData& e : entries)
            e.Version = QString::number(version >> 8) + ".00";
        const QString file = Save(entries, false, QString("b%1.orvabkp").arg(version));
        EXPECT_TRUE(FProject.BackupData.empty());

        TMemIniFile ini(file);
        EXPECT_EQ(ini.ReadSections(), (QStringList{"Backup", "8100A1B2", "8100A1B3"}));
        EXPECT_EQ(ini.ReadSection("8100A1B2"), (QStringList{"Device", "Version", "DataC", "Address"}));
        EXPECT_TRUE(
            QRegularExpression(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d  Project: demo  ORVA IDE: 4\.05$)")
                .match(ini.ReadString("Backup", "Created", {}))
                .hasMatch());
        const QByteArray dataC = *ini.ReadBinary("8100A1B2", "DataC");
        ASSERT_EQ(dataC.size(), 3 + 3 * length) << version;
        EXPECT_EQ(dataC.left(2), QByteArray("\x03\x00", 2));
        uint8_t check = 0x5F;
        for (char c : dataC.mid(3))
            check ^= uint8_t(c);
        EXPECT_EQ(uint8_t(dataC[2]), check);
        EXPECT_EQ(ini.ReadInteger("8100A1B2", "Address", 0), 7);

        BackupEnvironment().ModuleMID = "8100A1B2";
        BackupEnvironment().RestoreConfirmed = true;
        bool closed = false;
        BackupEnvironment().CloseProgress = [&] { closed = true; };
        FProject.Terminal.KROVersion = uint16_t(version);
        ASSERT_TRUE(FProject.LoadBackup(true, file)) << version;
        EXPECT_TRUE(closed);
        EXPECT_FALSE(BackupEnvironment().RestoreConfirmed);
        ASSERT_EQ(FProject.BackupData.size(), 1u);
        const TBackupData& e = FProject.BackupData[0];
        EXPECT_EQ(e.Device, "Coordinator");
        EXPECT_EQ(e.Address, 7);
        ASSERT_EQ(e.BackupDataC.size(), 3u);
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < 49; ++i)
                ASSERT_EQ(e.BackupDataC[b][i], i < length ? Block(b + 1)[i] : 0)
                    << version << " " << b << " " << i;
        // The module block: bytes 14 to 18 of block 1, bytes 3 to 13 of block 2.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(FProject.FBackupDataMID[i], Block(2)[14 + i]);
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(FProject.FBackupDataMID[5 + i], Block(3)[3 + i]);
    }
    EXPECT_TRUE(rec.Messages.empty());
}

TEST_F(Backup, AnyChangedDataByteIsRefused) {
    BackupEnvironment().ModuleMID = "8100A1B2";
    FProject.FBackupDataMID = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        QString file, section, key;
        bool kro;
    } values[] = {
        {Save({Entry("8100A1B2", "Coordinator", 3)}, false, "c.orvabkp"), "8100A1B2", "DataC", true},
        {Save({Entry("8100A1B2", "Node", 3, true)}, false, "n.orvabkp"), "8100A1B2", "DataN", false},
        {Save({Entry("8100A1B2", "TR", 0)}, true, "t.orvabkp"), "8100A1B2", "DataTR", false},
    };
    for (const auto& v : values) {
        const QByteArray good = *TMemIniFile(v.file).ReadBinary(v.section, v.key);
        {
            TMessageRecorder rec;
            ASSERT_TRUE(FProject.LoadBackup(v.kro, v.file)) << v.key.toStdString();
        }
        for (int pos = 0; pos < good.size(); ++pos) {
            QByteArray bad = good;
            bad[pos] = char(bad[pos] ^ 0x10);
            SetValue(v.file, v.section, v.key, QString::fromLatin1(bad.toHex().toUpper()));
            TMessageRecorder rec;
            ASSERT_FALSE(FProject.LoadBackup(v.kro, v.file)) << v.key.toStdString() << " byte " << pos;
            ASSERT_EQ(rec.Messages.size(), 1u);
            EXPECT_EQ(rec.Messages[0].Text, kCorrupted);
        }
        EXPECT_EQ(OutputLines().last(),
                  "<FONT color=\"#D20000\">Opening backup data error </FONT><B>" + v.file + "</B>");
    }
}

TEST_F(Backup, TruncatedShortAndHostileValuesAreRefused) {
    BackupEnvironment().ModuleMID = "8100A1B2";
    const QString file = Save({Entry("8100A1B2", "Coordinator", 2)}); // one block fewer than is read
    const QByteArray two = *TMemIniFile(file).ReadBinary("8100A1B2", "DataC");
    const QString cases[] = {
        "",                                                // a missing value
        "FFFF5F",                                          // a count of 65535 without its blocks
        "0300",                                            // not even the check byte
        QString::fromLatin1(two.toHex().toUpper()),        // two blocks: fewer than the module block needs
        QString::fromLatin1(two.toHex().toUpper()) + "00", // a byte too many
        QString::fromLatin1(two.toHex().toUpper()).chopped(1), // not hexadecimal pairs
        "zz",
    };
    for (const QString& value : cases) {
        SetValue(file, "8100A1B2", "DataC", value);
        if (value.isEmpty()) {
            TMemIniFile ini(file);
            ini.DeleteKey("8100A1B2", "DataC");
            ASSERT_TRUE(ini.UpdateFile());
        }
        TMessageRecorder rec;
        EXPECT_FALSE(FProject.LoadBackup(true, file)) << value.toStdString();
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text, kCorrupted);
    }

    TMessageRecorder rec;
    QFile empty(Path("empty.orvabkp"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(FProject.LoadBackup(true, empty.fileName()));
    EXPECT_FALSE(FProject.LoadBackup(true, Path("none.orvabkp")));
    ASSERT_EQ(rec.Messages.size(), 2u);
    EXPECT_EQ(rec.Messages[0].Text, kCorrupted);
    EXPECT_EQ(rec.Messages[1].Text, "Backup file does not exist.");
}

TEST_F(Backup, WrongVersionDeviceOrModuleIsReported) {
    const QString file = Save({Entry("8100A1B2", "Coordinator", 3), Entry("8100A1B3", "Node", 3, true)});
    SetValue(file, "8100A1B2", "Version", "3.02");
    const struct {
        const char* mid;
        uint16_t protocol;
        QString message;
    } cases[] = {
        {"8100A1B2", 0x0400, "Opened file does not correspond to the KRO version of connected TR module."},
        {"8100A1B3", 0x0400, "Opened file is not intended for KRO Coordinator"},
        {"81000000", 0x0201, "Opened file does not contain backup data for TR module MID 81000000."},
    };
    for (const auto& c : cases) {
        TMessageRecorder rec;
        BackupEnvironment().ModuleMID = c.mid;
        FProject.Terminal.KROVersion = c.protocol;
        EXPECT_FALSE(FProject.LoadBackup(true, file)) << c.mid;
        ASSERT_EQ(rec.Messages.size(), 1u) << c.mid;
        EXPECT_EQ(rec.Messages[0].Text, c.message);
        EXPECT_EQ(rec.Messages[0].TitleMsg, mtError);
    }
    // A backup of version 3.xx is accepted by a coordinator that runs 3.02.
    TMessageRecorder rec;
    BackupEnvironment().ModuleMID = "8100A1B2";
    FProject.Terminal.KROVersion = 0x0302;
    FProject.BackupData = {Entry("8100A1B2", "Coordinator", 3)};
    const QString v3 = Path("v3.orvabkp");
    FProject.BackupData[0].Version = "3.02";
    ASSERT_TRUE(FProject.SaveBackup(v3, false));
    EXPECT_TRUE(FProject.LoadBackup(true, v3));
}

TEST_F(Backup, ServiceModeNodeRestoreChoosesFromTheMidList) {
    const QString file = Save({Entry("8100A1B5", "Node", 3, true), Entry("8100A1B3", "Node", 3, true),
                               Entry("8100A1B4", "Coordinator", 3), Entry("8100A1B1", "Node", 3, true)});
    TBackupEnvironment& env = BackupEnvironment();
    FProject.RAKT.Active = true;
    env.ServiceMode = true;
    env.ServiceFlags = 2;
    env.ServiceVersion = 4;
    env.ModuleMID = "8100A1B3";
    QList<TBackupChoice> shown;
    QString selected;
    QString answer;
    env.ChooseBackup = [&](const QList<TBackupChoice>& rows, const QString& sel) {
        shown = rows;
        selected = sel;
        return answer;
    };

    TMessageRecorder rec;
    EXPECT_FALSE(FProject.LoadBackup(true, file)); // closed without Restore: no message
    EXPECT_TRUE(rec.Messages.empty());
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].MID, "8100A1B1");
    EXPECT_EQ(shown[2].MID, "8100A1B5");
    EXPECT_EQ(shown[0].Address, "7");
    EXPECT_EQ(selected, "8100A1B3");

    answer = "8100A1B3";
    ASSERT_TRUE(FProject.LoadBackup(true, file));
    EXPECT_EQ(FProject.BackupData.at(0).BackupDataN.size(), 3u);
    EXPECT_TRUE(FProject.BackupData.at(0).BackupDataC.empty());

    // Another module's backup needs the access-password confirmation.
    answer = "8100A1B5";
    rec.Answer = 7;
    EXPECT_FALSE(FProject.LoadBackup(true, file));
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_TRUE(rec.Messages[0].Text.startsWith("Opened file does not contain backup data for TR module MID "
                                                "8100A1B3.\rThe restored TR module must contain"));
    EXPECT_TRUE(rec.Messages[0].Text.endsWith("\rAre you sure the Access Password is correct ?"));
    rec.Answer = 1;
    EXPECT_TRUE(FProject.LoadBackup(true, file));
    EXPECT_EQ(FProject.BackupData.at(0).MID, "8100A1B5");
}

TEST_F(Backup, CloneMidBackupCarriesTheModuleBlock) {
    TMessageRecorder rec;
    FProject.FBackupDataMID = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    TBackupData e;
    e.MID = "8100A1B2";
    e.Device = "TR";
    e.Version = "1.0";
    const QString file = Save({e}, true);
    TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadSection("8100A1B2"), (QStringList{"Device", "Version", "DataTR"}));
    EXPECT_EQ(ini.ReadBinary("8100A1B2", "DataTR")->left(2), QByteArray("\x10\x00", 2));

    const auto saved = FProject.FBackupDataMID;
    FProject.FBackupDataMID = {};
    BackupEnvironment().ModuleMID = "8100A1B2";
    ASSERT_TRUE(FProject.LoadBackup(false, file));
    EXPECT_EQ(FProject.FBackupDataMID, saved);
    EXPECT_EQ(FProject.BackupData.at(0).Device, "TR");

    // The wizard looks for the new MID: another module's identity data is refused, with no question.
    const struct {
        uint16_t protocol;
        QString message;
    } cases[] = {{0x0201, "Opened file does not contain backup data for TR module MID 81FFFFFF."},
                 {0x0400, "Opened file is not intended for KRO "}};
    BackupEnvironment().ModuleMID = "81FFFFFF";
    for (const auto& c : cases) {
        rec.Messages.clear();
        FProject.FBackupDataMID = {};
        FProject.Terminal.KROVersion = c.protocol;
        EXPECT_FALSE(FProject.LoadBackup(false, file));
        EXPECT_EQ(FProject.FBackupDataMID, decltype(saved){});
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text, c.message);
        EXPECT_EQ(rec.Messages[0].TitleMsg, mtError);
    }
}

TEST_F(Backup, SavingAsksBeforeReplacingAndReportsFailures) {
    const QString file = Save({Entry("8100A1B2", "Coordinator", 3)});
    const QByteArray before = ReadFileBytes(file);
    {
        TMessageRecorder rec(7);
        FProject.BackupData = {Entry("8100A1B9", "Coordinator", 3)};
        EXPECT_FALSE(FProject.SaveBackup(file, false));
        EXPECT_EQ(FProject.BackupData.size(), 1u); // left as it was
        EXPECT_EQ(ReadFileBytes(file), before);
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text, "File backup \"b.orvabkp\" already exists.\rReplace it?");
    }
    TMessageRecorder rec;
    EXPECT_FALSE(FProject.SaveBackup(Path("no/such/dir/x.orvabkp"), false));
    EXPECT_TRUE(FProject.BackupData.empty());
    ASSERT_EQ(rec.Messages.size(), 1u);
    EXPECT_EQ(rec.Messages[0].Text, "Saving backup data error.");
    EXPECT_EQ(OutputLines().last(), "<FONT color=\"#D20000\">Saving backup data error </FONT><B>" +
                                        Path("no/such/dir/x.orvabkp") + "</B>");
}

namespace {
QByteArray MidLine(int groups, bool lastDot = true) {
    // Bytes 0..19 count up, bytes 20..23 hold the MID 8100A1B2 least significant first, and any
    // further group repeats 0x55.
    const uint8_t mid[4] = {0xB2, 0xA1, 0x00, 0x81};
    QByteArray line;
    for (int i = 0; i < groups; ++i) {
        const int value = i < 20 ? i : i < 24 ? mid[i - 20] : 0x55;
        line += QByteArray::number(value, 16).rightJustified(2, '0').toUpper() + ".";
    }
    if (!lastDot)
        line.chop(1);
    return line;
}
} // namespace

TEST_F(Backup, MidFileReadsItsDataLineAndChecksTheModule) {
    auto write = [&](const QByteArray& text) {
        QFile f(Path("m.orvamid"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return f.fileName();
    };
    BackupEnvironment().ModuleMID = "8100A1B2";
    const QByteArray header = "# MID file\r\n$ issued for one module\r\n; comment\r\n";
    for (bool lastDot : {true, false}) {
        TMessageRecorder rec;
        FProject.FCloneDataMID = {};
        ASSERT_TRUE(FProject.LoadMID(write(header + MidLine(24, lastDot) + "\r\n")));
        EXPECT_EQ(FProject.FCloneDataMID[5], 5);
        EXPECT_EQ(FProject.FCloneDataMID[20], 0xB2);
        EXPECT_EQ(FProject.FCloneDataMID[23], 0x81);
        EXPECT_TRUE(rec.Messages.empty());
    }

    const QByteArray bad[] = {MidLine(18), MidLine(23), MidLine(25), MidLine(24).replace(3, 1, "G"),
                              MidLine(24).replace(5, 1, ",")};
    for (const QByteArray& line : bad) {
        TMessageRecorder rec;
        EXPECT_FALSE(FProject.LoadMID(write(line))) << line.constData();
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text, "Invalid or corrupted data in the MID file.");
        EXPECT_EQ(rec.Messages[0].NWidth, 340);
    }

    {
        TMessageRecorder rec;
        BackupEnvironment().ModuleMID = "8100A1B3";
        EXPECT_FALSE(FProject.LoadMID(write(MidLine(24))));
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text, "This file is intended only for TR module with MID: 8100A1B2");
    }
    {
        // In service mode the MID that the service tool read is compared.
        TMessageRecorder rec;
        BackupEnvironment().ServiceMode = true;
        BackupEnvironment().ServiceMID = {0xB2, 0xA1, 0x00, 0x81};
        EXPECT_TRUE(FProject.LoadMID(write(MidLine(24))));
        BackupEnvironment().ServiceMID[0] = 0xB3;
        EXPECT_FALSE(FProject.LoadMID(write(MidLine(24))));
        EXPECT_EQ(rec.Messages.size(), 1u);
    }
    {
        TMessageRecorder rec;
        EXPECT_FALSE(FProject.LoadMID(write(header))); // no data line: no message
        EXPECT_TRUE(rec.Messages.empty());
        EXPECT_FALSE(FProject.LoadMID(Path("none.orvamid")));
        ASSERT_EQ(rec.Messages.size(), 1u);
        EXPECT_EQ(rec.Messages[0].Text, "Openning MID data error.");
    }
    {
        // A FIFO, a device that never ends and an oversized file are refused without waiting.
        TTestFifo fifo(Path("fifo.orvamid"));
        ASSERT_TRUE(fifo.Made());
        QFile big(Path("big.orvamid"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(2 << 20, '#') + "\r\n" + MidLine(24));
        big.close();
        for (const QString& name : {fifo.Path, QStringLiteral("/dev/zero"), big.fileName()}) {
            TMessageRecorder rec;
            EXPECT_FALSE(FProject.LoadMID(name)) << name.toStdString();
            ASSERT_EQ(rec.Messages.size(), 1u);
            EXPECT_EQ(rec.Messages[0].Text, "Openning MID data error.");
        }
        EXPECT_FALSE(fifo.Rescued());
    }
}

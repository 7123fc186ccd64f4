/*
 * Runs the IDE settings file through load and save, covering options, devices, clouds, UDP and COM
 * lists, recent projects and passwords. A typical test installs the bytes of a file, calls LoadAll
 * to read them into the globals and the transport lists, changes something, saves, and then looks
 * at the file's bytes, its keys or a second load. Passwords go through a secret backend, which the
 * fixture replaces with one that keeps its data in a map of the fixture. A new backend over the
 * same map then stands for a new session.
 */
#include "common/binarystream.h"
#include "common/meminifile.h"
#include "platform/secretstore.h"
#include "project/setupidefile.h"
#include "state/networksettings.h"
#include "state/setupide.h"
#include "state/transportlists.h"

#include "outputlines.h"
#include "testpaths.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

namespace {

// A secret store that keeps what it is given, as the Secret Service would across sessions.
class TFakeStore : public TSecretBackend {
public:
    explicit TFakeStore(QHash<QString, QString>* data) : FData(data) {}
    bool Write(const QString& key, const QString& secret) override {
        FData->insert(key, secret);
        return true;
    }
    std::optional<QString> Read(const QString& key) override {
        // A missing key gives nullopt, which a caller can tell from a stored empty secret.
        if (!FData->contains(key))
            return std::nullopt;
        return FData->value(key);
    }
    void Remove(const QString& key) override { FData->remove(key); }

private:
    // Not owned. The map belongs to the fixture, so its content stays when one backend is replaced
    // by another.
    QHash<QString, QString>* FData;
};

// SetupIDE, the secret backend and the recent-list callback are global, so SetUp and TearDown put
// them back and no test starts with what another left in them.
class SetupIDEFile : public ::testing::Test {
protected:
    void SetUp() override {
        SetupIDE = TSetupIDE{};
        SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR);
        SetSecretBackend(std::make_unique<TFakeStore>(&Store));
        ASSERT_TRUE(QDir().mkpath(TSetupIDEFile::DefaultDataPath()));
    }
    void TearDown() override {
        // The fake backend points into Store, so it has to go before the fixture's members are
        // destroyed. The callback goes too, because the tests that set it capture a local counter
        // that no longer exists here.
        SetSecretBackend(nullptr);
        TSetupIDEFile::OnProjectRecentChanged = nullptr;
        SetupIDE = TSetupIDE{};
    }
    // Writes the bytes as they are, with no settings code in between, so a test controls line
    // endings, key order and broken values. A failed ASSERT leaves only this helper; the test
    // itself goes on.
    void Install(const QByteArray& bytes) {
        QFile f(TSetupIDEFile::DefaultDataPath() + "ORVA_IDE.idecnfg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Installed() const {
        return ReadFileBytes(TSetupIDEFile::DefaultDataPath() + "ORVA_IDE.idecnfg");
    }
    // Loads as a new start would: SetupIDE begins from its defaults, except for the two paths,
    // which keep what SetUp or the test has set. Lists is not cleared here.
    void LoadAll() {
        const QString configuration = SetupIDE.PathConfiguration;
        const QString firmware = SetupIDE.PathFirmware;
        SetupIDE = TSetupIDE{};
        SetupIDE.PathConfiguration = configuration;
        SetupIDE.PathFirmware = firmware;
        TSetupIDEFile::LoadIDEsetup(Lists);
        TSetupIDEFile::LoadDevices(Lists);
        TSetupIDEFile::LoadGWUserName();
    }

    TTempDataDir DataDir;
    QHash<QString, QString> Store;
    TTransportLists Lists;
};

// Upper case, the same form HoldsInTheClear searches for.
QByteArray Hex(const TBinaryWriter& w) {
    return w.Bytes().toHex().toUpper();
}

} // namespace

TEST_F(SetupIDEFile, FixtureRoundTripsByteForByte) {
    const QByteArray fixture = ReadFileBytes(TestDataPath("settings/ORVA_IDE.idecnfg"));
    ASSERT_FALSE(fixture.isEmpty());
    Install(fixture);
    // The store's keys are a fixed name for the gateway tool, cloud/ with the account number, and
    // below that gateway/ with the ID as eight hex digits.
    Store = {{"gateway-tool", "gwtool1"}, {"cloud/7", "cloudpw"}, {"cloud/7/gateway/1A2B3C4D", "gwpw"}};
    // Of the two newer firmware versions of the COM device's type only 1.05 has been put in place.
    SetupIDE.PathFirmware = DataDir.File(QStringLiteral("Firmware"));
    ASSERT_TRUE(QDir().mkpath(SetupIDE.PathFirmware));
    // The file name carries the version without its dot: v105 is 1.05, held as 0x105 in the checks
    // below. An empty file is enough, since it only has to be there.
    QFile placed(QDir(SetupIDE.PathFirmware).filePath(QStringLiteral("PK-U2_v105.orvafw")));
    ASSERT_TRUE(placed.open(QIODevice::WriteOnly));
    placed.close();

    LoadAll();
    EXPECT_EQ(SetupIDE.Editor, 3);
    EXPECT_EQ(SetupIDE.ExternalEditor, "/usr/bin/gedit");
    EXPECT_FALSE(SetupIDE.ConnectRFProg);
    EXPECT_EQ(SetupIDE.Update, 46000);
    EXPECT_EQ(SetupIDE.TimeOutProg, 350);
    EXPECT_EQ(SetupIDE.ClipBoardSeparator, 9);
    EXPECT_EQ(SetupIDE.Sound.RFFilterOverflowWav, QString::fromUtf8("/home/user/für.wav"));
    EXPECT_FALSE(SetupIDE.Sound.BuildWarningBeep);
    EXPECT_EQ(SetupIDE.OpenProject, 2);
    EXPECT_TRUE(SetupIDE.AutoSaveDesktop);
    EXPECT_EQ(SetupIDE.GWToolPWD, "gwtool1");
    EXPECT_TRUE(SetupIDE.DMSaveOnlyAlias);
    // Expand 5: Usb and Usb_GW only.
    const TDeviceManagerTree& t = SetupIDE.DeviceManagerTree;
    // 5 is 1 + 4, so two of the nine flags are on and the other seven are off.
    EXPECT_TRUE(t.Usb && t.Usb_GW);
    EXPECT_FALSE(t.Usb_PK || t.Usb_GSM || t.Usb_Eth || t.Usb_Wifi || t.Cloud || t.Udp || t.Com);

    // The sizes are asserted before indexing, because operator[] on a non-const Qt map adds a
    // default entry for a missing key, and such an entry could reach the save at the end.
    ASSERT_EQ(SetupIDE.DevicesInfo.size(), 2);
    const TUSBDeviceInfo& kit = SetupIDE.DevicesInfo[0x0A000001];
    EXPECT_EQ(kit.Alias.Text(), "Kit one");
    EXPECT_EQ(kit.SN.Text(), "0A000001");
    // The type equals the top byte of the ID: 0x0A for 0x0A000001, and 0x1A for the gateway
    // 0x1A2B3C4D further down.
    EXPECT_EQ(kit.DType, 0x0A);
    EXPECT_EQ(kit.Ver_I, 0x105);
    EXPECT_EQ(kit.QuickDevice, Quick_1);
    // The device marked Quick_1 appears in slot 0. Slot 1 leads to cloud account 7, and Interface
    // tells the kinds of slot apart.
    EXPECT_EQ(SetupIDE.QuickDevice[0].Interface, TDeviceInterface(1));
    EXPECT_EQ(SetupIDE.QuickDevice[0].DeviceID, 0x0A000001);
    EXPECT_FALSE(Lists.LockedDevice.has_value());

    ASSERT_EQ(Lists.CloudsInfo.size(), 1);
    const TCloudInfo& cloud = Lists.CloudsInfo[7];
    EXPECT_EQ(cloud.Alias, "Main account");
    EXPECT_EQ(cloud.Password, "cloudpw");
    EXPECT_EQ(cloud.Mode, 2);
    EXPECT_TRUE(cloud.Flag);
    EXPECT_EQ(cloud.LastCount, 50);
    const TGWInfo& gw = cloud.Gateways[0x1A2B3C4D];
    EXPECT_EQ(gw.Password, "gwpw");
    EXPECT_EQ(gw.Type, 0x1A);
    EXPECT_EQ(gw.Registration, "N/A");
    EXPECT_EQ(SetupIDE.QuickDevice[1].Interface, TDeviceInterface(2));
    EXPECT_EQ(SetupIDE.QuickDevice[1].AccountID, 7);

    ASSERT_EQ(Lists.UDPInfo.size(), 2);
    EXPECT_EQ(Lists.UDPInfo[1].UserType, "");
    EXPECT_EQ(Lists.UDPInfo[2].UserType, "MyGW");
    EXPECT_EQ(Lists.UDPInfo[2].IDText, "20000011");
    EXPECT_EQ(Lists.UDPInfo[2].Flag, 1);
    EXPECT_EQ(SetupIDE.QuickDevice[2].Interface, TDeviceInterface(3));
    EXPECT_EQ(SetupIDE.QuickDevice[2].AccountID, -1);
    EXPECT_EQ(Lists.UDPModes.size(), 2);
    // Kept as text with its CR LF, not split into names.
    EXPECT_EQ(Lists.UDPHost, QByteArray("gw-hall\r\n"));
    ASSERT_EQ(Lists.COMInfo.size(), 1);
    EXPECT_EQ(Lists.COMInfo[3].Port, "/dev/ttyACM0");
    EXPECT_EQ(Lists.COMInfo[3].Protocol, pCDC_ORVA);
    // Its type lists newer firmware (1.03 against 1.05 and 1.20); the offer is the newest one whose
    // file is there.
    EXPECT_TRUE(Lists.COMInfo[3].UpdateFW);
    EXPECT_EQ(Lists.COMInfo[3].UpdateFW_Ver, 0x105);
    EXPECT_EQ(SetupIDE.KRO.Version.size(), 3);
    ASSERT_EQ(SetupIDE.GWTool.WIFIVersion.size(), 1);
    EXPECT_EQ(SetupIDE.GWTool.WIFIVersion[0].VerI, 0x100);
    EXPECT_FALSE(SetupIDE.Firmware.isEmpty());
    EXPECT_EQ(SetupIDE.TypeModule.size(), 13);
    EXPECT_EQ(SetupIDE.GWUserName[0x1A2B3C4D].UserName, "admin");

    // Nothing has changed since the load, so the save has to give back the same bytes. This guards
    // the order of keys and the form of numbers and hex values in the writer.
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    EXPECT_EQ(Installed(), fixture);
}

TEST_F(SetupIDEFile, UDPBroadcastFlagSurvivesInTheStateByte) {
    Install(ReadFileBytes(TestDataPath("settings/ORVA_IDE.idecnfg")));
    LoadAll();
    ASSERT_TRUE(Lists.UDPInfo.contains(1) && Lists.UDPInfo.contains(2));
    // One entry gets the flag and the other goes without it, so both settings pass through the
    // save and the load.
    Lists.UDPInfo[1].Broadcast = true;
    Lists.UDPInfo[2].Broadcast = false;
    Lists.UDPInfo[2].State2 |= 0x80; // the byte's other bits stay as they were
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    LoadAll();
    EXPECT_TRUE(Lists.UDPInfo[1].Broadcast);
    EXPECT_FALSE(Lists.UDPInfo[2].Broadcast);
    // 0x80 is still set while Broadcast is false, so the save has to merge the flag into the byte
    // instead of writing a new byte.
    EXPECT_EQ(Lists.UDPInfo[2].State2 & 0x80, 0x80);
}

TEST_F(SetupIDEFile, ForcedOptionsAndDefaults) {
    // ControlFile=0 and Help=1 are overridden by the load, and the save writes the forced values 1
    // and 0 back. The empty Dir and Default fall back to the program's folder and a default
    // project in it.
    Install("[IDE]\r\nControlFile=0\r\nHelp=1\r\nEditor=x\r\n\r\n[Project]\r\nDir=\r\nDefault=\r\n\r\n");
    LoadAll();
    EXPECT_TRUE(SetupIDE.ControlFile);
    EXPECT_EQ(SetupIDE.HelpLeng, 0);
    EXPECT_EQ(SetupIDE.Editor, 1); // not a number: the default
    EXPECT_EQ(SetupIDE.ProjectDir, TSetupIDEFile::ProgramDir());
    // The name is appended directly, so ProgramDir has to end in a separator.
    EXPECT_EQ(SetupIDE.DefaultProject, TSetupIDEFile::ProgramDir() + "default.orvaprj");
    EXPECT_EQ(SetupIDE.CompilerOptions, "-a -bu -Q -Vn -cif -F -eL -dc");
    EXPECT_EQ(SetupIDE.TimeOutProg, 200);
    EXPECT_TRUE(SetupIDE.DeviceManagerTree.Com);
    // The file lists no UDP modes, so one built-in mode takes their place.
    ASSERT_EQ(Lists.UDPModes.size(), 1);
    EXPECT_EQ(Lists.UDPModes[0], qMakePair(QStringLiteral("ORVA gateway"), 34));
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    TMemIniFile back(TSetupIDEFile::FileName());
    EXPECT_EQ(back.ReadString("IDE", "ControlFile", ""), "1");
    EXPECT_EQ(back.ReadString("IDE", "Help", ""), "0");
    // An option that is off, an empty password and an empty COM list leave no key or section
    // behind.
    EXPECT_FALSE(back.ValueExists("Devices", "SaveOnlyAlias"));
    EXPECT_FALSE(back.ValueExists("Devices", "GWPWD"));
    // The file had no Expand key, so all nine flags are on: 2^9 - 1 = 511.
    EXPECT_EQ(back.ReadString("Devices", "Expand", ""), "511");
    EXPECT_FALSE(back.SectionExists("COM"));
}

// The gateway name service and the extra serial ports are read when the keys are there and kept by a
// save that does not write them.
TEST_F(SetupIDEFile, NameServiceAndExtraPortsComeFromTheSettings) {
    Install("[IDE]\r\n\r\n");
    LoadAll();
    EXPECT_EQ(NetworkSettings.DNSURL, TNetworkSettings{}.DNSURL);
    EXPECT_TRUE(NetworkSettings.ExtraCOMPorts.isEmpty());
    // The ports are split at semicolons and the empty piece in the middle is dropped, so two ports
    // remain.
    Install("[IDE]\r\nDNSURL=https://names.test/\r\nExtraCOMPorts=/dev/pts/7;;/tmp/kit\r\n\r\n");
    LoadAll();
    EXPECT_EQ(NetworkSettings.DNSURL, "https://names.test/");
    EXPECT_EQ(NetworkSettings.ExtraCOMPorts, QStringList({"/dev/pts/7", "/tmp/kit"}));
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    LoadAll();
    EXPECT_EQ(NetworkSettings.DNSURL, "https://names.test/");
    EXPECT_EQ(NetworkSettings.ExtraCOMPorts.size(), 2);
}

TEST_F(SetupIDEFile, RecentListClosesGapsAndKeepsOrderAndLimitAcrossSaves) {
    // Entry 1 is empty, so A and B move up to places 0 and 1. Keys in the file count from 1, the
    // array from 0.
    Install("[ProjectRecent]\r\n1=\r\n2=A\r\n3=B\r\n\r\n");
    LoadAll();
    EXPECT_EQ(SetupIDE.ProjectRecent[0].FileName, "A");
    EXPECT_EQ(SetupIDE.ProjectRecent[1].FileName, "B");
    EXPECT_EQ(SetupIDE.ProjectRecent[2].FileName, "");
    EXPECT_EQ(SetupIDE.ProjectRecentFile, "A");

    // Twelve adds go into ten places with the newest in front, so A, B and projects 1 and 2 fall
    // off the end.
    for (int k = 1; k <= 12; ++k)
        TSetupIDEFile::AddProjectRecent(QStringLiteral("/p/%1.orvaprj").arg(k));
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    TMemIniFile ini(TSetupIDEFile::FileName());
    EXPECT_EQ(ini.ReadSection("ProjectRecent"),
              QStringList({"File", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    LoadAll();
    // Place 0 holds project 12 and place 9 holds 12 - 9 = 3.
    for (int k = 0; k < ProjectRecentCount; ++k)
        EXPECT_EQ(SetupIDE.ProjectRecent[k].FileName, QStringLiteral("/p/%1.orvaprj").arg(12 - k));
}

// A project file name holding line breaks stays one value: it cannot add sections or keys to the
// settings file, cut the list or move its entries.
TEST_F(SetupIDEFile, RecentProjectNameWithLineBreaksStaysOneValue) {
    Install("[ProjectRecent]\r\n1=/p/a.orvaprj\r\n2=/p/b.orvaprj\r\n\r\n[Devices]\r\nExpand=511\r\n\r\n");
    LoadAll();
    // Holds an LF, a CR LF and a lone CR. Written as it is, the name would open a second [Devices]
    // section with a password key and bring in another entry 1.
    const QString hostile = QStringLiteral("/p/x\n[Devices]\nGWPWD=6162\r\n[ProjectRecent]\r1=/evil.orvaprj");
    TSetupIDEFile::AddProjectRecent(hostile);
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));

    const QByteArray file = Installed();
    EXPECT_EQ(file.count("\n[Devices]"), 1);
    // The section may open the file with no line break before it; startsWith then adds the missing
    // 1.
    EXPECT_EQ(file.count("\n[ProjectRecent]") + file.startsWith("[ProjectRecent]"), 1);
    EXPECT_FALSE(file.contains("\nGWPWD")) << file.toStdString();
    EXPECT_FALSE(file.contains("\n1=/evil")) << file.toStdString();
    TMemIniFile ini(TSetupIDEFile::FileName());
    EXPECT_EQ(ini.ReadSection("ProjectRecent"),
              QStringList({"File", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    LoadAll();
    EXPECT_TRUE(SetupIDE.GWToolPWD.isEmpty());
    QString flattened = hostile;
    // Each CR and each LF becomes one space, so a CR LF gives two and the name keeps its length.
    flattened.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    EXPECT_EQ(SetupIDE.ProjectRecent[0].FileName, flattened);
    EXPECT_EQ(SetupIDE.ProjectRecent[1].FileName, "/p/a.orvaprj");
    EXPECT_EQ(SetupIDE.ProjectRecent[2].FileName, "/p/b.orvaprj");
}

TEST_F(SetupIDEFile, AddProjectRecentMovesAndRefreshes) {
    QString dir = DataDir.Path();
    // Opening for writing creates an empty file, which the temporary closes at the end of the
    // statement.
    QFile(dir + "/exists.orvaprj").open(QIODevice::WriteOnly);
    int refreshes = 0;
    TSetupIDEFile::OnProjectRecentChanged = [&] { ++refreshes; };
    // Each add goes to the front, so adding p10 first and p1 last leaves the list reading p1 to
    // p10.
    for (int k = 10; k >= 1; --k)
        TSetupIDEFile::AddProjectRecent(QStringLiteral("p%1").arg(k));
    EXPECT_EQ(refreshes, 10);

    TSetupIDEFile::AddProjectRecent("p1"); // already first: nothing changes, no refresh
    EXPECT_EQ(refreshes, 10);
    TSetupIDEFile::AddProjectRecent("p4");
    TSetupIDEFile::AddProjectRecent("P1"); // other letter case: another entry, p10 falls off
    // Moving p4 to the front gives p4 p1 p2 p3 p5 and so on to p10. P1 then goes in front of that
    // as a new entry, which pushes p10 out of the ten places.
    const char* expected[] = {"P1", "p4", "p1", "p2", "p3", "p5", "p6", "p7", "p8", "p9"};
    for (int k = 0; k < ProjectRecentCount; ++k)
        EXPECT_EQ(SetupIDE.ProjectRecent[k].FileName, expected[k]) << k;

    TSetupIDEFile::AddProjectRecent(dir + "/exists.orvaprj");
    // Available depends on the file being there: this one was created above, while P1, now in
    // second place, was not.
    EXPECT_TRUE(SetupIDE.ProjectRecent[0].Available);
    EXPECT_FALSE(SetupIDE.ProjectRecent[1].Available);
}

TEST_F(SetupIDEFile, RemovingARecentEntryMovesTheLaterOnesUpAndClearingEmptiesAll) {
    for (int k = 10; k >= 1; --k)
        TSetupIDEFile::AddProjectRecent(QStringLiteral("p%1").arg(k));
    int refreshes = 0;
    TSetupIDEFile::OnProjectRecentChanged = [&] { ++refreshes; };
    // The number counts from 1, so 3 takes out p3 at index 2.
    TSetupIDEFile::RemoveProjectRecent(3);
    const char* expected[] = {"p1", "p2", "p4", "p5", "p6", "p7", "p8", "p9", "p10", ""};
    for (int k = 0; k < ProjectRecentCount; ++k)
        EXPECT_EQ(SetupIDE.ProjectRecent[k].FileName, expected[k]) << k;
    // Nine entries are left, so number 9 is p10 at index 8 and nothing has to move up.
    TSetupIDEFile::RemoveProjectRecent(9); // the last used one
    EXPECT_EQ(SetupIDE.ProjectRecent[8].FileName, "");
    EXPECT_EQ(SetupIDE.ProjectRecent[7].FileName, "p9");
    // 0 and 11 lie outside 1 to 10 and are ignored without a refresh, so the counter stays at 2
    // for the two removals above.
    TSetupIDEFile::RemoveProjectRecent(0);
    TSetupIDEFile::RemoveProjectRecent(11);
    EXPECT_EQ(refreshes, 2);
    TSetupIDEFile::ClearProjectRecent();
    for (const TFileRecent& r : SetupIDE.ProjectRecent)
        EXPECT_TRUE(r.FileName.isEmpty());
    EXPECT_EQ(refreshes, 3);
}

namespace {
// A settings file of an older release, holding the passwords in the clear.
QByteArray ClearPasswordsFile() {
    // The cloud value is five strings ending with the password, two numbers and the gateway count,
    // here 1. The gateway follows with its ID, a name and its password as strings, and three more
    // bytes.
    TBinaryWriter cloud;
    for (const char* text : {"srv", "acc", "1", "user", "clear-cloud"})
        cloud.WriteString(text);
    cloud.WriteInt32(0);
    cloud.WriteInt32(0);
    cloud.WriteInt32(1);
    for (const char* text : {"01000002", "gw", "clear-gw"})
        cloud.WriteString(text);
    cloud.WriteBytes(QByteArray(3, '\0'));
    // GWPWD is longer than the 8 characters a load keeps, so the text in the file and the loaded
    // password can be told apart.
    return "[Devices]\r\nGWPWD=toolpass-too-long\r\n\r\n[Clouds]\r\n5=" + Hex(cloud) + "\r\n\r\n";
}

// The secret as text, or as the UTF-16 characters of a binary value's hexadecimal text.
bool HoldsInTheClear(const QByteArray& file, const char* secret) {
    // UTF-16 in little-endian order puts a zero byte after each ASCII character, so "to" is looked
    // for as 74006F00. This works for ASCII secrets only.
    QByteArray utf16;
    for (const char* c = secret; *c; ++c)
        utf16 += QByteArray(1, *c) + '\0';
    return file.contains(secret) || file.contains(utf16.toHex().toUpper());
}
} // namespace

TEST_F(SetupIDEFile, PasswordsMoveFromTheFileToTheSecretStore) {
    Install(ClearPasswordsFile());
    LoadAll();
    EXPECT_EQ(SetupIDE.GWToolPWD, "toolpass"); // at most 8 characters
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    const QByteArray saved = Installed();
    // "toolpass" is also the start of the longer text in the old file, so this finds that text as
    // well.
    for (const char* secret : {"toolpass", "clear-cloud", "clear-gw"})
        EXPECT_FALSE(HoldsInTheClear(saved, secret)) << secret;
    // The key itself stays, although the password is no longer readable in its value.
    EXPECT_TRUE(TMemIniFile(TSetupIDEFile::FileName()).ValueExists("Devices", "GWPWD"));
    EXPECT_EQ(Store.value("gateway-tool"), "toolpass");
    EXPECT_EQ(Store.value("cloud/5"), "clear-cloud");
    EXPECT_EQ(Store.value("cloud/5/gateway/01000002"), "clear-gw");

    // A new session finds them in the store.
    SetSecretBackend(std::make_unique<TFakeStore>(&Store));
    LoadAll();
    EXPECT_EQ(SetupIDE.GWToolPWD, "toolpass");
    EXPECT_EQ(Lists.CloudsInfo[5].Password, "clear-cloud");
    EXPECT_EQ(Lists.CloudsInfo[5].Gateways[0x01000002].Password, "clear-gw");
}

// Where no secret store runs (no session bus), the clear passwords of an older file stay in it as
// they were, instead of being emptied and lost; the Output log says so once. A password changed in
// the session is never written in the clear, and a store that runs later takes the rest.
TEST_F(SetupIDEFile, ClearPasswordsStayUntilAStoreTakesThem) {
    const QByteArray old = ClearPasswordsFile();
    Install(old);
    // Takes out the fake store that SetUp put in.
    SetSecretBackend(nullptr);
    LoadAll();
    // The second save has to keep the passwords as well, and must not log the message again.
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    const QByteArray saved = Installed();
    // The full text survives although the loaded password is cut to "toolpass", so the save has to
    // keep the file's own text and not write back the value in memory.
    EXPECT_TRUE(saved.contains("GWPWD=toolpass-too-long")) << saved.toStdString();
    EXPECT_TRUE(HoldsInTheClear(saved, "clear-cloud"));
    EXPECT_TRUE(HoldsInTheClear(saved, "clear-gw"));
    EXPECT_EQ(OutputLines().filter("still stored there in the clear").size(), 1);

    // A new session without a store still has them.
    SetSecretBackend(nullptr);
    LoadAll();
    EXPECT_EQ(SetupIDE.GWToolPWD, "toolpass");
    EXPECT_EQ(Lists.CloudsInfo[5].Password, "clear-cloud");
    EXPECT_EQ(Lists.CloudsInfo[5].Gateways[0x01000002].Password, "clear-gw");

    // Changed in the session: neither the new password nor the old copy is written.
    SetupIDE.GWToolPWD = "newpass";
    Lists.CloudsInfo[5].Password = "new-cloud";
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    const QByteArray changed = Installed();
    for (const char* secret : {"toolpass", "newpass", "clear-cloud", "new-cloud"})
        EXPECT_FALSE(HoldsInTheClear(changed, secret)) << secret;
    // This is decided for each password: the gateway's is unchanged and stays, although it sits in
    // the same value as the account password that was dropped.
    EXPECT_TRUE(HoldsInTheClear(changed, "clear-gw"));

    // A store that runs takes what is left, and the file holds no password any more.
    Install(old);
    SetSecretBackend(std::make_unique<TFakeStore>(&Store));
    LoadAll();
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    const QByteArray moved = Installed();
    for (const char* secret : {"toolpass", "clear-cloud", "clear-gw"})
        EXPECT_FALSE(HoldsInTheClear(moved, secret)) << secret;
    EXPECT_EQ(Store.value("cloud/5/gateway/01000002"), "clear-gw");
}

TEST_F(SetupIDEFile, DamagedEntriesAreSkipped) {
    // The one whole device value. It is used below under a good key, under bad keys and cut short.
    TBinaryWriter usb;
    usb.WriteString("ok");
    usb.WriteInt32(1);
    usb.WriteInt32(2);
    usb.WriteBytes(QByteArray::fromHex("000001")); // locked
    TBinaryWriter hostile;
    hostile.WriteInt32(0x7FFFFFFF); // string count far beyond the value
    TBinaryWriter hostileGateways;
    // The five strings and two numbers are well formed, so the gateway count is the first thing
    // wrong in this value.
    for (int k = 0; k < 5; ++k)
        hostileGateways.WriteString("x");
    hostileGateways.WriteInt32(0);
    hostileGateways.WriteInt32(0);
    hostileGateways.WriteInt32(1000000); // gateways that are not there
    TBinaryWriter name;
    name.WriteString("u");
    // In [Devices], ZZ is not hex, 123456789 does not fit in 32 bits, 0G is not hex, and left(10)
    // keeps 5 bytes where the two numbers and three last bytes alone need 11. Only 01000004 is
    // whole. In [Clouds], x is not a number; in [UDP], one byte is too short for an entry. In
    // [GW], only 0000000B has both a hex key and a readable name.
    Install("[Devices]\r\nGWPWD=\r\nExpand=1\r\nZZ=" + Hex(usb) + "\r\n123456789=" + Hex(usb) +
            "\r\n01000001=" + Hex(hostile) + "\r\n01000002=0G\r\n01000003=" + Hex(usb).left(10) +
            "\r\n01000004=" + Hex(usb) + "\r\n\r\n[Clouds]\r\nx=" + Hex(hostileGateways) +
            "\r\n1=" + Hex(hostileGateways) + "\r\n\r\n[UDP]\r\n1=00\r\n\r\n[COM]\r\n2=" + Hex(hostile) +
            "\r\n\r\n[GW]\r\nNOTHEX=" + Hex(name) + "\r\n0000000A=" + Hex(hostile) +
            "\r\n0000000B=" + Hex(name) + "\r\n\r\n");
    LoadAll();
    ASSERT_EQ(SetupIDE.DevicesInfo.keys(), QList<int32_t>({0x01000004}));
    EXPECT_EQ(Lists.LockedDevice, 0x01000004);
    EXPECT_TRUE(Lists.CloudsInfo.isEmpty());
    EXPECT_TRUE(Lists.UDPInfo.isEmpty());
    EXPECT_TRUE(Lists.COMInfo.isEmpty());
    EXPECT_EQ(SetupIDE.GWUserName.keys(), QList<int32_t>({0x0B}));
}

TEST_F(SetupIDEFile, SaveOnlyAliasDropsDevicesWithoutAlias) {
    // No file is installed, so this load gives the defaults.
    LoadAll();
    SetupIDE.DMSaveOnlyAlias = true;
    // Both devices get an ID and a serial number, so the alias alone decides which one is saved.
    TUSBDeviceInfo named, unnamed;
    named.ID = 0x0A000001;
    named.SN.SetText("0A000001");
    named.Alias.SetText("Bench");
    unnamed.ID = 0x0A000002;
    unnamed.SN.SetText("0A000002");
    SetupIDE.DevicesInfo = {{named.ID, named}, {unnamed.ID, unnamed}};
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    TMemIniFile ini(TSetupIDEFile::FileName());
    // SaveOnlyAlias is written now that it is on, and GWPWD is absent because no password is set.
    // The device's key is its ID as eight hex digits.
    EXPECT_EQ(ini.ReadSection("Devices"), QStringList({"SaveOnlyAlias", "Expand", "0A000001"}));
}

TEST_F(SetupIDEFile, FailedSaveReportsAndKeepsTheFile) {
    // A folder under the file's name makes the write fail, and Exists does not take it for a
    // settings file.
    ASSERT_TRUE(QDir().mkpath(TSetupIDEFile::DefaultDataPath() + "ORVA_IDE.idecnfg"));
    EXPECT_FALSE(TSetupIDEFile::Exists());
    LoadAll();
    // Created after the load, so it records only what the save reports.
    TMessageRecorder messages;
    EXPECT_FALSE(TSetupIDEFile::SaveIDEsetup(Lists));
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "Error writing to ORVA_IDE.idecnfg!");
    EXPECT_EQ(messages.Messages[0].TitleMsg, mtError);
    EXPECT_EQ(messages.Messages[0].NWidth, 350);
}

TEST(SetupIDEFileHex, CheckCharHEX) {
    // [Devices] holds setting names next to keys that are IDs in hex, so a name such as GWPWD must
    // not pass as hex. A 0x prefix, a space and empty text are refused too.
    EXPECT_TRUE(TSetupIDEFile::CheckCharHEX("09afAF"));
    for (const char* text : {"", "GWPWD", "12 3", "0x1"})
        EXPECT_FALSE(TSetupIDEFile::CheckCharHEX(text)) << text;
}

TEST_F(SetupIDEFile, ShippedDefaultFileGivesTheDefaultsAndKeepsItsForm) {
    // Read from the program's data folder and not from the test data, so a change to that file or
    // to the defaults it is compared with shows up here.
    const QByteArray shipped = ReadFileBytes(QStringLiteral(ORVA_CONFIG_DIR "/../data/ORVA_IDE.idecnfg"));
    ASSERT_FALSE(shipped.isEmpty());
    Install(shipped);
    EXPECT_TRUE(TSetupIDEFile::Exists());
    LoadAll();
    const TSetupIDE defaults;
    EXPECT_EQ(SetupIDE.Editor, defaults.Editor);
    EXPECT_EQ(SetupIDE.OpenProject, 3);
    EXPECT_EQ(SetupIDE.TimeOutProg, 200);
    EXPECT_EQ(SetupIDE.ProjectDir, TSetupIDEFile::ProgramDir());
    EXPECT_EQ(Lists.UDPModes.size(), 1);
    ASSERT_TRUE(TSetupIDEFile::SaveIDEsetup(Lists));
    // Empty folders read as the program's folder and are written so.
    const QByteArray program = TSetupIDEFile::ProgramDir().toUtf8();
    // The program's folder depends on where the test runs, so it is taken out again. What remains
    // has to equal the shipped file byte for byte.
    EXPECT_EQ(Installed()
                  .replace("Dir=" + program, "Dir=")
                  .replace("Default=" + program + "default.orvaprj", "Default="),
              shipped);
}

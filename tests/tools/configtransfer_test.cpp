/*
 * Runs configuration uploads and downloads as the editor's buttons start them, against a simulated
 * module or, in service mode, against a network host that records requests. The fixture registers
 * a plain editor object, builds the transfer on the programming fixture's device and loads a
 * definition into the global SetupIDE.Config, which carries the values in both directions. Tests
 * set values there or in the data page rows, click, and then check boxes, log lines, bytes and the
 * module's mode. Since device and configuration outlive a click, each test also looks at what is
 * left behind.
 */
#include "ide/programming/programmingfixture.h"

#include "common/configimage.h"
#include "common/kro.h"
#include "device/programmingtexts.h"
#include "network/meshkro.h"
#include "network/networkhost.h"
#include "testpaths.h"
#include "tools/trconfig/configtransfer.h"
#include "tools/trconfig/configtransferhost.h"

#include <QDir>

namespace {

// Plays the configuration editor for the transfer: its answers are plain fields a test can set,
// and what the transfer asks of it is stored in the same fields. Rows is overwritten by
// DataRowsTaken, so after an upload it shows what was taken, not what the test typed.
class TEditor : public TConfigTransferHost {
public:
    QString File = QStringLiteral("c.xml");
    bool Modifi = false, Data = false;
    TConfigDataRows Rows{};
    int ShownImages = 0, Version = 2, SwitchedTo = -1;
    bool Upload = true, Download = true;
    QString FileName() const override { return File; }
    bool Modified() const override { return Modifi; }
    bool DataPageActive() const override { return Data; }
    TConfigDataRows DataRows() const override { return Rows; }
    void DataRowsTaken(const TConfigDataRows& rows) override { Rows = rows; }
    void ShowReadImages() override { ++ShownImages; }
    int SelectedVersion() const override { return Version; }
    // Both fields change, so a later question for the selected version gets the new one, while
    // SwitchedTo stays -1 as long as no switch was asked for.
    void SwitchVersion(int index) override { SwitchedTo = Version = index; }
    void SetUploadEnabled(bool e) override { Upload = e; }
    void SetDownloadEnabled(bool e) override { Download = e; }
    bool EditorExists() const override { return true; }
};

// The service-mode requests as the service tool would take them.
class TKSMHost : public TNetworkHost {
public:
    QStringList Sent;
    bool SendKSMRequest() override {
        // The request is copied first, because the answer below is written over the same packet
        // buffer.
        Sent << QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(MeshKRO.Packet), MeshKRO.Length).toHex(' '));
        // A configuration read answers with the image under the module's mask.
        if (MeshKRO.Packet[0] == 2 && MeshKRO.Packet[1] == 2) {
            // Only the 32 image bytes are masked; the two after them go out as they are, which
            // makes the length 34. The receiver must apply the same XOR to get the values 0 to 31
            // back.
            for (int i = 0; i < 32; ++i)
                MeshKRO.Packet[i] = uint8_t(i) ^ 0x34;
            MeshKRO.Packet[32] = 0xC3;
            MeshKRO.Packet[33] = 0x01;
            MeshKRO.Length = 34;
        }
        // Every request succeeds. Those other than the read leave the packet as it was.
        return true;
    }
};

class ConfigTransferTest : public ProgrammingFixture {
protected:
    void SetUp() override {
        ProgrammingFixture::SetUp();
        FOldPath = SetupIDE.PathConfiguration;
        SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR);
        CurrentProject->Terminal.KROVersion = 0x302;
        SetConfigTransferHost(&Editor);
        Transfer = std::make_unique<TConfigTransfer>(*Device, *Commands, Host2, ProgHost, Main);
        Load(2);
    }
    void TearDown() override {
        // The transfer was built on the device and commands of the base fixture, so it goes before
        // the base tears those down.
        Transfer.reset();
        SetConfigTransferHost(nullptr);
        SetNetworkHost(nullptr);
        // The configuration is global; resetting it keeps one test's elements and passwords out of
        // the next.
        SetupIDE.Config = TConfig();
        SetupIDE.PathConfiguration = FOldPath;
        ProgrammingFixture::TearDown();
    }
    void Load(int index) {
        TConfig& c = SetupIDE.Config;
        // Starts from an empty configuration, so a band or channel set by an earlier case does not
        // carry over. Index 1 is a definition below 3.0, index 2 is 3.00.
        c = TConfig();
        ASSERT_EQ(LoadKROConfig(c, QDir(QStringLiteral(ORVA_CONFIG_DIR)).filePath(TRConfigFileName(index)),
                                TKRO::KnownVersions(), false),
                  0);
        // Must follow the load, as the defaults go into the elements the definition creates.
        ApplyDefaultValues(c, 1, 8);
        c.FFilePath = Write("c.xml", "<ConfigGroup Version=\"3.00\"/>");
    }

    TEditor Editor;
    TConfigMainHost Main;
    std::unique_ptr<TConfigTransfer> Transfer;
    QString FOldPath;
};

} // namespace

TEST_F(ConfigTransferTest, UploadToTheModuleAndItsFailures) {
    struct {
        const char* What;
        uint8_t OS;
        int Definition;
        int Band, Channel;
        bool Written;
        // All message boxes of the upload joined together; empty means none may appear.
        QString Box;
    } cases[] = {
        {"written", 0x42, 2, 1, 52, true, ""},
        {"OS too old", 0x33, 2, 1, 52, false, "1|Connected TR module does not support configuration."},
        {"definition too new", 0x3F, 2, 1, 52, false,
         "1|Connected TR module does not support configuration version 3.0 and higher."},
        {"definition too old", 0x40, 1, 1, 52, false,
         "1|Connected TR module supports only configuration version 3.0 and higher."},
        {"433 MHz on a 916 MHz module", 0x42, 2, 2, 8, false,
         "1|RF band cannot be changed. RF band 433 MHz cannot be set to the connected TR module\rsupporting "
         "bands 868/916 MHz bands, because TR modules supporting 433 MHz and\r868/916 MHz bands are "
         "different in "
         "terms of their hardware."},
        {"channel out of range before OS 3.08", 0x37, 1, 1, 145, false,
         "1|RF or KSM channel value is out of the allowed range for RM-4xM.\rValue from 189 to 255 can be "
         "used "
         "only for RM-4xM with ORVA OS 3.08D or higher.\rPlease use value from 1 to 188."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.What);
        // Only the OS number varies between the cases. 0x3F and 0x40 lie on either side of the
        // step to definition 3.0: the first refuses the newer definition and the second refuses
        // the older one.
        SetModule(k.OS, 0x24, 0x08B8);
        Load(k.Definition);
        TConfig& c = SetupIDE.Config;
        // Set after the load, which would otherwise put the defaults back.
        c.Element[ConfigId::RFBand].Bits_Value = uint8_t(k.Band);
        c.Element[ConfigId::ChannelA].Byte_Value = uint8_t(k.Channel);
        // Boxes, log and frames are emptied so that the counts below belong to this case alone.
        Messages.Boxes.clear();
        OutputLogs().LogUpload.Clear();
        Sim().ClearReceivedFrames();
        Idle();
        Transfer->ButtonUploadClick();
        EXPECT_EQ(Messages.Boxes.join('\n'), k.Box);
        // A refused upload leaves no entry in the upload log, only the aborted line in the output.
        EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), k.Written ? 1 : 0);
        if (k.Written) {
            EXPECT_GE(FramesOf(0xF6), 1);
            EXPECT_TRUE(OutputLines().contains(
                "TR configuration uploaded: <B><FONT color=\"#00AA00\">c.xml</FONT></B> .....<B><FONT "
                "color=\"#00AA00\"> OK</FONT></B>"));
            EXPECT_TRUE(OutputLogs().LogUpload.Lines().value(0).contains("  c.xml"));
            // The band sits in the two lowest bits, and the written case uses band 1.
            EXPECT_EQ(c.DataE[kCfgRFBandByte] & 3, 1);
        } else {
            EXPECT_TRUE(OutputLines().contains(progtext::kUploadingAborted));
        }
        // Programming mode ends on every way out and the device is given back.
        EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
        EXPECT_FALSE(Device->Manual());
        EXPECT_FALSE(CurrentProject->FProg);
        // The button is enabled again after a refusal as well, so the user can correct the value
        // and retry.
        EXPECT_TRUE(Editor.Upload);
    }
}

TEST_F(ConfigTransferTest, DataPageRowsAreUploadedWithoutTheModuleBits) {
    // With the data page active the bytes come from the rows, and the elements are updated from
    // them, not the other way round.
    Editor.Data = true;
    BuildConfigBytes(SetupIDE.Config);
    // Rows count from 0 and DataF from 1, so row 0 is DataF[1] and row 28 is DataF[29]. Starting
    // from the built bytes keeps the untouched rows valid.
    for (int i = 1; i <= 29; ++i)
        Editor.Rows[size_t(i - 1)] = SetupIDE.Config.DataF[size_t(i)];
    Editor.Rows[16] = 60; // channel A
    Editor.Rows[29] = 0xFF;
    Editor.Rows[30] = 0xFD;
    Transfer->ButtonUploadClick();
    // Bits 3 and 5 belong to the module and are taken out: 0xFF without 0x28 is 0xD7.
    EXPECT_EQ(Editor.Rows[29], 0xD7);
    // Only the two lowest bits of this row are the user's: 0xFD & 0x03 = 0x01.
    EXPECT_EQ(Editor.Rows[30], 0x01);
    EXPECT_EQ(SetupIDE.Config.Element[ConfigId::ChannelA].Byte_Value, 60);
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 1);
}

TEST_F(ConfigTransferTest, ServiceModeUploadAndDownload) {
    TKSMHost ksm;
    SetNetworkHost(&ksm);
    // In service mode the same button click goes out through the network host instead of the
    // programming interface.
    Device->SetKSM(true);
    TConfig& c = SetupIDE.Config;
    c.Element[ConfigId::AccessPasswordOn].FrameCheck_Value = true;
    c.Element[ConfigId::AccessPassword].EditPwd_Size = 16;
    c.Element[ConfigId::AccessPassword].EditPwd_Value = QStringLiteral("abc");
    // The session's own password: writing the same one keeps the session.
    std::fill(std::begin(Device->FKSM.PWDAccess), std::end(Device->FKSM.PWDAccess), 0);
    std::copy_n("abc", 3, Device->FKSM.PWDAccess);
    Transfer->ButtonUploadClick();
    // Switched off ahead of the checks, since a failing ASSERT leaves the test at once.
    Device->SetKSM(false);
    ASSERT_GE(ksm.Sent.size(), 2);
    // The configuration image goes first and the password second; the image follows its two
    // command bytes directly.
    EXPECT_TRUE(ksm.Sent[0].startsWith(
        "02 0f " +
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(c.DataF.data()), 32).toHex(' '))));
    // 61 62 63 is "abc" in ASCII, the password as typed.
    EXPECT_TRUE(ksm.Sent[1].startsWith("02 05 16 02 06 ff ff 00 61 62 63")) << ksm.Sent[1].toStdString();
    EXPECT_TRUE(ksm.Sent[1].endsWith("00")) << "no OS reset: the session goes on";
    EXPECT_TRUE(Messages.Boxes.isEmpty());
    EXPECT_TRUE(OutputLines().contains("KRO Service Mode: TR configuration uploaded  - <B><FONT "
                                       "color=\"#00AA00\">c.xml</FONT></B> .....<B><FONT "
                                       "color=\"#00AA00\"> OK</FONT></B>"));
    EXPECT_TRUE(Editor.Upload);

    ksm.Sent.clear();
    Device->SetKSM(true);
    Transfer->ButtonDownloadClick();
    Device->SetKSM(false);
    // A download takes a single request, and its answer carries both images.
    EXPECT_EQ(ksm.Sent, QStringList{"02 02"});
    EXPECT_EQ(Editor.ShownImages, 1);
    // Byte 5 came in as 5 ^ 0x34 = 0x31, so a 5 here shows that the mask was removed.
    EXPECT_EQ(c.DataF[5], 5);
    // Arrived unmasked behind the 32 image bytes and is stored without the XOR.
    EXPECT_EQ(c.DataE[kCfgRFPGMByte], 0xC3);
    EXPECT_FALSE(Device->Manual());
}

TEST_F(ConfigTransferTest, DownloadOverSPISwitchesTheDefinitionToTheModule) {
    // The editor shows the older definition while the module needs the newer one, so the download
    // has to switch before the bytes can be read by the right elements.
    Editor.Version = 1;
    Transfer->ButtonDownloadClick();
    EXPECT_EQ(Editor.SwitchedTo, 2) << "OS 4.02 needs the definition 3.00";
    EXPECT_EQ(Editor.ShownImages, 1);
    EXPECT_TRUE(OutputLines().contains("TR configuration downloaded: <B><FONT color=\"#00AA00\"></FONT></B> "
                                       ".....<B><FONT color=\"#00AA00\"> "
                                       "OK</FONT></B>"));
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    EXPECT_TRUE(Editor.Download);

    SetModule(0x33, 0x24, 0x08B8);
    Idle();
    Messages.Boxes.clear();
    Transfer->ButtonDownloadClick();
    EXPECT_EQ(Messages.Boxes, QStringList{"1|Connected TR module does not support configuration."});
    // Still 1 from the first download: a refused one must not show images, as nothing was read.
    EXPECT_EQ(Editor.ShownImages, 1);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

#include "ide/programming/programmingfixture.h"

#include "common/configimage.h"
#include "common/kro.h"
#include "network/meshkro.h"
#include "testpaths.h"
#include "tools/trconfig/configtransfer.h"
#include "tools/trconfig/trconfigfiles.h"
#include "tools/trconfig/ui/formconfiguration.h"

#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// The open editor's Upload (button and F5) and Download reach the module on the programmer.
class ConfigEditorTransferTest : public ProgrammingFixture {
protected:
    void SetUp() override {
        ProgrammingFixture::SetUp();
        FOldPath = SetupIDE.PathConfiguration;
        SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR);
        CurrentProject->Terminal.KROVersion = 0x302;
        CurrentProject->Terminal.KROVersionID = 2;
        MeshKRO.ConfigLoaded = false;
        CnfgFileTitle() = QStringLiteral("none");
        FEditorHost.DeviceReady = [] { return true; };
        FEditorHost.TransferPossible = [] { return true; };
        Transfer = std::make_unique<TConfigTransfer>(*Device, *Commands, Host2, ProgHost, Main);
        SetConfigTransfer(Transfer.get());
        TConfig& c = SetupIDE.Config;
        c = TConfig();
        ASSERT_EQ(LoadKROConfig(c, GetDefinitionFileName(2), TKRO::KnownVersions(), false), 0);
        c.VersionID = c.DataVersionID = 2;
        ApplyDefaultValues(c, 0, 8);
        Form = std::make_unique<TFormConfiguration>(nullptr, FEditorHost, false);
        Form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        Form.reset();
        SetConfigTransfer(nullptr);
        Transfer.reset();
        SetupIDE.Config = TConfig();
        SetupIDE.PathConfiguration = FOldPath;
        ProgrammingFixture::TearDown();
    }
    QSpinBox* ChannelA() const { return Form->findChild<QSpinBox*>(QStringLiteral("SpinEdit_0_102")); }

    TConfigEditorHost FEditorHost;
    TConfigMainHost Main;
    std::unique_ptr<TConfigTransfer> Transfer;
    std::unique_ptr<TFormConfiguration> Form;
    QString FOldPath;
};

} // namespace

TEST_F(ConfigEditorTransferTest, UploadThenDownloadBringsTheModulesValuesBack) {
    QSpinBox* a = ChannelA();
    ASSERT_NE(a, nullptr);
    a->setValue(60);
    Sim().ClearReceivedFrames();
    Idle();
    // F5 is the editor's Upload.
    QTest::keyClick(Form.get(), Qt::Key_F5);
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join('\n').toStdString();
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 1);
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
    EXPECT_TRUE(Form->ButtonUpload->isEnabled());

    // The edit is lost in the window; Download reads what the module holds.
    a->setValue(30);
    Idle();
    Form->ButtonDownload->click();
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join('\n').toStdString();
    EXPECT_EQ(a->value(), 60);
    EXPECT_EQ(SetupIDE.Config.Element[ConfigId::ChannelA].Byte_Value, 60);
    EXPECT_TRUE(Form->ButtonDownload->isEnabled());
    EXPECT_EQ(Sim().GetMode(), SimModule::Mode::Communication);
}

TEST_F(ConfigEditorTransferTest, ClosingTheEditorLeavesTheTransfersWithoutIt) {
    Form.reset();
    EXPECT_FALSE(ConfigTransferHost().EditorExists());
}

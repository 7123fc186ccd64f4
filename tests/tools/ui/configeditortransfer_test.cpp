#include "ide/programming/programmingfixture.h"

#include "common/configimage.h"
#include "common/kro.h"
#include "network/meshkro.h"
#include "testpaths.h"
#include "tools/trconfig/configtransfer.h"
#include "tools/trconfig/trconfigfiles.h"
#include "tools/trconfig/ui/formconfiguration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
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
    // The editor opened again by the user on the configuration it left behind.
    void Reopen() {
        Form.reset();
        Form = std::make_unique<TFormConfiguration>(nullptr, FEditorHost, false);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    void ClickTab(QWidget* page) {
        QTabBar* tabs = Form->ConfigPager->findChild<QTabBar*>();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Form->ConfigPager->indexOf(page)).center());
    }
    // What the module keeps of a configuration: the table in Flash and the RF band and RFPGM bytes.
    QByteArray ModuleConfiguration() {
        const SimMemories m = Sim().Memories();
        return m.FlashBytes(0x37C0, 32) + m.EepromAt(0xC0, 2);
    }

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

// The editor reopened on the Data page it was left on uploads what it shows: the RF band and the
// RFPGM bits (rows 30 and 31) once went to the module as 0, clearing 916 MHz and RFPGM.
TEST_F(ConfigEditorTransferTest, ReopenedOnTheDataPageUploadKeepsWhatTheUserDidNotChange) {
    Sim().EditMemories([](SimMemories& m) { m.Eeprom[0xC1] = char(0x81); }); // MCU pin, dual channel
    Form->ButtonDownload->click();
    ASSERT_EQ(Form->findChild<QComboBox*>(QStringLiteral("ComboBox_0_101"))->currentIndex(), 1);
    Idle();
    QTest::keyClick(Form.get(), Qt::Key_F5);
    const QByteArray before = ModuleConfiguration();
    EXPECT_EQ(uint8_t(before[64]) & 3, 1); // after the 32 table words
    ClickTab(Form->AdvPageData);
    Messages.Answers = {mrBoxSecond}; // "Save changes?" No
    Form->ButtonClose->click();
    ASSERT_FALSE(Form->isVisible());

    Reopen();
    ASSERT_EQ(Form->ConfigPager->currentWidget(), Form->AdvPageData);
    QTableWidget* grid = Form->GridConfigData;
    ASSERT_EQ(grid->rowCount(), 31);
    EXPECT_EQ(grid->item(0, 0)->text(), "F:37C1");
    EXPECT_EQ(grid->item(30, 0)->text(), "E:F0DB");
    Idle();
    Messages.Boxes.clear();
    QTest::keyClick(Form.get(), Qt::Key_F5);
    EXPECT_TRUE(Messages.Boxes.isEmpty()) << Messages.Boxes.join('\n').toStdString();
    EXPECT_EQ(ModuleConfiguration().toHex(' ').toStdString(), before.toHex(' ').toStdString());

    Idle();
    ClickTab(Form->ConfigPager->widget(0));
    Form->ButtonDownload->click();
    EXPECT_EQ(Form->findChild<QComboBox*>(QStringLiteral("ComboBox_0_101"))->currentIndex(), 1);
    for (const char* bit : {"CheckBox_0_108", "CheckBox_0_109"})
        EXPECT_TRUE(Form->findChild<QCheckBox*>(QString::fromLatin1(bit))->isChecked()) << bit;
}

// F5 finishes the channel being typed as a click on Upload does: channel 0 is warned about and the
// upload does not start.
TEST_F(ConfigEditorTransferTest, UploadByKeyChecksTheChannelBeingTyped) {
    Reopen();
    QSpinBox* a = ChannelA();
    a->setFocus();
    a->selectAll();
    QTest::keyClicks(a, "0");
    ASSERT_EQ(a->value(), 0);
    Sim().ClearReceivedFrames();
    QTest::keyClick(Form.get(), Qt::Key_F5);
    ASSERT_EQ(Messages.Boxes.size(), 1);
    EXPECT_TRUE(Messages.Boxes[0].contains("Channel 0 is reserved for KRO Service Mode purposes."));
    EXPECT_TRUE(Sim().ReceivedFrames().empty());
    EXPECT_TRUE(OutputLogs().LogUpload.Lines().isEmpty());
    // The next F5 uploads.
    Idle();
    QTest::keyClick(Form.get(), Qt::Key_F5);
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 1);
}

// A mouse press on Upload that takes the focus from channel 0 raises the warning; the box takes
// that press's release, so its click never comes. The user's next press uploads.
TEST_F(ConfigEditorTransferTest, TheChannelZeroWarningLeavesTheNextUploadPressActive) {
    Reopen();
    QSpinBox* a = ChannelA();
    a->setFocus();
    a->selectAll();
    QTest::keyClicks(a, "0");
    ASSERT_EQ(a->value(), 0);
    Idle();
    QTest::mousePress(Form->ButtonUpload, Qt::LeftButton);
    ASSERT_EQ(Messages.Boxes.size(), 1);
    EXPECT_TRUE(Messages.Boxes[0].contains("Channel 0 is reserved for KRO Service Mode purposes."));
    EXPECT_TRUE(OutputLogs().LogUpload.Lines().isEmpty());
    Idle();
    QTest::mouseClick(Form->ButtonUpload, Qt::LeftButton);
    EXPECT_EQ(Messages.Boxes.size(), 1);
    EXPECT_EQ(OutputLogs().LogUpload.Lines().size(), 1);
}

// A configuration from no file is dated in the upload log by the definition it was made from.
TEST_F(ConfigEditorTransferTest, UploadLogDatesAConfigurationWithoutFile) {
    Idle();
    QTest::keyClick(Form.get(), Qt::Key_F5);
    ASSERT_EQ(OutputLogs().LogUpload.Lines().size(), 1);
    const QString date =
        QFileInfo(GetDefinitionFileName(2)).lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    const QString line = OutputLogs().LogUpload.Lines()[0];
    EXPECT_TRUE(line.contains(date) && line.contains(QStringLiteral("default TR configuration")))
        << line.toStdString();
}

#include "common/moduleinfo.h"
#include "device/moduleidentify.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/servicetool/ui/formupgradeos.h"
#include "xvfb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

TOSItem Target(const char* os, const char* build, uint16_t checkSum, const char* file, bool downgrade) {
    return TOSItem{QString::fromLatin1(os),
                   QString::fromLatin1(build),
                   checkSum,
                   QString::fromLatin1(file),
                   3,
                   downgrade};
}

// The wizard on a definition with an RM-4x OS 4.00D that can go to 4.02D (in two parts) or back to
// 3.08D; the module reads and the uploads follow a script.
class FormUpgradeOSTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateCurrentProject();
        ClearModuleInfo();
        TListOS from;
        from.OS = QStringLiteral("4.00D");
        from.OSbuild = QStringLiteral("08B1");
        from.CheckSum = 0x4444;
        from.Items = {Target("4.02D", "08B8", 0x5555, "OS_402D_1of2.orvaos", false),
                      Target("3.08D", "0790", 0x3333, "OS_308D.orvaos", true)};
        OS.RM4x.insert(from.CheckSum, from);
        OS.HtmlInfoText = QStringLiteral("<b>Changes the ORVA OS</b> of the connected module.");
        OS.HtmlLEDText1 = QStringLiteral("<FONT COLOR=\"#CA0211\">LED flashing red</FONT>");
        OS.HtmlLEDText2 = QStringLiteral("The module is being written.");
        TUpgradeOSHost host;
        host.ProgramFolder = QStringLiteral("/prog");
        host.ReadConnectedModule = [this] {
            ++Reads;
            if (!ReadOk)
                return false;
            ModuleInfo.MType = 9;
            ModuleInfo.OS = Module.OS;
            ModuleInfo.OS_B = Module.OS_B;
            ModuleInfo.OS_Build = Module.OS_Build;
            ModuleInfo.OS_CheckSum = Module.OS_CheckSum;
            return true;
        };
        host.UploadPluginFile = [this](const QString& path) {
            Uploads << path;
            const bool ok = !FailOnce.contains(path);
            FailOnce.removeAll(path);
            // A finished change makes the module report its new OS.
            if (ok && path.contains(QStringLiteral("2of2"))) {
                Module.OS = QStringLiteral("4.02D");
                Module.OS_Build = QStringLiteral("08B8");
                Module.OS_CheckSum = AfterCheckSum;
            }
            return ok;
        };
        host.Sleep = [this](int ms) { Slept += ms; };
        Module.OS = QStringLiteral("4.00D");
        Module.OS_B = 0x40;
        Module.OS_Build = QStringLiteral("08B1");
        Module.OS_CheckSum = 0x4444;
        Wizard = std::make_unique<TFormUpgradeOS>(OS, *CurrentProject, host);
        Wizard->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        Wizard.reset();
        FreeCurrentProject();
    }
    void Next() { Wizard->ButtonNextClick(); }

    TORVAOS OS;
    TModuleInfo Module;
    uint16_t AfterCheckSum = 0x5555;
    bool ReadOk = true;
    int Reads = 0;
    int Slept = 0;
    QStringList Uploads;
    QStringList FailOnce;
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormUpgradeOS> Wizard;
};

} // namespace

TEST_F(FormUpgradeOSTest, SPIChangeInTwoPartsVerifiedByTheChecksum) {
    EXPECT_EQ(Wizard->LabelHeader->text(), QStringLiteral("Change ORVA OS"));
    Next();
    EXPECT_TRUE(Wizard->RadioButtonSPI->isChecked());
    Next();
    EXPECT_EQ(Wizard->LabelHeader->text(), QStringLiteral("Change ORVA OS - Step 1 of 5"));
    Next();
    EXPECT_EQ(Wizard->TextOS->text(), QStringLiteral("4.00D (08B1)"));
    EXPECT_EQ(Wizard->ComboBoxNewOS->count(), 2);
    EXPECT_FALSE(Wizard->LabelCaution->isHidden()); // no way back from 4.02D
    EXPECT_TRUE(Wizard->LabelCaution->text().contains(QStringLiteral("4.02D")));
    Next();
    EXPECT_EQ(Wizard->TextOSNew->text(), QStringLiteral("4.02D (08B8)"));
    EXPECT_EQ(Wizard->LabelHeader->text(), QStringLiteral("Change ORVA OS - Step 3 of 5"));
    // The second part fails once: the next Next goes on from it.
    FailOnce << "/prog/OS/OS_402D_2of2.orvaos";
    Next();
    EXPECT_EQ(Uploads, (QStringList{"/prog/OS/OS_402D_1of2.orvaos", "/prog/OS/OS_402D_2of2.orvaos"}));
    EXPECT_EQ(Wizard->LabelHeader->text(), QStringLiteral("Change ORVA OS - Step 3 of 5"));
    EXPECT_TRUE(Wizard->ButtonNext->isEnabled());
    EXPECT_EQ(Slept, 3000); // the pause between the two parts
    Next();
    EXPECT_EQ(Uploads.size(), 3);
    EXPECT_EQ(Uploads.last(), QStringLiteral("/prog/OS/OS_402D_2of2.orvaos"));
    EXPECT_EQ(Wizard->LabelHeader->text(), QStringLiteral("Change ORVA OS - Step 5 of 5"));
    EXPECT_EQ(Wizard->Notebook1->currentIndex(), 3);
    EXPECT_EQ(Wizard->LabelFinnal->text(), QStringLiteral("ORVA OS change process was finished."));
    EXPECT_EQ(Wizard->CurrentOS->text(), QStringLiteral("4.02D (08B8)"));
    EXPECT_TRUE(Wizard->ButtonNext->isHidden());
}

TEST_F(FormUpgradeOSTest, SPIResultsByTheModuleReadAfterwards) {
    for (const auto& [checkSum, readOk, text] :
         {std::tuple{uint16_t(0x5556), true, "ORVA OS was not changed."},
          std::tuple{uint16_t(0x5555), false, "ORVA OS was not changed. Module is probably damaged."}}) {
        SetUp();
        AfterCheckSum = checkSum;
        Next();
        Next();
        Next();
        Next();
        ReadOk = readOk;
        Next();
        EXPECT_EQ(Wizard->LabelFinnal->text(), QString::fromLatin1(text));
        TearDown();
    }
}

TEST_F(FormUpgradeOSTest, ContradictingChecksumEndsTheWizard) {
    Module.OS_CheckSum = 0x4445; // build listed, checksum not
    Next();
    Next();
    Next();
    EXPECT_FALSE(Wizard->LabelError->isHidden());
    EXPECT_TRUE(Wizard->LabelError->text().startsWith(QStringLiteral("Incorrect ORVA OS checksum detected")));
    EXPECT_TRUE(Wizard->ButtonNext->isHidden());
    EXPECT_TRUE(Wizard->ButtonBack->isHidden());
}

TEST_F(FormUpgradeOSTest, AFailedModuleReadKeepsTheStep) {
    ReadOk = false;
    Next();
    Next();
    Next();
    EXPECT_EQ(Wizard->Step(), 3);
    EXPECT_TRUE(Wizard->LabelError->isHidden());
    CurrentProject->RAKT.Active = true;
    Next();
    EXPECT_EQ(Messages.Messages.back().Text.left(33), QStringLiteral("A module with RAKT was detected.\r"));
    EXPECT_EQ(Reads, 1);
}

TEST_F(FormUpgradeOSTest, RFPGMFailureIsNoFinishedChange) {
    CurrentProject->RAKT.Active = true;
    CurrentProject->RAKT.Version = 20;
    CurrentProject->RAKT.RFProgrammer.RM4x = true;
    ModuleInfo.OS = QStringLiteral("4.00D");
    ModuleInfo.OS_B = 0x40;
    ModuleInfo.OS_Build = QStringLiteral("08B1");
    Next();
    EXPECT_TRUE(Wizard->RadioButtonRFPGM->isChecked()); // the tool is attached
    Next();
    EXPECT_EQ(Wizard->LabelHeader->text(), QStringLiteral("Change ORVA OS via FRPGM - Step 1 of 6"));
    Next();
    EXPECT_EQ(Wizard->TextModule->text(), QStringLiteral("RM-4x"));
    EXPECT_EQ(Wizard->EditOldOS->currentText(), QStringLiteral("4.00D (08B1)"));
    Next();
    EXPECT_EQ(Wizard->EditNewOS->count(), 2);
    Next();
    FailOnce << "/prog/OS/OS_402D_1of2-RFPGM.orva";
    Next();
    EXPECT_EQ(Uploads, QStringList{"/prog/OS/OS_402D_1of2-RFPGM.orva"});
    EXPECT_EQ(Wizard->LabelHeader->text(), QStringLiteral("Change ORVA OS via FRPGM - Step 4 of 6"));
    EXPECT_NE(Wizard->Notebook1->currentIndex(), 3);
    EXPECT_FALSE(OutputLogs().LogOut.Lines().join(u'\n').contains(QStringLiteral("via RFPGM")));
    Next();
    EXPECT_EQ(Uploads.mid(1),
              (QStringList{"/prog/OS/OS_402D_1of2-RFPGM.orva", "/prog/OS/OS_402D_2of2-RFPGM.orva"}));
    EXPECT_EQ(Wizard->LabelFinnal->text(), QStringLiteral("ORVA OS change process was finished."));
    EXPECT_EQ(Wizard->LabelHeader->text(), QStringLiteral("Change ORVA OS via FRPGM - Step 6 of 6"));
    EXPECT_TRUE(OutputLogs().LogOut.Lines().join(u'\n').contains(
        QStringLiteral("Change ORVA OS Wizard: Change ORVA OS via RFPGM 4.00D (08B1) to 4.02D (08B8)")));
}

// The wizard's pages as a user sees them under a real X server: build/screenshots/upgradeos_*.png.
TEST_F(FormUpgradeOSTest, PageScreenshotsUnderARealXServer) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    if (qEnvironmentVariableIsSet("ORVA_UPGRADEOS_SCREENSHOT_CHILD")) {
        QDir().mkpath(folder);
        const auto shot = [&](const char* name) {
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            ASSERT_TRUE(Wizard->grab().save(folder + QString::fromLatin1(name)));
        };
        shot("upgradeos_intro.png");
        Next();
        shot("upgradeos_method.png");
        Next();
        Next();
        Next();
        shot("upgradeos_spi_ready.png");
        Next();
        shot("upgradeos_result.png");
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const TXvfbRun child = x.RunTest("ORVA_UPGRADEOS_SCREENSHOT_CHILD",
                                     QStringLiteral("FormUpgradeOSTest.PageScreenshotsUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    for (const char* name :
         {"upgradeos_intro.png", "upgradeos_method.png", "upgradeos_spi_ready.png", "upgradeos_result.png"})
        EXPECT_FALSE(QImage(folder + QString::fromLatin1(name)).isNull()) << name;
}

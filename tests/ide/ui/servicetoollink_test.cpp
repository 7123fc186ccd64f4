// The main window with a service tool on the simulated programmer bus: the tool's panel, its menu
// and the RF programming switches, reached as a user reaches them.
#include "common/namedlookup.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "ide/programming/ui/formrfprogrammer.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/shell/ui/servicetoollink.h"
#include "mainwindowfixture.h"
#include "sim/simbus.h"
#include "sim/simservicetool.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/servicetool/ui/formupgradeos.h"
#include "tools/servicetool/ui/raktpanel.h"
#include "tools/servicetool/ui/rfprogrammergroup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWhatsThis>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An RM-41x module (OS 4.02D) running the service tool: band 916 MHz, the given mode and version.
QByteArray ToolIdentification(uint8_t mode, uint8_t version) {
    QByteArray id = QByteArray::fromHex("81023a5c4224b808");
    id.append(char(0x01)).append(char(mode)).append(char(version));
    id.append(QByteArray::fromHex("161405"));
    id.append(QByteArray(32 - id.size(), '\0'));
    return id;
}

class ServiceToolWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data, "WarningConnectRF=0\r\n");
        QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
        Bus.InstallAsFactory();
        Programmer = &Bus.AddProgrammer();
        Tool = std::make_unique<SimServiceTool>(Programmer->Module());
        Previous = SetUnknownNameHandler(
            [this](const QString& kind, const QString& name) { Unknown << kind + u' ' + name; });
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
        ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        CurrentProject->RFProgrammer.Band = 1; // the tool's band: no conflict box
    }
    void TearDown() override {
        Window.reset();
        SetUnknownNameHandler(Previous);
        EXPECT_TRUE(Unknown.isEmpty()) << Unknown.join(u'\n').toStdString();
    }
    // Attaches the programmer with a tool module in programming mode and waits for the window to
    // announce it.
    void ConnectTool(uint8_t mode, uint8_t version) {
        Programmer->Module().SetIdentification(ToolIdentification(mode, version));
        TmyUSBDevice* device = Window->USBDevice();
        const SimProgrammer::Identity id = Programmer->GetIdentity();
        device->SetDevice(TThreadDevice{Programmer->Key(), id.DType, id.Version, false});
        ASSERT_EQ(device->ReOpen(), USB_OK);
        Window->UpdateDeviceActions(true, false);
        Programmer->Module().SetMode(SimModule::Mode::Programming);
    }
    bool WaitFor(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    QAction* Action(const char* name) { return Window->Actions->Action(QString::fromLatin1(name)); }
    TRAKTPanel& Panel() { return *Window->ServiceTool->Panel; }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    std::unique_ptr<SimServiceTool> Tool;
    std::unique_ptr<TFormMain> Window;
    TUnknownNameHandler Previous;
    QStringList Unknown;
};

} // namespace

TEST_F(ServiceToolWindow, MenuCommandsShowThePanelsPages) {
    QMenu* menu = Window->Actions->Menu(QStringLiteral("MRAKT"));
    ASSERT_TRUE(menu);
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << a->text();
    EXPECT_TRUE(captions.contains("Control"));
    EXPECT_TRUE(captions.contains("RF Scanner"));
    EXPECT_TRUE(captions.contains("Create RAKT"));
    EXPECT_TRUE(captions.contains("Remove RAKT"));
    QMenu* rf = Window->Actions->Menu(QStringLiteral("MRFProgrammer"));
    ASSERT_TRUE(rf);
    EXPECT_EQ(rf->actions().size(), 5); // four commands and a separator

    Action("ActionShowRFScanner")->trigger();
    QDockWidget* dock = Window->findChild<QDockWidget*>(QStringLiteral("WinRAKT"));
    ASSERT_TRUE(dock);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(Panel().RAKTPager->currentIndex(), 2);
    Action("ActionShowRAKTControl")->trigger();
    EXPECT_EQ(Panel().RAKTPager->currentIndex(), 0);
    EXPECT_EQ(Panel().LabelRAKTStatus->text(), QStringLiteral("disconnected"));
    EXPECT_FALSE(Panel().GroupBoxRAKTMode->isEnabled());
}

// The tool announced by the device thread fills the panel; a click on a mode button switches the
// tool, and the service mode's start and end lock and unlock the mode buttons.
TEST_F(ServiceToolWindow, AnnouncedToolFillsThePanelAndItsModeButtonsSwitchIt) {
    ConnectTool(1, 0x16);
    ASSERT_TRUE(WaitFor([&] { return Panel().LabelRAKTStatus->text() == QLatin1String("connected"); }));
    EXPECT_EQ(Panel().LabelRAKTBand->text(), QStringLiteral("916 MHz"));
    EXPECT_EQ(Panel().LabelRAKTVersion->text(), QStringLiteral("1.06"));
    EXPECT_EQ(Panel().LabelRAKTSupportedOS->text(), QStringLiteral("4.02D or higher"));
    EXPECT_TRUE(Panel().RadioButtonRAKTmodeRFP->isChecked());
    EXPECT_TRUE(Panel().RadioButtonRAKTmodeRFS->isEnabled());
    EXPECT_TRUE(CurrentProject->RFProgrammer.Active);
    EXPECT_TRUE(Action("ActionRFProg")->isChecked());

    Action("ActionShowRAKTControl")->trigger();
    QTest::mouseClick(Panel().RadioButtonRAKTmodeRFS, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return Tool->Mode() == 3; }));
    EXPECT_EQ(CurrentProject->RAKT.Mode, 3);
    EXPECT_TRUE(Panel().RadioButtonRAKTmodeRFS->isChecked());
    EXPECT_FALSE(CurrentProject->RFProgrammer.Active);
    EXPECT_FALSE(Action("ActionRFProg")->isChecked());

    Window->Connection->SetKSMActive(true);
    EXPECT_FALSE(Panel().GroupBoxRAKTMode->isEnabled());
    EXPECT_FALSE(Action("ActionRFProg")->isEnabled());
    Window->Connection->SetKSMActive(false);
    EXPECT_TRUE(Panel().GroupBoxRAKTMode->isEnabled());
}

// Pressing the mode the tool already runs is no switch: nothing goes to the tool and RF
// programming stays as it is.
TEST_F(ServiceToolWindow, PressingTheCheckedModeButtonSendsNothing) {
    ConnectTool(1, 0x16);
    ASSERT_TRUE(WaitFor([&] { return Panel().RadioButtonRAKTmodeRFP->isChecked() && !Window->USBDevice()->Manual(); }));
    ASSERT_TRUE(CurrentProject->RFProgrammer.Active);
    Action("ActionShowRAKTControl")->trigger();
    const size_t sent = Tool->Settings().size();
    // Pressed on the indicator: the caption beside it ends well before the button's middle.
    QTest::mouseClick(Panel().RadioButtonRAKTmodeRFP, Qt::LeftButton, {}, QPoint(8, 10));
    QApplication::processEvents();
    EXPECT_EQ(Tool->Settings().size(), sent);
    EXPECT_TRUE(CurrentProject->RFProgrammer.Active);
    EXPECT_TRUE(Panel().RadioButtonRAKTmodeRFP->isChecked());

    QTest::mouseClick(Panel().RadioButtonRAKTmodeKSM, Qt::LeftButton, {}, QPoint(8, 10));
    ASSERT_TRUE(WaitFor([&] { return Tool->Mode() == 2; }));
    EXPECT_TRUE(Panel().RadioButtonRAKTmodeKSM->isChecked());
}

// A tool version the program refuses is told to leave every mode.
TEST_F(ServiceToolWindow, RefusedToolVersionIsSwitchedToNoMode) {
    ConnectTool(1, 21);
    ASSERT_TRUE(WaitFor([&] { return !Tool->Settings().empty(); }));
    EXPECT_EQ(Tool->Settings().front().left(2), QByteArray::fromHex("f100"));
    EXPECT_FALSE(CurrentProject->RAKT.Active);
    EXPECT_EQ(Panel().LabelRAKTStatus->text(), QStringLiteral("disconnected"));
}

// The RF Programming switches of the menu and of the project tree make an attached tool the RF
// programmer again.
TEST_F(ServiceToolWindow, RFProgrammingSwitchesReturnTheToolToItsProgrammerMode) {
    ConnectTool(3, 0x16);
    ASSERT_TRUE(WaitFor([&] { return CurrentProject->RAKT.Active && !Window->USBDevice()->Manual(); }));
    ASSERT_TRUE(WaitFor([&] { return Panel().RadioButtonRAKTmodeRFS->isChecked(); }));
    Action("ActionRFProg")->setEnabled(true);
    Action("ActionRFProg")->trigger();
    ASSERT_TRUE(WaitFor([&] { return Tool->Mode() == 1; }));
    EXPECT_TRUE(Panel().RadioButtonRAKTmodeRFP->isChecked());

    Window->ServiceTool->Commands().SetRAKTMode(2, false);
    ASSERT_EQ(Tool->Mode(), 2);
    TProjectTreePane& tree = *Window->ProjectTree;
    TTreeNode* item = tree.Model.Top(TProjectTree::ModuleNode)->Child(TProjectTree::RFProgItem);
    QTreeWidgetItem* row = tree.ItemOf(item);
    ASSERT_TRUE(row);
    row->setCheckState(0, Qt::Checked);
    ASSERT_TRUE(WaitFor([&] { return Tool->Mode() == 1; }));
    EXPECT_TRUE(Action("ActionRFProg")->isChecked());
}

// The parameters dialog's help button starts the context-help pick.
TEST_F(ServiceToolWindow, RFProgrammerDialogHelpButtonPicksContextHelp) {
    TFormRFProgrammer dialog(*CurrentProject, Window.get());
    ASSERT_TRUE(dialog.ToolHelpButton);
    dialog.show();
    QTest::mouseClick(dialog.ToolHelpButton, Qt::LeftButton);
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    QWhatsThis::leaveWhatsThisMode();
}

// A value typed into the tool page's channel A shows at once in the Programming page's twin and in
// the project; LP mode clears dual channel in both groups.
TEST_F(ServiceToolWindow, RFProgrammerGroupsAreTwins) {
    TRFProgrammerGroup* tool = Window->ServiceTool->BoxRFProgrammerRAKT;
    TRFProgrammerGroup* page = Window->ServiceTool->BoxRFProgrammer;
    ASSERT_TRUE(tool && page);
    EXPECT_EQ(tool->objectName(), QStringLiteral("BoxRFProgrammerRAKT"));
    EXPECT_EQ(tool->EditChannelA->objectName(), QStringLiteral("EditChannelARAKT"));
    tool->EditChannelA->setValue(33);
    EXPECT_EQ(CurrentProject->RFProgrammer.ChannelA, 33);
    EXPECT_EQ(page->EditChannelA->value(), 33);
    // A click on the tool's group, added to the Control page after it was built, takes the focus
    // away from the editor as a click on the page's own groups does.
    Action("ActionShowRAKTControl")->trigger();
    QApplication::setActiveWindow(Window.get());
    tool->EditChannelA->setFocus();
    ASSERT_TRUE(tool->EditChannelA->hasFocus());
    QTest::mousePress(tool, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(Panel().ElScrollBox3->hasFocus());
    page->CheckDualChannel->setChecked(false);
    page->CheckDualChannel->click();
    ASSERT_TRUE(CurrentProject->RFProgrammer.DualChannel);
    if (tool->CheckLPMode->isEnabled()) {
        tool->CheckLPMode->click();
        EXPECT_FALSE(CurrentProject->RFProgrammer.DualChannel);
        EXPECT_FALSE(page->CheckDualChannel->isChecked());
        EXPECT_FALSE(page->CheckDualChannel->isEnabled());
        EXPECT_FALSE(page->EditChannelB->isEnabled());
    }
}

// An attached tool shows silent and LP mode in both RF programmer groups as its version and the
// module's OS allow them: unavailable ones unchecked, a newer-series tool's silent mode forced on.
TEST_F(ServiceToolWindow, AttachedToolDecidesSilentAndLPModeInBothGroups) {
    Window->UpdateDeviceActions(true, false);
    TProject& p = *CurrentProject;
    p.RAKT.Mode = 2; // the tool's own mode leaves RF programming alone
    const struct {
        uint8_t OS, Version;
        bool RM4x, SilentOn, LPOn;
        bool SilentEnabled, SilentChecked, LPEnabled, LPChecked;
    } cases[] = {
        {0x35, 22, false, true, true, false, false, false, false},
        {0x40, 20, false, true, true, false, false, false, false},
        {0x40, 22, true, false, true, false, true, true, true},
        {0x40, 21, false, false, true, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.OS) << " v" << int(c.Version) << " rm4x " << c.RM4x);
        ModuleInfo.OS_B = c.OS;
        p.RAKT.RFProgrammer.Version = c.Version;
        p.RAKT.RFProgrammer.RM4x = c.RM4x;
        p.RFProgrammer.SystemPacket = c.SilentOn;
        p.RFProgrammer.LPMode = c.LPOn;
        Window->Connection->SetRAKTConnected(true);
        for (TRFProgrammerGroup* g :
             {Window->ServiceTool->BoxRFProgrammer, Window->ServiceTool->BoxRFProgrammerRAKT}) {
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->CheckSystemPacket->isEnabledTo(g), c.SilentEnabled) << g->objectName().toStdString();
            EXPECT_EQ(g->CheckSystemPacket->isChecked(), c.SilentChecked) << g->objectName().toStdString();
            EXPECT_EQ(g->CheckLPMode->isEnabledTo(g), c.LPEnabled) << g->objectName().toStdString();
            EXPECT_EQ(g->CheckLPMode->isChecked(), c.LPChecked) << g->objectName().toStdString();
        }
        EXPECT_EQ(p.RFProgrammer.SystemPacket, c.SilentOn || c.SilentChecked);
    }
}

// Tools > Change ORVA OS Wizard reads the OS definition, shows the wizard modally over the window
// and frees it with the definition's lists when it closes.
TEST_F(ServiceToolWindow, ChangeOSWizardOpensModallyAndFreesItsLists) {
    bool shown = false, modal = false, listed = false;
    QTimer::singleShot(0, [&] {
        if (!FormUpgradeOS)
            return;
        shown = FormUpgradeOS->isVisible();
        modal = QApplication::activeModalWidget() == FormUpgradeOS;
        listed = !SetupIDE.ORVAOS.RM4x.isEmpty();
        EXPECT_EQ(FormUpgradeOS->windowTitle(), QStringLiteral("Change ORVA OS Wizard"));
        FormUpgradeOS->ButtonClose->click();
    });
    Window->ServiceTool->ActionShowUpgradeOSExecute();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(listed) << "the shipped definition lists the newer series";
    EXPECT_EQ(FormUpgradeOS, nullptr);
    EXPECT_TRUE(SetupIDE.ORVAOS.RM4x.isEmpty());
    EXPECT_TRUE(SetupIDE.ORVAOS.RM2x.isEmpty());
}

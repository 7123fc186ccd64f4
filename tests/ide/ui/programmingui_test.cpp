// The Programming menu in the main window, against a simulated programmer and module.
#include "device/myusbdevice.h"
#include "hextext.h"
#include "ide/build/ui/buildcommands.h"
#include "ide/build/ui/buildwindow.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/programming/ui/programmingpage.h"
#include "ide/programming/ui/programmingui.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "ide/shell/ui/maintoolbars.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "logs/outputlogs.h"
#include "mainwindowfixture.h"
#include "outputlines.h"
#include "platform/clock.h"
#include "project/projectfilelists.h"
#include "project/projecttree.h"
#include "sim/simbus.h"
#include "simmodulefixture.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <memory>

namespace {

// 32 program words at word 0x3A00.
QByteArray Words() {
    // The bytes are 32 little-endian words, low byte first: k = 0 gives 01 30, the word 0x3001,
    // and k = 31 gives 20 30, the word 0x3020. The result is 64 bytes long, while the tests ask
    // FlashBytes for 32, which counts words. A part of it follows the same rule: left(16) is the
    // first 8 words.
    QByteArray out;
    for (int k = 0; k < 32; ++k) {
        out.append(char(k + 1));
        out.append(char(0x30));
    }
    return out;
}

// Fixture with a main window on an opened project, a simulated programmer with its module, and one
// image, app.hex, ready to upload. Tests trigger the window's own actions and then read the
// module's memories, the logs and the project's fields. A fatal failure in SetUp skips the test
// body but still runs TearDown.
class ProgrammingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Programmer = PlugInProgrammerWithModule(Bus);
        WriteTestSettings(Data);
        // The tests open and change a copy in the data folder, so the project in the test data
        // keeps its contents.
        QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
        ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        TProject& p = *CurrentProject;
        // Type 8 with OS 12 is a pair for which the page tests below expect everything to be
        // offered: TR configuration, Extended Flash and external EEPROM. Tests about modules
        // without them set other values themselves.
        p.FModuleType = 8;
        p.FModuleOS = 12;
        // The lists are emptied so that app.hex becomes entry 0 of HexaFile. The tree lookups by
        // tag count on this: tag 0 finds app.hex, and a file pushed later gets tag 1. The plug-in
        // tests rely on an empty PluginFile in the same way.
        p.HexaFile.clear();
        p.PluginFile.clear();
        p.ConfigFile.clear();
        // HEX files address bytes and the module's Flash is read by words, so the byte address
        // 0x7400 is word 0x3A00 (0x3A00 * 2 = 0x7400).
        const QByteArray hex = HexText({{0x7400, Words()}});
        QFile f(Data.File("app.hex"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(hex);
        // Closing writes out what QFile still buffers; an upload that reads the file earlier could
        // find it short.
        f.close();
        TFileInPrj e;
        e.Name = "app.hex";
        e.AbsPath = Data.File("app.hex");
        e.FileType = ihexFile;
        e.Using = e.Exists = true;
        p.HexaFile.push_back(e);
        // The upload is cut down to one part, the Flash of the HEX file, with no pre-upload
        // command and no erase before it. The RF programmer is off because an active one disables
        // commands such as ActionEnterProg.
        p.ProgMask = TProgMask();
        p.ProgMask.HEX.Flash = true;
        p.FPreUpload = false;
        p.FEraseBefor = false;
        p.RFProgrammer.Active = false;
        TmyUSBDevice* device = Window->USBDevice();
        // The device is described by the simulated programmer's own key and type, so ReOpen finds
        // that programmer. The actions are enabled after the open has succeeded; tests that need a
        // device that is not ready call UpdateDeviceActions(false, false).
        device->SetDevice(TThreadDevice{Programmer->Key(), Programmer->GetIdentity().DType, 0x0312, false});
        ASSERT_EQ(device->ReOpen(), USB_OK);
        Window->UpdateDeviceActions(true, false);
    }
    // The window goes while the bus, the data folder and the clock are still there. Window is also
    // the last member declared, so the default order of destruction would be the same.
    void TearDown() override { Window.reset(); }
    QAction* Action(const char* name) const { return Window->Actions->Action(QString::fromLatin1(name)); }
    // The project's one source, main.c, built with the stand-in compiler and monitored with
    // "Build Target + Upload".
    void MonitorMainSource() {
        TProject& p = *CurrentProject;
        // The compiler is looked for beside the test program, so it has to be built into the same
        // folder.
        p.FCompiler = QCoreApplication::applicationDirPath() + "/orva_fakecc5x";
        p.FPreBuild = p.FPosBuild = false;
        p.FShowBuildWindow = 1;
        // Without app.hex in the list, the image that a later upload sends has to come from the
        // build.
        p.HexaFile.clear();
        WriteMainSource("x = 1");
        TFileInPrj e;
        e.Name = "main.c";
        e.AbsPath = Data.File("main.c");
        e.FileType = cFile;
        e.Using = e.Exists = true;
        p.SourceFile = {e};
        // SourceFile is not set here. The tests assert after this call that it is "main.c", so the
        // monitor settings and the source list must be in place before UpdateProjetTree runs.
        SetupIDE.AutoMonitorFile.Active = true;
        SetupIDE.AutoMonitorFile.BuildUpload = true;
        SetupIDE.AutoMonitorFile.Show = false;
        p.Files->UpdateProjetTree();
    }
    // Writes main.c as another program does.
    void WriteMainSource(const char* statement) {
        // ASSERT_TRUE needs a function that returns void, and its failure leaves this helper, not
        // the test that called it.
        QFile f(Data.File("main.c"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first piece is a QByteArray because two plain C strings cannot be joined with +. For
        // "x = 1" the third line of the file becomes "    x = 1;". The file is closed, and so
        // written out, when f goes out of scope.
        f.write(QByteArray("void APPLICATION(void)\r\n{\r\n    ") + statement + ";\r\n}\r\n");
    }

    // Members are built from top to bottom and destroyed in reverse. The virtual clock is
    // therefore in place before the bus and the window exist, and is taken away after both are
    // gone.
    TVirtualClock VirtualClock;
    TScopedClock ScopedClock{VirtualClock};
    SimBus Bus;
    // Set by SetUp from the programmer it plugs into Bus. Tests reach the module's Flash and the
    // programmer's faults through it.
    SimProgrammer* Programmer = nullptr;
    TTempDataDir Data;
    // Takes the place of the user at message boxes: it keeps the text and title of each for the
    // tests to read, and its answer lets an upload that asks first go ahead.
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormMain> Window;
};

TEST_F(ProgrammingWindowTest, UploadSelectedItemsFromTheMenuLandsInTheModule) {
    QAction* upload = Action("ActionUpload");
    ASSERT_TRUE(upload->isEnabled());
    for (const char* name : {"ActionUploadF", "ActionErase", "ActionEraseFlash", "ActionEnterProg"})
        EXPECT_TRUE(Action(name)->isEnabled()) << name;
    OutputLogs().LogOut.Clear();
    // The upload is finished when trigger() returns, so the results can be read at once without
    // waiting.
    upload->trigger();
    EXPECT_EQ(Programmer->Module().Memories().FlashBytes(0x3A00, 32), Words());
    const QStringList lines = OutputLines();
    // value(0) gives an empty string for an empty log, so a run that logged nothing fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(lines.value(0), "Uploading started ....");
    EXPECT_TRUE(lines.contains(
        "Flash uploaded: <B><FONT color=\"#00AA00\">app.hex</FONT></B> .....<B><FONT color=\"#00AA00\"> "
        "OK</FONT></B>"))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(OutputLogs().LogUpload.Lines().last().contains("app.hex"));
    // What the run changes for its duration must be back as it was: the command, the menu bar, the
    // device's mode and the hidden Cancel button.
    EXPECT_TRUE(upload->isEnabled());
    EXPECT_TRUE(Window->menuBar()->isEnabled());
    EXPECT_FALSE(Window->USBDevice()->Manual());
    auto* cancel = Window->statusBar()->findChild<QToolButton*>("ButtonCancelOperation");
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isVisible());
}

// An upload greys the window out while it runs; the source editor the user typed in has the
// keyboard again when it ends, also when the programmer is unplugged half-way and the run fails.
TEST_F(ProgrammingWindowTest, TheSourceEditorHasTheKeyboardAgainAfterAnUpload) {
    const QString path = Data.File("main.c");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("void APPLICATION(void)\r\n{\r\n}\r\n");
    }
    TFileInPrj e;
    e.Name = "main.c";
    e.AbsPath = path;
    e.FileType = cFile;
    e.Using = e.Exists = true;
    CurrentProject->SourceFile = {e};
    CurrentProject->Files->UpdateProjetTree();
    TProjectTreePane* tree = Window->ProjectTree;
    // The tree is filled again from the project so that main.c has a node for the lookup by tag to
    // find.
    tree->ReloadFromProject();
    TTreeNode* node = TProjectTree::FindTreeItemByTag(tree->Model.Top(TProjectTree::SourceRoot), 0);
    ASSERT_NE(node, nullptr);
    // The signal is emitted directly in place of a mouse double click; the source opens through
    // the same slot.
    emit tree->itemDoubleClicked(tree->ItemOf(node), 0);
    QApplication::processEvents();
    TSourceEditor* editor = Window->Documents->PageSource()->Editor;
    ASSERT_EQ(Window->Documents->PageSource()->Path, path);

    // The unplugged round comes last because nothing in this test plugs the programmer in again.
    for (const bool unplugged : {false, true}) {
        SCOPED_TRACE(unplugged ? "unplugged" : "uploaded");
        // Qt reports a focus widget for the active window, so the window is activated first. The
        // assertion below proves that the editor had the focus before the upload; otherwise
        // finding it there afterwards would say nothing.
        Window->activateWindow();
        editor->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), editor);
        if (unplugged)
            Programmer->Faults().OnCommand(0x07, -1, SimFault{SimFault::Disconnect, 0});
        OutputLogs().LogOut.Clear();
        Action("ActionUpload")->trigger();
        QApplication::processEvents();
        const QString log = OutputLines().join('\n');
        // One comparison covers both rounds: the error must be missing after the normal upload and
        // present after the unplugged one.
        EXPECT_EQ(log.contains("Uploading Flash error"), unplugged) << log.toStdString();
        EXPECT_TRUE(Window->centralWidget()->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), editor);
        // The key goes to whatever widget has the focus, as a user's would, and not straight to
        // the editor. The source text holds no small x, so finding one proves that the key arrived
        // there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        EXPECT_TRUE(editor->text().contains('x')) << editor->text().toStdString();
        // Without the undo, the x of the first round would still be in the text and the second
        // round would pass even if its key were lost.
        editor->undo();
    }
}

// The monitored source changed by another program is built and, with the programmer ready and
// the settings asking for it, its new image goes into the module.
TEST_F(ProgrammingWindowTest, AutomaticBuildOfTheMonitoredSourceUploadsIntoTheReadyModule) {
    MonitorMainSource();
    ASSERT_EQ(SetupIDE.AutoMonitorFile.SourceFile, "main.c");
    const QByteArray before = Programmer->Module().Memories().FlashBytes(0x3A00, 2);
    OutputLogs().LogOut.Clear();

    WriteMainSource("x = 2");
    // The change is noticed and built from the event loop, which qWaitFor keeps running until the
    // upload is logged or 20 seconds have passed.
    ASSERT_TRUE(QTest::qWaitFor([] { return OutputLines().join('\n').contains("Flash uploaded: "); }, 20000))
        << OutputLines().join('\n').toStdString();
    const QStringList lines = OutputLines();
    EXPECT_TRUE(lines.contains("Source file <B>main.c</B> ..... modified")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("File created: <B>" + Data.File("main.hex") + "</B>"));
    EXPECT_NE(Programmer->Module().Memories().FlashBytes(0x3A00, 2), before);
}

// What the program itself does to the monitored source is no change of it: opening it from the
// tree, saving it and building it with F10 neither build it again nor send anything to the module.
// Another program's write afterwards is the one change that builds and uploads.
TEST_F(ProgrammingWindowTest, TheProgramsOwnOpenSaveAndBuildOfTheMonitoredSourceAreNoChange) {
    MonitorMainSource();
    ASSERT_EQ(SetupIDE.AutoMonitorFile.SourceFile, "main.c");
    TProjectTreePane* tree = Window->ProjectTree;
    tree->ReloadFromProject();
    OutputLogs().LogOut.Clear();

    // The first round opens the source and the second double-clicks it while it is already open.
    // The node is looked up afresh in each round, so no pointer is kept across the opening.
    for (int i = 0; i < 2; ++i) {
        TTreeNode* node = TProjectTree::FindTreeItemByTag(tree->Model.Top(TProjectTree::SourceRoot), 0);
        ASSERT_NE(node, nullptr);
        emit tree->itemDoubleClicked(tree->ItemOf(node), 0);
        // The short waits let the event loop deliver a file change, if one was reported. An
        // unwanted build would then show in the counts at the end.
        QTest::qWait(50);
    }
    TSourceEditor* editor = Window->Documents->PageSource()->Editor;
    ASSERT_EQ(Window->Documents->PageSource()->Path, Data.File("main.c"));
    // Lines count from 0, so this is the start of the line with "x = 1;", and the new statement
    // goes in above it.
    editor->setCursorPosition(2, 0);
    editor->insert("    y = 3;\r\n");
    Action("ActionSave")->trigger();
    ASSERT_FALSE(editor->isModified());
    QTest::qWait(50);
    Action("ActionBuildTarget")->trigger();
    ASSERT_TRUE(OutputLines().join('\n').contains("File created: "));
    QTest::qWait(50);

    WriteMainSource("x = 2");
    ASSERT_TRUE(QTest::qWaitFor([] { return OutputLines().join('\n').contains("Flash uploaded: "); }, 20000))
        << OutputLines().join('\n').toStdString();
    QTest::qWait(50);
    const QStringList lines = OutputLines();
    // One write from outside gives one "modified" line. Two builds are expected, the one by
    // ActionBuildTarget and the automatic one, and one upload, since the build by hand sends
    // nothing. A second "modified" line would mean that the program took its own save or build for
    // a change.
    EXPECT_EQ(lines.filter("..... modified").size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("Build started: ").size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("Flash uploaded: ").size(), 1) << lines.join('\n').toStdString();
    // SetupIDE is not a member of the fixture, so the monitor settings made here are put back to
    // their defaults by hand.
    SetupIDE.AutoMonitorFile = TAutoMonitorFile();
}

// The pre-upload step runs with the progress window up; its Cancel ends the step, and with it the
// upload, before the module is touched.
TEST_F(ProgrammingWindowTest, CancelOfThePreUploadStepEndsTheUpload) {
    TProject& p = *CurrentProject;
    p.FPreUpload = true;
    // The quotes keep a path with spaces in one piece. The tool sleeps far longer than the time
    // allowed below, so the step cannot pass by simply running out.
    p.FCommandPreUpload =
        "\"" + QCoreApplication::applicationDirPath() + "/orva_fakecc5x\" --tool sleep=60000";
    QProgressDialog* dialog = Window->Build->Progress->Dialog();
    QString shown;
    QTimer poll;
    // trigger() does not return until the upload ends, so the click has to come from a timer
    // served by the event loop that runs during the step.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog->isVisible())
            return;
        // The timer is stopped before the click so that Cancel is pressed once. The title and
        // label are read first, while the dialog still shows this step; if it never appears, the
        // string stays empty and the comparison below fails.
        poll.stop();
        shown = dialog->windowTitle() + '|' + dialog->labelText();
        if (auto* cancel = dialog->findChild<QPushButton*>())
            cancel->click();
    });
    poll.start(20);
    const QByteArray before = Programmer->Module().Memories().FlashBytes(0x3A00, 32);
    // QElapsedTimer measures real time, not the fixture's virtual clock, so the limit holds for
    // how long the test really waited.
    QElapsedTimer took;
    took.start();
    Action("ActionUpload")->trigger();
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_EQ(shown, "Upload|Running the pre-upload step...");
    EXPECT_FALSE(dialog->isVisible());
    const QStringList lines = OutputLines();
    EXPECT_TRUE(lines.contains("<FONT color=\"#D20000\"><B>Pre-upload step error<B></FONT>"))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), "<FONT color=\"#D20000\">Uploading aborted</FONT>");
    EXPECT_EQ(Programmer->Module().Memories().FlashBytes(0x3A00, 32), before);
}

// Entering programming mode shows the programming-mode image on panel 0.
TEST_F(ProgrammingWindowTest, EnterProgrammingModeShowsItsImage) {
    // The panel is given no image first, so the 3 found at the end must come from entering
    // programming mode.
    Window->Status->SetImage(0, -1);
    Action("ActionEnterProg")->trigger();
    ASSERT_TRUE(OutputLines().join('\n').contains("Programming mode activated: "))
        << OutputLines().join('\n').toStdString();
    EXPECT_EQ(Window->Status->Image(0), 3);
}

// Choosing the module on the properties page: the oldest modules and OS versions take no TR
// configuration, and the erase-before boxes follow the module and Erase Before Upload.
TEST_F(ProgrammingWindowTest, ModuleChoiceGovernsTRConfigurationAndEraseBeforeBoxes) {
    TProject& p = *CurrentProject;
    TProjectPropertiesPage* page = Window->Pages->Properties;
    TProgrammingPage* programming = Window->Programming->Page();
    QMenu* uploadMenu = Window->Actions->Menu("UploadM");
    ASSERT_NE(uploadMenu, nullptr);
    QAction* uploadConfig = uploadMenu->findChild<QAction*>("UploadM4");
    ASSERT_NE(uploadConfig, nullptr);
    // The node is fetched anew at each use, so no pointer to it is held while a module choice
    // updates the tree.
    const auto configNode = [&] { return Window->ProjectTree->Model.Top(TProjectTree::ConfigRoot); };
    // Erase Before Upload is on and Extended Flash is chosen, so in the loop the module decides
    // whether the box is enabled and checked. The service tool is off because it changes these
    // rules; the last part of the test covers it.
    p.FEraseBefor = true;
    p.FEraseBeforMask.FlashLic = true;
    p.RAKT.Active = false;

    struct Case {
        int Type, OS;
        bool Config, NodeEnabled, ExtendedFlash;
    };
    // The rows show that the node and the configuration are separate matters: type 3 with OS 1
    // takes no configuration yet its node stays enabled, while type 1 with OS 0 also greys the
    // node. Type 3 gets the configuration with OS 4.
    const Case cases[] = {{8, 12, true, true, true},
                          {1, 0, false, false, false},
                          {3, 1, false, true, true},
                          {3, 4, true, true, true}};
    for (const Case& c : cases) {
        // The choice is set again for each case. A false afterwards was then cleared by this
        // module, and a true was kept by it, not carried over from the case before.
        p.ProgMask.Config = true;
        page->SetModuleAndOS(c.Type, c.OS, true);
        QApplication::processEvents();
        // The trace joins both numbers: type 8 with OS 12 reads as 812, type 3 with OS 4 as 304.
        SCOPED_TRACE(c.Type * 100 + c.OS);
        EXPECT_EQ(uploadConfig->isEnabled(), c.Config);
        EXPECT_EQ(p.ProgMask.Config, c.Config);
        EXPECT_EQ(configNode()->Checked, c.Config);
        EXPECT_EQ(configNode()->Enabled, c.NodeEnabled);
        EXPECT_EQ(configNode()->Caption.contains("#808080"), !c.NodeEnabled);
        const QTreeWidgetItem* item = Window->ProjectTree->ItemOf(configNode());
        ASSERT_NE(item, nullptr);
        // The node is the model and the item is what the tree shows; both must agree on whether it
        // is enabled.
        EXPECT_EQ(bool(item->flags() & Qt::ItemIsEnabled), c.NodeEnabled);
        EXPECT_EQ(programming->CheckErase[1]->isEnabled(), c.ExtendedFlash);
        EXPECT_EQ(programming->CheckErase[1]->isChecked(), c.ExtendedFlash);
        EXPECT_EQ(p.FEraseBeforMask.FlashLic, c.ExtendedFlash);
        // The case of type 1 clears this choice. It is set back so that the next case can show
        // that its module keeps it.
        p.FEraseBeforMask.FlashLic = true;
    }
    // An OS of 5 or less has no external EEPROM; the box follows Erase Before Upload otherwise.
    page->SetModuleAndOS(3, 4, true);
    EXPECT_FALSE(programming->CheckErase[4]->isEnabled());
    page->SetModuleAndOS(8, 12, true);
    EXPECT_TRUE(programming->CheckErase[4]->isEnabled());

    // The attached service tool keeps what it holds: in its service mode every module command, as
    // RF programmer the external EEPROM and the TR configuration. The device commands it set
    // stay as they are; the project keeps the choices the tool's commands would clear.
    const struct {
        int Mode;
        bool ExtendedFlashKept;
    } tool[] = {{2, true}, {1, false}};
    p.RAKT.Active = true;
    for (const auto& t : tool) {
        SCOPED_TRACE(t.Mode);
        p.RAKT.Mode = uint8_t(t.Mode);
        // Each round starts from a module that has everything, so the switch to type 1 with OS 0
        // is a real change of module.
        page->SetModuleAndOS(8, 12, true);
        // The command is disabled by hand as the tool would have done. If choosing a module
        // enabled it again, the last check of the round would fail.
        Action("ActionUpload")->setEnabled(false);
        p.EraseMask.FlashLic = p.FEraseBeforMask.FlashLic = true;
        p.ProgMask.HEX.EEEPROM = p.EraseMask.EEEPROM = true;
        p.ProgMask.Config = true;
        // The same choice cleared the TR configuration in the loop above. With the tool active it
        // has to stay, along with the external EEPROM choices; Extended Flash is lost in mode 1
        // and kept in mode 2.
        page->SetModuleAndOS(1, 0, true);
        QApplication::processEvents();
        EXPECT_EQ(p.EraseMask.FlashLic, t.ExtendedFlashKept);
        EXPECT_EQ(p.FEraseBeforMask.FlashLic, t.ExtendedFlashKept);
        EXPECT_TRUE(p.ProgMask.HEX.EEEPROM);
        EXPECT_TRUE(p.EraseMask.EEEPROM);
        EXPECT_TRUE(p.ProgMask.Config);
        EXPECT_FALSE(Action("ActionUpload")->isEnabled());
    }
    p.RAKT.Active = false;
    p.RAKT.Mode = 0;
}

TEST_F(ProgrammingWindowTest, CancelInTheStatusBarStopsTheUploadAtOnce) {
    auto* cancel = Window->statusBar()->findChild<QToolButton*>("ButtonCancelOperation");
    ASSERT_NE(cancel, nullptr);
    OutputLogs().LogOut.Clear();
    // The window's events are served while the module enters programming mode: the user clicks.
    QTimer watch;
    bool clicked = false;
    // A timer with interval 0 fires whenever the event loop is served, so the click falls as soon
    // as the button shows. The flag limits it to one click, even if the button stays visible for a
    // while.
    QObject::connect(&watch, &QTimer::timeout, cancel, [&] {
        if (!clicked && cancel->isVisible()) {
            clicked = true;
            cancel->click();
        }
    });
    watch.start(0);
    Action("ActionUpload")->trigger();
    EXPECT_TRUE(OutputLines().contains("<FONT color=\"#D20000\">Uploading aborted by user</FONT>"));
    // The transfer stops at the next packet: the image is not complete and nothing is logged as written.
    EXPECT_NE(Programmer->Module().Memories().FlashBytes(0x3A00, 32), Words());
    // last() must not be called on an empty list, so the empty log is tested first.
    EXPECT_TRUE(OutputLogs().LogUpload.Lines().isEmpty() ||
                !OutputLogs().LogUpload.Lines().last().contains("app.hex"));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(Action("ActionUpload")->isEnabled());
}

// A double click on an output HEX image asks "Upload file ...?" while the device is ready and uploads
// it on Yes; with the device not ready it asks nothing.
TEST_F(ProgrammingWindowTest, DoubleClickOnAHexImageAsksAndUploadsIt) {
    TProjectTreePane* tree = Window->ProjectTree;
    tree->ReloadFromProject();
    TTreeNode* node = TProjectTree::FindTreeItemByTag(tree->Model.Top(TProjectTree::HexRoot), 0);
    ASSERT_NE(node, nullptr);
    Messages.Messages.clear();
    // With the device not ready the double click must ask nothing; the same click is then repeated
    // with the device ready.
    Window->UpdateDeviceActions(false, false);
    emit tree->itemDoubleClicked(tree->ItemOf(node), 0);
    EXPECT_TRUE(Messages.Messages.empty());

    Window->UpdateDeviceActions(true, false);
    node = TProjectTree::FindTreeItemByTag(tree->Model.Top(TProjectTree::HexRoot), 0);
    emit tree->itemDoubleClicked(tree->ItemOf(node), 0);
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_EQ(Messages.Messages[0].Text, "Upload file \"app.hex\"?");
    EXPECT_EQ(Messages.Messages[0].Title, "ORVA IDE Upload");
    EXPECT_EQ(Programmer->Module().Memories().FlashBytes(0x3A00, 32), Words());
}

// Enter on an output HEX image that is not the used one uploads the image it asked about.
TEST_F(ProgrammingWindowTest, EnterOnAHexImageUploadsThatImage) {
    QByteArray other = Words();
    // The first word becomes 0x302A instead of 0x3001, at the same address as in app.hex. The
    // Flash then tells which of the two images was written.
    other[0] = char(0x2A);
    QFile f(Data.File("other.hex"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(HexText({{0x7400, other}}));
    f.close();
    TFileInPrj e;
    e.Name = "other.hex";
    e.AbsPath = Data.File("other.hex");
    e.FileType = ihexFile;
    e.Exists = true;
    CurrentProject->HexaFile.push_back(e);
    TProjectTreePane* tree = Window->ProjectTree;
    tree->ReloadFromProject();
    TTreeNode* node = TProjectTree::FindTreeItemByTag(tree->Model.Top(TProjectTree::HexRoot), 1);
    ASSERT_NE(node, nullptr);
    // The key event carries no position, so the image it means is the tree's current item.
    tree->setCurrentItem(tree->ItemOf(node));
    Messages.Messages.clear();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(tree, &enter);
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_EQ(Messages.Messages[0].Text, "Upload file \"other.hex\"?");
    EXPECT_EQ(Programmer->Module().Memories().FlashBytes(0x3A00, 32), other);
    // The upload also moves the project's choice: other.hex becomes the used image and app.hex,
    // which SetUp marked as used, is no longer so.
    EXPECT_TRUE(CurrentProject->HexaFile[1].Using);
    EXPECT_FALSE(CurrentProject->HexaFile[0].Using);
}

TEST_F(ProgrammingWindowTest, TreeUploadOfAPluginWritesThatPlugin) {
    QFile f(Data.File("p.orva"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The data line starts with the word address, low byte first, so 00 3B is 0x3B00; 16 bytes
    // follow, which are 8 words. The line begins 003B01300230. The length 2 is passed because the
    // first byte is zero and would end a C string at once.
    f.write("#$4F\r\n" + (QByteArray("\x00\x3B", 2) + Words().left(16)).toHex().toUpper() + "\r\n");
    f.close();
    TFileInPrj e;
    e.Name = "p.orva";
    e.AbsPath = Data.File("p.orva");
    e.FileType = orvaFile;
    e.Exists = true;
    CurrentProject->PluginFile.push_back(e);
    Window->ProjectTree->ReloadFromProject();
    TTreeNode* node =
        TProjectTree::FindTreeItemByTag(Window->ProjectTree->Model.Top(TProjectTree::PluginRoot), 0);
    ASSERT_NE(node, nullptr);
    // The caller owns the menu and deletes it below, after the upload has run from one of its
    // actions.
    QMenu* popup = Window->ProjectTree->CreatePopup(node);
    QAction* upload = nullptr;
    for (QAction* a : popup->actions())
        if (a->text() == "Upload")
            upload = a;
    ASSERT_NE(upload, nullptr);
    ASSERT_TRUE(upload->isEnabled());
    upload->trigger();
    delete popup;
    EXPECT_EQ(Programmer->Module().Memories().FlashBytes(0x3B00, 8), Words().left(16));
    EXPECT_TRUE(OutputLogs().LogUpload.Lines().last().contains("p.orva"));
}

// The wait before a second plug-in shows on panel 6 and goes when the wait ends, also for a file that
// never reaches the progress bar: here one meant for another OS and series, refused with a box.
TEST_F(ProgrammingWindowTest, WaitBeforeTheNextPluginLeavesNoTextOnPanelSix) {
    const QByteArray good =
        "#$4F\r\n" + (QByteArray("\x00\x3B", 2) + Words().left(16)).toHex().toUpper() + "\r\n";
    // This file's data is for word 0x3C00, away from the 0x3B00 of the first file, so the check of
    // the first plug-in's words does not depend on what happens to this one.
    const QByteArray otherModule = "#$40\r\n#$01\r\n#$01/02/2024 10:00:00\r\n#$x\r\n" +
                                   (QByteArray("\x00\x3C", 2) + Words().left(16)).toHex().toUpper() + "\r\n";
    for (const auto& [name, text] :
         {std::pair<QString, QByteArray>{"p.orva", good}, {"q.orva", otherModule}}) {
        QFile f(Data.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        TFileInPrj e;
        e.Name = name;
        e.AbsPath = Data.File(name);
        e.FileType = orvaFile;
        e.Using = e.Exists = true;
        CurrentProject->PluginFile.push_back(e);
    }
    Window->ProjectTree->ReloadFromProject();
    OutputLogs().LogOut.Clear();
    // Panel 6 as the refusal of the second file is logged.
    QString panelAtRefusal = QStringLiteral("<not refused>");
    TLineLog& log = OutputLogs().LogOut;
    const QMetaObject::Connection watch =
        QObject::connect(&log, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int, int last) {
            if (log.Lines().value(last).contains(QLatin1String("Uploading aborted")))
                panelAtRefusal = Window->Status->Text(6);
        });
    Action("ActionUploadP")->trigger();
    // The log lives on after this test while the slot refers to its local variables, so the
    // connection has to be cut here.
    QObject::disconnect(watch);
    ASSERT_TRUE(OutputLines().contains("Waiting for Plug-in initialization"))
        << OutputLines().join('\n').toStdString();
    EXPECT_EQ(Programmer->Module().Memories().FlashBytes(0x3B00, 8), Words().left(16));
    EXPECT_EQ(panelAtRefusal, "") << OutputLines().join('\n').toStdString();
    // The panel as the wait leaves it, before any device status could write it again.
    Window->Programming->ProgressText(QStringLiteral("<> Waiting for Plug-in init"));
    Window->Programming->ProgressText(QString());
    EXPECT_EQ(Window->Status->Text(6), "");
}

TEST_F(ProgrammingWindowTest, ProgrammingPageEditsTheProjectsChoices) {
    TProgrammingPage* page = Window->Programming->Page();
    ASSERT_NE(page, nullptr);
    CurrentProject->FModuleType = 0; // no module type with an extended Flash
    CurrentProject->FEraseBeforMask.FlashLic = true;
    // The flag is cleared just before Refresh, so a set flag afterwards could come from nothing
    // but showing the values.
    CurrentProject->FModifi = false;
    page->Refresh();
    EXPECT_FALSE(CurrentProject->FModifi) << "showing the values changes nothing";
    // setChecked does not emit clicked, which a user's click would, so the signal is emitted by
    // hand after the box has its new state. The same pair of calls is used for each later switch
    // of this box.
    page->AdvGroupBox14->setChecked(true);
    emit page->AdvGroupBox14->clicked(true);
    EXPECT_TRUE(CurrentProject->FEraseBefor);
    // Switching the erase on with a module that has no Extended Flash drops that choice from the
    // project, so it cannot stay set behind a greyed box.
    EXPECT_FALSE(CurrentProject->FEraseBeforMask.FlashLic);
    EXPECT_FALSE(page->CheckErase[1]->isEnabled());
    EXPECT_FALSE(page->CheckErase[1]->isChecked());
    // With a module that has it, switching the erase off greys the Extended Flash box; the box and
    // the project's choice stay as one.
    CurrentProject->FModuleType = 8;
    page->Refresh();
    // The choice was cleared above, so the box is unchecked and one click sets it.
    page->CheckErase[1]->click();
    ASSERT_TRUE(CurrentProject->FEraseBeforMask.FlashLic);
    page->AdvGroupBox14->setChecked(false);
    emit page->AdvGroupBox14->clicked(false);
    EXPECT_FALSE(page->CheckErase[1]->isEnabled());
    // The check asks that box and project agree, not which value they have, since either would be
    // consistent while the erase is off.
    EXPECT_EQ(page->CheckErase[1]->isChecked(), CurrentProject->FEraseBeforMask.FlashLic);
    page->AdvGroupBox14->setChecked(true);
    emit page->AdvGroupBox14->clicked(true);
    EXPECT_TRUE(page->CheckErase[1]->isEnabled());
    EXPECT_TRUE(page->CheckErase[1]->isChecked());
    EXPECT_TRUE(CurrentProject->FEraseBeforMask.FlashLic);
    page->CheckErase[3]->click();
    EXPECT_TRUE(CurrentProject->FEraseBeforMask.AppInf);

    // Clicking just the checked boxes leaves all of them off, whatever the project had set. One
    // box switched on again is then enough for panel 11 to show verification as enabled.
    for (QCheckBox* b : page->CheckVerification)
        if (b->isChecked())
            b->click();
    EXPECT_EQ(Window->Status->HintTitle(11), "Upload Verificatin disabled");
    EXPECT_EQ(Window->Status->Image(11), -1);
    page->CheckVerification[2]->click();
    EXPECT_TRUE(CurrentProject->FEEEPROMVerification);
    EXPECT_EQ(Window->Status->HintTitle(11), "Upload Verification enabled");
    EXPECT_EQ(Window->Status->Image(11), 13);

    page->CheckDeviceAutoProg->click();
    EXPECT_TRUE(CurrentProject->FAutoUpload);
    EXPECT_TRUE(Action("ActionAutoProg")->isChecked());
    EXPECT_TRUE(CurrentProject->FModifi);
}

// Auto Upload is one flag shown three times (the menu, the Programming page, the tree): a change on
// any of them shows on the other two; an active RF programmer switches it off and greys all three.
TEST_F(ProgrammingWindowTest, AutoUploadsTwinsFollowEachOther) {
    TProgrammingPage* page = Window->Programming->Page();
    TProjectTreePane* tree = Window->ProjectTree;
    TTreeNode* module = tree->Model.Top(TProjectTree::ModuleNode);
    QTreeWidgetItem* item = tree->ItemOf(module->Child(TProjectTree::AutoUploadItem));
    ASSERT_NE(item, nullptr);
    QAction* autoProg = Action("ActionAutoProg");
    // Checks the flag and its three views together. The tree item is looked up again at each call,
    // because an update of the tree may have replaced the one fetched at the start.
    auto expectAll = [&](bool on) {
        EXPECT_EQ(CurrentProject->FAutoUpload, on);
        EXPECT_EQ(autoProg->isChecked(), on);
        EXPECT_EQ(page->CheckDeviceAutoProg->isChecked(), on);
        QTreeWidgetItem* shown = tree->ItemOf(module->Child(TProjectTree::AutoUploadItem));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->checkState(0) == Qt::Checked, on);
    };
    expectAll(false);
    // Each step changes the flag from a different place, and the states alternate on, off, on, so
    // a view that missed a step shows the wrong state at the next check.
    item->setCheckState(0, Qt::Checked);
    expectAll(true);
    autoProg->trigger();
    expectAll(false);
    page->CheckDeviceAutoProg->click();
    expectAll(true);

    CurrentProject->RFProgrammer.Active = true;
    // Writing the project's field tells nobody. The update of the tree carries the new state to
    // the actions and to the page.
    tree->Lists.UpdateProjetTree();
    expectAll(false);
    EXPECT_FALSE(autoProg->isEnabled());
    EXPECT_FALSE(Action("ActionEnterProg")->isEnabled());
    EXPECT_TRUE(Action("ActionRFProg")->isChecked());
    EXPECT_FALSE(page->CheckDeviceAutoProg->isEnabled());
    CurrentProject->RFProgrammer.Active = false;
    tree->Lists.UpdateProjetTree();
    EXPECT_TRUE(autoProg->isEnabled());
    EXPECT_TRUE(Action("ActionEnterProg")->isEnabled());
    EXPECT_FALSE(Action("ActionRFProg")->isChecked());
    EXPECT_TRUE(page->CheckDeviceAutoProg->isEnabled());
}

TEST_F(ProgrammingWindowTest, CommandsWithoutADeviceStayDisabledAndTheMaskItemsEditTheProject) {
    Window->UpdateDeviceActions(false, false);
    for (const char* name : {"ActionUpload", "ActionUploadP", "ActionErase", "ActionEraseAppInfo"})
        EXPECT_FALSE(Action(name)->isEnabled()) << name;
    QMenu* erase = Window->Actions->Menu("EraseM");
    ASSERT_NE(erase, nullptr);
    // The menu is never really opened here, so the signal that comes before opening is emitted by
    // hand, and the items are read after it.
    emit erase->aboutToShow();
    for (QAction* a : erase->actions())
        if (a->text() == "Erase Application Info") {
            // setChecked does not emit triggered, so both halves of a user's click are made here:
            // the new state first, then the signal.
            a->setChecked(true);
            emit a->triggered(true);
        }
    EXPECT_TRUE(CurrentProject->EraseMask.AppInf);
    EXPECT_TRUE(CurrentProject->FModifi);
}

// The toolbar's Erase button drops down the erase selection as check boxes that stay open while
// clicked; the Extended Flash and External EEPROM items are usable only where the project's module
// has them, and a disabled item shows unchecked without losing its choice.
TEST_F(ProgrammingWindowTest, EraseDropDownEditsTheEraseSelectionAndStaysOpen) {
    QMenu* popup = Window->ToolBars->Item("ProgramToolButton10")->menu();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup, Window->Programming->ErasePopup());
    QStringList captions;
    for (const QAction* a : popup->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Erase Flash", "Erase Extended Flash", "Erase Internal EEPROM",
                                     "Erase External EEPROM", "Erase Application Info"}));
    // A reference to the project's own mask, so the checks below see what the menu changes without
    // reading it again.
    TEraseMask& mask = CurrentProject->EraseMask;
    mask = TEraseMask();
    mask.FlashLic = mask.EEEPROM = true;
    // Types 1 and 13 have no Extended Flash, and external EEPROM starts with OS 6. Type 1 with OS
    // 5 therefore offers neither item, and type 2 with OS 6 offers both.
    const struct {
        int Type, OS;
        bool ExtFlash, ExtEeprom;
    } cases[] = {{1, 5, false, false}, {2, 6, true, true}, {12, 12, true, true}, {13, 4, false, false}};
    for (const auto& c : cases) {
        CurrentProject->FModuleType = c.Type;
        CurrentProject->FModuleOS = c.OS;
        emit popup->aboutToShow();
        QAction* extFlash = popup->actions()[1];
        QAction* extEeprom = popup->actions()[3];
        EXPECT_EQ(extFlash->isEnabled(), c.ExtFlash) << c.Type;
        // Both choices are set in the mask throughout, so an item is checked exactly when it is
        // enabled. The check of the mask after it shows that greying an item leaves the project's
        // choice alone.
        EXPECT_EQ(extFlash->isChecked(), c.ExtFlash) << c.Type;
        EXPECT_EQ(extEeprom->isEnabled(), c.ExtEeprom) << c.OS;
        EXPECT_EQ(extEeprom->isChecked(), c.ExtEeprom) << c.OS;
        EXPECT_TRUE(mask.FlashLic && mask.EEEPROM);
    }
    CurrentProject->FModifi = false;
    // popup() returns at once, unlike exec(), so the test can go on and click in the open menu.
    popup->popup(QPoint(10, 10));
    ASSERT_TRUE(popup->isVisible());
    // The events are sent straight to the menu at the middle of the item. The release names the
    // left button as the one that changed and none as held, since it is already up by then.
    const auto click = [popup](int i) {
        const QPoint at = popup->actionGeometry(popup->actions()[i]).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, popup->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(popup, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, popup->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(popup, &release);
    };
    click(0);
    click(4);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(mask.Flash && mask.AppInf);
    EXPECT_TRUE(CurrentProject->FModifi);
    // The second click on the same item clears it again, so each click toggles and the menu is
    // still taking clicks.
    click(0);
    EXPECT_FALSE(mask.Flash);
    popup->close();
}

} // namespace

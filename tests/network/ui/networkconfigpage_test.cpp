/*
 * Exercises the configuration page of the network manager window, checking which commands it
 * enables, which source it keeps for the upload and what it sends to the device. Each test drives
 * real widgets or window actions, then reads the result back from the page, from
 * CurrentProject->ORVNETMap.UploadCfg, or from the requests, messages and log lines recorded
 * during the run. The window reaches the program through SetNetworkHost, so it is registered after
 * it is built and unregistered before it is destroyed. CurrentProject, MeshKRO and the output log
 * are shared with the code under test, which is why a test sets the project fields it depends on
 * before it acts. File dialogs and the password question are replaced through the window's
 * callbacks, so no test waits for a person.
 */
#include "../meshfixture.h"

#include "common/ziparchive.h"
#include "ide/programming/ui/programmingui.h"
#include "logs/outputlogs.h"
#include "network/meshkro.h"
#include "network/networksettings.h"
#include "network/ui/networkconfigpage.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmanager.h"
#include "state/setupide.h"
#include "tools/gwtool/ui/formlogin.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

namespace {

class NetworkConfigPageTest : public MeshFixture {
protected:
    // The order matters: the map settings get their defaults before the window exists, and the
    // window is registered as host before ProjectChanged runs. Loaded is set before
    // UpdateNetworkActions so that the action rules are worked out for a loaded network.
    void SetUp() override {
        MeshFixture::SetUp();
        Mesh.SetServices(&Services);
        BuildMesh(6);
        SetDefaultMapSettings(CurrentProject->ORVNETMap);
        Window = std::make_unique<TNetworkManager>();
        SetNetworkHost(Window.get());
        Window->ProjectChanged();
        // The page's commands need a loaded network.
        MeshKRO.Loaded = true;
        Window->UpdateNetworkActions(true);
        Page = Window->ControlPage->ConfigPage;
        Page->Make(); // the controls, as showing the page makes them
    }
    void TearDown() override {
        // Unregisters the host while the window is still alive, so nothing can reach a destroyed
        // window through it. The window then goes before the fixture's own teardown.
        SetNetworkHost(nullptr);
        Window.reset();
        MeshFixture::TearDown();
    }
    // Types text into the node address box and leaves it.
    void TypeNodeAddress(const QString& text) {
        // Selects the single node option first, so that the address typed next is the target of
        // the command under test.
        Page->RadioButtonCfgN->click();
        Page->ComboBoxCfgNAddress->setEditText(text);
        // Leaving the box as the Tab key does.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        // The event is sent directly, so the box handles it before this call returns and the
        // caller can read the resulting text at once, whether or not the box really had the focus.
        QApplication::sendEvent(Page->ComboBoxCfgNAddress, &out);
    }

    std::unique_ptr<TNetworkManager> Window;
    // Borrowed from Window, which owns the page. It goes stale as soon as Window is replaced or
    // reset.
    TNetworkConfigPage* Page = nullptr;
};

// The page's controls are made when it is first shown or a command needs them. Before, the window's
// rules and the configuration upload are answered as a project's start leaves the page, and the
// commands' states the rules set are those the made page shows.
TEST_F(NetworkConfigPageTest, TheControlsAreMadeWhenFirstNeededAndShowWhatCameBefore) {
    // One way of bringing the page into being. Before runs while the controls do not exist yet,
    // Make triggers their creation, and Check reads the finished page.
    struct TCase {
        const char* Name;
        std::function<void()> Before;
        std::function<void()> Make;
        std::function<void(TNetworkConfigPage&)> Check;
    };
    // The lambdas capture this and read Window when they run, so they act on the window built for
    // their own pass of the loop, not on the one from SetUp.
    const TCase cases[] = {
        {"the rules disabled Configure TR and the source group, then the page is shown",
         [this] {
             Window->SetActionEnabled("ActionKROConfig", false);
             Window->SetActionEnabled("GroupBoxSourceCfg", false);
             EXPECT_FALSE(Window->CommandEnabled("ActionKROConfig"));
             EXPECT_TRUE(Window->CommandEnabled("ActionKROReset"));
         },
         [this] {
             Window->NetworkManagerPager->setCurrentWidget(Window->NetworkManagerPageControl);
             Window->ControlPage->ControlNetworkManagerPager->setCurrentWidget(
                 Window->ControlPage->ControlPageConfig);
         },
         [](TNetworkConfigPage& c) {
             EXPECT_FALSE(c.Button28->isEnabled());
             EXPECT_TRUE(c.Button27->isEnabled());
             EXPECT_FALSE(c.GroupBoxSourceCfg->isEnabled());
             // The loop stores upKRO_XML before ProjectChanged, so finding the file source
             // selected here shows that the project's start replaced the stored choice.
             EXPECT_TRUE(c.RadioButtonCfgC->isChecked());
             EXPECT_TRUE(c.RadioButtonCfgXMLFile->isChecked());
         }},
        {"the device went, then Browse",
         [this] {
             Window->ApplyDeviceActionStates({}, false, true);
             EXPECT_FALSE(Window->CommandEnabled("GroupBoxSourceCfg"));
             // An empty name acts as a cancelled dialog: the command still needs the controls, but
             // no file is chosen.
             Window->AskOpenFile = [](const QString&, const QString&, const QString&) { return QString(); };
         },
         [this] { Window->ControlPage->ConfigPage->BrowseFile(); },
         [](TNetworkConfigPage& c) {
             EXPECT_FALSE(c.GroupBoxSourceCfg->isChecked());
             EXPECT_FALSE(c.GroupBoxSourceCfg->isEnabled());
             EXPECT_EQ(c.ComboBoxCfgHWPID->currentText(), "0xFFFF");
             EXPECT_EQ(c.ComboBoxCfgNAddress->currentText(), "1");
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case needs a page whose controls were not made yet, so the window from SetUp or the
        // previous case is replaced. Page still points into the window from SetUp and must not be
        // used in this test; the local page reference is used instead.
        SetNetworkHost(nullptr);
        Window = std::make_unique<TNetworkManager>();
        SetNetworkHost(Window.get());
        // A value other than the default, so the later check for upXML_File fails unless
        // ProjectChanged resets it.
        CurrentProject->ORVNETMap.UploadCfg.UpType = upKRO_XML;
        Window->ProjectChanged();
        Window->UpdateNetworkActions(true);
        Window->resize(900, 700);
        Window->show();
        TNetworkConfigPage& page = *Window->ControlPage->ConfigPage;
        c.Before();
        QApplication::processEvents();
        // The window is already shown and its events are processed, so this also proves that
        // showing the window alone does not make the page.
        ASSERT_FALSE(page.Made());
        // A project's start: the file source, the coordinator, the default hardware profile.
        EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.UpType, upXML_File);
        EXPECT_FALSE(Window->ConfigAllNodesChosen());
        EXPECT_EQ(Window->ConfigHWPIDText(), "0xFFFF");
        EXPECT_TRUE(Window->HasCommand("RadioButtonCfgAll"));
        c.Make();
        QApplication::processEvents();
        ASSERT_TRUE(page.Made());
        EXPECT_TRUE(Window->ControlPage->ControlPageConfig->isAncestorOf(page.GroupBoxSourceCfg));
        c.Check(page);
        Window->hide();
    }
}

// The Source File group is the user's choice between the chosen file and the device's own
// configuration. Whenever Configure TR cannot run (the network being loaded again, cleared, the
// device gone) the group is unchecked, and nothing checks it again once it can run: the user does.
// A new project starts without it.
TEST_F(NetworkConfigPageTest, TheSourceChoiceIsClearedWhileConfigureTRCannotRun) {
    Window->OnConnectionUp = [] { return true; };
    Window->UpdateNetworkActions(true);
    ASSERT_TRUE(Window->Action("ActionNetworkUpdate")->isEnabled());
    ASSERT_TRUE(Page->Button28->isEnabled());
    // In Qt, setChecked does not emit clicked, so the signal is emitted by hand to run what a
    // user's click would run.
    const auto check = [this] {
        Page->GroupBoxSourceCfg->setChecked(true);
        emit Page->GroupBoxSourceCfg->clicked(true);
    };
    check();
    Page->ComboBoxCfgFile->setEditText(QStringLiteral("/work/cfg.xml"));

    struct TStep {
        const char* Name;
        std::function<void()> Run;
        bool Checked;
        bool Enabled;
    };
    // The steps run in order on one window, and each starts from the state the one before left.
    // The group is checked again before the device goes and before the new project, so that the
    // unchecked result is a real change.
    const TStep steps[] = {
        {"Update loads the network again", [this] { Window->Action("ActionNetworkUpdate")->trigger(); },
         false, true},
        {"checked by the user", check, true, true},
        {"Clear All frees the network", [] { FreeNetworkModel(); }, false, false},
        {"Update again", [this] { Window->Action("ActionNetworkUpdate")->trigger(); }, false, true},
        {"checked, then the device went",
         [this, check] {
             check();
             Window->ApplyDeviceActionStates({{"ActionKROConfig", false}, {"GroupBoxSourceCfg", false}},
                                             false, true, true);
         },
         false, false},
        {"the device is back",
         [this] {
             Window->ApplyDeviceActionStates({{"ActionKROConfig", true}, {"GroupBoxSourceCfg", true}}, false,
                                             false, false);
         },
         false, true},
        {"checked, then a new project",
         [this, check] {
             check();
             Window->ProjectChanged();
             Window->Action("ActionNetworkUpdate")->trigger();
         },
         false, true},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Run();
        EXPECT_EQ(Page->GroupBoxSourceCfg->isChecked(), step.Checked);
        EXPECT_EQ(Page->GroupBoxSourceCfg->isEnabled(), step.Enabled);
        EXPECT_EQ(Page->Button28->isEnabled(), step.Enabled);
    }
    // The path typed before the steps is gone after the last one, because that step calls
    // ProjectChanged.
    EXPECT_EQ(Page->ComboBoxCfgFile->currentText(), QString()); // the new project's
}

// A map opened from a file has no coordinator behind it: the Source File group and All Nodes are
// dropped, and the group stays unchecked when later commands can run again.
TEST_F(NetworkConfigPageTest, OpeningAMapFileDropsTheSourceFileAndAllNodes) {
    QTemporaryDir dir;
    const QString map = dir.filePath("mesh.orvamap");
    Window->OnConnectionUp = [] { return true; };
    Window->Action("ActionNetworkUpdate")->trigger();
    ASSERT_TRUE(Page->RadioButtonCfgAll->isEnabled());
    // Both choices are made first, so that the checks after opening the map show them being
    // dropped and not merely never set.
    Page->RadioButtonCfgAll->click();
    Page->GroupBoxSourceCfg->setChecked(true);
    emit Page->GroupBoxSourceCfg->clicked(true);
    Window->AskSaveFile = [map](const QString&, const QString&, const QString&, const QString&, int*) {
        return map;
    };
    // Saving comes first because it creates the very file that the open command is then given;
    // both dialogs answer with the same path.
    Window->ActionNetworkSaveAsMapExecute();
    Window->AskOpenFile = [map](const QString&, const QString&, const QString&) { return map; };
    Window->Action("ActionNetworkOpenMap")->trigger();
    ASSERT_EQ(Window->MapFileName->text(), "mesh");
    EXPECT_TRUE(Page->RadioButtonCfgC->isChecked());
    EXPECT_FALSE(Page->RadioButtonCfgAll->isChecked());
    EXPECT_FALSE(Page->GroupBoxSourceCfg->isChecked());
    EXPECT_TRUE(Page->GroupBoxSourceCfg->isEnabled()); // the loaded map's commands
    // Loads the network again with the connection up, to show that the group does not return to
    // its earlier checked state.
    Window->Action("ActionNetworkUpdate")->trigger();
    EXPECT_FALSE(Page->GroupBoxSourceCfg->isChecked());
}

TEST_F(NetworkConfigPageTest, ResetTRResetsTheNodeTypedInHexadecimal) {
    // Leaving the box rewrites the text to two hexadecimal digits, 0x3 to 0x03, while the log line
    // further down gives the same address as plain 3.
    TypeNodeAddress("0x3");
    EXPECT_EQ(Page->ComboBoxCfgNAddress->currentText(), "0x03");
    // Marks the end of the requests sent so far, so that Trace(from) holds only what the click
    // causes.
    const size_t from = RequestCount();
    Page->Button27->click();
    ASSERT_FALSE(Trace(from).isEmpty()) << Texts().join("|").toStdString();
    EXPECT_EQ(Trace(from).last(), "03 00 02 01 ff ff");
    EXPECT_TRUE(
        OutputLogs().LogOut.Lines().join('|').contains("ORVNET Network Manager: Reset Node - Address: 3"));
}

TEST_F(NetworkConfigPageTest, ABadNodeAddressStopsRestartAndIsFocused) {
    // Qt reports hasFocus only for a widget in the active window, so the window is shown and
    // activated before the focus is checked.
    Window->show();
    QApplication::setActiveWindow(Window.get());
    TypeNodeAddress("zz");
    const size_t from = RequestCount();
    Page->Button29->click();
    // The count is unchanged, so the bad address was stopped before anything went to the device.
    // The same mark therefore still serves for the good address below.
    EXPECT_EQ(RequestCount(), from);
    EXPECT_EQ(Texts(), QStringList({"Invalid input parameters."}));
    EXPECT_TRUE(Page->ComboBoxCfgNAddress->hasFocus());
    // A good text clears the mark.
    TypeNodeAddress("4");
    Page->Button29->click();
    EXPECT_GT(RequestCount(), from);
    EXPECT_TRUE(
        OutputLogs().LogOut.Lines().join('|').contains("ORVNET Network Manager: Restart Node - Address: 4"));
}

TEST_F(NetworkConfigPageTest, BrowseTakesOnlyAConfigurationForTheNetwork) {
    QTemporaryDir dir;
    const QString path = dir.filePath("node.xml");
    ASSERT_TRUE(QFile::copy(TestDataPath("cmd/upload/config3.xml"), path));
    CurrentProject->Terminal.KROVersionID = 2; // the file is written for protocol 3.xx
    CurrentProject->FCnfgDir = "/start/";
    Page->GroupBoxSourceCfg->setChecked(true);
    // Starts from the project source, so that the later check shows Browse itself switching to the
    // file source.
    Page->RadioButtonCfgXMLPrj->setChecked(true);
    QString folder, filter, title;
    Window->AskOpenFile = [&](const QString& f, const QString& fl, const QString& t) {
        folder = f, filter = fl, title = t;
        return path;
    };
    Page->ButtonCfgBrowseFile->click();
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join("|").toStdString();
    EXPECT_EQ(folder, "/start/");
    EXPECT_EQ(filter, "Configuration file (*.xml)|*.xml|Security configuration file (*.xmlzip)|*.xmlzip");
    EXPECT_EQ(title, "Open file");
    // The folder of the chosen file, with a closing slash, replaces /start/ as the project's
    // configuration folder.
    EXPECT_EQ(CurrentProject->FCnfgDir, dir.path() + "/");
    EXPECT_TRUE(Page->RadioButtonCfgXMLFile->isChecked());
    EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.UpType, upXML_File);
    EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.FileName, path);
    EXPECT_EQ(Page->ComboBoxCfgFile->itemText(0), path);
    EXPECT_FALSE(Page->FileInvalid);

    // Written for another protocol than the project's: refused, the source stays.
    CurrentProject->Terminal.KROVersionID = 1;
    // Empties the box first. The dialog still returns the same path, so text appearing here would
    // mean the refused file was taken.
    Page->ComboBoxCfgFile->setEditText(QString());
    Page->ButtonCfgBrowseFile->click();
    EXPECT_EQ(Texts().last(),
              "The configuration file node.xml can not be used.\rKRO version does not correspond "
              "to connected TR module.");
    EXPECT_EQ(Page->ComboBoxCfgFile->currentText(), "");
}

TEST_F(NetworkConfigPageTest, AProjectSourceThatFailsFallsBackToTheFileAndLeavesTheFields) {
    // The page sits in the main window, whose status bar takes the focus off the page's fields.
    QMainWindow main;
    // setCentralWidget makes the main window the owner, so the unique_ptr has to let go or the
    // manager would be deleted twice.
    main.setCentralWidget(Window.release());
    main.statusBar()->showMessage(QStringLiteral("Ready"));
    main.show();
    QApplication::setActiveWindow(&main);
    Page->GroupBoxSourceCfg->setChecked(true);
    Page->ComboBoxCfgFile->setFocus();
    // The project has no configuration file chosen, so picking this source fails with a message
    // and the selection goes back to the file.
    Page->RadioButtonCfgXMLPrj->click();
    EXPECT_EQ(Texts(), QStringList({"XML file not selected."}));
    EXPECT_TRUE(Page->RadioButtonCfgXMLFile->isChecked());
    EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.UpType, upXML_File);
    EXPECT_TRUE(main.statusBar()->hasFocus());
    // Takes the manager back before main is destroyed, since main would delete its central widget
    // and TearDown still needs it. Only EXPECT checks stand between the release and this line, so
    // a failed check cannot skip it.
    Window.reset(static_cast<TNetworkManager*>(main.takeCentralWidget()));
}

TEST_F(NetworkConfigPageTest, AProtectedProjectFileAsksItsPasswordOncePerSession) {
    QTemporaryDir dir;
    QFile plain(TestDataPath("cmd/upload/config3.xml"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    QByteArray zip;
    // Packs the plain configuration under a password, which makes the archive one that cannot be
    // read without asking.
    ASSERT_TRUE(ZipStream(plain.readAll(), zip, "config3.xml", "s3cret"));
    const QString path = dir.filePath("node.xmlzip");
    QFile archive(path);
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write(zip);
    archive.close();
    TFileInPrj f;
    f.Name = "node.xmlzip";
    f.AbsPath = path;
    f.FileType = cnfgZipFile;
    f.Using = true;
    CurrentProject->ConfigFile.push_back(f);
    // Run after the file is added with Using set, so the project's selected file is worked out
    // from the new list.
    CurrentProject->UpdateSelectFile();

    // The password dialog, as the main window gives it: a wrong password keeps it open, the right
    // one unpacks the archive.
    Window->OnAskArchivePassword = &TProgrammingUi::AskArchivePassword;
    int asked = 0;
    QTimer answer;
    // The password dialog is modal and holds up the click that opened it, so it is answered from a
    // timer. With an interval of 0 the timer fires on each pass of the event loop, the dialog's
    // own loop included, and does nothing while no login form is up.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* login = qobject_cast<TFormLogin*>(QApplication::activeModalWidget());
        if (!login)
            return;
        ++asked;
        // The first attempt gives the wrong password and the next the right one, so a count of 2
        // means one refusal followed by one success.
        login->EditPasswordCfg2->setText(asked == 1 ? "wrong" : "s3cret");
        login->ButtonOK2->click();
    });
    answer.start(0);
    Page->GroupBoxSourceCfg->setChecked(true);
    // With a project file selected, checking the group picks the project source and asks for the
    // password. The checks below run once the dialog has been answered.
    emit Page->GroupBoxSourceCfg->clicked(true);
    EXPECT_TRUE(Page->RadioButtonCfgXMLPrj->isChecked());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.UpType, upKRO_XML);
    EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.FileName, path);
    EXPECT_EQ(Page->TextCfgXMLProject->text(), "node.xmlzip");
    EXPECT_TRUE(SetupIDE.Config.Security);
    // The same file again: no question.
    Page->RadioButtonCfgXMLPrj->click();
    // Stopped only after the second click, so an unexpected question would be answered and counted
    // instead of blocking the test.
    answer.stop();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(CurrentProject->ORVNETMap.UploadCfg.FileName, path);
    // The password lives for the session only: the project file does not keep it.
    const QString project = dir.filePath("demo.orvaprj");
    ASSERT_TRUE(CurrentProject->SaveFilePrj(project, true, false));
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the saved project for the password as it was typed.
    EXPECT_FALSE(saved.readAll().contains("s3cret"));
}

} // namespace

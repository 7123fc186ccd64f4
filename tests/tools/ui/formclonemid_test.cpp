/*
 * Takes the KRO clone wizard through its pages, file checks, transfer and ways of closing, with a
 * simulated coordinator as the module being cloned. The fixture prepares a wizard at step 0; step
 * 1 takes the MID change file, step 2 the backup file, step 3 asks the last question, and Next
 * there runs the clone before it returns. Handlers are mostly called directly and the outcome is
 * read from the wizard's widgets, so many checks need no window on screen. The global MeshKRO
 * carries the abort flag and the session's module data between the tests and the wizard.
 */
#include "../clonefixture.h"

#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/networksettings.h"
#include "network/ui/networkmanager.h"
#include "outputlines.h"
#include "openedurls.h"
#include "testpaths.h"
#include "tools/clonemid/ui/formclonemid.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>

namespace {

// Asks for the widget's own hidden flag, not isVisible(), which would be false for every child
// while the wizard has not been shown or its notebook page is not the current one.
bool Shown(const QWidget* w) {
    return !w->isHidden();
}

// The wizard is built after the base fixture is set up and destroyed before it is torn down, so it
// never outlives the simulated network and files it works on.
class FormCloneMIDTest : public CloneFixture {
protected:
    void SetUp() override {
        CloneFixture::SetUp();
        Wizard = std::make_unique<TFormCloneMID>();
        Wizard->LabelFinal->setText(
            QStringLiteral("Do you really want to change the MID? If you want to be able to return MID to "
                           "its original value, perform a backup first."));
        Wizard->PrepareKROClone(QStringLiteral("81234567"));
    }
    void TearDown() override {
        Wizard.reset();
        CloneFixture::TearDown();
    }
    // Next with the path typed into the step's entry first.
    void Next(QLineEdit* entry = nullptr, const QString& path = QString()) {
        // Without an entry the paths stay as they are, which suits page 0, step 3 and an entry
        // filled beforehand. The handler is called directly, so it runs whether or not ButtonNext
        // is enabled.
        if (entry)
            entry->setText(path);
        Wizard->ButtonNextClick();
    }
    // Three presses: 0 to 1, then 1 to 2 with the change file, then 2 to 3 with the backup file.
    // ASSERT_EQ needs a void function and leaves just this helper; the message lists the boxes
    // shown, which tell why a step was refused.
    void ToStep3() {
        Next();
        Next(Wizard->EditPathChangeMID, ChangePath);
        Next(Wizard->EditPathRestoreMID, BackupPath);
        ASSERT_EQ(Wizard->Step, 3) << Texts().join('|').toStdString();
    }
    std::unique_ptr<TFormCloneMID> Wizard;
};

TEST_F(FormCloneMIDTest, NextAndBackWalkThePagesOfTheKROClone) {
    TFormCloneMID& w = *Wizard;
    // Page 0: the explanation with its link, Next only.
    EXPECT_EQ(w.Mode, 2);
    EXPECT_EQ(w.Step, 0);
    EXPECT_EQ(w.LabelHeader->text(), "KRO Clone");
    EXPECT_EQ(w.Notebook->currentIndex(), 0);
    EXPECT_TRUE(w.LabelKROInfo->text().contains("<a href=\"here\">here</a>."));
    // Its "here" link opens the maker's page on MID change files.
    TOpenedUrls::Instance().Urls.clear();
    // The signal is emitted by hand in place of a mouse click. The list of opened addresses
    // belongs to a singleton, so it is emptied first for the count of 1 to mean this click.
    emit w.LabelKROInfo->linkActivated(QStringLiteral("here"));
    ASSERT_EQ(TOpenedUrls::Instance().Urls.size(), 1);
    EXPECT_EQ(TOpenedUrls::Instance().Urls[0],
              QUrl(QStringLiteral("https://www.orva-wireless.com/support/mid-change-files")));
    EXPECT_FALSE(Shown(w.ButtonBack));
    EXPECT_TRUE(Shown(w.ButtonNext) && w.ButtonNext->isEnabled());
    // Page 2 without its first row: everything 35 pixels higher, the MID change file is step 1.
    EXPECT_EQ(w.TextOldMID->text(), "81234567");
    EXPECT_EQ(w.TextOldMID->y(), 10);
    EXPECT_FALSE(Shown(w.LabelPrompt));
    EXPECT_FALSE(Shown(w.LabelNum1));
    EXPECT_EQ(w.LabelNumChange->text(), "1.");
    EXPECT_EQ(w.LabelRestore->text(),
              "Select the network data backup file of the module to clone (*.orvabkp).");

    Next();
    EXPECT_EQ(w.LabelHeader->text(), "KRO Clone - step 1 of 5");
    EXPECT_EQ(w.Notebook->currentIndex(), 2);
    EXPECT_TRUE(Shown(w.ButtonBack));
    EXPECT_FALSE(w.ButtonNext->isEnabled()); // no path yet
    w.EditPathChangeMID->setText(ChangePath);
    // Setting the text is enough to enable Next; no separate handler call is needed after filling
    // an entry.
    EXPECT_TRUE(w.ButtonNext->isEnabled());

    Next();
    EXPECT_EQ(w.Step, 2);
    EXPECT_EQ(w.LabelHeader->text(), "KRO Clone - step 2 of 5");
    // An accepted path turns from an entry with its browse button into a plain label, so it can't
    // be edited without going back a step.
    EXPECT_FALSE(Shown(w.EditPathChangeMID));
    EXPECT_FALSE(Shown(w.ButtonBrowseChange));
    EXPECT_TRUE(Shown(w.LabelPathChangeMID));
    EXPECT_EQ(w.LabelPathChangeMID->text(), ChangePath);
    EXPECT_TRUE(Shown(w.TextNewMID));
    // The new MID shows as soon as the change file is accepted, before the transfer.
    EXPECT_EQ(w.TextNewMID->text(), "81001234");
    EXPECT_EQ(w.LabelNumRestore->text(), "2.");
    EXPECT_TRUE(Shown(w.EditPathRestoreMID) && Shown(w.ButtonBrowseRestore));
    EXPECT_FALSE(w.ButtonNext->isEnabled());

    Next(w.EditPathRestoreMID, BackupPath);
    EXPECT_EQ(w.Step, 3);
    EXPECT_EQ(w.LabelHeader->text(), "KRO Clone - step 3 of 5");
    EXPECT_FALSE(Shown(w.EditPathRestoreMID));
    EXPECT_EQ(w.LabelPathRestoreMID->text(), BackupPath);
    EXPECT_EQ(w.LabelNumFinal->text(), "3.");
    EXPECT_TRUE(Shown(w.LabelFinal));
    EXPECT_FALSE(Shown(w.ProgressBarInfo));

    w.ButtonBackClick();
    EXPECT_EQ(w.Step, 2);
    EXPECT_EQ(w.LabelHeader->text(), "KRO Clone - step 2 of 5");
    EXPECT_TRUE(Shown(w.EditPathRestoreMID));
    EXPECT_FALSE(Shown(w.LabelFinal) || Shown(w.LabelNumFinal));
    EXPECT_TRUE(w.LabelPathRestoreMID->text().isEmpty());
    // Next is enabled at once here, unlike on the way forward, where step 2 began with an empty
    // entry.
    EXPECT_TRUE(w.ButtonNext->isEnabled());

    w.ButtonBackClick();
    EXPECT_EQ(w.Step, 1);
    EXPECT_EQ(w.LabelHeader->text(), "KRO Clone - step 1 of 5");
    EXPECT_TRUE(Shown(w.EditPathChangeMID) && Shown(w.ButtonBrowseChange));
    EXPECT_TRUE(w.LabelPathChangeMID->text().isEmpty());
    // Going back to step 1 hides again what step 2 had revealed, and the path label is emptied as
    // its entry returns.
    EXPECT_FALSE(Shown(w.TextNewMID) || Shown(w.EditPathRestoreMID) || Shown(w.LabelRestore));
    EXPECT_TRUE(Shown(w.ButtonBack));

    w.ButtonBackClick();
    EXPECT_EQ(w.Step, 0);
    EXPECT_EQ(w.LabelHeader->text(), "KRO Clone");
    EXPECT_EQ(w.Notebook->currentIndex(), 0);
    EXPECT_FALSE(Shown(w.ButtonBack));
}

TEST_F(FormCloneMIDTest, FileErrorsKeepTheStep) {
    Next();
    // A MID change file that moves the module into a fix-up range: the box, and step 1 stays.
    const QString fixup = Dir.filePath("fixup.orvamid");
    // The arguments are the file's new MID and then the old one. The old one matches the module,
    // so it is the new MID's range that gets the file refused.
    WriteMIDFile(fixup, 0x81008000, OldMID);
    Next(Wizard->EditPathChangeMID, fixup);
    EXPECT_EQ(Wizard->Step, 1);
    EXPECT_TRUE(Texts().last().startsWith("Cloning using KRO cannot be done with this TR module."));
    EXPECT_EQ(Messages.Messages.back().NWidth, 320);
    // A folder that does not exist: the entry keeps its text, selected.
    Next(Wizard->EditPathChangeMID, Dir.filePath("none/x.orvamid"));
    EXPECT_EQ(Wizard->Step, 1);
    EXPECT_EQ(Texts().last(), "The specified directory service attribute or value does not exists.");
    // The whole text is selected, so the next typing replaces the wrong path.
    EXPECT_EQ(Wizard->EditPathChangeMID->selectedText(), Dir.filePath("none/x.orvamid"));
    // The typed extension gives way to the file kind's.
    Next(Wizard->EditPathChangeMID, Dir.filePath("target.txt"));
    // The three attempts share one wizard: the two refusals left it at step 1, so this press
    // starts from there. "target.txt" becomes "target.orvamid", which is the file at ChangePath.
    EXPECT_EQ(Wizard->Step, 2);
    EXPECT_EQ(Wizard->LabelPathChangeMID->text(), ChangePath);
}

// In a service-mode session the MID change file must be meant for the module the session reads, by
// the MID it read, whatever MID the wizard was opened with.
TEST_F(FormCloneMIDTest, InServiceModeTheChangeFileIsCheckedAgainstTheSessionsModule) {
    Wizard->ServiceMode = true;
    const auto sessionReads = [](uint32_t mid) {
        // The MID is stored lowest byte first: 0x81000001 becomes 01, 00, 00, 81.
        for (size_t i = 0; i < 4; ++i)
            MeshKRO.KSMModuleInfo[i] = uint8_t(mid >> (8 * i));
    };
    // The change file is meant for 81234567. In the second case the wizard's MID differs but the
    // session's matches, so the file is accepted; the third swaps the two and is refused, which
    // shows that the session's MID decides.
    const struct {
        uint32_t SessionMID;
        const char* WizardMID;
        int Step; // 2 accepted, 1 refused
    } cases[] = {{OldMID, "81234567", 2}, {OldMID, "81000001", 2}, {0x81000001, "81234567", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SessionMID);
        // Preparing again brings the same wizard back to step 0, so the two presses below start
        // alike in each case, whichever step the last one ended on.
        Wizard->PrepareKROClone(QString::fromLatin1(c.WizardMID));
        sessionReads(c.SessionMID);
        Next();
        Next(Wizard->EditPathChangeMID, ChangePath);
        EXPECT_EQ(Wizard->Step, c.Step);
        if (c.Step == 1) {
            EXPECT_EQ(Texts().last(), "This file is intended only for TR module with MID: 81234567");
        }
    }
    // MeshKRO outlives the fixture's wizard, so the made-up module data is cleared for the tests
    // that follow.
    MeshKRO.KSMModuleInfo = {};
}

TEST_F(FormCloneMIDTest, BrowseForcesTheExtensionAndRemembersTheFolder) {
    Next();
    QStringList asked;
    // Stands in for the file dialog and notes the filter and title it was asked with. It returns a
    // .txt name on purpose, so that the expected extensions below can come from the handlers
    // alone.
    Wizard->AskOpenFile = [&](const QString&, const QString& filter, const QString& title) {
        asked << filter + " / " + title;
        return Dir.filePath("picked.txt");
    };
    Wizard->ButtonBrowseChangeClick();
    EXPECT_EQ(Wizard->EditPathChangeMID->text(), Dir.filePath("picked.orvamid"));
    EXPECT_TRUE(Wizard->ButtonNext->isEnabled());
    EXPECT_EQ(CurrentProject->FBackupDir, Dir.path());
    // The restore entry belongs to step 2, yet its handler is called at step 1: browsing fills the
    // entry without regard to the step.
    Wizard->ButtonBrowseRestoreClick();
    EXPECT_EQ(Wizard->EditPathRestoreMID->text(), Dir.filePath("picked.orvabkp"));
    EXPECT_EQ(asked, QStringList({"MID file (*.orvamid)|*.orvamid / Open MID data file",
                                  "Backup file (*.orvabkp)|*.orvabkp / Open backup data file"}));
    // Cancelled: the entry keeps what it had.
    Wizard->AskOpenFile = [](const QString&, const QString&, const QString&) { return QString(); };
    Wizard->ButtonBrowseChangeClick();
    EXPECT_EQ(Wizard->EditPathChangeMID->text(), Dir.filePath("picked.orvamid"));
}

TEST_F(FormCloneMIDTest, TheCloneEndsOnTheResultPage) {
    ToStep3();
    // This one press runs the whole transfer, so the result page is already up when it returns.
    Next();
    TFormCloneMID& w = *Wizard;
    EXPECT_EQ(w.LabelHeader->text(), "KRO Clone - step 5 of 5") << Texts().join('|').toStdString();
    EXPECT_FALSE(Shown(w.ButtonBack) || Shown(w.ButtonNext) || Shown(w.ButtonAbort));
    EXPECT_TRUE(Shown(w.LabelResult) && Shown(w.TextFinnalMID));
    EXPECT_EQ(w.LabelNumResult->text(), "5.");
    EXPECT_EQ(w.TextFinnalMID->text(), "81001234");
    // The bar counts blocks from zero, so it ends at Blocks - 1.
    EXPECT_EQ(w.ProgressBarInfo->value(), Blocks - 1);
    // The new MID must have reached both the simulated coordinator and the host that displays it.
    EXPECT_EQ(Mesh.GetCoordinator().MID, NewMID);
    EXPECT_EQ(NetHost.MID, "81001234");
}

TEST_F(FormCloneMIDTest, AFailedCloneReturnsToStep3) {
    ToStep3();
    // Next blocks until the transfer ends, so the abort has to come from inside it: the
    // simulator's hook raises the flag on a chosen request and withholds the answer.
    Mesh.SetFault([](const QByteArray& r, SimCoordinator::Answer& a) {
        if (uint8_t(r[3]) == 0x0C) {
            MeshKRO.Abort = true;
            a.Respond = false;
        }
        return true;
    });
    Next();
    TFormCloneMID& w = *Wizard;
    EXPECT_EQ(w.LabelHeader->text(), "KRO Clone - step 3 of 5");
    EXPECT_EQ(w.Step, 3);
    EXPECT_FALSE(Shown(w.ProgressBarInfo) || Shown(w.ButtonAbort) || Shown(w.LabelUpload));
    EXPECT_TRUE(w.ButtonNext->isEnabled() && w.ButtonBack->isEnabled());
    EXPECT_FALSE(Shown(w.TextFinnalMID));
    // The failed run resets the device once and leaves the coordinator's MID as it was, so step 3
    // can be tried again.
    EXPECT_EQ(NetDevice->Resets(), 1);
    EXPECT_EQ(Mesh.GetCoordinator().MID, OldMID);
}

TEST_F(FormCloneMIDTest, CloseAndAbortStopTheTransfer) {
    // The flag is lowered before each of the two actions, so that finding it raised proves that
    // this very button raised it.
    MeshKRO.Abort = false;
    Wizard->ButtonAbortClick();
    EXPECT_TRUE(MeshKRO.Abort.load());
    MeshKRO.Abort = false;
    EXPECT_TRUE(OutputLines().contains(
        "<FONT color=\"#D20000\">ORVNET Network Manager: Communication aborted</FONT>"));
    Wizard->show();
    Wizard->ButtonCloseClick();
    EXPECT_TRUE(MeshKRO.Abort.load());
    EXPECT_EQ(Wizard->result(), QDialog::Rejected);
    // Escape closes with the result Abort.
    Wizard->setResult(0);
    // Close has hidden the window, so it is shown again; otherwise the last check would hold
    // without Escape doing anything.
    Wizard->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Wizard.get(), &escape);
    EXPECT_EQ(Wizard->result(), TFormCloneMID::ModalAbort);
    EXPECT_FALSE(Wizard->isVisible());
}

// The network manager's Clone: the box for a coordinator in a fix-up range, else the wizard; it runs
// modally and, at its end, the window shows the coordinator's new MID.
TEST_F(FormCloneMIDTest, TheNetworkManagersCloneRunsTheWizard) {
    TNetworkManager window;
    // The window takes the fixture's NetHost's place as network host, so loading the network fills
    // this window's fields.
    SetNetworkHost(&window);
    TNetworkOperation op;
    ASSERT_TRUE(RunNetworkOperation(op, [] { LoadNetworkData(true, false); }));
    EXPECT_EQ(window.TextMIDC->text(), "81234567");

    int started = 0;
    // Panel 6 as the wizard's requests may leave it, a progress bar, goes back to text.
    QStringList panel;
    window.OnStatusProgress = [&panel](int, int) { panel << "bar"; };
    window.OnStatusText = [&panel](const QString&) { panel << "text"; };
    // Replaces the wizard with a counter that leaves a progress bar in the panel. The manager has
    // to put text back after this returns, hence the check on the panel's last entry.
    window.OnStartKROClone = [&](const QString&) {
        ++started;
        window.SetStatusPanelProgress(1, 2);
    };
    window.TextMIDC->setText(QStringLiteral("81008000"));
    window.ActionSetMIDExecute();
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(Texts().last().startsWith("Cloning using KRO cannot be done with this TR module."));
    // One below the refused 81008000, so the two values pin the lower edge of the fix-up range.
    window.TextMIDC->setText(QStringLiteral("81007FFF"));
    const size_t boxes = Messages.Messages.size();
    window.ActionSetMIDExecute();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(Messages.Messages.size(), boxes);
    EXPECT_EQ(panel.value(panel.size() - 1), "text") << panel.join(',').toStdString();
    // The real wizard is opened with the MID shown here, and the change file is made for 81234567.
    window.TextMIDC->setText(QStringLiteral("81234567"));

    // The real wizard, driven while it runs modally.
    QString title, final, header;
    bool held = false;
    window.OnStartKROClone = [&](const QString& mid) {
        // The wizard's modal loop blocks RunNetworkKROClone, so the steps are queued beforehand
        // and run once that loop handles events. The captured locals stay alive, as the call can't
        // return before the wizard closes.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<TFormCloneMID*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            title = w->windowTitle();
            final = w->LabelFinal->text();
            held = NetDevice->Held();
            // Four presses in all: to step 1, to step 2, to step 3, and the last runs the clone up
            // to step 5.
            w->ButtonNextClick();
            w->EditPathChangeMID->setText(ChangePath);
            w->ButtonNextClick();
            w->EditPathRestoreMID->setText(BackupPath);
            w->ButtonNextClick();
            w->ButtonNextClick();
            header = w->LabelHeader->text();
            // Ends the modal loop; without it ActionSetMIDExecute would not return. The header is
            // read first, while the wizard is sure to exist.
            w->ButtonCloseClick();
        });
        RunNetworkKROClone(&window, mid);
    };
    window.ActionSetMIDExecute();
    EXPECT_EQ(title, "Clone Wizard");
    EXPECT_TRUE(final.startsWith("Do you really want to change the MID?"));
    EXPECT_TRUE(held);
    EXPECT_EQ(header, "KRO Clone - step 5 of 5") << Texts().join('|').toStdString();
    EXPECT_EQ(window.TextMIDC->text(), "81001234");
    EXPECT_FALSE(NetDevice->Held());
    EXPECT_TRUE(CurrentProject->BackupData.empty()); // discarded with the wizard
    // Hands the host role back to NetHost before the local window is destroyed, so no pointer to
    // it remains there.
    SetNetworkHost(&NetHost);
}

// The question before the transfer shows whole above the transfer's row, also the longer one of the
// service mode, and the result row stays below the transfer's row.
TEST_F(FormCloneMIDTest, TheLastQuestionShowsWholeAboveTheTransferRow) {
    const QString question = QStringLiteral(
        "Do you really want to change the MID? If you want to be able to return MID to its original value, "
        "perform a backup first.");
    const struct {
        bool ServiceMode;
        QString Text;
    } cases[] = {{false, question},
                 {true, question + " KSM will be automatically terminated after the new MID is set."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ServiceMode);
        // Each case builds its own wizard, with the text and the mode set before PrepareKROClone,
        // and shows it so that the geometry is settled when measured.
        TFormCloneMID wizard;
        wizard.LabelFinal->setText(c.Text);
        wizard.ServiceMode = c.ServiceMode;
        wizard.PrepareKROClone(QStringLiteral("81234567"));
        wizard.show();
        QApplication::processEvents();
        const QLabel* text = wizard.LabelFinal;
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // smaller label would cut off its last lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        for (const QWidget* w : {static_cast<QWidget*>(wizard.LabelUpload),
                                 static_cast<QWidget*>(wizard.ProgressBarInfo),
                                 static_cast<QWidget*>(wizard.ButtonAbort)}) {
            // bottom() is the last row inside a widget: one at y 10 with height 20 ends at 29, and
            // a neighbour at 30 passes. So greater-than means no overlap, though the two may
            // touch.
            EXPECT_GT(w->y(), text->geometry().bottom()) << w->objectName().toStdString();
            EXPECT_GT(wizard.LabelResult->y(), w->geometry().bottom()) << w->objectName().toStdString();
        }
        EXPECT_LE(wizard.TextFinnalMID->geometry().bottom(), wizard.Notebook->height());
    }
}

// The wizard at step 2 and on its result page under a real X server: this test runs itself again
// there and saves build/screenshots/clonemid_step2.png and clonemid_step5.png.
TEST_F(FormCloneMIDTest, ScreenshotOfStep2UnderARealXServer) {
    const QString shot = QStringLiteral(ORVA_BINARY_DIR "/screenshots/clonemid_step2.png");
    // Set in the child run alone: there the test takes the pictures and returns, so it doesn't
    // start another X server and child in turn.
    if (qEnvironmentVariableIsSet("ORVA_CLONEMID_SCREENSHOT_CHILD")) {
        Wizard->show();
        Next();
        Next(Wizard->EditPathChangeMID, ChangePath);
        ASSERT_EQ(Wizard->Step, 2);
        Wizard->EditPathRestoreMID->setText(BackupPath);
        // Ten rounds of 50 ms give the window about half a second to be laid out and painted
        // before it is grabbed.
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(50);
        }
        QDir().mkpath(QFileInfo(shot).path());
        ASSERT_TRUE(Wizard->grab().save(shot));
        // And the result page after the clone.
        Next();
        // The press before this one accepted the backup file and led to step 3; this one runs the
        // clone.
        Next();
        QApplication::processEvents();
        ASSERT_TRUE(Wizard->grab().save(QStringLiteral(ORVA_BINARY_DIR "/screenshots/clonemid_step5.png")));
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // Removes the picture of an earlier run, so that the final check can succeed only with one
    // saved by this child.
    QFile::remove(shot);
    // The string repeats this test's suite and name and has to change with them, or the child
    // would not find the test.
    const TXvfbRun child = x.RunTest("ORVA_CLONEMID_SCREENSHOT_CHILD",
                                     QStringLiteral("FormCloneMIDTest.ScreenshotOfStep2UnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace

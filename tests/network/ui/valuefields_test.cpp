/*
 * Drives the Upload page of a real network window with synthetic key, mouse and focus events and
 * checks what happens when a typed value is refused or accepted. Leaving a field is what gets its
 * value judged: a refusal raises an edit lock and a balloon, and a queued refocus later brings the
 * user back, so the checks before and after processEvents look at two different states. Accepted
 * values land in CurrentProject->ORVNETMap.Upload, which the tests read directly. One further test
 * draws mask items into an image, and the last one takes a picture of the balloon under Xvfb.
 */
#include "../meshfixture.h"

#include "common/ui/balloonhint.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/editerrorlock.h"
#include "network/networksettings.h"
#include "network/ui/maskcombobox.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmanager.h"
#include "network/ui/networkuploadpage.h"
#include "network/ui/valuefields.h"
#include "testpaths.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>

namespace {

// Owns one shown window per test. Window is rebuilt in each SetUp, so values typed, marks and
// history entries of one test do not come from the widgets of another.
class ValueFieldsTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        // The project gets its default map before the window is built and told of it through
        // ProjectChanged, so the fields start from known settings.
        SetDefaultMapSettings(CurrentProject->ORVNETMap);
        Window = std::make_unique<TNetworkManager>();
        Window->resize(1000, 700);
        SetNetworkHost(Window.get());
        Window->ProjectChanged();
        Window->show();
        // Focus changes reach the widgets only in an active window. Without this call setFocus
        // would not deliver the focus-out events that the tests depend on.
        QApplication::setActiveWindow(Window.get());
        // The Upload page of the Control page, its fields enabled by a loaded network of protocol 3.02.
        MeshKRO.Loaded = true;
        MeshKRO.CoordinatorRM4x = true;
        Window->UpdateNetworkActions(true);
        // Tab 3 holds the Upload page; the tests compare against this index to tell whether the
        // page was kept.
        Pager()->setCurrentIndex(3);
        QApplication::processEvents();
        // Typed parameters, as the user chooses them: the length and checksum are editable.
        Page().GroupBoxSource->setChecked(false);
    }
    void TearDown() override {
        // The balloon and the host are reached through global functions, so both are let go before
        // the window they refer to is destroyed.
        HideMainBalloonHint();
        SetNetworkHost(nullptr);
        Window.reset();
        MeshFixture::TearDown();
    }
    QTabWidget* Pager() const { return Window->ControlPage->ControlNetworkManagerPager; }
    TNetworkUploadPage& Page() const { return *Window->ControlPage->UploadPage; }
    // Sends key presses with key code 0 and only the text filled in, so a field's filter has just
    // the character to go by. The events go to the widget itself, one per character, and are
    // handled before the call returns.
    static void Type(QWidget* w, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
        }
    }
    // Sends press and release straight to the widget with no event loop between them, so work
    // queued by the press has not run when the release arrives.
    static void Press(QWidget* w, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // Types text into a field that has the focus.
    void Enter(QComboBox* field, const QString& text) {
        // The focus comes first, so that a later setFocus elsewhere really leaves this field.
        // Clearing the line edit makes the typed text replace the old value instead of being added
        // to it.
        field->setFocus();
        field->lineEdit()->clear();
        Type(field, text);
    }

    std::unique_ptr<TNetworkManager> Window;
};

TEST_F(ValueFieldsTest, ARefusedValueKeepsThePageAndTheFocusAndExplainsItself) {
    QComboBox* length = Page().ComboBoxLength;
    // The letters g and z are dropped, which leaves "100". It has no "0x", so it counts as decimal
    // 100 = 64 + 36 and is refused; read as hexadecimal it would be 256, a multiple of 64.
    Enter(length, "1g0z0"); // only hexadecimal digits and "x" are typed
    ASSERT_EQ(length->currentText(), "100");

    // A click on another tab leaves the field first: 100 is no multiple of 64, so the page stays.
    QTabBar* tabs = Pager()->tabBar();
    Press(tabs, tabs->tabRect(0).center());
    EXPECT_EQ(Pager()->currentIndex(), 3);
    EXPECT_TRUE(EditErrorLocked());
    // Kept as a reference, so every check below reads the state of the one shared balloon at that
    // moment.
    const TBalloonHint& balloon = MainBalloonHint();
    EXPECT_TRUE(balloon.Showing());
    EXPECT_EQ(balloon.Title(), "Incorrect value format.");
    EXPECT_EQ(balloon.Description(), "Supplied value must be multiple of 64. \r\n\r\n");
    EXPECT_EQ(balloon.ImageIndex(), 2);
    EXPECT_EQ(balloon.HideAfter(), 3000);
    // The anchor is the point (100, 100) in the field's own coordinates, turned into screen
    // coordinates.
    EXPECT_EQ(balloon.Anchor(), length->mapToGlobal(QPoint(100, 100)));
    EXPECT_TRUE(Page().Fields->Marked(length));

    // The queued refocus ends the lock with the field focused and its text selected.
    QApplication::processEvents();
    EXPECT_FALSE(EditErrorLocked());
    EXPECT_TRUE(length->hasFocus());
    EXPECT_EQ(length->lineEdit()->selectedText(), "100");

    // Explained once: leaving again is allowed, the mark stays for the step that reads the field.
    Press(tabs, tabs->tabRect(0).center());
    EXPECT_EQ(Pager()->currentIndex(), 0);
    EXPECT_TRUE(Page().Fields->Marked(length));
}

TEST_F(ValueFieldsTest, CtrlTabInARefusedFieldKeepsThePage) {
    QComboBox* length = Page().ComboBoxLength;
    Enter(length, "100");
    // The key goes to the field, not to the tab widget, so this covers the way from a focused
    // field to a page change by keyboard.
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(length, &ctrlTab);
    EXPECT_EQ(Pager()->currentIndex(), 3);
    EXPECT_TRUE(EditErrorLocked());
    EXPECT_EQ(MainBalloonHint().Title(), "Incorrect value format.");
    QApplication::processEvents();
    EXPECT_TRUE(length->hasFocus());

    // An accepted value lets the keyboard change the page.
    Enter(length, "0x80");
    QApplication::sendEvent(length, &ctrlTab);
    EXPECT_EQ(Pager()->currentIndex(), 4);
    EXPECT_EQ(CurrentProject->ORVNETMap.Upload.Length, 0x80);
}

TEST_F(ValueFieldsTest, ClicksElsewhereAreDroppedWhileTheLockHolds) {
    QComboBox* address = Page().ComboBoxEEAddress;
    // A prefix without digits is no number at all. This gives the "Invalid value format." box with
    // the valid notations, unlike the "Incorrect value format." box for a number that breaks the
    // multiple rule.
    Enter(address, "0x");
    QRadioButton* node = Page().RadioButtonUploadN;
    node->setFocus(); // the press on the button takes the focus first
    EXPECT_TRUE(EditErrorLocked());
    EXPECT_EQ(MainBalloonHint().Title(), "Invalid value format.");
    EXPECT_EQ(MainBalloonHint().Description(),
              "Valid notation is hexadecimal (0x0000 - 0xFFFF) or \r\ndecimal (0 - 65535).\r\n");
    // The click has to come before processEvents, because the queued refocus ends the lock and the
    // click would then no longer meet it.
    Press(node, node->rect().center());
    EXPECT_FALSE(node->isChecked());
    QApplication::processEvents();
    EXPECT_TRUE(address->hasFocus());
}

TEST_F(ValueFieldsTest, TheBalloonGoesWhenTheFocusLeavesTheNetworkWindow) {
    Enter(Page().ComboBoxLength, "100");
    Page().RadioButtonUploadN->setFocus();
    // Lets the refocus run, so the balloon is showing while the field has the focus again. That is
    // the state from which the focus now leaves for a separate top-level window.
    QApplication::processEvents();
    ASSERT_TRUE(MainBalloonHint().Showing());
    ASSERT_TRUE(Page().ComboBoxLength->hasFocus());
    QLineEdit elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    elsewhere.setFocus();
    EXPECT_FALSE(MainBalloonHint().Showing());
}

TEST_F(ValueFieldsTest, AcceptedValuesAreRewrittenStoredAndKeptInTheHistory) {
    QComboBox* address = Page().ComboBoxEEAddress;
    // The two digits are rewritten to four, "0x0080", and the history is searched for that
    // rewritten form, not for what was typed.
    Enter(address, "0x80");
    Page().RadioButtonUploadN->setFocus();
    EXPECT_FALSE(EditErrorLocked());
    EXPECT_EQ(address->currentText(), "0x0080");
    EXPECT_EQ(CurrentProject->ORVNETMap.Upload.Address, 0x80);
    EXPECT_GE(address->findText("0x0080"), 0);
    EXPECT_FALSE(Page().Fields->Marked(address));

    // A plug-in length is counted in lines of 20 bytes.
    Page().ComboBoxType->setCurrentIndex(1);
    // 60 is three lines of 20 bytes but no multiple of 64, so it is accepted only because the type
    // was switched to the plug-in first.
    Enter(Page().ComboBoxLength, "60");
    Page().RadioButtonUploadN->setFocus();
    EXPECT_FALSE(EditErrorLocked());
    EXPECT_EQ(CurrentProject->ORVNETMap.Upload.Length, 60);

    // A node address out of range takes the nearer bound without a word, and marks the project.
    QComboBox* nodeAddress = Page().ComboBoxNAddress;
    // A disabled widget does not take the focus, so the field is enabled by hand before it is
    // typed into.
    nodeAddress->setEnabled(true);
    // Cleared here so that the flag checked at the end can only come from the node address, not
    // from the address and length stored above.
    CurrentProject->FModifi = false;
    Enter(nodeAddress, "0");
    Page().RadioButtonUploadN->setFocus();
    EXPECT_FALSE(EditErrorLocked());
    EXPECT_FALSE(MainBalloonHint().Showing());
    EXPECT_EQ(nodeAddress->currentText(), "1");
    EXPECT_TRUE(CurrentProject->FModifi);
}

// While a number field has the focus the registered action must have no shortcut, or Delete would
// trigger the action instead of deleting a character. The shortcut comes back when the focus moves
// to a widget that is not such a field.
TEST_F(ValueFieldsTest, NumberFieldsTakeTheDeleteKeyWhileTheyHaveTheFocus) {
    QAction remove;
    remove.setShortcut(QKeySequence(Qt::Key_Delete));
    RegisterDeleteShortcutOwner(&remove);
    TNetworkControlPage& c = *Window->ControlPage;
    Pager()->setCurrentIndex(1);
    c.SpinEditTXHops->setEnabled(true);
    c.SpinEditTXHops->setFocus();
    EXPECT_TRUE(remove.shortcut().isEmpty());
    c.ComboBoxKROValue->setFocus();
    EXPECT_EQ(remove.shortcut(), QKeySequence(Qt::Key_Delete));

    Pager()->setCurrentIndex(3);
    Page().ComboBoxEEAddress->setFocus();
    EXPECT_TRUE(remove.shortcut().isEmpty());
    Page().RadioButtonUploadN->setFocus();
    EXPECT_EQ(remove.shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST(MaskComboBox, DrawsTheMaskAndItsBitsInTwoColumns) {
    EXPECT_EQ(TMaskComboBox::HexPart("07 | 00000111"), "07 ");
    EXPECT_EQ(TMaskComboBox::BinaryPart("07 | 00000111"), "| 00000111");
    QImage image(200, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    TMaskComboBox::DrawItem(p, image.rect(), "FF | 11111111", true, 0);
    p.end();
    // Tells whether a dark pixel, grey below 128, lies in the columns from `from` up to but not
    // including `to`, over the full image height. The checks expect empty strips at 0-4 and 20-24,
    // with text in the columns after each.
    const auto inked = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
        return false;
    };
    EXPECT_FALSE(inked(0, 5));
    EXPECT_TRUE(inked(5, 20));
    EXPECT_FALSE(inked(20, 25));
    EXPECT_TRUE(inked(25, 200));
}

// The balloon at a refused field under a real X server: the test runs itself again there and saves
// build/screenshots/valuefield_balloon.png.
TEST_F(ValueFieldsTest, BalloonScreenshotUnderARealXServer) {
    const QString shot = QStringLiteral(ORVA_BINARY_DIR "/screenshots/valuefield_balloon.png");
    // The child process takes this branch and returns at its end; without the return it would go
    // on to start an X server and a child of its own.
    if (qEnvironmentVariableIsSet("ORVA_BALLOON_SCREENSHOT_CHILD")) {
        Window->move(0, 0);
        QComboBox* length = Page().ComboBoxLength;
        Enter(length, "100");
        Page().RadioButtonUploadN->setFocus();
        // Twenty rounds of 50 ms give the window and the balloon about a second to be mapped and
        // painted by the X server before the picture is taken.
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(50);
        }
        ASSERT_TRUE(MainBalloonHint().Showing());
        QDir().mkpath(QFileInfo(shot).path());
        // Window 0 means the whole screen, so a balloon in its own top-level window is in the
        // picture too. The window was moved to the corner so that it falls inside the 1000 x 720
        // area.
        ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1000, 720).save(shot));
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    // An old picture is removed first, otherwise the last check could pass on a file left by an
    // earlier run.
    QFile::remove(shot);
    // The variable selects the child branch above, and the string must match this test's suite and
    // name or the child would run something else.
    const TXvfbRun child = x.RunTest("ORVA_BALLOON_SCREENSHOT_CHILD",
                                     QStringLiteral("ValueFieldsTest.BalloonScreenshotUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace

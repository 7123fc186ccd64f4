/*
 * Drives the login form's pages with synthetic key, clipboard, drop and click events, then checks
 * the widgets, the form's result and the state it leaves behind. A fake gateway port answers
 * logins and PINs, while a recorder collects the message boxes. User names and passwords pass
 * between forms through the global SetupIDE, which is why the fixture resets it around each test.
 * Forms that run modally are operated by a zero timer queued before the blocking call.
 */
#include "common/gatewaylogin.h"
#include "common/ui/balloonhint.h"
#include "common/ziparchive.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/gwtool/ui/formlogin.h"

#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <tuple>

namespace {
// A gateway that checks the login data it receives against its account table.
class TGatewayPort : public TGatewayLoginPort {
public:
    // When false, Login and WritePIN both return false, and Login leaves its answer untouched.
    bool Responds = true;
    // Assigned, not counted: a second BeginManual still leaves 1, and one EndManual brings it back
    // to 0.
    int HoldDepth = 0;
    void BeginManual() override { HoldDepth = 1; }
    void EndManual() override { HoldDepth = 0; }
    void PrepareLogin() override {}
    void TakeDevice() override {}
    // The return value says whether the gateway replied at all; the verdict on the credentials
    // travels in answer. A refused login therefore returns true.
    bool Login(const QByteArray& data, uint8_t& answer) override {
        if (!Responds)
            return false;
        // The explicit length is needed because the data contains zero bytes: four for the name, a
        // zero, the semicolon, two for the password and a final zero make 9. Without it the array
        // would end after "anna".
        answer = data == QByteArray("anna\0;pw\0", 9) ? 17 : 2;
        return true;
    }
    // A wrong PIN and a silent gateway look the same to the caller, unlike in Login.
    bool WritePIN(const QString& pin) override { return Responds && pin == "4321"; }
    int32_t GatewayID() const override { return 42; }
};

// Sends one key press per character with key code 0, so the receiver can judge it only by its
// text. sendEvent delivers synchronously, so the field can be checked as soon as this returns.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}
// For keys recognised by their code, such as Return and Escape; the event carries no text.
void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

class FormLoginTest : public ::testing::Test {
protected:
    void SetUp() override { SetupIDE = TSetupIDE{}; }
    void TearDown() override { SetupIDE = TSetupIDE{}; }
    TMessageRecorder Messages;
    TGatewayPort Port;
};
} // namespace

// The steps build on each other: a refused login, a silent gateway, then an accepted login whose
// stored name the second form picks up.
TEST_F(FormLoginTest, LoginPageOutcomes) {
    TFormLogin form;
    form.SetPagePassword(&Port, "GW-USB-06");
    EXPECT_EQ(form.windowTitle(), "Login to GW-USB-06");
    EXPECT_EQ(form.EditUserName->text(), "orva");
    EXPECT_FALSE(form.FUserKnown);
    EXPECT_TRUE(form.EditPassword->text().isEmpty()); // nothing remembered, nothing offered
    form.EditUserName->clear();
    Type(form.EditUserName, QString::fromUtf8("an\u00e9na"));
    EXPECT_EQ(form.EditUserName->text(), "anna");
    // A pasted name would bring in what typing drops: the paste keys are dropped with the rest.
    QApplication::clipboard()->setText(QString::fromUtf8("\u00e9\x01x"));
    // Ctrl+V arrives with a control character as text and Shift+Insert with none, so the two cover
    // different routes through the key filter.
    for (const auto& [key, mods, text] : {std::tuple{Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16")},
                                          std::tuple{Qt::Key_Insert, Qt::ShiftModifier, QString()}}) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(form.EditUserName, &press);
        EXPECT_EQ(form.EditUserName->text(), "anna") << key;
    }
    // The context menu's Paste and a drop insert only what typing lets through.
    form.EditUserName->paste();
    // Of the three clipboard characters only the x survives, and it lands at the end of "anna".
    EXPECT_EQ(form.EditUserName->text(), "annax");
    QMimeData dropped;
    dropped.setText(QString::fromUtf8("\u00fc\ty"));
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    // Delivered straight to the field: outside a real drag the application routes a drop nowhere.
    static_cast<QObject*>(form.EditUserName)->event(&drop);
    // The insertion point follows from the drop position and the text layout, so the y may land at
    // either end.
    EXPECT_TRUE(form.EditUserName->text() == "annaxy" || form.EditUserName->text() == "yannax")
        << form.EditUserName->text().toStdString();
    form.EditUserName->setText("anna");
    QApplication::clipboard()->clear();
    Type(form.EditPassword, "123456789");
    // The ninth character is dropped.
    EXPECT_EQ(form.EditPassword->text(), "12345678");
    EXPECT_TRUE(form.ButtonLogin->isEnabled());

    form.ButtonLogin->click();
    EXPECT_EQ(form.LabelLoginInfo->text(), "Invalid Username or Password.\nPlease try again.");
    // A refused login releases the device hold, whereas the accepted one below keeps it at 1.
    EXPECT_EQ(Port.HoldDepth, 0);

    Port.Responds = false;
    form.EditPassword->setText("pw");
    form.ButtonLogin->click();
    // The count also shows that the earlier refusal raised no box, as it was reported in the
    // label. ASSERT protects the indexing that follows.
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "Connected device does not respond.");
    EXPECT_EQ(Messages.Messages[0].NWidth, 400);

    Port.Responds = true;
    Key(form.EditPassword, Qt::Key_Return);
    EXPECT_EQ(form.result(), 1);
    EXPECT_EQ(Port.HoldDepth, 1);
    // The name is stored under the port's GatewayID, 42.
    EXPECT_EQ(SetupIDE.GWUserName.value(42).UserName, "anna");

    TFormLogin again;
    // Must be set before SetPagePassword, after which the field is expected to hold it.
    SetupIDE.GWToolPWD = "remem";
    again.SetPagePassword(&Port, "GW");
    EXPECT_TRUE(again.FUserKnown);
    EXPECT_EQ(again.EditUserName->text(), "anna");
    EXPECT_EQ(again.EditPassword->text(), "remem");
}

TEST_F(FormLoginTest, EscapeOnLoginClosesTheGatewayTool) {
    QWidget tool;
    tool.show();
    TFormLogin::GatewayToolWindow = &tool;
    TFormLogin form;
    form.SetPagePassword(&Port, "GW");
    Port.HoldDepth = 1;
    // ShowFormMain blocks until the form closes, so the key press is queued first and runs inside
    // its event loop.
    QTimer::singleShot(0, &form, [&form] { Key(&form, Qt::Key_Escape); });
    EXPECT_EQ(form.ShowFormMain(), 2);
    EXPECT_FALSE(tool.isVisible());

    // Closing by the title bar is the same Cancel.
    tool.show();
    TFormLogin byTitle;
    byTitle.SetPagePassword(&Port, "GW");
    QTimer::singleShot(0, &byTitle, [&byTitle] { byTitle.close(); });
    EXPECT_EQ(byTitle.ShowFormMain(), 2);
    EXPECT_FALSE(tool.isVisible());
    // The static pointer refers to a local widget and would dangle in later tests.
    TFormLogin::GatewayToolWindow = nullptr;
}

TEST_F(FormLoginTest, PinPage) {
    TFormLogin form;
    form.SetPagePIN(&Port, 3);
    EXPECT_EQ(form.windowTitle(), "GW Tool");
    EXPECT_EQ(form.LabelPINInfo->text(), "Enter your PIN.\nNumber of attempts remaining: 3");
    Type(form.EditPIN, "4a32");
    EXPECT_EQ(form.EditPIN->text(), "432");
    EXPECT_FALSE(form.ButtonOK->isEnabled());
    // Ctrl+V passes, but only the digits of what it pastes arrive.
    form.EditPIN->setText("43");
    QApplication::clipboard()->setText("a9");
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QApplication::sendEvent(form.EditPIN, &paste);
    QApplication::clipboard()->clear();
    EXPECT_EQ(form.EditPIN->text(), "439");
    // The other control keys are dropped: undo and cut leave the typed digits.
    for (const auto& [key, text] : {std::pair{Qt::Key_Z, QStringLiteral("\x1a")},
                                    std::pair{Qt::Key_X, QStringLiteral("\x18")}}) {
        // Typing the digits, rather than setting them, gives undo something to revert, since
        // setText clears the undo history.
        form.EditPIN->clear();
        Type(form.EditPIN, "432");
        form.EditPIN->selectAll();
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, text);
        QApplication::sendEvent(form.EditPIN, &press);
        EXPECT_EQ(form.EditPIN->text(), "432") << key;
    }
    // Ctrl+A passes: the digit typed next replaces the whole PIN.
    form.EditPIN->end(false);
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    QApplication::sendEvent(form.EditPIN, &all);
    Type(form.EditPIN, "7");
    EXPECT_EQ(form.EditPIN->text(), "7");
    form.EditPIN->setText("432");
    // The fourth digit enables OK. The resulting 4320 is not the PIN the port accepts, so the
    // click ends in an error box.
    Type(form.EditPIN, "0");
    ASSERT_TRUE(form.ButtonOK->isEnabled());
    form.ButtonOK->click();
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_EQ(Messages.Messages[0].Text, "Error");
    form.EditPIN->setText("4321");
    Key(form.EditPIN, Qt::Key_Return);
    EXPECT_EQ(form.result(), 1);
}

TEST_F(FormLoginTest, ConfigurationPasswordPages) {
    QByteArray zip;
    ASSERT_TRUE(ZipStream("<xml/>", zip, "cfg.xml", "right"));
    TFormLogin form;
    form.SetPageCfgPassword(nullptr, zip);
    EXPECT_EQ(form.Notebook1->currentIndex(), 2);
    form.EditPasswordCfg2->setText("wrong");
    form.ButtonOK2->click();
    EXPECT_EQ(form.LabelPasswordCfg->text(), "Invalid password.\nPlease try again.");
    form.EditPasswordCfg2->setText("right");
    Key(form.EditPasswordCfg2, Qt::Key_Return);
    EXPECT_EQ(form.result(), 1);
    EXPECT_EQ(form.TargetStream, QByteArray("<xml/>"));

    // A file that unpacks past any configuration file says so instead of asking for another password.
    QByteArray bomb;
    // One byte over the limit, and the password given below is correct, so size is the only reason
    // left to refuse.
    ASSERT_TRUE(ZipStream(QByteArray(MaxArchiveEntrySize + 1, '\0'), bomb, "cfg.xml", "right"));
    TFormLogin big;
    big.SetPageCfgPassword(nullptr, bomb);
    big.EditPasswordCfg2->setText("right");
    big.ButtonOK2->click();
    EXPECT_TRUE(big.LabelPasswordCfg->text().contains("more than 32 MB"))
        << big.LabelPasswordCfg->text().toStdString();
    EXPECT_TRUE(big.TargetStream.isEmpty());

    TProject project;
    CurrentProject = &project;
    TFormLogin add;
    // Runs inside the modal call below: the mismatch must keep the form open with its hint, and
    // the matching second attempt closes it.
    QTimer::singleShot(0, &add, [&add] {
        add.EditPasswordCfg->setText("abc");
        add.ConfirmPasswordCfg->setText("abd");
        add.ButtonOK1->click();
        EXPECT_TRUE(add.isVisible());
        EXPECT_TRUE(add.FHint && add.FHint->isVisible());
        EXPECT_EQ(add.FHint->Title(), "Warning!");
        EXPECT_EQ(add.FHint->Description(), "Incorrect password confirmation.  \r\n");
        EXPECT_EQ(add.FHint->ImageIndex(), 0); // the warning sign
        // The balloon points 90 right of the field's left edge and 30 + 45 below its top.
        EXPECT_EQ(add.FHint->Anchor(), add.ConfirmPasswordCfg->mapToGlobal(QPoint(90, 75)));
        add.ConfirmPasswordCfg->setText("abc");
        add.ButtonOK1->click();
    });
    EXPECT_EQ(add.ShowPageCfgPasswordAdd(nullptr), 1);
    EXPECT_EQ(project.FCfgFilePassword, "abc");
    // Cleared because project is a local that ends with this test.
    CurrentProject = nullptr;
}

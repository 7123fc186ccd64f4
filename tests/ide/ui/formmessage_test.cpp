/*
 * Drives the modal message box and the wait window and checks what they show, return and store. A
 * callback placed in the static OnShown hook runs once the box is up; it reads the box and presses
 * a button or key, which lets the blocking InfoShow call return. RunBox wraps that sequence for
 * the table-like tests, while the later tests install their own callbacks. The hooks, SetupIDE,
 * the main window owner and the message handler outlive a test, so they are put back afterwards.
 */
#include "common/ui/forminfo.h"
#include "common/ui/mainwindowowner.h"
#include "ide/shell/ui/formmessage.h"
#include "state/setupide.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {
// What the test does with the box once it shows.
enum class TAct {
    Button1,
    Button2,
    Button3,
    Escape,
    Enter,
    CloseTitle,
    // The Tick actions set the check box first and then act like their plain counterparts.
    TickButton1,
    TickButton2,
    TickButton3,
    TickEscape
};

// Filled by the hook while the box is up, except Result, which InfoShow returns afterwards. For a
// skipped box the hook never runs, so Shown stays false and the other fields keep their defaults.
struct TBoxRun {
    int Result = -1;
    bool Shown = false;
    QString Caption;
    int Width = 0;
    int LabelWidth = 0;
    QString Buttons; // visible captions, left to right
    QString Focus;
    bool CheckVisible = false;
};

// Delivers the key press synchronously and straight to the given widget, whatever has the focus.
// The caller can therefore check the effect on its next line.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
}

// Shows one box, performs one action on it and reports what was seen. An action that leaves the
// box open gives Result 99, as Escape does on a Yes/No box.
TBoxRun RunBox(uint8_t infoType, TButtonType set, TAct act, const QString& text = "Question", int width = 0,
               TMsgDlgType type = mtConfirmation, const QString& title = QString()) {
    TBoxRun run;
    TFormMessage::OnShown = [&](TFormMessage* box) {
        run.Shown = true;
        run.Caption = box->windowTitle();
        run.Width = box->width();
        run.LabelWidth = box->Label1->width();
        std::vector<QPushButton*> visible;
        // isHidden() tells whether the button itself was hidden, which marks the buttons that the
        // chosen set does not use.
        for (QPushButton* b : {box->Button1, box->Button2, box->Button3})
            if (!b->isHidden())
                visible.push_back(b);
        // Sorting by x makes the string follow the order on screen and not the order of the
        // members.
        std::sort(visible.begin(), visible.end(),
                  [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        for (QPushButton* b : visible)
            run.Buttons += (run.Buttons.isEmpty() ? "" : "|") + b->text();
        // The cast requires that the focus is on a push button, not on the check box.
        run.Focus = box->focusWidget() ? static_cast<QPushButton*>(box->focusWidget())->text() : QString();
        run.CheckVisible = !box->CheckBox1->isHidden();
        const bool tick = act == TAct::TickButton1 || act == TAct::TickButton2 || act == TAct::TickButton3 ||
                          act == TAct::TickEscape;
        // The tick has to come before the switch, because the press there may already end the box.
        if (tick)
            box->CheckBox1->setChecked(true);
        switch (act) {
        case TAct::Button1:
        case TAct::TickButton1:
            box->Button1->click();
            break;
        case TAct::Button2:
        case TAct::TickButton2:
            box->Button2->click();
            break;
        case TAct::Button3:
        case TAct::TickButton3:
            box->Button3->click();
            break;
        case TAct::Escape:
        case TAct::TickEscape:
            Key(box, Qt::Key_Escape);
            break;
        case TAct::Enter:
            // Sent to the box and not to the focused button, so the box's own key handling must
            // find the button that Enter stands for.
            Key(box, Qt::Key_Return);
            break;
        case TAct::CloseTitle:
            box->close();
            break;
        }
        // A box that ignored the action is closed so that the test never hangs.
        if (box->isVisible())
            QMetaObject::invokeMethod(
                box,
                [box] {
                    // This call is queued and runs after the hook has returned, when the box may
                    // have closed in the meantime, so visibility is tested again.
                    if (box->isVisible())
                        box->done(99);
                },
                Qt::QueuedConnection);
    };
    run.Result = TFormMessage::InfoShow(nullptr, infoType, type, text, set, width, 1, title);
    // The callback refers to local variables of this function and must not stay installed after it
    // returns.
    TFormMessage::OnShown = nullptr;
    return run;
}

// Gives each test default settings and restores them afterwards, since a ticked box writes to the
// global SetupIDE.
class FormMessageTest : public ::testing::Test {
protected:
    void SetUp() override { SetupIDE = TSetupIDE(); }
    void TearDown() override { SetupIDE = TSetupIDE(); }
};
} // namespace

// Covers button order, focus and results per button set. The first button gives 1, the second 7,
// and the third, Escape or the title bar 2; so Cancel in cbOKCancel returns 7 while Escape there
// returns 2.
TEST_F(FormMessageTest, ButtonSetsResultsAndFocus) {
    struct Row {
        TButtonType set;
        TAct act;
        int result;
        const char* buttons;
        const char* focus;
    };
    // Sets with reversed names keep the button order and move only the focus: cbOKCancel and
    // cbCancelOK both show "OK|Cancel", but Enter gives 7 in the first and 1 in the second.
    const Row rows[] = {
        {cbOK, TAct::Button1, 1, "OK", "OK"},
        {cbOK, TAct::Enter, 1, "OK", "OK"},
        {cbOK, TAct::Escape, 2, "OK", "OK"},
        {cbOKCancel, TAct::Button2, 7, "OK|Cancel", "Cancel"},
        {cbOKCancel, TAct::Enter, 7, "OK|Cancel", "Cancel"},
        {cbOKCancel, TAct::Escape, 2, "OK|Cancel", "Cancel"},
        {cbCancelOK, TAct::Enter, 1, "OK|Cancel", "OK"},
        {cbYesNo, TAct::Button1, 1, "&Yes|&No", "&No"},
        {cbYesNo, TAct::Enter, 7, "&Yes|&No", "&No"},
        {cbYesNo, TAct::Escape, 99, "&Yes|&No", "&No"}, // Escape is ignored
        {cbYesNo, TAct::CloseTitle, 2, "&Yes|&No", "&No"},
        {cbNoYes, TAct::Enter, 1, "&Yes|&No", "&Yes"},
        {cbYesNoCancel, TAct::Button3, 2, "&Yes|&No|Cancel", "Cancel"},
        {cbYesNoCancel, TAct::Enter, 2, "&Yes|&No|Cancel", "Cancel"},
        {cbYesNoCancel, TAct::Button2, 7, "&Yes|&No|Cancel", "Cancel"},
        {cbYesNoCancel, TAct::Escape, 2, "&Yes|&No|Cancel", "Cancel"},
        {cbCancelNoYes, TAct::Enter, 1, "&Yes|&No|Cancel", "&Yes"},
        {cbClose, TAct::Enter, 1, "&Close", "&Close"},
        {cbClose, TAct::Escape, 2, "&Close", "&Close"},
        {cbCopyOK, TAct::Button2, 99, "Copy|OK", "OK"}, // Copy keeps the box open
        {cbCopyOK, TAct::Enter, 1, "Copy|OK", "OK"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.set) << " act " << int(r.act));
        const TBoxRun run = RunBox(0, r.set, r.act);
        EXPECT_TRUE(run.Shown);
        EXPECT_EQ(run.Result, r.result);
        EXPECT_EQ(run.Buttons, QString::fromLatin1(r.buttons));
        EXPECT_EQ(run.Focus, QString::fromLatin1(r.focus));
        // Kind 0 has no setting behind it, so the check box must stay hidden.
        EXPECT_FALSE(run.CheckVisible);
    }
}

// Checks which setting each kind of question obeys and changes. The sense differs: ticking sets
// AutoSave to true, but sets MissingFile and WarningErase to false.
TEST_F(FormMessageTest, DoNotAskAgainSettings) {
    // Skipped boxes.
    SetupIDE.MissingFile = false;
    TBoxRun run = RunBox(2, cbOK, TAct::Button1);
    EXPECT_FALSE(run.Shown);
    EXPECT_EQ(run.Result, 1);
    SetupIDE.AutoSave = true;
    EXPECT_FALSE(RunBox(1, cbYesNo, TAct::Button1).Shown);
    // Button1 on a shown Yes/No box would give 1, so 0 means the question was skipped.
    EXPECT_EQ(RunBox(12, cbYesNo, TAct::Button1).Result, 0);

    // Ticked, first button: the question is switched off.
    SetupIDE.AutoSave = false;
    run = RunBox(1, cbYesNo, TAct::TickButton1);
    EXPECT_TRUE(run.CheckVisible);
    EXPECT_EQ(run.Result, 1);
    EXPECT_TRUE(SetupIDE.AutoSave);

    // Ticked, then No, Escape or Cancel: nothing changes.
    for (TAct act : {TAct::TickButton2, TAct::TickEscape, TAct::TickButton3}) {
        // Set again on each pass, so that a change made by one action is not blamed on the next.
        SetupIDE.WarningErase = true;
        // TickButton3 needs a set with a third button, hence cbYesNoCancel.
        RunBox(6, cbYesNoCancel, act);
        EXPECT_TRUE(SetupIDE.WarningErase) << int(act);
    }
    RunBox(6, cbYesNoCancel, TAct::TickButton1);
    EXPECT_FALSE(SetupIDE.WarningErase);
    SetupIDE.MissingFile = true;
    RunBox(2, cbOK, TAct::TickButton1);
    EXPECT_FALSE(SetupIDE.MissingFile);

    // Kind 7 reports the tick in its result.
    EXPECT_EQ(RunBox(7, cbYesNo, TAct::TickButton1).Result, 14);
    // The ticked results are separate codes, not a fixed offset: 1 becomes 14 and 7 becomes 13.
    EXPECT_EQ(RunBox(7, cbYesNo, TAct::TickButton2).Result, 13);
    EXPECT_EQ(RunBox(7, cbYesNo, TAct::Button1).Result, 1);
    EXPECT_EQ(RunBox(7, cbYesNo, TAct::Button2).Result, 7);
}

TEST_F(FormMessageTest, SizeAndCaption) {
    TBoxRun run = RunBox(0, cbOK, TAct::Button1, "Hi", 380, mtError, "Upload");
    EXPECT_EQ(run.Width, 380);
    // The label gets 100 pixels less than the box: 380 - 100 = 280.
    EXPECT_EQ(run.LabelWidth, 280);
    EXPECT_EQ(run.Caption, "Upload");
    // Without a title the caption comes from the message type.
    EXPECT_EQ(RunBox(0, cbOK, TAct::Button1, "Hi", 0, mtError).Caption, "Error");
    // Six lines, the fifth with 200 characters. The box must still stay below 300 pixels, so that
    // line may not set its width.
    const QString six = "a\rb\rc\rd\r" + QString(200, 'w') + "\rf";
    EXPECT_LT(RunBox(0, cbOK, TAct::Button1, six).Width, 300);
}

TEST_F(FormMessageTest, CtrlCCopiesTheBox) {
    // Cleared so that the text read later can only come from the box.
    QGuiApplication::clipboard()->clear();
    QString copied;
    TFormMessage::OnShown = [&](TFormMessage* box) {
        Key(box, Qt::Key_C, Qt::ControlModifier, "c");
        copied = QGuiApplication::clipboard()->text();
        Key(box, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "C"); // not exactly Ctrl: ignored
        box->Button1->click();
    };
    TFormMessage::InfoShow(nullptr, 0, mtWarning, "First line\rSecond", cbOKCancel, 0, 0, QString());
    TFormMessage::OnShown = nullptr;
    // "First line" has ten characters, so each rule is ten dashes long.
    const QString dash(QString("First line").size(), '-');
    // The single arg() call fills all four %1 places, and the \r inside the message must come out
    // as \r\n.
    EXPECT_EQ(copied,
              QString("ORVA IDE: 4.05 (1.11.2017)\r\n%1\r\nWarning\r\n%1\r\nFirst line\r\nSecond\r\n%1\r\n"
                      "OK  Cancel\r\n%1")
                  .arg(dash));
}

// While a window covers the main window (the progress dialog over a floating map), the box belongs
// to it so that it shows in front, and it is still centred over the main window.
TEST_F(FormMessageTest, FrontOwnerKeepsTheBoxInFront) {
    QMainWindow main;
    main.setGeometry(100, 100, 800, 600);
    main.show();
    SetMainWindowOwner(&main);
    // Declared after main, so it is destroyed first and leaves its parent; otherwise main would
    // delete an object on the stack.
    QDialog progress(&main);
    progress.show();
    TFormMessage::OnFrontOwner = [&]() -> QWidget* { return &progress; };
    QWidget* parent = nullptr;
    QPoint centreOffset;
    TFormMessage::OnShown = [&](TFormMessage* box) {
        parent = box->parentWidget();
        centreOffset = box->frameGeometry().center() - main.frameGeometry().center();
        box->Button1->click();
    };
    EXPECT_EQ(TFormMessage::InfoShow(nullptr, 0, mtWarning, "Busy", cbOK, 300, 0, QString()), 1);
    // Both hooks capture locals of this test, so they are removed before it ends.
    TFormMessage::OnShown = nullptr;
    TFormMessage::OnFrontOwner = nullptr;
    SetMainWindowOwner(nullptr);
    EXPECT_EQ(parent, &progress);
    EXPECT_LE(std::abs(centreOffset.x()), 2); // whole-pixel halves
    EXPECT_LE(std::abs(centreOffset.y()), 2);
}

TEST_F(FormMessageTest, InstalledHandlerServesInfoShow) {
    TFormMessage::Install();
    TFormMessage::OnShown = [](TFormMessage* box) { box->Button2->click(); };
    // Goes through the global function, so the 7 of the second button proves that Install
    // connected it to this box.
    EXPECT_EQ(::InfoShow(0, mtConfirmation, "Save?", cbYesNo, 300, 1), 7);
    TFormMessage::OnShown = nullptr;
    SetMessageHandler(nullptr);
}

// The constructor sets the global FormInfo and deletion clears it. For a frame of 800 x 600 at
// 100,100 the expected left is (800 - 306) / 2 + 100 = 347 and the top (600 - 111) / 2 + 100 =
// 344, with the half pixel dropped.
TEST(FormInfo, CentredOverMainWindowAndRegistered) {
    QMainWindow main;
    main.setGeometry(100, 100, 800, 600);
    SetMainWindowOwner(&main);
    {
        auto* info = new TFormInfo;
        EXPECT_EQ(FormInfo, info);
        EXPECT_EQ(info->LabelInfo->text(), "Data processing. Wait, please. ");
        info->ShowFormMain();
        const QRect o = main.frameGeometry();
        EXPECT_EQ(info->FLeft, (o.width() - 306) / 2 + o.left());
        EXPECT_EQ(info->FTop, (o.height() - 111) / 2 + o.top());
        delete info;
    }
    EXPECT_EQ(FormInfo, nullptr);
    SetMainWindowOwner(nullptr);
}

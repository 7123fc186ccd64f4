// The keyboard after the windows the main window opens, under a real X server with a window manager
// (the offscreen platform hides where the keys go): once the window closes, by its button or its key,
// typing reaches the source editor the user typed in before, without a click.
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/shell/ui/formabout.h"
#include "ide/shell/ui/mainactions.h"
#include "project/ui/formsetupide.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "tools/trconfig/ui/formconfiguration.h"
#include "userroadfixture.h"
#include "xvfb.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QWindow>

namespace {

const char kWindowKeyboardChild[] = "ORVA_WINDOW_KEYBOARD_CHILD";

class WindowKeyboard : public TUserRoadFixture {
protected:
    WindowKeyboard() : TUserRoadFixture(kWindowKeyboardChild) {}
};

// Closes whatever modal window is still up once the time is over, so that a window the test's
// script never reached fails the case instead of holding the test for ever.
class TModalDeadline : public QObject {
public:
    explicit TModalDeadline(int ms) {
        FTimer.setInterval(100);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || FClock.elapsed() < FLimit)
                return;
            FLeft << modal->metaObject()->className();
            modal->close();
        });
        FLimit = ms;
        FClock.start();
        FTimer.start();
    }
    // The windows it had to close.
    QStringList Left() const { return FLeft; }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLimit = 0;
    QStringList FLeft;
};

} // namespace

TEST_F(WindowKeyboard, TypingReachesTheSourceEditorOnceEachWindowCloses) {
    if (!IsChild()) {
        TXvfb x;
        if (x.Display.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!x.StartWindowManager())
            GTEST_SKIP() << "openbox is not installed";
        const TXvfbRun child = x.RunTest(
            kWindowKeyboardChild,
            QStringLiteral("WindowKeyboard.TypingReachesTheSourceEditorOnceEachWindowCloses"), 240000);
        ASSERT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        return;
    }
    Window = std::make_unique<TFormMain>(QStringList{});
    Window->show();
    ASSERT_TRUE(WaitUntil([&] { return Window->isActiveWindow(); }, 10000));
    ASSERT_TRUE(Window->OpenProject(DefaultProject));
    TTreeNode* sources = Window->ProjectTree->Model.Top(TProjectTree::SourceRoot);
    ASSERT_EQ(sources->Count(), 1);
    DoubleClick(sources->Child(0));
    Settle();
    TSourceEditor* editor = Window->Documents->PageSource()->Editor;
    ASSERT_TRUE(editor->isVisible());

    // The key reaches the widget of the window that has the keyboard, as the user's key does.
    const auto pressKey = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        return [key, modifiers](QWidget* w) {
            QTimer::singleShot(0, w, [w, key, modifiers] {
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus && focus->window() == w ? focus : w, key, modifiers);
            });
        };
    };
    struct Case {
        const char* Name;
        const char* Action;
        std::function<bool(QWidget*)> Is;
        std::function<void(QWidget*)> Close;
    };
    const std::vector<Case> cases = {
        {"TR Configuration, Close", "ActionConfiguration", Is<TFormConfiguration>,
         [](QWidget* w) { Click(static_cast<TFormConfiguration*>(w)->ButtonClose); }},
        {"TR Configuration, Alt+C", "ActionConfiguration", Is<TFormConfiguration>,
         pressKey(Qt::Key_C, Qt::AltModifier)},
        // The upload greys the main window out behind the editor while it runs.
        {"TR Configuration, Upload then Close", "ActionConfiguration", Is<TFormConfiguration>,
         [](QWidget* w) {
             auto* form = static_cast<TFormConfiguration*>(w);
             QTimer::singleShot(0, form, [form] {
                 QTest::mouseClick(form->ButtonUpload, Qt::LeftButton);
                 WaitUntil([form] { return form->ButtonClose->isEnabled(); }, 20000);
                 QTest::mouseClick(form->ButtonClose, Qt::LeftButton);
             });
         }},
        {"Options, Escape", "ActionOptions", Is<TFormSetupIDE>, pressKey(Qt::Key_Escape, {})},
        {"Device manager, Escape", "ActionDeviceManager", Is<TFormDevice>, pressKey(Qt::Key_Escape, {})},
        {"About, Escape", "ActionAbout", Is<TFormAbout>, pressKey(Qt::Key_Escape, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The user types in the source editor (a click put the keyboard there).
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, editor->viewport()->rect().center());
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == editor; }, 5000));

        QAction* action = Window->Actions->Action(QString::fromLatin1(c.Action));
        // The commands come once the plugged-in programmer and its module are found.
        ASSERT_TRUE(WaitUntil([&] { return action->isEnabled(); }, 20000));
        TModalScript script;
        // Acted on once the window manager has put the window up.
        script.Add([&](QWidget* w) { return c.Is(w) && w->windowHandle() && w->windowHandle()->isExposed(); },
                   [&](QWidget* w) { c.Close(w); });
        const TModalDeadline deadline(40000);
        action->trigger();
        ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }, 45000));
        ASSERT_TRUE(script.Done()) << "the window did not come up";
        ASSERT_TRUE(deadline.Left().isEmpty()) << deadline.Left().join(' ').toStdString() << " stayed up";
        Settle(500);

        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, editor) << (focus ? focus->metaObject()->className() : "no widget") << " "
                                 << (focus ? focus->objectName().toStdString() : std::string());
        EXPECT_EQ(QGuiApplication::focusWindow(), Window->windowHandle());
        const QString before = editor->text();
        if (focus)
            QTest::keyClick(focus, Qt::Key_X);
        EXPECT_EQ(editor->text().size(), before.size() + 1);
        if (editor->text() != before)
            editor->undo();
    }
}

// The keyboard after a dock window or a dialog of one closes, under a real X server with a window
// manager (the offscreen platform hides where the keys go): typing reaches a widget again without a
// click, the one the user typed in before the window took the keyboard.
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/shell/dockwindows.h"
#include "ide/shell/ui/debuggerlink.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/servicetoollink.h"
#include "network/ui/networkmanager.h"
#include "tools/debugger/ui/debuggermodels.h"
#include "tools/debugger/ui/formwatch.h"
#include "tools/debugger/ui/watchwindow.h"
#include "tools/servicetool/ui/raktpanel.h"
#include "userroadfixture.h"
#include "xvfb.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

namespace {

const char kDockKeyboardChild[] = "ORVA_DOCK_KEYBOARD_CHILD";

class DockKeyboard : public TUserRoadFixture {
protected:
    DockKeyboard() : TUserRoadFixture(kDockKeyboardChild) {}

    // Runs the named test again under an X server with a window manager; true in the child.
    bool InChild(const char* test) {
        if (IsChild())
            return true;
        TXvfb x;
        if (x.Display.isEmpty()) {
            ADD_FAILURE() << "Xvfb did not start";
            return false;
        }
        if (!x.StartWindowManager()) {
            ADD_FAILURE() << "openbox did not start";
            return false;
        }
        const TXvfbRun child = x.RunTest(kDockKeyboardChild, QStringLiteral("DockKeyboard.") + test, 240000);
        EXPECT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        return false;
    }

    // The window up with the default project, its source open in the editor.
    void OpenWindowWithSource() {
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        ASSERT_TRUE(WaitUntil([&] { return Window->isActiveWindow(); }, 10000));
        ASSERT_TRUE(Window->OpenProject(DefaultProject));
        TTreeNode* sources = Window->ProjectTree->Model.Top(TProjectTree::SourceRoot);
        ASSERT_EQ(sources->Count(), 1);
        DoubleClick(sources->Child(0));
        Settle();
        Editor = Window->Documents->PageSource()->Editor;
        ASSERT_TRUE(Editor->isVisible());
    }
    // The user clicks into the source editor, where the keys then go.
    void ClickEditor() {
        Window->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return Window->isActiveWindow(); }, 10000));
        QTest::mouseClick(Editor->viewport(), Qt::LeftButton, {}, Editor->viewport()->rect().center());
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == Editor; }, 5000));
    }
    static QString Describe(QWidget* w) {
        if (!w)
            return QStringLiteral("no widget");
        return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName() +
               (w->isVisible() ? QString() : QStringLiteral(" (hidden)"));
    }
    // Once the window system has settled, the main window has the keyboard and a key typed reaches
    // `expected`.
    void ExpectTheKeysReach(QWidget* expected) {
        WaitUntil([&] { return QApplication::focusWidget() == expected && expected->isActiveWindow(); },
                  5000);
        Settle(300);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, expected) << Describe(focus).toStdString();
        EXPECT_EQ(QGuiApplication::focusWindow(), expected->window()->windowHandle());
        if (expected == Editor) {
            const QString before = Editor->text();
            if (focus)
                QTest::keyClick(focus, Qt::Key_X);
            EXPECT_EQ(Editor->text().size(), before.size() + 1);
            if (Editor->text() != before)
                Editor->undo();
        }
    }
    QDockWidget* Dock(const char* name) const { return Window->Docks->DockByName(QString::fromLatin1(name)); }
    // The dock's own close button in its title bar.
    static void ClickCloseButton(QDockWidget* dock) {
        auto* close = dock->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
    }
    // Close in the menu of the dock's title bar.
    void ChooseWindowClose(QDockWidget* dock) {
        QTimer::singleShot(100, Window.get(), [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<QMenu*>(w);
                    menu && menu->isVisible() && menu->objectName() == QLatin1String("WinPopupMenu")) {
                    for (QAction* a : menu->actions())
                        if (a->text() == QLatin1String("Close"))
                            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                }
        });
        emit dock->customContextMenuRequested(QPoint(4, 4));
    }

    TSourceEditor* Editor = nullptr;
};

} // namespace

// The network manager takes the keyboard as it opens; closed, docked or floating, by its title bar's
// button or its menu's Close, it gives the keyboard back to the editor.
TEST_F(DockKeyboard, ClosingTheNetworkManagerGivesTheKeyboardBack) {
    if (!InChild("ClosingTheNetworkManagerGivesTheKeyboardBack"))
        return;
    OpenWindowWithSource();
    QDockWidget* dock = Dock("WinNetworkMap");
    ASSERT_NE(dock, nullptr);
    struct Case {
        const char* Name;
        bool Floating;
        bool ByMenu;
    };
    for (const Case& c : {Case{"docked, X", false, false}, Case{"docked, Window > Close", false, true},
                          Case{"floating, X", true, false}, Case{"floating, Window > Close", true, true}}) {
        SCOPED_TRACE(c.Name);
        ClickEditor();
        dock->setFloating(c.Floating);
        Choose(*Window, "View", "ORVNET Network Manager");
        ASSERT_TRUE(WaitUntil(
            [&] { return dock->isVisible() && dock->isAncestorOf(QApplication::focusWidget()); }, 10000))
            << Describe(QApplication::focusWidget()).toStdString();
        if (c.ByMenu)
            ChooseWindowClose(dock);
        else
            ClickCloseButton(dock);
        ASSERT_TRUE(WaitUntil([&] { return !dock->isVisible(); }, 5000));
        ExpectTheKeysReach(Editor);
    }
    dock->setFloating(false);
}

// A click into the service tool's panel gives it the keyboard; closed, it gives the keyboard back.
// So does any dock window the user typed in, closed by File > Close Window.
TEST_F(DockKeyboard, ClosingAPanelTheUserClickedIntoGivesTheKeyboardBack) {
    if (!InChild("ClosingAPanelTheUserClickedIntoGivesTheKeyboardBack"))
        return;
    OpenWindowWithSource();
    QDockWidget* rakt = Dock("WinRAKT");
    ASSERT_NE(rakt, nullptr);
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "docked");
        ClickEditor();
        rakt->setFloating(floating);
        Window->Docks->ShowDock(
            int(std::find_if(DockWindows.begin(), DockWindows.end(),
                             [](const TDockWindowInfo& i) { return qstrcmp(i.Name, "WinRAKT") == 0; }) -
                DockWindows.begin()));
        ASSERT_TRUE(WaitUntil([&] { return rakt->isVisible(); }, 5000));
        if (floating) {
            rakt->activateWindow();
            ASSERT_TRUE(WaitUntil([&] { return rakt->isActiveWindow(); }, 5000));
        }
        QLabel* label = Window->ServiceTool->Panel->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        QTest::mouseClick(label, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil(
            [&] {
                QWidget* f = QApplication::focusWidget();
                return f == rakt || rakt->isAncestorOf(f);
            },
            5000))
            << Describe(QApplication::focusWidget()).toStdString();
        ClickCloseButton(rakt);
        ASSERT_TRUE(WaitUntil([&] { return !rakt->isVisible(); }, 5000));
        ExpectTheKeysReach(Editor);
    }
    rakt->setFloating(false);

    // The Output log has the keyboard; File > Close Window closes it.
    ClickEditor();
    Choose(*Window, "View", "Output");
    QDockWidget* output = Dock("WinOutput");
    ASSERT_TRUE(WaitUntil([&] { return output->isVisible(); }, 5000));
    QWidget* log = output->widget();
    QTest::mouseClick(log, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(WaitUntil([&] { return output->isAncestorOf(QApplication::focusWidget()); }, 5000))
        << Describe(QApplication::focusWidget()).toStdString();
    QAction* close = Window->Actions->Action(QStringLiteral("ActionCloseWindow"));
    ASSERT_TRUE(close->isEnabled());
    close->trigger();
    ASSERT_TRUE(WaitUntil([&] { return !output->isVisible(); }, 5000));
    ExpectTheKeysReach(Editor);
}

// The Watch window's Properties dialog takes the keyboard as it opens, Enter presses its OK, and once
// it closes (OK or Escape) the Watch grid has the keyboard again.
TEST_F(DockKeyboard, TheWatchGridKeepsTheKeyboardThroughTheWatchProperties) {
    if (!InChild("TheWatchGridKeepsTheKeyboardThroughTheWatchProperties"))
        return;
    OpenWindowWithSource();
    Choose(*Window, "View", "Watch");
    Settle();
    TWatchWindow* watch = Window->Debugger->WatchWindow();
    ASSERT_TRUE(watch->isVisible());
    ASSERT_GT(watch->ComboBoxOS->count(), 0);
    watch->ComboBoxOS->setCurrentIndex(0);
    QTest::mouseClick(watch->AddButtons[1], Qt::LeftButton);
    const int view = watch->ViewShown();
    ASSERT_GT(watch->Models[size_t(view)]->rowCount(), 0);
    QTreeView* grid = watch->Grids[size_t(view)];
    QDockWidget* dock = Dock("WinWatch");
    struct Case {
        const char* Name;
        bool Floating;
        Qt::Key Key; // pressed in the dialog as soon as it is up, where the keyboard is
        int Result;
    };
    for (const Case& c : {Case{"docked, Enter", false, Qt::Key_Return, QDialog::Accepted},
                          Case{"docked, Escape", false, Qt::Key_Escape, QDialog::Rejected},
                          Case{"floating, Enter", true, Qt::Key_Return, QDialog::Accepted},
                          Case{"floating, Escape", true, Qt::Key_Escape, QDialog::Rejected}}) {
        SCOPED_TRACE(c.Name);
        if (dock->isFloating() != c.Floating) {
            dock->setFloating(c.Floating);
            dock->show();
            Settle();
        }
        dock->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return dock->isActiveWindow(); }, 5000));
        // The user clicks the watch's row and presses Enter on it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 1)).center());
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == grid; }, 5000))
            << Describe(QApplication::focusWidget()).toStdString();
        int result = -1;
        bool pressed = false;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TFormWatch*>(QApplication::activeModalWidget());
            if (!dialog || pressed)
                return;
            QObject::connect(dialog, &QDialog::finished, [&](int r) { result = r; });
            pressed = true;
            // The key goes where the window system sends it: the focus widget of the active window.
            QTimer::singleShot(0, [&, dialog] {
                const bool active =
                    WaitUntil([&] { return QGuiApplication::focusWindow() == dialog->windowHandle(); }, 5000);
                EXPECT_TRUE(active) << "the keyboard is not in the dialog";
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus && focus->window() == dialog ? focus : static_cast<QWidget*>(dialog),
                                c.Key);
                // A key that did nothing leaves the dialog up: it is closed so the case ends.
                QTimer::singleShot(2000, dialog, [dialog] { dialog->done(99); });
            });
        });
        driver.start();
        QTest::keyClick(grid, Qt::Key_Return);
        driver.stop();
        ASSERT_TRUE(pressed) << "the dialog did not open";
        EXPECT_EQ(result, c.Result);
        ExpectTheKeysReach(grid);
    }
    dock->setFloating(false);
}

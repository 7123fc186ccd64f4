#pragma once

// What the user-road tests share: they drive the main window only as a user does (keys, menus, the
// tree's popups, the dialogs' fields and buttons) under a real X server and save pictures of their
// steps in build/screenshots.
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/projecttreepane.h"
#include "mainwindowfixture.h"
#include "platform/clock.h"
#include "sim/simbus.h"
#include "simmodulefixture.h"
#include "testpaths.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

inline QString ShotDir() {
    const QString dir = QStringLiteral(ORVA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Lets the window settle (paint, layout, queued work) for a while of real time.
inline void Settle(int ms = 300) {
    for (int t = 0; t < ms; t += 20) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

inline bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
    for (int t = 0; t < ms && !done(); t += 20) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    return done();
}

// The dialogs the commands open are modal: each step waits for a modal window its test accepts and
// then acts on it as the user would (types, clicks). Clicks that open the next dialog are queued, so
// a step never runs inside another.
class TModalScript : public QObject {
public:
    using TTest = std::function<bool(QWidget*)>;
    using TAct = std::function<void(QWidget*)>;
    TModalScript() {
        FTimer.setInterval(30);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || FSteps.empty() || !FSteps.front().first(modal))
                return;
            const TAct act = FSteps.front().second;
            FSteps.pop_front();
            act(modal);
        });
        FTimer.start();
    }
    void Add(TTest test, TAct act) { FSteps.emplace_back(std::move(test), std::move(act)); }
    bool Done() const { return FSteps.empty(); }

private:
    QTimer FTimer;
    std::deque<std::pair<TTest, TAct>> FSteps;
};

template <class T> inline bool Is(QWidget* w) {
    return qobject_cast<T*>(w) != nullptr;
}

inline void Click(QAbstractButton* button) {
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// Puts a path into a file dialog's name field and clicks its Open (Choose) button.
inline void TypeIntoFileDialog(QWidget* dialog, const QString& path) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(box, nullptr);
    // Pasted: typing would bring up the name completion's list, which takes the keys.
    edit->setText(path);
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
            Click(b);
}

// The menu bar's menu with that title (without the accelerator mark) and its entry.
inline QAction* MenuEntry(QMainWindow& window, const QString& menu, const QString& entry) {
    for (QAction* top : window.menuBar()->actions()) {
        if (top->text().remove(QLatin1Char('&')) != menu || !top->menu())
            continue;
        // The user opens the menu: its entries are brought up to date as it shows.
        emit top->menu()->aboutToShow();
        for (QAction* a : top->menu()->actions())
            if (a->text() == entry)
                return a;
        for (QAction* a : top->menu()->actions())
            if (a->menu() && a->text() == entry)
                return a;
    }
    ADD_FAILURE() << "no menu entry " << menu.toStdString() << " > " << entry.toStdString();
    return nullptr;
}

// Chooses a menu entry as the user does: it must be enabled.
inline void Choose(QMainWindow& window, const QString& menu, const QString& entry) {
    QAction* a = MenuEntry(window, menu, entry);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << entry.toStdString() << " is disabled";
    ASSERT_TRUE(window.menuBar()->actions().size() > 0);
    a->trigger();
}

// The window's test in the child under the X server: the shipped settings (kept off the network) and
// one simulated programmer with a module, as plugged in.
class TUserRoadFixture : public ::testing::Test {
protected:
    explicit TUserRoadFixture(const char* childVariable) : FChild(childVariable) {}
    bool IsChild() const { return qEnvironmentVariableIsSet(FChild); }
    void SetUp() override {
        if (!IsChild())
            return;
        // One simulated programmer with a module, as plugged in.
        Programmer = PlugInProgrammerWithModule(Bus);
        // The shipped settings, kept off the network.
        QDir().mkpath(Data.File("ORVA IDE4"));
        QByteArray ini = ReadFileBytes(TestDataPath(QStringLiteral("../../data/ORVA_IDE.idecnfg")));
        ini.replace("IDEUpdate=1", "IDEUpdate=0").replace("ORVANews=1", "ORVANews=0");
        DefaultProject = UseDefaultProjectCopy(Data, ini);
        QFile f(Data.File("ORVA IDE4/ORVA_IDE.idecnfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    void TearDown() override { Window.reset(); }

    void Shot(const QString& step) {
        Settle();
        EXPECT_TRUE(Window->grab().save(ShotDir() + "/" + ShotPrefix + step + ".png")) << step.toStdString();
    }
    QTreeWidgetItem* TreeItem(const TTreeNode* node) const { return Window->ProjectTree->ItemOf(node); }
    void RightClick(const TTreeNode* node) {
        QTreeWidgetItem* item = TreeItem(node);
        ASSERT_NE(item, nullptr);
        Window->ProjectTree->scrollToItem(item);
        const QPoint at = Window->ProjectTree->visualItemRect(item).center();
        QTest::mouseClick(Window->ProjectTree->viewport(), Qt::RightButton, {}, at);
    }
    void DoubleClick(const TTreeNode* node) {
        QTreeWidgetItem* item = TreeItem(node);
        ASSERT_NE(item, nullptr);
        Window->ProjectTree->scrollToItem(item);
        const QPoint at = Window->ProjectTree->visualItemRect(item).center();
        QTest::mouseClick(Window->ProjectTree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(Window->ProjectTree->viewport(), Qt::LeftButton, {}, at);
    }
    // Clicks the Documents window's tab of that caption (the tree loads a source without bringing
    // its page to the front). False when no such tab shows.
    bool ClickDocumentTab(const QString& caption) {
        auto* documents = Window->findChild<QTabWidget*>(QStringLiteral("WinDocument"));
        if (!documents)
            return false;
        QTabBar* tabs = documents->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i) && tabs->tabText(i) == caption) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                return true;
            }
        return false;
    }
    // The entry of the tree's popup that shows now (by its path of captions).
    QAction* PopupEntry(const QStringList& path) {
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ProjectPopupMenu" && w->isVisible())
                menu = qobject_cast<QMenu*>(w);
        if (!menu)
            return nullptr;
        QAction* found = nullptr;
        for (const QString& caption : path) {
            found = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == caption)
                    found = a;
            if (!found)
                return nullptr;
            if (found->menu())
                menu = found->menu();
        }
        return found;
    }
    // A key pressed in the main window (which has the focus, as after a click into it; the X server
    // runs without a window manager to give it).
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        Window->activateWindow();
        QApplication::setActiveWindow(Window.get());
        WaitUntil([&] { return Window->isActiveWindow(); }, 2000);
        QTest::keyClick(Window.get(), Qt::Key(key), modifiers);
    }

    // The copy of the shipped default project that the first start opens.
    QString DefaultProject;
    // The pictures' names begin with it.
    QString ShotPrefix = QStringLiteral("road_");
    TVirtualClock VirtualClock;
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    TTempDataDir Data;
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormMain> Window;

private:
    const char* FChild;
};

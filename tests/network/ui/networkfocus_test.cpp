#include "../meshfixture.h"

#include "common/ui/editerrorlock.h"
#include "network/networksettings.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmanager.h"
#include "network/ui/networkmapview.h"
#include "network/ui/nodegridview.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

class NetworkFocusTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        SetDefaultMapSettings(CurrentProject->ORVNETMap);
        Window = std::make_unique<TNetworkManager>();
        Window->resize(1000, 640);
        SetNetworkHost(Window.get());
        Window->ProjectChanged();
        Window->show();
        QApplication::setActiveWindow(Window.get());
        Control = Window->ControlPage;
    }
    void TearDown() override {
        SetNetworkHost(nullptr);
        Window.reset();
        MeshFixture::TearDown();
    }
    static void Press(QWidget* w, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    static void Release(QWidget* w, QPoint at) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    static void Click(QWidget* w) {
        Press(w, QPoint(2, 2));
        Release(w, QPoint(2, 2));
    }
    // A value field of the ORVNET page has the focus, as when the user edits it.
    void FocusValueField() {
        Control->ControlNetworkManagerPager->setCurrentIndex(0);
        Control->SpinEditMaxZone->setFocus();
        ASSERT_TRUE(Control->SpinEditMaxZone->hasFocus());
    }

    std::unique_ptr<TNetworkManager> Window;
    TNetworkControlPage* Control = nullptr;
};

TEST_F(NetworkFocusTest, ClicksOnPassiveControlsFocusTheScrollBox) {
    Window->NetworkManagerPager->setCurrentIndex(0);
    QWidget* label = Control->ControlPageORVNET->findChild<QLabel*>();
    QWidget* group = Control->ControlPageORVNET->findChild<QGroupBox*>();
    ASSERT_NE(label, nullptr);
    ASSERT_NE(group, nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{label, group, Control->ControlPageORVNET,
                                                      Control->EditBonded, Control->PaintBoxNodes}) {
        FocusValueField();
        Click(w);
        EXPECT_TRUE(Window->ElScrollBox1->hasFocus()) << w->objectName().toStdString();
    }
    // The step panels of the Upload page share the handler.
    Control->ControlNetworkManagerPager->setCurrentIndex(3);
    QWidget* step = Control->ControlPageUpload->findChild<QWidget*>(QStringLiteral("PanelStep1"));
    ASSERT_NE(step, nullptr);
    Window->setFocus();
    Click(step);
    EXPECT_TRUE(Window->ElScrollBox1->hasFocus());
}

TEST_F(NetworkFocusTest, PagersAndScrollBoxBringTheFocusIntoTheWindow) {
    const auto focusOutside = [&] {
        Window->MapView->setFocus();
        ASSERT_TRUE(Window->MapView->hasFocus());
    };
    // The outer pager's mouse down focuses the window.
    focusOutside();
    Press(Window->NetworkManagerPager->tabBar(), Window->NetworkManagerPager->tabBar()->tabRect(0).center());
    EXPECT_TRUE(Window->hasFocus());
    // A tab of the inner pager: the scroll box.
    Window->NetworkManagerPager->setCurrentIndex(0);
    focusOutside();
    QTabBar* inner = Control->ControlNetworkManagerPager->tabBar();
    Press(inner, inner->tabRect(1).center());
    Release(inner, inner->tabRect(1).center());
    EXPECT_TRUE(Window->ElScrollBox1->hasFocus());
    // The scroll box's own area: the scroll box.
    focusOutside();
    QWidget* viewport = Window->ElScrollBox1->viewport();
    Click(viewport);
    EXPECT_TRUE(Window->ElScrollBox1->hasFocus());
}

TEST_F(NetworkFocusTest, TheEditErrorLockKeepsTheFocusInTheField) {
    FocusValueField();
    SetEditErrorLock(Control->SpinEditMaxZone, false);
    QTabBar* inner = Control->ControlNetworkManagerPager->tabBar();
    Press(inner, inner->tabRect(1).center());
    EXPECT_EQ(Control->ControlNetworkManagerPager->currentIndex(), 0);
    EXPECT_TRUE(Control->SpinEditMaxZone->hasFocus());
    Press(Window->NetworkManagerPager->tabBar(), Window->NetworkManagerPager->tabBar()->tabRect(1).center());
    EXPECT_TRUE(Control->SpinEditMaxZone->hasFocus());
    // The queued refocus ends the lock.
    QApplication::processEvents();
    EXPECT_FALSE(EditErrorLocked());
}

// The frame round the map is light while the map has the focus, by a click or by the keyboard,
// and takes the panel colour again once another control of the program has it.
TEST_F(NetworkFocusTest, TheMapFrameShowsTheFocusAndLosesIt) {
    const auto frame = [&] {
        return Window->PanelImageMap->palette().color(QPalette::Window).rgb() & 0xFFFFFFu;
    };
    MeshKRO.Loaded = true;
    Window->OnDeviceReady = [] { return true; };
    Window->NetworkManagerPager->setCurrentIndex(1);
    ASSERT_EQ(frame(), 0xBCC7D8u);
    Window->NetworkManagerPager->tabBar()->setFocus();
    Click(Window->MapView->viewport());
    EXPECT_EQ(frame(), 0xFFF4CCu);
    Window->setFocus();
    EXPECT_EQ(frame(), 0xBCC7D8u);
    Window->MapView->setFocus();
    EXPECT_EQ(frame(), 0xFFF4CCu);
    Window->NetworkManagerPager->tabBar()->setFocus();
    EXPECT_EQ(frame(), 0xBCC7D8u);
    Window->OnDeviceReady = nullptr;
    MeshKRO.Loaded = false;
}

// A command disables its own button while it runs; the focus comes back to that button after its
// question and its end, and never rests on the next one (Clear All Bonds after Unbond Node).
TEST_F(NetworkFocusTest, ACommandsButtonKeepsTheFocusThroughItsQuestion) {
    Mesh.SetServices(&Services);
    BuildMesh(3);
    CurrentProject->ORVNETMap.Address = 2;
    Messages.Answer = 7; // No
    Window->NetworkManagerPager->setCurrentIndex(0);
    Control->ControlNetworkManagerPager->setCurrentIndex(0);
    for (const char* name : {"ActionBondNode", "ActionRebondNode", "ActionRemoveBond", "ActionClearAllBonds"})
        Window->SetActionEnabled(QString::fromLatin1(name), true);
    QWidget* unbond = Control->CommandControl(QStringLiteral("ActionRemoveBond"));
    QWidget* clear = Control->CommandControl(QStringLiteral("ActionClearAllBonds"));
    ASSERT_NE(unbond, nullptr);
    unbond->setFocus();
    ASSERT_TRUE(unbond->hasFocus());
    static_cast<QPushButton*>(unbond)->click();
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_TRUE(Messages.Messages.back().Text.startsWith("Unbond Node 2"))
        << Messages.Messages.back().Text.toStdString();
    EXPECT_FALSE(clear->hasFocus());
    // The rules enable the command again after the operation.
    Window->SetActionEnabled(QStringLiteral("ActionRemoveBond"), true);
    EXPECT_TRUE(unbond->hasFocus());
}

// At the width it asks for (as it opens docked) the manager shows its Control page's first page
// whole: the bonding buttons need no scrolling.
TEST_F(NetworkFocusTest, ItsPreferredWidthShowsTheBondingButtons) {
    Window->NetworkManagerPager->setCurrentIndex(0);
    Control->ControlNetworkManagerPager->setCurrentIndex(0);
    Window->resize(Window->sizeHint().width(), 640);
    QApplication::processEvents();
    EXPECT_EQ(Window->ElScrollBox1->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(Window->ElScrollBox1->viewport()->rect().contains(
        Control->ButtonClearAllBonds->mapTo(Window->ElScrollBox1->viewport(),
                                            Control->ButtonClearAllBonds->rect().bottomRight())));
}

TEST_F(NetworkFocusTest, TheNodePanelKeepsItsSize) {
    QWidget* panel = Window->PanelNetworkManager;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), "PanelNetworkManager");
    EXPECT_TRUE(Window->MapView->isAncestorOf(panel));
    const QSize size = panel->size();
    Window->resize(1200, 800);
    panel->resize(size.width() + 50, size.height() + 50);
    EXPECT_EQ(panel->size(), size);
}

// The map ignores presses while a USB interface has no kit connected, and in the service tool's mode.
TEST_F(NetworkFocusTest, TheMapIgnoresPressesWithoutAKitOrInServiceMode) {
    MeshKRO.Loaded = true;
    bool ready = false;
    Window->OnDeviceReady = [&] { return ready; };
    QWidget* map = Window->MapView->viewport();
    const auto pressStartsDragging = [&] {
        map->unsetCursor();
        Press(map, QPoint(5, 5));
        const bool dragging = map->cursor().shape() == Qt::SizeAllCursor;
        Release(map, QPoint(5, 5));
        return dragging;
    };
    EXPECT_FALSE(pressStartsDragging());
    ready = true;
    EXPECT_TRUE(pressStartsDragging());
    CurrentProject->RAKT.Active = true;
    EXPECT_FALSE(pressStartsDragging());
    CurrentProject->RAKT.Active = false;
    MeshKRO.Loaded = false;
}

// The Nodes Info group shows the counts and, beside them, the addresses as runs with the same text
// in their hints.
TEST_F(NetworkFocusTest, TheNodesInfoGroupShowsCountsAndRuns) {
    for (int a : {1, 2, 3, 7}) {
        MeshKRO.Bonded[a] = true;
        ++MeshKRO.BondedCount;
    }
    MeshKRO.Discovered[2] = true;
    ++MeshKRO.DiscoveredCount;
    Control->DrawNodeGrid();
    EXPECT_EQ(Control->GroupBoxNodeInfo->title(), "Nodes Info");
    EXPECT_EQ(Control->EditBonded->text(), "4");
    EXPECT_EQ(Control->EditBondedInterval->text(), "<1,3>, 7");
    EXPECT_EQ(Control->EditBondedInterval->toolTip(), "&lt;1,3&gt;, 7");
    EXPECT_EQ(Control->EditDiscovered->text(), "1");
    EXPECT_EQ(Control->EditDiscoveredInterval->text(), "2");
    for (int a : {1, 2, 3, 7})
        MeshKRO.Bonded[a] = false;
    MeshKRO.Discovered[2] = false;
    MeshKRO.BondedCount = MeshKRO.DiscoveredCount = 0;
}

// The Find Node dialog opens with the keyboard in its field: the user types the node at once.
TEST_F(NetworkFocusTest, FindNodeOpensWithTheKeyboardInItsField) {
    QAction* find = Window->Action(QStringLiteral("ActionNetworkFind"));
    find->setEnabled(true);
    // The dialog is gone once rejected: what had the keyboard is read while it is up.
    bool shown = false, inField = false;
    QString focusedClass;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        shown = true;
        QWidget* focused = dialog->focusWidget();
        inField = qobject_cast<QLineEdit*>(focused) != nullptr;
        focusedClass = focused ? QString::fromLatin1(focused->metaObject()->className()) : QString();
        static_cast<QDialog*>(dialog)->reject();
    });
    find->trigger();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(inField) << focusedClass.toStdString();
}

// The Find Node dialog's Help button is the main window's "What is this".
TEST_F(NetworkFocusTest, FindNodeHelpButtonIsTheMainWindowsWhatIsThis) {
    QAction help;
    int asked = 0;
    QObject::connect(&help, &QAction::triggered, [&] { ++asked; });
    Window->OnMainAction = [&](const QString& name) { return name == "ActionHelpContext" ? &help : nullptr; };
    QAction* find = Window->Action(QStringLiteral("ActionNetworkFind"));
    find->setEnabled(true);
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(find->isEnabled()); // while the dialog asks
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Help")
                b->click();
        static_cast<QDialog*>(dialog)->reject();
    });
    find->trigger();
    EXPECT_EQ(asked, 1);
    Window->OnMainAction = nullptr;
}

} // namespace

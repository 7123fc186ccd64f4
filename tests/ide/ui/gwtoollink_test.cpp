#include "common/instancetable.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/usbtransfer.h"
#include "ide/shell/instancemessages.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/projecttreepane.h"
#include "mainwindowfixture.h"
#include "popupwatch.h"
#include "sim/simbus.h"
#include "tools/gwtool/ui/formgwtool.h"
#include "tools/gwtool/ui/formlogin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    for (int t = 0; t < ms && !done(); t += 20) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    return done();
}

// One Rx record of a gateway log with its data bytes.
QByteArray RxRecord(const QByteArray& data) {
    QByteArray r(34, '\0');
    r[0] = char(data.size());
    r[1] = 1;
    r.replace(8, 6, QByteArray::fromHex("150624101530"));
    r.replace(14, data.size(), data);
    return r;
}

// The main window with an NG-E2A gateway on the simulated USB bus, connected and ready.
class GWToolLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data);
        QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
        Bus.InstallAsFactory();
        ResetProgramUsbLink();
        SimProgrammer::Identity id;
        id.DType = 18;
        id.Version = 0x0312;
        id.Serial = 0x00B10012;
        id.ProductName = QStringLiteral("ORVA USB gateway");
        Gateway = &Bus.AddProgrammer(id);
        Gateway->Module().SetMode(SimModule::Mode::Absent);
        SimGateway& g = Gateway->Gateway();
        // The configuration in the layout of the shipped NG-E2A description (248 bytes, login user
        // at 208, password at 224), 20 data bytes per log record at 2, the interval at 5.
        g.Config = QByteArray(248, '\0');
        g.Config[0] = 1;
        g.Config[2] = 20;
        g.Config[5] = 30;
        g.Config.replace(208, 4, "orva");
        g.Config.replace(224, 6, "secret");
        g.PasswordAddress = 224;
        g.PasswordSize = 8;
        g.Info = QByteArray(124, '\0');
        g.Online = QByteArray::fromHex("0200020100");
        g.KindLog[1] = RxRecord("ORVA");
        g.KindLog[2] = QByteArray(); // empty logs: their end record only
        g.KindLog[3] = QByteArray();

        Table = std::make_unique<TInstanceTable>();
        Table->Slots[0].Used = 1;
        Table->Slots[0].Device.Used = 1;
        Table->Slots[0].Device.Instance = 255;
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
        TInstanceMessages& m = Window->Connection->Messages();
        m.Table = Table.get();
        m.Slot = 0;
        m.Broadcast = [&m](int code, int param) {
            QTimer::singleShot(0, [&m, code, param] { m.USBChange(code, param); });
        };
        SavedDevice = InstanceDevice;
        InstanceDevice = &Table->Slots[0].Device;
        ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        m.DeviceChange();
        ASSERT_TRUE(WaitUntil([this] { return Window->FDeviceReady; }));
    }
    void TearDown() override {
        Window.reset();
        InstanceDevice = SavedDevice;
        ResetProgramUsbLink();
    }
    QAction* Action(const char* name) const { return Window->Actions->Action(QString::fromLatin1(name)); }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    SimBus Bus;
    SimProgrammer* Gateway = nullptr;
    std::unique_ptr<TInstanceTable> Table;
    TUSBDeviceInfo* SavedDevice = nullptr;
    std::unique_ptr<TFormMain> Window;
};

} // namespace

// The GW Tool command: the login dialog, the tool over the logged-in gateway with the device thread
// polling its online state, the main window's device rules and Copy reaching the tool, and after the
// tool the gateway taken again for this instance.
TEST_F(GWToolLinkTest, TheCommandLogsInOpensTheToolAndTakesTheGatewayBack) {
    ASSERT_TRUE(Action("ActionShowGWTool")->isEnabled());
    bool loggedIn = false, toolChecked = false;
    QString status, copied, moduleID, moduleOS;
    QStringList logMenus;
    int rowsAfterClear = -1;
    bool toolWindowKnown = false, factOpen = false, buttonsOff = false, reloginAsked = false;
    QTimer driver;
    driver.setInterval(30);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* login = qobject_cast<TFormLogin*>(modal); login && !loggedIn) {
            loggedIn = true;
            EXPECT_EQ(login->EditUserName->text(), QStringLiteral("orva")); // the default user
            login->EditPassword->setText(QStringLiteral("secret"));
            QTimer::singleShot(0, login, [login] { login->ButtonLogin->click(); });
            return;
        }
        auto* tool = qobject_cast<TFormGWTool*>(modal);
        if (!tool || toolChecked)
            return;
        toolChecked = true;
        toolWindowKnown = TFormLogin::GatewayToolWindow == tool;
        factOpen = Window->DeviceFacts().GatewayToolOpen;
        // The device thread's poll shows the gateway's status on the information page.
        auto* statusLabel = qobject_cast<QLabel*>(tool->FindControl(21));
        WaitUntil([&] { return statusLabel && !statusLabel->text().isEmpty(); }, 5000);
        status = statusLabel ? statusLabel->text() : QString();
        // The information page names the module as this instance read it (the simulated gateway
        // carries none: the record is filled here as a read fills it), refreshed by Update.
        ModuleInfo.ID = QStringLiteral("8100ABCD");
        ModuleInfo.OS = QStringLiteral("4.02D");
        ModuleInfo.OS_Build = QStringLiteral("08D7");
        tool->ButtonUpdate->click();
        if (auto* l = qobject_cast<QLabel*>(tool->FindControl(9)))
            moduleID = l->text();
        if (auto* l = qobject_cast<QLabel*>(tool->FindControl(10)))
            moduleOS = l->text();
        // The device going away and coming back, through the main window's rules.
        Window->UpdateDeviceActions(false, false);
        buttonsOff = !tool->ButtonUpload->isEnabled() && !tool->ButtonUpdate->isEnabled();
        tool->Session().ReloginRequested = false;
        Window->UpdateDeviceActions(true, false);
        reloginAsked = tool->Session().ReloginRequested && tool->ButtonUpload->isEnabled();
        tool->Session().ReloginRequested = false;
        // Copy on the tool's log list takes its rows.
        tool->ConfigPager->setCurrentWidget(tool->AdvPageLog);
        tool->LogInCheckBox->click();
        tool->ButtonUpdate->click();
        tool->LogList->setFocus();
        tool->LogList->selectAll();
        QApplication::clipboard()->clear();
        Window->Edit->Copy();
        copied = QApplication::clipboard()->text();
        // A right click on either log opens the log windows' menu; its Clear empties the list.
        const auto logMenu = [&](QAbstractItemView* view, bool clear) {
            QStringList shown;
            TPopupWatch watch([&](QMenu* menu) {
                shown << menu->objectName();
                for (QAction* a : menu->actions())
                    if (a->isVisible() && !a->isSeparator())
                        shown << a->text().remove(u'&') + (a->isEnabled() ? QString() : QStringLiteral("-"));
                QAction* pick = nullptr;
                for (QAction* a : menu->actions())
                    if (clear && a->objectName() == QLatin1String("ActionPopupClear"))
                        pick = a;
                if (!pick) {
                    menu->close();
                    return;
                }
                menu->setActiveAction(pick);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &enter);
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                                    view->viewport()->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(view->viewport(), &event);
            logMenus << shown.join(u',');
        };
        logMenu(tool->LogList, true);
        rowsAfterClear = tool->LogList->model()->rowCount();
        tool->ConfigPager->setCurrentWidget(tool->AdvPageATlog);
        tool->LogGSMList->addItem(QStringLiteral("AT+CSQ"));
        logMenu(tool->LogGSMList, false);
        QTimer::singleShot(0, tool, [tool] { tool->ButtonClose->click(); });
    });
    driver.start();
    Bus.ClearTrace();
    Action("ActionShowGWTool")->trigger();
    driver.stop();
    ClearModuleInfo();

    EXPECT_TRUE(loggedIn);
    ASSERT_TRUE(toolChecked);
    EXPECT_TRUE(toolWindowKnown);
    EXPECT_TRUE(factOpen);
    EXPECT_FALSE(status.isEmpty());
    EXPECT_NE(status, QStringLiteral("unknown"));
    EXPECT_EQ(moduleID, QStringLiteral("8100ABCD"));
    EXPECT_EQ(moduleOS, QStringLiteral("4.02D (08D7)"));
    EXPECT_TRUE(buttonsOff);
    EXPECT_TRUE(reloginAsked);
    // Copy takes the row in the gateway log's own format.
    EXPECT_TRUE(copied.startsWith(QStringLiteral("15.06.2024 10:15:30 Rx:"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("ORVA"))) << copied.toStdString();
    // Both logs carry the log windows' menu: Clear, Copy, Save as and Select All.
    ASSERT_EQ(logMenus.size(), 2);
    for (const QString& menu : logMenus) {
        EXPECT_TRUE(menu.startsWith(QStringLiteral("LogPopupMenu,"))) << menu.toStdString();
        for (const char* item : {",Clear", ",Copy", ",Save as", ",Select All"})
            EXPECT_TRUE(menu.contains(QLatin1String(item))) << menu.toStdString() << item;
    }
    EXPECT_EQ(rowsAfterClear, 0);
    // The tool is gone with its hooks; the gateway is taken again for this instance.
    EXPECT_EQ(FormGWTool, nullptr);
    EXPECT_TRUE(TFormLogin::GatewayToolWindow.isNull());
    EXPECT_FALSE(Window->DeviceFacts().GatewayToolOpen);
    EXPECT_FALSE(Window->USBDevice()->Manual());
    EXPECT_TRUE(Gateway->Gateway().LoggedIn);
}

// Once the tool closes, the main window's keyboard is where the user had it before (the project
// tree here), not on the status bar, where typing reaches nothing.
TEST_F(GWToolLinkTest, TheKeyboardStaysWithTheMainWindowsWidgetAfterTheTool) {
    Window->activateWindow();
    Window->ProjectTree->setFocus(Qt::OtherFocusReason);
    QWidget* before = Window->focusWidget();
    ASSERT_NE(before, nullptr);
    bool toolShown = false;
    QPointer<QWidget> loggedIn;
    QElapsedTimer since;
    since.start();
    QTimer driver;
    driver.setInterval(30);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* login = qobject_cast<TFormLogin*>(modal)) {
            // One login per dialog: a slow check must not get a second press.
            if (loggedIn == login)
                return;
            loggedIn = login;
            login->EditPassword->setText(QStringLiteral("secret"));
            QTimer::singleShot(0, login, [login] { login->ButtonLogin->click(); });
        } else if (auto* tool = qobject_cast<TFormGWTool*>(modal)) {
            // Closed as soon as its Close can be pressed (not while it still reads the gateway).
            toolShown = true;
            if (tool->ButtonClose->isEnabled())
                QTimer::singleShot(0, tool, [tool] { tool->ButtonClose->click(); });
        } else if (auto* other = qobject_cast<QDialog*>(modal); other && since.hasExpired(30000)) {
            // A test that fails must not leave a window waiting for a user.
            other->reject();
        }
    });
    driver.start();
    Action("ActionShowGWTool")->trigger();
    driver.stop();
    ASSERT_TRUE(toolShown);
    QApplication::processEvents();
    QWidget* after = Window->focusWidget();
    EXPECT_EQ(after, before) << (after ? after->metaObject()->className() : "no widget");
}

// The main window minimised while the login is up comes back before the tool shows over it.
TEST_F(GWToolLinkTest, TheToolBringsTheMainWindowBack) {
    bool toolShown = false;
    bool minimizedUnder = true;
    QPointer<QWidget> loggedIn;
    QElapsedTimer since;
    since.start();
    QTimer driver;
    driver.setInterval(30);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* login = qobject_cast<TFormLogin*>(modal)) {
            if (loggedIn == login)
                return;
            loggedIn = login;
            Window->showMinimized();
            login->EditPassword->setText(QStringLiteral("secret"));
            QTimer::singleShot(0, login, [login] { login->ButtonLogin->click(); });
        } else if (auto* tool = qobject_cast<TFormGWTool*>(modal)) {
            if (!toolShown)
                minimizedUnder = Window->isMinimized();
            toolShown = true;
            if (tool->ButtonClose->isEnabled())
                QTimer::singleShot(0, tool, [tool] { tool->ButtonClose->click(); });
        } else if (auto* other = qobject_cast<QDialog*>(modal); other && since.hasExpired(30000)) {
            other->reject();
        }
    });
    driver.start();
    Action("ActionShowGWTool")->trigger();
    driver.stop();
    ASSERT_TRUE(toolShown);
    EXPECT_FALSE(minimizedUnder);
}

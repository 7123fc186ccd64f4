#include "common/messagesink.h"
#include "device/myusbdevice.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/programming/ui/formrfprogrammer.h"
#include "ide/programming/ui/programmingpage.h"
#include "ide/programming/ui/programmingui.h"
#include "ide/shell/helplaunchers.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/debuggerlink.h"
#include "ide/shell/ui/desktopmenu.h"
#include "ide/shell/ui/devicemanagerlink.h"
#include "ide/shell/ui/dockpanes.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/homepage.h"
#include "ide/shell/ui/logpanes.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainhosts.h"
#include "ide/shell/ui/mainterminal.h"
#include "ide/shell/ui/midscanlink.h"
#include "ide/shell/ui/projectpages.h"
#include "ide/shell/ui/projectpropertiespage.h"
#include "ide/shell/ui/projecttreepane.h"
#include "ide/terminal/terminalsession.h"
#include "ide/terminal/ui/terminalpane.h"
#include "logs/outputlogs.h"
#include "mainwindowfixture.h"
#include "project/projecttree.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/debugger/debugger.h"
#include "tools/debugger/ui/watchwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The main window with the round-trip project open, for the window's reaction to a device that
// comes and goes and to the commands around it.
class DeviceGoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data);
        CopyTestProject(Data.File("demo.orvaprj"));
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        QApplication::processEvents();
        ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    }
    void TearDown() override { Window.reset(); }
    QAction* Action(const char* name) const { return Window->Actions->Action(QString::fromLatin1(name)); }
    TTerminalControl& Terminal() const { return TMainTerminal::Of(Window.get())->Session->Control; }
    QStringList OutputLines() const {
        return static_cast<const TLineLog*>(Window->Logs->LogOutList->model())->Lines();
    }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    std::unique_ptr<TFormMain> Window;
};

} // namespace

// A device that goes away ends what belonged to it: the repeated send, the stop at a breakpoint and
// RF programming with its check marks.
TEST_F(DeviceGoneTest, AnUnreadyDeviceEndsRepeatDebugAndRFProgramming) {
    Window->UpdateDeviceActions(true, false);
    TTerminalControl& t = Terminal();
    t.SetTerminalMode(mKROTest);
    t.CheckTermRepeatClick(true);
    ASSERT_TRUE(t.TimerEnabled);
    TProject& p = *CurrentProject;
    p.FDebug = true;
    p.RFProgrammer.Active = true;
    Action("ActionRFProg")->setChecked(true);
    Window->Programming->Page()->CheckDeviceRFProg->setChecked(true);

    Window->UpdateDeviceActions(false, false);
    EXPECT_FALSE(t.CheckTermRepeat);
    EXPECT_FALSE(t.TimerEnabled);
    EXPECT_FALSE(p.Terminal.AutoRepeat);
    EXPECT_FALSE(p.FDebug);
    EXPECT_FALSE(p.RFProgrammer.Active);
    EXPECT_FALSE(Action("ActionRFProg")->isChecked());
    EXPECT_FALSE(Window->Programming->Page()->CheckDeviceRFProg->isChecked());
}

// A service tool working as RF programmer: its arrival switches RF programming on in every view of
// it (menu, Programming page, project tree) and greys Auto Upload; its leave switches all of them off.
TEST_F(DeviceGoneTest, ServiceToolAsRFProgrammerShowsInEveryViewAndItsLeaveClearsThem) {
    Window->UpdateDeviceActions(true, false);
    TProject& p = *CurrentProject;
    p.RAKT.Active = true;
    p.RAKT.Mode = 1;
    p.RAKT.Version = 22;
    p.RFProgrammer.Block = false;
    p.RFProgrammer.Version = 22;
    p.FAutoUpload = true;
    TTreeNode* module = Window->ProjectTree->Model.Top(TProjectTree::ModuleNode);
    TTreeNode* rfItem = module->Child(TProjectTree::RFProgItem);
    TTreeNode* autoItem = module->Child(TProjectTree::AutoUploadItem);
    QCheckBox* pageBox = Window->Programming->Page()->CheckDeviceRFProg;

    Window->Connection->SetRAKTConnected(true);
    EXPECT_TRUE(p.RFProgrammer.Active);
    EXPECT_FALSE(p.FAutoUpload);
    EXPECT_TRUE(Action("ActionRFProg")->isChecked());
    EXPECT_FALSE(Action("ActionEnterProg")->isEnabled());
    EXPECT_TRUE(pageBox->isChecked());
    EXPECT_TRUE(rfItem->Checked);
    EXPECT_FALSE(autoItem->Checked);
    EXPECT_FALSE(autoItem->Enabled);
    EXPECT_EQ(autoItem->Caption, "<html><FONT color=\"#808080\">Auto Upload");

    p.RAKT.Active = false;
    Window->Connection->SetRAKTConnected(false);
    EXPECT_FALSE(p.RFProgrammer.Active);
    EXPECT_FALSE(Action("ActionRFProg")->isChecked());
    EXPECT_FALSE(Action("ActionEndProg")->isEnabled());
    EXPECT_FALSE(pageBox->isChecked());
    EXPECT_FALSE(rfItem->Checked);
    EXPECT_TRUE(autoItem->Enabled);
}

// Without a device the open RF programmer dialog closes, stores nothing and the tool's leave is told.
TEST_F(DeviceGoneTest, AnUnreadyDeviceClosesTheRFProgrammerDialog) {
    Window->UpdateDeviceActions(true, false);
    CurrentProject->RFProgrammer.ChannelA = 5;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        seen = FormRFProgrammer != nullptr;
        if (FormRFProgrammer)
            FormRFProgrammer->EditChannelA->setValue(12);
        Window->UpdateDeviceActions(false, false);
    });
    Window->Hosts->ShowRFProgrammerSetup(0, false);
    EXPECT_TRUE(seen);
    EXPECT_EQ(FormRFProgrammer, nullptr);
    EXPECT_EQ(CurrentProject->RFProgrammer.ChannelA, 5);
    EXPECT_TRUE(OutputLines().join('\n').contains("RAKT disconnected"));
}

// A programmer that goes away takes its service tool and a session the tool carried: no session
// command, Connect or tool mode stays offered for a tool that is not there.
TEST_F(DeviceGoneTest, AProgrammerGoneEndsTheServiceSessionAndTheTool) {
    Window->UpdateDeviceActions(true, false);
    TProject& p = *CurrentProject;
    p.RAKT.Active = true;
    p.RAKT.Mode = 2;
    p.RAKT.Version = 20;
    p.RAKT.KSM.Version = 20;
    Window->Connection->SetRAKTConnected(true);
    Window->Connection->SetKSMActive(true);
    ASSERT_TRUE(Window->USBDevice()->KSM());
    ASSERT_TRUE(Action("ActionKSMDisconnect")->isEnabled());

    Window->UpdateDeviceActions(false, false);
    EXPECT_FALSE(Window->USBDevice()->KSM());
    EXPECT_FALSE(p.RAKT.Active);
    for (const char* name : {"ActionKSMDisconnect", "ActionKSMBackup", "ActionKSMReset", "ActionKSMCnfg",
                             "ActionKSMConnect", "ActionKSMScanner", "ActionRAKTremove"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Action(name)->isEnabled());
    }
}

// The service tool attached without a session: the terminal sends nothing (a request would reach the
// tool's own module) and shows no node address; a session gives Send back, the tool's leave the
// normal form.
TEST_F(DeviceGoneTest, TheServiceToolFormOfTheTerminalSendsOnlyInASession) {
    Window->UpdateDeviceActions(true, false);
    TTerminalPane* pane = TMainTerminal::Of(Window.get())->Pane();
    ASSERT_NE(pane, nullptr);
    // Where the packet fields sit in the send group, and the colour of the active macro tab.
    struct TForm {
        int NAdr, PNum;
        QColor Tab;
    };
    const auto form = [&] {
        QApplication::processEvents();
        auto* group = pane->findChild<QWidget*>(QStringLiteral("GroupBoxDataSend"));
        const auto x = [&](const char* name) {
            auto* w = pane->findChild<QWidget*>(QString::fromLatin1(name));
            return w->mapTo(group, QPoint(0, 0)).x();
        };
        auto* tabs = pane->findChild<QTabBar*>(QStringLiteral("PageControlMacros"));
        const QRect active = tabs->tabRect(tabs->currentIndex());
        const QImage image = tabs->grab().toImage();
        return TForm{x("EditTermNAdr"), x("EditTermPNum"), image.pixelColor(active.left() + 4, active.top() + 4)};
    };
    // The style shades a tab's fill a little.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
               std::abs(a.blue() - b.blue()) <= 12;
    };
    const QColor sending(0xFF, 0xE4, 0x96), holding(0xD5, 0xDC, 0xE8);
    Terminal().SetTerminalMode(mKROTest);
    const TForm normal = form();
    EXPECT_TRUE(near(normal.Tab, sending)) << normal.Tab.name().toStdString();
    Window->Connection->SetRAKTConnected(true);
    const TForm service = form();
    // Without the node address the packet fields move to the left edge, where it was.
    EXPECT_LT(service.PNum, normal.PNum);
    EXPECT_LE(service.PNum, normal.NAdr + 8);
    EXPECT_TRUE(near(service.Tab, holding)) << service.Tab.name().toStdString();
    TTerminalControl& t = Terminal();
    EXPECT_EQ(CurrentProject->Terminal.Mode, mKROTest);
    EXPECT_FALSE(Window->TerminalFields.SendEnabled);
    EXPECT_FALSE(pane->ButtonTermSend->isEnabled());
    EXPECT_FALSE(t.ModeButtonEnabled[0] || t.ModeButtonEnabled[1]);
    EXPECT_FALSE(t.KSMNodeFields);
    t.CheckTermRepeatClick(true);
    EXPECT_FALSE(t.TimerEnabled);

    Window->Connection->SetKSMActive(true);
    EXPECT_TRUE(Window->TerminalFields.SendEnabled);
    EXPECT_TRUE(pane->ButtonTermSend->isEnabled());
    EXPECT_FALSE(t.KSMNodeFields);
    EXPECT_TRUE(near(form().Tab, sending));

    Window->Connection->SetKSMActive(false);
    EXPECT_FALSE(Window->TerminalFields.SendEnabled);
    Window->Connection->SetRAKTConnected(false);
    EXPECT_TRUE(Window->TerminalFields.SendEnabled);
    EXPECT_TRUE(t.ModeButtonEnabled[0] && t.ModeButtonEnabled[1]);
    EXPECT_TRUE(t.KSMNodeFields);
    const TForm back = form();
    EXPECT_GT(back.PNum, service.PNum);
    EXPECT_TRUE(near(back.Tab, sending));
}

// The terminal's mode buttons show whether the device can take the mode: the hand over one it can,
// the plain arrow over one it cannot; a number other than 1 to 3 changes none.
TEST_F(DeviceGoneTest, TheTerminalModeButtonsShowWhetherTheyCanBeUsed) {
    TTerminalPane* pane = TMainTerminal::Of(Window.get())->Pane();
    ASSERT_NE(pane, nullptr);
    for (int button = 1; button <= 3; ++button) {
        auto* b = pane->findChild<QToolButton*>(QStringLiteral("AdvToolButtonTerm%1").arg(button));
        ASSERT_NE(b, nullptr);
        for (const bool enabled : {false, true}) {
            Window->DeviceManager->SetDeviceButtonEnabled(button, enabled);
            Window->DeviceManager->SetDeviceButtonEnabled(button == 3 ? 4 : 0, !enabled);
            EXPECT_EQ(b->isEnabled(), enabled) << button;
            EXPECT_EQ(b->cursor().shape(), enabled ? Qt::PointingHandCursor : Qt::ArrowCursor) << button;
        }
    }
}

// Show USB Device Info comes back after its window only while the device is still there.
TEST_F(DeviceGoneTest, ADeviceGoneWhileItsInformationIsShownTakesTheCommand) {
    QAction* info = Action("ActionDeviceInfo");
    for (const bool goes : {true, false}) {
        Window->UpdateDeviceActions(true, false);
        ASSERT_TRUE(info->isEnabled());
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (goes)
                Window->UpdateDeviceActions(false, false);
            if (QWidget* w = QApplication::activeModalWidget()) {
                shown = true;
                w->close();
            }
        });
        info->trigger();
        EXPECT_TRUE(shown);
        EXPECT_EQ(info->isEnabled(), !goes) << (goes ? "gone" : "kept");
    }
}

// A stop at a breakpoint ends when RF programming ends or the service tool takes the device, and
// stays while RF programming goes on through the programmer alone.
TEST_F(DeviceGoneTest, RFProgrammingEndedOrTakenByTheServiceToolEndsAStop) {
    TProject& p = *CurrentProject;
    const struct {
        bool Active, Tool, StopEnds;
    } rows[] = {{false, false, true}, {true, true, true}, {false, true, true}, {true, false, false}};
    for (const auto& r : rows) {
        Window->UpdateDeviceActions(true, false);
        p.FDebug = true;
        p.RAKT.Active = r.Tool;
        Window->UpdateRFProgActions(r.Active);
        EXPECT_EQ(p.FDebug, !r.StopEnds) << "active " << r.Active << " tool " << r.Tool;
        p.RAKT.Active = false;
    }
}

// Check Mode stays as it is while a device operation holds the device.
TEST_F(DeviceGoneTest, CheckModeWaitsForARunningOperation) {
    CurrentProject->Terminal.Mode = mTerminal;
    const bool before = CurrentProject->FCheckMode;
    Window->USBDevice()->SetManual(true);
    Action("ActionCheckMode")->trigger();
    Window->USBDevice()->SetManual(false);
    EXPECT_EQ(CurrentProject->FCheckMode, before);
    EXPECT_EQ(Action("ActionCheckMode")->isChecked(), before);
    Action("ActionCheckMode")->trigger();
    EXPECT_NE(CurrentProject->FCheckMode, before);
}

// Save Project, Close Project and the tree's Properties ... wait for a running device operation: the
// project stays open and its file unwritten; once the operation ends they act.
TEST_F(DeviceGoneTest, ProjectFileCommandsWaitForARunningOperation) {
    const QString file = CurrentProject->FFileName;
    CurrentProject->Modifi();
    const QDateTime written = QFileInfo(file).lastModified();
    QTest::qWait(20);
    Window->USBDevice()->SetManual(true);
    Action("ActionProjectSave")->trigger();
    Action("ActionProjectClose")->trigger();
    Window->USBDevice()->SetManual(false);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
    EXPECT_FALSE(CurrentProject->FName.isEmpty());
    EXPECT_TRUE(CurrentProject->FModifi);
    Action("ActionProjectSave")->trigger();
    EXPECT_NE(QFileInfo(file).lastModified(), written);

    // The tree popup's Properties ... of the project waits too, then opens the " File" page.
    QTabWidget* documents = Window->Docks->WinDocument;
    Window->Pages->Properties->ProjectPropertiesPager->setCurrentIndex(2);
    documents->setCurrentIndex(0);
    const auto popupProperties = [&] {
        std::unique_ptr<QMenu> menu(
            Window->ProjectTree->CreatePopup(Window->ProjectTree->Model.Top(TProjectTree::ProjectNode)));
        for (QAction* a : menu->actions())
            if (a->text() == "Properties ...")
                a->trigger();
    };
    Window->USBDevice()->SetManual(true);
    popupProperties();
    Window->USBDevice()->SetManual(false);
    EXPECT_EQ(documents->currentIndex(), 0);
    popupProperties();
    EXPECT_EQ(documents->currentWidget(), Window->Pages->Properties);
    EXPECT_EQ(Window->Pages->Properties->ProjectPropertiesPager->currentIndex(), 0);
    Action("ActionProjectClose")->trigger();
    EXPECT_TRUE(CurrentProject->FName.isEmpty());
}

// The Upload button's drop-down offers the TR configuration as the configuration command allows it,
// whatever the module; its items keep the selection of the upload.
TEST_F(DeviceGoneTest, TheUploadDropDownFollowsTheConfigurationCommand) {
    QMenu* popup = Window->Programming->UploadPopup();
    ASSERT_NE(popup, nullptr);
    QAction* config = popup->findChild<QAction*>("ProgPopupMenu3");
    QAction* flash = popup->findChild<QAction*>("ProgPopupMenu0");
    ASSERT_TRUE(config && flash);
    CurrentProject->ProgMask.Config = true;
    for (const bool enabled : {false, true}) {
        Action("ActionConfiguration")->setEnabled(enabled);
        emit popup->aboutToShow();
        EXPECT_EQ(config->isEnabled(), enabled);
        EXPECT_EQ(config->isChecked(), enabled);
    }
    const bool before = CurrentProject->ProgMask.HEX.Flash;
    flash->setChecked(!before);
    flash->trigger();
    EXPECT_EQ(CurrentProject->ProgMask.HEX.Flash, before);
    flash->trigger();
    EXPECT_EQ(CurrentProject->ProgMask.HEX.Flash, !before);
}

// RF programming on a module whose OS has no external EEPROM drops it from the compressed image too.
TEST_F(DeviceGoneTest, RFProgrammingDropsTheCompressedExternalEeprom) {
    CurrentProject->FModuleOS = 4;
    CurrentProject->ProgMask.ZHEX.EEEPROM = true;
    CurrentProject->ProgMask.HEX.EEEPROM = true;
    Window->UpdateRFProgActions(true);
    EXPECT_FALSE(CurrentProject->ProgMask.HEX.EEEPROM);
    EXPECT_FALSE(CurrentProject->ProgMask.ZHEX.EEEPROM);
}

// Edit > Copy on a watch grid puts the selected row on the clipboard as one line.
TEST_F(DeviceGoneTest, EditCopyOnAWatchGridCopiesItsRow) {
    TWatchWindow* watch = Window->Debugger->WatchWindow();
    ASSERT_GT(watch->ComboBoxOS->count(), 0);
    watch->ComboBoxOS->setCurrentIndex(0);
    watch->AddButtons[1]->click();
    const int view = watch->ViewShown();
    const auto& rows = Window->Debugger->Debugger().Watches.Grids[size_t(view)].Rows;
    ASSERT_FALSE(rows.empty());
    auto& cells = const_cast<std::array<QString, 8>&>(rows[0].Cells);
    cells[2] = QStringLiteral("<B>12</B>");
    watch->SelectGridRow(view, 0);
    watch->Grids[size_t(view)]->setFocus();
    SetupIDE.ClipBoardSeparator = ';';
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Action("ActionPopupCopy")->setEnabled(true);
    Action("ActionPopupCopy")->trigger();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(cells[0] + ';')) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral(";12;"))) << copied.toStdString();
    EXPECT_FALSE(copied.contains('\n'));

    // A value that was not found copies nothing.
    cells[2] = QStringLiteral("not found");
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Action("ActionPopupCopy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

// A typed letter changes no pick-only list of the program (a list of the window, the desktop box);
// an editable box still takes it.
TEST_F(DeviceGoneTest, PickOnlyListsTakeNoTyping) {
    auto* list = new QComboBox(Window.get());
    list->addItems({"One", "Two", "Three"});
    auto* editable = new QComboBox(Window.get());
    editable->setEditable(true);
    QComboBox* desktop = Window->DesktopMenu->ComboBoxLayout;
    ASSERT_GT(desktop->count(), 2);
    const int current = Window->Desktop.Current;
    for (QComboBox* box : {list, desktop, editable})
        for (const Qt::Key key : {Qt::Key_T, Qt::Key_D, Qt::Key_N}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QKeySequence(key).toString().toLower());
            QApplication::sendEvent(box, &press);
        }
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(Window->Desktop.Current, current);
    EXPECT_EQ(desktop->currentIndex(), current);
    EXPECT_EQ(editable->currentText(), QStringLiteral("tdn"));
}

// Without a project the Documents window shows its Home page, even after Close All hid it.
TEST_F(DeviceGoneTest, NoProjectShowsTheDocumentsWindow) {
    Window->Docks->WinDocument->hide();
    Window->SetProjectOpened(false);
    EXPECT_TRUE(Window->Docks->WinDocument->isVisible());
    EXPECT_EQ(Window->Docks->WinDocument->currentWidget(), static_cast<QWidget*>(Window->Docks->Home));
}

// The first four desktops of the Desktop menu have Shift+F2 to Shift+F5; Restore Windows waits for a
// running device operation.
TEST_F(DeviceGoneTest, DesktopKeysAndRestoreWindows) {
    Window->Desktop.Names = QStringList{"<none>", "A", "B", "C", "D", "E"};
    Window->DesktopMenu->Refill();
    QMenu* menu = Window->Actions->Menu(QStringLiteral("MDesktop"));
    QStringList keys;
    for (const char* name : {"A", "B", "C", "D", "E"})
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String(name))
                keys << a->shortcut().toString();
    EXPECT_EQ(keys, QStringList({"Shift+F2", "Shift+F3", "Shift+F4", "Shift+F5", ""}));

    // Shift+F5 is also the project tree's Upload: the fourth desktop takes the key while it
    // exists, and Upload has it back once there is no fourth desktop.
    QAction* upload = Action("ActionProjectPopupUploadHEX");
    upload->setEnabled(true);
    int uploads = 0;
    QObject::connect(upload, &QAction::triggered, [&uploads] { ++uploads; });
    QTest::keyClick(Window.get(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(Window->Desktop.Current, 4);
    EXPECT_EQ(uploads, 0);
    Window->Desktop.Names = QStringList{"<none>", "A", "B", "C"};
    Window->DesktopMenu->Refill();
    EXPECT_EQ(upload->shortcut(), QKeySequence("Shift+F5"));
    QTest::keyClick(Window.get(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(uploads, 1);
    upload->setEnabled(false);

    Window->DesktopMenu->SelectEntry(2);
    CurrentProject->FDebug = false;
    CurrentProject->FLastEditLayout = 0;
    Window->USBDevice()->SetManual(true);
    Action("ActionRestoreDesktop")->trigger();
    Window->USBDevice()->SetManual(false);
    EXPECT_EQ(CurrentProject->FLastEditLayout, 0);
    Action("ActionRestoreDesktop")->trigger();
    EXPECT_EQ(CurrentProject->FLastEditLayout, 2);
}

// The window's commands keep their keys while the source editor has the focus: Ctrl+U uploads and
// does not turn the selection to lower case; the editor's clipboard keys stay its own.
TEST_F(DeviceGoneTest, WindowKeysWinOverTheEditor) {
    auto* editor = new TSourceEditor(Window->Docks->WinDocument);
    editor->setText(QStringLiteral("ABC"));
    editor->show();
    editor->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), editor);
    int uploads = 0;
    QAction* upload = Action("ActionUpload");
    QObject::connect(upload, &QAction::triggered, [&uploads] { ++uploads; });
    editor->selectAll();
    for (const bool enabled : {true, false}) {
        upload->setEnabled(enabled);
        QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
    }
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(editor->text(), QStringLiteral("ABC"));
    // Ctrl+C still copies the editor's selection.
    QApplication::clipboard()->clear();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ABC"));
}

// An opener that cannot open the address (no browser) is reported as a missing opener is.
TEST(DesktopOpener, AFailingOpenerIsReported) {
    TTempDataDir data;
    const QString script = data.File(QStringLiteral("opener.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 3\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TMessageRecorder messages{1};
    TDesktopOpener opener;
    opener.Program = script;
    opener.Open(QUrl(QStringLiteral("https://www.orva-ide.example/")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.Messages.empty(); }, 10000));
    EXPECT_EQ(messages.Messages.front().Text,
              QStringLiteral("Cannot open https://www.orva-ide.example/: the desktop has no program to open it."));

    messages.Messages.clear();
    opener.Program.clear();
    opener.Open(QUrl(QStringLiteral("https://www.orva-ide.example/")));
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_TRUE(messages.Messages.front().Text.contains("xdg-open"));
}

// Create Desktop Shortcut without a desktop folder says so.
TEST_F(DeviceGoneTest, ADesktopShortcutWithoutADesktopFolderIsReported) {
    Messages.Messages.clear();
    EXPECT_FALSE(Window->Pages->ActionProjectShortcutExecute(Data.File(QStringLiteral("no-desktop"))));
    ASSERT_EQ(Messages.Messages.size(), 1u);
    EXPECT_TRUE(Messages.Messages.front().Text.startsWith("Cannot create the desktop shortcut."));
}

// The MID scan of the service-mode page with a service tool on the simulated programmer bus and
// modules in its reach, used as a user uses it: Scan MID, the log and the list, their menus, the MID
// entry and Connect from the list.
#include "common/namedlookup.h"
#include "device/myusbdevice.h"
#include "ide/shell/editavailability.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/contexthelp.h"
#include "ide/shell/ui/editcommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/midscanlink.h"
#include "ide/shell/ui/servicemodelink.h"
#include "ide/shell/ui/servicetoollink.h"
#include "logs/outputlogs.h"
#include "filedialoganswer.h"
#include "mainwindowfixture.h"
#include "network/meshkro.h"
#include "network/midscanlist.h"
#include "network/ui/formorvnetinfo.h"
#include "sim/simbus.h"
#include "sim/simservicetool.h"
#include "state/project.h"
#include "testpaths.h"
#include "tools/servicetool/midscan.h"
#include "tools/servicetool/ui/ksmpage.h"
#include "tools/servicetool/ui/ksmscanpanel.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray ToolIdentification(uint8_t mode, uint8_t version) {
    QByteArray id = QByteArray::fromHex("81023a5c4224b808");
    id.append(char(0x00)).append(char(mode)).append(char(version));
    id.append(QByteArray::fromHex("161405"));
    id.append(QByteArray(32 - id.size(), '\0'));
    return id;
}

class MIDScanWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestSettings(Data, "WarningConnectRF=0\r\n");
        QFile::copy(TestDataPath("project/roundtrip.orvaprj"), Data.File("demo.orvaprj"));
        Bus.InstallAsFactory();
        Programmer = &Bus.AddProgrammer();
        Tool = std::make_unique<SimServiceTool>(Programmer->Module());
        Tool->ScanModules = {
            {0x8100A1B2}, {Tool->MID, 0x42}, {0x8100A1B2}, {0x8100C3D4, 0x41, 0x24, 0x0800, false}};
        Tool->ScanIntervalMs = 15;
        Previous = SetUnknownNameHandler(
            [this](const QString& kind, const QString& name) { Unknown << kind + u' ' + name; });
        Window = std::make_unique<TFormMain>(QStringList{});
        Window->show();
        Activate();
        ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
        CurrentProject->RFProgrammer.Band = 0;
        Messages.Messages.clear();
    }
    void TearDown() override {
        Window.reset();
        SetUnknownNameHandler(Previous);
        EXPECT_TRUE(Unknown.isEmpty()) << Unknown.join(u'\n').toStdString();
    }
    void ConnectTool() {
        Programmer->Module().SetIdentification(ToolIdentification(2, 20));
        TmyUSBDevice* device = Window->USBDevice();
        const SimProgrammer::Identity id = Programmer->GetIdentity();
        device->SetDevice(TThreadDevice{Programmer->Key(), id.DType, id.Version, false});
        ASSERT_EQ(device->ReOpen(), USB_OK);
        Window->UpdateDeviceActions(true, false);
        Programmer->Module().SetMode(SimModule::Mode::Programming);
        TProject& p = *CurrentProject;
        p.RAKT.Active = true;
        p.RAKT.Version = 20;
        p.RAKT.Mode = 2;
        p.RAKT.KSM.Version = 20;
        p.RAKT.KSM.SelectHiPacket = true;
        Window->Connection->SetRAKTConnected(true);
    }
    bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // The scan serves the window while it runs: `during` runs inside it; Scan MID returns when the
    // scan has ended.
    void Scan(int announcements, const std::function<void()>& during) {
        Tool->ScanCount = announcements;
        // Polled without blocking: the scan's own waits must go on meanwhile.
        QTimer poll;
        QElapsedTimer t;
        t.start();
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const bool enough = Log().size() >= size_t(announcements);
            if (!enough && t.elapsed() < 10000)
                return;
            poll.stop();
            EXPECT_TRUE(enough) << "scan requests " << Tool->ScanRequests() << ", rows " << Log().size();
            during();
        });
        poll.start();
        QToolButton* scan = Button("ButtonActionKSMScanner");
        ASSERT_TRUE(scan->isVisible() && scan->isEnabled());
        QTest::mouseClick(scan, Qt::LeftButton);
        poll.stop();
    }
    void PressStop() {
        ASSERT_TRUE(FormORVNETinfo);
        EXPECT_EQ(FormORVNETinfo->ButtonAbort->text(), "Stop");
        QTest::mouseClick(FormORVNETinfo->ButtonAbort, Qt::LeftButton);
    }
    const std::vector<TLogKSMData>& Log() const { return CurrentProject->RAKT.KSM.LogData; }
    QAction* Action(const char* name) { return Window->Actions->Action(QString::fromLatin1(name)); }
    TKSMPage& Page() { return *Window->ServiceTool->KSM->Page; }
    TKSMScanPanel& Panel() { return *Window->ServiceTool->KSM->Scan->Panel; }
    TMIDScanList& List() { return *Window->MIDScanTree; }
    QToolButton* Button(const char* name) {
        return Page().findChild<QToolButton*>(QString::fromLatin1(name));
    }
    // The log menu as it opens on the view (its commands enabled by the rules).
    TEditActions MenuOn(QTableView* view) {
        Activate();
        Window->Edit->PrepareLogPopup(view);
        return Window->Edit->State;
    }
    QStringList Texts() const {
        QStringList t;
        for (const TMessageRequest& r : Messages.Messages)
            t << r.Text;
        return t;
    }
    QStringList History() {
        QStringList items;
        for (int i = 0; i < Page().EditMID->count(); ++i)
            items << Page().EditMID->itemText(i);
        return items;
    }
    // The commands act on the focused view of the active window (the scan's dialog may be active).
    void Activate() {
        Window->activateWindow();
        EXPECT_TRUE(WaitFor([this] { return QApplication::activeWindow() == Window.get(); }, 60000));
    }
    void SelectList(int row) {
        Activate();
        Panel().MIDScanTree->setFocus();
        Panel().SelectListRow(row);
    }

    TTempDataDir Data;
    TMessageRecorder Messages{1};
    SimBus Bus;
    SimProgrammer* Programmer = nullptr;
    std::unique_ptr<SimServiceTool> Tool;
    std::unique_ptr<TFormMain> Window;
    TUnknownNameHandler Previous;
    QStringList Unknown;
};

TEST_F(MIDScanWindow, ScanFillsTheLogAndTheListUntilStop) {
    Action("ActionShowKSM")->trigger();
    ASSERT_TRUE(Button("ButtonActionKSMScanner"));
    EXPECT_FALSE(Action("ActionKSMScanner")->isEnabled()); // no tool yet
    ConnectTool();
    ASSERT_TRUE(Action("ActionKSMScanner")->isEnabled());
    Scan(8, [this] {
        // While the scan runs: its progress dialog with Stop, the command off.
        ASSERT_TRUE(FormORVNETinfo);
        EXPECT_TRUE(FormORVNETinfo->isVisible());
        EXPECT_EQ(FormORVNETinfo->windowTitle(), "KRO Scanning");
        EXPECT_FALSE(Action("ActionKSMScanner")->isEnabled());
        PressStop();
    });
    EXPECT_FALSE(Window->ServiceTool->KSM->Scan->Scan().Running());
    EXPECT_TRUE(Action("ActionKSMScanner")->isEnabled());
    EXPECT_FALSE(Window->USBDevice()->Manual());
    EXPECT_TRUE(Panel().Expanded());
    const int rows = int(Log().size());
    ASSERT_GE(rows, 8);
    EXPECT_EQ(Panel().MIDScanLog->model()->rowCount(), rows);
    // Announcements 1, 3, 5, 7 of one module; the broken one counts as unknown.
    ASSERT_EQ(List().Count(), 3);
    EXPECT_EQ(List().MID(0), "8100A1B2");
    EXPECT_EQ(List().Sightings(0), (rows + 1) / 2);
    EXPECT_EQ(List().MID(1), QString::asprintf("%08X", Tool->MID));
    EXPECT_EQ(List().MID(2), "unknown ");
    const QAbstractItemModel* log = Panel().MIDScanLog->model();
    EXPECT_EQ(log->index(0, 3).data().toString(), "<html><P align=\"center\">8100A1B2");
    EXPECT_EQ(log->index(0, 0).data().toString(),
              "<html><FONT color=\"#293955\"><B><P align=\"right\">     1 </B></FONT>");
    EXPECT_EQ(log->index(0, 2).data().toString(), "N/A");
    EXPECT_EQ(log->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("\u0394Time"));

    // Copy of the list: its MIDs, also while a scan holds the device.
    SelectList(0);
    EXPECT_EQ(MenuOn(Panel().MIDScanTree).CopyCaption, "Copy MID");
    Window->USBDevice()->SetManual(true);
    Action("ActionPopupCopy")->trigger();
    Window->USBDevice()->SetManual(false);
    EXPECT_EQ(QApplication::clipboard()->text().trimmed(), "8100A1B2");

    // Selecting a list row selects every log row of its module, and the other way round.
    SelectList(1);
    const QModelIndexList selected = Panel().MIDScanLog->selectionModel()->selectedRows();
    EXPECT_EQ(selected.size(), List().Sightings(1));
    for (const QModelIndex& i : selected)
        EXPECT_EQ(Log()[size_t(i.row())].ModuleInfo.ID, List().MID(1));
    Activate();
    Panel().MIDScanLog->setFocus();
    Panel().MIDScanLog->selectRow(3);
    const QModelIndexList listSelected = Panel().MIDScanTree->selectionModel()->selectedRows();
    ASSERT_EQ(listSelected.size(), 1);
    EXPECT_EQ(listSelected.first().row(), 2); // announcement 4 is the unknown module
    // The list's item selected so becomes Connect's target, not the row clicked before.
    EXPECT_EQ(Panel().FMIDListIndex, 2);
    Panel().MIDScanTree->setFocus();
    EXPECT_FALSE(MenuOn(Panel().MIDScanTree).Connect.Enabled);
    Panel().MIDScanLog->setFocus();
    Panel().MIDScanLog->selectRow(0);
    EXPECT_EQ(Panel().FMIDListIndex, 0);

    // The list's menu: Clear Count and Restore Count on the selected row, Connect not for an
    // unknown module.
    SelectList(0);
    TEditActions menu = MenuOn(Panel().MIDScanTree);
    EXPECT_TRUE(menu.ClearCount.Visible && menu.ClearCount.Enabled);
    EXPECT_EQ(menu.CopyCaption, "Copy MID");
    const int second = List().Sightings(1);
    Action("ActionPopupClearCount")->trigger();
    EXPECT_EQ(List().Row(0).Count, "<html><P align=\"center\"><FONT color=\"#999999\">0");
    EXPECT_EQ(List().Sightings(1), second); // only the selected row
    Action("ActionPopupRestoreCount")->trigger();
    EXPECT_EQ(List().Row(0).Count,
              QStringLiteral("<html><P align=\"center\"><FONT color=\"#000000\">%1").arg((rows + 1) / 2));
    SelectList(2);
    EXPECT_FALSE(MenuOn(Panel().MIDScanTree).Connect.Enabled);
    // The header menu clears and restores every count.
    Panel().MIDPopupMenuPopup();
    for (QAction* a : Panel().MIDPopupMenu->actions())
        EXPECT_TRUE(a->isEnabled());
    Panel().ClearCountAll();
    for (int r = 0; r < List().Count(); ++r)
        EXPECT_EQ(List().Sightings(r), 0);
    Panel().RestoreCountAll();
    EXPECT_EQ(List().Sightings(0), (rows + 1) / 2);

    // Save as writes the list and the log under the same title.
    for (QTableView* view : {static_cast<QTableView*>(Panel().MIDScanTree),
                             static_cast<QTableView*>(Panel().MIDScanLog)}) {
        const QString file = Data.File(view->objectName() + ".txt");
        QTimer dialogs;
        QObject::connect(&dialogs, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                AnswerFileDialog(dialog, file);
        });
        dialogs.start(20);
        ASSERT_TRUE(MenuOn(view).SaveAs.Enabled);
        Action("ActionPopupSave")->trigger();
        dialogs.stop();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << view->objectName().toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.startsWith("Log: MID scan")) << text.left(200).toStdString();
    }

    // Select All and Clear of the scan's views serve also while a scan holds the device.
    Window->USBDevice()->SetManual(true);
    Panel().MIDScanLog->clearSelection();
    ASSERT_TRUE(MenuOn(Panel().MIDScanLog).SelectAll.Enabled);
    Action("ActionPopupSelectAll")->trigger();
    EXPECT_EQ(Panel().MIDScanLog->selectionModel()->selectedRows().size(), rows);
    ASSERT_TRUE(MenuOn(Panel().MIDScanLog).Clear.Enabled);
    Action("ActionPopupClear")->trigger();
    EXPECT_EQ(Panel().MIDScanLog->model()->rowCount(), 0);
    Window->USBDevice()->SetManual(false);

    // Clear Table of the log: counts show a black 0, the list stays; the list's own Clear Table.
    QTest::mouseClick(Panel().ToolButtonClearLogMID, Qt::LeftButton);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Panel().MIDScanLog->model()->rowCount(), 0);
    EXPECT_EQ(CurrentProject->RAKT.KSM.TimeCount, 0);
    ASSERT_EQ(List().Count(), 3);
    EXPECT_EQ(List().Row(0).Count, "<html><P align=\"center\"><FONT color=\"#000000\">0");
    QTest::mouseClick(Panel().ToolButtonClearMIDlist, Qt::LeftButton);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(Panel().FMIDListIndex, -1);
}

// The MID entry and its history: values left in the entry and MIDs copied from the list go first in
// the list, which holds 20 entries and is saved with the project.
// The first header section of the log and of the list counts the rows ("Lines: "); a click with
// the help cursor on either view opens its own help topic.
TEST_F(MIDScanWindow, TheViewsCountTheirLinesAndCarryTheirHelpTopics) {
    Action("ActionShowKSM")->trigger();
    ConnectTool();
    Scan(6, [this] { PressStop(); });
    const int rows = int(Log().size());
    struct Case {
        QTableView* View;
        int Lines;
        int Topic;
    } cases[] = {{Panel().MIDScanLog, rows, 266}, {Panel().MIDScanTree, List().Count(), 267}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.View->objectName().toStdString());
        QHeaderView* header = c.View->horizontalHeader();
        const QPoint first(header->sectionViewportPosition(0) + 5, header->height() / 2);
        QHelpEvent hint(QEvent::ToolTip, first, header->viewport()->mapToGlobal(first));
        QApplication::sendEvent(header->viewport(), &hint);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Lines: %1").arg(c.Lines));
        EXPECT_TRUE(Panel().HeaderHint(c.View, 1).isEmpty());
        const QPoint row = c.View->visualRect(c.View->model()->index(0, 1)).center();
        EXPECT_EQ(TContextHelp::PickedTopic(c.View->viewport(), c.View->viewport()->mapToGlobal(row)),
                  c.Topic);
    }
}

TEST_F(MIDScanWindow, MIDEntryAndItsHistory) {
    Action("ActionShowKSM")->trigger();
    Activate();
    QComboBox* entry = Page().EditMID;
    entry->setFocus();
    entry->setEditText("a");
    Page().AuthorizationGroupBox->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(entry->currentText(), "0000000A");
    EXPECT_EQ(Window->USBDevice()->FKSM.MID, 0xAu);
    ASSERT_GE(History().size(), 2);
    EXPECT_EQ(History()[1], "0000000A");
    EXPECT_TRUE(CurrentProject->FModifi);
    // Zero falls back to the first available module.
    entry->setFocus();
    entry->setEditText("0");
    Page().AuthorizationGroupBox->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(entry->currentText(), "First available");
    EXPECT_EQ(Window->USBDevice()->FKSM.MID, 0u);
    // Typed keys: hexadecimal digits only, at most 8 of them; "First available" is not edited into
    // something else.
    struct Typed {
        const char* Keys;
        const char* Shown;
    } typed[] = {{"123456789", "12345678"}, {"8g1 0-2x4A.", "81024A"}, {"ab", "ab"}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.Keys);
        entry->setFocus();
        entry->setEditText(QString());
        QTest::keyClicks(entry->lineEdit(), QString::fromLatin1(t.Keys));
        EXPECT_EQ(entry->currentText(), QString::fromLatin1(t.Shown));
    }
    entry->setEditText("First available");
    entry->lineEdit()->end(false);
    QTest::keyClick(entry->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(entry->currentText(), "First available");
    entry->lineEdit()->selectAll();
    QTest::keyClick(entry->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(entry->currentText(), "");
    Page().AuthorizationGroupBox->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(entry->currentText(), "First available");
    // Escape shows the session's MID again.
    Window->USBDevice()->FKSM.MID = 0x81024A87;
    entry->setFocus();
    entry->setEditText("1234");
    QTest::keyClick(entry, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(entry->currentText(), "81024A87");

    // 25 modules copied from the list: "First available" and the 19 copied last.
    for (int i = 0; i < 25; ++i)
        TFormORVNETinfo::AddScannedMID(QString::asprintf("810000%02X", i), false);
    TFormORVNETinfo::AddScannedMID("unknown ", false);
    Panel().MIDScanTree->selectAll();
    EXPECT_TRUE(MenuOn(Panel().MIDScanTree).CopyToHistory.Enabled);
    Action("ActionPopupCopyToHistory")->trigger();
    const QStringList history = History();
    ASSERT_EQ(history.size(), 20);
    EXPECT_EQ(history[0], "First available");
    EXPECT_EQ(history[1], "81000018");
    EXPECT_EQ(history[19], "81000006");
    EXPECT_FALSE(history.contains("unknown "));
    EXPECT_EQ(CurrentProject->Histories.MID, history.mid(1));

    // The history goes with the project.
    ASSERT_TRUE(CurrentProject->SaveFilePrj(CurrentProject->FFileName, true, false));
    ASSERT_TRUE(Window->OpenProject(Data.File("demo.orvaprj")));
    EXPECT_EQ(History(), history);
    // Clear History empties the project's list too.
    Activate();
    Page().EditMID->setFocus();
    Action("ActionPopupClearHistory")->trigger();
    EXPECT_EQ(History(), QStringList{"First available"});
    EXPECT_TRUE(CurrentProject->Histories.MID.isEmpty());
}

// Connect from the list while the scan runs: the scan ends, the module's session starts and its row
// shows it connected.
TEST_F(MIDScanWindow, ConnectFromTheListEndsTheScan) {
    Action("ActionShowKSM")->trigger();
    ConnectTool();
    Scan(4, [this] {
        SelectList(1);
        EXPECT_EQ(Panel().FMIDListIndex, 1);
        ASSERT_TRUE(MenuOn(Panel().MIDScanTree).Connect.Enabled);
        Action("PopupKSMConnect")->trigger();
    });
    ASSERT_TRUE(WaitFor([this] { return Window->USBDevice()->KSM(); }))
        << Texts().join(u'\n').toStdString() << "\n"
        << OutputLogs().LogOut.Lines().join(u'\n').toStdString() << "\nrequests " << [this] {
               QStringList r;
               for (const QByteArray& q : Tool->Requests())
                   r << q.toHex();
               return r.join(',').toStdString();
           }();
    EXPECT_FALSE(Window->ServiceTool->KSM->Scan->Scan().Running());
    EXPECT_EQ(Page().EditMID->currentText(), QString::asprintf("%08X", Tool->MID));
    EXPECT_EQ(Window->USBDevice()->FKSM.MID, Tool->MID);
    EXPECT_EQ(Tool->ScanRequests(), 1);
    EXPECT_FALSE(Tool->Scanning());
    EXPECT_TRUE(
        List().Row(1).MID.endsWith("<FONT color=\"#CC0099\">" + QString::asprintf("%08X", Tool->MID)));
    EXPECT_TRUE(Log().back().Connect);
    EXPECT_FALSE(Action("ActionKSMScanner")->isEnabled()); // not while the session runs
}

// The filled MID scan panel under a real X server: this test runs itself again there and saves
// build/screenshots/ksm_midscan.png.
TEST_F(MIDScanWindow, ScreenshotOfTheFilledLists) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/screenshots/");
    const QString shot = folder + "ksm_midscan.png";
    if (qEnvironmentVariableIsSet("ORVA_MIDSCAN_SCREENSHOT_CHILD")) {
        QDir().mkpath(folder);
        Window->resize(1300, 1000);
        Action("ActionShowKSM")->trigger();
        ConnectTool();
        Tool->ScanModules.push_back({0x81004711, 0x43});
        Scan(14, [this] { PressStop(); });
        SelectList(1);
        Action("ActionPopupClearCount")->trigger();
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QThread::msleep(30);
        }
        QDockWidget* dock = Window->findChild<QDockWidget*>(QStringLiteral("WinRAKT"));
        ASSERT_TRUE(dock->grab().save(shot));
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QFile::remove(shot);
    const TXvfbRun child = x.RunTest("ORVA_MIDSCAN_SCREENSHOT_CHILD",
                                     QStringLiteral("MIDScanWindow.ScreenshotOfTheFilledLists"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace

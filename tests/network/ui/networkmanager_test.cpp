#include "../meshfixture.h"

#include "common/ui/pageplace.h"
#include "logs/outputlogs.h"
#include "logs/terminalfields.h"
#include "network/addresslist.h"
#include "network/coordinatorcheck.h"
#include "network/kroversion.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/networksettings.h"
#include "network/networktable.h"
#include "network/ui/coordinatoraddressedit.h"
#include "network/ui/formorvnetinfo.h"
#include "network/ui/networkcontrolpage.h"
#include "network/ui/networkmanager.h"
#include "network/ui/networkmapview.h"
#include "network/ui/nodemenu.h"
#include "sim/simmeshupload.h"
#include "support/ui/clipcheck.h"
#include "testpaths.h"
#include "xvfb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

namespace {

class NetworkManagerTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        SetDefaultMapSettings(CurrentProject->ORVNETMap);
        CurrentProject->FName = QStringLiteral("Demo");
        Window = std::make_unique<TNetworkManager>();
        Window->resize(1000, 640);
        SetNetworkHost(Window.get());
        Window->ProjectChanged();
    }
    void TearDown() override {
        SetNetworkHost(nullptr);
        Window.reset();
        MeshFixture::TearDown();
    }
    // The network as the map update reads it: check, then load with the progress dialog.
    bool LoadNetwork() {
        TNetworkOperation op;
        op.FocusPager = true;
        return RunNetworkOperation(op, [] {
            LoadNetworkData(true, false);
            MeshKRO.Loaded = true;
            NetworkHost().FillTable();
            ShowNetworkStatistics(false);
            NetworkHost().UpdateNetworkActions(true);
        });
    }
    bool Enabled(const char* name) const { return Window->Action(QString::fromLatin1(name))->isEnabled(); }

    std::unique_ptr<TNetworkManager> Window;
};

TEST_F(NetworkManagerTest, ShowsALoadedNetworkInTheTableAndStatistics) {
    BuildMesh(239);
    Window->show();
    ASSERT_TRUE(LoadNetwork());
    EXPECT_EQ(FormORVNETinfo, nullptr);             // the loading closed its dialog
    EXPECT_EQ(Window->TableModel->rowCount(), 242); // coordinator and 239 nodes
    EXPECT_EQ(Window->EditNodes->text(), "239");
    EXPECT_EQ(Window->EditDiscoveredNodes->text(), "239");
    EXPECT_EQ(Window->NetworkManagerPager->currentIndex(), 1); // the operation brought the map forward
    Window->NetworkManagerPager->setCurrentIndex(0);
    // The map commands follow the page: on the Control page only the file commands and Export.
    EXPECT_TRUE(Enabled("ActionNetworkSaveAsMap"));
    EXPECT_FALSE(Enabled("ActionNetworkSaveMap")); // the label reads "none"
    EXPECT_FALSE(Enabled("ActionNetworkFit"));
    Window->NetworkManagerPager->setCurrentIndex(1);
    EXPECT_TRUE(Enabled("ActionNetworkFit"));
    EXPECT_TRUE(Enabled("ActionNetworkScreenShot"));
    EXPECT_EQ(Window->Action("ActionNetworkExport")->toolTip(), "Export Map");
    Window->NetworkManagerPager->setCurrentIndex(2);
    EXPECT_EQ(Window->Action("ActionNetworkExport")->toolTip(), "Export Table");
    EXPECT_FALSE(Enabled("ActionNetworkImport"));

    const QString shots = QStringLiteral(ORVA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(shots);
    EXPECT_TRUE(Window->grab().save(shots + "/networkmanager_offscreen.png"));

    Window->ActionNetworkClearExecute();
    EXPECT_FALSE(MeshKRO.Loaded);
    EXPECT_EQ(Window->TableModel->rowCount(), 2);
    EXPECT_EQ(Window->EditNodes->text(), "");
}

TEST_F(NetworkManagerTest, UpdateCommandLoadsTheNetworkWhileAConnectionIsUp) {
    Window->MakeMapTop(); // the statistics rows, as showing the Map View page makes them
    BuildMesh(10);
    Window->UpdateNetworkActions(true);
    EXPECT_FALSE(Enabled("ActionNetworkUpdate"));
    Window->OnConnectionUp = [] { return true; };
    Window->UpdateNetworkActions(true);
    ASSERT_TRUE(Enabled("ActionNetworkUpdate"));
    EXPECT_EQ(Window->Action("ActionNetworkUpdate")->text(), "ORVNET Network Map Update");
    EXPECT_EQ(Window->Action("ActionNetworkUpdate")->toolTip(), "Update Data");
    EXPECT_TRUE(Window->ControlPage->ButtonDiscovery->isEnabled());
    Window->Action("ActionNetworkUpdate")->trigger();
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(Window->TableModel->rowCount(), 13);
    EXPECT_EQ(Window->EditNodes->text(), "10");
    EXPECT_EQ(FormORVNETinfo, nullptr);
    EXPECT_TRUE(Enabled("ActionNetworkUpdate"));
}

// Fit takes the focus to the manager's pager wherever it was; a zoom hands it on to the map.
TEST_F(NetworkManagerTest, TheMapCommandsTakeTheFocus) {
    BuildMesh(5);
    ASSERT_TRUE(LoadNetwork());
    Window->show();
    QApplication::setActiveWindow(Window.get());
    Window->NetworkManagerPager->setCurrentIndex(1);
    const struct {
        const char* Action;
        QWidget* Focus;
    } cases[] = {{"ActionNetworkFit", Window->NetworkManagerPager},
                 {"ActionNetworkZoomIn", Window->MapView},
                 {"ActionNetworkZoomOut", Window->MapView}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        Window->EditMapNAdr->setEnabled(true);
        Window->EditMapNAdr->setFocus();
        ASSERT_TRUE(Window->EditMapNAdr->Edit->hasFocus());
        Window->Action(c.Action)->trigger();
        EXPECT_TRUE(c.Focus->hasFocus())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("none"));
    }
}

TEST_F(NetworkManagerTest, SwitchToMainNetworkReadsTheCoordinatorAtTheProgrammer) {
    Window->MakeMapTop(); // the statistics rows, as showing the Map View page makes them
    BuildMesh(10);
    Window->EditMapNAdr->setText(QStringLiteral("3")); // a nested network was shown
    Window->Action("ActionPopupSwitchToMain")->trigger();
    EXPECT_EQ(Window->EditMapNAdr->text(), "0");
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(Window->EditNodes->text(), "10");
}

TEST_F(NetworkManagerTest, NodeMenuOffersTheWindowsNodeCommands) {
    BuildMesh(5);
    ASSERT_TRUE(LoadNetwork());
    TNodeMenuContext c;
    c.Address = 3;
    c.KROVersion = 0x0302;
    c.KROVersionID = 2;
    // Without a main window its items (Send Packet) stay out of the popup.
    Window->OnMainAction = [](const QString&) -> QAction* { return nullptr; };
    QMenu menu;
    FillNodeMenu(menu, c, [this](const QString& name) { return Window->NodeMenuAction(name); });
    QStringList names;
    for (QAction* a : menu.actions())
        names << a->objectName();
    for (const char* n :
         {"ActionRemoveBond", "ActionLEDRPulse", "ActionOSRead", "ActionEnumeration", "ActionPopupCopyMID"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
    const std::pair<const char*, const char*> captions[] = {
        {"ActionPopupPrebondEnable", "Enable Prebonding"},
        {"ActionPopupPrebondDisable", "Disable Prebonding"},
        {"ActionClearPrebonded", "Clear flag: Prebonding provided"},
        {"ActionPopupSwitchToNested", "Switch to Nested Network"},
        {"ActionPopupSelectAllNode", "Select All"},
        {"ActionPopupDeselectAllNode", "Unselect All"}};
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(Window->Action(QString::fromLatin1(name))->text(), caption) << name;
}

TEST_F(NetworkManagerTest, PerformMenuShowsAndSetsTheBatchChoice) {
    QMenu* menu = Window->PerformPopupMenu;
    ASSERT_EQ(menu->actions().size(), 9);
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions()[0]->isChecked()); // discovery and polling by default
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    menu->actions()[2]->trigger(); // Enumerate replaces Poll Nodes
    EXPECT_TRUE(CurrentProject->ORVNETMap.UpdateMap.Enumeration);
    EXPECT_FALSE(CurrentProject->ORVNETMap.UpdateMap.OS);
    emit menu->aboutToShow();
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    // The node operations are radio items of one group; the discovery is a check box of its own.
    EXPECT_EQ(menu->actions()[0]->actionGroup(), nullptr);
    for (int i : {1, 2, 4, 5, 6, 8}) {
        ASSERT_NE(menu->actions()[i]->actionGroup(), nullptr) << i;
        EXPECT_EQ(menu->actions()[i]->actionGroup(), menu->actions()[1]->actionGroup());
    }
    // The menu stays open while items are clicked, and a second click takes the choice back.
    menu->popup(QPoint(10, 10));
    ASSERT_TRUE(menu->isVisible());
    const auto click = [menu](int i) {
        const QPoint at = menu->actionGeometry(menu->actions()[i]).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, menu->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(menu, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, menu->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &release);
    };
    click(8);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(CurrentProject->ORVNETMap.UpdateMap.FRCReadTemp);
    EXPECT_FALSE(CurrentProject->ORVNETMap.UpdateMap.Enumeration);
    EXPECT_FALSE(menu->actions()[2]->isChecked());
    click(8);
    EXPECT_FALSE(CurrentProject->ORVNETMap.UpdateMap.FRCReadTemp);
    EXPECT_FALSE(menu->actions()[8]->isChecked());
    click(0);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(CurrentProject->ORVNETMap.UpdateMap.Discovery);
    menu->close();
}

// The button's drop-down opens 5 pixels right of and below its bottom-left corner.
TEST_F(NetworkManagerTest, PerformDropDownOpensBelowTheButton) {
    Window->resize(1600, 640);
    Window->show();
    QApplication::setActiveWindow(Window.get());
    auto* perform = qobject_cast<QToolButton*>(
        Window->ToolBarNetworkManager->widgetForAction(Window->Action("ActionNetworkPerform")));
    ASSERT_TRUE(perform && perform->isVisible());
    QPoint shown;
    QTimer::singleShot(0, Window.get(), [&] {
        shown = Window->PerformPopupMenu->pos();
        Window->PerformPopupMenu->close();
    });
    perform->showMenu();
    EXPECT_EQ(shown, perform->mapToGlobal(QPoint(0, perform->height())) + QPoint(5, 5));
}

TEST_F(NetworkManagerTest, MapFileSaveAsOpenAndSave) {
    BuildMesh(5);
    ASSERT_TRUE(LoadNetwork());
    QTemporaryDir dir;
    QString asked;
    Window->AskSaveFile = [&](const QString&, const QString&, const QString& name, const QString&, int*) {
        asked = name;
        return dir.filePath("net.txt");
    };
    Window->ActionNetworkSaveAsMapExecute();
    EXPECT_TRUE(asked.startsWith("Demo_" + MeshKRO.CoordinatorMID + "_"));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("net.orvamap")));
    EXPECT_EQ(Window->MapFileName->text(), "net");
    EXPECT_EQ(Window->MapFileName->toolTip(), QFileInfo(dir.filePath("net.orvamap")).absoluteFilePath());
    EXPECT_TRUE(Enabled("ActionNetworkSaveMap"));
    EXPECT_EQ(CurrentProject->FMapDir, QFileInfo(dir.path()).absoluteFilePath());

    // A cancelled open changes nothing.
    Window->AskOpenFile = [](const QString&, const QString&, const QString&) { return QString(); };
    Window->ActionNetworkOpenMapExecute();
    EXPECT_EQ(Window->MapFileName->text(), "net");
    EXPECT_TRUE(MeshKRO.Loaded);

    Window->ActionNetworkClearExecute();
    // A nested network's coordinator in the address field: the map opens and the field keeps the
    // network the user chose.
    Window->EditMapNAdr->setEnabled(true);
    Window->EditMapNAdr->setText("5");
    Window->AskOpenFile = [&](const QString&, const QString&, const QString&) {
        return dir.filePath("net.orvamap");
    };
    Window->ActionNetworkOpenMapExecute();
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(Window->EditMapNAdr->text(), "5");
    EXPECT_EQ(Window->TableModel->rowCount(), 8);
    EXPECT_EQ(Window->MapFileName->text(), "net");
    EXPECT_TRUE(Window->EditMapNAdr->isEnabled());
}

TEST_F(NetworkManagerTest, ImportForgetsTheMapFileSoSaveCannotOverwriteIt) {
    BuildMesh(3);
    ASSERT_TRUE(LoadNetwork());
    QTemporaryDir dir;
    Window->AskSaveFile = [&](const QString&, const QString&, const QString&, const QString&, int* index) {
        if (index && *index == 2)
            *index = 5; // network data
        return dir.filePath("net");
    };
    Window->ActionNetworkSaveAsMapExecute();
    ASSERT_EQ(Window->MapFileName->text(), "net");
    Window->NetworkManagerPager->setCurrentIndex(1);
    Window->ActionNetworkExportExecute();
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("net.xml")));
    Window->AskOpenFile = [&](const QString&, const QString&, const QString&) {
        return dir.filePath("net.xml");
    };
    const QByteArray before = [&] {
        QFile f(dir.filePath("net.orvamap"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    Window->ActionNetworkImportExecute();
    EXPECT_TRUE(MeshKRO.Loaded);
    EXPECT_EQ(Window->MapFileName->text(), "none");
    EXPECT_FALSE(Enabled("ActionNetworkSaveMap"));
}

// Every road that brings a network in leaves the ticks and the FRC selection agreeing, so that a
// selective FRC addresses the ticked nodes and the selection field names them: a map file brings its
// own ticks, imported network data and a new read of the network keep the selection of the nodes
// that are still there.
TEST_F(NetworkManagerTest, TheTicksAndTheFRCSelectionAgreeAfterEveryRoadThatBringsANetwork) {
    BuildMesh(10);
    ASSERT_TRUE(LoadNetwork());
    CurrentProject->ORVNETMap.SelectFRC = true;
    Window->ProjectChanged();
    Window->NetworkManagerPager->setCurrentWidget(Window->NetworkManagerPageMap);
    Window->show();
    QApplication::processEvents();
    ASSERT_TRUE(Window->MapTopMade());
    QTemporaryDir dir;
    Window->AskSaveFile = [&](const QString&, const QString&, const QString&, const QString&, int* index) {
        if (index && *index == 2)
            *index = 5; // network data
        return dir.filePath("net");
    };
    QString opened;
    Window->AskOpenFile = [&](const QString&, const QString&, const QString&) {
        return dir.filePath(opened);
    };
    Window->EditFRCSelectInterval->setEditText("1, 5, 8");
    ASSERT_EQ(MeshKRO.Selected, QList<uint16_t>({1, 5, 8}));
    Window->ActionNetworkSaveAsMapExecute();
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("net.orvamap")));
    Window->ActionNetworkExportExecute();
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("net.xml")));

    struct Case {
        const char* Road;
        std::function<void()> Run;
        QList<uint16_t> Selected;
    };
    const Case cases[] = {
        {"Clear, then open the map",
         [&] {
             Window->ActionNetworkClearExecute();
             opened = "net.orvamap";
             Window->ActionNetworkOpenMapExecute();
         },
         {1, 5, 8}},
        {"another selection, then open the map",
         [&] {
             Window->EditFRCSelectInterval->setEditText("2, 3");
             opened = "net.orvamap";
             Window->ActionNetworkOpenMapExecute();
         },
         {1, 5, 8}},
        {"another selection, then import the network data",
         [&] {
             Window->EditFRCSelectInterval->setEditText("2, 3");
             opened = "net.xml";
             Window->ActionNetworkImportExecute();
         },
         {2, 3}},
        {"a selected node unbonded, then update",
         [&] {
             Window->EditFRCSelectInterval->setEditText("4, 9");
             Mesh.Unbond(9);
             Mesh.Discover();
             ASSERT_TRUE(LoadNetwork());
         },
         {4}},
    };
    for (const Case& c : cases) {
        c.Run();
        ASSERT_TRUE(MeshKRO.Loaded) << c.Road;
        EXPECT_EQ(MeshKRO.Selected, c.Selected) << c.Road;
        for (const TMeshNode& n : std::as_const(MeshKRO.Nodes))
            EXPECT_EQ(n.FRCSelected, c.Selected.contains(n.Address)) << c.Road << " node " << int(n.Address);
        QList<uint16_t> shown = c.Selected;
        EXPECT_EQ(Window->EditFRCSelectInterval->currentText(), AddressListToStr(shown, false, false))
            << c.Road;
        EXPECT_EQ(Window->EditFRCSelect->text(), QString::number(c.Selected.size())) << c.Road;
    }
}

TEST_F(NetworkManagerTest, ProgressDialogAbortAndSteps) {
    EXPECT_TRUE(TFormORVNETinfo::ShowProgress(9));
    ASSERT_NE(FormORVNETinfo, nullptr);
    EXPECT_EQ(FormORVNETinfo->ButtonAbort->text(), "Stop");
    EXPECT_EQ(FormORVNETinfo->Label1->text(), "Scanning MID");
    // The scan's Stop only raises the flags.
    FormORVNETinfo->ButtonAbort->click();
    EXPECT_TRUE(MeshKRO.Abort.load());
    EXPECT_EQ(FormORVNETinfo->LabelBargraf->text(), "Scanning");
    // Esc takes the full abort path and marks the step.
    MeshKRO.Abort = false;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(FormORVNETinfo, &esc);
    EXPECT_TRUE(MeshKRO.Abort.load());
    EXPECT_EQ(FormORVNETinfo->LabelBargraf->text(), "Abort in progress. Wait, please.");
    EXPECT_EQ(FormORVNETinfo->Label1->palette().color(QPalette::WindowText), QColor(0xEA, 0x46, 0x1B));
    // A step the table does not know changes nothing, and a later abort marks nothing.
    TFormORVNETinfo::SetStepState(5, 68, "x", true);
    EXPECT_EQ(FormORVNETinfo->FStep, 5);
    TFormORVNETinfo::CloseProgress();
    EXPECT_EQ(FormORVNETinfo, nullptr);
    TFormORVNETinfo::SetStepState(1, 68, "x", true); // no dialog: nothing

    // The prebonded list keeps one entry per MID; user data by protocol version.
    TFormORVNETinfo::ShowPrebonding();
    CurrentProject->Terminal.KROVersion = 0x0284;
    TFormORVNETinfo::AddPrebonded(0, 0x81001234, 0xABCD1234);
    TFormORVNETinfo::AddPrebonded(5, 0x81001234, 0);
    EXPECT_EQ(TFormORVNETinfo::PrebondedCount(), 1);
    EXPECT_EQ(TFormORVNETinfo::GetPrebondedMID(0), 0x81001234);
    EXPECT_EQ(TFormORVNETinfo::GetPrebondedMID(1), -1);
    EXPECT_EQ(FormORVNETinfo->PrebondedTree->topLevelItem(0)->text(3), "1234");
    TFormORVNETinfo::CloseProgress();

    // The restore question answers with its buttons; Esc is No.
    QTimer::singleShot(0, [] { FormORVNETinfo->ButtonYes->click(); });
    EXPECT_TRUE(TFormORVNETinfo::ShowProgress(7));
    TFormORVNETinfo::CloseProgress();
    QTimer::singleShot(0, [] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(FormORVNETinfo, &key);
    });
    EXPECT_FALSE(TFormORVNETinfo::ShowProgress(5));
    TFormORVNETinfo::CloseProgress();
}

TEST_F(NetworkManagerTest, SettingsShowAndStore) {
    TNetworkControlPage& c = *Window->ControlPage;
    c.MakeParamsPage(); // the KRO Params page's controls, as showing the page makes them
    // A new project: both hops optimised (fields disabled), TX power 7, mask 07, address 1.
    EXPECT_TRUE(c.CheckBoxTXDOM->isChecked());
    EXPECT_TRUE(c.CheckBoxRXDOM->isChecked());
    EXPECT_FALSE(c.SpinEditTXHops->isEnabled());
    EXPECT_FALSE(c.SpinEditRXHops->isEnabled());
    EXPECT_EQ(c.SpinEditTXPower->value(), 7);
    EXPECT_EQ(c.ComboBoxMask->currentText(), "07 | 00000111");
    EXPECT_EQ(c.EditBondAddr->value(), 1);
    EXPECT_TRUE(c.CheckBoxUnbondCN->isChecked());
    EXPECT_FALSE(CurrentProject->FModifi);

    // Optimize DRM sets the request hops to 0; unchecking gives back a field with 1.
    c.CheckBoxTXDRM->click();
    EXPECT_EQ(CurrentProject->ORVNETMap.KROParams.HopsTX, 0);
    EXPECT_FALSE(c.CheckBoxTXDOM->isChecked());
    EXPECT_FALSE(c.SpinEditTXHops->isEnabled());
    c.CheckBoxTXDRM->click();
    EXPECT_EQ(CurrentProject->ORVNETMap.KROParams.HopsTX, 1);
    EXPECT_TRUE(c.SpinEditTXHops->isEnabled());
    c.ComboBoxKROFRCTime->setCurrentIndex(2);
    EXPECT_EQ(CurrentProject->ORVNETMap.KROParams.FRCTime, 0x20);
    EXPECT_TRUE(CurrentProject->FModifi);

    // Choosing protocol 2.xx switches the project and relabels the discovery limit.
    QString tree;
    int shown = -1;
    Window->OnKROTreeItemText = [&](const QString& html) { tree = html; };
    Window->OnKROVersionSwitched = [&](int index) { shown = index; };
    KROVersionChange(1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(CurrentProject->Terminal.KROVersionID, 1);
    EXPECT_EQ(CurrentProject->Terminal.KROVersion, SetupIDE.KRO.Version[1].VerI);
    EXPECT_EQ(c.LabelDiscovery->text(), "Max. Node address");
    EXPECT_EQ(tree, "<html>KRO version: " + SetupIDE.KRO.Version[1].VerS);
}

// The rows over the map (statistics, the value shown, the FRC selection) are made when the Map View
// page first shows; until then the window keeps and answers what they show, and made they show it
// without changing the project.
TEST_F(NetworkManagerTest, TheMapRowsAreMadeWhenFirstShownAndShowWhatCameBefore) {
    Window->show();
    QApplication::processEvents();
    ASSERT_FALSE(Window->MapTopMade());
    EXPECT_EQ(Window->findChild<QWidget*>("EditNodes"), nullptr);
    CurrentProject->ORVNETMap.MapViewValueType = 5;
    CurrentProject->ORVNETMap.SelectFRC = true;
    Window->ProjectChanged();
    Window->ShowStatistics(false, 2, 10, 9);
    Window->SetFRCSelectionHistory({"1, 3", "7"});
    Window->ShowFRCSelection("1, 3", 2);
    EXPECT_EQ(Window->FRCSelectionText(), "1, 3");
    EXPECT_EQ(Window->FRCSelectionHistory(), QStringList({"1, 3", "7"}));
    ASSERT_FALSE(Window->MapTopMade());
    CurrentProject->FModifi = false;

    Window->NetworkManagerPager->setCurrentWidget(Window->NetworkManagerPageMap);
    QApplication::processEvents();
    ASSERT_TRUE(Window->MapTopMade());
    EXPECT_TRUE(Window->ElPanel28->isAncestorOf(Window->EditNodes));
    EXPECT_TRUE(Window->EditNodes->isVisible());
    EXPECT_EQ(Window->EditZones->text(), "2");
    EXPECT_EQ(Window->EditNodes->text(), "10");
    EXPECT_EQ(Window->EditDiscoveredNodes->text(), "9");
    EXPECT_EQ(Window->ViewComboBoxValue->currentIndex(), 5);
    EXPECT_TRUE(Window->CheckBoxSelectFRC->isChecked());
    EXPECT_EQ(Window->EditFRCSelectInterval->currentText(), "1, 3");
    EXPECT_EQ(Window->EditFRCSelectInterval->count(), 2);
    EXPECT_EQ(Window->EditFRCSelectInterval->itemText(1), "7");
    EXPECT_FALSE(Window->EditFRCSelectInterval->toolTip().isEmpty());
    EXPECT_EQ(Window->EditFRCSelect->text(), "2");
    // The selection row is laid out as the Selective FRC choice wants it.
    EXPECT_EQ(Window->ElPanel28->height(), 59);
    EXPECT_TRUE(Window->FSelectionRow->isVisible());
    EXPECT_FALSE(CurrentProject->FModifi);
    // Made, the rows follow at once; clearing the counts blanks the selection fields too.
    Window->ShowStatistics(true, 0, 0, 0);
    EXPECT_EQ(Window->EditNodes->text(), "");
    EXPECT_EQ(Window->FRCSelectionText(), "");
    EXPECT_EQ(Window->EditFRCSelect->text(), "");
}

// Freeing the network model (a new map) blanks the counts and the selection fields alike, whether
// the rows over the map are made yet or not; the typed list stays the selection.
TEST_F(NetworkManagerTest, FreeingTheModelBlanksTheSelectionFields) {
    BuildMesh(10);
    ASSERT_TRUE(LoadNetwork());
    CurrentProject->ORVNETMap.SelectFRC = true;
    Window->ProjectChanged();
    for (bool made : {false, true}) {
        if (made) {
            Window->NetworkManagerPager->setCurrentWidget(Window->NetworkManagerPageMap);
            Window->show();
            QApplication::processEvents();
            ASSERT_TRUE(Window->MapTopMade());
            ASSERT_TRUE(LoadNetwork());
            Window->EditFRCSelectInterval->setEditText("2, 4");
            ASSERT_EQ(Window->EditFRCSelect->text(), "2");
        } else {
            ASSERT_FALSE(Window->MapTopMade());
            Window->ShowFRCSelection("2, 4", 2);
        }
        FreeNetworkModel();
        EXPECT_EQ(Window->FRCSelectionText(), "") << made;
        if (made) {
            EXPECT_EQ(Window->EditFRCSelect->text(), "");
            EXPECT_EQ(Window->EditFRCSelectInterval->toolTip(), "");
            EXPECT_EQ(Window->EditNodes->text(), "");
            EXPECT_EQ(MeshKRO.Selected, QList<uint16_t>({2, 4}));
            // Read again, the nodes carry the kept selection, and its fields say so.
            ASSERT_TRUE(LoadNetwork());
            EXPECT_TRUE(MeshKRO.Nodes[2].FRCSelected);
            EXPECT_EQ(Window->FRCSelectionText(), "2, 4");
            EXPECT_EQ(Window->EditFRCSelect->text(), "2");
        }
    }
}

// The FRC address list is typed forward, as the user types it into the focused field: Backspace
// and Delete take nothing away, and Enter does not add the typed list to the field's drop-down list,
// which offers the two examples and the batches' history only.
TEST_F(NetworkManagerTest, TheSelectionListIsTypedForwardAndEnterAddsNoItem) {
    BuildMesh(10);
    ASSERT_TRUE(LoadNetwork());
    CurrentProject->ORVNETMap.SelectFRC = true;
    Window->ProjectChanged();
    Window->NetworkManagerPager->setCurrentWidget(Window->NetworkManagerPageMap);
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    ASSERT_TRUE(Window->MapTopMade());
    QComboBox* list = Window->EditFRCSelectInterval;
    const QStringList examples{"1, 5, 9", "<1,2>, <5,9>, 31,32"};
    ASSERT_EQ(Window->FRCSelectionHistory(), examples);
    list->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(list->hasFocus());
    // The keys go where the keyboard sends them: to the window, which hands them to its focus.
    QWindow* window = Window->windowHandle();
    for (const char c : {'2', ',', ' ', '4'})
        QTest::keyClick(window, c);
    ASSERT_EQ(list->currentText(), "2, 4");
    EXPECT_EQ(Window->EditFRCSelect->text(), "2");
    QTest::keyClick(window, Qt::Key_Backspace);
    EXPECT_EQ(list->currentText(), "2, 4");
    QTest::keyClick(window, Qt::Key_Home);
    QTest::keyClick(window, Qt::Key_Delete);
    EXPECT_EQ(list->currentText(), "2, 4");
    QTest::keyClick(window, Qt::Key_End);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(list->currentText(), "2, 4");
    EXPECT_EQ(Window->FRCSelectionHistory(), examples);
    EXPECT_EQ(MeshKRO.Selected, QList<uint16_t>({2, 4}));
}

// The rows over the map are whole at every width the window is used at, docked narrow or floating
// wide: the groups of the first row go on in a second row where they do not fit, the selection row
// shows only while Selective FRC is on, and nothing lies outside the panel that holds it.
TEST_F(NetworkManagerTest, TheMapHeaderIsWholeAtEveryWidth) {
    Window->NetworkManagerPager->setCurrentWidget(Window->NetworkManagerPageMap);
    Window->show();
    QApplication::processEvents();
    ASSERT_TRUE(Window->MapTopMade());
    const struct {
        int Width;
        bool Select;
        int Height; // of ElPanel28; 0: whatever the rows need, more than one row
    } cases[] = {{1100, false, 33}, {1100, true, 59}, {560, false, 0}, {480, true, 0}, {330, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << (c.Select ? " selecting" : ""));
        CurrentProject->ORVNETMap.SelectFRC = c.Select;
        Window->ProjectChanged();
        Window->resize(c.Width, 640);
        QApplication::processEvents();
        EXPECT_EQ(Window->FSelectionRow->isVisible(), c.Select);
        if (c.Height)
            EXPECT_EQ(Window->ElPanel28->height(), c.Height);
        else
            EXPECT_GT(Window->ElPanel28->height(), c.Select ? 59 : 33);
        QStringList header;
        for (const QString& f : ClipFindings(Window.get(), false))
            if (f.contains(QLatin1String("ElPanel")) || f.contains(QLatin1String("SelectionRow")))
                header << f;
        EXPECT_TRUE(header.isEmpty()) << header.join('\n').toStdString();
        QDir().mkpath(QStringLiteral(ORVA_BINARY_DIR "/screenshots"));
        Window->grab().save(QStringLiteral(ORVA_BINARY_DIR "/screenshots/networkmanager_header_%1_%2%3.png")
                                .arg(QGuiApplication::platformName())
                                .arg(c.Width)
                                .arg(c.Select ? "_select" : ""));
        for (QWidget* w :
             std::initializer_list<QWidget*>{Window->EditDiscoveredNodes, Window->ViewComboBoxValue,
                                             Window->CheckBoxSelectFRC, Window->EditFRCSelectInterval}) {
            if (!w->isVisible())
                continue;
            const QRect inPanel(w->mapTo(Window->ElPanel28, QPoint(0, 0)), w->size());
            EXPECT_TRUE(Window->ElPanel28->rect().contains(inPanel)) << w->objectName().toStdString();
        }
    }
}

// Every page of the window, the Control page's inner pages included, is whole at the sizes the
// window is used at: docked beside the document window, at the width it asks for, and floating.
TEST_F(NetworkManagerTest, EveryPageIsWholeAtTheSizesTheWindowIsUsedAt) {
    BuildMesh(20);
    Window->show();
    ASSERT_TRUE(LoadNetwork());
    for (const QSize size : {QSize(480, 560), QSize(Window->sizeHint().width(), 640), QSize(1100, 700)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        for (const bool select : {false, true}) {
            CurrentProject->ORVNETMap.SelectFRC = select;
            Window->ProjectChanged();
            Window->NetworkManagerPager->setCurrentIndex(0);
            Window->resize(size);
            QApplication::processEvents();
            const QStringList findings = ClipFindings(Window.get());
            EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
        }
    }
}

// The KRO Params page is made when it is first shown: until then its commands keep the states the
// rules give them and the project holds its values; made, it shows both without changing the project.
TEST_F(NetworkManagerTest, TheParamsPageIsMadeWhenFirstShown) {
    TNetworkControlPage& c = *Window->ControlPage;
    Window->show();
    QApplication::processEvents();
    ASSERT_FALSE(c.ParamsMade());
    EXPECT_EQ(Window->findChild<QWidget*>("SpinEditTXHops"), nullptr);
    ASSERT_TRUE(Window->HasCommand("ActionSetKROHops"));
    Window->SetActionEnabled("ActionSetKROHops", false);
    Window->SetActionEnabled("ActionGetFRCParams", false);
    EXPECT_FALSE(Window->CommandEnabled("ActionSetKROHops"));
    EXPECT_TRUE(Window->CommandEnabled("ActionSetKROParams"));
    // Values the project took while the page was not made: 5 request hops, FRC time 1280 ms.
    CurrentProject->ORVNETMap.KROParams.HopsTX = 5;
    CurrentProject->ORVNETMap.KROParams.FRCTime = 3 << 4;
    CurrentProject->ORVNETMap.KROParams.IndicateLED = true;
    Window->ShowNetworkProperties();
    ASSERT_FALSE(c.ParamsMade());
    CurrentProject->FModifi = false;

    c.ControlNetworkManagerPager->setCurrentWidget(c.ControlPageParams);
    QApplication::processEvents();
    ASSERT_TRUE(c.ParamsMade());
    EXPECT_TRUE(c.ControlPageParams->isAncestorOf(c.SpinEditTXHops));
    EXPECT_EQ(c.SpinEditTXHops->value(), 5);
    EXPECT_TRUE(c.SpinEditTXHops->isEnabled());
    EXPECT_FALSE(c.CheckBoxTXDOM->isChecked());
    EXPECT_EQ(c.ComboBoxKROFRCTime->currentIndex(), 3);
    EXPECT_TRUE(c.CheckBoxIndicateLED->isChecked());
    EXPECT_FALSE(c.ButtonSetHops->isEnabled());
    EXPECT_FALSE(c.Button17->isEnabled());
    EXPECT_TRUE(c.ButtonSetParams->isEnabled());
    EXPECT_FALSE(CurrentProject->FModifi);
    // Made, the rules reach the buttons themselves.
    Window->SetActionEnabled("ActionSetKROHops", true);
    EXPECT_TRUE(c.ButtonSetHops->isEnabled());
    // The three Get buttons, found by their names, answer to their commands.
    for (const auto& [command, name] :
         {std::pair{"ActionGetKROParams", "ButtonGetKROParams"},
          std::pair{"ActionGetKROHops", "ButtonGetKROHops"}, std::pair{"ActionGetFRCParams", "Button17"}}) {
        auto* button = Window->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), "Get");
        for (const bool on : {true, false, true}) {
            Window->SetActionEnabled(QString::fromLatin1(command), on);
            EXPECT_EQ(button->isEnabled(), on) << name;
        }
    }
}

// The network manager with a 239-node network from the simulated coordinator, as a user sees it under
// a real X server: this test runs itself again there and saves build/screenshots/networkmanager.png.
TEST_F(NetworkManagerTest, ScreenshotUnderARealXServer) {
    const QString shot = QStringLiteral(ORVA_BINARY_DIR "/screenshots/networkmanager.png");
    if (qEnvironmentVariableIsSet("ORVA_NETWORK_SCREENSHOT_CHILD")) {
        BuildMesh(239);
        Window->resize(1100, 700);
        Window->show();
        ASSERT_TRUE(LoadNetwork());
        Window->NetworkManagerPager->setCurrentIndex(1);
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(50);
        }
        QDir().mkpath(QFileInfo(shot).path());
        ASSERT_TRUE(Window->grab().save(shot));
        Window->NetworkManagerPager->setCurrentIndex(2);
        QApplication::processEvents();
        ASSERT_TRUE(
            Window->grab().save(QStringLiteral(ORVA_BINARY_DIR "/screenshots/networkmanager_table.png")));
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QFile::remove(shot);
    const TXvfbRun child = x.RunTest("ORVA_NETWORK_SCREENSHOT_CHILD",
                                     QStringLiteral("NetworkManagerTest.ScreenshotUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1100, 700));
}

TEST_F(NetworkManagerTest, PollingKeepsItsStepLineHighlightedWhileItCounts) {
    BuildMesh(12);
    Mesh.Unbond(7); // one node stays silent, so the count is seen
    ASSERT_TRUE(LoadNetwork());
    CurrentProject->ORVNETMap.UpdateMap = TUpdateMap{};
    CurrentProject->ORVNETMap.UpdateMap.OS = true;
    QStringList colours;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&colours] {
        if (!FormORVNETinfo)
            return;
        if (FormORVNETinfo->ButtonAbort->text() == QLatin1String("OK")) {
            FormORVNETinfo->ButtonAbort->click();
            return;
        }
        // While nodes are left to poll (the finished step turns black, rightly).
        const QProgressBar* bar = FormORVNETinfo->ProgressBarInfo;
        if (FormORVNETinfo->Label2->text().startsWith(QLatin1String("Nodes Polling (")) &&
            bar->value() < bar->maximum())
            colours << FormORVNETinfo->Label2->palette().color(QPalette::WindowText).name();
    });
    watch.start(0);
    Window->Action("ActionNetworkPerform")->trigger();
    watch.stop();
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join("|").toStdString();
    ASSERT_FALSE(colours.isEmpty());
    colours.removeDuplicates();
    EXPECT_EQ(colours, QStringList({"#1c7cd8"}));
}

// The batch's requests serve the window's events while they wait, so the user can clear the map or
// open another one in the middle of a node's turn. The batch then ends at once and leaves the model
// the user now has as it is: nothing is written into the cleared model nor into the opened one.
TEST_F(NetworkManagerTest, ClearingOrOpeningAMapWhileTheBatchRunsEndsIt) {
    BuildMesh(12);
    ASSERT_TRUE(LoadNetwork());
    QTemporaryDir dir;
    const QString map = dir.filePath("mesh.orvamap");
    Window->AskSaveFile = [map](const QString&, const QString&, const QString&, const QString&, int*) {
        return map;
    };
    Window->ActionNetworkSaveAsMapExecute();
    ASSERT_TRUE(QFileInfo::exists(map));
    Window->AskOpenFile = [map](const QString&, const QString&, const QString&) { return map; };
    // The records as the map opens without a batch.
    Window->Action("ActionNetworkOpenMap")->trigger();
    QMap<int, std::pair<int, int>> opened;
    for (const TMeshNode& n : MeshKRO.Nodes)
        opened[n.Address] = {n.StateOS, n.StateAccessible};
    ASSERT_EQ(opened.size(), 13);
    // Should the batch go on to its end, its dialog waits for OK.
    QTimer ok;
    QObject::connect(&ok, &QTimer::timeout, [] {
        if (FormORVNETinfo && FormORVNETinfo->ButtonAbort->text() == QLatin1String("OK"))
            FormORVNETinfo->ButtonAbort->click();
    });
    ok.start(0);
    // The step running when the user acts: polling and enumerating wait on node 5's OS read, the
    // FRC step on the coordinator's FRC request.
    enum TStep { Polling, Enumerating, ReadingTemperature };
    const struct {
        const char* Command;
        TStep Step;
        bool Loaded;
    } cases[] = {
        {"ActionNetworkClear", Polling, false},
        {"ActionNetworkOpenMap", Polling, true},
        {"ActionNetworkClear", Enumerating, false},
        {"ActionNetworkOpenMap", Enumerating, true},
        {"ActionNetworkClear", ReadingTemperature, false},
        {"ActionNetworkOpenMap", ReadingTemperature, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + " in step " + std::to_string(int(c.Step)));
        ASSERT_TRUE(LoadNetwork());
        TUpdateMap& update = CurrentProject->ORVNETMap.UpdateMap;
        update = TUpdateMap{};
        (c.Step == Polling       ? update.OS
         : c.Step == Enumerating ? update.Enumeration
                                 : update.FRCReadTemp) = true;
        bool pressed = false;
        QStringList askedAfter;
        QAction* command = Window->Action(QString::fromLatin1(c.Command));
        ASSERT_TRUE(command->isEnabled());
        // The user's command while node 5's OS read waits for its answer.
        Mesh.SetFault([&](const QByteArray& r, SimCoordinator::Answer&) {
            if (pressed)
                askedAfter << QString::fromLatin1(r.toHex(' '));
            else if (c.Step == ReadingTemperature
                         ? uint8_t(r[0]) == 0 && uint8_t(r[2]) == 0x0D
                         : uint8_t(r[0]) == 5 && uint8_t(r[2]) == 0x02 && uint8_t(r[3]) == 0x00) {
                command->trigger();
                pressed = true;
            }
            return false;
        });
        Window->Action("ActionNetworkPerform")->trigger();
        Mesh.SetFault(nullptr);
        ASSERT_TRUE(pressed);
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join("|").toStdString();
        EXPECT_EQ(FormORVNETinfo, nullptr);
        // No node after node 5 was asked.
        for (const QString& r : askedAfter)
            EXPECT_LE(r.section(' ', 0, 0).toInt(nullptr, 16), 5) << r.toStdString();
        EXPECT_EQ(MeshKRO.Loaded, c.Loaded);
        if (c.Loaded) {
            // The opened map's records are the file's: none was read by the batch.
            QMap<int, std::pair<int, int>> now;
            for (const TMeshNode& n : MeshKRO.Nodes)
                now[n.Address] = {n.StateOS, n.StateAccessible};
            EXPECT_EQ(now, opened);
        } else {
            EXPECT_TRUE(MeshKRO.Nodes.isEmpty());
        }
    }
    ok.stop();
}

// The dialog's Abort, pressed while a node's request is in flight, ends the batch and the whole
// network backup alike: the Output log says the communication was aborted, and nothing is saved.
TEST_F(NetworkManagerTest, AbortInTheBatchOrTheBackupIsLogged) {
    Mesh.SetServices(&Services);
    BuildMesh(8);
    ASSERT_TRUE(LoadNetwork());
    QTemporaryDir dir;
    bool asked = false;
    Window->AskSaveFile = [&](const QString&, const QString&, const QString&, const QString&, int*) {
        asked = true;
        return dir.filePath("net.orvabkp");
    };
    const std::function<void()> runs[] = {[this] {
                                              CurrentProject->ORVNETMap.UpdateMap = TUpdateMap{};
                                              CurrentProject->ORVNETMap.UpdateMap.Discovery = true;
                                              CurrentProject->ORVNETMap.UpdateMap.Enumeration = true;
                                              Window->Action("ActionNetworkPerform")->trigger();
                                          },
                                          [this] {
                                              Window->ControlPage->RadioButtonBackupAll->click();
                                              Window->ControlPage->ButtonBackup->setEnabled(true);
                                              Window->ControlPage->ButtonBackup->click();
                                          }};
    for (const auto& run : runs) {
        ASSERT_TRUE(LoadNetwork());
        OutputLogs().LogOut.Clear();
        bool pressed = false;
        Mesh.SetFault([&](const QByteArray& r, SimCoordinator::Answer&) {
            if (!pressed && uint8_t(r[0]) == 5 && FormORVNETinfo && FormORVNETinfo->isVisible()) {
                pressed = true;
                const QString page = FormORVNETinfo->Notebook->currentWidget()->objectName();
                (page == "BackupAll" ? FormORVNETinfo->ButtonAbort2 : FormORVNETinfo->ButtonAbort)->click();
            }
            return false;
        });
        run();
        Mesh.SetFault(nullptr);
        ASSERT_TRUE(pressed);
        EXPECT_EQ(FormORVNETinfo, nullptr);
        EXPECT_TRUE(OutputLogs().LogOut.Lines().join('\n').contains(
            "<FONT color=\"#D20000\">ORVNET Network Manager: Communication aborted</FONT>"))
            << OutputLogs().LogOut.Lines().join('\n').toStdString();
    }
    EXPECT_FALSE(asked);
}

TEST_F(NetworkManagerTest, TheBatchRebuildsTheTerminalsPacketAndSendsItsFRC) {
    SimMeshUpload modules(Mesh);
    BuildMesh(12);
    ASSERT_TRUE(LoadNetwork());
    CurrentProject->ORVNETMap.UpdateMap = TUpdateMap{};
    CurrentProject->ORVNETMap.UpdateMap.FRC = true;
    TTerminalFields fields;
    fields.EditTermNAdr.Text = "0000";
    fields.EditTermPNum.Text = "0D";
    fields.EditTermPCmd.Text = "00";
    fields.EditTermHWProfile.Text = "FFFF";
    fields.ComboBoxTermSend.Text = "c0.0.00";
    QString packet = "00.00.0D.00.FF.FF.80.";
    Window->TerminalFields = &fields;
    Window->KROPacketText = &packet;
    QList<int> refused;
    Window->OnTerminalDataRefused = [&refused](int from, int length) { refused << from << length; };
    int changed = 0;
    Window->OnTerminalDataChanged = [&changed] { ++changed; };
    // The finished batch waits for the OK of its progress dialog.
    QTimer ok;
    QObject::connect(&ok, &QTimer::timeout, [] {
        if (FormORVNETinfo && FormORVNETinfo->ButtonAbort->text() == QLatin1String("OK"))
            FormORVNETinfo->ButtonAbort->click();
    });
    ok.start(0);
    QAction* perform = Window->Action("ActionNetworkPerform");
    ASSERT_TRUE(perform->isEnabled());
    Window->NetworkManagerPager->setCurrentIndex(0);
    perform->trigger();
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join("|").toStdString();
    EXPECT_EQ(Window->NetworkManagerPager->currentIndex(), 1); // the control page gave way to the map
    // The data field is written back re-formatted; the packet is the window's from now on.
    EXPECT_EQ(fields.ComboBoxTermSend.Text, "C0.00.00.");
    EXPECT_EQ(changed, 1); // and the terminal is told
    EXPECT_TRUE(packet.startsWith("00.00.0D.00.")) << packet.toStdString();
    EXPECT_TRUE(packet.endsWith(".C0.00.00.")) << packet.toStdString();
    EXPECT_EQ(MeshKRO.BatchMode, 1);
    EXPECT_EQ(MeshKRO.Nodes[12].FRCValue, 0x40 + 12);
    EXPECT_TRUE(refused.isEmpty());

    // A piece that is no hexadecimal byte: nothing is sent, the terminal is told which piece, the
    // packet stays.
    const QString last = packet;
    const size_t sent = RequestCount();
    fields.ComboBoxTermSend.Text = "C0.ZZ.00";
    perform->trigger();
    ok.stop();
    EXPECT_EQ(Texts(), QStringList({"Incorrect hex number.", "Incorrect terminal data."}));
    EXPECT_EQ(refused, QList<int>({3, 2}));
    EXPECT_EQ(packet, last);
    EXPECT_EQ(RequestCount(), sent);
}

// The Control page's buttons are the window's network commands: the device and map rules reach
// each by its command's name, and each runs its operation.
TEST_F(NetworkManagerTest, ControlPageButtonsAreTheNetworkCommands) {
    const struct {
        const char* Command;
        const char* Button;
        const char* Caption;
    } rows[] = {
        {"ActionBondNode", "ToolButtonBonding", "Bond Node"},
        {"ActionRebondNode", "ButtonRebond", "Rebond Node"},
        {"ActionRemoveBond", "ButtonUnbond", "Unbond Node"},
        {"ActionClearAllBonds", "ButtonClearAllBonds", "Clear All Bonds"},
        {"ActionPrebondEnable", "Button9", "Enable Prebonding"},
        {"ActionPrebondDisable", "Button10", "Disable Prebonding"},
        {"ActionDiscovery", "ButtonDiscovery", "Discovery"},
        {"ActionGetNodesInfo", "Button24", "Update"},
    };
    for (const auto& r : rows) {
        auto* button = Window->findChild<QPushButton*>(QString::fromLatin1(r.Button));
        ASSERT_NE(button, nullptr) << r.Button;
        EXPECT_EQ(button->text(), QString::fromLatin1(r.Caption)) << r.Button;
        const QString command = QString::fromLatin1(r.Command);
        ASSERT_TRUE(Window->HasCommand(command)) << r.Command;
        Window->SetActionEnabled(command, false);
        EXPECT_FALSE(button->isEnabled()) << r.Command;
        Window->SetActionEnabled(command, true);
        EXPECT_TRUE(button->isEnabled()) << r.Command;
    }
    auto* mask = Window->findChild<QLabel*>(QStringLiteral("LabelMask"));
    ASSERT_NE(mask, nullptr);
    Window->SetActionEnabled(QStringLiteral("LabelMask"), false);
    EXPECT_FALSE(mask->isEnabled());

    // Choosing remote bonding offers the prebonding commands only while bonding can run.
    Window->OnConnectionUp = [] { return true; };
    TNetworkControlPage& page = *Window->ControlPage;
    page.ToolButtonRemote->click();
    EXPECT_TRUE(page.Button9->isEnabled());
    EXPECT_TRUE(page.ComboBoxMask->isEnabled());
    page.ToolButtonLocal->click();
    EXPECT_FALSE(page.Button9->isEnabled());
    EXPECT_FALSE(mask->isEnabled());

    // Update of the Nodes Info reads the flags; Enable Prebonding reaches every device.
    Mesh.SetServices(&Services);
    BuildMesh(10);
    const size_t from = RequestCount();
    page.Button24->click();
    EXPECT_GT(RequestCount(), from);
    EXPECT_EQ(page.EditBonded->text(), "10");
    page.ToolButtonRemote->click();
    page.Button9->click();
    EXPECT_TRUE(Services.Prebonding(0));
    EXPECT_TRUE(Services.Prebonding(7));
    page.Button10->click();
    EXPECT_FALSE(Services.Prebonding(7));
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join("|").toStdString();
}

// The Backup page chooses by its three radio buttons, with the address only for a node; the node
// and whole-network backups answer to their command names too.
TEST_F(NetworkManagerTest, BackupPageChoosesByItsRadioButtons) {
    TNetworkControlPage& page = *Window->ControlPage;
    EXPECT_TRUE(page.RadioButtonBackupC->isChecked());
    const struct {
        QRadioButton* Choice;
        bool Address;
    } rows[] = {{page.RadioButtonBackupN, true},
                {page.RadioButtonBackupAll, false},
                {page.RadioButtonBackupC, false}};
    for (const auto& r : rows) {
        r.Choice->click();
        EXPECT_EQ(page.EditBackupAddr->isEnabled(), r.Address) << r.Choice->objectName().toStdString();
        EXPECT_EQ(page.LabelBackupAddr->isEnabled(), r.Address) << r.Choice->objectName().toStdString();
    }
    for (const char* name : {"ActionBackupNode", "ActionBackupNetwork"}) {
        ASSERT_TRUE(Window->HasCommand(QString::fromLatin1(name))) << name;
        Window->SetActionEnabled(QString::fromLatin1(name), false);
        EXPECT_FALSE(Enabled(name)) << name;
        Window->SetActionEnabled(QString::fromLatin1(name), true);
        EXPECT_TRUE(Enabled(name)) << name;
    }

    // A node backup from the page backs up the node at the page's address.
    Mesh.SetServices(&Services);
    BuildMesh(5);
    ASSERT_TRUE(LoadNetwork());
    QTemporaryDir dir;
    const QString file = dir.filePath("node.orvabkp");
    Window->AskSaveFile = [&](const QString&, const QString&, const QString&, const QString&, int*) {
        return file;
    };
    page.RadioButtonBackupN->click();
    page.EditBackupAddr->setValue(3);
    page.ButtonBackup->setEnabled(true);
    page.ButtonBackup->click();
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join("|").toStdString();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(ReadFileBytes(file).isEmpty());
}

// The Restore button of the page's Coordinator group writes a coordinator backup back, after the
// question in the progress dialog.
TEST_F(NetworkManagerTest, RestoreButtonWritesTheCoordinatorBackupBack) {
    Mesh.SetServices(&Services);
    BuildMesh(3);
    SimMesh::Coordinator c = Mesh.GetCoordinator();
    c.BackupBlocks = 3;
    Mesh.SetCoordinator(c);
    ASSERT_TRUE(LoadNetwork());
    TNetworkControlPage& page = *Window->ControlPage;
    QTemporaryDir dir;
    const QString file = dir.filePath("c.orvabkp");
    Window->AskSaveFile = [&](const QString&, const QString&, const QString&, const QString&, int*) {
        return file;
    };
    page.RadioButtonBackupC->click();
    page.ButtonBackup->setEnabled(true);
    page.ButtonBackup->click();
    ASSERT_TRUE(QFileInfo::exists(file)) << Texts().join("|").toStdString();

    auto* restore = Window->findChild<QPushButton*>(QStringLiteral("Button22"));
    ASSERT_NE(restore, nullptr);
    auto* group = qobject_cast<QGroupBox*>(restore->parentWidget());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), " Coordinator ");
    EXPECT_EQ(restore->text(), "Restore");
    QWidget* tabPage = group;
    while (tabPage->parentWidget() && !qobject_cast<QStackedWidget*>(tabPage->parentWidget()))
        tabPage = tabPage->parentWidget();
    tabPage->grab().save(QStringLiteral(ORVA_BINARY_DIR "/screenshots/networkmanager_controlpage.png"));
    Window->AskOpenFile = [&](const QString&, const QString&, const QString&) { return file; };
    Messages.Answer = 7; // no reset
    bool asked = false;
    std::function<void()> answer = [&] {
        if (FormORVNETinfo && FormORVNETinfo->isVisible() && FormORVNETinfo->ButtonYes->isVisible()) {
            asked = true;
            FormORVNETinfo->ButtonYes->click();
            return;
        }
        QTimer::singleShot(5, answer);
    };
    QTimer::singleShot(0, answer);
    Messages.Messages.clear();
    restore->setEnabled(true);
    restore->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(Services.Restored().size(), 3u);
    ASSERT_FALSE(Texts().isEmpty());
    EXPECT_TRUE(Texts().last().startsWith("Reset of the Coordinator is recommended"))
        << Texts().join("|").toStdString();
}

} // namespace

namespace {

// The whole network backup waits in its dialog for the nodes it could not read; a Try Selected that
// reads every one of them closes the dialog and goes on to the save, as an all-answering pass does.
// The dialog names the node being read and counts the nodes left out.
TEST_F(NetworkManagerTest, TrySelectedThatReadsEveryNodeSavesTheBackup) {
    Mesh.SetServices(&Services);
    BuildMesh(5);
    ASSERT_TRUE(LoadNetwork());
    bool failNode3 = true;
    QStringList nodeLines;
    bool offeredWhileRunning = false;
    Mesh.SetFault([&](const QByteArray& r, SimCoordinator::Answer& a) {
        if (FormORVNETinfo && !nodeLines.contains(FormORVNETinfo->LabelBargraf2->text()))
            nodeLines << FormORVNETinfo->LabelBargraf2->text();
        // Node 3 is listed by now: Try Selected waits for the pass to end.
        if (FormORVNETinfo && uint8_t(r[0]) == 5)
            offeredWhileRunning |= FormORVNETinfo->ButtonTrySelected->isEnabled();
        if (failNode3 && uint8_t(r[0]) == 3 && uint8_t(r[3]) == 0x06)
            a.Code = 1;
        return true;
    });
    QTemporaryDir dir;
    const QString file = dir.filePath("net.orvabkp");
    QString proposed;
    Window->AskSaveFile = [&](const QString&, const QString&, const QString& name, const QString&, int*) {
        proposed = name;
        return file;
    };
    bool tried = false;
    std::function<void()> tryWhenWaiting = [&] {
        if (FormORVNETinfo && FormORVNETinfo->ButtonTrySelected->isEnabled()) {
            EXPECT_EQ(FormORVNETinfo->BackupTree->topLevelItemCount(), 1);
            EXPECT_EQ(FormORVNETinfo->Label10->text(), "Nodes Backup (Inaccessible Nodes: 1)");
            EXPECT_FALSE(FormORVNETinfo->Image10->pixmap().isNull()); // the incomplete step's picture
            // The block bar is back at its start, not running on.
            EXPECT_GT(FormORVNETinfo->ProgressBarInfo2->maximum(), 0);
            EXPECT_EQ(FormORVNETinfo->ProgressBarInfo2->value(), 0);
            failNode3 = false;
            tried = true;
            FormORVNETinfo->ButtonTrySelected->click();
            return;
        }
        QTimer::singleShot(5, tryWhenWaiting);
    };
    QTimer::singleShot(0, tryWhenWaiting);
    Window->ControlPage->RadioButtonBackupAll->click();
    Window->ControlPage->ButtonBackup->setEnabled(true);
    Window->ControlPage->ButtonBackup->click();
    EXPECT_TRUE(tried);
    EXPECT_FALSE(offeredWhileRunning);
    EXPECT_EQ(FormORVNETinfo, nullptr);
    for (const char* line : {"Loading data  - Coordinator", "Loading data  - Node address: 1",
                             "Loading data  - Node address: 3", "Loading data  - Node address: 5"})
        EXPECT_TRUE(nodeLines.contains(line)) << line << "\n" << nodeLines.join('\n').toStdString();
    EXPECT_TRUE(proposed.startsWith("Network_81234567_")) << proposed.toStdString();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QString::fromLatin1(ReadFileBytes(file)).contains("[81000003]"));
}

} // namespace

namespace {

// The node menu, opened on a table row, names its node as the address the bonding commands use.
TEST_F(NetworkManagerTest, TheNodeMenuSetsTheBondingAddress) {
    BuildMesh(5);
    ASSERT_TRUE(LoadNetwork());
    Window->OnConnectionUp = [] { return true; };
    Window->OnModuleAccess = [] { return true; };
    // Without a main window its items (Send Packet) stay out of the popup.
    Window->OnMainAction = [](const QString&) -> QAction* { return nullptr; };
    Window->show();
    Window->NetworkManagerPager->setCurrentIndex(2);
    QTableView* table = Window->GridMeshMap;
    const int row = Window->TableModel->AddressRow(4);
    ASSERT_GE(row, 0);
    const QRect cell = table->visualRect(Window->TableModel->index(row, 0));
    ASSERT_TRUE(cell.isValid());
    bool opened = false;
    QTimer::singleShot(0, [&opened] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = popup->objectName() == "ORVNETPopupMenu";
            popup->close();
        }
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, cell.center(),
                            table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &click);
    EXPECT_TRUE(opened);
    EXPECT_EQ(MeshKRO.NodeAddress, 4);
    EXPECT_EQ(Window->ControlPage->EditBondAddr->value(), 4);
    EXPECT_EQ(CurrentProject->ORVNETMap.Address, 4);
}

} // namespace

namespace {

// The map draws with the project's options, a value choice out of range from a project file kept
// to the last one, and an empty coordinator address read as the main network.
TEST_F(NetworkManagerTest, TheMapDrawsWithTheProjectsOptions) {
    CurrentProject->ORVNETMap.MapViewValueType = 200;
    CurrentProject->ORVNETMap.SelectFRC = true;
    Window->EditMapNAdr->setText(QString());
    Window->DrawNetwork();
    const TMapDrawOptions o = Window->MapView->DrawOptions();
    EXPECT_EQ(o.ValueType, 11);
    EXPECT_TRUE(o.SelectFRC);
    EXPECT_EQ(o.CoordinatorAddress, "0");
    EXPECT_EQ(o.ProjectKROVersion, 0x302);
}

} // namespace

namespace {

// Docked narrow, "Perform selected operations" goes into the toolbar's overflow menu; there it opens
// a submenu with the command and its choices, which set what the batch runs.
TEST_F(NetworkManagerTest, PerformIsReachableFromTheToolbarOverflow) {
    CurrentProject->ORVNETMap.UpdateMap.OS = false;
    Window->resize(480, 560);
    Window->show();
    QApplication::processEvents();
    QAction* perform = Window->Action(QStringLiteral("ActionNetworkPerform"));
    auto* extension = Window->ToolBarNetworkManager->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(extension, nullptr);
    ASSERT_TRUE(extension->isVisible());
    ASSERT_FALSE(Window->ToolBarNetworkManager->widgetForAction(perform)->isVisible());
    QMenu* submenu = nullptr;
    QStringList items;
    QTimer::singleShot(0, [&] {
        auto* overflow = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!overflow)
            return;
        for (QAction* a : overflow->actions()) {
            EXPECT_NE(a, perform); // no plain item whose choices cannot open
            if (a->menu())
                submenu = a->menu();
        }
        if (submenu) {
            emit submenu->aboutToShow();
            for (QAction* a : submenu->actions())
                items << a->text();
            for (QAction* a : submenu->actions())
                if (a->text() == "Poll Nodes")
                    a->trigger();
        }
        overflow->close();
    });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(extension->rect().center()),
                      QPointF(extension->mapToGlobal(extension->rect().center())), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(extension, &press);
    ASSERT_EQ(submenu, Window->PerformOverflowMenu);
    EXPECT_EQ(submenu->title(), "Perform selected operations");
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0], "Perform selected operations");
    EXPECT_TRUE(items.contains("Run Discovery"));
    EXPECT_TRUE(items.contains("Send FRC Read temperature"));
    EXPECT_TRUE(CurrentProject->ORVNETMap.UpdateMap.OS);
}

} // namespace

namespace {

// A group caption of the table's first header row is whole: its shown columns are together at least
// as wide as it needs ("Prebonding Provided" over the prebond MID and user data columns).
TEST_F(NetworkManagerTest, TheTablesGroupCaptionsAreWhole) {
    BuildMesh(5);
    Window->resize(1280, 760);
    Window->show();
    ASSERT_TRUE(LoadNetwork());
    Window->NetworkManagerPager->setCurrentIndex(2);
    QApplication::processEvents();
    QTableView* table = Window->GridMeshMap;
    for (int c = 0; c < NetworkTableColumns;) {
        const auto g = NetworkTableGroupSpan(c);
        c = g.second + 1;
        if (table->columnSpan(0, g.first) < 2)
            continue;
        const QModelIndex at = Window->TableModel->index(0, g.first);
        const QVariant f = at.data(Qt::FontRole);
        const QFontMetrics fm(f.isValid() ? f.value<QFont>() : table->font());
        int width = 0;
        for (int k = g.first; k <= g.second; ++k)
            width += table->isColumnHidden(k) ? 0 : table->columnWidth(k);
        EXPECT_GE(width, fm.horizontalAdvance(at.data().toString())) << at.data().toString().toStdString();
    }
}

} // namespace

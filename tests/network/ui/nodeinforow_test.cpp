#include "../meshfixture.h"

#include "network/discovery.h"
#include "network/networkloading.h"
#include "network/networkoperation.h"
#include "network/networksettings.h"
#include "network/networktable.h"
#include "network/nodecommands.h"
#include "network/ui/networkmanager.h"
#include "network/ui/networktableview.h"
#include "network/ui/nodeinfotreeview.h"
#include "testpaths.h"
#include "xvfb.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollBar>
#include <QTabWidget>
#include <QThread>
#include <QWheelEvent>

#include <functional>

namespace {

// The network table of the network manager with a loaded simulated network; nodes 2 and 5 have
// their peripherals and TR configuration read, the others not.
class NodeInfoRowTest : public MeshFixture {
protected:
    void SetUp() override {
        MeshFixture::SetUp();
        SetDefaultMapSettings(CurrentProject->ORVNETMap);
        CurrentProject->ORVNETMap.SortIndexColumn = 0;
        CurrentProject->ORVNETMap.SortAscending = true;
        LoadKRODefinition(SetupIDE.KRO, QStringLiteral(ORVA_CONFIG_DIR), 2);
        Window = std::make_unique<TNetworkManager>();
        Window->resize(1100, 700);
        SetNetworkHost(Window.get());
        Window->ProjectChanged();
        Window->NetworkManagerPager->setCurrentIndex(2);
        Window->show();
        QApplication::setActiveWindow(Window.get());
        Mesh.SetServices(&Services);
        BuildMesh(40);
        TNetworkOperation op;
        ASSERT_TRUE(RunNetworkOperation(op, [] {
            LoadNetworkData(true, false);
            MeshKRO.Loaded = true;
        }));
        for (uint8_t a : {2, 5}) {
            TMeshNode& n = MeshKRO.Nodes[a];
            n.StatePeripherals = vsLast;
            n.KROVersion = 0x0302;
            n.OSVersion = 0x41;
            n.TRConfig[17] = 11;
            n.Peripherals = OrvNetMap::TPeripherals();
        }
        Window->FillTable();
        View = static_cast<TNetworkTableView*>(Window->GridMeshMap);
        Model = Window->TableModel;
        QApplication::processEvents();
    }
    void TearDown() override {
        SetNetworkHost(nullptr);
        Window.reset();
        MeshFixture::TearDown();
    }
    void Press(int row, int column, Qt::MouseButton button = Qt::LeftButton) {
        View->scrollTo(Model->index(row, column));
        const QPoint at = View->visualRect(Model->index(row, column)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, View->viewport()->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(View->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, View->viewport()->mapToGlobal(at), button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(View->viewport(), &release);
        QApplication::processEvents();
    }
    void ClickAddress(int address) { Press(Model->AddressRow(address), 0); }
    int AddressImage(int address) const {
        return Model->index(Model->AddressRow(address), 0).data(TNetworkTableModel::ImageRole).toInt();
    }
    QStringList TopTexts() const {
        QStringList t;
        for (int i = 0; i < View->TreeTableView->topLevelItemCount(); ++i)
            t << View->TreeTableView->topLevelItem(i)->text(0);
        return t;
    }
    QTreeWidgetItem* TreeItem(const QString& text) const {
        const auto found = View->TreeTableView->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    std::unique_ptr<TNetworkManager> Window;
    TNetworkTableView* View = nullptr;
    TNetworkTableModel* Model = nullptr;
};

// The address column is right-aligned in every row, the header's too; the other columns are
// centred.
TEST_F(NodeInfoRowTest, TheAddressColumnIsRightAlignedInEveryRow) {
    for (int row : {0, 1, Model->AddressRow(5)})
        for (int column : {0, 1, 8}) {
            const int expected = int(Qt::AlignVCenter | (column == 0 ? Qt::AlignRight : Qt::AlignHCenter));
            EXPECT_EQ(Model->index(row, column).data(Qt::TextAlignmentRole).toInt(), expected)
                << row << ", " << column;
        }
}

// A node whose peripherals are not enumerated shows the free cell of the address grid beside its
// address, not a failure mark; an enumerated one shows the arrow that opens its row.
TEST_F(NodeInfoRowTest, ANodeNotEnumeratedShowsTheFreeCellBesideItsAddress) {
    const auto cellPicture = [this](int address) {
        const QModelIndex index = Model->index(Model->AddressRow(address), 0);
        View->scrollTo(index);
        QApplication::processEvents();
        return View->viewport()->grab(View->visualRect(index)).toImage();
    };
    const auto has = [](const QImage& image, const std::function<bool(QColor)>& test) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (test(image.pixelColor(x, y)))
                    return true;
        return false;
    };
    const auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; };
    const auto freeCell = [](QColor c) { return c.rgb() == QColor(0xF4, 0xF6, 0xFA).rgb(); };
    ASSERT_EQ(AddressImage(3), 0);
    const QImage notEnumerated = cellPicture(3);
    EXPECT_FALSE(has(notEnumerated, reddish));
    EXPECT_TRUE(has(notEnumerated, freeCell));
    ASSERT_EQ(AddressImage(5), 14);
    EXPECT_FALSE(has(cellPicture(5), freeCell));
}

// A value with a picture (the Custom KRO Handler line) keeps to the row's height: the picture
// does not push the text beside it out of the row.
TEST(NodeInfoTreeRows, APictureBesideAValueKeepsTheRowsHeight) {
    TNodeInfoTreeView tree;
    tree.resize(400, 200);
    TNodeInfoTree info;
    info.Current = true;
    info.Items << TNodeInfoItem{QStringLiteral("KRO interface:"), QStringLiteral("SPI"), {}, true, {}}
               << TNodeInfoItem{QStringLiteral("Custom KRO Handler detected:"),
                                QStringLiteral("<html>No <img src=\"48\">"),
                                {},
                                true,
                                {}};
    tree.ShowTree(info);
    tree.show();
    QApplication::processEvents();
    // The letters of "No" end above the row's bottom edge, as those of a plain value do.
    const auto lowestLetterRow = [&tree](int row, const QString& text) {
        const QRect cell = tree.visualRect(tree.model()->index(row, 1));
        const QImage image = tree.viewport()->grab(cell).toImage();
        const int width = std::min(image.width(), QFontMetrics(tree.font()).horizontalAdvance(text) + 6);
        int lowest = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < width; ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    lowest = y;
        return std::pair{lowest, image.height()};
    };
    const auto [plain, plainHeight] = lowestLetterRow(0, QStringLiteral("SPI"));
    const auto [pictured, picturedHeight] = lowestLetterRow(1, QStringLiteral("No"));
    ASSERT_GE(plain, 0);
    ASSERT_GE(pictured, 0);
    EXPECT_EQ(picturedHeight, plainHeight);
    EXPECT_LE(pictured, plain + 1);
    EXPECT_LT(pictured, picturedHeight - 1);
}

// Every shown column is at least as wide as its caption: no header is cut.
TEST_F(NodeInfoRowTest, NoColumnCaptionIsCut) {
    for (int c = 0; c < NetworkTableColumns; ++c) {
        if (View->isColumnHidden(c) || View->columnSpan(1, c) > 1)
            continue;
        const QModelIndex caption = Model->index(1, c);
        const QVariant f = caption.data(Qt::FontRole);
        const QFontMetrics fm(f.isValid() ? f.value<QFont>() : View->font());
        for (const QString& line : caption.data().toString().split('\n'))
            EXPECT_GE(View->columnWidth(c), fm.horizontalAdvance(line)) << line.toStdString();
    }
}

// The table is measured when it is shown: changed, and a node's row opened, while its page is behind
// another tab, it comes up as it would have in sight: the group row merged over the shown columns,
// every column as wide and the node's information over the same columns.
TEST_F(NodeInfoRowTest, ATableChangedBehindAnotherTabComesUpAsInSight) {
    struct THeader {
        QList<int> Widths, Groups;
    };
    const auto header = [this] {
        THeader h;
        for (int c = 0; c < NetworkTableColumns; ++c) {
            h.Widths << View->columnWidth(c);
            h.Groups << View->columnSpan(0, c);
        }
        return h;
    };
    // In sight: the OS group over both its columns, then over column 10 alone.
    View->SetColumnShown(11, false);
    View->SetColumnShown(11, true);
    const THeader both = header();
    ASSERT_EQ(both.Groups[10], 2);
    ClickAddress(2);
    ASSERT_TRUE(View->NodeInfoRowOpen());
    const int detailSpan = View->columnSpan(Model->DetailRow(), 1);
    Window->CollapseNodeInfoRow();
    View->SetColumnShown(11, false);
    const THeader alone = header();
    ASSERT_EQ(alone.Groups[10], 1);
    View->SetColumnShown(11, true);

    const auto behindAnotherTab = [this] {
        Window->NetworkManagerPager->setCurrentIndex(0);
        QApplication::processEvents();
        ASSERT_FALSE(View->isVisible());
    };
    const auto shownAgain = [this, &header](const THeader& inSight) {
        Window->NetworkManagerPager->setCurrentIndex(2);
        QApplication::processEvents();
        ASSERT_TRUE(View->isVisible());
        const THeader shown = header();
        EXPECT_EQ(shown.Widths, inSight.Widths);
        EXPECT_EQ(shown.Groups, inSight.Groups);
    };
    behindAnotherTab();
    View->SetColumnShown(11, false);
    shownAgain(alone);

    // A node's row opened out of sight takes its columns from the widths as they will show.
    behindAnotherTab();
    View->SetColumnShown(11, true);
    Window->SelectNode(2);
    ASSERT_TRUE(View->NodeInfoRowOpen());
    EXPECT_EQ(View->columnSpan(Model->DetailRow(), 1), detailSpan);
    shownAgain(both);
    EXPECT_EQ(View->columnSpan(Model->DetailRow(), 1), detailSpan);
}

TEST_F(NodeInfoRowTest, AClickOnAnAddressOpensAndClosesTheDetailRow) {
    const int rows = Model->rowCount();
    // A node whose peripherals were never read has nothing to show.
    ClickAddress(3);
    EXPECT_FALSE(View->NodeInfoRowOpen());
    EXPECT_EQ(AddressImage(3), 0); // image 0, not the open or closed marker
    EXPECT_EQ(AddressImage(2), 14);

    ClickAddress(2);
    ASSERT_TRUE(View->NodeInfoRowOpen());
    const int detail = Model->DetailRow();
    EXPECT_EQ(detail, Model->AddressRow(2) + 1);
    EXPECT_EQ(Model->rowCount(), rows + 1);
    EXPECT_EQ(Model->RowAddress(detail), -1);
    EXPECT_EQ(Model->RowAddress(detail + 1), 3); // the rows below keep their nodes
    EXPECT_EQ(AddressImage(2), 13);
    EXPECT_EQ(View->rowHeight(detail), 210);
    EXPECT_EQ(View->columnSpan(detail, 1), 11);
    EXPECT_TRUE(View->TreeTableView->isVisible());
    EXPECT_TRUE(View->indexWidget(Model->index(detail, 1))->isAncestorOf(View->TreeTableView));
    EXPECT_EQ(Window->focusWidget(), View->TreeTableView);
    EXPECT_TRUE(TopTexts().contains("TR Configuration"));
    ASSERT_NE(TreeItem("RF Channel A:"), nullptr);
    EXPECT_EQ(TreeItem("RF Channel A:")->text(1), "11");
    EXPECT_EQ(TreeItem("RF Channel A:")->foreground(0).color(), QColor(Qt::black));

    // A second click on its own address only closes it; the tree is kept for the next row.
    ClickAddress(2);
    EXPECT_FALSE(View->NodeInfoRowOpen());
    EXPECT_EQ(Model->rowCount(), rows);
    EXPECT_EQ(AddressImage(2), 14);
    EXPECT_FALSE(View->TreeTableView->isVisible());
    EXPECT_EQ(View->TreeTableView->parentWidget(), View);

    // Another address moves it; so does a click below the open row, whose rows move up.
    ClickAddress(2);
    ClickAddress(5);
    EXPECT_EQ(Model->DetailAddress(), 5);
    EXPECT_EQ(Model->DetailRow(), Model->AddressRow(5) + 1);
    EXPECT_EQ(AddressImage(2), 14);
    EXPECT_EQ(View->currentIndex().row(), Model->AddressRow(5));
    EXPECT_EQ(Model->rowCount(), rows + 1);

    // A click on another column of a node leaves it open; one on the group heading closes it.
    Press(Model->AddressRow(2), 3);
    EXPECT_TRUE(View->NodeInfoRowOpen());
    Press(0, 3);
    EXPECT_FALSE(View->NodeInfoRowOpen());

    // Read by an earlier operation: grey.
    MeshKRO.Nodes[5].StatePeripherals = vsEarlier;
    ClickAddress(5);
    ASSERT_TRUE(View->NodeInfoRowOpen());
    EXPECT_EQ(TreeItem("RF Channel A:")->foreground(0).color(), QColor(Qt::gray));
}

TEST_F(NodeInfoRowTest, SortColumnCommandsRefillAndTheHostCloseIt) {
    const struct {
        const char* What;
        std::function<void()> Do;
    } closers[] = {
        {"sort by a caption", [this] { Press(1, 2); }},
        {"column menu", [this] { View->SetColumnShown(4, false); }},
        {"select all columns", [this] { View->SelectAllColumns(); }},
        {"refill", [this] { Window->FillTable(); }},
        {"host collapse", [] { NetworkHost().CollapseNodeInfoRow(); }},
        {"model sort", [this] { Model->sort(3, Qt::DescendingOrder); }},
    };
    for (const auto& c : closers) {
        ASSERT_TRUE(View->OpenNodeInfoRow(2)) << c.What;
        const int rows = Model->rowCount();
        c.Do();
        EXPECT_FALSE(View->NodeInfoRowOpen()) << c.What;
        EXPECT_LT(Model->rowCount(), rows) << c.What;
        EXPECT_FALSE(View->TreeTableView->isVisible()) << c.What;
        EXPECT_EQ(View->TreeTableView->parentWidget(), View) << c.What;
        EXPECT_EQ(AddressImage(2), 14) << c.What;
    }
    EXPECT_EQ(CurrentProject->ORVNETMap.SortIndexColumn, 2);
    // A sort keeps the current cell on its node.
    View->setCurrentIndex(Model->index(Model->AddressRow(7), 2));
    Model->sort(0, Qt::DescendingOrder);
    EXPECT_EQ(Model->RowAddress(View->currentIndex().row()), 7);
}

TEST_F(NodeInfoRowTest, TheWheelIsSwallowedWhileTheRowIsOpen) {
    auto wheel = [this] {
        const QPoint at = View->viewport()->rect().center();
        QWheelEvent e(at, View->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(View->viewport(), &e);
        QApplication::processEvents();
    };
    QScrollBar* bar = View->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_TRUE(View->OpenNodeInfoRow(2));
    const int at = bar->value();
    wheel();
    EXPECT_EQ(bar->value(), at);
    View->CollapseNodeInfoRow();
    wheel();
    EXPECT_GT(bar->value(), at);
}

TEST_F(NodeInfoRowTest, TheTreeKeepsItsBranchesAndSelectionInTheProject) {
    ASSERT_TRUE(View->OpenNodeInfoRow(2));
    QTreeWidgetItem* config = TreeItem("TR Configuration");
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->isExpanded());
    CurrentProject->FModifi = false;
    config->setExpanded(false);
    EXPECT_FALSE(CurrentProject->ORVNETMap.ExpandTreeTableView.Config);
    EXPECT_TRUE(CurrentProject->FModifi);
    QTreeWidgetItem* mode = TreeItem("RF Mode:");
    View->TreeTableView->setCurrentItem(mode);
    const int position = CurrentProject->ORVNETMap.ExpandTreeTableView.SelectPosition;
    EXPECT_EQ(position, View->TreeTableView->AbsoluteIndex(mode));
    EXPECT_GT(position, 0);

    // The next node's tree comes up the same way.
    ASSERT_TRUE(View->OpenNodeInfoRow(5));
    EXPECT_FALSE(TreeItem("TR Configuration")->isExpanded());
    EXPECT_EQ(View->TreeTableView->currentItem(), TreeItem("RF Mode:"));
}

TEST_F(NodeInfoRowTest, EnumerationShowsTheNodesInformation) {
    QByteArray config(32, '\0');
    config[17] = 42;
    Services.SetConfiguration(4, config, 0xC3, 0x02);
    Services.SetPeripherals(4, {{0x20, 0, 1, 0, 0}});
    MeshKRO.NodeAddress = 4;
    ASSERT_TRUE(View->OpenNodeInfoRow(2));
    ASSERT_TRUE(EnumerateNode()) << Texts().join("|").toStdString();
    EXPECT_EQ(Model->DetailAddress(), 4);
    EXPECT_EQ(View->currentIndex().row(), Model->AddressRow(4));
    ASSERT_NE(TreeItem("RF Channel A:"), nullptr);
    EXPECT_EQ(TreeItem("RF Channel A:")->text(1), "42");
}

TEST_F(NodeInfoRowTest, OperationsThatChangeANodeCloseTheRow) {
    // The OS read of a node refills the table with the row closed.
    ASSERT_TRUE(View->OpenNodeInfoRow(2));
    MeshKRO.NodeAddress = 3;
    ASSERT_TRUE(RunDeviceCommand(TDeviceCommand::OSRead)) << Texts().join("|").toStdString();
    EXPECT_FALSE(View->NodeInfoRowOpen());
    EXPECT_FALSE(View->TreeTableView->isVisible());
}

// The table with an open detail row under a real X server: build/screenshots/networktable_detail.png.
TEST_F(NodeInfoRowTest, ScreenshotUnderARealXServer) {
    const QString shot = QStringLiteral(ORVA_BINARY_DIR "/screenshots/networktable_detail.png");
    if (qEnvironmentVariableIsSet("ORVA_DETAIL_SCREENSHOT_CHILD")) {
        TMeshNode& n = MeshKRO.Nodes[5];
        n.HWPID = 0x0402;
        n.HWPIDVersion = 0x0103;
        n.OSFlags = 0x04;
        n.StdPeripherals = 1;
        n.TRConfig[32 + 11] = 0x31;
        n.TRConfig[5] = 0x01;
        OrvNetMap::TPeripheral sensor;
        sensor.Number = sensor.PerType = 0x5E;
        sensor.Data = QByteArray("\x01\x05", 2);
        n.Peripherals->insert(0x5E, sensor);
        OrvNetMap::TPeripheral os;
        os.Number = 2;
        os.PerType = 1;
        n.Peripherals->insert(2, os);
        Window->FillTable();
        ASSERT_TRUE(View->OpenNodeInfoRow(5));
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
            QThread::msleep(50);
        }
        QDir().mkpath(QFileInfo(shot).path());
        ASSERT_TRUE(Window->grab().save(shot));
        return;
    }
    TXvfb x;
    if (x.Display.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    QFile::remove(shot);
    const TXvfbRun child = x.RunTest("ORVA_DETAIL_SCREENSHOT_CHILD",
                                     QStringLiteral("NodeInfoRowTest.ScreenshotUnderARealXServer"));
    ASSERT_TRUE(child.Finished);
    EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());
}

} // namespace

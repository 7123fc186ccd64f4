// The packet inspector's tree as the user sees it: every cell's text whole in the columns it spans,
// at the width of a narrow dock and of a floated window; the roots opened and closed as the project
// keeps them, without the rebuild counting as the user's edit; the user's row selected again on the
// next record.
#include "common/kro.h"
#include "common/ui/cellspan.h"
#include "ide/shell/ui/logpanes.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "logs/packetinspector.h"
#include "state/project.h"
#include "state/setupide.h"
#include "support/ui/clipcheck.h"
#include "testpaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

class InspectorTree : public ::testing::Test {
protected:
    void SetUp() override {
        CreateCurrentProject();
        FOldKRO = SetupIDE.KRO;
        CurrentProject->Terminal.KROVersionID = 2;
        CurrentProject->Terminal.KROVersion = 0x0300;
        CurrentProject->Terminal.Inspector = TInspector{true, true, true, true, true, 0};
        LoadKRODefinition(SetupIDE.KRO, QStringLiteral(ORVA_CONFIG_DIR), 2);
        LogTerminal().Clear();
        Feeder = std::make_unique<TLogTerminal>(LogTerminal());
        Logs = std::make_unique<TLogPanes>(*Feeder);
        auto* layout = new QVBoxLayout(&Host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(Logs->PacketInspectorPane);
        // The inspector's window makes its tree when it first shows.
        EXPECT_EQ(Logs->TreePacketInspector, nullptr);
        Host.show();
        Tree = Logs->TreePacketInspector;
        EXPECT_NE(Tree, nullptr);
        // left shown: the tests show it again at their own size
    }
    void TearDown() override {
        Logs.reset();
        Feeder.reset();
        ShowPacketInspector(-1);
        PacketInspector().SetSelection({});
        LogTerminal().Clear();
        SetupIDE.KRO = FOldKRO;
        FreeCurrentProject();
    }

    int Add(bool received, TTerminalMode mode, const QByteArray& data) {
        int index = -1;
        {
            TLogTerminalAppend record(LogTerminal());
            record->RX_TX = received;
            record->TerminalMode = mode;
            record.SetData(data);
            index = record.Index();
        }
        LogTerminal().Complete(index, CurrentKROProtocol());
        return index;
    }
    void Show(int index) {
        ShowPacketInspector(index);
        Logs->FillPacketInspector();
        QApplication::processEvents();
    }

    // Every cell whose text shows less than it needs, as "<row path> column <c>: <text>".
    QStringList CutCells() const {
        QStringList cut;
        const std::function<void(QTreeWidgetItem*, const QString&)> walk = [&](QTreeWidgetItem* item,
                                                                               const QString& path) {
            for (int c = 0; c < Tree->columnCount(); ++c) {
                QString text = item->text(c);
                if (text.isEmpty())
                    continue;
                if (text.startsWith(QLatin1String("<html>"))) {
                    QTextDocument doc;
                    doc.setHtml(text);
                    text = doc.toPlainText();
                }
                QFont font = item->font(c);
                font.setBold(item->text(c).contains(QLatin1String("<B>")) || font.bold());
                const int need = QFontMetrics(font).horizontalAdvance(text);
                const int span = std::max(1, item->data(c, CellSpanRole).toInt());
                // The cell's own column (the first loses the row's indentation) and those it spans.
                int shown = Tree->visualRect(Tree->indexFromItem(item, c)).width();
                for (int more = 1; more < span && c + more < Tree->columnCount(); ++more)
                    shown += Tree->columnWidth(c + more);
                if (shown < need)
                    cut << QStringLiteral("%1 column %2: \"%3\" needs %4, shows %5")
                               .arg(path)
                               .arg(c)
                               .arg(text)
                               .arg(need)
                               .arg(shown);
            }
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), path + QLatin1Char('/') + QString::number(i));
        };
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            walk(Tree->topLevelItem(i), QString::number(i));
        return cut;
    }

    TKRO FOldKRO;
    std::unique_ptr<TLogTerminal> Feeder;
    std::unique_ptr<TLogPanes> Logs;
    QTreeWidget* Tree = nullptr;
    QWidget Host;
};

// A terminal line, an SPI packet, a protocol request with its confirmation and a response, each shown
// while the window is closed and then opened: at the width of a narrow dock and of a floated window
// every cell shows its text whole (the tree scrolls sideways to the columns beyond the pane), and the
// clipping check finds nothing in the tree.
TEST_F(InspectorTree, EveryCellShowsItsTextWhole) {
    const int records[] = {
        Add(true, mTerminal, "Hello module"),
        Add(false, mSPItest, QByteArray::fromHex("0102030405")),
        Add(false, mKROTest, QByteArray::fromHex("010006 03 ffff")),
        Add(true, mKROTest, QByteArray::fromHex("010006 03 ffff ff 04 00 05")),
        Add(true, mKROTest, QByteArray::fromHex("010006 83 ffff 00 40 0102")),
    };
    for (const QSize size : {QSize(260, 560), QSize(640, 700)}) {
        Host.resize(size);
        for (int record : records) {
            SCOPED_TRACE(QStringLiteral("record %1 at %2 px").arg(record).arg(size.width()).toStdString());
            // Shown while the window is closed (a record followed in the background), then opened.
            Host.hide();
            Show(record);
            Host.show();
            QApplication::processEvents();
            ASSERT_GT(Tree->topLevelItemCount(), 0);
            EXPECT_EQ(CutCells(), QStringList());
            for (const QString& f : ClipFindings(&Host, false))
                EXPECT_FALSE(f.contains(QLatin1String("TreePacketInspector"))) << f.toStdString();
        }
    }
    // The header block's values are not squeezed into the caption columns.
    Show(records[2]);
    QTreeWidgetItem* date = Tree->topLevelItem(0)->child(0);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(0), QStringLiteral("<html>Date:"));
    EXPECT_EQ(date->data(2, CellSpanRole).toInt(), 5);
    EXPECT_GE(Tree->visualRect(Tree->indexFromItem(date, 2)).width() + Tree->columnWidth(3) +
                  Tree->columnWidth(4) + Tree->columnWidth(5) + Tree->columnWidth(6),
              QFontMetrics(Tree->font()).horizontalAdvance(QStringLiteral("16.12.2026")));
}

// The rebuild opens the roots the project says are open and leaves the rest closed, and it is not
// the user's edit: the project stays unchanged. Closing a root is the user's: the project keeps it.
// The row the user selected is selected again when the next record shows.
TEST_F(InspectorTree, TheRebuildKeepsTheProjectsRootsAndTheUsersRow) {
    TInspector& view = CurrentProject->Terminal.Inspector;
    view = TInspector{true, false, true, false, false, 0};
    const int request = Add(false, mKROTest, QByteArray::fromHex("010006 03 ffff 0102"));
    const int response = Add(true, mKROTest, QByteArray::fromHex("010006 83 ffff 00 40 0102"));
    CurrentProject->FModifi = false;
    Host.resize(400, 600);
    Host.show();
    Show(request);
    ASSERT_EQ(Tree->topLevelItemCount(), 4); // header, protocol, spacer, data
    EXPECT_TRUE(Tree->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(Tree->topLevelItem(1)->isExpanded());
    EXPECT_FALSE(Tree->topLevelItem(3)->isExpanded());
    EXPECT_FALSE(CurrentProject->FModifi);
    EXPECT_EQ(view, (TInspector{true, false, true, false, false, 0}));

    // The user opens the data block and clicks its third byte.
    Tree->topLevelItem(3)->setExpanded(true);
    EXPECT_TRUE(view.ViewData);
    EXPECT_TRUE(CurrentProject->FModifi);
    QTreeWidgetItem* third = Tree->topLevelItem(3)->child(2);
    Tree->scrollToItem(third);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Tree->visualItemRect(third).center());
    ASSERT_EQ(Tree->currentItem(), third);

    CurrentProject->FModifi = false;
    Show(response);
    EXPECT_FALSE(CurrentProject->FModifi);
    ASSERT_NE(Tree->currentItem(), nullptr);
    EXPECT_EQ(Tree->currentItem()->parent(), Tree->topLevelItem(3));
    EXPECT_EQ(Tree->topLevelItem(3)->indexOfChild(Tree->currentItem()), 2);
    EXPECT_TRUE(Tree->topLevelItem(3)->isExpanded());
}

// The inspector's window is made when it first shows: a record shown before then is in its tree
// when it is made, row for row as in a window made at once.
TEST_F(InspectorTree, AWindowMadeLaterShowsTheRecordShownBefore) {
    const int record = Add(true, mKROTest, QByteArray::fromHex("010006 83 ffff 00 40 0102"));
    TLogPanes late(*Feeder);
    EXPECT_EQ(late.TreePacketInspector, nullptr) << "made before it was shown";
    ShowPacketInspector(record);
    late.FillPacketInspector();
    Logs->FillPacketInspector();
    QWidget host;
    (new QVBoxLayout(&host))->addWidget(late.PacketInspectorPane);
    host.show();
    QApplication::processEvents();
    ASSERT_NE(late.TreePacketInspector, nullptr) << "not made when shown";
    const auto rows = [](const QTreeWidget& tree) {
        QStringList texts;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            for (int c = 0; c < tree.columnCount(); ++c)
                texts << tree.topLevelItem(i)->text(c);
        return texts;
    };
    ASSERT_GT(Tree->topLevelItemCount(), 0);
    EXPECT_EQ(rows(*late.TreePacketInspector), rows(*Tree));
}

// "Any" shows the newest record at once; "Tx " the newest sent one.
TEST_F(InspectorTree, ALastRecordChoiceShowsItsRecordAtOnce) {
    Add(false, mTerminal, "first");
    Add(true, mTerminal, "second");
    Host.resize(400, 600);
    Host.show();
    QApplication::processEvents();
    auto* any = Logs->PacketInspectorPane->findChild<QCheckBox*>(QStringLiteral("DataInspectLastCheckBox"));
    auto* tx = Logs->PacketInspectorPane->findChild<QCheckBox*>(QStringLiteral("DataInspectLastTxCheckBox"));
    ASSERT_TRUE(any && tx);
    QTest::mouseClick(any, Qt::LeftButton);
    ASSERT_GT(Tree->topLevelItemCount(), 0);
    EXPECT_TRUE(Tree->topLevelItem(0)->text(0).contains(QLatin1String("<B>Rx</B>")));
    QTest::mouseClick(tx, Qt::LeftButton);
    EXPECT_FALSE(any->isChecked());
    ASSERT_GT(Tree->topLevelItemCount(), 0);
    EXPECT_TRUE(Tree->topLevelItem(0)->text(0).contains(QLatin1String("<B>Tx</B>")));
    // Inspecting one record ends the following, and the boxes show it.
    Logs->InspectRecord(1);
    EXPECT_EQ(CurrentProject->Terminal.Inspector.LastData, 0);
    EXPECT_FALSE(tx->isChecked() || any->isChecked());
    EXPECT_TRUE(Tree->topLevelItem(0)->text(0).contains(QLatin1String("<B>Rx</B>")));
}

// The hover panel over a bitmap row names the node whose symbol is under the mouse, wherever the
// row's font (and the fonts standing in for its symbols) puts the symbols.
TEST_F(InspectorTree, HoverPanelNamesTheNodeUnderTheMouse) {
    Add(false, mKROTest, QByteArray::fromHex("000000 02 ffff"));
    QByteArray response = QByteArray::fromHex("000000 82 ffff 00 00 26"); // bonded nodes 1, 2 and 5
    response.append(QByteArray(40 - response.size(), '\0'));
    Show(Add(true, mKROTest, response));
    Host.resize(900, 600);
    Host.show();
    QApplication::processEvents();
    auto* panel = Tree->findChild<QLabel*>(QStringLiteral("PanelPacketInspector"));
    ASSERT_NE(panel, nullptr);
    // The first bitmap row: three leading characters, then a symbol a node from node 0 on, with a
    // gap after node 15.
    QTreeWidgetItem* row = nullptr;
    for (QTreeWidgetItemIterator it(Tree); *it && !row; ++it)
        if ((*it)->text(0).contains(QChar(0x25A0)))
            row = *it;
    ASSERT_NE(row, nullptr);
    Tree->scrollToItem(row);
    QApplication::processEvents();
    const QRect cell = Tree->visualRect(Tree->indexFromItem(row, 0));
    const int margin = Tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Tree) + 1;
    const QFontMetrics metrics(row->font(0));
    const QString text = row->text(0);
    for (int node : {1, 2, 3, 5, 9, 15, 16, 23, 31}) {
        const int at = 3 + (node < 16 ? node : node + 1);
        const int middle =
            (metrics.horizontalAdvance(text.left(at)) + metrics.horizontalAdvance(text.left(at + 1))) / 2;
        const QPoint point(cell.left() + margin + middle, cell.center().y());
        QMouseEvent move(QEvent::MouseMove, point, Tree->viewport()->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Tree->viewport(), &move);
        ASSERT_TRUE(panel->isVisible()) << node;
        EXPECT_TRUE(panel->text().contains(QStringLiteral("Node: %1</B>").arg(node)))
            << node << " " << panel->text().toStdString();
        EXPECT_TRUE(panel->text().endsWith(node == 1 || node == 2 || node == 5 ? "Yes" : "No")) << node;
    }
}

} // namespace

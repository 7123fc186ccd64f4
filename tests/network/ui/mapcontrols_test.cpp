/*
 * Drives the address grid, the coordinator address field and the node menu with synthetic Qt
 * events or direct calls, and checks the resulting signals, texts, pixels and the shared MeshKRO
 * model. Because that model is global, the fixture loads a sample tree before each of its tests
 * and resets it afterwards, while the two plain grid tests do the same by hand. The widgets need a
 * running QApplication, and the screenshot test also writes PNG files below the build directory.
 */
#include "../mapmodelfixture.h"

#include "network/networkmapdraw.h"
#include "network/ui/coordinatoraddressedit.h"
#include "network/ui/nodegridview.h"
#include "network/ui/nodemenu.h"
#include "testpaths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

namespace {

class MapControlsTest : public ::testing::Test {
protected:
    void SetUp() override { MapModel::Tree(); }
    void TearDown() override { MapModel::Reset(); }
    // Takes a position local to the widget and delivers the event synchronously, so its effects
    // can be checked on the next line. On a release the set of held buttons is empty, because Qt
    // reports the state after the event.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Typed characters go in as key 0 plus their text, navigation keys as a key code without text.
    static void Key(QWidget* w, int key, const QString& text = QString()) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(MapControlsTest, AddressGridPicksCellsAndShowsLoadedNodes) {
    TNodeGridView grid;
    grid.SetHexLayout(true);
    int picked = -1, menu = -1, shown = -1;
    QObject::connect(&grid, &TNodeGridView::addressPicked, [&](int a) { picked = a; });
    QObject::connect(&grid, &TNodeGridView::nodeMenuRequested, [&](int a, QPoint) { menu = a; });
    QObject::connect(&grid, &TNodeGridView::showNodeRequested, [&](int a) { shown = a; });
    const QPoint cell9 = NodeGridCell(true, 9).center();
    Mouse(&grid, QEvent::MouseButtonRelease, cell9);
    EXPECT_EQ(picked, 9);
    EXPECT_EQ(MeshKRO.NodeAddress, 9);
    EXPECT_TRUE(MeshKRO.GridPicked);
    // The double click is sent alone, without the press and release a real mouse would add, so the
    // signal and the cleared GridPicked come from this one event.
    Mouse(&grid, QEvent::MouseButtonDblClick, cell9);
    EXPECT_EQ(shown, 9);
    EXPECT_FALSE(MeshKRO.GridPicked);

    // A free address is picked but not shown; the right button asks for the menu.
    Mouse(&grid, QEvent::MouseButtonRelease, NodeGridCell(true, 200).center(), Qt::RightButton);
    EXPECT_EQ(menu, 200);
    // Still 9 from the earlier double click; cleared so that -1 afterwards proves no new signal
    // came.
    shown = -1;
    Mouse(&grid, QEvent::MouseButtonDblClick, NodeGridCell(true, 200).center());
    EXPECT_EQ(shown, -1);
    // The cell of address 0 cannot be hit; a busy device thread refuses the menu.
    picked = menu = -1;
    Mouse(&grid, QEvent::MouseButtonRelease, NodeGridCell(true, 0).center());
    EXPECT_EQ(picked, -1);
    EXPECT_FALSE(MeshKRO.GridPicked);
    // The first hook answers false here. It blocks the menu but not the pick, so the right click
    // still reports 9.
    grid.SetHooks({[] { return false; }, nullptr, nullptr});
    Mouse(&grid, QEvent::MouseButtonRelease, cell9, Qt::RightButton);
    EXPECT_EQ(picked, 9);
    EXPECT_EQ(menu, -1);

    const TNodeGridFields f = NodeGridFields();
    EXPECT_EQ(f.Bonded, "12");
    EXPECT_EQ(f.BondedInterval, "<1,12>");
    // The hint is the escaped form of the interval, since rich text would take <1,12> for a tag.
    EXPECT_EQ(f.BondedHint, "&lt;1,12&gt;");
    EXPECT_EQ(f.Discovered, "10");
    EXPECT_EQ(f.DiscoveredInterval, "<1,10>");
}

TEST_F(MapControlsTest, CoordinatorAddressWrapsClampsAndResetsOnlyOnNewValues) {
    TCoordinatorAddressEdit field;
    field.setText("239");
    // Loads the tree again after setText, so the checks start from a loaded network whatever
    // setting the text did to it.
    MapModel::Tree();
    ASSERT_TRUE(MeshKRO.Loaded);
    Key(field.Edit, Qt::Key_Right); // no new value: the network stays
    Key(field.Edit, 0, "x");
    Key(field.Edit, Qt::Key_End);
    Key(field.Edit, 0, "5"); // the field is full
    EXPECT_EQ(field.text(), "239");
    EXPECT_TRUE(MeshKRO.Loaded);
    // One step up from 239 wraps to 0. As this is a new value, the loaded network is dropped and
    // its bonded count falls to 0.
    Key(field.Edit, Qt::Key_Up);
    EXPECT_EQ(field.text(), "0");
    EXPECT_FALSE(MeshKRO.Loaded);
    EXPECT_EQ(MeshKRO.BondedCount, 0);
    Key(field.Edit, Qt::Key_PageDown);
    EXPECT_EQ(field.text(), "239");
    field.SpinUp->click();
    EXPECT_EQ(field.text(), "0");

    field.Edit->clear();
    // Typed digit by digit: 3 and 30 are in range, 300 exceeds the maximum and is clamped to 239.
    for (const char* c : {"3", "0", "0"})
        Key(field.Edit, 0, QString::fromLatin1(c));
    EXPECT_EQ(field.text(), "239");
    field.Edit->clear();
    field.SpinDown->click(); // an empty text counts as 0
    EXPECT_EQ(field.text(), "239");
}

TEST_F(MapControlsTest, NodeMenuTakesTheWindowsActions) {
    // The lookup makes a parentless action for each requested name and uses the name as its text,
    // so menu entries can be compared by action name. QMenu does not own added actions, hence the
    // list for deleting them at the end.
    QList<QAction*> owned;
    const auto lookup = [&](const QString& name) {
        auto* a = new QAction(name);
        owned << a;
        return a;
    };
    QMenu menu;
    TNodeMenuContext c;
    c.Address = 0;
    c.MainNetwork = false;
    c.KROVersion = 0x0302;
    FillNodeMenu(menu, c, lookup);
    // Separators become "-", so two in a row would show up as "-,-" in the joined text.
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts.first(), "Coordinator Address: 0");
    // The header is drawn as a band of the popup headers' colour.
    auto* header = qobject_cast<QWidgetAction*>(menu.actions().first());
    ASSERT_NE(header, nullptr);
    auto* band = qobject_cast<QLabel*>(header->defaultWidget());
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->text(), "Coordinator Address: 0");
    EXPECT_TRUE(band->font().bold() || band->styleSheet().contains("bold"));
    // Samples a pixel near the top right corner, 3 from the right edge, to read the band's
    // background instead of its lettering.
    const QImage drawn = band->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(drawn.width() - 3, 2), QColor(0xE9, 0xEC, 0xEE));
    EXPECT_GE(drawn.width(), 200);
    EXPECT_FALSE(texts.contains("ActionSendPacket"));
    EXPECT_TRUE(texts.contains("ActionPopupSwitchToMain"));
    EXPECT_FALSE(texts.join(',').contains("-,-"));
    EXPECT_NE(texts.last(), "-");

    // Refills the same menu without a node. A count of exactly 2 also shows that the earlier
    // entries were removed.
    c.Address = -1;
    FillNodeMenu(menu, c, lookup);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "ActionPopupSelectAllNode");
    qDeleteAll(owned);
}

} // namespace

namespace {

// The address grid's header digits are set in points, so that they grow with the screen's
// resolution as the rest of the window's text does: drawn at twice the resolution, the column
// digits are about twice as tall.
TEST(AddressGridHeader, DigitsAreSetInPoints) {
    MapModel::Tree();
    for (bool hex : {true, false}) {
        const auto digitHeight = [hex](int dpi) {
            QImage image(NodeGridSize(hex), QImage::Format_ARGB32);
            // Converts dots per inch to dots per metre: 72 / 0.0254 rounds to 2835. QPainter
            // scales point sizes by this value, so it must be set before painting starts.
            image.setDotsPerMeterX(qRound(dpi / 0.0254));
            image.setDotsPerMeterY(qRound(dpi / 0.0254));
            {
                // The inner scope ends the painter before the pixels are read.
                QPainter p(&image);
                DrawNodeGrid(p, hex);
            }
            // The dark pixels of the column header, above the first row of cells.
            int top = image.height(), bottom = -1;
            // Stops above the cell of address 1, so digits inside the cells don't count. If no
            // dark pixel is found, top stays at the image height and bottom at -1, giving a
            // negative height that fails the check for more than 3.
            for (int y = 0; y < NodeGridCell(hex, 1).top(); ++y)
                for (int x = 42; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 0x40) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            return bottom - top + 1;
        };
        const int normal = digitHeight(72), fine = digitHeight(144);
        EXPECT_GT(normal, 3) << hex;
        // Asks for one and a half times rather than double, leaving room for pixel rounding: a
        // height of 7 needs at least 10. Digits set in pixels would keep the same height and fail.
        EXPECT_GE(fine, normal * 3 / 2) << hex << " " << normal << " " << fine;
    }
    MapModel::Reset();
}

TEST(AddressGridScreenshot, BothLayouts) {
    MapModel::Tree();
    for (bool hex : {true, false}) {
        TNodeGridView grid;
        grid.SetHexLayout(hex);
        // Choosing the layout must also resize the widget, as the grab below covers exactly its
        // current size.
        EXPECT_EQ(grid.size(), NodeGridSize(hex));
        const QString dir = QStringLiteral(ORVA_BINARY_DIR) + "/screenshots";
        QDir().mkpath(dir);
        EXPECT_TRUE(grid.grab().save(dir + (hex ? "/address_grid_hex.png" : "/address_grid_dec.png")));
    }
    MapModel::Reset();
}

} // namespace

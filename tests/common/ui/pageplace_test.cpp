#include "common/ui/pageplace.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>

#include <gtest/gtest.h>

// A page made on its first showing is not made for a dock tabbed behind another (Qt shows such a
// dock out of sight); it is made when its tab is chosen or its dock floats, and at once in a dock
// in sight.
TEST(PagePlace, ADockBehindATabMakesItsPageWhenItsTabIsChosen) {
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    QDockWidget* docks[3];
    TPagePlace* places[3];
    int made[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        docks[i] = new QDockWidget(QStringLiteral("Dock %1").arg(i), &window);
        docks[i]->setObjectName(QStringLiteral("Dock%1").arg(i));
        places[i] = new TPagePlace([&made, i] { ++made[i]; });
        docks[i]->setWidget(places[i]);
        window.addDockWidget(Qt::BottomDockWidgetArea, docks[i]);
    }
    window.tabifyDockWidget(docks[0], docks[1]);
    window.tabifyDockWidget(docks[0], docks[2]);
    docks[0]->raise();
    window.resize(600, 400);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(made[0], 1);
    EXPECT_EQ(made[1], 0) << "made behind another dock's tab";
    EXPECT_EQ(made[2], 0) << "made behind another dock's tab";
    EXPECT_FALSE(places[1]->Made());

    docks[1]->raise(); // its tab chosen
    QApplication::processEvents();
    EXPECT_EQ(made[1], 1);
    EXPECT_TRUE(places[1]->Made());
    docks[2]->setFloating(true);
    QApplication::processEvents();
    EXPECT_EQ(made[2], 1);

    // Shown again behind a tab, a made page is not made twice; an unmade one asked for is made.
    docks[0]->raise();
    window.hide();
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(made[0] + made[1] + made[2], 3);
}

// Asked for before its tab is chosen, the page is made then, and not again when the tab is chosen.
TEST(PagePlace, APageAskedForBehindATabIsMadeOnce) {
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    int made = 0;
    auto* front = new QDockWidget(QStringLiteral("Front"), &window);
    auto* back = new QDockWidget(QStringLiteral("Back"), &window);
    front->setWidget(new QWidget);
    auto* place = new TPagePlace([&made] { ++made; });
    back->setWidget(place);
    window.addDockWidget(Qt::BottomDockWidgetArea, front);
    window.addDockWidget(Qt::BottomDockWidgetArea, back);
    window.tabifyDockWidget(front, back);
    front->raise();
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(made, 0);
    place->Make();
    EXPECT_EQ(made, 1);
    back->raise();
    QApplication::processEvents();
    EXPECT_EQ(made, 1);
}

#include "ide/shell/ui/homepage.h"
#include "state/setupide.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

QColor TextColor(const QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}

TEST(HomePage, RecentProjectsShowTheirStateAndClicksOpenOrOfferRemoval) {
    THomePage page;
    std::array<TFileRecent, 10> recent{};
    recent[0] = {"/p/alpha.orvaprj", true};
    recent[1] = {"/p/gone.orvaprj", false};
    page.UpdateProjectRecent(recent);
    EXPECT_FALSE(page.RecentName(1)->isHidden());
    EXPECT_EQ(page.RecentName(1)->text(), "alpha");
    EXPECT_EQ(page.RecentPath(2)->text(), "/p/gone.orvaprj");
    EXPECT_TRUE(page.RecentName(3)->isHidden());
    EXPECT_EQ(TextColor(page.RecentName(1)), QColor(0x29, 0x39, 0x55));
    EXPECT_EQ(TextColor(page.RecentName(2)), QColor(0xD2, 0x00, 0x00));
    // The picture tells a missing project too, and follows the file when the list is shown again.
    const auto picture = [&](int n) { return page.RecentImage(n)->pixmap().toImage(); };
    EXPECT_NE(picture(1), picture(2));
    recent[1].Available = true;
    page.UpdateProjectRecent(recent);
    EXPECT_EQ(picture(1), picture(2));
    recent[1].Available = false;
    page.UpdateProjectRecent(recent);
    EXPECT_NE(picture(1), picture(2));

    // Hovering lights the entry's labels; leaving gives a missing project its red back.
    page.Highlight(2, true);
    EXPECT_EQ(TextColor(page.RecentPath(2)), QColor(0xDE, 0xB1, 0x3D));
    EXPECT_TRUE(page.RecentPath(2)->font().underline());
    page.Highlight(2, false);
    EXPECT_EQ(TextColor(page.RecentPath(2)), QColor(0xD2, 0x00, 0x00));

    QStringList opened;
    QList<int> removed, commands;
    page.OnOpenRecent = [&](const QString& f) { opened << f; };
    page.OnRemoveRecent = [&](int i) { removed << i; };
    page.OnCommand = [&](int tag) { commands << tag; };
    page.LabelPrjMouseClick(2, true);  // the picture of a missing project: remove it?
    page.LabelPrjMouseClick(2, false); // its name: try to open it
    page.LabelPrjMouseClick(1, true);
    page.LabelPrjMouseClick(3, false); // a free entry does nothing
    page.LabelPrjMouseClick(12, false);
    page.LabelPrjMouseClick(100, false); // a heading
    EXPECT_EQ(removed, QList<int>{2});
    EXPECT_EQ(opened, (QStringList{"/p/gone.orvaprj", "/p/alpha.orvaprj"}));
    EXPECT_EQ(commands, QList<int>{12});

    // The popup acts on the addressed entry.
    page.FRecentIndex = 1;
    QStringList texts;
    for (QAction* a : page.WinPopupMenu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Open Project", "Open Project Location", "Remove From List"}));
    page.WinPopupMenu->actions().at(0)->trigger();
    page.WinPopupMenu->actions().at(2)->trigger();
    EXPECT_EQ(opened.last(), "/p/alpha.orvaprj");
    EXPECT_EQ(removed.last(), 1);
}

// Every listed project, the ninth and tenth too, has the popup over its picture and labels; Open
// Project and Open Project Location are offered only for a project whose file is there.
TEST(HomePage, ThePopupServesEveryListedProjectAndOpensOnlyExistingOnes) {
    THomePage page;
    std::array<TFileRecent, 10> recent{};
    for (int i = 0; i < 10; ++i)
        recent[size_t(i)] = {QStringLiteral("/p/%1.orvaprj").arg(i + 1), i != 1};
    recent[8].Available = false;
    page.UpdateProjectRecent(recent);
    const struct {
        int Entry;
        bool Opens;
    } cases[] = {{1, true}, {2, false}, {8, true}, {9, false}, {10, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Entry);
        for (QLabel* label : {page.RecentImage(k.Entry), page.RecentName(k.Entry), page.RecentPath(k.Entry)}) {
            page.FRecentIndex = 0;
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
            QApplication::sendEvent(label, &event);
            EXPECT_EQ(page.FRecentIndex, k.Entry);
            // A project whose file is gone offers only Remove From List.
            const QList<QAction*> items = page.WinPopupMenu->actions();
            EXPECT_EQ(items.at(0)->isVisible(), k.Opens);
            EXPECT_EQ(items.at(1)->isVisible(), k.Opens);
            EXPECT_TRUE(items.at(2)->isVisible());
            page.WinPopupMenu->close();
        }
    }
    // A free entry has none.
    recent[9] = {};
    page.UpdateProjectRecent(recent);
    page.FRecentIndex = 0;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(page.RecentName(10), &event);
    EXPECT_EQ(page.FRecentIndex, 0);
}

// The header's picture and the maker's web address both lead to the home page command; the
// web row keeps support, news and FAQ.
TEST(HomePage, TheHeaderLeadsToTheMakersHomePage) {
    THomePage page;
    QList<int> commands;
    page.OnCommand = [&](int tag) { commands << tag; };
    auto* address = page.findChild<QLabel*>("Label19");
    auto* picture = page.findChild<QLabel*>("Image1");
    ASSERT_NE(address, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(address->text(), "www.orva-ide.example");
    EXPECT_EQ(picture->toolTip(), "ORVA home page");
    const struct {
        const char* Name;
        int Tag;
    } cases[] = {{"Label19", 14}, {"Image1", 14},  {"Label21", 15}, {"Label20", 16},
                 {"Label10", 17}, {"Image14", 15}, {"Image13", 16}, {"Image8", 17}};
    for (const auto& c : cases) {
        auto* label = page.findChild<QLabel*>(c.Name);
        ASSERT_NE(label, nullptr) << c.Name;
        const QPoint at(1, 1);
        QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
        ASSERT_FALSE(commands.isEmpty()) << c.Name;
        EXPECT_EQ(commands.takeLast(), c.Tag) << c.Name;
    }
    // A web command's picture lights its label up while the pointer is on it.
    QLabel* support = page.findChild<QLabel*>("Label21");
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(page.findChild<QLabel*>("Image14"), &enter);
    EXPECT_TRUE(support->font().underline());
    QApplication::sendEvent(page.findChild<QLabel*>("Image14"), &leave);
    EXPECT_FALSE(support->font().underline());
}

} // namespace

// In a narrow window the logo gives way to the commands.
TEST(HomePage, TheLogoShowsOnlyWithRoomOnTheLeft) {
    QWidget host; // a page inside the Documents window, which may be narrower than its contents
    host.resize(1000, 700);
    THomePage page(&host);
    host.show();
    QLabel* logo = page.findChild<QLabel*>("Image1");
    ASSERT_NE(logo, nullptr);
    page.resize(900, 600);
    QApplication::processEvents();
    EXPECT_TRUE(logo->isVisible());
    EXPECT_GE(logo->geometry().left(), 250);
    page.resize(300, 600);
    QApplication::processEvents();
    EXPECT_FALSE(logo->isVisible());
    page.resize(900, 600);
    QApplication::processEvents();
    EXPECT_TRUE(logo->isVisible());
}

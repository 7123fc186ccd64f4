// A dialog opened while the network manager floats beside the main window draws at once, and the
// window stays responsive meanwhile. Under a real X server without a window manager (Xvfb), the
// screen itself is read back: what the user sees, not what Qt would draw.
#include "ide/shell/commandline.h"
#include "ide/shell/ui/dockpanes.h"
#include "state/setupide.h"
#include "userroadfixture.h"
#include "xvfb.h"

#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace {

const char kChild[] = "ORVA_FLOATING_DOCK_CHILD";

class FloatingDock : public TUserRoadFixture {
protected:
    FloatingDock() : TUserRoadFixture(kChild) { ShotPrefix = QStringLiteral("floating_"); }
};

// The share of a screen area's pixels that are black.
double BlackShare(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return 1.0;
    qint64 black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0)
                ++black;
    return double(black) / (double(image.width()) * image.height());
}

} // namespace

TEST_F(FloatingDock, DialogDrawsAtOnceWhileTheNetworkManagerFloats) {
    if (!IsChild()) {
        TXvfb x;
        if (x.Display.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        const TXvfbRun child = x.RunTest(
            kChild, QStringLiteral("FloatingDock.DialogDrawsAtOnceWhileTheNetworkManagerFloats"), 120000);
        ASSERT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        return;
    }
    Window = std::make_unique<TFormMain>(QStringList{});
    Window->show();
    ASSERT_TRUE(WaitUntil([&] { return Window->isVisible(); }));
    ASSERT_TRUE(Window->OpenProject(StartProject(Window->CommandLineProject(), SetupIDE.OpenProject,
                                                 Window->LastProject(), SetupIDE.DefaultProject)));
    Settle();

    // The network manager from the View menu, floated by its title bar's float button.
    Choose(*Window, "View", "ORVNET Network Manager");
    QDockWidget* network = Window->Docks->DockByName("WinNetworkMap");
    Settle();
    auto* floatButton = network->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"));
    ASSERT_NE(floatButton, nullptr);
    QTest::mouseClick(floatButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return network->isFloating() && network->isVisible(); }, 5000));
    Settle(1000);
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(ShotDir() + "/floating_01_network_manager.png");

    // Dialogs opened from the menus: the screen under each is read back while it shows, and the
    // event loop's pauses are measured meanwhile.
    struct TDialogCase {
        const char* Menu;
        const char* Entry;
    };
    const TDialogCase dialogs[] = {{"Help", "About"},
                                   {"Tools", "Options ..."},
                                   {"File", "Open Project ..."},
                                   {"Desktop", "Save Desktop ..."}};
    for (const TDialogCase& c : dialogs) {
        SCOPED_TRACE(c.Entry);
        QElapsedTimer clock;
        QList<qint64> ticks;
        QTimer beat;
        beat.setInterval(20);
        QObject::connect(&beat, &QTimer::timeout, [&] { ticks << clock.elapsed(); });
        QList<double> black;
        QList<qint64> at;
        QTimer sampler;
        sampler.setInterval(50);
        QElapsedTimer shown;
        const QString name = QString::fromLatin1(c.Entry).remove(QLatin1String(" ...")).replace(' ', '_');
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (black.isEmpty())
                shown.start();
            const QRect r(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
            const QImage image = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
            black << BlackShare(image);
            at << shown.elapsed();
            if (black.size() == 1 || black.size() == 30)
                image.save(ShotDir() + QStringLiteral("/floating_%1_%2.png").arg(name).arg(black.size()));
            if (black.size() == 30)
                dialog->reject();
        });
        clock.start();
        beat.start();
        sampler.start();
        Choose(*Window, c.Menu, c.Entry);
        ASSERT_TRUE(
            WaitUntil([&] { return black.size() >= 30 && !QApplication::activeModalWidget(); }, 10000));
        beat.stop();
        sampler.stop();
        qint64 gap = 0;
        for (qsizetype i = 1; i < ticks.size(); ++i)
            gap = std::max(gap, ticks[i] - ticks[i - 1]);
        QString report =
            QStringLiteral("%1: longest pause of the event loop %2 ms; black share").arg(name).arg(gap);
        for (qsizetype i = 0; i < black.size(); ++i)
            report += QStringLiteral(" %1ms:%2").arg(at[i]).arg(black[i], 0, 'f', 2);
        std::fprintf(stderr, "%s\n", report.toUtf8().constData());
        // Drawn within a quarter of a second and never black after that.
        for (qsizetype i = 0; i < black.size(); ++i) {
            if (at[i] >= 250) {
                EXPECT_LT(black[i], 0.5) << report.toStdString();
            }
        }
        EXPECT_LT(gap, 1000) << report.toStdString();
    }
}

// The keyboard after the build's message boxes, under a real X server with a window manager: a box
// closed with a click hands the keys back to the main window, also when the build that showed it
// ends at once (a compiler that is not there).
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "ide/shell/ui/mainactions.h"
#include "mainwindowfixture.h"
#include "state/project.h"
#include "testpaths.h"
#include "userroadfixture.h"
#include "xvfb.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const char kChild[] = "ORVA_BUILD_KEYBOARD_CHILD";

} // namespace

TEST(BuildKeyboard, TheMainWindowKeepsTheKeysAfterTheCompilerPathWarning) {
    if (!qEnvironmentVariableIsSet(kChild)) {
        TXvfb x;
        if (x.Display.isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!x.StartWindowManager())
            GTEST_SKIP() << "openbox is not installed";
        const TXvfbRun child = x.RunTest(
            kChild, QStringLiteral("BuildKeyboard.TheMainWindowKeepsTheKeysAfterTheCompilerPathWarning"),
            120000);
        ASSERT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        return;
    }
    // Each message a modal box over the main window, closed with a click on its OK button.
    SetMessageHandler([](const TMessageRequest& r) {
        QDialog box(QApplication::activeWindow());
        box.setWindowTitle(r.Title.isEmpty() ? QStringLiteral("ORVA IDE") : r.Title);
        auto* layout = new QVBoxLayout(&box);
        layout->addWidget(new QLabel(r.Text));
        auto* ok = new QPushButton(QStringLiteral("OK"));
        layout->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        return box.exec() == QDialog::Accepted ? mrBoxFirst : mrBoxCancel;
    });
    // The shipped settings and default project, whose compiler is not there.
    TTempDataDir data;
    QDir().mkpath(data.File("ORVA IDE4"));
    QByteArray ini = ReadFileBytes(TestDataPath(QStringLiteral("../../data/ORVA_IDE.idecnfg")));
    ini.replace("IDEUpdate=1", "IDEUpdate=0").replace("ORVANews=1", "ORVANews=0");
    const QString project = UseDefaultProjectCopy(data, ini);
    {
        QFile f(data.File("ORVA IDE4/ORVA_IDE.idecnfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    auto window = std::make_unique<TFormMain>(QStringList{});
    window->show();
    ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }, 10000));
    ASSERT_TRUE(window->OpenProject(project));
    CurrentProject->FCompiler = data.File("no-compiler/cc5x");
    Settle();
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 10000));

    // The warnings of the road, each closed with a click on its button as it shows.
    QStringList shown;
    QTimer answer;
    answer.setInterval(30);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        for (QPushButton* b : box->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().remove('&') == "OK") {
                for (QLabel* l : box->findChildren<QLabel*>())
                    if (!l->text().isEmpty())
                        shown << l->text();
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
    });
    answer.start();
    window->Actions->Action(QStringLiteral("ActionBuildTarget"))->trigger();
    answer.stop();
    EXPECT_TRUE(shown.contains("Incorrect path to compiler.")) << shown.join('|').toStdString();
    Settle(1500);
    const QWindow* focus = QGuiApplication::focusWindow();
    EXPECT_EQ(focus, window->windowHandle()) << (focus ? focus->title().toStdString() : std::string("none"));
    window.reset();
}

// The questions of the start, under a real X server with a window manager: the main window is on the
// screen first, and the project's compiler question and the offer of a newer programmer firmware
// (with the device manager on Yes) come over it one at a time, none hidden behind another.
#include "common/cfgfirm.h"
#include "common/instancetable.h"
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/devicemanager/ui/formdevice.h"
#include "userroadfixture.h"
#include "xvfb.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const char kStartQuestionsChild[] = "ORVA_START_QUESTIONS_CHILD";

class StartQuestions : public TUserRoadFixture {
protected:
    StartQuestions() : TUserRoadFixture(kStartQuestionsChild) {}
};

} // namespace

TEST_F(StartQuestions, ComeOverTheShownWindowOneAtATime) {
    if (!IsChild()) {
        TXvfb x;
        ASSERT_FALSE(x.Display.isEmpty()) << "Xvfb did not start";
        ASSERT_TRUE(x.StartWindowManager()) << "openbox did not start";
        const TXvfbRun child = x.RunTest(
            kStartQuestionsChild, QStringLiteral("StartQuestions.ComeOverTheShownWindowOneAtATime"), 120000);
        ASSERT_TRUE(child.Finished) << child.Output.toStdString();
        EXPECT_EQ(child.ExitCode, 0) << child.Output.toStdString();
        return;
    }
    // Each message a modal box over the main window (as the program's own boxes are), answered
    // with a click on its first button.
    SetMessageHandler([](const TMessageRequest& r) {
        QDialog box(QApplication::activeWindow());
        box.setObjectName(QStringLiteral("MessageBox"));
        box.setWindowTitle(r.Title.isEmpty() ? QStringLiteral("ORVA IDE") : r.Title);
        auto* layout = new QVBoxLayout(&box);
        auto* text = new QLabel(QString(r.Text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        text->setObjectName(QStringLiteral("Text"));
        layout->addWidget(text);
        auto* yes = new QPushButton(QStringLiteral("Yes"));
        yes->setObjectName(QStringLiteral("Yes"));
        layout->addWidget(yes);
        QObject::connect(yes, &QPushButton::clicked, &box, &QDialog::accept);
        return box.exec() == QDialog::Accepted ? mrBoxFirst : mrBoxSecond;
    });
    // The start's project names a compiler that is not there.
    QByteArray project = ReadFileBytes(DefaultProject);
    ASSERT_TRUE(project.contains("Compiler="));
    {
        QByteArrayList lines = project.split('\n');
        for (QByteArray& line : lines)
            if (line.startsWith("Compiler="))
                line = "Compiler=" + Data.File("nowhere/cc5x").toUtf8() + "\r";
        project = lines.join('\n');
        QFile f(DefaultProject);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(project);
    }
    // The program's instance, in a table of its own.
    SetInstanceTableName(QStringLiteral("/orva-startquestions-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_FALSE(RegisterInstance(InstanceWindowId(), 3));
    const auto release = qScopeGuard([this] {
        Window.reset();
        ReleaseInstance();
    });
    Window = std::make_unique<TFormMain>(QStringList{});
    // A newer firmware of the plugged-in programmer, its file installed.
    QTemporaryDir firmware;
    QFile(firmware.filePath(QStringLiteral("newer.orvafw"))).open(QIODevice::WriteOnly);
    SetupIDE.PathFirmware = firmware.path();
    SetupIDE.Firmware[Programmer->GetIdentity().DType] = {
        TCfgFirm{"9.99", 0x0999, "newer.orvafw", "", false, true}};

    // Each question and window as it comes up: what it is, whether the main window was on the screen,
    // how many of them showed together. Each question is answered Yes, the device manager closed.
    struct TSeen {
        QString What;
        bool WindowUp = false;
        int Up = 0;
    };
    std::vector<TSeen> seen;
    QSet<QWidget*> met;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || met.contains(modal) || !modal->windowHandle() || !modal->windowHandle()->isExposed())
            return;
        met.insert(modal);
        TSeen s;
        if (modal->objectName() == QLatin1String("MessageBox"))
            s.What =
                modal->findChild<QLabel*>(QStringLiteral("Text"))->text().section(QLatin1Char('\n'), 0, 0);
        else
            s.What = QString::fromLatin1(modal->metaObject()->className());
        s.WindowUp = Window->isVisible() && Window->windowHandle() && Window->windowHandle()->isExposed();
        for (QWidget* w : QApplication::topLevelWidgets())
            s.Up += w->isVisible() &&
                    (w->objectName() == QLatin1String("MessageBox") || qobject_cast<TFormDevice*>(w));
        seen.push_back(s);
        QTimer::singleShot(200, modal, [modal] {
            if (modal->objectName() == QLatin1String("MessageBox"))
                QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("Yes")), Qt::LeftButton);
            else if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
    });
    watch.start();

    // The start as the program makes it: the project opens into the window before it shows.
    Window->PrepareFirstShow();
    Window->OpenProject(DefaultProject);
    Window->show();
    const auto told = [&] {
        QStringList lines;
        for (const TSeen& s : seen)
            lines << s.What + (s.WindowUp ? QStringLiteral(" over the window") : QStringLiteral(" alone")) +
                         QStringLiteral(" with %1 up").arg(s.Up);
        return lines.join(QStringLiteral("; ")).toStdString();
    };
    ASSERT_TRUE(WaitUntil([&] { return seen.size() >= 3 && !QApplication::activeModalWidget(); }, 30000))
        << told();
    Settle(500);
    watch.stop();

    ASSERT_EQ(seen.size(), 3u);
    QStringList whats;
    for (const TSeen& s : seen) {
        SCOPED_TRACE(s.What.toStdString());
        whats << s.What;
        EXPECT_TRUE(s.WindowUp) << "shown before the main window";
        EXPECT_EQ(s.Up, 1) << "shown together with another";
    }
    // The device manager follows the firmware question it answers.
    EXPECT_TRUE(whats.contains(QStringLiteral("Invalid compiler path: ") + Data.File("nowhere/cc5x")))
        << whats.join('|').toStdString();
    const qsizetype offer = whats.indexOf(QStringLiteral("New firmware available."));
    ASSERT_GE(offer, 0) << whats.join('|').toStdString();
    ASSERT_LT(offer + 1, whats.size());
    EXPECT_EQ(whats[offer + 1], "TFormDevice");
    // Yes took the settings' compiler.
    EXPECT_EQ(CurrentProject->FCompiler, SetupIDE.Compiler);
}

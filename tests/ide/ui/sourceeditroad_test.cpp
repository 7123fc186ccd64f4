// A source edited as a user edits it in ORVA_IDE_Sim: opened from the project tree, typed into,
// saved with Ctrl+S, and the next edit met again by Close Project, whose question saves it.
#include "mainwindowfixture.h"
#include "processfixture.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The keys that type a text, each as its own step.
QString Typed(const QString& text) {
    QString steps;
    for (const QChar c : text)
        steps += QStringLiteral("press %1\n").arg(c == u' ' ? QStringLiteral("Space") : QString(c.toUpper()));
    return steps;
}

} // namespace

TEST(SourceEditRoad, TypedSavedAndAskedForWhenTheProjectCloses) {
    TTempDataDir data;
    WriteTestSettings(data);
    CopyTestProject(data.File("demo.orvaprj"));
    // Every file the project lists is there, so that opening it asks nothing.
    WriteFile(data.File("main.c"), "void APPLICATION(void)\r\n{\r\n}\r\n");
    WriteFile(data.File("lib/util.c"), "\r\n");
    WriteFile(data.File("main.hex"), ":00000001FF\r\n");
    {
        QByteArray project = FileBytes(data.File("demo.orvaprj"));
        project.replace(QByteArray("[Import Files]\r\nExpand=1\r\nFile0="),
                        "[Import Files]\r\nExpand=1\r\nX=");
        WriteFile(data.File("demo.orvaprj"), project);
    }

    // The launcher answers every box with its first button (the project's note on its missing
    // files, Yes to the question on the source) and writes it to the messages file.
    const QString steps = QStringLiteral("open Source>main.c\n"
                                         "click main.c\n") +
                          Typed("int a") +
                          QStringLiteral("key Ctrl+S\n"
                                         "signal %1\n"
                                         "press B\n"
                                         "menu File>Close Project\n"
                                         "signal %2\n")
                              .arg(data.File("saved1"), data.File("saved2"));

    QProcessEnvironment env = SimFreeEnvironment();
    env.insert("ORVA_DATA_DIR", data.Path());
    env.insert("ORVA_SIM_INSTANCE_TABLE", QStringLiteral("/orva-ide-srcroad-test-%1").arg(getpid()));
    env.insert("ORVA_SIM_OUTPUT", data.File("road.out"));
    env.insert("ORVA_SIM_MESSAGES", data.File("road.messages"));
    env.insert("ORVA_SIM_STEPS", steps);
    // The offscreen platform gives the window the keyboard as a desktop's window manager would; a
    // bare X server leaves it to no window.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QByteArray atSignal[2];
    // Each signal step is a moment to read the file as the road has left it.
    p.start(kLauncher, {data.File("demo.orvaprj")});
    ASSERT_TRUE(p.waitForStarted(5000));
    for (int i = 0; i < 2; ++i) {
        const QString flag = data.File(QStringLiteral("saved%1").arg(i + 1));
        if (!WaitFor([&] { return QFile::exists(flag) || p.state() == QProcess::NotRunning; }, 120000))
            break;
        atSignal[i] = FileBytes(data.File("main.c"));
    }
    ASSERT_TRUE(p.waitForFinished(180000));
    const QStringList out = Lines(data.File("road.out"));
    const std::string all = out.join('\n').toStdString();
    EXPECT_TRUE(out.filter(QRegularExpression("^error\\|")).isEmpty()) << all;
    // Ctrl+S wrote what was typed; the next edit was asked about by Close Project and written by Yes.
    EXPECT_EQ(atSignal[0], QByteArray("int avoid APPLICATION(void)\r\n{\r\n}\r\n"));
    EXPECT_EQ(atSignal[1], QByteArray("int abvoid APPLICATION(void)\r\n{\r\n}\r\n"));
    const QStringList boxes = Lines(data.File("road.messages"));
    EXPECT_EQ(boxes.filter("Save changes you made to the source file \"main.c\"?").size(), 1)
        << boxes.join('\n').toStdString();
}

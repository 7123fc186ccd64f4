/*
 * Checks how an external editor is chosen, given its arguments and started on a source line. The
 * first test calls the static argument builder alone. The others go through an object, where
 * Connect selects a version by number and OpenFile then starts the command, with errors collected
 * through FOnError. The last one runs a real shell script as the editor and reads back what it
 * received.
 */
#include "project/visualstudio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

TEST(ExternalEditor, ArgumentsPlaceFileAndLine) {
    QString program;
    // With no placeholder in the command, the line goes first as "+12" and the file follows.
    EXPECT_EQ(TVisualStudio::EditorArguments("gedit", "/p/main.c", 12, program),
              QStringList({"+12", "/p/main.c"}));
    EXPECT_EQ(program, "gedit");
    // Quotes keep a program path with a space whole, and %f:%l becomes the single argument "/p/a
    // b.c:7" although the file name has a space too.
    EXPECT_EQ(TVisualStudio::EditorArguments("\"/opt/my editor/ed\" -g %f:%l", "/p/a b.c", 7, program),
              QStringList({"-g", "/p/a b.c:7"}));
    EXPECT_EQ(program, "/opt/my editor/ed");
    // A command that has only %l still gets the file, added as the last argument.
    EXPECT_EQ(TVisualStudio::EditorArguments("kate -l %l", "/p/x.c", 3, program),
              QStringList({"-l", "3", "/p/x.c"}));
    // A file name is one argument, never parsed as a command.
    EXPECT_EQ(TVisualStudio::EditorArguments("ed", "/p/x; rm -rf ~.c", 1, program),
              QStringList({"+1", "/p/x; rm -rf ~.c"}));
}

TEST(ExternalEditor, FailuresGiveTheirTexts) {
    QStringList errors;
    TVisualStudio missing("/nonexistent/editor");
    missing.FOnError = [&](const QString& e) { errors << e; };
    EXPECT_FALSE(missing.Connect(8));
    EXPECT_FALSE(missing.OpenFile("/tmp/x.c", 1));
    // Only Connect reports here: OpenFile after a failed Connect returns false without a second
    // text. The assertion also guards the errors[0] below.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "COM object access error.\rThe Microsoft VisualStudio 2015 is not installed or\r"
                         "wrong Microsoft Visual Studio version is selected.");

    TVisualStudio beyond("sh");
    beyond.FOnError = [&](const QString& e) { errors << e; };
    EXPECT_FALSE(beyond.Connect(10));
    EXPECT_EQ(errors.last(), "COM object access error.\rThe  is not installed or\r"
                             "wrong Microsoft Visual Studio version is selected.");

    TVisualStudio editor("sh");
    editor.FOnError = [&](const QString& e) { errors << e; };
    ASSERT_TRUE(editor.Connect(9));
    EXPECT_FALSE(editor.OpenFile("/nonexistent/main.c", 4));
    EXPECT_EQ(errors.last(), "The /nonexistent/main.c file cannot be opened by Visual Studio");
}

TEST(ExternalEditor, StartsTheEditorOnTheFileAtTheLine) {
    QTemporaryDir dir;
    const QString log = dir.filePath("editor.log");
    const QString script = dir.filePath("editor.sh");
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // The script writes its arguments to editor.tmp and renames it at the end, so editor.log is
    // complete as soon as it exists.
    s.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/editor.tmp\"\n"
            "mv \"$(dirname \"$0\")/editor.tmp\" \"$(dirname \"$0\")/editor.log\"\n");
    s.close();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString source = dir.filePath("main file.c");
    QFile src(source);
    ASSERT_TRUE(src.open(QIODevice::WriteOnly));
    src.close();

    TVisualStudio editor(QStringLiteral("\"%1\"").arg(script));
    ASSERT_TRUE(editor.Connect(8));
    ASSERT_TRUE(editor.OpenFile(source, 42));
    QElapsedTimer t;
    t.start();
    // The editor runs as a separate process, so its log is polled for up to 3 seconds; if it does
    // not appear, opening it below fails the test.
    while (!QFile::exists(log) && t.elapsed() < 3000)
        QThread::msleep(20);
    QFile out(log);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()), "+42\n" + source + "\n");
}

#include "../buildfixture.h"
#include "../recordingbuildui.h"

#include "common/htmltext.h"
#include "ide/build/builddriver.h"
#include "ide/build/compilermessages.h"
#include "ide/build/ui/buildcommands.h"
#include "ide/build/ui/buildwindow.h"
#include "ide/build/ui/sourceeditor.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testpaths.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QListView>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QtMath>

#include <gtest/gtest.h>

#include <functional>

namespace {

void Shoot(QWidget* w, const QString& name) {
    const QString dir = QStringLiteral(ORVA_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(dir + "/" + name + ".png"));
}

} // namespace

// A build with errors, warnings and messages shown as the user sees it: the header counts, the
// pages, and a double click that asks for the source line.
TEST(BuildWindow, ShowsABuildAndLeadsToTheSource) {
    TMessageRecorder recorder;
    TSourceFolder folder;
    TProject* project = NewBuildProject(4);
    const QString source =
        folder.WriteSource(AppSource({QStringLiteral("    x = 1; // MESSAGE: bank switching optimised"),
                                      QStringLiteral("    y = q; // ERROR: Undefined symbol 'q'"),
                                      QStringLiteral("    z = 2; // WARNING: Comparison is always true")},
                                     QStringLiteral("badhandler")));
    UseSourceFile(*project, source);
    OutputLogs().LogBuild.Clear();

    TBuildDriver driver(*project, SetupIDE, OutputLogs());
    TBuildWindow window(driver.Messages);
    window.resize(1060, 300);
    window.show();
    TBuildProgress progress(driver.Control, &window);
    EXPECT_FALSE(progress.Dialog()->isVisible());
    driver.BuildTarget();
    window.BuildFinished();

    EXPECT_EQ(window.HeaderBuild->tabText(1), QStringLiteral("  Errors [2]"));
    EXPECT_EQ(window.HeaderBuild->tabText(2), QStringLiteral("  Warnings [1]"));
    EXPECT_EQ(window.HeaderBuild->tabText(3), QStringLiteral("  Messages [1]"));
    Shoot(&window, QStringLiteral("build_window_info"));
    // Each Info row is as high as the line it draws, so the descenders of g, p and y show whole.
    QListView* info = window.LogBuildList;
    ASSERT_GT(info->model()->rowCount(), 0);
    for (int row = 0; row < info->model()->rowCount(); ++row) {
        const QModelIndex index = info->model()->index(row, 0);
        QTextDocument line;
        line.setDefaultFont(info->font());
        line.setDocumentMargin(1);
        line.setHtml(index.data().toString());
        EXPECT_GE(info->visualRect(index).height(), qCeil(line.size().height())) << row;
    }
    window.SelectBuildNotebookPage(1);
    EXPECT_EQ(window.Notebook1->currentWidget(), window.StringGridError);
    EXPECT_GE(window.StringGridError->columnWidth(5), 300);
    EXPECT_EQ(window.HeaderBuild->currentIndex(), 1);
    // The shown page's header section is drawn yellow, the others grey-blue.
    {
        const QImage header = window.HeaderBuild->grab().toImage();
        for (int i = 0; i < 4; ++i) {
            const QRect tab = window.HeaderBuild->tabRect(i);
            const QPoint spot(tab.left() + 2, tab.center().y());
            EXPECT_EQ(header.pixelColor(spot * header.devicePixelRatio()).name(),
                      i == 1 ? QStringLiteral("#ffe496") : QStringLiteral("#d5dce8"))
                << i;
        }
    }
    Shoot(&window, QStringLiteral("build_window_errors"));
    window.SelectBuildNotebookPage(2);
    Shoot(&window, QStringLiteral("build_window_warnings"));

    QStringList opened;
    QObject::connect(&window, &TBuildWindow::OpenSourceLine, [&](const QString& file, int line, int mark) {
        opened << QStringLiteral("%1:%2:%3").arg(file).arg(line).arg(mark);
    });
    emit window.StringGridError->doubleClicked(driver.Messages.Errors.index(0, 3));
    emit window.StringGridWarning->doubleClicked(
        driver.Messages.Warnings.index(0, 0)); // the picture: nothing
    emit window.StringGridWarning->doubleClicked(driver.Messages.Warnings.index(0, 3));
    EXPECT_EQ(opened, (QStringList{source + ":6:1", source + ":7:2"}));

    // Clicking a header section shows its page.
    emit window.HeaderBuild->tabBarClicked(3);
    EXPECT_EQ(window.Notebook1->currentWidget(), window.StringGridMessage);
    FreeCurrentProject();
}

// The grids are made when one of their pages first shows, by the build's own page choice or by a
// header click; they then show the last build as its end left them.
TEST(BuildWindow, TheGridsAreMadeWhenTheirPageFirstShows) {
    TMessageRecorder recorder;
    TSourceFolder folder;
    TProject* project = NewBuildProject(4);
    const QString source =
        folder.WriteSource(AppSource({QStringLiteral("    y = q; // ERROR: Undefined symbol 'q'"),
                                      QStringLiteral("    w = r; // ERROR: Undefined symbol 'r'"),
                                      QStringLiteral("    z = 2; // WARNING: Comparison is always true")},
                                     QStringLiteral("badhandler")));
    UseSourceFile(*project, source);
    OutputLogs().LogBuild.Clear();
    TBuildDriver driver(*project, SetupIDE, OutputLogs());
    driver.BuildTarget();
    const int lastError = driver.Messages.Errors.rowCount() - 1;
    ASSERT_GT(lastError, 0);

    const struct {
        const char* Way;
        int Page;
        std::function<void(TBuildWindow&)> Show;
    } cases[] = {{"the build's page choice", 1, [](TBuildWindow& w) { w.SelectBuildNotebookPage(1); }},
                 {"the window shown after the start chose the errors page", 1,
                  [](TBuildWindow& w) {
                      w.hide();
                      w.SelectBuildNotebookPage(1);
                      EXPECT_FALSE(w.GridsMade());
                      w.show();
                  }},
                 {"a header click", 2, [](TBuildWindow& w) { emit w.HeaderBuild->tabBarClicked(2); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Way);
        TBuildWindow window(driver.Messages);
        window.resize(1060, 300);
        window.show();
        window.BuildFinished();
        EXPECT_FALSE(window.GridsMade());
        c.Show(window);
        ASSERT_TRUE(window.GridsMade());
        QTableView* grids[] = {window.StringGridError, window.StringGridWarning, window.StringGridMessage};
        EXPECT_EQ(window.Notebook1->currentWidget(), grids[c.Page - 1]);
        EXPECT_TRUE(grids[c.Page - 1]->isVisible());
        EXPECT_EQ(window.StringGridError->currentIndex().row(), lastError); // as the build's end left it
        EXPECT_GE(window.StringGridError->columnWidth(5), 300);
    }
    FreeCurrentProject();
}

// The progress window comes up once a run lasts (a run that ends at once shows nothing), and its
// Cancel ends the running compiler.
TEST(BuildWindow, ProgressCancelEndsTheRun) {
    TRunControl control;
    QWidget owner;
    TBuildProgress progress(control, &owner);
    progress.SetBusy(true);
    EXPECT_FALSE(progress.Dialog()->isVisible());
    progress.SetBusy(false);
    QTest::qWait(TBuildProgress::kShowDelayMs + 100);
    EXPECT_FALSE(progress.Dialog()->isVisible());

    progress.SetBusy(true);
    auto* cancel = progress.Dialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!progress.Dialog()->isVisible())
            return;
        poll.stop();
        shown = true;
        cancel->click();
    });
    poll.start(20);
    const TRunResult r =
        RunProcess(FakeCompilerPath(), {QStringLiteral("--tool"), QStringLiteral("sleep=60000")},
                   kCompilerTimeoutMs, QByteArray(), QString(), &control);
    progress.SetBusy(false);
    EXPECT_TRUE(shown);
    EXPECT_EQ(r.ExitCode, kKilledExitCode);
    EXPECT_FALSE(progress.Dialog()->isVisible());
}

// The commands as the main window connects them: Build Target + Upload on a clean source runs the
// stand-in compiler, fills the Build window and asks for the upload; a source with errors shows
// the Build window on its Error page instead.
TEST(BuildCommands, BuildAndUploadThroughTheCommands) {
    TMessageRecorder recorder;
    TSourceFolder folder;
    TProject* project = NewBuildProject(3);
    UseSourceFile(*project, folder.WriteSource(AppSource(
                                {QStringLiteral("    x = 1; // MESSAGE: bank switching optimised")})));

    QWidget main;
    TBuildCommands commands(*project, SetupIDE, OutputLogs(), &main);
    int uploads = 0, windows = 0;
    QObject::connect(&commands, &TBuildCommands::UploadRequested, [&] { ++uploads; });
    QObject::connect(&commands, &TBuildCommands::ShowBuildWindowRequested, [&] { ++windows; });
    // The Build log ends on its last row, the build's result, selected.
    auto onLastRow = [&] {
        const QListView* log = commands.Window->LogBuildList;
        return log->currentIndex().row() == log->model()->rowCount() - 1 &&
               log->selectionModel()->isRowSelected(log->model()->rowCount() - 1);
    };
    commands.ActionBuildUploadExecute();
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(windows, 0);
    EXPECT_TRUE(onLastRow());
    EXPECT_EQ(commands.Window->HeaderBuild->tabText(3), QStringLiteral("  Messages [1]"));
    EXPECT_EQ(project->HexaFile.size(), 1u);
    EXPECT_FALSE(commands.Progress->Dialog()->isVisible());

    commands.IsManualMode = [] { return true; };
    commands.ActionBuildExecute();
    EXPECT_EQ(commands.Window->HeaderBuild->tabText(3), QStringLiteral("  Messages [1]"));
    commands.IsManualMode = nullptr;

    folder.WriteSource(AppSource({QStringLiteral("    x = q; // ERROR: Undefined symbol 'q'")}));
    commands.ActionBuildUploadExecute();
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(onLastRow());
    EXPECT_EQ(commands.Window->HeaderBuild->currentIndex(), 1);
    main.show(); // the window asked for shows the errors
    EXPECT_EQ(commands.Window->Notebook1->currentWidget(), commands.Window->StringGridError);
    EXPECT_EQ(commands.Window->HeaderBuild->tabText(1), QStringLiteral("  Errors [1]"));
    FreeCurrentProject();
}

// The build's marks in the source editor follow the edits: the grids' line cells take the marks'
// new lines, and an edit of a marked line greys its row.
TEST(BuildCommands, EditorMarksFollowTheEditsOfTheSource) {
    TMessageRecorder recorder;
    TSourceFolder folder;
    TProject* project = NewBuildProject(3);
    const QString source =
        folder.WriteSource(AppSource({QStringLiteral("    y = q; // ERROR: Undefined symbol 'q'"),
                                      QStringLiteral("    z = 2; // WARNING: Comparison is always true")}));
    UseSourceFile(*project, source);
    const uint8_t editorChoice = SetupIDE.Editor;
    SetupIDE.Editor = 1;
    QWidget main;
    TBuildCommands commands(*project, SetupIDE, OutputLogs(), &main);
    TSourceEditor editor;
    ASSERT_TRUE(editor.LoadFile(source));
    commands.AttachEditor(&editor);
    commands.ActionBuildExecute();

    TBuildMessages& m = commands.Driver.Messages;
    const int errorLine = m.Errors.Row(1).Line.toInt();
    const int warningLine = m.Warnings.Row(1).Line.toInt();
    ASSERT_GT(errorLine, 0);
    ASSERT_GT(warningLine, 0);
    EXPECT_EQ(editor.BuildMarkLine(true, 1), errorLine);
    EXPECT_EQ(editor.BuildMarkLine(false, 1), warningLine);

    editor.insertAt(QStringLiteral("// two\n// new lines\n"), 0, 0);
    EXPECT_EQ(m.Errors.Row(1).Line, QString::number(errorLine + 2));
    EXPECT_EQ(m.Warnings.Row(1).Line, QString::number(warningLine + 2));
    EXPECT_FALSE(m.Errors.IsGrey(1));

    editor.insertAt(QStringLiteral(" "), errorLine + 1, 0);
    EXPECT_TRUE(m.Errors.IsGrey(1));
    EXPECT_FALSE(m.Warnings.IsGrey(1));
    // A grey row still follows its line.
    editor.insertAt(QStringLiteral("\n"), 0, 0);
    EXPECT_EQ(HTMLToText(m.Errors.Row(1).Line), QString::number(errorLine + 3));
    SetupIDE.Editor = editorChoice;
    FreeCurrentProject();
}

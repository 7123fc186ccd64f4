#include "common/messagebox.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct TDocumentsFixture : ::testing::Test {
    TTempDataDir Dir;
    TProject Project;
    QTabWidget Pager;
    TSourceDocuments* Docs;
    TDocumentsFixture() {
        Pager.addTab(new QWidget, "Home");
        Pager.addTab(new QWidget, "Project Properties");
        Docs = new TSourceDocuments(Pager, Project, &Pager);
        SetupIDE.Editor = 1;
    }
    ~TDocumentsFixture() override { SetupIDE.Editor = 1; }
    TFileInPrj Write(const QString& name, int lines) {
        QFile f(Dir.File(name));
        f.open(QIODevice::WriteOnly);
        for (int i = 1; i <= lines; ++i)
            f.write("int line" + QByteArray::number(i) + ";\r\n");
        f.close();
        TFileInPrj e;
        e.Name = name;
        e.AbsPath = Dir.File(name);
        return e;
    }
    bool Visible(TSourcePage* page) const { return Docs->PageVisible(page); }
};

TEST_F(TDocumentsFixture, SourcesAndListingsOpenOnTheirPagesAndMissingFilesCloseThem) {
    const TFileInPrj c = Write("main.c", 30), lst = Write("main.lst", 30);
    Docs->OpenInEditor(c, 12, 0, true, false);
    ASSERT_TRUE(Visible(Docs->PageSource()));
    EXPECT_EQ(Pager.currentWidget(), Docs->PageSource());
    EXPECT_EQ(Pager.tabText(Pager.indexOf(Docs->PageSource())), "main.c");
    EXPECT_EQ(Pager.tabToolTip(Pager.indexOf(Docs->PageSource())), c.AbsPath);
    int line, col;
    Docs->PageSource()->Editor->getCursorPosition(&line, &col);
    EXPECT_EQ(line, 11);
    EXPECT_FALSE(Docs->PageSource()->Editor->isReadOnly());
    EXPECT_EQ(Docs->PageSource()->Panel(0)->text(), "Ln:    12  Col:   1");

    // An edit is shown as modified and kept when the same file is opened again.
    Docs->PageSource()->Editor->insert("x");
    EXPECT_TRUE(Project.FEditModifi);
    EXPECT_EQ(Docs->PageSource()->Panel(2)->text(), "Modified");
    Docs->OpenInEditor(c, 1, 0, false, false);
    EXPECT_TRUE(Docs->PageSource()->Editor->text(11).startsWith("xint line12;"));

    Docs->OpenInEditor(lst, 3, 1, true, false);
    EXPECT_TRUE(Visible(Docs->PageLST()));
    EXPECT_TRUE(Docs->PageLST()->Editor->isReadOnly());
    EXPECT_EQ(Docs->PageLST()->Panel(1)->text(), "Read only");
    EXPECT_EQ(Docs->PageLST()->Panel(3)->text(), "Spaces:");
    EXPECT_FALSE(Docs->PageLST()->Panel(3)->isEnabled());

    // The listing gone from the disk: its page closes and the source page comes to the front.
    QFile::remove(lst.AbsPath);
    TFileInPrj other = lst;
    other.AbsPath = Dir.File("other.lst");
    Docs->OpenInEditor(other, 1, 0, true, false);
    EXPECT_FALSE(Visible(Docs->PageLST()));
    EXPECT_EQ(Pager.currentWidget(), Docs->PageSource());
    EXPECT_TRUE(Docs->PageLST()->Path.isEmpty());

    Docs->CloseSourceLST();
    EXPECT_FALSE(Visible(Docs->PageSource()));
    EXPECT_EQ(Pager.currentIndex(), 0);
}

// With another editor chosen the internal one only shows the source; a tab width change then
// reloads it with the view kept, while a writable source only changes its width.
TEST_F(TDocumentsFixture, TabWidthReloadsAReadOnlySourceAndKeepsTheCaret) {
    SetupIDE.Editor = 3;
    const TFileInPrj c = Write("main.c", 200);
    Docs->OpenInEditor(c, 150, 0, true, false);
    TSourcePage* page = Docs->PageSource();
    ASSERT_TRUE(page->Editor->isReadOnly());
    QFile f(c.AbsPath);
    f.open(QIODevice::Append);
    f.write("int added;\r\n");
    f.close();
    page->TabWidthClick(6);
    EXPECT_EQ(page->Editor->tabWidth(), 6);
    EXPECT_TRUE(page->Editor->text().contains("int added;"));
    int line, col;
    page->Editor->getCursorPosition(&line, &col);
    EXPECT_EQ(line, 149);
    EXPECT_EQ(page->Panel(3)->text(), "Spaces: 6");
    page->SpacesPopupMenuPopup();
    EXPECT_TRUE(page->SpacesPopupMenu->actions().at(5)->isChecked());

    // The mode panel does nothing on a read-only source, toggles overwrite on a writable one.
    page->StatusBarEditorPanelClick(1);
    EXPECT_FALSE(page->Editor->overwriteMode());
    page->Editor->setReadOnly(false);
    page->Editor->insert("y");
    page->StatusBarEditorPanelClick(1);
    EXPECT_TRUE(page->Editor->overwriteMode());
    EXPECT_EQ(page->Panel(1)->text(), "Owerwrite");
    page->TabWidthClick(3);
    EXPECT_TRUE(page->Editor->text(149).startsWith("yint line150;")); // the edit stays
}

} // namespace

namespace {

// A build without an image reads the shown source again, never over edits; one without a listing
// takes the listing page away.
TEST_F(TDocumentsFixture, ABuildReloadsAnUneditedSourceAndDropsAMissingListing) {
    const TFileInPrj c = Write("main.c", 5), lst = Write("main.lst", 5);
    Docs->OpenInEditor(c, 1, 0, true, false);
    Docs->OpenInEditor(lst, 1, 0, true, false);
    QFile f(c.AbsPath);
    f.open(QIODevice::Append);
    f.write("int fromDisk;\r\n");
    f.close();
    Docs->ReloadSource();
    EXPECT_TRUE(Docs->PageSource()->Editor->text().contains("int fromDisk;"));

    Docs->PageSource()->Editor->insert("edit ");
    f.open(QIODevice::Append);
    f.write("int again;\r\n");
    f.close();
    Docs->ReloadSource();
    EXPECT_TRUE(Docs->PageSource()->Editor->text().startsWith("edit "));
    EXPECT_FALSE(Docs->PageSource()->Editor->text().contains("int again;"));

    Docs->ListingMissing();
    EXPECT_FALSE(Visible(Docs->PageLST()));
    EXPECT_EQ(Pager.currentWidget(), Docs->PageSource());
}

} // namespace

namespace {

// Read Only is only for the internal editor's source; edits are saved before it, never dropped.
TEST_F(TDocumentsFixture, ReadOnlySavesEditsFirstAndCloseHidesThePage) {
    const TFileInPrj c = Write("main.c", 3), lst = Write("main.lst", 3);
    Docs->OpenInEditor(c, 1, 0, true, false);
    Docs->PageSource()->Editor->insert("int first;\r\n");
    {
        TMessageRecorder no(7);
        Docs->ActionSourcePopupReadOnly->setChecked(true);
        Docs->ActionSourcePopupReadOnlyExecute(true);
        ASSERT_EQ(no.Messages.size(), 1u);
        EXPECT_FALSE(Docs->PageSource()->Editor->isReadOnly());
        EXPECT_FALSE(Docs->ActionSourcePopupReadOnly->isChecked());
    }
    TMessageRecorder yes(1);
    Docs->ActionSourcePopupReadOnlyExecute(true);
    EXPECT_TRUE(Docs->PageSource()->Editor->isReadOnly());
    EXPECT_FALSE(Docs->PageSource()->Editor->isModified());
    QFile f(c.AbsPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("int first;\r\nint line1;"));
    EXPECT_EQ(Docs->PageSource()->Panel(1)->text(), "Read only");

    // On the listing the item stays checked and nothing changes.
    Docs->OpenInEditor(lst, 1, 0, true, false);
    Docs->SourcePopupMenuPopup();
    EXPECT_FALSE(Docs->ActionSourcePopupProperties->isEnabled());
    Docs->ActionSourcePopupReadOnlyExecute(false);
    EXPECT_TRUE(Docs->ActionSourcePopupReadOnly->isChecked());
    EXPECT_TRUE(Docs->PageLST()->Editor->isReadOnly());

    Docs->ActionSourcePopupCloseExecute();
    EXPECT_FALSE(Visible(Docs->PageLST()));
    EXPECT_TRUE(Visible(Docs->PageSource()));
    EXPECT_EQ(Pager.currentIndex(), 0);
}

} // namespace

namespace {

// The pages' tabs: pictures, reorderable, closable from the tab but for the home page; a closed file
// page forgets its file.
TEST_F(TDocumentsFixture, TabsCanBeMovedAndClosedButTheHomePageStays) {
    EXPECT_TRUE(Pager.isMovable());
    EXPECT_TRUE(Pager.tabsClosable());
    const TFileInPrj c = Write("main.c", 5);
    Docs->OpenInEditor(c, 1, 0, true, false);
    for (QWidget* page :
         {Pager.widget(0), static_cast<QWidget*>(Docs->PageSource()), static_cast<QWidget*>(Docs->PageLST())})
        EXPECT_FALSE(Pager.tabIcon(Pager.indexOf(page)).isNull());
    QWidget* closeHome = Pager.tabBar()->tabButton(0, QTabBar::RightSide);
    EXPECT_TRUE(!closeHome || closeHome->isHidden());

    // A right click on the tab strip opens the source menu over a file page only.
    Pager.setCurrentWidget(Docs->PageSource());
    emit Pager.tabBar()->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(Docs->SourcePopupMenu->isVisible());
    Docs->SourcePopupMenu->close();
    Pager.setCurrentIndex(0);
    emit Pager.tabBar()->customContextMenuRequested(QPoint(2, 2));
    EXPECT_FALSE(Docs->SourcePopupMenu->isVisible());

    Pager.tabBar()->moveTab(Pager.indexOf(Docs->PageSource()), 0);
    EXPECT_EQ(Pager.widget(0), Docs->PageSource());
    emit Pager.tabCloseRequested(Pager.indexOf(Docs->PageSource()));
    EXPECT_FALSE(Visible(Docs->PageSource()));
    EXPECT_TRUE(Docs->PageSource()->Path.isEmpty());
    // Closing the home page is not offered; a request for it changes nothing.
    QWidget* home = Pager.widget(1);
    emit Pager.tabCloseRequested(1);
    EXPECT_TRUE(Pager.isTabVisible(Pager.indexOf(home)));
}

// A right click in the editor puts the caret where the click fell before the menu opens.
TEST_F(TDocumentsFixture, RightClickMovesTheCaretToTheClick) {
    const TFileInPrj c = Write("main.c", 20);
    Docs->OpenInEditor(c, 1, 0, true, false);
    TSourceEditor* editor = Docs->PageSource()->Editor;
    Pager.resize(600, 400);
    Pager.show();
    QApplication::processEvents();
    const QPoint at = editor->viewport()->mapToGlobal(QPoint(
        editor->viewport()->width() / 2, int(editor->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0,
                                                                   editor->positionFromLineIndex(4, 0))) +
                                             2));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, editor->viewport()->mapFromGlobal(at), at);
    QApplication::sendEvent(editor->viewport(), &menu);
    Docs->SourcePopupMenu->close();
    int line = 0, col = 0;
    editor->getCursorPosition(&line, &col);
    EXPECT_EQ(line, 4);
}

} // namespace

namespace {

// Insert switches the editor between insert and overwrite typing; the status bar follows the key.
TEST_F(TDocumentsFixture, TheInsertKeyShowsTheTypingModeInTheStatusBar) {
    Docs->OpenInEditor(Write("main.c", 3), 1, 0, true, false);
    TSourcePage* page = Docs->PageSource();
    Pager.show();
    const QString insert = page->Panel(1)->text();
    for (const bool overwrite : {true, false}) {
        QTest::keyClick(page->Editor, Qt::Key_Insert);
        QApplication::processEvents();
        EXPECT_EQ(page->Editor->overwriteMode(), overwrite);
        EXPECT_EQ(page->Panel(1)->text(), overwrite ? QStringLiteral("Owerwrite") : insert);
    }
}

} // namespace

namespace {

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Saving writes the edits in the file's own encoding and clears the modified mark; a read-only or
// vanished file is reported and the edits stay in the editor, the file untouched.
TEST_F(TDocumentsFixture, SaveWritesTheEditsAndKeepsThemWhenTheFileCannotTakeThem) {
    {
        QFile f(Dir.File("main.c"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("int a; // caf\xE9\r\n");
    }
    TFileInPrj c;
    c.Name = "main.c";
    c.AbsPath = Dir.File("main.c");
    Docs->OpenInEditor(c, 1, 0, true, false);
    TSourceEditor* editor = Docs->PageSource()->Editor;
    EXPECT_FALSE(Docs->SourceModified());
    editor->insert("x");
    EXPECT_TRUE(Docs->SourceModified());
    {
        TMessageRecorder none;
        ASSERT_TRUE(Docs->SaveSource());
        EXPECT_TRUE(none.Messages.empty());
    }
    EXPECT_EQ(FileBytes(c.AbsPath), QByteArray("xint a; // caf\xE9\r\n"));
    EXPECT_FALSE(Project.FEditModifi);
    EXPECT_TRUE(Docs->PageSource()->Panel(2)->text().isEmpty());

    const struct {
        const char* Case;
        std::function<void()> Spoil;
        const char* Text;
    } cases[] = {
        {"read-only", [&] { QFile::setPermissions(c.AbsPath, QFileDevice::ReadOwner); }, "cannot be written"},
        {"vanished", [&] { QFile::remove(c.AbsPath); }, "no longer exists"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Case);
        const QByteArray before = FileBytes(c.AbsPath);
        k.Spoil();
        editor->insert("y");
        TMessageRecorder errors;
        EXPECT_FALSE(Docs->SaveSource());
        ASSERT_EQ(errors.Messages.size(), 1u);
        EXPECT_EQ(errors.Messages[0].TitleMsg, mtError);
        EXPECT_TRUE(errors.Messages[0].Text.contains(k.Text)) << errors.Messages[0].Text.toStdString();
        EXPECT_TRUE(editor->isModified());
        EXPECT_TRUE(editor->text().startsWith("yx"));
        EXPECT_EQ(FileBytes(c.AbsPath), QString(k.Case) == "vanished" ? QByteArray("<missing>") : before);
        editor->undo();
        QFile::setPermissions(c.AbsPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Before a modified source goes, its edits are saved when the settings say so, else the user is
// asked: Yes saves, No drops them, Cancel keeps everything as it is.
TEST_F(TDocumentsFixture, AModifiedSourceIsSavedOrAskedAboutBeforeItGoes) {
    const struct {
        bool AutoSave;
        int Answer;
        bool Asked, Result, Saved;
    } cases[] = {
        {true, 7, false, true, true},
        {false, mrBoxFirst, true, true, true},
        {false, mrBoxSecond, true, true, false},
        {false, mrBoxCancel, true, false, false},
    };
    const TFileInPrj c = Write("main.c", 2);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "auto save " << k.AutoSave << ", answer " << k.Answer);
        Docs->CloseSourceLST();
        Docs->OpenInEditor(c, 1, 0, true, false);
        const QByteArray before = FileBytes(c.AbsPath);
        SetupIDE.AutoSaveEdit = k.AutoSave;
        Docs->PageSource()->Editor->insert("z");
        TMessageRecorder answer(k.Answer);
        EXPECT_EQ(Docs->CloseSourceQuery(cbCancelNoYes), k.Result);
        SetupIDE.AutoSaveEdit = false;
        ASSERT_EQ(answer.Messages.size(), k.Asked ? 1u : 0u);
        if (k.Asked) {
            EXPECT_EQ(answer.Messages[0].Text, "Save changes you made to the source file \"main.c\"?");
            EXPECT_EQ(answer.Messages[0].Button, cbCancelNoYes);
        }
        EXPECT_EQ(FileBytes(c.AbsPath) != before, k.Saved);
        EXPECT_EQ(Docs->SourceModified(), !k.Saved);
    }
    // Nothing to save: no question.
    Docs->CloseSourceLST();
    Docs->OpenInEditor(c, 1, 0, true, false);
    TMessageRecorder none;
    EXPECT_TRUE(Docs->CloseSourceQuery(cbCancelNoYes));
    EXPECT_TRUE(none.Messages.empty());
}

// The page's own roads that end a source ask too: its tab's close button, the popup's Close and
// another source shown on the page; Cancel keeps the edited source shown.
TEST_F(TDocumentsFixture, ClosingOrReplacingAnEditedSourceAsksFirst) {
    const TFileInPrj c = Write("main.c", 2), other = Write("other.c", 2);
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"tab", [&] { emit Pager.tabCloseRequested(Pager.indexOf(Docs->PageSource())); }},
        {"popup", [&] { Docs->ActionSourcePopupCloseExecute(); }},
        {"other source", [&] { Docs->OpenInEditor(other, 1, 0, true, false); }},
    };
    for (const auto& [road, run] : roads) {
        SCOPED_TRACE(road);
        Docs->OpenInEditor(c, 1, 0, true, false);
        Docs->PageSource()->Editor->insert("w");
        {
            TMessageRecorder cancel(mrBoxCancel);
            run();
            EXPECT_EQ(cancel.Messages.size(), 1u);
            EXPECT_TRUE(Visible(Docs->PageSource()));
            EXPECT_EQ(Docs->PageSource()->Path, c.AbsPath);
            EXPECT_TRUE(Docs->PageSource()->Editor->text().startsWith("w"));
        }
        TMessageRecorder yes(mrBoxFirst);
        run();
        EXPECT_TRUE(FileBytes(c.AbsPath).startsWith("wint line1;"));
        EXPECT_NE(Docs->PageSource()->Path, c.AbsPath);
        Docs->CloseSourceLST();
        QFile f(c.AbsPath);
        f.open(QIODevice::WriteOnly);
        f.write("int line1;\r\n");
    }
}

// A build writes the edits of the source it compiles, and only of that one.
TEST_F(TDocumentsFixture, ABuildSavesTheEditsOfTheSourceItCompiles) {
    const TFileInPrj c = Write("main.c", 2);
    Docs->OpenInEditor(c, 1, 0, true, false);
    Docs->PageSource()->Editor->insert("v");
    TMessageRecorder none;
    EXPECT_TRUE(Docs->SaveBeforeBuild(Dir.File("other.c")));
    EXPECT_TRUE(Docs->SourceModified());
    EXPECT_TRUE(Docs->SaveBeforeBuild(c.AbsPath));
    EXPECT_FALSE(Docs->SourceModified());
    EXPECT_TRUE(FileBytes(c.AbsPath).startsWith("vint line1;"));
    QFile::setPermissions(c.AbsPath, QFileDevice::ReadOwner);
    Docs->PageSource()->Editor->insert("u");
    EXPECT_FALSE(Docs->SaveBeforeBuild(c.AbsPath));
    EXPECT_EQ(none.Messages.size(), 1u);
    QFile::setPermissions(c.AbsPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The tree's opening of a source shows its listing beside it exactly when the listing exists, both
// behind the page in front, and the listing of another source is replaced.
TEST_F(TDocumentsFixture, OpeningASourceFromTheTreeShowsItsListingBesideIt) {
    const TFileInPrj c = Write("main.c", 3), lst = Write("main.lst", 9), b = Write("blink.c", 2);
    Docs->OpenSourceFiles(c.AbsPath);
    EXPECT_TRUE(Visible(Docs->PageSource()));
    EXPECT_TRUE(Visible(Docs->PageLST()));
    EXPECT_EQ(Docs->PageLST()->Path, lst.AbsPath);
    EXPECT_EQ(Pager.currentIndex(), 0);

    Docs->OpenSourceFiles(b.AbsPath);
    EXPECT_EQ(Docs->PageSource()->Path, b.AbsPath);
    EXPECT_FALSE(Visible(Docs->PageLST()));

    // With another editor chosen the source is still shown, for reading.
    SetupIDE.Editor = 3;
    Docs->CloseSourceLST();
    Docs->OpenSourceFiles(c.AbsPath);
    EXPECT_TRUE(Visible(Docs->PageSource()));
    EXPECT_TRUE(Docs->PageSource()->Editor->isReadOnly());
    EXPECT_TRUE(Visible(Docs->PageLST()));
}

// The tab-width reload of a read-only source hands the page to the debugger for its marks again;
// the tab strip's menu has no breakpoint commands (no line is pointed at), the editor's has.
TEST_F(TDocumentsFixture, TabWidthReloadRedrawsMarksAndTheTabMenuHasNoBreakpoints) {
    SetupIDE.Editor = 3;
    const TFileInPrj c = Write("main.c", 3);
    QList<TSourcePage*> loaded;
    Docs->OnPageLoaded = [&](TSourcePage* page) { loaded << page; };
    Docs->OpenInEditor(c, 1, 0, true, false);
    loaded.clear();
    Docs->PageSource()->TabWidthClick(5);
    EXPECT_EQ(loaded, QList<TSourcePage*>{Docs->PageSource()});

    QMenu breakpoints("Breakpoint");
    Docs->SourcePopupMenu->addMenu(&breakpoints);
    Docs->BreakpointsPopup = breakpoints.menuAction();
    emit Pager.tabBar()->customContextMenuRequested(QPoint(2, 2));
    EXPECT_FALSE(breakpoints.menuAction()->isVisible());
    Docs->SourcePopupMenu->close();
    emit Docs->PageSource()->Editor->ContextMenuAt(QPoint(5, 5));
    EXPECT_TRUE(breakpoints.menuAction()->isVisible());
    Docs->SourcePopupMenu->close();
    Docs->BreakpointsPopup = nullptr;
}

// A source changed on disk behind the editor: without edits the editor reads it again (its
// watcher, or at the latest a build of it); with edits the user chooses between the file and the
// edits, and a save never writes over the outside change without asking.
TEST_F(TDocumentsFixture, ASourceChangedOnDiskIsReloadedOrAskedAboutAndNeverSilentlyOverwritten) {
    const TFileInPrj c = Write("main.c", 3);
    auto writeOutside = [&](const QByteArray& bytes) {
        QFile f(c.AbsPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    Docs->OpenInEditor(c, 2, 0, true, false);
    TSourceEditor* editor = Docs->PageSource()->Editor;

    // No edits: the watcher's report reloads it with the caret kept, and nothing is asked.
    {
        TMessageRecorder none;
        writeOutside("int outside1;\r\nint outside2;\r\n");
        for (int i = 0; i < 500 && !editor->text().contains("outside1"); ++i)
            QTest::qWait(10);
        EXPECT_EQ(editor->text(), "int outside1;\r\nint outside2;\r\n");
        EXPECT_FALSE(editor->isModified());
        int line, col;
        editor->getCursorPosition(&line, &col);
        EXPECT_EQ(line, 1);
        // A build reads a change its watcher has not reported yet, before it compiles.
        writeOutside("int outside3;\r\n");
        EXPECT_TRUE(Docs->SaveBeforeBuild(c.AbsPath));
        EXPECT_EQ(editor->text(), "int outside3;\r\n");
        EXPECT_TRUE(none.Messages.empty());
        // Undo does not bring back the text before the reload.
        editor->undo();
        EXPECT_EQ(editor->text(), "int outside3;\r\n");
        // The program's own save is no outside change.
        editor->setCursorPosition(0, 0);
        editor->insert("a");
        EXPECT_TRUE(Docs->SaveSource());
        QTest::qWait(50);
        Docs->CheckSourceOnDisk();
        EXPECT_TRUE(none.Messages.empty());
    }

    // Edits: the user is asked; No keeps the edits, and the save and the build ask before they write.
    writeOutside("int outside4;\r\n");
    editor->insert("b");
    {
        TMessageRecorder keep(mrBoxSecond);
        Docs->CheckSourceOnDisk();
        ASSERT_EQ(keep.Messages.size(), 1u);
        EXPECT_TRUE(keep.Messages[0].Text.contains("changed outside ORVA IDE")) << keep.Messages[0].Text.toStdString();
        EXPECT_TRUE(editor->text().startsWith("bain"));
        EXPECT_FALSE(Docs->SaveSource());
        // One answer per change: the build asks only whether to overwrite the refused version.
        keep.Messages.clear();
        EXPECT_FALSE(Docs->SaveBeforeBuild(c.AbsPath));
        ASSERT_EQ(keep.Messages.size(), 1u);
        EXPECT_TRUE(keep.Messages[0].Text.contains("Overwrite")) << keep.Messages[0].Text.toStdString();
        Docs->CheckSourceOnDisk();
        EXPECT_EQ(keep.Messages.size(), 1u);
        EXPECT_EQ(FileBytes(c.AbsPath), "int outside4;\r\n");
        EXPECT_TRUE(Docs->SourceModified());
        // A further change on disk is a new one: it is asked about.
        writeOutside("int outside4b;\r\n");
        keep.Messages.clear();
        Docs->CheckSourceOnDisk();
        ASSERT_EQ(keep.Messages.size(), 1u);
        EXPECT_TRUE(keep.Messages[0].Text.contains("changed outside ORVA IDE"))
            << keep.Messages[0].Text.toStdString();
        writeOutside("int outside4;\r\n");
        Docs->CheckSourceOnDisk();
    }
    {
        // The closing question's Yes still asks about the outside change.
        TMessageRecorder yes(mrBoxFirst);
        const bool autoSave = SetupIDE.AutoSaveEdit;
        SetupIDE.AutoSaveEdit = false;
        EXPECT_TRUE(Docs->CloseSourceQuery(cbCancelNoYes));
        SetupIDE.AutoSaveEdit = autoSave;
        ASSERT_EQ(yes.Messages.size(), 2u);
        EXPECT_TRUE(yes.Messages[1].Text.contains("Overwrite")) << yes.Messages[1].Text.toStdString();
        EXPECT_TRUE(FileBytes(c.AbsPath).startsWith("bain"));
    }
    // Yes to the reload takes the file's text.
    editor->insert("c");
    writeOutside("int outside5;\r\n");
    {
        TMessageRecorder reload(mrBoxFirst);
        Docs->CheckSourceOnDisk();
        EXPECT_EQ(reload.Messages.size(), 1u);
        EXPECT_EQ(editor->text(), "int outside5;\r\n");
        EXPECT_FALSE(Docs->SourceModified());
    }
}

} // namespace

namespace {

// The page brought to the front takes the keys: the editor of a source or listing, else the Home
// page or the project properties.
TEST_F(TDocumentsFixture, ThePageInFrontTakesTheFocus) {
    Pager.widget(1)->setObjectName("ElScrollBox4");
    Pager.show();
    QApplication::setActiveWindow(&Pager);
    const TFileInPrj c = Write("main.c", 5);
    Docs->OpenInEditor(c, 1, 0, true, false);
    ASSERT_EQ(Pager.currentWidget(), Docs->PageSource());
    // The keys are elsewhere (here: on the tab strip) when the page changes.
    for (int index : {1, 0, Pager.indexOf(Docs->PageSource())}) {
        Pager.tabBar()->setFocus();
        Pager.setCurrentIndex(index);
        QWidget* const expected = index <= 1 ? Pager.widget(index) : Docs->PageSource()->Editor;
        EXPECT_EQ(QApplication::focusWidget(), expected) << index;
    }
}

} // namespace

namespace {

// Editors, version control and build tools replace a file rather than write into it: deleted and
// written anew, or a temporary file renamed over it. The page follows the path and reloads the
// new file each time, however often it is replaced.
TEST_F(TDocumentsFixture, ASourceReplacedOnDiskIsFollowedByItsPath) {
    const TFileInPrj c = Write("main.c", 3);
    Docs->OpenInEditor(c, 1, 0, true, false);
    TSourceEditor* editor = Docs->PageSource()->Editor;
    TMessageRecorder none;
    auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return editor->text() == text; }, 60000);
    };
    auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    for (int round = 1; round <= 2; ++round) {
        // Deleted, and written anew once the program has seen it go.
        const QByteArray deleted = "int deleted" + QByteArray::number(round) + ";\r\n";
        ASSERT_TRUE(QFile::remove(c.AbsPath));
        QTest::qWait(100);
        writeFile(c.AbsPath, deleted);
        EXPECT_TRUE(shows(QString::fromLatin1(deleted))) << editor->text().toStdString();

        // A temporary file renamed over it.
        const QByteArray renamed = "int renamed" + QByteArray::number(round) + ";\r\n";
        writeFile(Dir.File("main.c.tmp"), renamed);
        ASSERT_EQ(::rename(QFile::encodeName(Dir.File("main.c.tmp")).constData(),
                           QFile::encodeName(c.AbsPath).constData()),
                  0);
        EXPECT_TRUE(shows(QString::fromLatin1(renamed))) << editor->text().toStdString();
    }
    EXPECT_TRUE(none.Messages.empty());
    EXPECT_FALSE(editor->isModified());
}

} // namespace

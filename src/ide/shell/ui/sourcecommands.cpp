/*
 * Connects the main window's C source commands to whichever editor is on screen and keeps their
 * enabled states in step with it. The constructor wires the actions once; each editor handler
 * looks its editor up again when triggered, through ShownEditor or the stricter FocusedEditor, so
 * no editor pointer is stored here. Update works out the enabled states afresh from the documents
 * and the focus, and so may run at any time and in any order. Adding a new item takes its own
 * path: an empty file on disk, an entry in the project's lists, then the editor.
 */
#include "ide/shell/ui/sourcecommands.h"

#include "common/messagesink.h"
#include "ide/build/ui/sourcedocuments.h"
#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcefind.h"
#include "ide/build/ui/sourcepage.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/projecttreepane.h"
#include "project/projectfilelists.h"
#include "state/project.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>

namespace {

const char* const kEditorCommands[] = {"ActionUndo", "ActionRedo", "ActionFind", "ActionReplace",
                                       "ActionIncrementalFind"};
// Update enables these by name and the constructor's table gives them their handlers, so a name
// added here needs a row there too.
const char* const kBookmarkCommands[] = {"ActionBookmarkToggle", "ActionBookmarkNext",
                                         "ActionBookmarkPrevious", "ActionBookmarkClear"};

} // namespace

TSourceCommands::TSourceCommands(TMainActions& actions, TSourceDocuments& documents, TProjectTreePane& tree,
                                 std::function<bool()> manual, QWidget* window)
    : QObject(window), FActions(actions), FDocuments(documents), FTree(tree), FManual(std::move(manual)),
      FWindow(window) {
    const auto on = [this](const char* name, auto run) {
        connect(FActions.Action(QString::fromLatin1(name)), &QAction::triggered, this, run);
    };
    // The enabled state is only as fresh as the last Update, so the handler checks for edits
    // again.
    on("ActionSave", [this] {
        if (FDocuments.SourceModified())
            FDocuments.SaveSource();
    });
    // Update runs even when no editor has the focus, which also corrects a state that was out of
    // date.
    on("ActionUndo", [this] {
        if (TSourceEditor* e = FocusedEditor())
            e->undo();
        Update();
    });
    on("ActionRedo", [this] {
        if (TSourceEditor* e = FocusedEditor())
            e->redo();
        Update();
    });
    on("ActionFind", [this] { StartFind(TSourceFindDialog::fmFind); });
    on("ActionReplace", [this] { StartFind(TSourceFindDialog::fmReplace); });
    on("ActionIncrementalFind", [this] { StartFind(TSourceFindDialog::fmIncremental); });
    const std::pair<const char*, void (*)(TSourceEditor&)> bookmarks[] = {
        {"ActionBookmarkToggle", [](TSourceEditor& e) { e.ToggleBookmark(); }},
        {"ActionBookmarkNext", [](TSourceEditor& e) { e.NextBookmark(); }},
        {"ActionBookmarkPrevious", [](TSourceEditor& e) { e.PreviousBookmark(); }},
        {"ActionBookmarkClear", [](TSourceEditor& e) { e.ClearBookmarks(); }}};
    // The table is local to the constructor, so the lambda takes its own copy of the function
    // pointer. The init-capture is needed because a structured binding cannot be captured directly
    // before C++20.
    for (const auto& [name, run] : bookmarks)
        on(name, [this, run = run] {
            if (TSourceEditor* e = ShownEditor())
                run(*e);
        });
    on("ActionAddNewItem", [this] { ActionAddNewItemExecute(); });

    // The menus refresh the states just before they are seen; shortcuts open no menu and depend on
    // the signals connected below.
    connect(FActions.Menu(QStringLiteral("Edit1")), &QMenu::aboutToShow, this, &TSourceCommands::Update);
    connect(FActions.Menu(QStringLiteral("MFile")), &QMenu::aboutToShow, this, &TSourceCommands::Update);
    connect(qApp, &QApplication::focusChanged, this, &TSourceCommands::Update);
    connect(&FDocuments, &TSourceDocuments::SourceStateChanged, this, &TSourceCommands::Update);
    // Undo and Redo follow each edit; the editor exists once a file was first shown.
    const auto editorsMade = [this] {
        TSourceEditor* e = FDocuments.SourcePageIfMade()->Editor;
        connect(e, &QsciScintilla::textChanged, this, &TSourceCommands::Update);
    };
    // The page is dereferenced without a null test in editorsMade, so it may run only once the
    // pages exist: now, or when EditorsMade reports them.
    if (FDocuments.PagesMade())
        editorsMade();
    else
        connect(&FDocuments, &TSourceDocuments::EditorsMade, this, editorsMade);
    Update();
}

// A page that is not made yet, is not visible or has no path counts as showing nothing.
TSourceEditor* TSourceCommands::ShownEditor() const {
    TSourcePage* page = FDocuments.SourcePageIfMade();
    if (!page || !FDocuments.PageVisible(page) || page->Path.isEmpty())
        return nullptr;
    return page->Editor;
}

// The focus may sit on a child widget inside the editor, hence the ancestor test. While the user
// types in the search window this gives null, so Find and Replace are disabled then.
TSourceEditor* TSourceCommands::FocusedEditor() const {
    TSourceEditor* e = ShownEditor();
    const QWidget* focus = QApplication::focusWidget();
    return e && focus && (focus == e || e->isAncestorOf(focus)) ? e : nullptr;
}

void TSourceCommands::Update() {
    FActions.Action(QStringLiteral("ActionSave"))->setEnabled(FDocuments.SourceModified());
    TSourceEditor* shown = ShownEditor();
    // The search window serves the source shown; it goes with it.
    if (FFind && FFind->isVisible() && !shown)
        FFind->close();
    for (const char* name : kBookmarkCommands)
        FActions.Action(QString::fromLatin1(name))->setEnabled(shown);
    TSourceEditor* e = FocusedEditor();
    // A read-only source can still be searched, but Undo, Redo and Replace would change it.
    const bool writable = e && !e->isReadOnly();
    FActions.Action(QStringLiteral("ActionUndo"))->setEnabled(writable && e->isUndoAvailable());
    FActions.Action(QStringLiteral("ActionRedo"))->setEnabled(writable && e->isRedoAvailable());
    FActions.Action(QStringLiteral("ActionFind"))->setEnabled(e);
    FActions.Action(QStringLiteral("ActionIncrementalFind"))->setEnabled(e);
    FActions.Action(QStringLiteral("ActionReplace"))->setEnabled(writable);
}

void TSourceCommands::StartFind(int mode) {
    TSourceEditor* e = FocusedEditor();
    if (!e)
        return;
    // One search window is made on first use and reused for the three modes; Update tests the same
    // pointer to close it.
    if (!FFind)
        FFind = new TSourceFindDialog(FWindow);
    FFind->Start(e, TSourceFindDialog::TMode(mode));
}

// FManual is tested before it is called because calling an empty std::function throws.
bool TSourceCommands::ActionAddNewItemExecute() {
    TProject* project = CurrentProject;
    if ((FManual && FManual()) || !project || project->FName.isEmpty())
        return false;
    // The dialog's own overwrite question is turned off, since an existing file is refused below
    // whatever the user would answer.
    QString file = QFileDialog::getSaveFileName(FWindow, QStringLiteral("Add New Item"), project->FProjectDir,
                                                QStringLiteral("C source file (*.c)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return false;
    // The suffix is settled before the existence test, so the name tested is the name written:
    // "pump" becomes "pump.c", "pump.h" becomes "pump.h.c" and "PUMP.C" stays.
    if (QFileInfo(file).suffix().compare(QLatin1String("c"), Qt::CaseInsensitive) != 0)
        file += QStringLiteral(".c");
    // A new item never overwrites a file that is there: that one is the user's to add.
    if (QFileInfo::exists(file)) {
        ShowWarning(QStringLiteral("The file ") + file + QStringLiteral(" already exists."), 400);
        return false;
    }
    // Nothing is written between open and commit, so the result is an empty file. QSaveFile puts
    // the file in place only on commit, so a failure leaves no partial one.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || !f.commit()) {
        ShowError(QStringLiteral("The file ") + file + QStringLiteral(" cannot be written."), 400);
        return false;
    }
    // Added as the source the build uses, and shown in the editor for the first lines.
    const bool added = FTree.Lists.AddCsourceFile(file, true, true, false);
    FTree.Lists.UpdateProjetTree();
    // The new source is taken to be the last in the list; an empty list gives -1, which the test
    // below rejects.
    const int index = int(project->SourceFile.size()) - 1;
    if (added && index >= 0)
        project->OpenSource(project->SourceFile[size_t(index)], 1, 0, 0, true, true);
    return added;
}

#pragma once

#include "common/messagesink.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QFileSystemWatcher;
class QMenu;
class QTabWidget;
class TOrvaEditor;
class TProject;
class TSourcePage;
struct TFileInPrj;

// The source and listing pages of the Documents window: opening a file on them at a line,
// closing them, and the status bar following the page in front.
class TSourceDocuments : public QObject {
    Q_OBJECT
public:
    // The pages are added to the pager hidden; the home page is its first page.
    TSourceDocuments(QTabWidget& pager, TProject& project, QObject* parent = nullptr);

    // The source and listing pages with their editors are made when a file is first shown on them
    // (or here, when something needs them); the Documents window shows none before.
    TSourcePage* PageSource();
    TSourcePage* PageLST();
    bool PagesMade() const { return FPageSource; }
    // The made pages without making them (nullptr before).
    TSourcePage* SourcePageIfMade() const { return FPageSource; }
    TSourcePage* ListingPageIfMade() const { return FPageLST; }

    // The syntax file's colours, completion, hints and corrections on both editors.
    void SetupMemo(const TOrvaEditor& words);
    // The internal editor's part of opening a file: ".c" files on the source page, any other on
    // the listing page. A missing file closes its page.
    void OpenInEditor(const TFileInPrj& SourceFile, int Line, uint8_t Cursor, bool Show, bool Focus);
    // Hides the listing and source pages and shows the home page.
    void CloseSourceLST();
    // The project tree's opening of a C source: the source page shows it (also beside another
    // editor, for the breakpoints) and the listing page shows its listing exactly when the listing
    // file exists; neither page comes to the front.
    void OpenSourceFiles(const QString& sourcePath);

    // The source page holds a file with edits not yet written to it.
    bool SourceModified() const;
    // Writes the source page's edits to its file. A file that is read-only or gone is reported and
    // the edits stay in the editor: false then.
    bool SaveSource();
    // Before the source page's file goes (project closed or switched, page closed, another source
    // shown, program ended): edits are saved when the settings save editor files automatically,
    // else the user is asked with these buttons. False when the user cancelled or the save failed:
    // the caller then keeps everything open.
    bool CloseSourceQuery(TButtonType buttons);
    // Sources leave the project: when the source page shows one of them with unsaved edits, the
    // user is asked as closing the page asks, and the page closes. False when the user cancelled or
    // the save failed: the caller then removes nothing.
    bool SourcesLeaving(const QStringList& paths);
    // A build of that file first writes the editor's edits of it; false when they cannot be.
    bool SaveBeforeBuild(const QString& path);
    // The shown source's file changed on disk since the editor read or wrote it (its watcher, a
    // build): without edits the page reads it again with the view kept; with edits the user is
    // asked whether to reload it or keep the edits. A save over such a file asks first.
    void CheckSourceOnDisk();
    // After a build without an image: the shown source is read again from its file, unless it has
    // edits, which are never overwritten.
    void ReloadSource();
    // The build wrote no listing: the listing page goes, the source page (or the home page) shows.
    void ListingMissing();
    bool PageVisible(const TSourcePage* page) const;
    // A page loaded a file: the debugger draws its breakpoint marks on it.
    std::function<void(TSourcePage* page)> OnPageLoaded;

    // The popup of the two pages: Close, Read Only, File Properties, Open File Location, Copy Full
    // Path/FileName.
    QMenu* SourcePopupMenu = nullptr;
    // The source popup opens over an editor page (the caret is on the clicked line).
    std::function<void(TSourcePage*)> OnSourcePopup;
    // Prepares the popup for the page in front (Read Only's check, File Properties' state).
    void SourcePopupMenuPopup();
    // The page in front: Close hides it; Read Only switches the source editor (internal editor
    // only). A source with edits becomes read-only only once they are saved.
    void ActionSourcePopupCloseExecute();
    void ActionSourcePopupReadOnlyExecute(bool checked);
    QAction* ActionSourcePopupReadOnly = nullptr;
    QAction* ActionSourcePopupProperties = nullptr;
    // Shows the file's properties dialog (set by the window that has it).
    std::function<void(const QString& name, const QString& path)> OnFileProperties;

    // Brings the Documents window up when a file is shown on it.
    std::function<void()> OnShowDocuments;

    // The caret moved on the page in front (line counted from 0): the debugger follows a
    // breakpoint's line there.
    std::function<void(TSourcePage* page, int line)> OnCaretLine;
    // The popup's Breakpoint submenu (set by the debugger): shown over an editor, hidden over the
    // tab strip.
    QAction* BreakpointsPopup = nullptr;

signals:
    // The pages and their editors were made: the build and the debugger attach to them.
    void EditorsMade();
    // The source page got or lost a file or edits: File > Save follows it.
    void SourceStateChanged();
    // The source page wrote its file (a save, also the automatic one before a build).
    void SourceWritten(const QString& path);

private:
    void MakePages();
    void HidePage(TSourcePage* page);
    void DocumentPagerChange();
    void WatchSource(const QString& path);

    QTabWidget& FPager;
    TProject& FProject;
    // The home page, the pager's first page when the documents were set up: it cannot be closed, and
    // it shows when nothing else does.
    QWidget* FHome;
    TSourcePage* FPageSource = nullptr;
    TSourcePage* FPageLST = nullptr;
    QFileSystemWatcher* FWatcher = nullptr;
    bool FCheckingDisk = false;
};

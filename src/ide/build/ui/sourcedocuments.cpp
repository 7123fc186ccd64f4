#include "ide/build/ui/sourcedocuments.h"

#include "common/messagebox.h"
#include "common/messagesink.h"
#include "common/ui/smallicon.h"
#include "platform/shellhelpers.h"

#include "ide/build/ui/sourceeditor.h"
#include "ide/build/ui/sourcepage.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

TSourceDocuments::TSourceDocuments(QTabWidget& pager, TProject& project, QObject* parent)
    : QObject(parent), FPager(pager), FProject(project), FHome(pager.widget(0)) {

    SourcePopupMenu = new QMenu(&FPager);
    SourcePopupMenu->setObjectName(QStringLiteral("SourcePopupMenu"));
    connect(SourcePopupMenu->addAction(QStringLiteral("Close")), &QAction::triggered, this,
            &TSourceDocuments::ActionSourcePopupCloseExecute);
    ActionSourcePopupReadOnly = SourcePopupMenu->addAction(QStringLiteral("Read Only"));
    ActionSourcePopupReadOnly->setCheckable(true);
    connect(ActionSourcePopupReadOnly, &QAction::triggered, this,
            &TSourceDocuments::ActionSourcePopupReadOnlyExecute);
    SourcePopupMenu->addSeparator();
    ActionSourcePopupProperties = SourcePopupMenu->addAction(QStringLiteral("File Properties"));
    connect(ActionSourcePopupProperties, &QAction::triggered, this, [this] {
        if (auto* page = qobject_cast<TSourcePage*>(FPager.currentWidget()); page && OnFileProperties)
            OnFileProperties(FPager.tabText(FPager.currentIndex()), page->Path);
    });
    connect(SourcePopupMenu->addAction(QStringLiteral("Open File Location")), &QAction::triggered, this,
            [this] {
                if (auto* page = qobject_cast<TSourcePage*>(FPager.currentWidget()))
                    ShowInExplorer(page->Path);
            });
    connect(SourcePopupMenu->addAction(QStringLiteral("Copy Full Path/FileName")), &QAction::triggered, this,
            [this] {
                if (auto* page = qobject_cast<TSourcePage*>(FPager.currentWidget()))
                    QGuiApplication::clipboard()->setText(page->Path);
            });
    connect(&FPager, &QTabWidget::currentChanged, this, [this] { DocumentPagerChange(); });
    // The shown source's file is watched, and its folder with it: a file replaced by a new one
    // (deleted and written again, or a temporary file renamed over it) leaves the file's watch, and
    // the folder's report of the new name brings the new file under watch and into the editor.
    FWatcher = new QFileSystemWatcher(this);
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, [this] { CheckSourceOnDisk(); });
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (FPageSource && !FPageSource->Path.isEmpty() && !FWatcher->files().contains(FPageSource->Path) &&
            QFileInfo(FPageSource->Path).isFile())
            CheckSourceOnDisk();
    });

    // The pages' tabs: each with its picture, reorderable and closable from the tab, the home page
    // always there. A right click on the tab strip over a file page opens the source menu.
    FPager.setMovable(true);
    FPager.setTabsClosable(true);
    FPager.setTabIcon(FPager.indexOf(FHome), SmallStandardIcon(FPager.style(), QStyle::SP_DirHomeIcon));
    for (QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
        if (QWidget* button = FPager.tabBar()->tabButton(FPager.indexOf(FHome), side))
            button->hide();
    connect(&FPager, &QTabWidget::tabCloseRequested, this, [this](int index) {
        QWidget* w = FPager.widget(index);
        if (auto* page = qobject_cast<TSourcePage*>(w)) {
            if (page != FPageSource || CloseSourceQuery(cbCancelNoYes))
                HidePage(page);
        } else if (w != FHome)
            FPager.setTabVisible(index, false);
    });
    FPager.tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPager.tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!qobject_cast<TSourcePage*>(FPager.currentWidget()))
            return;
        // Over the tab no line is pointed at: the breakpoint commands are not offered.
        if (BreakpointsPopup)
            BreakpointsPopup->setVisible(false);
        SourcePopupMenuPopup();
        SourcePopupMenu->popup(FPager.tabBar()->mapToGlobal(at));
    });
}

TSourcePage* TSourceDocuments::PageSource() {
    MakePages();
    return FPageSource;
}

TSourcePage* TSourceDocuments::PageLST() {
    MakePages();
    return FPageLST;
}

void TSourceDocuments::MakePages() {
    if (FPageSource)
        return;
    FPageSource = new TSourcePage(false);
    FPageLST = new TSourcePage(true);
    const std::pair<TSourcePage*, QStyle::StandardPixmap> pages[] = {{FPageSource, QStyle::SP_FileIcon},
                                                                     {FPageLST, QStyle::SP_FileDialogContentsView}};
    for (const auto& [page, picture] : pages) {
        const QSignalBlocker block(FPager);
        const int tab =
            FPager.addTab(page, page == FPageSource ? QStringLiteral("Source") : QStringLiteral("LST"));
        FPager.setTabVisible(tab, false);
        FPager.setTabIcon(tab, SmallStandardIcon(FPager.style(), picture));
        connect(page->Editor, &TSourceEditor::ContextMenuAt, this, [this, page](const QPoint& at) {
            if (BreakpointsPopup)
                BreakpointsPopup->setVisible(true);
            SourcePopupMenuPopup();
            if (OnSourcePopup)
                OnSourcePopup(page);
            SourcePopupMenu->popup(at);
        });
        // The tab-width reload of a read-only source draws its breakpoints again.
        page->OnReloaded = [this, page] {
            if (OnPageLoaded)
                OnPageLoaded(page);
        };
        page->OnCaretMoved = [this, page](int line) {
            if (FPager.currentWidget() == page && PageVisible(page) && OnCaretLine)
                OnCaretLine(page, line);
        };
    }
    connect(FPageSource->Editor, &TSourceEditor::FileWritten, this, &TSourceDocuments::SourceWritten);
    FPageSource->OnModifiedChanged = [this](bool modified) {
        FProject.FEditModifi = modified;
        emit SourceStateChanged();
    };
    emit EditorsMade();
}

void TSourceDocuments::SourcePopupMenuPopup() {
    const bool source = FPageSource && FPager.currentWidget() == FPageSource;
    ActionSourcePopupReadOnly->setChecked(source ? FPageSource->Editor->isReadOnly() : true);
    ActionSourcePopupProperties->setEnabled(source);
}

void TSourceDocuments::ActionSourcePopupCloseExecute() {
    if (auto* page = qobject_cast<TSourcePage*>(FPager.currentWidget())) {
        if (page == FPageSource && !CloseSourceQuery(cbCancelNoYes))
            return;
        HidePage(page);
    }
    FPager.setCurrentWidget(FHome);
}

void TSourceDocuments::ActionSourcePopupReadOnlyExecute(bool checked) {
    if (!FPageSource)
        return;
    TSourceEditor* editor = FPageSource->Editor;
    if (FPager.currentWidget() != FPageSource || SetupIDE.Editor != 1) {
        ActionSourcePopupReadOnly->setChecked(true);
        return;
    }
    // Edits are saved before the source becomes read-only, so that a later reload cannot drop them.
    if (checked && editor->isModified()) {
        const int answer = InfoShow(0, mtConfirmation,
                                    QStringLiteral("Save changes you made to the source file \"") +
                                        FPager.tabText(FPager.indexOf(FPageSource)) + QStringLiteral("\"?"),
                                    cbYesNo, 400, 1);
        if (answer != mrBoxFirst || !editor->SaveFile()) {
            if (answer == mrBoxFirst)
                ShowError(QStringLiteral("The file ") + FPageSource->Path +
                          QStringLiteral(" cannot be written."));
            ActionSourcePopupReadOnly->setChecked(false);
            return;
        }
    }
    editor->setReadOnly(checked);
    FPageSource->UpdateEditorStatusBar();
    editor->setFocus();
}

void TSourceDocuments::SetupMemo(const TOrvaEditor& words) {
    MakePages();
    FPageSource->Editor->SetupMemo(words);
    FPageLST->Editor->SetupMemo(words);
}

bool TSourceDocuments::PageVisible(const TSourcePage* page) const {
    const int tab = FPager.indexOf(const_cast<TSourcePage*>(page));
    return tab >= 0 && FPager.isTabVisible(tab);
}

void TSourceDocuments::HidePage(TSourcePage* page) {
    if (!page)
        return;
    FPager.setTabVisible(FPager.indexOf(page), false);
    if (page == FPageSource)
        WatchSource(QString());
    page->Path.clear();
    FPager.setTabToolTip(FPager.indexOf(page), QString());
    if (page == FPageSource) {
        // What the hidden page still holds was saved or given up: it is read anew when shown.
        page->Editor->setModified(false);
        emit SourceStateChanged();
    }
}

void TSourceDocuments::OpenInEditor(const TFileInPrj& SourceFile, int Line, uint8_t Cursor, bool Show,
                                    bool Focus) {
    MakePages();
    const bool source = SourceFile.AbsPath.endsWith(QLatin1String(".c"), Qt::CaseInsensitive);
    TSourcePage* page = source ? FPageSource : FPageLST;
    const int tab = FPager.indexOf(page);
    if (page->Path != SourceFile.AbsPath || !PageVisible(page)) {
        // Another source takes the page (or closes it, when missing): the edits of the one shown
        // are saved or asked about first.
        if (source && PageVisible(page) && !CloseSourceQuery(cbCancelNoYes))
            return;
        if (!QFileInfo(SourceFile.AbsPath).isFile()) {
            const bool wasActive = FPager.currentWidget() == page;
            HidePage(page);
            if (wasActive) {
                if (!source && PageVisible(FPageSource))
                    FPager.setCurrentWidget(FPageSource);
                else
                    FPager.setCurrentWidget(FHome);
            }
            return;
        }
        if (source)
            page->Editor->CloseFile();
        if (!page->Editor->LoadFile(SourceFile.AbsPath))
            return;
        FPager.setTabVisible(tab, true);
        page->Path = SourceFile.AbsPath;
        FPager.setTabToolTip(tab, SourceFile.AbsPath);
        FPager.setTabText(tab, SourceFile.Name);
        page->Editor->setModified(false);
        if (source) {
            WatchSource(SourceFile.AbsPath);
            FProject.FEditModifi = false;
            // Another editor chosen in the settings leaves the internal one for reading.
            page->Editor->setReadOnly(SetupIDE.Editor != 1);
        }
        if (OnPageLoaded)
            OnPageLoaded(page);
        if (source)
            emit SourceStateChanged();
    }
    if (Show) {
        FPager.setCurrentWidget(page);
        if (OnShowDocuments)
            OnShowDocuments();
    }
    if (Focus) {
        page->Editor->setFocus();
        page->StatusBarEditor->show();
    }
    const int line = std::max(0, Line - 1);
    if (Cursor == 0)
        page->Editor->setCursorPosition(line, 0);
    else if (Cursor == 1 || (Cursor == 2 && source))
        page->MarkLine(line, Cursor);
    if (FPager.currentWidget() == page)
        page->UpdateEditorStatusBar();
}

void TSourceDocuments::CloseSourceLST() {
    HidePage(FPageLST);
    HidePage(FPageSource);
    FPager.setCurrentWidget(FHome);
}

void TSourceDocuments::DocumentPagerChange() {
    QWidget* current = FPager.currentWidget();
    for (TSourcePage* page : {FPageSource, FPageLST})
        if (current == page && PageVisible(page)) {
            page->Editor->setFocus();
            page->UpdateEditorStatusBar();
            if (OnCaretLine) {
                int line = 0, col = 0;
                page->Editor->getCursorPosition(&line, &col);
                OnCaretLine(page, line);
            }
            return;
        }
    // The Home page and the project properties take the keys once they are in front.
    if (current && FPager.isTabVisible(FPager.currentIndex()) &&
        (current == FHome || current->objectName() == QLatin1String("ElScrollBox4")))
        current->setFocus();
}

void TSourceDocuments::OpenSourceFiles(const QString& sourcePath) {
    MakePages();
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return;
    TFileInPrj c;
    c.AbsPath = sourcePath;
    c.Name = source.fileName();
    if (FPageSource->Path != sourcePath || !PageVisible(FPageSource)) {
        // Edits of another source that the user chose to keep leave both pages as they are.
        if (SourceModified())
            return;
        OpenInEditor(c, 1, 0, false, false);
    }
    // A listing beside another source than its own would point at the wrong lines.
    TFileInPrj lst;
    lst.AbsPath = source.path() + QLatin1Char('/') + source.completeBaseName() + QStringLiteral(".lst");
    lst.Name = QFileInfo(lst.AbsPath).fileName();
    if (!QFileInfo(lst.AbsPath).isFile())
        ListingMissing();
    else if (FPageLST->Path != lst.AbsPath || !PageVisible(FPageLST))
        OpenInEditor(lst, 1, 0, false, false);
}

bool TSourceDocuments::SourceModified() const {
    return FPageSource && PageVisible(FPageSource) && !FPageSource->Path.isEmpty() &&
           FPageSource->Editor->isModified();
}

bool TSourceDocuments::SaveSource() {
    if (!FPageSource || FPageSource->Path.isEmpty())
        return false;
    const QFileInfo file(FPageSource->Path);
    // The file is replaced by a new one on saving, which a read-only file would not stop: its flag
    // is asked first (the owner's, which holds also for a user the system lets write anything). A
    // file that went away is not made again behind the user's back.
    QString error;
    if (file.exists() && FPageSource->Editor->DiskChanged() &&
        InfoShow(0, mtConfirmation,
                 QStringLiteral("The source file \"") + FPager.tabText(FPager.indexOf(FPageSource)) +
                     QStringLiteral("\" was changed outside ORVA IDE since it was read.\rOverwrite it with your changes?"),
                 cbYesNo, 400, 1) != mrBoxFirst)
        return false;
    if (!file.exists())
        error = QStringLiteral("The file ") + FPageSource->Path + QStringLiteral(" no longer exists.");
    else if (!file.isWritable() || !(file.permissions() & QFileDevice::WriteOwner) ||
             !FPageSource->Editor->SaveFile())
        error = QStringLiteral("The file ") + FPageSource->Path + QStringLiteral(" cannot be written.");
    if (!error.isEmpty()) {
        ShowError(error, 400);
        return false;
    }
    // The program's own write replaces the file: the watcher follows the new one.
    WatchSource(FPageSource->Path);
    FPageSource->UpdateEditorStatusBar();
    emit SourceStateChanged();
    return true;
}

bool TSourceDocuments::CloseSourceQuery(TButtonType buttons) {
    if (!SourceModified())
        return true;
    if (SetupIDE.AutoSaveEdit)
        return SaveSource();
    const int answer = InfoShow(0, mtConfirmation,
                                QStringLiteral("Save changes you made to the source file \"") +
                                    FPager.tabText(FPager.indexOf(FPageSource)) + QStringLiteral("\"?"),
                                buttons, 400, 1);
    if (answer == mrBoxFirst)
        return SaveSource();
    return answer != mrBoxCancel;
}

bool TSourceDocuments::SourcesLeaving(const QStringList& paths) {
    if (!SourceModified())
        return true;
    const QFileInfo shown(FPageSource->Path);
    if (std::none_of(paths.begin(), paths.end(), [&](const QString& p) { return QFileInfo(p) == shown; }))
        return true;
    if (!CloseSourceQuery(cbCancelNoYes))
        return false;
    const bool wasActive = FPager.currentWidget() == FPageSource;
    HidePage(FPageSource);
    if (wasActive)
        FPager.setCurrentWidget(PageVisible(FPageLST) ? static_cast<QWidget*>(FPageLST) : FHome);
    return true;
}

bool TSourceDocuments::SaveBeforeBuild(const QString& path) {
    if (!FPageSource || !PageVisible(FPageSource) || FPageSource->Path.isEmpty() ||
        QFileInfo(FPageSource->Path) != QFileInfo(path))
        return true;
    // The editor shows what is compiled: a change on disk is taken in (or asked about) first.
    CheckSourceOnDisk();
    if (!SourceModified())
        return true;
    return SaveSource();
}

void TSourceDocuments::WatchSource(const QString& path) {
    if (!FWatcher->files().isEmpty())
        FWatcher->removePaths(FWatcher->files());
    if (!path.isEmpty() && QFileInfo(path).isFile())
        FWatcher->addPath(path);
    // The folder stays watched while the path is shown, also while its file is missing.
    const QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    if (FWatcher->directories() != QStringList(folder)) {
        if (!FWatcher->directories().isEmpty())
            FWatcher->removePaths(FWatcher->directories());
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            FWatcher->addPath(folder);
    }
}

void TSourceDocuments::CheckSourceOnDisk() {
    if (FCheckingDisk || !FPageSource || !PageVisible(FPageSource) || FPageSource->Path.isEmpty())
        return;
    FCheckingDisk = true;
    // A file replaced by a new one (as editors save) leaves the watch: the new one is watched.
    WatchSource(FPageSource->Path);
    TSourceEditor* editor = FPageSource->Editor;
    // One answer per change: a version whose reload the user refused is not asked about again
    // (saving over it asks whether to overwrite it).
    if (const QByteArray version = editor->UnansweredDiskChange(); !version.isEmpty()) {
        bool reload = !editor->isModified();
        if (!reload)
            reload = InfoShow(0, mtConfirmation,
                              QStringLiteral("The source file \"") + FPager.tabText(FPager.indexOf(FPageSource)) +
                                  QStringLiteral("\" was changed outside ORVA IDE.\rReload it and lose the changes "
                                                 "you made in the editor?"),
                              cbYesNo, 400, 1) == mrBoxFirst;
        // The answer took time: the file is read as it is now.
        if (reload && editor->DiskChanged())
            FPageSource->ReloadFile();
        else if (!reload)
            editor->RefuseDiskChange(version);
    }
    FCheckingDisk = false;
}

void TSourceDocuments::ReloadSource() {
    if (!PageVisible(FPageSource) || FPageSource->Path.isEmpty() || FPageSource->Editor->isModified())
        return;
    TFileInPrj e;
    e.AbsPath = FPageSource->Path;
    e.Name = FPager.tabText(FPager.indexOf(FPageSource));
    FPageSource->Path.clear();
    OpenInEditor(e, 1, 0, false, false);
}

void TSourceDocuments::ListingMissing() {
    if (FPager.currentWidget() == FPageLST) {
        if (PageVisible(FPageSource))
            FPager.setCurrentWidget(FPageSource);
        else
            FPager.setCurrentWidget(FHome);
    }
    HidePage(FPageLST);
}

#pragma once

#include "project/projectfilelists.h"
#include "project/projecttree.h"

#include <QPointer>
#include <QTreeWidget>

#include <functional>

class QAction;
class QLineEdit;
class TProject;

// The "Project" dock's tree: shows the project tree model, passes presses, checks, expansion,
// double-clicks and its popup commands to the model's operations and redraws when the model
// changes.
class TProjectTreePane : public QTreeWidget {
    Q_OBJECT
public:
    TProjectTreePane(TProject& project, QWidget* parent = nullptr);
    ~TProjectTreePane() override;

    // The project's tree model and its file-list operations, shown and driven here.
    TProjectTree& Model;
    TProjectFileLists& Lists;

    // Rebuilds every section from the project's lists (project loaded, closed, or a list changed
    // behind the tree) and refreshes captions and check marks.
    void ReloadFromProject();
    // Redraws the widget from the model, keeping the scroll position.
    void Redraw();
    // The widget item of a model node, nullptr when it is not shown.
    QTreeWidgetItem* ItemOf(const TTreeNode* node) const;
    TTreeNode* NodeOf(const QTreeWidgetItem* item) const;

    // Popup commands for the build.
    std::function<void()> OnBuild;
    std::function<void()> OnBuildUpload;
    // Whether Build + Upload can run now (a source to build and a ready device).
    std::function<bool()> BuildUploadEnabled;
    // Project to Archive.
    std::function<void()> OnArchive;
    // The Upload command for the files of a section (HEX, plug-ins, TR configuration); nullptr for
    // a section without one.
    std::function<QAction*(int section)> UploadCommand;
    // Whether the programming command (Upload) is enabled now: a pressed output image may then be
    // uploaded from the popup.
    std::function<bool()> UploadEnabled;
    // The main window's "TR Configuration" command, which opens a configuration file of the tree.
    std::function<QAction*()> ConfigurationCommand;
    // Unpacks a protected configuration file for its properties (asking its password unless the
    // project remembers it); false when the user cancelled.
    std::function<bool(const TFileInPrj&)> OpenConfigArchive;
    // The popup's Export of a configuration file into the ".trcnfg" form.
    std::function<void(const TFileInPrj&)> OnExportConfig;
    // Whether the device is ready for an upload (a double-click on a HEX image asks only then).
    std::function<bool()> DeviceReady;
    // Opens a C source in the editor; show: its page comes to the front (the user opened it).
    std::function<void(const TFileInPrj&, bool show)> OnOpenSource;
    // A C source that exists became the selected source: the debugger switches to it.
    std::function<void(const QString& path)> OnDebugSourceSwitch;
    // Shows the project properties on a sub-page (1 to 5), scrolled to the top or the bottom.
    std::function<void(int page, bool scrollTop)> OnShowProperties;
    // The popup's Properties ... of the project node (the Project menu's command, from the tree).
    std::function<void()> OnProjectProperties;
    // The Programming page's RF programmer group is shown (the tree's Auto Upload and RF Programming
    // open that page only then).
    std::function<bool()> RFProgrammerPanelShown;
    // The "RF Programming" item was checked or unchecked (the project's flag is already set).
    std::function<void(bool on)> OnRFProgCheck;
    // The protocol node was checked or unchecked: the properties page's switch follows it.
    std::function<void(bool on)> OnKroCheck;
    // Files and folders dropped from the desktop onto target (nullptr for empty tree space).
    std::function<void(const QStringList& paths, TTreeNode* target)> OnDropFiles;

    // The main menu's Add Existing Item: files of any list, from the project folder, placed from the
    // tree's selected node.
    void ActionExistingItemExecute();
    // Opens the addressed node (double-click, Enter).
    void OpenProjectTreeItem();
    // The popup menu of a node, built as the node asks (used by the right press and by tests).
    QMenu* CreatePopup(TTreeNode* node);
    // Remove (Delete) of the selected node while the tree has the focus; text fields elsewhere take
    // its key away while they have the focus.
    QAction* ActionProjectPopupRemove = nullptr;

    // The Project menu's twins of the popup: Remove Item and File Properties act on the selected node
    // while the tree has the focus; Remove Missing Files asks about the whole project. Each returns
    // whether it acted.
    bool ActionRemoveItemExecute();
    bool ActionFileInfoExecute();
    bool ActionProjectRemoveMissingExecute();
    // The build found its C source on disk or not: the source's node shows it, in view and selected.
    void ShowBuildSource(const QString& path, bool exists);
    // The selected node is a file of one of the five sections (File Properties can show it).
    bool SelectedIsFile() const;
    // The selected node is a file or folder below one of the five section roots (Remove Item can
    // take it out).
    bool SelectedInSection() const;
    // Some list of the project holds a file that is missing on disk.
    bool AnyMissing() const;
    // The in-place editor of a folder's caption while a rename is open (F2, the popup's Rename, a
    // new folder); nullptr otherwise.
    QLineEdit* EditProject() const { return FEditProject; }
    // A rename still open ends as leaving its editor ends it; false when the name was refused and the
    // editor is open again for its correction.
    bool SettleEdit();

signals:
    // The selection, the lists or the focus changed: the menu's commands follow.
    void TreeActionsChanged();
    // The tree was refreshed from the project (its Auto Upload and RF Programming items with it):
    // their twins outside the tree follow.
    void ProgrammingItemsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;

private:
    void ItemChanged(QTreeWidgetItem* item);
    void ApplyTreeItemCheck(TTreeNode* node);
    // A right press (and the popup's build and upload commands) make the pressed file of Source,
    // Output HEX or TR Configuration its section's selected file.
    void SelectPressedFile(TTreeNode* node);
    void RefreshFile(TTreeNode* node, bool report);
    // A C source that exists and is pressed, keyed or chosen: the debugger takes its symbols and
    // breakpoints.
    void DebugSourceSwitch(const TTreeNode* node);
    // The popup's Upload of an output image follows the image's presence and the Upload command.
    void FollowHexUpload(const TTreeNode* node);
    // A selection change not made by a press refreshes the file's missing mark silently.
    void SelectionChanged(QTreeWidgetItem* item);
    void StoreExpanded(QTreeWidgetItem* item, bool expanded);
    void Fill(QTreeWidgetItem* parent, TTreeNode* node);
    // Opens the in-place editor on a node's caption.
    void Rename(TTreeNode* node);
    // The editor's end: accepted (Enter, the focus gone elsewhere) stores a valid name, a refused
    // one is reported and the editor opens again; cancelled (Escape) changes nothing.
    void EndEdit(bool accepted);
    // Takes the editor off the tree, giving the Delete key back to the Remove commands.
    void CloseEditor();
    void FileProperties(TTreeNode* node);
    void AddExisting(TTreeNode* node, bool fromMenu = false);
    void ShowProperties(int page, bool scrollTop);

    TProject& FProject;
    // The folder picture, fetched from the style once for every folder of the tree.
    QIcon FFolderIcon;
    bool FFilling = false;
    int FTreeDragSection = 0;
    // The user cancelled the last rename (a refused name reopens the editor instead).
    bool FTreeEditCancelled = false;
    QPointer<QLineEdit> FEditProject;
    // The node being renamed; its item holds the editor.
    TTreeNode* FEditNode = nullptr;
    // A rename is ending: the messages about a refused name take the focus from the editor, which
    // must not end the same edit a second time.
    bool FEditEnding = false;
    // A configuration file opened from the tree: the press that follows (the end of the click that
    // opened it) does nothing.
    bool FIgnoreNextTreeMouseDown = false;
    // The selection change a press makes is the press's own: it refreshes nothing again.
    bool FSkipNextSelectionRefresh = false;
};

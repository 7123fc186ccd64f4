#pragma once

#include "state/fileinprj.h"

#include <QString>
#include <QStringList>

#include <functional>

class TDirWatch;
class TProject;
class TProjectTree;
struct TTreeNode;

// How the children of a node are ordered by the "Sort by" commands.
enum class TTreeSortMode : uint8_t { Name = 0, Type = 1, Modified = 2 };

// The project's five file lists kept in step with the project tree: adding files and folders,
// putting a list back into the order of its nodes, finding and removing missing files, refreshing
// folder images and check marks, and sorting, moving and renaming nodes.
class TProjectFileLists {
public:
    TProjectFileLists(TProject& project, TProjectTree& tree);

    // The list a section (2 to 6) shows; nullptr for any other top-level index.
    TListFile* SectionList(int section) const;

    // Messages of the operations (text, title, width); unset, they go to the program's message box.
    std::function<void(const QString& text, const QString& title, int width)> OnMessage;
    // Opens a C source in the editor (the AutoOpen of adding a source).
    std::function<void(const TFileInPrj&)> OnOpenSource;
    // The build commands follow the used source.
    std::function<void()> OnBuildActionsChanged;
    // The folder watcher of the automatically built source, when the program has one: it follows
    // the used C source while the settings' monitoring is on.
    TDirWatch* DirWatch = nullptr;
    // The MCU a HEX image is meant for (the image reader's detection); unset, none is recognised.
    std::function<TPICType(const QString& fileName)> HexPicType;
    // A HEX image was added, or added again: the tree's Upload of HEX images is usable again as far
    // as the device allows.
    std::function<void()> OnHexImageUsed;
    // The header of a plug-in: its module series (0, 1, 255 any) and MCU; false when it cannot be
    // read (the reader reports it). Unset, plug-ins are not checked.
    std::function<bool(const QString& fileName, uint8_t& series, TPICType& mcu)> PluginHeader;
    // Reads a configuration file that is being added: 0 read, 1 it holds no valid configuration, -1
    // the user cancelled its password. Unset, configuration files are not read.
    std::function<int(const QString& fileName)> ReadConfigFile;
    // The tree image of a configuration file by its protection; unset, the plain XML or archive one.
    std::function<int(const TFileInPrj& file)> ConfigFileImage;
    // The tree's item commands follow the current node (end of UpdateProjetTree).
    std::function<void()> OnItemActions;
    // UpdateProjetTree has walked a section (its top index) and copied its checks into Using.
    std::function<void(int section)> OnSectionWalked;
    // The remove commands took files out of the lists.
    std::function<void()> OnFilesRemoved;
    // The debugger's part of closing the project, before the question about the project file: the
    // breakpoint settings changed since the last build go back into the variable file of their
    // source.
    std::function<void()> OnProjectClosing;
    // The debugger follows the used C source: one added as the selected source, and the one that
    // takes over when the used source was removed (empty when no source is left).
    std::function<void(const QString& path)> OnSourceAdded;
    std::function<void(const QString& path)> OnUsedSourceRemoved;
    // Sources are about to leave the project (their full paths): an editor holding unsaved edits of
    // one of them asks about them as closing its page does. False (Cancel) keeps every file.
    std::function<bool(const QStringList& paths)> OnSourcesLeaving;

    // Adding files. False when nothing was added (a duplicate, a refusal).
    bool AddCsourceFile(const QString& fileName, bool nameInfo, bool select, bool autoOpen);
    bool AddHexaFile(const QString& fileName, bool nameInfo, bool messageView, bool select, bool focused);
    bool AddPlugFile(const QString& fileName, bool nameInfo, bool select);
    bool AddConfigFile(const QString& fileName, bool info, bool nameInfo, bool select);
    bool AddAnyFile(const QString& fileName, bool nameInfo, bool select);
    // A folder node; with edit the caller opens its caption for editing.
    TTreeNode* AddFolder(const QString& folderName, int section, bool edit);
    // Adds chosen files, each to the list of its extension (.c, .hex, .orva, .xml/.xmlzip, any
    // other), each selected; the messages name the file when there is more than one.
    void AddFilesByExtension(const QStringList& files);
    // "New Folder" followed by the first number whose name is free in the folder that receives a
    // new folder for node (node itself when it is a folder or a top-level node, else its parent).
    QString NewFolderName(const TTreeNode* node) const;
    // Adds the fitting files of a disk folder and its sub-folders, with folder nodes.
    void AddFolderFiles(const QString& folderPath, int section, bool autoOpen);

    // A file of the section (any file for section 6) lies in the folder or below it.
    static bool GetFilesInFolder(const QString& folderPath, int section);
    // Adds the ".C" files below a folder to count; true when it stopped because count exceeded 1.
    static bool GetCountFilesInFolder(const QString& folderPath, int& count);
    static bool FitsSection(const QString& fileName, int section);

    // Rewrites a section's list in the pre-order of its nodes and renumbers the tags.
    void UpdateFile(int section);
    static bool FindInaccessibleFile(const TListFile& list);
    // Deletes the child nodes (deepest first) whose files are missing on disk; true when a deleted
    // node was checked. The caller calls UpdateFile for the section.
    bool DeleteInaccessibleFile(TTreeNode* item);
    // The tree's remove commands. Each asks first where the command says so (Cancel changes
    // nothing) and returns whether anything was removed. Only the project's lists change; no file
    // is deleted from the disk.
    // Remove: the node and everything below it; a removed used file passes its use on.
    bool RemoveItem(TTreeNode* node);
    // Remove All Files: every file of the node's section, or of all sections for the project node.
    bool RemoveAll(TTreeNode* node);
    // Remove Missing Files: the missing files of the node's section, or of all sections for the
    // project node.
    bool RemoveMissing(TTreeNode* node);
    void RemoveMissingInSection(int section);
    // The name of a section in the commands' messages.
    static QString SectionName(int section);

    // Captions, folder images, check marks copied into Using, the sections' check boxes.
    void UpdateProjetTree();
    // Switches the automatic upload off and shows its item unchecked, disabled and grey (while an
    // RF programmer or a service tool is attached).
    void DisableAutoUpload();

    // Marks a file node missing or present, with the caption, hint and Exists that go with it.
    // closed: the red caption ends its tags after the name (as the build and the cleaning show it)
    // rather than only starting them.
    void MarkMissing(TTreeNode* node, bool missing, bool closed = false);
    static bool IsMarked(const TTreeNode* node);
    // Clears the checks of a section and checks node.
    void SelectInSection(TTreeNode* node);

    // The compare rule of sorting, for two nodes of a top-level node.
    int Compare(int top, TTreeSortMode mode, const TTreeNode* a, const TTreeNode* b) const;
    // "Sort by": sorts the children of the selected folder or top-level node, else its siblings.
    void SortCommand(TTreeNode* selected, TTreeSortMode mode);
    // A node may be dropped on target when both lie in the section that may be dragged now.
    bool DragOver(const TTreeNode* target, int dragSection) const;
    // Moves dragged onto target; empty on success, else the message to show (nothing moved).
    QString Drop(TTreeNode* target, TTreeNode* dragged);
    // Stores an accepted caption into the node's entry.
    void EndEdit(TTreeNode* node);

    TTreeSortMode FTreeSortMode = TTreeSortMode::Name;

private:
    // After files left the project: the tree, the commands that depend on the lists and the file
    // state follow.
    void FilesRemoved();
    TTreeNode* PlaceNewNode(int section);
    // After a used file went: the first file of the section becomes the used one, or the source
    // pages close when no source is left.
    void PassSelectionOn(int section);
    bool AskRemove(const QString& text) const;
    // Expands the way to the node of a list entry and makes it current; nullptr when none shows it.
    TTreeNode* RevealEntry(int section, int index);
    bool Duplicate(TListFile& list, const QString& fileName, bool nameInfo, bool show, int& index);
    bool AddPlainFile(int section, TFileType type, const QString& fileName, bool nameInfo, bool select);
    TTreeNode* AppendFile(int section, const QString& fileName, TFileType type);
    void Message(const QString& text, const QString& title, int width) const;
    // The question before adding a file meant for another module; true when the user agrees.
    static bool AskInconsistentFile(const QString& fileName, const QString& reason);
    void WalkFolder(const QString& folderPath, int section, bool autoOpen, QStringList& visited);
    int UpdateSection(TTreeNode* node, TListFile& list);
    void FollowMonitoredSource();

    TProject& FProject;
    TProjectTree& FTree;
};

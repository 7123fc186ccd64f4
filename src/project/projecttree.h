#pragma once

#include "state/fileinprj.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Image numbers of the project tree's main image list. Folders are told from files by their image.
namespace TreeImage {
inline constexpr int Folder = 55;
inline constexpr int FolderUsed = 219;
inline constexpr int FolderMissing = 223;
inline constexpr int FolderBoth = 224;
inline constexpr int CSource = 99;
inline constexpr int CSourceMissing = 120;
inline constexpr int ConfigXml = 43;
inline constexpr int ConfigZip = 42;
inline constexpr int ConfigSecurity1 = 225;
inline constexpr int ConfigSecurity2 = 226;
inline constexpr int ConfigMissing = 46;
} // namespace TreeImage

// One node of the project tree. File and folder nodes carry the index of their list entry as Tag;
// the fixed nodes carry -1.
struct TTreeNode {
    QString Caption;
    QString Hint;
    int Tag = -1;
    int Image = -1;
    int Image2 = 0; // second image (shell icon of an "Important Files" node), 0 none
    bool HasCheck = false;
    bool Radio = false;
    bool Checked = false;
    bool Expanded = false;
    bool Enabled = true;
    TTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> Children;

    bool IsFolder() const;
    bool HasChildren() const { return !Children.empty(); }
    int Index() const; // position among its siblings
    TTreeNode* Child(int i) const { return Children[size_t(i)].get(); }
    int Count() const { return int(Children.size()); }
};

// The project tree without a widget: the fixed nodes, the five file sections and the node the last
// press, key or command addressed. The dock's view shows it; TProject's file-list operations change it.
class TProjectTree {
public:
    enum TopNode {
        ProjectNode = 0,
        ModuleNode = 1,
        SourceRoot = 2,
        HexRoot = 3,
        PluginRoot = 4,
        ConfigRoot = 5,
        ImportRoot = 6,
        EmptyNode = 7
    };
    static constexpr int TopCount = 8;
    // Children of "TR Module".
    enum ModuleChild { ModuleTypeItem = 0, KroItem = 1, AutoUploadItem = 2, RFProgItem = 3 };

    TProjectTree();
    ~TProjectTree();

    TTreeNode* Top(int index) const { return FTop[size_t(index)].get(); }
    // The section (2 to 6) a list is shown in, and the list of a section.
    static bool IsSection(int top) { return top >= SourceRoot && top <= ImportRoot; }

    // FTreeItem and FTreeRoot of the main window: the addressed node and its top-level node.
    TTreeNode* FTreeItem = nullptr;
    TTreeNode* FTreeRoot = nullptr;

    // Called after the structure or a caption changed, so that a view redraws.
    std::function<void()> OnChanged;
    void Changed() const;

    static TTreeNode* GetTreeItemRoot(TTreeNode* item);
    // Index of the top-level node item lies in, -1 for nil.
    int TopIndexOf(const TTreeNode* item) const;
    // nil for no children or Tag -1; Parent itself when no node below it carries Tag.
    static TTreeNode* FindTreeItemByTag(TTreeNode* parent, int tag);
    // Position of a node in the whole tree, counted in pre-order from the project node.
    int AbsoluteIndex(const TTreeNode* item) const;
    // A direct child of Parent is a folder captioned Name (exact) at another absolute index.
    bool FolderNameExists(const TTreeNode* parent, int absIndex, const QString& name) const;
    bool FindFolderItem(TTreeNode*& item, int absIndex, const QString& name) const;

    // Adds a node as the last child of parent, or before `before` when given.
    TTreeNode* AddChild(TTreeNode* parent, TTreeNode* before = nullptr);
    // Deletes a file or folder node with everything below it; the fixed nodes stay.
    void Delete(TTreeNode* item);
    // Moves node to newParent, before `before` (nullptr: last). Refused (false) for a fixed node, a
    // move into the node's own subtree and a move onto the node itself.
    bool Move(TTreeNode* node, TTreeNode* newParent, TTreeNode* before);
    // Removes every file and folder node of a section.
    void ClearSection(int section);
    // Builds a section's nodes from its list (pre-order, Parent indices) as the loader does.
    void FillSection(int section, const TListFile& list);
    // Stable sort of a node's direct children by a "less" of two nodes.
    void SortChildren(TTreeNode* parent,
                      const std::function<int(const TTreeNode*, const TTreeNode*)>& compare);

    // Unchecks every radio-button node below item, at any depth; check boxes stay as they are.
    static void ClearChecked(TTreeNode* item);

    // Walks every node of a subtree in pre-order (the subtree's root excluded).
    static void ForEachBelow(TTreeNode* root, const std::function<void(TTreeNode*)>& fn);

private:
    TTreeNode* FNodeRemoved(TTreeNode* item);
    std::vector<std::unique_ptr<TTreeNode>> FTop;
};

/*
 * Holds a tree of owned nodes: a fixed row of top nodes, with file and folder nodes filled in
 * below the sections from lists. A node belongs to its parent's Children vector, while Parent,
 * FTreeItem and FTreeRoot are plain pointers, so FNodeRemoved has to run before nodes are freed.
 * Which section a node lies in is found by climbing to the node without a parent. The editing
 * methods do not call Changed(); that is left to the caller once its edits are complete.
 */
#include "project/projecttree.h"

#include <algorithm>

// The image doubles as the node's kind: a folder given an image outside these four counts as a
// file in the name searches and in FillSection.
bool TTreeNode::IsFolder() const {
    return Image == TreeImage::Folder || Image == TreeImage::FolderUsed ||
           Image == TreeImage::FolderMissing || Image == TreeImage::FolderBoth;
}

// Searches the siblings anew on each call, so insertions and sorting cannot leave it stale. A top
// node gives -1, although it has a place in FTop.
int TTreeNode::Index() const {
    if (!Parent)
        return -1;
    for (int i = 0; i < Parent->Count(); ++i)
        if (Parent->Child(i) == this)
            return i;
    return -1;
}

TProjectTree::TProjectTree() {
    static const char* const captions[TopCount] = {
        "", "TR Module", "Source", "Output HEX", "Plug-ins", "TR Configuration", "Important Files", ""};
    for (int i = 0; i < TopCount; ++i) {
        auto node = std::make_unique<TTreeNode>();
        node->Caption = QString::fromLatin1(captions[i]);
        node->HasCheck = i == HexRoot || i == PluginRoot || i == ConfigRoot;
        // Parent stays null here, and that is where GetTreeItemRoot stops climbing.
        FTop.push_back(std::move(node));
    }
    TTreeNode* module = Top(ModuleNode);
    static const char* const moduleItems[4] = {"", "<html>KRO", "Auto Upload", "RF Programming"};
    for (int i = 0; i < 4; ++i) {
        TTreeNode* child = AddChild(module);
        child->Caption = QString::fromLatin1(moduleItems[i]);
        child->HasCheck = i > 0;
    }
}

TProjectTree::~TProjectTree() = default;

void TProjectTree::Changed() const {
    if (OnChanged)
        OnChanged();
}

TTreeNode* TProjectTree::GetTreeItemRoot(TTreeNode* item) {
    while (item && item->Parent)
        item = item->Parent;
    return item;
}

// The cast only lets the shared climb take a const node. Null, or a node not attached to this
// tree, matches no top node and gives -1.
int TProjectTree::TopIndexOf(const TTreeNode* item) const {
    TTreeNode* root = GetTreeItemRoot(const_cast<TTreeNode*>(item));
    for (int i = 0; i < TopCount; ++i)
        if (Top(i) == root)
            return i;
    return -1;
}

// Tags restart at 0 in each section that FillSection builds, so the search has to begin inside the
// wanted section.
TTreeNode* TProjectTree::FindTreeItemByTag(TTreeNode* parent, int tag) {
    if (!parent || !parent->HasChildren() || tag == -1)
        return nullptr;
    for (auto& child : parent->Children) {
        if (child->Tag == tag)
            return child.get();
        if (child->HasChildren()) {
            TTreeNode* hit = FindTreeItemByTag(child.get(), tag);
            // A failed search returns the node it began at, so a hit equal to child means that
            // nothing was found below it.
            if (hit && hit != child.get())
                return hit;
        }
    }
    return parent;
}

// Counts from the first top node until item is met. In a newly constructed tree the project node
// is 0, the module node 1, its four items 2 to 5 and the source root 6. Insertions and removals
// further up shift the number, so do not keep it across edits.
int TProjectTree::AbsoluteIndex(const TTreeNode* item) const {
    int index = 0;
    int found = -1;
    std::function<bool(const TTreeNode*)> walk = [&](const TTreeNode* node) {
        if (node == item) {
            found = index;
            return true;
        }
        ++index;
        for (auto& child : node->Children)
            if (walk(child.get()))
                return true;
        return false;
    };
    for (auto& top : FTop)
        if (walk(top.get()))
            break;
    return found;
}

// absIndex names the folder to leave out, so a folder can be checked against its siblings without
// matching itself.
bool TProjectTree::FolderNameExists(const TTreeNode* parent, int absIndex, const QString& name) const {
    if (!parent)
        return false;
    for (auto& child : parent->Children)
        if (child->IsFolder() && child->Caption == name && AbsoluteIndex(child.get()) != absIndex)
            return true;
    return false;
}

bool TProjectTree::FindFolderItem(TTreeNode*& item, int absIndex, const QString& name) const {
    if (!item)
        return false;
    for (auto& child : item->Children)
        if (child->IsFolder() && child->Caption == name && AbsoluteIndex(child.get()) != absIndex) {
            // The caller's pointer is redirected on a match only; otherwise it keeps its value.
            item = child.get();
            return true;
        }
    return false;
}

TTreeNode* TProjectTree::AddChild(TTreeNode* parent, TTreeNode* before) {
    auto node = std::make_unique<TTreeNode>();
    node->Parent = parent;
    TTreeNode* raw = node.get();
    auto pos = parent->Children.end();
    // A before node of another parent is ignored, and the new node goes last.
    if (before && before->Parent == parent)
        pos = parent->Children.begin() + before->Index();
    parent->Children.insert(pos, std::move(node));
    return raw;
}

// Forgets pointers into a subtree that is about to go.
TTreeNode* TProjectTree::FNodeRemoved(TTreeNode* item) {
    auto inside = [item](TTreeNode* n) {
        for (; n; n = n->Parent)
            if (n == item)
                return true;
        return false;
    };
    if (inside(FTreeItem)) {
        FTreeItem = nullptr;
        FTreeRoot = nullptr;
    }
    return item;
}

void TProjectTree::Delete(TTreeNode* item) {
    if (!item || !item->Parent || TopIndexOf(item) < 0 || !IsSection(TopIndexOf(item)))
        return;
    // Has to precede the erase, since it climbs Parent links that the erase would free.
    FNodeRemoved(item);
    TTreeNode* parent = item->Parent;
    parent->Children.erase(parent->Children.begin() + item->Index());
}

bool TProjectTree::Move(TTreeNode* node, TTreeNode* newParent, TTreeNode* before) {
    if (!node || !node->Parent || !newParent || node == before || !IsSection(TopIndexOf(node)))
        return false;
    for (TTreeNode* n = newParent; n; n = n->Parent)
        if (n == node)
            return false;
    TTreeNode* oldParent = node->Parent;
    std::unique_ptr<TTreeNode> owned = std::move(oldParent->Children[size_t(node->Index())]);
    // The emptied slot no longer points at node, so Index() cannot find it; it is the one null
    // entry.
    oldParent->Children.erase(std::find(oldParent->Children.begin(), oldParent->Children.end(), nullptr));
    node->Parent = newParent;
    auto pos = newParent->Children.end();
    // The index is taken after the removal because it may have shifted: moving A before C in A, B,
    // C leaves B, C with C at 1, which gives B, A, C.
    if (before && before->Parent == newParent)
        pos = newParent->Children.begin() + before->Index();
    newParent->Children.insert(pos, std::move(owned));
    return true;
}

void TProjectTree::ClearSection(int section) {
    TTreeNode* root = Top(section);
    FNodeRemoved(root);
    // Covers a section that is addressed without a node, which FNodeRemoved does not notice.
    if (FTreeItem == nullptr && FTreeRoot == root)
        FTreeRoot = nullptr;
    root->Children.clear();
}

void TProjectTree::FillSection(int section, const TListFile& list) {
    ClearSection(section);
    TTreeNode* root = Top(section);
    std::vector<TTreeNode*> nodes;
    nodes.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const TFileInPrj& e = list[i];
        TTreeNode* parent = root;
        // A parent must come earlier in the list; anything else (a damaged file) goes to the root.
        if (e.Parent >= 0 && size_t(e.Parent) < i && nodes[size_t(e.Parent)]->IsFolder())
            parent = nodes[size_t(e.Parent)];
        TTreeNode* node = AddChild(parent);
        // The Tag equals the position in both list and nodes, which is how later entries find
        // their parent.
        node->Tag = int(i);
        node->Caption = e.Name;
        if (e.FileType == fFolder) {
            node->Image = TreeImage::Folder;
            node->Expanded = e.Expand;
        } else {
            node->Hint = e.AbsPath;
            node->HasCheck = section != ImportRoot;
            // Plug-in nodes are not radio nodes, so ClearChecked leaves their check marks alone.
            node->Radio = section != PluginRoot;
            node->Checked = e.Using;
            switch (e.FileType) {
            case cFile:
                node->Image = TreeImage::CSource;
                break;
            case cnfgFile:
                node->Image = TreeImage::ConfigXml;
                break;
            case cnfgZipFile:
                node->Image = TreeImage::ConfigZip;
                break;
            default:
                break;
            }
        }
        nodes.push_back(node);
    }
}

// compare is three-way: negative puts the first node ahead, zero keeps the present order. Tags do
// not change, so they still give the old list positions.
void TProjectTree::SortChildren(TTreeNode* parent,
                                const std::function<int(const TTreeNode*, const TTreeNode*)>& compare) {
    if (!parent)
        return;
    std::stable_sort(parent->Children.begin(), parent->Children.end(),
                     [&](const std::unique_ptr<TTreeNode>& a, const std::unique_ptr<TTreeNode>& b) {
                         return compare(a.get(), b.get()) < 0;
                     });
}

// fn may append nodes, as the size is read anew each round, but it must not delete the node it
// gets, which is entered next.
void TProjectTree::ForEachBelow(TTreeNode* root, const std::function<void(TTreeNode*)>& fn) {
    for (size_t i = 0; i < root->Children.size(); ++i) {
        TTreeNode* child = root->Children[i].get();
        fn(child);
        ForEachBelow(child, fn);
    }
}

void TProjectTree::ClearChecked(TTreeNode* item) {
    if (!item)
        return;
    ForEachBelow(item, [](TTreeNode* n) {
        if (n->Radio)
            n->Checked = false;
    });
}

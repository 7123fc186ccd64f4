/*
 * Shows the project's node tree in a QTreeWidget and turns presses, keys, drags and menu choices
 * into calls on the model, the file lists and the window's callbacks. The model owns the state:
 * Redraw copies it from the nodes to the widget items, while ItemChanged and StoreExpanded carry
 * the user's checks and folding back. Opening, removing and adding work on the node in
 * Model.FTreeItem, so a handler sets it, and mostly FTreeRoot, before it calls them. FFilling is
 * set while Redraw runs and keeps its changes from being taken for the user's. A folder is renamed
 * in a line edit laid over its item, which EndEdit closes.
 */
#include "ide/shell/ui/projecttreepane.h"

#include "common/messagesink.h"
#include "ide/shell/projectproperties.h"
#include "common/ui/deleteshortcut.h"
#include "common/ui/htmldelegate.h"
#include "common/ui/smallicon.h"
#include "image/hexdata.h"
#include "image/hexreader.h"
#include "image/plugindata.h"
#include "platform/shellhelpers.h"
#include "project/ui/formfileinfo.h"
#include "state/project.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// An item of the tree that carries its node: the node pointer and the hint (the file's path) are
// not stored as item data, which keeps a tree of tens of thousands of files small.
class TNodeItem : public QTreeWidgetItem {
public:
    // NodeOf compares an item's type with this value before it casts the item to TNodeItem.
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;
    explicit TNodeItem(TTreeNode* node) : QTreeWidgetItem(NodeType), Node(node) {}
    // The node's hint is read at the moment the tooltip is asked for, so a changed Hint shows
    // without touching the item. An empty hint falls through to the base class.
    QVariant data(int column, int role) const override {
        if (role == Qt::ToolTipRole && column == 0 && Node && !Node->Hint.isEmpty())
            return Node->Hint;
        return QTreeWidgetItem::data(column, role);
    }
    // Not owned: it points into the model's tree, and Redraw builds new items when the nodes no
    // longer match.
    TTreeNode* Node;
};
const QString kProjectTitle = QStringLiteral("ORVA IDE Project");

// The two callers differ only in the blanks before "is missing.": RefreshFile passes true,
// OpenProjectTreeItem passes false.
QString MissingText(const QString& name, bool twoBlanks) {
    return QStringLiteral("Selected project file \"") + name +
           (twoBlanks ? QStringLiteral("\"  is missing.") : QStringLiteral("\" is missing.")) +
           QStringLiteral(
               "\r\nMake sure both the directory path where the file should be and the file itself exist.");
}

// A configuration or other file that the user opens and that is not on disk.
QString DoesNotExistText(const QString& name) {
    return QStringLiteral("The file ") + name +
           QStringLiteral(" does not exist.\rMake sure both the directory path where the file should be and "
                          "the file itself exist.");
}

// Files that run something when the desktop opens them are opened only after the user agrees.
bool RunsCode(const QString& path) {
    // Suffixes are listed in lower case because RunsCode lowers the file's own suffix first:
    // "Setup.EXE" gives "exe" and matches.
    static const QStringList kScripts{"sh",  "bash", "py",  "pl",  "rb",  "desktop", "jar",
                                      "exe", "bat",  "cmd", "com", "run", "bin",     "appimage"};
    // Either sign is enough: a file with the execute permission counts whatever its suffix, and a
    // listed suffix counts without the permission.
    const QFileInfo fi(path);
    return fi.isExecutable() || kScripts.contains(fi.suffix().toLower());
}

} // namespace

// Model and Lists are references to objects the project owns, so the project must outlive the
// pane. The constructor hangs the pane's callbacks on them, connects the widget's signals, and
// fills the widget last, when all of that is in place.
TProjectTreePane::TProjectTreePane(TProject& project, QWidget* parent)
    : QTreeWidget(parent), Model(*project.Tree), Lists(*project.Files), FProject(project) {
    setObjectName(QStringLiteral("TreeProject"));
    FFolderIcon = SmallStandardIcon(style(), QStyle::SP_DirIcon);
    setHeaderHidden(true);
    setColumnCount(1);
    setItemDelegate(new THtmlItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Changes of the model reach the widget through this one hook; code that alters nodes need not
    // know the widget items.
    Model.OnChanged = [this] { Redraw(); };
    Lists.HexPicType = [](const QString& file) { return GetHexPicType(file); };
    // The lists need just the series and the MCU of a plug-in; the creation date, description and
    // OS list that the reader also fills are dropped here.
    Lists.PluginHeader = [](const QString& file, uint8_t& series, TPICType& mcu) {
        QString created, description, osList;
        return ReadPluginHeader(created, description, osList, file, series, mcu);
    };
    // A source added with the setting to open it shows behind the page in front.
    Lists.OnOpenSource = [this](const TFileInPrj& e) {
        if (OnOpenSource)
            OnOpenSource(e, false);
    };
    // Every refresh of the lists (a drop, Clean Target, the configuration editor, a removal) may
    // change which file is missing or selected: the tree's commands follow.
    Lists.OnItemActions = [this] {
        emit TreeActionsChanged();
        emit ProgrammingItemsChanged();
    };
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { ItemChanged(item); });
    ActionProjectPopupRemove = new QAction(QStringLiteral("Remove"), this);
    ActionProjectPopupRemove->setObjectName(QStringLiteral("ActionProjectPopupRemove"));
    ActionProjectPopupRemove->setShortcut(QKeySequence(Qt::Key_Delete));
    // With the widget context, Delete triggers this action only while the tree itself has the
    // focus. Rename takes the key away for as long as its editor is open, and CloseEditor gives it
    // back.
    ActionProjectPopupRemove->setShortcutContext(Qt::WidgetShortcut);
    addAction(ActionProjectPopupRemove);
    connect(ActionProjectPopupRemove, &QAction::triggered, this, [this] {
        // Without a current item there is no node, and the command does nothing. The model's
        // current node and root are set before RemoveItem, as the Delete branch of keyPressEvent
        // does.
        if (TTreeNode* node = NodeOf(currentItem())) {
            Model.FTreeItem = node;
            Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
            Lists.RemoveItem(node);
        }
    });
    // TreeActionsChanged is sent for every change of the current item, also for one made by
    // Redraw, for which SelectionChanged itself returns early.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        SelectionChanged(item);
        emit TreeActionsChanged();
    });
    // These signals also come from the setExpanded calls in Redraw; StoreExpanded tells the two
    // apart by FFilling.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { StoreExpanded(item, true); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { StoreExpanded(item, false); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        // OpenProjectTreeItem takes no argument and reads its node from the model, so the
        // double-clicked one is put there first.
        Model.FTreeItem = NodeOf(item);
        Model.FTreeRoot = TProjectTree::GetTreeItemRoot(Model.FTreeItem);
        OpenProjectTreeItem();
    });
    Redraw();
}

// The model and the lists belong to the project and can live on after the pane, so the callbacks
// that capture it are taken off. HexPicType and PluginHeader capture nothing of the pane and may
// stay.
TProjectTreePane::~TProjectTreePane() {
    Model.OnChanged = nullptr;
    Lists.OnOpenSource = nullptr;
    Lists.OnItemActions = nullptr;
}

// Gives null for a null item and for an item of another type, so callers can pass the result of
// itemAt or currentItem straight in and test the node alone.
TTreeNode* TProjectTreePane::NodeOf(const QTreeWidgetItem* item) const {
    return item && item->type() == TNodeItem::NodeType ? static_cast<const TNodeItem*>(item)->Node : nullptr;
}

// The project file keeps the expanded state of the settings node, of each section and of each folder.
void TProjectTreePane::StoreExpanded(QTreeWidgetItem* item, bool expanded) {
    // While Redraw fills the tree, the expand signals just repeat what the nodes already say.
    // Storing them would mark the project modified by merely showing it.
    TTreeNode* n = FFilling ? nullptr : NodeOf(item);
    if (!n)
        return;
    // The node the user opened or closed is the one the tree's commands (Remove, File Properties)
    // act on next.
    setCurrentItem(item);
    n->Expanded = expanded;
    if (n == Model.Top(TProjectTree::ModuleNode))
        FProject.SettingsExpand = expanded;
    // ListExpand is indexed from the first section: SourceRoot has entry 0, the section after it
    // entry 1.
    for (int section = TProjectTree::SourceRoot; section <= TProjectTree::ImportRoot; ++section)
        if (n == Model.Top(section))
            FProject.ListExpand[size_t(section - TProjectTree::SourceRoot)] = expanded;
    // Below a section, Tag is the node's index in that section's list, so a folder's state goes
    // into its own entry. SectionList can give null for a node outside the sections, hence the
    // test of the pointer before the size.
    if (n->Tag >= 0)
        if (TListFile* list = Lists.SectionList(Model.TopIndexOf(n)); list && size_t(n->Tag) < list->size())
            (*list)[size_t(n->Tag)].Expand = expanded;
    FProject.Modifi();
}

// Walks the whole widget and compares node pointers without reading through them, so a node that
// no longer exists simply yields null. The cost grows with the tree, so it is meant for single
// look-ups and not for loops over nodes. The const_cast is there because the iterator takes a
// non-const widget.
QTreeWidgetItem* TProjectTreePane::ItemOf(const TTreeNode* node) const {
    for (QTreeWidgetItemIterator it(const_cast<TProjectTreePane*>(this)); *it; ++it)
        if (NodeOf(*it) == node)
            return *it;
    return nullptr;
}

// Rebuilds the nodes of every section from the project's lists, then restores folding and missing
// marks on them. Filling comes first, since the later steps work on the nodes it makes.
void TProjectTreePane::ReloadFromProject() {
    for (int section = TProjectTree::SourceRoot; section <= TProjectTree::ImportRoot; ++section) {
        Model.FillSection(section, *Lists.SectionList(section));
        Model.Top(section)->Expanded = FProject.ListExpand[size_t(section - TProjectTree::SourceRoot)];
        const TListFile& list = *Lists.SectionList(section);
        TProjectTree::ForEachBelow(Model.Top(section), [this, section, &list](TTreeNode* n) {
            if (n->IsFolder())
                return;
            // Tag is this file's index in the list the section was filled from a few lines above.
            const TFileInPrj& e = list[size_t(n->Tag)];
            // This trusts the Exists flag already stored in the entry; the disk is not looked at
            // here. RefreshFile is the one that checks the disk. Only sources and configurations
            // have a picture of their own for a missing file.
            if (!e.Exists) {
                Lists.MarkMissing(n, true);
                if (section == TProjectTree::SourceRoot)
                    n->Image = TreeImage::CSourceMissing;
                else if (section == TProjectTree::ConfigRoot)
                    n->Image = TreeImage::ConfigMissing;
            } else if (section == TProjectTree::ConfigRoot && Lists.ConfigFileImage) {
                // A configuration shows the security its file sets.
                n->Image = Lists.ConfigFileImage(e);
            }
        });
    }
    // The project node starts open at every load; its folding is not restored from the project,
    // unlike that of the settings node and the sections.
    Model.Top(TProjectTree::ProjectNode)->Expanded = true;
    Model.Top(TProjectTree::ModuleNode)->Expanded = FProject.SettingsExpand;
    Lists.UpdateProjetTree();
    emit TreeActionsChanged();
}

namespace {
// The node's looks on its widget item.
void Show(QTreeWidgetItem* item, const TTreeNode* node, Qt::ItemFlags flags) {
    // The tooltip needs nothing: every item of the pane serves its node's hint itself.
    if (item->text(0) != node->Caption)
        item->setText(0, node->Caption);
    // Redrawn in place the flags are the item's own, so a node enabled again must set the bit back.
    flags.setFlag(Qt::ItemIsEnabled, node->Enabled);
    // A node without a check leaves the check flag as it came in, so this step can add a check box
    // to an item but does not take one away.
    if (node->HasCheck) {
        flags |= Qt::ItemIsUserCheckable;
        const Qt::CheckState state = node->Checked ? Qt::Checked : Qt::Unchecked;
        // An item that has never had a check state reports Unchecked but draws no box. Testing for
        // the null value first gives an unchecked node its box too; otherwise only checked nodes
        // would get one.
        if (item->data(0, Qt::CheckStateRole).isNull() || item->checkState(0) != state)
            item->setCheckState(0, state);
    }
    // Flags are written only when they differ, as are the text and the check state above, because
    // each write raises itemChanged and a repaint.
    if (item->flags() != flags)
        item->setFlags(flags);
}
} // namespace

// Sets up one item from its node and then builds the items of the whole subtree below it by
// recursion. Redraw calls it once for each top-level node.
void TProjectTreePane::Fill(QTreeWidgetItem* item, TTreeNode* node) {
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Files and folders inside a section can be dragged. The section roots themselves have no
    // parent and stay where they are, and so does everything under the project and module nodes.
    if (TProjectTree::IsSection(Model.TopIndexOf(node)) && node->Parent)
        flags |= Qt::ItemIsDragEnabled;
    // Folders and all top-level nodes take the drop flag. Whether a particular drag may land there
    // is decided later by Lists.DragOver in dragMoveEvent.
    if (node->IsFolder() || !node->Parent)
        flags |= Qt::ItemIsDropEnabled;
    Show(item, node, flags);
    // A file in the import section that has no second picture and is not marked missing shows the
    // small icon found for its path. A marked one gets no icon here.
    if (node->Image2 == 0 && !node->IsFolder() && Model.TopIndexOf(node) == TProjectTree::ImportRoot &&
        node->Parent && !TProjectFileLists::IsMarked(node))
        item->setIcon(0, GetFileSmallIcon(node->Hint));
    else if (node->IsFolder())
        item->setIcon(0, FFolderIcon);
    // Items are built before they join the widget, so that filling a large tree costs the view
    // nothing per item; they are expanded once they are in it.
    QList<QTreeWidgetItem*> children;
    children.reserve(node->Count());
    for (auto& child : node->Children) {
        auto* childItem = new TNodeItem(child.get());
        Fill(childItem, child.get());
        children.append(childItem);
    }
    // The finished children are attached in one call, after each has its own subtree.
    item->addChildren(children);
}

// True when the widget holds the model's nodes in the model's order; then only looks change.
static bool SameShape(QTreeWidgetItem* item, const TTreeNode* node, const TProjectTreePane& pane) {
    // The node pointers are compared before anything below is visited, and the item's pointer is
    // not followed, so an item left over from a removed node just gives false. A folder with three
    // items but four child nodes fails on the count; two files swapped by a sort fail on the first
    // pointer.
    if (pane.NodeOf(item) != node || item->childCount() != node->Count())
        return false;
    for (int i = 0; i < node->Count(); ++i)
        if (!SameShape(item->child(i), node->Child(i), pane))
            return false;
    return true;
}

// Brings the widget in line with the model in one of two ways. When the items already stand for
// the same nodes in the same order, their looks are updated in place; otherwise all items are
// thrown away and built again. QTreeWidgetItem pointers held across a call may therefore be gone
// afterwards, and callers look the item up again with ItemOf.
void TProjectTreePane::Redraw() {
    // The former value is put back at the end instead of false, so that a redraw started inside
    // another one does not end the outer one's protection.
    const bool wasFilling = FFilling;
    FFilling = true;
    // On the first call, from the constructor, the widget has no items, the counts differ and the
    // full build runs.
    bool same = topLevelItemCount() == TProjectTree::TopCount;
    for (int i = 0; same && i < TProjectTree::TopCount; ++i)
        same = SameShape(topLevelItem(i), Model.Top(i), *this);
    if (same) {
        // In place: a check change may be redrawing from inside the item's own signal.
        // The folding follows the nodes too: a project loaded into a tree of the same shape brings
        // its own.
        for (QTreeWidgetItemIterator it(this); *it; ++it) {
            const TTreeNode* node = NodeOf(*it);
            Show(*it, node, (*it)->flags());
            // Folding is applied to items with children and only where it differs from the node.
            if (node && (*it)->childCount() > 0 && (*it)->isExpanded() != node->Expanded)
                (*it)->setExpanded(node->Expanded);
        }
        FFilling = wasFilling;
        return;
    }
    // Clearing the widget loses the scroll position and the current item. The position is kept as
    // a number, and the selection as the model's node, since the item itself is about to be
    // deleted.
    const int scroll = verticalScrollBar()->value();
    TTreeNode* selected = Model.FTreeItem;
    // A rename open while the nodes are rebuilt loses its node: it ends unchanged.
    CloseEditor();
    // Painting is held back from here until the new items, their folding and the selection are all
    // in place, so the empty tree in between is not shown.
    setUpdatesEnabled(false);
    clear();
    QList<QTreeWidgetItem*> tops;
    for (int i = 0; i < TProjectTree::TopCount; ++i) {
        auto* item = new TNodeItem(Model.Top(i));
        Fill(item, Model.Top(i));
        tops.append(item);
    }
    addTopLevelItems(tops);
    // An item can be expanded only once it belongs to a view, so this is a second pass over the
    // finished tree.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (const TTreeNode* node = NodeOf(*it); node && node->Expanded)
            (*it)->setExpanded(true);
    // If the remembered node is gone or was never set, nothing is selected. The change signal this
    // raises is ignored by SelectionChanged because FFilling is still true.
    if (QTreeWidgetItem* item = selected ? ItemOf(selected) : nullptr)
        setCurrentItem(item);
    setUpdatesEnabled(true);
    // Restored last: selecting an item can scroll the view, and the scroll range is right only
    // after the folding has been applied.
    verticalScrollBar()->setValue(scroll);
    FFilling = wasFilling;
}

// Takes a check box click from the item to its node. itemChanged is also raised for new text,
// icons and flags, so the state is compared with the node and anything that is no real change of
// the check ends here.
void TProjectTreePane::ItemChanged(QTreeWidgetItem* item) {
    if (FFilling)
        return;
    TTreeNode* node = NodeOf(item);
    if (!node || !node->HasCheck)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    if (checked == node->Checked)
        return;
    if (node->Radio) {
        // A radio file: exactly this one is selected in its section; a second press keeps it.
        Lists.SelectInSection(node);
        // Called for every radio file; DebugSourceSwitch itself passes on just C sources that are
        // on disk.
        DebugSourceSwitch(node);
    } else
        node->Checked = checked;
    // Runs after the node holds its new state, because it reads node->Checked and not the item.
    ApplyTreeItemCheck(node);
}

// Makes a file the selected one of its section, for the right button, Space, and the build and
// upload commands. Plug-ins and imported files are left alone, as are folders and section roots.
void TProjectTreePane::SelectPressedFile(TTreeNode* node) {
    const int section = Model.TopIndexOf(node);
    if (!node->Parent || node->IsFolder() || !TProjectTree::IsSection(section) ||
        section == TProjectTree::PluginRoot || section == TProjectTree::ImportRoot)
        return;
    // A file that is already selected does not switch the debugger again; the lists are still
    // brought up to date below.
    if (!node->Checked) {
        Lists.SelectInSection(node);
        DebugSourceSwitch(node);
    }
    Lists.UpdateProjetTree();
}

// Points the debugger at the node's source. Anything but a C source that exists on disk is passed
// over, so the debugger then keeps what it had.
void TProjectTreePane::DebugSourceSwitch(const TTreeNode* node) {
    if (!OnDebugSourceSwitch || Model.TopIndexOf(node) != TProjectTree::SourceRoot || node->IsFolder() ||
        node->Tag < 0 || node->Tag >= int(FProject.SourceFile.size()))
        return;
    const TFileInPrj& source = FProject.SourceFile[size_t(node->Tag)];
    if (source.FileType == cFile && QFileInfo(source.AbsPath).isFile())
        OnDebugSourceSwitch(source.AbsPath);
}

// Switches the upload command for HEX images to match the given node. Without this the command
// could stay enabled for a file that has since left the disk, or disabled for one that came back.
void TProjectTreePane::FollowHexUpload(const TTreeNode* node) {
    if (Model.TopIndexOf(node) != TProjectTree::HexRoot || !UploadCommand)
        return;
    if (QAction* upload = UploadCommand(TProjectTree::HexRoot)) {
        const TListFile* list = Lists.SectionList(TProjectTree::HexRoot);
        const bool exists = list && node->Tag >= 0 && size_t(node->Tag) < list->size() &&
                            QFileInfo((*list)[size_t(node->Tag)].AbsPath).isFile();
        // A missing UploadEnabled callback counts as "not possible", so both the file and the
        // callback must say yes.
        upload->setEnabled(exists && UploadEnabled && UploadEnabled());
    }
}

// Carries a node's check into the project field that belongs to it and then marks the project
// modified. A file node matches none of the branches; for it the call does just the refresh and
// the mark at the end.
void TProjectTreePane::ApplyTreeItemCheck(TTreeNode* node) {
    TTreeNode* module = Model.Top(TProjectTree::ModuleNode);
    if (node == module->Child(TProjectTree::RFProgItem))
        FProject.RFProgrammer.Active = node->Checked;
    else if (node == module->Child(TProjectTree::KroItem)) {
        // The properties page owns the switch: it sets the project's flag, the caption with the
        // version and its own controls.
        if (OnKroCheck)
            OnKroCheck(node->Checked);
        else
            node->Caption = KroNodeCaption(node->Checked, QString());
    } else if (node == Model.Top(TProjectTree::PluginRoot))
        FProject.ProgMask.Plugin = node->Checked;
    else if (node == Model.Top(TProjectTree::ConfigRoot))
        FProject.ProgMask.Config = node->Checked;
    else if (node == module->Child(TProjectTree::AutoUploadItem))
        FProject.FAutoUpload = node->Checked;
    else if (node == Model.Top(TProjectTree::HexRoot)) {
        // The choice of memory areas survives switching the section off and on. Off copies HEX to
        // ZHEX and resets HEX; on copies it back. With Flash alone chosen, off and on again gives
        // Flash alone.
        TProgMask& m = FProject.ProgMask;
        if (node->Checked) {
            m.HEX = m.ZHEX;
            // If nothing was remembered, all three areas are switched on, so that a checked
            // section does not stand for an empty choice.
            if (!m.HEX.Flash && !m.HEX.EEPROM && !m.HEX.EEEPROM)
                m.HEX = {true, true, true};
        } else {
            m.ZHEX = m.HEX;
            m.HEX = {};
        }
    }
    Lists.UpdateProjetTree();
    FProject.Modifi();
    // Told last, when the project already holds the new Active value and the tree has been
    // refreshed, so the receiver can read either.
    if (node == module->Child(TProjectTree::RFProgItem) && OnRFProgCheck)
        OnRFProgCheck(node->Checked);
}

// Looks at the disk and brings the node's missing mark and picture in line with it. It does not
// refresh the lists or the widget itself: callers follow it with UpdateProjetTree, directly or
// through SelectPressedFile. With report set, a file newly found missing is announced.
void TProjectTreePane::RefreshFile(TTreeNode* node, bool report) {
    const int section = Model.TopIndexOf(node);
    TListFile* list = Lists.SectionList(section);
    if (!list || node->IsFolder() || node->Tag < 0 || size_t(node->Tag) >= list->size())
        return;
    const TFileInPrj& e = (*list)[size_t(node->Tag)];
    // Missing is decided by the file on disk, not by the caption.
    const bool exists = QFileInfo(e.AbsPath).isFile();
    // Must be read before MarkMissing below, which changes the mark; e refers to the entry in the
    // list and not to a copy.
    const bool wasMarked = !e.Exists;
    if (exists) {
        Lists.MarkMissing(node, false);
        if (section == TProjectTree::SourceRoot)
            node->Image = TreeImage::CSource;
        else if (section == TProjectTree::ConfigRoot)
            node->Image = Lists.ConfigFileImage ? Lists.ConfigFileImage(e)
                          : e.FileType == cnfgZipFile ? TreeImage::ConfigZip
                                                      : TreeImage::ConfigXml;
    } else {
        Lists.MarkMissing(node, true);
        if (section == TProjectTree::SourceRoot)
            node->Image = TreeImage::CSourceMissing;
        else if (section == TProjectTree::ConfigRoot)
            node->Image = TreeImage::ConfigMissing;
        // A missing file is announced once, when it goes from present to missing: a second press
        // on it finds the mark set and stays quiet. HEX images are marked but not announced here.
        if (report && !wasMarked && section != TProjectTree::HexRoot)
            InfoShow(0, mtWarning, MissingText(e.Name, true), cbOK, 400, 0, kProjectTitle);
    }
}

// Selects the source with this path, with its mark and picture set to the state the caller passes
// in; the disk is not asked. The path must equal the entry's AbsPath exactly, and a source that is
// not in the project changes nothing.
void TProjectTreePane::ShowBuildSource(const QString& path, bool exists) {
    const TListFile& list = *Lists.SectionList(TProjectTree::SourceRoot);
    const auto entry =
        std::find_if(list.begin(), list.end(), [&](const TFileInPrj& e) { return e.AbsPath == path; });
    if (entry == list.end())
        return;
    // The node is found by its index in the list: the third entry is the node with Tag 2.
    TTreeNode* root = Model.Top(TProjectTree::SourceRoot);
    TTreeNode* node = TProjectTree::FindTreeItemByTag(root, int(entry - list.begin()));
    if (!node || node == root)
        return;
    Lists.MarkMissing(node, !exists, true);
    node->Image = exists ? TreeImage::CSource : TreeImage::CSourceMissing;
    // Only the node's flag is set; Redraw then opens the item, so this has to come before it.
    if (exists && node->Parent)
        node->Parent->Expanded = true;
    // The item is looked up after the redraw, since a full rebuild would have replaced an earlier
    // one.
    Redraw();
    if (QTreeWidgetItem* item = ItemOf(node)) {
        setCurrentItem(item);
        scrollToItem(item);
    }
    setFocus();
}

// File Properties acts on the tree's selection only while the tree has the focus, so it is offered
// only then. A menu opening over the tree keeps the focus where it was.
bool TProjectTreePane::viewportEvent(QEvent* event) {
    // The check boxes of the sections whose files F5 uploads say so (while hints are shown).
    if (event->type() == QEvent::ToolTip) {
        // The position is in viewport coordinates, which itemAt and visualItemRect both use. Over
        // empty space there is no item and so no node, and the base class handles the event.
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        QTreeWidgetItem* item = itemAt(at);
        const TTreeNode* node = NodeOf(item);
        if (node && !node->Parent && node->HasCheck && !node->Hint.isEmpty() &&
            (node == Model.Top(TProjectTree::HexRoot) || node == Model.Top(TProjectTree::PluginRoot) ||
             node == Model.Top(TProjectTree::ConfigRoot))) {
            // The style is asked where the check box lies. It works that out from the whole row,
            // so the option must carry the same rectangle, text and icon that the row has; leaving
            // out the icon, for example, could give another layout.
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            option.rect = visualItemRect(item);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            option.text = item->text(0);
            option.icon = item->icon(0);
            if (!option.icon.isNull())
                option.features |= QStyleOptionViewItem::HasDecoration;
            if (style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this).contains(at)) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                                   QStringLiteral("Check to upload by F5"), viewport());
                // Taking the event here keeps the base class from showing the node's own hint in
                // its place. Next to the check box that hint still appears.
                return true;
            }
        }
    }
    return QTreeWidget::viewportEvent(event);
}

// Focus decides whether some commands are on offer: ActionRemoveItemExecute and
// ActionFileInfoExecute both refuse without it.
void TProjectTreePane::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    emit TreeActionsChanged();
}

void TProjectTreePane::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    // A menu opened by mouse or from the keyboard (Alt+letter) only borrows the keyboard and gives
    // it back: its commands for the selected node stay offered meanwhile.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason)
        emit TreeActionsChanged();
}

// Every press starts by forgetting the model's current node, so a press on empty space leaves
// none. Then each button goes its own way: the middle one shows a properties page, the right one
// selects and opens the popup, the left one selects and may begin a drag.
void TProjectTreePane::mousePressEvent(QMouseEvent* event) {
    Model.FTreeItem = nullptr;
    Model.FTreeRoot = nullptr;
    // Set when a configuration is opened. The one press that follows is dropped, the exchange
    // clears the flag, and the press after it works as usual.
    if (std::exchange(FIgnoreNextTreeMouseDown, false))
        return;
    // The selection change this press makes refreshes nothing of its own: the press does it.
    FSkipNextSelectionRefresh = true;
    // The flag is cleared on every way out. A press on the item that is already current raises no
    // selection change to use it up, and it would otherwise swallow the refresh of a later one.
    const auto skipDone = qScopeGuard([this] { FSkipNextSelectionRefresh = false; });
    QTreeWidgetItem* item = itemAt(event->pos());
    TTreeNode* node = NodeOf(item);
    // A node with a blank caption is treated like empty space.
    if (node && node->Caption.trimmed().isEmpty())
        node = nullptr;
    if (!node) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    Model.FTreeItem = node;
    Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
    const int section = Model.TopIndexOf(node);
    // Reset for each press and set again below only for a left press inside a section, so a drag
    // does not inherit the section of an earlier press.
    FTreeDragSection = 0;
    // The password given for one protected configuration file is not offered for another.
    if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) &&
        section == TProjectTree::ConfigRoot && node->Parent && !node->IsFolder() && node->Tag >= 0 &&
        size_t(node->Tag) < FProject.ConfigFile.size() &&
        FProject.FCfgFileName != FProject.ConfigFile[size_t(node->Tag)].AbsPath)
        FProject.FCfgFileName.clear();
    // The base class is not called for the middle button, so the selection stays as it is.
    if (event->button() == Qt::MiddleButton) {
        if (section == TProjectTree::ModuleNode)
            ShowProperties(ppModule, true);
        else if (section == TProjectTree::ProjectNode)
            ShowProperties(ppFile, true);
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The base class does not see this press either, so the item is made current by hand.
        setCurrentItem(item);
        if (node->Parent && TProjectTree::IsSection(section)) {
            // The mark is brought up to date first, because SelectPressedFile ends by refreshing
            // the lists and the popup is then built on the result. Nothing is announced for a
            // right press.
            RefreshFile(node, false);
            SelectPressedFile(node);
            if ((section == TProjectTree::SourceRoot || section == TProjectTree::ConfigRoot) && !node->IsFolder())
                setFocus();
        }
        QMenu* menu = CreatePopup(node);
        // popup returns at once. The commands of the menu therefore run after this handler has
        // ended.
        menu->popup(mapToGlobal(event->pos() + QPoint(0, 10)));
        return;
    }
    if (event->button() == Qt::LeftButton && node->Parent && TProjectTree::IsSection(section)) {
        // dragMoveEvent hands this section to Lists.DragOver to judge where the dragged node may
        // go.
        FTreeDragSection = section;
        QTreeWidget::mousePressEvent(event);
        if (!node->IsFolder()) {
            // Plug-ins and imported files are not selected this way. The debugger is not switched
            // here but on release, in mouseReleaseEvent.
            if (section != TProjectTree::PluginRoot && section != TProjectTree::ImportRoot)
                Lists.SelectInSection(node);
            RefreshFile(node, true);
            // The pressed image is the one the popup's Upload sends: only while it is on disk.
            FollowHexUpload(node);
            Lists.UpdateProjetTree();
        }
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void TProjectTreePane::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    TTreeNode* node = NodeOf(itemAt(event->pos()));
    if (!node)
        return;
    // The node under the pointer at release becomes the model's current one, which can differ from
    // the node that was pressed.
    Model.FTreeItem = node;
    Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
    // A source chosen with the mouse is the one the debugger follows, its breakpoints with it.
    if (event->button() == Qt::LeftButton && node->Parent)
        DebugSourceSwitch(node);
}

// Serves selection changes that do not come from a press, such as the arrow keys: the newly
// selected file's missing mark is checked against the disk. Folders and top-level nodes, and any
// change while no project name is set, are passed over.
void TProjectTreePane::SelectionChanged(QTreeWidgetItem* item) {
    // A redraw restoring the selection changes nothing of the files.
    if (std::exchange(FSkipNextSelectionRefresh, false) || FFilling)
        return;
    TTreeNode* node = NodeOf(item);
    const int section = node ? Model.TopIndexOf(node) : -1;
    if (!node || !node->Parent || node->IsFolder() || !TProjectTree::IsSection(section) ||
        FProject.FName.isEmpty())
        return;
    const TListFile* list = Lists.SectionList(section);
    if (node->Tag < 0 || size_t(node->Tag) >= list->size())
        return;
    const TFileType type = (*list)[size_t(node->Tag)].FileType;
    // The entry must be of the kind its section holds; a plug-in section entry that is not an
    // orvaFile, for instance, is left as it is.
    const bool ofSection = section == TProjectTree::SourceRoot   ? type == cFile
                           : section == TProjectTree::HexRoot    ? type == ihexFile
                           : section == TProjectTree::PluginRoot ? type == orvaFile
                           : section == TProjectTree::ConfigRoot ? type == cnfgFile || type == cnfgZipFile
                                                                 : type == anyFile;
    if (!ofSection)
        return;
    // A file found again, or gone since it was last looked at, shows so; nothing is reported.
    const bool exists = QFileInfo((*list)[size_t(node->Tag)].AbsPath).isFile();
    // When disk and mark agree there is nothing to show, so moving through the files does not
    // refresh the lists at each step.
    if (exists == (*list)[size_t(node->Tag)].Exists)
        return;
    RefreshFile(node, false);
    FollowHexUpload(node);
    Lists.UpdateProjetTree();
}

// The branches are tried in order and the first match ends the key's handling; what none of them
// takes, such as the arrow keys, goes to the base class. Each works on the current item's node, so
// without one the base class gets every key.
void TProjectTreePane::keyPressEvent(QKeyEvent* event) {
    TTreeNode* node = NodeOf(currentItem());
    if (node && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Model.FTreeItem = node;
        Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
        // A C source is chosen first: checked, its presence shown (a missing one reported) and the
        // debugger switched to it, before it opens.
        if (node->Parent && !node->IsFolder() && Model.TopIndexOf(node) == TProjectTree::SourceRoot &&
            node->Tag >= 0 && size_t(node->Tag) < FProject.SourceFile.size() &&
            FProject.SourceFile[size_t(node->Tag)].FileType == cFile) {
            Lists.SelectInSection(node);
            // Enter reports a missing source also when it is marked already.
            Lists.MarkMissing(node, false);
            RefreshFile(node, true);
            DebugSourceSwitch(node);
            Lists.UpdateProjetTree();
        }
        OpenProjectTreeItem();
        return;
    }
    if (node && event->key() == Qt::Key_Delete) {
        Model.FTreeItem = node;
        Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
        // Ctrl is tested before Shift, so with both held all files are removed. With Shift alone
        // the missing files of the whole project go, whichever node is selected.
        if (event->modifiers() & Qt::ControlModifier)
            Lists.RemoveAll(node);
        else if (event->modifiers() & Qt::ShiftModifier)
            Lists.RemoveMissing(Model.Top(TProjectTree::ProjectNode));
        else
            Lists.RemoveItem(node);
        return;
    }
    // Space on a file (plug-ins toggle their check instead): it is selected in its section and
    // refreshed, a missing file reported when it was not marked yet.
    if (node && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && node->Parent &&
        !node->IsFolder() && TProjectTree::IsSection(Model.TopIndexOf(node)) &&
        Model.TopIndexOf(node) != TProjectTree::PluginRoot) {
        Model.FTreeItem = node;
        Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
        RefreshFile(node, true);
        // Follows RefreshFile, so the file's mark is already right when its section is refreshed.
        SelectPressedFile(node);
        FollowHexUpload(node);
        Lists.UpdateProjetTree();
        setFocus();
        return;
    }
    // Ctrl+I on a top-level node shows the project file's properties.
    if (node && !node->Parent && event->key() == Qt::Key_I && event->modifiers() == Qt::ControlModifier) {
        FileProperties(node);
        return;
    }
    // Ctrl+O opens, Ctrl+I shows the properties of and Ctrl+L shows the folder of a file node.
    if (node && (event->modifiers() & Qt::ControlModifier) && SelectedIsFile()) {
        const int section = Model.TopIndexOf(node);
        // SelectedIsFile has just confirmed that the node lies in a section and that Tag is within
        // its list, so both are used here without another test.
        const TFileInPrj& entry = (*Lists.SectionList(section))[size_t(node->Tag)];
        const bool exists = QFileInfo(entry.AbsPath).isFile();
        // HEX images and plug-ins are left out, because for them opening means uploading.
        const bool opens = section == TProjectTree::SourceRoot || section == TProjectTree::ConfigRoot ||
                           section == TProjectTree::ImportRoot;
        if (event->key() == Qt::Key_O && opens && exists) {
            Model.FTreeItem = node;
            Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
            OpenProjectTreeItem();
            // Opening a configuration asks for the next mouse press to be dropped. Here it was a
            // key that opened it, so no press is pending and the next one must count.
            FIgnoreNextTreeMouseDown = false;
            return;
        }
        if (event->key() == Qt::Key_I && exists) {
            FileProperties(node);
            return;
        }
        if (event->key() == Qt::Key_L && exists) {
            ShowInExplorer(entry.AbsPath);
            return;
        }
    }
    // F2 renames a folder; Ctrl+Ins adds existing files at the node.
    if (node && event->key() == Qt::Key_F2 && node->Parent && node->IsFolder()) {
        Rename(node);
        return;
    }
    if (node && event->key() == Qt::Key_Insert && (event->modifiers() & Qt::ControlModifier) &&
        TProjectTree::IsSection(Model.TopIndexOf(node))) {
        AddExisting(node);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

namespace {

// Local files dragged in from outside the tree.
QStringList DroppedFiles(const QDropEvent* event, const QWidget* tree) {
    // An empty result tells the drag and drop handlers to treat the event as the tree's own. That
    // covers a drag from the tree itself, data without URLs, and URLs that are not local files; in
    // a mixed drop only the local files are kept.
    QStringList paths;
    if (event->source() == tree || !event->mimeData()->hasUrls())
        return paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

} // namespace

void TProjectTreePane::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event, this).isEmpty())
        event->acceptProposedAction();
    else
        QTreeWidget::dragEnterEvent(event);
}

void TProjectTreePane::dragMoveEvent(QDragMoveEvent* event) {
    // Files from outside are accepted over any spot. For the tree's own drag the lists decide,
    // given the node under the pointer and the section the drag began in.
    TTreeNode* target = NodeOf(itemAt(event->position().toPoint()));
    if (!DroppedFiles(event, this).isEmpty())
        event->acceptProposedAction();
    else if (event->source() == this && Lists.DragOver(target, FTreeDragSection))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TProjectTreePane::dropEvent(QDropEvent* event) {
    // The model moves the node; the widget is redrawn from it rather than moving its own items.
    event->setDropAction(Qt::IgnoreAction);
    // The event counts as handled but reports no move. After a reported move the view would remove
    // the dragged rows itself, although the model has already placed the node.
    event->accept();
    if (const QStringList files = DroppedFiles(event, this); !files.isEmpty()) {
        // The target node is null when the files land on empty space; the callback gets it as it
        // is.
        if (OnDropFiles)
            OnDropFiles(files, NodeOf(itemAt(event->position().toPoint())));
        return;
    }
    if (event->source() != this)
        return;
    TTreeNode* target = NodeOf(itemAt(event->position().toPoint()));
    // The dragged node is the current item, which the press that began the drag selected.
    TTreeNode* dragged = NodeOf(currentItem());
    // Drop returns an error text, empty on success. The tree is redrawn from the model in both
    // cases.
    const QString error = Lists.Drop(target, dragged);
    if (!error.isEmpty())
        InfoShow(0, mtError, error, cbClose, 350, 2);
    Redraw();
}

void TProjectTreePane::ShowProperties(int page, bool scrollTop) {
    if (OnShowProperties)
        OnShowProperties(page, scrollTop);
}

// Opens the node in Model.FTreeItem in the way its section calls for: a properties page, an
// editor, an upload or the desktop's own program. It is reached by double click, Enter, Ctrl+O and
// the popup, each of which sets FTreeItem and FTreeRoot first; with either missing it does
// nothing.
void TProjectTreePane::OpenProjectTreeItem() {
    TTreeNode* node = Model.FTreeItem;
    if (!node || !Model.FTreeRoot)
        return;
    const int section = Model.TopIndexOf(node);
    if (section == TProjectTree::ProjectNode) {
        ShowProperties(ppFile, true);
        return;
    }
    if (section == TProjectTree::ModuleNode) {
        TTreeNode* module = Model.Top(TProjectTree::ModuleNode);
        const bool programming = node == module->Child(TProjectTree::AutoUploadItem) ||
                                 node == module->Child(TProjectTree::RFProgItem);
        if (programming) {
            // Without the callback the panel counts as shown. The automatic upload row shows the
            // page from its top, the programmer row from its bottom.
            if (!RFProgrammerPanelShown || RFProgrammerPanelShown())
                ShowProperties(ppProgramming, node == module->Child(TProjectTree::AutoUploadItem));
        } else
            ShowProperties(ppModule, true);
        return;
    }
    // The empty configuration section opens the editor on a new configuration.
    if (node == Model.Top(TProjectTree::ConfigRoot) && !node->HasChildren()) {
        QAction* configuration = ConfigurationCommand ? ConfigurationCommand() : nullptr;
        if (configuration && configuration->isEnabled())
            configuration->trigger();
        return;
    }
    if (node->IsFolder() || node->Tag < 0)
        return;
    TListFile* list = Lists.SectionList(section);
    if (!list || size_t(node->Tag) >= list->size())
        return;
    // A copy and not a reference: the list is refreshed and dialogs are shown below while the
    // entry's name and path are still in use.
    const TFileInPrj e = (*list)[size_t(node->Tag)];
    const bool exists = QFileInfo(e.AbsPath).isFile();
    if (section == TProjectTree::SourceRoot) {
        // The source is selected in its section even if it is missing; the disk decides only
        // between opening it and the warning.
        Lists.SelectInSection(node);
        Lists.UpdateProjetTree();
        if (exists) {
            if (OnOpenSource)
                OnOpenSource(e, true);
        } else
            InfoShow(0, mtWarning, MissingText(e.Name, false), cbOK, 400, 0, kProjectTitle);
        return;
    }
    if (section == TProjectTree::HexRoot || section == TProjectTree::PluginRoot) {
        // A HEX image goes into the module only while the device is ready; both ask first.
        const bool hex = section == TProjectTree::HexRoot;
        // A missing DeviceReady callback counts as not ready, and the call ends without a message.
        // Plug-ins skip this test.
        if (hex && !(DeviceReady && DeviceReady()))
            return;
        QAction* upload = UploadCommand ? UploadCommand(section) : nullptr;
        // Only the answer 1 goes on; any other result leaves the module and the selection
        // untouched.
        if (!upload ||
            InfoShow(9, mtConfirmation, QStringLiteral("Upload file \"") + e.Name + QStringLiteral("\"?"),
                     cbYesNo, 420, 1, QStringLiteral("ORVA IDE Upload")) != 1)
            return;
        // The upload sends the used image: the one asked about becomes it, from the keys too.
        SelectPressedFile(node);
        // Names the file for the upload command, which gets no argument of its own when triggered.
        Model.FTreeItem = node;
        upload->trigger();
        return;
    }
    if (section == TProjectTree::ConfigRoot) {
        Lists.SelectInSection(node);
        Lists.UpdateProjetTree();
        // mousePressEvent drops the next press on the tree because of this. Ctrl+O and the popup's
        // Open clear it again once this method returns.
        FIgnoreNextTreeMouseDown = true;
        if (!exists) {
            InfoShow(0, mtWarning, DoesNotExistText(e.Name), cbOK, 400, 0, kProjectTitle);
            return;
        }
        QAction* configuration = ConfigurationCommand ? ConfigurationCommand() : nullptr;
        // A command that is missing or disabled brings up the message about the OS version, except
        // while RAKT is active in mode 2 or 3, when nothing is said.
        if (configuration && configuration->isEnabled())
            configuration->trigger();
        else if (!(FProject.RAKT.Active && (FProject.RAKT.Mode == 2 || FProject.RAKT.Mode == 3)))
            InfoShow(0, mtWarning,
                     QStringLiteral("OS version selected in the project does not support configuration."),
                     cbOK, 400, 0);
        return;
    }
    if (section == TProjectTree::ImportRoot) {
        if (!exists) {
            InfoShow(0, mtWarning, DoesNotExistText(e.Name), cbOK, 400, 0, kProjectTitle);
            return;
        }
        if (RunsCode(e.AbsPath) &&
            InfoShow(9, mtConfirmation,
                     QStringLiteral("The file ") + e.Name +
                         QStringLiteral(" can run a program on this computer.\rOpen it anyway?"),
                     cbYesNo, 420, 1, kProjectTitle) != 1)
            return;
        ShellOpenFile(e.AbsPath);
    }
}

// Builds the popup for one node; which commands appear depends on whether it is the project, a
// section root, a folder or a file. The menu deletes itself when it closes, so the caller just
// shows it. The commands hold the node pointer taken at the press.
QMenu* TProjectTreePane::CreatePopup(TTreeNode* node) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ProjectPopupMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int section = Model.TopIndexOf(node);
    const bool inSection = TProjectTree::IsSection(section);
    const bool isRoot = inSection && !node->Parent;
    const bool isProject = section == TProjectTree::ProjectNode;
    const bool isFile = inSection && node->Parent && !node->IsFolder();
    const bool isFolder = inSection && node->Parent && node->IsFolder();
    const TFileInPrj* entry = nullptr;
    // The entry stays null for anything but a file with a valid index; exists is then false, and
    // the commands that need the file on disk are disabled.
    if (isFile && node->Tag >= 0 && size_t(node->Tag) < Lists.SectionList(section)->size())
        entry = &(*Lists.SectionList(section))[size_t(node->Tag)];
    const bool exists = entry && QFileInfo(entry->AbsPath).isFile();
    // The keys that reach the same commands while the tree has the focus, shown on the items.
    static const QHash<QString, QString> keys = {
        {QStringLiteral("Add Existing Item"), QStringLiteral("Ctrl+Ins")},
        {QStringLiteral("Remove"), QStringLiteral("Del")},
        {QStringLiteral("Remove All Files"), QStringLiteral("Ctrl+Del")},
        {QStringLiteral("Rename"), QStringLiteral("F2")},
        {QStringLiteral("Open"), QStringLiteral("Ctrl+O")},
        {QStringLiteral("File Properties"), QStringLiteral("Ctrl+I")},
        {QStringLiteral("Properties ..."), QStringLiteral("Shift+Ctrl+I")},
        {QStringLiteral("Open File Location"), QStringLiteral("Ctrl+L")},
        {QStringLiteral("Build"), QStringLiteral("F10")}};
    // Adds a command to the given submenu, or to the menu itself for null. The key is looked up by
    // the visible text, so renaming a command here also means renaming it in the table above. The
    // menu is the connection's context, so the connections end with it.
    auto add = [menu](QMenu* into, const QString& text, auto fn) {
        QAction* a = (into ? into : menu)->addAction(text);
        if (const auto key = keys.constFind(text); key != keys.cend())
            a->setShortcut(QKeySequence(*key));
        QObject::connect(a, &QAction::triggered, menu, fn);
        return a;
    };
    if (inSection) {
        QMenu* addMenu = menu->addMenu(QStringLiteral("Add"));
        add(addMenu, QStringLiteral("Add Existing Item"), [this, node] { AddExisting(node); });
        add(addMenu, QStringLiteral("New Folder"), [this, node, section] {
            // The new folder is made with the pressed node as the model's current one. The refresh
            // must come before Rename, which looks for the folder's widget item and gives up when
            // there is none.
            const QString name = Lists.NewFolderName(node);
            Lists.SortCommand(node, Lists.FTreeSortMode);
            Model.FTreeItem = node;
            TTreeNode* folder = Lists.AddFolder(name, section, true);
            Lists.UpdateProjetTree();
            Rename(folder);
        });
        QMenu* sortMenu = menu->addMenu(QStringLiteral("Sort by"));
        add(sortMenu, QStringLiteral("Name"), [this, node] { Lists.SortCommand(node, TTreeSortMode::Name); });
        add(sortMenu, QStringLiteral("Type"), [this, node] { Lists.SortCommand(node, TTreeSortMode::Type); });
        add(sortMenu, QStringLiteral("Modified"),
            [this, node] { Lists.SortCommand(node, TTreeSortMode::Modified); });
    }
    if (isFile || isFolder)
        add(nullptr, QStringLiteral("Remove"), [this, node] { Lists.RemoveItem(node); });
    if (isFolder)
        add(nullptr, QStringLiteral("Rename"), [this, node] { Rename(node); });
    const bool opens = section == TProjectTree::SourceRoot || section == TProjectTree::ConfigRoot ||
                       section == TProjectTree::ImportRoot;
    if (isFile && opens)
        add(nullptr, QStringLiteral("Open"), [this, node] {
            Model.FTreeItem = node;
            Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
            OpenProjectTreeItem();
            // Chosen from the menu, no click of the tree is still under way.
            FIgnoreNextTreeMouseDown = false;
        })->setEnabled(exists);
    if (isProject || isRoot) {
        // For the project node both answers gather over all sections; for a section root just its
        // own section counts.
        bool anyFiles = false, anyMissing = false;
        for (int s = TProjectTree::SourceRoot; s <= TProjectTree::ImportRoot; ++s)
            if (isProject || s == section) {
                anyFiles = anyFiles || Model.Top(s)->HasChildren();
                anyMissing = anyMissing || TProjectFileLists::FindInaccessibleFile(*Lists.SectionList(s));
            }
        add(nullptr, QStringLiteral("Remove All Files"), [this, node] {
            Lists.RemoveAll(node);
        })->setEnabled(anyFiles);
        QAction* missing =
            add(nullptr, QStringLiteral("Remove Missing Files"), [this, node] { Lists.RemoveMissing(node); });
        missing->setEnabled(anyMissing);
        // The key is shown on the project's item alone, because Shift+Del removes the missing
        // files of the whole project and not of one section.
        if (isProject)
            missing->setShortcut(QKeySequence(QStringLiteral("Shift+Del")));
    }
    if (isProject)
        add(nullptr, QStringLiteral("Project to Archive ..."), [this] {
            if (OnArchive)
                OnArchive();
        });
    if (section == TProjectTree::ModuleNode &&
        node == Model.Top(section)->Child(TProjectTree::ModuleTypeItem))
        add(nullptr, QStringLiteral("Select TR Module"), [this] { ShowProperties(ppModule, true); });
    if (isFile && section == TProjectTree::SourceRoot && exists) {
        // The build compiles the selected source: the one pressed is made so when the command runs.
        add(nullptr, QStringLiteral("Build"), [this, node] {
            SelectPressedFile(node);
            if (OnBuild)
                OnBuild();
        });
        QAction* buildUpload = add(nullptr, QStringLiteral("Build + Upload"), [this, node] {
            SelectPressedFile(node);
            if (OnBuildUpload)
                OnBuildUpload();
        });
        // The window's build rules find the item by this name.
        buildUpload->setObjectName(QStringLiteral("ActionProjectPopupBuildUpload"));
        // Without the callback the command is enabled, unlike the upload below, where a missing
        // callback disables it.
        buildUpload->setEnabled(!BuildUploadEnabled || BuildUploadEnabled());
    }
    // A HEX image, a plug-in or a TR configuration goes into the module by the programming
    // commands' Upload of that kind: offered for a file on disk while programming (for a
    // configuration: the configuration editor) is possible. The command takes that state, so that
    // its key does what the item does.
    if (isFile && UploadCommand) {
        if (QAction* upload = UploadCommand(section)) {
            QAction* configuration =
                section == TProjectTree::ConfigRoot && ConfigurationCommand ? ConfigurationCommand() : nullptr;
            // A configuration depends on the configuration command being there and enabled; a HEX
            // image or a plug-in depends on UploadEnabled.
            const bool possible = section == TProjectTree::ConfigRoot
                                      ? configuration && configuration->isEnabled()
                                      : UploadEnabled && UploadEnabled();
            upload->setEnabled(exists && possible);
            add(nullptr, upload->text(), [this, node, upload] {
                // The pressed file is selected and named in the model before the shared command is
                // triggered, since the trigger itself carries no file.
                SelectPressedFile(node);
                Model.FTreeItem = node;
                Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
                upload->trigger();
            })->setEnabled(upload->isEnabled());
        }
    }
    if (isFile && section == TProjectTree::ConfigRoot && OnExportConfig && entry) {
        // The entry is copied into the command, which does not depend on the list staying as it
        // was when the menu opened.
        QAction* exportItem = add(nullptr, QStringLiteral("Export"), [this, file = *entry] { OnExportConfig(file); });
        exportItem->setObjectName(QStringLiteral("ActionProjectPopupExportCfg"));
        exportItem->setEnabled(exists);
    }
    if (isFile || isProject) {
        // The path is fixed as text when the menu is built, and the commands below use that copy.
        // For the project node it is the project file, which is taken to be there without a look
        // at the disk.
        const QString path = isProject ? FProject.FFileName : entry ? entry->AbsPath : QString();
        const bool there = isProject || exists;
        menu->addSeparator();
        if (isFile)
            add(nullptr, QStringLiteral("File Properties"), [this, node] {
                FileProperties(node);
            })->setEnabled(there);
        else
            add(nullptr, QStringLiteral("Properties ..."), [this] {
                // With no receiver set, the command falls back to the file page of the project's
                // properties.
                if (OnProjectProperties)
                    OnProjectProperties();
                else
                    ShowProperties(ppFile, true);
            });
        add(nullptr, QStringLiteral("Open File Location"), [path] {
            ShowInExplorer(path);
        })->setEnabled(there);
        add(nullptr, QStringLiteral("Command Prompt Here"), [path] {
            OpenCommandPrompt(path);
        })->setEnabled(there);
        add(nullptr, QStringLiteral("Copy Full Path/FileName"), [path] {
            QGuiApplication::clipboard()->setText(path);
        })->setEnabled(there);
    }
    menu->addSeparator();
    add(nullptr, QStringLiteral("Collapse All (Ctrl+-)"), [this] { collapseAll(); });
    add(nullptr, QStringLiteral("Expand All (Ctrl++)"), [this] { expandAll(); });
    return menu;
}

// Returns false without touching anything when the tree lacks the focus, nothing is selected, or
// the selection is a top-level node; otherwise it returns what RemoveItem reports.
bool TProjectTreePane::ActionRemoveItemExecute() {
    TTreeNode* node = NodeOf(currentItem());
    if (!hasFocus() || !node || !node->Parent)
        return false;
    Model.FTreeItem = node;
    Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
    const bool removed = Lists.RemoveItem(node);
    emit TreeActionsChanged();
    return removed;
}

// A file within a section or any top-level node qualifies; the latter shows the project file. A
// folder does not, and false is returned.
bool TProjectTreePane::ActionFileInfoExecute() {
    const TTreeNode* selected = NodeOf(currentItem());
    if (!hasFocus() || !(SelectedIsFile() || (selected && !selected->Parent)))
        return false;
    FileProperties(NodeOf(currentItem()));
    return true;
}

// Works on the whole project and needs neither focus nor selection.
bool TProjectTreePane::ActionProjectRemoveMissingExecute() {
    const bool removed = Lists.RemoveMissing(Model.Top(TProjectTree::ProjectNode));
    if (removed)
        Lists.UpdateProjetTree();
    emit TreeActionsChanged();
    return removed;
}

// True for a file node whose Tag is a valid index in its section's list. Callers rely on this and
// index the list directly afterwards.
bool TProjectTreePane::SelectedIsFile() const {
    const TTreeNode* node = NodeOf(currentItem());
    if (!node || node->IsFolder() || node->Tag < 0)
        return false;
    const int section = Model.TopIndexOf(node);
    const TListFile* list = TProjectTree::IsSection(section) ? Lists.SectionList(section) : nullptr;
    return list && node != Model.Top(section) && size_t(node->Tag) < list->size();
}

bool TProjectTreePane::SelectedInSection() const {
    const TTreeNode* node = NodeOf(currentItem());
    return node && node->Parent && TProjectTree::IsSection(Model.TopIndexOf(node));
}

bool TProjectTreePane::AnyMissing() const {
    for (int section = TProjectTree::SourceRoot; section <= TProjectTree::ImportRoot; ++section)
        if (TProjectFileLists::FindInaccessibleFile(*Lists.SectionList(section)))
            return true;
    return false;
}

// Any top-level node stands for the project file, and with no project file name nothing is shown.
// For other nodes the section decides which facts are read and which form is filled.
void TProjectTreePane::FileProperties(TTreeNode* node) {
    if (!node->Parent) {
        if (!FProject.FFileName.isEmpty()) {
            TFormFileInfo form(window());
            form.ShowProjectFile();
        }
        return;
    }
    const int section = Model.TopIndexOf(node);
    TListFile* list = Lists.SectionList(section);
    if (!list || node->Tag < 0 || size_t(node->Tag) >= list->size())
        return;
    // A copy, because the readers and dialogs below run while the entry is still needed.
    const TFileInPrj e = (*list)[size_t(node->Tag)];
    TFormFileInfo form(window());
    switch (section) {
    case TProjectTree::SourceRoot:
    case TProjectTree::ImportRoot:
        form.ShowSourceFile(e);
        break;
    // A plain cnfgFile is shown directly. Any other type needs OpenConfigArchive to be set and to
    // return true; otherwise there is no dialog.
    case TProjectTree::ConfigRoot:
        // A protected configuration archive needs its password first.
        if (e.FileType == cnfgFile || (OpenConfigArchive && OpenConfigArchive(e)))
            form.ShowConfigFile(e);
        break;
    // LoadHexFile leaves its result in the global HexData, so the sizes passed to the form are
    // read after it has succeeded.
    case TProjectTree::HexRoot:
        // The reader reports an image it cannot read; no dialog then.
        if (LoadHexFile(e.AbsPath, true, false, FProject.FModuleType > 7))
            form.ShowUploadFile(e, HexData.appSize, HexData.appSizeLic, HexData.eepromSize,
                                HexData.eeepromSize);
        break;
    case TProjectTree::PluginRoot: {
        // An entry of another type has no plug-in header to read, so the upload form is shown with
        // zero sizes.
        if (e.FileType != orvaFile) {
            form.ShowUploadFile(e, 0, 0, 0, 0);
            break;
        }
        // The reader reports a header it cannot read; no dialog then.
        TPluginFacts header;
        if (ReadPluginHeader(header.Created, header.Description, header.OSList, e.AbsPath, header.Series,
                             header.Mcu))
            form.ShowPluginFile(e, header);
        break;
    }
    default:
        break;
    }
}

// Opens a line edit over the node's caption. The node must already have a widget item, otherwise
// nothing happens. The edit ends in EndEdit, or is dropped by CloseEditor when the tree is
// rebuilt.
void TProjectTreePane::Rename(TTreeNode* node) {
    QTreeWidgetItem* item = node ? ItemOf(node) : nullptr;
    if (!item)
        return;
    // An edit that is still open is discarded here, its text not stored; the editor and its node
    // are held in single fields, so there can be just one.
    CloseEditor();
    Model.FTreeItem = node;
    Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
    setCurrentItem(item);
    scrollToItem(item);
    // Delete edits the caption while the editor is open, instead of removing files.
    TakeDeleteShortcut();
    // Placed by the item's delegate on the caption; the folder's picture stays in view beside it.
    auto* edit = new QLineEdit(node->Caption);
    edit->setObjectName(QStringLiteral("EditProject"));
    edit->installEventFilter(this);
    // Set before the editor gets the focus, because eventFilter handles events of the widget named
    // here and passes all others on.
    FEditProject = edit;
    FEditNode = node;
    // The tree takes ownership of the editor, and CloseEditor removes it through the tree.
    setItemWidget(item, 0, edit);
    edit->selectAll();
    edit->setFocus(Qt::OtherFocusReason);
}

// Ends the rename: takes the text, closes the editor, has the name checked and stores it. A name
// that was refused, not cancelled, opens the editor again on the same node.
void TProjectTreePane::EndEdit(bool accepted) {
    if (!FEditProject || FEditEnding)
        return;
    // A second call that arrives while this one runs, for example by a focus change, returns at
    // once.
    FEditEnding = true;
    const auto ending = qScopeGuard([this] { FEditEnding = false; });
    // Text and node are taken before CloseEditor, which clears both fields and gets rid of the
    // editor.
    const QString text = FEditProject->text();
    TTreeNode* node = FEditNode;
    CloseEditor();
    Model.FTreeItem = node;
    Model.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
    const bool valid = EditProjectAfterOperation(Model, text, accepted, FTreeEditCancelled);
    // Accepting the caption unchanged does not mark the project modified.
    if (valid && text != node->Caption) {
        node->Caption = text;
        FProject.Modifi();
    }
    Lists.EndEdit(node);
    // Looked up again, because ending the edit may have rebuilt the widget's items.
    if (QTreeWidgetItem* item = ItemOf(node))
        setCurrentItem(item);
    setFocus();
    // A refused name is corrected in the editor, opened again on the same folder.
    if (!valid && !FTreeEditCancelled) {
        // Cleared before the scope ends, because Rename opens a new editor that has to be able to
        // end in its turn.
        FEditEnding = false;
        Rename(node);
    }
}

// Accepts an open rename and tells whether the caller may go on. A refused name leaves the editor
// open again, so false means the user still has to correct it.
bool TProjectTreePane::SettleEdit() {
    if (!FEditProject)
        return true;
    EndEdit(true);
    return !FEditProject;
}

void TProjectTreePane::CloseEditor() {
    // Both fields are emptied first. The focus changes below then find no open edit, and neither
    // eventFilter nor EndEdit takes them for the end of another one.
    QLineEdit* edit = std::exchange(FEditProject, nullptr);
    TTreeNode* node = std::exchange(FEditNode, nullptr);
    if (!edit)
        return;
    edit->removeEventFilter(this);
    RestoreDeleteShortcut();
    // The tree takes the focus before the editor goes, so that it does not wander elsewhere.
    if (edit->hasFocus())
        setFocus();
    edit->hide();
    // If the tree still holds this editor for the item, the tree removes it. Otherwise the item is
    // gone or carries another widget, and the editor is deleted once control is back in the event
    // loop.
    if (QTreeWidgetItem* item = ItemOf(node); item && itemWidget(item, 0) == edit)
        removeItemWidget(item, 0);
    else
        edit->deleteLater();
}

// Watches the rename editor. Enter accepts, Escape cancels, and losing the focus accepts.
bool TProjectTreePane::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FEditProject || !FEditProject)
        return QTreeWidget::eventFilter(watched, event);
    const auto isEditKey = [event] {
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
    };
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Escape and Enter belong to the editor, not to the window's commands.
        if (isEditKey()) {
            // An accepted override makes Qt deliver the key to the editor as a normal press, which
            // the next case handles.
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (isEditKey()) {
            // Returns true because the editor that was to receive the key has been closed by then.
            EndEdit(static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape);
            return true;
        }
        break;
    case QEvent::FocusOut:
        // The editor's own context menu leaves the edit open; any other focus change accepts it.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            EndEdit(true);
        // The event still goes on to the editor, which needs it for its own focus handling.
        break;
    default:
        break;
    }
    return QTreeWidget::eventFilter(watched, event);
}

// The menu command ignores which section the selection lies in when it picks the filter, but the
// files are still added with the selected node as the current one.
void TProjectTreePane::ActionExistingItemExecute() {
    AddExisting(NodeOf(currentItem()), true);
    setFocus();
}

void TProjectTreePane::AddExisting(TTreeNode* node, bool fromMenu) {
    static const QStringList filters{
        "Intel hex file (*.hex)",     "ORVA plug-in hex file (*.orva)",         "Source c file (*.c)",
        "Configuration file (*.xml)", "Security configuration file (*.xmlzip)", "Any file (*.*)"};
    // The filter of the section the node lies in; other nodes keep the last choice.
    static QString chosen = filters[0];
    // Minus one, for a missing node or the menu command, matches no section, so the filter stays
    // as the user last left it.
    const int root = node && !fromMenu ? Model.TopIndexOf(node) : -1;
    switch (root) {
    case TProjectTree::SourceRoot:
        chosen = filters[2];
        break;
    case TProjectTree::HexRoot:
        chosen = filters[0];
        break;
    case TProjectTree::PluginRoot:
        chosen = filters[1];
        break;
    case TProjectTree::ConfigRoot:
        // Protected archives have a filter of their own, the next in the list, which the user
        // picks in the dialog.
        chosen = filters[3];
        break;
    case TProjectTree::ImportRoot:
        chosen = filters[5];
        break;
    default:
        break;
    }
    // A reference, so the assignment below stores the folder in the project. Configurations have a
    // folder of their own; everything else shares the project's.
    QString& folder = root == TProjectTree::ConfigRoot ? FProject.FCnfgDir : FProject.FProjectDir;
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Open file"), folder,
                                                            filters.join(QStringLiteral(";;")), &chosen);
    if (!files.isEmpty()) {
        // The next dialog opens where these files came from: choosing "/work/prj/main.c" stores
        // "/work/prj/". A cancelled dialog leaves the folder unchanged.
        folder = QFileInfo(files.first()).absolutePath() + QLatin1Char('/');
        Model.FTreeItem = node;
        Model.FTreeRoot = node ? TProjectTree::GetTreeItemRoot(node) : nullptr;
        Lists.AddFilesByExtension(files);
    }
    Lists.UpdateProjetTree();
}

/*
 * Keeps a project's five file lists and the matching sections of the project tree in step while
 * entries are added, removed, sorted, dragged, renamed and marked as missing. A node and its entry
 * are tied by the node's Tag, which is the entry's index in its section's list. Adding appends an
 * entry and a node together; removing, moving and sorting change the tree first, and UpdateFile
 * then rebuilds the list from it and renumbers the Tags. So a Tag may be used as an index only
 * until the tree has changed, and again after UpdateFile has run. The current node, FTreeItem,
 * decides where a new node goes, which is why the methods that add several files save and restore
 * it.
 */
#include "project/projectfilelists.h"

#include "common/displaynames.h"
#include "common/messagesink.h"
#include "project/dirwatch.h"
#include "project/projectfile.h"
#include "project/projecttree.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kProjectFileTitle = QStringLiteral("ORVA IDE Project File");
const QString kProjectTitle = QStringLiteral("ORVA IDE Project");

// The result keeps its dot and is in upper case, so "src\main.c" gives ".C". A dot before the last
// separator belongs to a folder: "lib.v2/readme" gives an empty string, as does a name with no
// dot.
QString UpperSuffix(const QString& fileName) {
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const int slash =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return dot > slash ? fileName.mid(dot).toUpper() : QString();
}

// A module type past the end of the table gives MCUUNKNOWN instead of reading beyond it.
TPICType ModulePic(int moduleType) {
    return moduleType < SetupIDE.TypeModule.size() ? SetupIDE.TypeModule[moduleType].Procesor.PIC
                                                   : MCUUNKNOWN;
}

// The reasons a HEX image or a plug-in does not fit the project's module.
QString NotIntendedFor(TPICType projectPic) {
    return QStringLiteral("The file is not intended for TR module ") + GetModuleFamilyName(projectPic) +
           QStringLiteral(" which is selected at the project.");
}

// The two names are either both processor families or both module series; AddPlugFile passes
// whichever of the two does not match.
QString IntendedForOther(const QString& fileType, const QString& projectType) {
    return QStringLiteral("The file is intended for TR module of type ") + fileType +
           QStringLiteral(", but ") + projectType + QStringLiteral(" is selected at the project.");
}

} // namespace

// The project and the tree are held by reference and not owned, so both must outlive this object.
TProjectFileLists::TProjectFileLists(TProject& project, TProjectTree& tree)
    : FProject(project), FTree(tree) {}

// Gives nullptr for a node outside the five file sections, such as the project or module node.
// Callers that take a section from a tree node must test for it; those that pass a fixed section
// constant can use the result directly.
TListFile* TProjectFileLists::SectionList(int section) const {
    switch (section) {
    case TProjectTree::SourceRoot:
        return &FProject.SourceFile;
    case TProjectTree::HexRoot:
        return &FProject.HexaFile;
    case TProjectTree::PluginRoot:
        return &FProject.PluginFile;
    case TProjectTree::ConfigRoot:
        return &FProject.ConfigFile;
    case TProjectTree::ImportRoot:
        return &FProject.ImportFile;
    default:
        return nullptr;
    }
}

// An OnMessage handler replaces the message box entirely; InfoShow is used only when none is set.
void TProjectFileLists::Message(const QString& text, const QString& title, int width) const {
    if (OnMessage)
        OnMessage(text, title, width);
    else
        InfoShow(0, mtInformation, text, cbOK, width, 3, title);
}

// Uses the current node as the place to insert: inside it when it is a folder, beside it when it
// is a file. If the current node is missing, is a top node or lies in another section, the new
// node goes directly under the section's root. The parent is expanded so that the new node can be
// seen.
TTreeNode* TProjectFileLists::PlaceNewNode(int section) {
    TTreeNode* current = FTree.FTreeItem;
    TTreeNode* parent = FTree.Top(section);
    if (current && current->Parent && FTree.TopIndexOf(current) == section)
        parent = current->IsFolder() ? current : current->Parent;
    parent->Expanded = true;
    return FTree.AddChild(parent);
}

// Looks for fileName among the file entries and returns its position in index, or -1 when it is
// not there. The paths are compared as exact text, so a different letter case or another spelling
// of the same path counts as a different file. The show flag affects only the message, not the
// result.
bool TProjectFileLists::Duplicate(TListFile& list, const QString& fileName, bool nameInfo, bool show,
                                  int& index) {
    index = -1;
    // Folder entries are skipped because they carry no path of their own.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].FileType != fFolder && list[i].AbsPath == fileName)
            index = int(i);
    if (index < 0)
        return false;
    if (show)
        Message(nameInfo ? QStringLiteral("File \"%1\"\ralready exists in the project.")
                               .arg(QFileInfo(fileName).fileName())
                         : QStringLiteral("This file already exists in the project."),
                kProjectFileTitle, 350);
    return true;
}

// Creates the list entry and the tree node for a file and links them. The section must be one of
// the five file sections, since the list is used without a test. Using, the processor type and the
// picture are left to the caller, which finds the new entry at list.back().
TTreeNode* TProjectFileLists::AppendFile(int section, const QString& fileName, TFileType type) {
    TListFile& list = *SectionList(section);
    TFileInPrj e;
    e.Name = QFileInfo(fileName).fileName();
    e.AbsPath = fileName;
    e.RelPath = MakeRelativePath(FProject.FFileName, fileName);
    e.FileType = type;
    e.Exists = true;
    TTreeNode* node = PlaceNewNode(section);
    // Parent holds the list index of the enclosing folder, taken from that folder's Tag; -1 stands
    // for a file directly under the section's root.
    e.Parent = node->Parent == FTree.Top(section) ? -1 : node->Parent->Tag;
    list.push_back(e);
    // The Tag is the index of the entry just appended: with three entries in the list before, the
    // new one gets Tag 3.
    node->Tag = int(list.size()) - 1;
    node->Caption = e.Name;
    node->Hint = e.AbsPath;
    // Important files have no check mark. Plug-ins have one that is not a radio mark, because
    // several can be checked together, whereas the source, HEX and configuration sections have one
    // chosen file.
    node->HasCheck = section != TProjectTree::ImportRoot;
    node->Radio = section != TProjectTree::PluginRoot;
    return node;
}

// Makes node the one chosen file of its section, in the tree and in the list. The checks of the
// whole section are cleared first, and then Using is set to true only for the entry whose index
// equals the node's Tag. The Tag must therefore be current: after a removal, UpdateFile has to run
// before this.
void TProjectFileLists::SelectInSection(TTreeNode* node) {
    const int section = FTree.TopIndexOf(node);
    if (!TProjectTree::IsSection(section))
        return;
    TProjectTree::ClearChecked(FTree.Top(section));
    node->Checked = true;
    if (TListFile* list = SectionList(section))
        for (size_t i = 0; i < list->size(); ++i)
            (*list)[i].Using = int(i) == node->Tag;
}

static bool AnyUsed(const TListFile& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const TFileInPrj& e) { return e.FileType != fFolder && e.Using; });
}

// Opens the folders above the node, since it would stay hidden in a collapsed one, and makes it
// the current node. As PlaceNewNode starts from the current node, the next file added to that
// section lands beside this one.
static void Reveal(TProjectTree& tree, TTreeNode* node) {
    for (TTreeNode* p = node->Parent; p; p = p->Parent)
        p->Expanded = true;
    tree.FTreeItem = node;
    tree.FTreeRoot = TProjectTree::GetTreeItemRoot(node);
}

// The search starts at the section's root, which is no file entry itself, so a match on the root
// is treated as not found.
TTreeNode* TProjectFileLists::RevealEntry(int section, int index) {
    TTreeNode* root = FTree.Top(section);
    TTreeNode* node = TProjectTree::FindTreeItemByTag(root, index);
    if (!node || node == root)
        return nullptr;
    Reveal(FTree, node);
    return node;
}

// Returns true only when a new entry was made. A file that is already listed is just revealed, if
// select asks for it, and the used source stays as it was.
bool TProjectFileLists::AddCsourceFile(const QString& fileName, bool nameInfo, bool select, bool autoOpen) {
    TListFile& list = FProject.SourceFile;
    int index;
    if (Duplicate(list, fileName, nameInfo, true, index)) {
        if (select)
            RevealEntry(TProjectTree::SourceRoot, index);
        return false;
    }
    // Must be read before AppendFile adds the new entry. When no source is in use yet, the new
    // file becomes the used one even with select off, so a section filled by a folder walk still
    // ends up with a used source.
    const bool noneUsed = !AnyUsed(list);
    TTreeNode* node = AppendFile(TProjectTree::SourceRoot, fileName, cFile);
    node->Image = TreeImage::CSource;
    if (select || noneUsed)
        SelectInSection(node);
    // The state is stored before the handlers below run, because OnOpenSource receives this very
    // entry.
    list.back().Using = node->Checked;
    if (autoOpen && OnOpenSource)
        OnOpenSource(list.back());
    if ((select || noneUsed) && OnBuildActionsChanged)
        OnBuildActionsChanged();
    if (select && OnSourceAdded)
        OnSourceAdded(list.back().AbsPath);
    if (select)
        Reveal(FTree, node);
    FProject.Modifi();
    FTree.Changed();
    return true;
}

// Adding an image that is already listed is a way to choose it: it becomes the used image and
// loses its missing mark, although the result is still false because nothing was added.
// messageView only decides whether the duplicate is announced.
bool TProjectFileLists::AddHexaFile(const QString& fileName, bool nameInfo, bool messageView, bool select,
                                    bool focused) {
    TListFile& list = FProject.HexaFile;
    int index;
    if (Duplicate(list, fileName, nameInfo, messageView, index)) {
        // The image added again becomes the used one, and is there again.
        for (size_t i = 0; i < list.size(); ++i)
            list[i].Using = int(i) == index;
        // Set on the entry directly, so that it holds even when no node is found for it below;
        // MarkMissing restores the caption and hint of the node as well.
        list[size_t(index)].Exists = true;
        TTreeNode* root = FTree.Top(TProjectTree::HexRoot);
        if (TTreeNode* node = TProjectTree::FindTreeItemByTag(root, index); node && node != root) {
            SelectInSection(node);
            MarkMissing(node, false);
            if (focused)
                Reveal(FTree, node);
        }
        if (OnHexImageUsed)
            OnHexImageUsed();
        FTree.Changed();
        return false;
    }
    // With no HexPicType handler the processor stays unknown, and with ControlFile on, an unknown
    // processor leads to the question below just as a wrong one does.
    const TPICType procType = HexPicType ? HexPicType(fileName) : MCUUNKNOWN;
    const TPICType projectPic = ModulePic(FProject.FModuleType);
    if (SetupIDE.ControlFile && (procType == MCUUNKNOWN || procType != projectPic)) {
        const QString reason = procType == MCUUNKNOWN ? NotIntendedFor(projectPic)
                                                      : IntendedForOther(GetModuleFamilyName(procType),
                                                                         GetModuleFamilyName(projectPic));
        if (!AskInconsistentFile(fileName, reason))
            return false;
    }
    // As for sources, the first image becomes the used one even when select is off; this has to be
    // determined before the new entry joins the list.
    const bool noneUsed = !AnyUsed(list);
    TTreeNode* node = AppendFile(TProjectTree::HexRoot, fileName, ihexFile);
    list.back().ProcType = procType;
    if (select || noneUsed)
        SelectInSection(node);
    list.back().Using = node->Checked;
    if (focused)
        Reveal(FTree, node);
    if (OnHexImageUsed)
        OnHexImageUsed();
    FProject.Modifi();
    FTree.Changed();
    return true;
}

// A plug-in or another file: no selection rule of its own.
bool TProjectFileLists::AddPlainFile(int section, TFileType type, const QString& fileName, bool nameInfo,
                                     bool select) {
    int index;
    if (Duplicate(*SectionList(section), fileName, nameInfo, true, index)) {
        if (select)
            RevealEntry(section, index);
        return false;
    }
    TTreeNode* node = AppendFile(section, fileName, type);
    if (select)
        Reveal(FTree, node);
    FProject.Modifi();
    FTree.Changed();
    return true;
}

// Returns true only when the user agrees to add the file in spite of the reason given; result 1 of
// the box is the one taken as consent.
bool TProjectFileLists::AskInconsistentFile(const QString& fileName, const QString& reason) {
    const QString text =
        QStringLiteral("An inconsistency occurred while adding file \"") + QFileInfo(fileName).fileName() +
        QStringLiteral("\" to the project.\r") + reason +
        QStringLiteral("\rAdd the file only if you plan to select a compatible TR type at the project in the "
                       "future.\rDo you want to add the file to the project?");
    return InfoShow(0, mtConfirmation, text, cbYesNo, 350, 1, kProjectTitle) == 1;
}

// Checks the plug-in's header against the project's module before handing over to AddPlainFile. A
// file that is already listed skips the check; its duplicate test here is silent, because
// AddPlainFile repeats it and shows the message. If the header cannot be read, nothing is added.
bool TProjectFileLists::AddPlugFile(const QString& fileName, bool nameInfo, bool select) {
    int index;
    if (PluginHeader && !Duplicate(FProject.PluginFile, fileName, nameInfo, false, index)) {
        uint8_t series = 255;
        TPICType mcu = MCUUNKNOWN;
        if (!PluginHeader(fileName, series, mcu))
            return false;
        const int type = FProject.FModuleType;
        const TPICType projectPic = ModulePic(type);
        // MCUUNKNOWN and series 255 mean that the header sets no demand, and each passes its own
        // test. For example, a plug-in of series 1 with the project's own processor does not fit a
        // module that is only in series 0, and the reason then names the two series rather than
        // the families.
        const bool fits = !SetupIDE.ControlFile || ((mcu == MCUUNKNOWN || mcu == projectPic) &&
                                                    (series == 255 || IsModuleInSeries(type, series)));
        if (!fits) {
            // Only series 0 and 1 are tried, in that order; a module in neither is given as 255.
            const int projectSeries = IsModuleInSeries(type, 0) ? 0 : IsModuleInSeries(type, 1) ? 1 : 255;
            // When the processor is unknown, it is the series that did not match, since an unknown
            // processor passes the test above.
            const QString reason =
                mcu == MCUUNKNOWN ? NotIntendedFor(projectPic)
                : mcu == projectPic
                    ? IntendedForOther(GetModuleSeriesName(series), GetModuleSeriesName(projectSeries))
                    : IntendedForOther(GetModuleFamilyName(mcu), GetModuleFamilyName(projectPic));
            if (!AskInconsistentFile(fileName, reason))
                return false;
        }
    }
    return AddPlainFile(TProjectTree::PluginRoot, orvaFile, fileName, nameInfo, select);
}

// Adds a configuration file, or chooses it again when it is already listed and select is on.
// Choosing it again also works its picture out afresh, as the contents of the file may have
// changed since it was added.
bool TProjectFileLists::AddConfigFile(const QString& fileName, bool info, bool nameInfo, bool select) {
    TListFile& list = FProject.ConfigFile;
    int index;
    // The picture tells the file's kind and the security entries it sets.
    const auto image = [this](const TFileInPrj& e) {
        return ConfigFileImage           ? ConfigFileImage(e)
               : e.FileType == cnfgFile ? TreeImage::ConfigXml
                                        : TreeImage::ConfigZip;
    };
    if (Duplicate(list, fileName, nameInfo, info, index)) {
        // Chosen again, the file becomes the used one and shows what it holds now.
        TTreeNode* root = FTree.Top(TProjectTree::ConfigRoot);
        if (TTreeNode* node = TProjectTree::FindTreeItemByTag(root, index); node && node != root && select) {
            SelectInSection(node);
            node->Image = image(list[size_t(index)]);
            Reveal(FTree, node);
        }
        FTree.Changed();
        return false;
    }
    if (ReadConfigFile) {
        // A negative result drops the file without a message, 0 accepts it, and a positive one
        // means invalid data, where the user decides whether to add it anyway.
        const int read = ReadConfigFile(fileName);
        if (read < 0)
            return false;
        if (read != 0 &&
            InfoShow(
                0, mtError,
                QStringLiteral("The \"") + QFileInfo(fileName).fileName() +
                    QStringLiteral("\" file does not contain valid configuration data.\rOpen it anyway?"),
                cbYesNo, 480, 2) != 1)
            return false;
    }
    // Only the extension decides the type: ".xml" in any letter case gives cnfgFile, and anything
    // else is taken as cnfgZipFile.
    const bool xml = UpperSuffix(fileName) == QLatin1String(".XML");
    const bool noneUsed = !AnyUsed(list);
    TTreeNode* node = AppendFile(TProjectTree::ConfigRoot, fileName, xml ? cnfgFile : cnfgZipFile);
    // The picture is worked out from the finished entry, since it depends on the file type that
    // AppendFile has stored.
    node->Image = image(list.back());
    if (select || noneUsed)
        SelectInSection(node);
    list.back().Using = node->Checked;
    if (select)
        Reveal(FTree, node);
    FProject.Modifi();
    FTree.Changed();
    return true;
}

bool TProjectFileLists::AddAnyFile(const QString& fileName, bool nameInfo, bool select) {
    return AddPlainFile(TProjectTree::ImportRoot, anyFile, fileName, nameInfo, select);
}

// Creates a folder that exists only in the project; nothing is made on disk, and the entry gets a
// name but no path. Returns nullptr for a section without a file list. The folder gets a Tag and a
// Parent index like a file, so folders and files share one numbering within the list.
TTreeNode* TProjectFileLists::AddFolder(const QString& folderName, int section, bool edit) {
    TListFile* list = SectionList(section);
    if (!list)
        return nullptr;
    TFileInPrj e;
    e.Name = folderName;
    e.FileType = fFolder;
    e.Exists = true;
    e.Expand = true;
    TTreeNode* node = PlaceNewNode(section);
    e.Parent = node->Parent == FTree.Top(section) ? -1 : node->Parent->Tag;
    list->push_back(e);
    node->Tag = int(list->size()) - 1;
    node->Caption = folderName;
    node->Image = TreeImage::Folder;
    node->Expanded = true;
    FProject.Modifi();
    // Without editing the new folder becomes the current node, so that a folder walk fills it.
    FTree.FTreeItem = node;
    FTree.FTreeRoot = FTree.Top(section);
    (void)edit;
    FTree.Changed();
    return node;
}

// Sorts files into sections by extension, in any letter case; an unknown extension goes to the
// important files. With more than one file, duplicate messages carry the file name, as the user
// could not tell otherwise which one is meant. A file whose section differs from that of the
// addressed node ends up under its own section's root.
void TProjectFileLists::AddFilesByExtension(const QStringList& files) {
    const bool nameInfo = files.size() > 1;
    // Every file is placed from the node the command addressed, not beside the one added before.
    TTreeNode* const start = FTree.FTreeItem;
    TTreeNode* const startRoot = FTree.FTreeRoot;
    for (const QString& f : files) {
        FTree.FTreeItem = start;
        FTree.FTreeRoot = startRoot;
        const QString ext = UpperSuffix(f);
        if (ext == QLatin1String(".C"))
            AddCsourceFile(f, nameInfo, true, SetupIDE.AutoOpenEditor);
        else if (ext == QLatin1String(".HEX"))
            AddHexaFile(f, nameInfo, true, true, true);
        else if (ext == QLatin1String(".ORVA"))
            AddPlugFile(f, nameInfo, true);
        else if (ext == QLatin1String(".XML") || ext == QLatin1String(".XMLZIP"))
            AddConfigFile(f, true, nameInfo, true);
        else
            AddAnyFile(f, nameInfo, true);
    }
}

// Gives the lowest free number, counted from 1: with "New Folder1" and "New Folder3" present the
// result is "New Folder2". For a file node, the names in the folder that holds it are the ones
// checked.
QString TProjectFileLists::NewFolderName(const TTreeNode* node) const {
    const TTreeNode* holder = node->IsFolder() || !node->Parent ? node : node->Parent;
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("New Folder") + QString::number(n);
        if (!FTree.FolderNameExists(holder, -1, name))
            return name;
    }
}

bool TProjectFileLists::FitsSection(const QString& fileName, int section) {
    const QString ext = UpperSuffix(fileName);
    switch (section) {
    case TProjectTree::SourceRoot:
        return ext == QLatin1String(".C");
    case TProjectTree::HexRoot:
        return ext == QLatin1String(".HEX");
    case TProjectTree::PluginRoot:
        return ext == QLatin1String(".ORVA");
    case TProjectTree::ConfigRoot:
        return ext == QLatin1String(".XML");
    case TProjectTree::ImportRoot:
        return true;
    default:
        return false;
    }
}

namespace {
// Entries of a folder, hidden ones included; sub-folders that are links are not entered, so a link
// back up the tree cannot make the walk endless.
QFileInfoList FolderEntries(const QString& folderPath) {
    // With NoSort the entries come in whatever order the system delivers them, so files added from
    // a folder are not in alphabetical order as a rule.
    return QDir(folderPath)
        .entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::NoSort);
}

// Searches depth first and stops at the first file that fits the section. Visited folders are
// remembered by canonical path, so two spellings of one folder count as the same.
bool FilesBelow(const QString& folderPath, int section, QStringList& visited) {
    const QString canonical = QFileInfo(folderPath).canonicalFilePath();
    // The canonical path is empty when the folder does not exist, which ends the search here like
    // a folder already seen.
    if (canonical.isEmpty() || visited.contains(canonical))
        return false;
    visited << canonical;
    for (const QFileInfo& fi : FolderEntries(folderPath)) {
        if (fi.isDir()) {
            if (!fi.isSymLink() && FilesBelow(fi.filePath(), section, visited))
                return true;
        } else if (TProjectFileLists::FitsSection(fi.fileName(), section))
            return true;
    }
    return false;
}

// Tells whether there is more than one C source, not how many: the walk ends as soon as count
// passes 1. With a.c in the folder and b.c in a sub-folder, count reaches 2 and the result is
// true; the rest is not looked at. On false, the whole tree has been walked.
bool CountSources(const QString& folderPath, int& count, QStringList& visited) {
    const QString canonical = QFileInfo(folderPath).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return false;
    visited << canonical;
    for (const QFileInfo& fi : FolderEntries(folderPath)) {
        if (fi.isDir()) {
            if (!fi.isSymLink() && CountSources(fi.filePath(), count, visited))
                return true;
        } else if (UpperSuffix(fi.fileName()) == QLatin1String(".C") && ++count > 1)
            return true;
    }
    return false;
}
} // namespace

bool TProjectFileLists::GetFilesInFolder(const QString& folderPath, int section) {
    QStringList visited;
    return FilesBelow(folderPath, section, visited);
}

// count is added to and not reset, so the caller must set it to 0 first. After a true result it
// says only that the limit was passed.
bool TProjectFileLists::GetCountFilesInFolder(const QString& folderPath, int& count) {
    QStringList visited;
    return CountSources(folderPath, count, visited);
}

void TProjectFileLists::AddFolderFiles(const QString& folderPath, int section, bool autoOpen) {
    QStringList visited;
    WalkFolder(folderPath, section, autoOpen, visited);
}

// Copies a disk folder's fitting files and sub-folders into the section, using the current node as
// the insertion point. It is saved on entry and put back after each file and each sub-folder, so
// that siblings in the disk folder stay siblings in the tree. The visited list is shared by the
// whole recursion.
void TProjectFileLists::WalkFolder(const QString& folderPath, int section, bool autoOpen,
                                   QStringList& visited) {
    const QString canonical = QFileInfo(folderPath).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited << canonical;
    TTreeNode* start = FTree.FTreeItem;
    TTreeNode* startRoot = FTree.FTreeRoot;
    for (const QFileInfo& fi : FolderEntries(folderPath)) {
        if (!fi.isDir()) {
            if (!FitsSection(fi.fileName(), section))
                continue;
            const QString path = fi.absoluteFilePath();
            switch (section) {
            case TProjectTree::SourceRoot:
                // select is off for the files of a walk, so a source already in use stays the used
                // one; only when there is none does the first added file take its place.
                AddCsourceFile(path, true, false, autoOpen);
                break;
            case TProjectTree::HexRoot:
                AddHexaFile(path, true, true, false, true);
                break;
            case TProjectTree::PluginRoot:
                AddPlugFile(path, true, false);
                break;
            case TProjectTree::ConfigRoot:
                AddConfigFile(path, true, true, false);
                break;
            default:
                AddAnyFile(path, true, false);
                break;
            }
            // Adding with Focused moves the current node; the walk keeps placing beside its start.
            FTree.FTreeItem = start;
            FTree.FTreeRoot = startRoot;
            continue;
        }
        // A sub-folder gets a tree folder only if a fitting file lies somewhere below it, so the
        // project is not filled with empty folders.
        if (fi.isSymLink() || !GetFilesInFolder(fi.filePath(), section))
            continue;
        TTreeNode* item = FTree.FTreeItem;
        if (item && item->Parent == nullptr)
            item = nullptr;
        // The tree folder that stands for folderPath: the current folder, the folder of the
        // current file, or the section's root when the current node is a top node.
        TTreeNode* holder = item ? (item->IsFolder() ? item : item->Parent) : FTree.Top(section);
        // The name is looked up first, so that adding the same disk folder again does not create a
        // second tree folder with that name. Otherwise AddFolder makes the new folder the current
        // node, and the recursive call below fills it.
        if (FTree.FindFolderItem(holder, -1, fi.fileName())) {
            FTree.FTreeItem = holder;
            FTree.FTreeRoot = FTree.Top(section);
        } else
            AddFolder(fi.fileName(), section, false);
        WalkFolder(fi.filePath(), section, autoOpen, visited);
        FTree.FTreeItem = start;
        FTree.FTreeRoot = startRoot;
    }
}

// Rebuilds the section's list in tree order and renumbers the Tags; entries that no longer have a
// node drop out. If the node with Tag 1 of three was deleted, the entries 0 and 2 become 0 and 1,
// and their nodes' Tags follow. Must run after nodes were deleted, moved or sorted and before the
// Tags are used as indexes again.
void TProjectFileLists::UpdateFile(int section) {
    TListFile* list = SectionList(section);
    if (!list)
        return;
    const TListFile old = std::move(*list);
    // A list that was moved from need not be empty, so it is cleared before it is filled again.
    list->clear();
    TProjectTree::ForEachBelow(FTree.Top(section), [&](TTreeNode* node) {
        if (node->Tag < 0 || size_t(node->Tag) >= old.size())
            return;
        TFileInPrj e = old[size_t(node->Tag)];
        // The parent's Tag is already the new one here, provided that the walk visits a folder
        // before its contents; another order would store old indexes. A node directly under the
        // section's root gets -1.
        e.Parent = node->Parent->Parent ? node->Parent->Tag : -1;
        list->push_back(e);
        node->Tag = int(list->size()) - 1;
    });
}

// Goes by the stored Exists flags and does not look at the disk, unlike DeleteInaccessibleFile.
bool TProjectFileLists::FindInaccessibleFile(const TListFile& list) {
    return std::any_of(list.begin(), list.end(),
                       [](const TFileInPrj& e) { return e.FileType != fFolder && !e.Exists; });
}

// Deletes the nodes of missing files below item and tells whether a checked one was among them.
// The list is left alone, so the Tags of the remaining nodes stay valid during the recursion; the
// caller must run UpdateFile afterwards. Folders are kept, even when they end up empty.
bool TProjectFileLists::DeleteInaccessibleFile(TTreeNode* item) {
    TListFile* list = SectionList(FTree.TopIndexOf(item));
    if (!list)
        return false;
    bool checkedGone = false;
    for (int i = 0; i < item->Count();) {
        TTreeNode* child = item->Child(i);
        if (child->HasChildren() && DeleteInaccessibleFile(child))
            checkedGone = true;
        // Missing is decided by the file itself, not by how the caption happens to look.
        const bool missing = !child->IsFolder() && child->Tag >= 0 && size_t(child->Tag) < list->size() &&
                             !QFileInfo::exists((*list)[size_t(child->Tag)].AbsPath);
        if (missing) {
            // The check mark has to be read before Delete. After it, i stays the same, because the
            // next child has moved up into this position.
            checkedGone = checkedGone || child->Checked;
            FTree.Delete(child);
            continue;
        }
        ++i;
    }
    return checkedGone;
}

QString TProjectFileLists::SectionName(int section) {
    switch (section) {
    case TProjectTree::SourceRoot:
        return QStringLiteral("Source");
    case TProjectTree::HexRoot:
        return QStringLiteral("Output HEX");
    case TProjectTree::PluginRoot:
        return QStringLiteral("Plug-ins");
    case TProjectTree::ConfigRoot:
        return QStringLiteral("TR Configuration");
    case TProjectTree::ImportRoot:
        return QStringLiteral("Important Files");
    default:
        return QString();
    }
}

bool TProjectFileLists::AskRemove(const QString& text) const {
    return InfoShow(0, mtWarning, text, cbOKCancel, 280, 0) == 1;
}

// Chooses a new used file after the old one has gone: the first file entry in list order, and for
// sources the first of type cFile. With a folder, b.c and c.c left, b.c is chosen. Relies on Tags
// matching the list, so UpdateFile must have run. Plug-ins are left out, since they have no single
// chosen file.
void TProjectFileLists::PassSelectionOn(int section) {
    TTreeNode* root = FTree.Top(section);
    TListFile* list = SectionList(section);
    const bool selects = section == TProjectTree::SourceRoot || section == TProjectTree::HexRoot ||
                         section == TProjectTree::ConfigRoot;
    if (selects && root->HasChildren()) {
        for (size_t i = 0; i < list->size(); ++i) {
            const TFileInPrj& e = (*list)[i];
            if (e.FileType == fFolder || (section == TProjectTree::SourceRoot && e.FileType != cFile))
                continue;
            if (TTreeNode* node = TProjectTree::FindTreeItemByTag(root, int(i)); node && node != root)
                SelectInSection(node);
            // The handler gets the path of the newly used source only if that file exists on disk,
            // and an empty string otherwise.
            if (section == TProjectTree::SourceRoot && OnUsedSourceRemoved)
                OnUsedSourceRemoved(QFileInfo(e.AbsPath).isFile() ? e.AbsPath : QString());
            break;
        }
    } else if (section == TProjectTree::SourceRoot) {
        FProject.CloseSourceLST();
        if (OnUsedSourceRemoved)
            OnUsedSourceRemoved(QString());
    }
}

// Removes a file or a folder from the project. Only a folder with contents asks first. All steps
// that can still refuse, the question and OnSourcesLeaving, come before the first change, so a
// refusal leaves the tree and the list as they were. After that the order is fixed: delete the
// node, renumber, pass the selection on, refresh.
bool TProjectFileLists::RemoveItem(TTreeNode* node) {
    const int section = FTree.TopIndexOf(node);
    if (!node || !node->Parent || !TProjectTree::IsSection(section))
        return false;
    bool usedGone = false;
    if (node->IsFolder()) {
        if (node->HasChildren()) {
            if (!AskRemove(QStringLiteral("'") + node->Caption +
                           QStringLiteral("' and all its contents will be deleted permanently.")))
                return false;
            usedGone = true;
        }
    } else {
        // Read now, because the node is gone by the time the selection is passed on.
        usedGone = node->Checked;
    }
    if (section == TProjectTree::SourceRoot && OnSourcesLeaving) {
        QStringList paths;
        // Collects the paths while the nodes and their Tags are still valid. It ignores folders,
        // so it can be applied both to the removed node itself and to those below it.
        const auto add = [&](TTreeNode* n) {
            if (!n->IsFolder() && n->Tag >= 0 && size_t(n->Tag) < FProject.SourceFile.size())
                paths << FProject.SourceFile[size_t(n->Tag)].AbsPath;
        };
        add(node);
        TProjectTree::ForEachBelow(node, add);
        if (!OnSourcesLeaving(paths))
            return false;
    }
    FTree.Delete(node);
    UpdateFile(section);
    if (usedGone)
        PassSelectionOn(section);
    FilesRemoved();
    return true;
}

// Empties one section, or all five when the project node is given; other nodes are refused. As the
// tree section and its list are cleared together, there are no Tags left to renumber and no file
// to pass the selection to.
bool TProjectFileLists::RemoveAll(TTreeNode* node) {
    const int top = FTree.TopIndexOf(node);
    if (top != TProjectTree::ProjectNode && !TProjectTree::IsSection(top))
        return false;
    const QString what = top == TProjectTree::ProjectNode ? QStringLiteral("All files from the project")
                                                          : QStringLiteral("All files from the ") +
                                                                SectionName(top) + QStringLiteral(" section");
    if (!AskRemove(what + QStringLiteral(" will be deleted permanently.")))
        return false;
    if ((top == TProjectTree::ProjectNode || top == TProjectTree::SourceRoot) && OnSourcesLeaving) {
        QStringList paths;
        for (const TFileInPrj& e : FProject.SourceFile)
            if (e.FileType != fFolder)
                paths << e.AbsPath;
        if (!OnSourcesLeaving(paths))
            return false;
    }
    // Depends on the section constants from SourceRoot to ImportRoot being consecutive, with a
    // file list behind each one, because the list is used without a test.
    for (int section = TProjectTree::SourceRoot; section <= TProjectTree::ImportRoot; ++section)
        if (top == TProjectTree::ProjectNode || top == section) {
            FTree.ClearSection(section);
            SectionList(section)->clear();
        }
    if (top == TProjectTree::ProjectNode || top == TProjectTree::SourceRoot) {
        FProject.CloseSourceLST();
        if (OnUsedSourceRemoved)
            OnUsedSourceRemoved(QString());
    }
    FilesRemoved();
    return true;
}

// The common end of the removals. The tree is refreshed first, which brings the Using flags in
// line with the check marks, so the handlers called after it see the final state.
void TProjectFileLists::FilesRemoved() {
    UpdateProjetTree();
    if (OnBuildActionsChanged)
        OnBuildActionsChanged();
    if (OnFilesRemoved)
        OnFilesRemoved();
    FProject.Modifi();
}

// The deletion works on the old Tags, UpdateFile renumbers them, and only then can PassSelectionOn
// find the new used file.
void TProjectFileLists::RemoveMissingInSection(int section) {
    const bool usedGone = DeleteInaccessibleFile(FTree.Top(section));
    UpdateFile(section);
    if (usedGone)
        PassSelectionOn(section);
}

bool TProjectFileLists::RemoveMissing(TTreeNode* node) {
    const int top = FTree.TopIndexOf(node);
    if (top != TProjectTree::ProjectNode && !TProjectTree::IsSection(top))
        return false;
    const QString what =
        top == TProjectTree::ProjectNode
            ? QStringLiteral("All missing files from the project")
            : QStringLiteral("All missing files from the ") + SectionName(top) + QStringLiteral(" section");
    if (!AskRemove(what + QStringLiteral(" will be deleted permanently.")))
        return false;
    // The sections are cleaned one after the other, and the refresh with its handlers runs once at
    // the end.
    for (int section = TProjectTree::SourceRoot; section <= TProjectTree::ImportRoot; ++section)
        if (top == TProjectTree::ProjectNode || top == section)
            RemoveMissingInSection(section);
    FilesRemoved();
    return true;
}

// Detects any formatted caption, not only the red one of MarkMissing: the greyed "Auto Upload"
// text matches as well.
bool TProjectFileLists::IsMarked(const TTreeNode* node) {
    return node->Caption.contains(QLatin1String("<html>"));
}

// Shows a file as missing or as found and stores the same in Exists, which the folder pictures
// depend on. The caption is built from the entry's name each time, so marking twice does not nest
// the tags, and unmarking brings back the plain name. A node without a valid entry is left
// unchanged.
void TProjectFileLists::MarkMissing(TTreeNode* node, bool missing, bool closed) {
    TListFile* list = SectionList(FTree.TopIndexOf(node));
    if (!list || node->Tag < 0 || size_t(node->Tag) >= list->size())
        return;
    TFileInPrj& e = (*list)[size_t(node->Tag)];
    if (missing) {
        node->Caption = QStringLiteral("<html><B><FONT color=\"#D20000\">") + e.Name;
        if (closed)
            node->Caption += QStringLiteral("</FONT></B>");
        node->Hint = QStringLiteral("File not found - ") + e.AbsPath;
    } else {
        node->Caption = e.Name;
        node->Hint = e.AbsPath;
    }
    e.Exists = !missing;
}

// Copies the check marks of the tree into the Using flags and gives the folders their pictures.
// The result is a set of bits for what lies below node: 1 for a used file, 2 for a missing one. A
// folder with one used file and another that is missing gets 3 and so FolderBoth; the bits are
// also passed up, so the folders above it show the same.
int TProjectFileLists::UpdateSection(TTreeNode* node, TListFile& list) {
    int bits = 0;
    for (auto& owned : node->Children) {
        TTreeNode* child = owned.get();
        if (!child->HasChildren()) {
            // A folder that has lost its contents goes back to the plain picture. The test for the
            // three folder pictures keeps the pictures of files, which have no children either,
            // from being replaced.
            if (child->Image == TreeImage::FolderUsed || child->Image == TreeImage::FolderMissing ||
                child->Image == TreeImage::FolderBoth)
                child->Image = TreeImage::Folder;
        } else {
            const int sub = UpdateSection(child, list);
            child->Image = sub == 3  ? TreeImage::FolderBoth
                           : sub & 2 ? TreeImage::FolderMissing
                           : sub & 1 ? TreeImage::FolderUsed
                                     : TreeImage::Folder;
            bits |= sub;
        }
        if (child->Tag < 0 || size_t(child->Tag) >= list.size())
            continue;
        TFileInPrj& e = list[size_t(child->Tag)];
        e.Using = child->Checked;
        if (child->Checked)
            bits |= 1;
        if (!e.Exists)
            bits |= 2;
    }
    return bits;
}

// Keeps the directory watch on the folder of the used C source while monitoring is active. It
// reads the Using flags, so it has to run after UpdateSection has refreshed them.
void TProjectFileLists::FollowMonitoredSource() {
    TAutoMonitorFile& monitor = SetupIDE.AutoMonitorFile;
    if (!DirWatch || !monitor.Active)
        return;
    const auto used = std::find_if(FProject.SourceFile.begin(), FProject.SourceFile.end(),
                                   [](const TFileInPrj& e) { return e.FileType == cFile && e.Using; });
    if (used == FProject.SourceFile.end())
        return;
    const QFileInfo file(used->AbsPath);
    if (used->Name != monitor.SourceFile)
        DirWatch->Stop();
    if (!file.isFile()) {
        monitor.SourceFile.clear();
        return;
    }
    monitor.SourceFile = used->Name;
    // A watch that already runs on the right folder is left alone. If the used source has changed,
    // the watch was stopped above and is started again, even within the same folder.
    if (DirWatch->Running() && DirWatch->Directory() == file.absolutePath())
        return;
    DirWatch->Stop();
    DirWatch->SetDirectory(file.absolutePath());
    try {
        DirWatch->Start();
    } catch (const EDirWatchError&) {
        // A folder that cannot be watched is simply not monitored.
    }
}

// Turns automatic upload off in the project itself and greys out its node. UpdateProjetTree
// enables the node again once neither RFProgrammer nor RAKT is active, but the switch stays off
// until it is set again.
void TProjectFileLists::DisableAutoUpload() {
    FProject.FAutoUpload = false;
    TTreeNode* autoUpload = FTree.Top(TProjectTree::ModuleNode)->Child(TProjectTree::AutoUploadItem);
    autoUpload->Checked = false;
    autoUpload->Enabled = false;
    autoUpload->Caption = QStringLiteral("<html><FONT color=\"#808080\">Auto Upload");
}

void TProjectFileLists::UpdateProjetTree() {
    FTree.Top(TProjectTree::ProjectNode)->Caption = FProject.FName;
    FTree.Top(TProjectTree::ProjectNode)->Hint = FProject.FFileName;
    // If either index is out of range, the node keeps its previous caption.
    if (FProject.FModuleType < SetupIDE.TypeModule.size() && FProject.FModuleOS < SetupIDE.OS.size())
        FTree.Top(TProjectTree::ModuleNode)->Child(TProjectTree::ModuleTypeItem)->Caption =
            SetupIDE.TypeModule[FProject.FModuleType].Name + QStringLiteral(" (") +
            SetupIDE.OS[FProject.FModuleOS].Text + QStringLiteral(")");
    TTreeNode* autoUpload = FTree.Top(TProjectTree::ModuleNode)->Child(TProjectTree::AutoUploadItem);
    if (FProject.RFProgrammer.Active) {
        DisableAutoUpload();
    } else if (!FProject.RAKT.Active) {
        autoUpload->Enabled = true;
        autoUpload->Caption = QStringLiteral("Auto Upload");
    }
    // Comes after DisableAutoUpload, which clears the flag, so the check mark shows the final
    // value.
    autoUpload->Checked = FProject.FAutoUpload;
    FTree.Top(TProjectTree::ModuleNode)->Child(TProjectTree::RFProgItem)->Checked =
        FProject.RFProgrammer.Active;
    // The other files are neither used nor watched: their folders keep the plain picture.
    for (int section = TProjectTree::SourceRoot; section <= TProjectTree::ConfigRoot; ++section) {
        // Has to precede FollowMonitoredSource, which looks for the used source through the flags
        // set here.
        UpdateSection(FTree.Top(section), *SectionList(section));
        // The network upload pages may take the used file of this section.
        if (OnSectionWalked)
            OnSectionWalked(section);
    }
    FollowMonitoredSource();
    const THEXMask& hex = FProject.ProgMask.HEX;
    // The HEX root is checked as soon as at least one of the three memory areas is selected for
    // programming.
    FTree.Top(TProjectTree::HexRoot)->Checked = hex.Flash || hex.EEPROM || hex.EEEPROM;
    FTree.Top(TProjectTree::PluginRoot)->Checked = FProject.ProgMask.Plugin;
    FTree.Top(TProjectTree::ConfigRoot)->Checked = FProject.ProgMask.Config;
    // The view is rebuilt from the nodes first: a removal has freed the nodes its items pointed at,
    // and the item commands read the view's current node.
    FTree.Changed();
    if (OnItemActions)
        OnItemActions();
}

// Returns -1, 0 or 1 for the order of two nodes in the given section. 0 also stands for pairs that
// cannot be compared: a node without an entry, or, by date, a folder or a file that is not on
// disk.
int TProjectFileLists::Compare(int top, TTreeSortMode mode, const TTreeNode* a, const TTreeNode* b) const {
    const TListFile* list = SectionList(top);
    if (!list)
        return 0;
    auto entry = [list](const TTreeNode* n) -> const TFileInPrj* {
        return n->Tag >= 0 && size_t(n->Tag) < list->size() ? &(*list)[size_t(n->Tag)] : nullptr;
    };
    const TFileInPrj* e1 = entry(a);
    const TFileInPrj* e2 = entry(b);
    if (!e1 || !e2)
        return 0;
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    switch (mode) {
    case TTreeSortMode::Name:
        return sign(QString::localeAwareCompare(e1->Name.toLower(), e2->Name.toLower()));
    case TTreeSortMode::Type:
        // Only the important files mix many extensions, so they are ordered by extension: "b.txt"
        // comes before "a.zip". The other sections just put folders before files.
        if (top == TProjectTree::ImportRoot) {
            auto ext = [](const QString& name) {
                const int dot = name.lastIndexOf(QLatin1Char('.'));
                return dot < 0 ? QString() : name.mid(dot).toLower();
            };
            return sign(QString::localeAwareCompare(ext(e1->Name), ext(e2->Name)));
        }
        if (a->IsFolder() != b->IsFolder())
            return a->IsFolder() ? -1 : 1;
        return 0;
    case TTreeSortMode::Modified: {
        if (e1->AbsPath.isEmpty() || e2->AbsPath.isEmpty())
            return 0;
        const QFileInfo f1(e1->AbsPath), f2(e2->AbsPath);
        if (!f1.exists() || !f2.exists())
            return 0;
        const QDateTime t1 = f1.lastModified(), t2 = f2.lastModified();
        // The file changed earlier gets -1 and so ranks before the newer one.
        return t1 < t2 ? -1 : t2 < t1 ? 1 : 0;
    }
    }
    return 0;
}

// Sorts a single level: the contents of the selected folder, or of the folder that holds the
// selected file. Sub-folders move as a whole and keep their inner order. UpdateFile then puts the
// list into the new order.
void TProjectFileLists::SortCommand(TTreeNode* selected, TTreeSortMode mode) {
    if (!selected)
        return;
    FTreeSortMode = mode;
    TTreeNode* root = TProjectTree::GetTreeItemRoot(selected);
    FTree.FTreeRoot = root;
    TTreeNode* parent = selected->IsFolder() || !selected->Parent ? selected : selected->Parent;
    const int top = FTree.TopIndexOf(root);
    FTree.SortChildren(parent,
                       [&](const TTreeNode* a, const TTreeNode* b) { return Compare(top, mode, a, b); });
    if (TProjectTree::IsSection(top))
        UpdateFile(top);
    FProject.Modifi();
    FTree.Changed();
}

// A node may be dropped only within the section it was dragged from, since each section has its
// own list and Tags count within that list.
bool TProjectFileLists::DragOver(const TTreeNode* target, int dragSection) const {
    return target && FTree.TopIndexOf(target) == dragSection && TProjectTree::IsSection(dragSection);
}

// Moves a node within its section. Text comes back only when the target folder already has a
// folder of that name; an empty result means either that the move was done or that the drop was
// ignored.
QString TProjectFileLists::Drop(TTreeNode* target, TTreeNode* dragged) {
    if (!target || !dragged || target == dragged)
        return QString();
    const int section = FTree.TopIndexOf(dragged);
    if (FTree.TopIndexOf(target) != section || !TProjectTree::IsSection(section))
        return QString();
    bool moved;
    // A file as target means a place next to it in its own folder. A folder or a section's root
    // takes the dragged node in as its content.
    if (!target->IsFolder() && target->Parent)
        moved = FTree.Move(dragged, target->Parent, target);
    else {
        if (FTree.FolderNameExists(target, FTree.AbsoluteIndex(dragged), dragged->Caption))
            return QStringLiteral("Cannot move the folder '") + dragged->Caption +
                   QStringLiteral(
                       "'.\rA folder with the same name already exists in the destination folder.");
        moved = FTree.Move(dragged, target, nullptr);
    }
    if (!moved)
        return QString();
    // The list takes on the new order and parent indexes first. The tree refresh after it
    // recalculates the folder pictures, because the used or missing file may now lie in another
    // folder.
    UpdateFile(section);
    FProject.Modifi();
    UpdateProjetTree();
    return QString();
}

// Takes the edited caption over as the name in the project. The stored path does not change, so
// neither the file on disk nor the link to it is affected.
void TProjectFileLists::EndEdit(TTreeNode* node) {
    TListFile* list = SectionList(FTree.TopIndexOf(node));
    if (list && node->Tag >= 0 && size_t(node->Tag) < list->size())
        (*list)[size_t(node->Tag)].Name = node->Caption;
    FTree.Changed();
}

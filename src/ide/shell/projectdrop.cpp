/*
 * Sorts dropped files and folders into the project tree. Files go to the adder for their
 * extension; a folder goes into the section it was dropped on or, without one, into each of four
 * sections it has files for. Before an add, PlaceAt sets the tree's insertion point, which the
 * adders rely on. Whether sources open in the editor is settled at most once per drop, and the
 * tree is refreshed once at the end.
 */
#include "ide/shell/projectdrop.h"

#include "project/projectfilelists.h"
#include "project/projecttree.h"

#include <QFileInfo>

namespace {

// Only the part after the last dot counts, so "a.b.c" gives ".C". A name without a suffix gives an
// empty text and ends up with AddAnyFile.
QString UpperSuffix(const QFileInfo& fi) {
    const QString suffix = fi.suffix();
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}

// Fewer than two C sources among the dropped items (stops counting at the second).
bool AtMostOneSource(const QStringList& paths) {
    int count = 0;
    for (const QString& p : paths) {
        const QFileInfo fi(p);
        if (fi.isDir()) {
            if (TProjectFileLists::GetCountFilesInFolder(fi.absoluteFilePath(), count))
                return false;
        } else if (UpperSuffix(fi) == QLatin1String(".C")) {
            ++count;
        }
        if (count > 1)
            return false;
    }
    return true;
}

// Where new entries go: beside or into the given node.
void PlaceAt(TProjectTree& tree, TTreeNode* node) {
    tree.FTreeItem = node;
    tree.FTreeRoot = node ? TProjectTree::GetTreeItemRoot(node) : nullptr;
}

} // namespace

void DropFilesOnProject(TProjectFileLists& lists, TProjectTree& tree, const TProjectDrop& drop) {
    const bool several = drop.Paths.size() >= 2;
    bool openAnswer = drop.AutoOpenEditor;
    bool asked = false;
    // With fewer than two sources there is nothing to ask: they open at once. Otherwise the first
    // call of ask puts the question and its answer holds for the rest of the drop; a missing
    // AskOpen counts as no.
    if (drop.AutoOpenEditor && AtMostOneSource(drop.Paths)) {
        asked = true;
        openAnswer = true;
    }
    const auto ask = [&] {
        if (drop.AutoOpenEditor && !asked) {
            openAnswer = drop.AskOpen && drop.AskOpen();
            asked = true;
        }
    };
    const int targetSection = drop.Target ? tree.TopIndexOf(drop.Target) : -1;

    // The destructor does the refresh, so it runs after the last add and also when an exception
    // ends the loop early.
    struct TRefresh {
        TProjectFileLists& Lists;
        ~TRefresh() { Lists.UpdateProjetTree(); }
    } refresh{lists};

    for (const QString& path : drop.Paths) {
        const QFileInfo fi(path);
        const QString abs = fi.absoluteFilePath();
        if (!fi.isDir()) {
            ask();
            // Set again for each file, because a folder earlier in the same drop may have moved
            // the insertion point to a section root.
            PlaceAt(tree, drop.Target);
            const QString ext = UpperSuffix(fi);
            if (ext == QLatin1String(".C"))
                lists.AddCsourceFile(abs, several, drop.AutoOpenEditor, openAnswer);
            else if (ext == QLatin1String(".HEX"))
                lists.AddHexaFile(abs, several, true, false, false);
            else if (ext == QLatin1String(".ORVA"))
                lists.AddPlugFile(abs, several, false);
            else if (ext == QLatin1String(".XML") || ext == QLatin1String(".XMLZIP"))
                lists.AddConfigFile(abs, true, several, false);
            else
                lists.AddAnyFile(abs, several, false);
            continue;
        }
        const QString name = fi.fileName();
        // Without a target the section is -1, which must not count as a section, since the target
        // is dereferenced below.
        if (TProjectTree::IsSection(targetSection)) {
            TTreeNode* t = drop.Target;
            const bool taken = (t->IsFolder() && tree.FolderNameExists(t, -1, name)) ||
                               (!t->IsFolder() && tree.FolderNameExists(t->Parent, -1, name)) ||
                               tree.FolderNameExists(t, -1, name);
            if (taken) {
                if (drop.ShowTaken)
                    drop.ShowTaken(QStringLiteral("A folder with the name '") + name +
                                   QStringLiteral("' already exists."));
                continue;
            }
            // Checked before AddFolder, so that a folder with no files for this section leaves no
            // empty entry in the tree.
            if (!TProjectFileLists::GetFilesInFolder(abs, targetSection))
                continue;
            PlaceAt(tree, t);
            lists.AddFolder(name, targetSection, false);
            if (targetSection == TProjectTree::SourceRoot)
                ask();
            lists.AddFolderFiles(abs, targetSection, openAnswer);
            continue;
        }
        // One folder can land in several sections: with C sources and HEX files in it, it appears
        // under both roots, each time with that section's files.
        for (int section : {int(TProjectTree::SourceRoot), int(TProjectTree::HexRoot),
                            int(TProjectTree::PluginRoot), int(TProjectTree::ConfigRoot)}) {
            if (!TProjectFileLists::GetFilesInFolder(abs, section))
                continue;
            TTreeNode* folder = tree.Top(section);
            // When the section already has a folder of this name, AddFolder is skipped and no
            // second one is made.
            if (tree.FindFolderItem(folder, -1, name)) {
                PlaceAt(tree, folder);
            } else {
                PlaceAt(tree, tree.Top(section));
                lists.AddFolder(name, section, false);
            }
            if (section == TProjectTree::SourceRoot)
                ask();
            lists.AddFolderFiles(abs, section, openAnswer);
        }
    }
}

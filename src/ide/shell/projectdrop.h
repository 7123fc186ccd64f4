#pragma once

#include <QStringList>

#include <functional>

class TProjectFileLists;
class TProjectTree;
struct TTreeNode;

// Files and folders dropped onto the project tree from the desktop.
struct TProjectDrop {
    QStringList Paths;           // in the order they were dropped
    TTreeNode* Target = nullptr; // the node under the drop point, nullptr for empty tree space
    bool AutoOpenEditor = false; // the setting: added C sources are selected and may be opened
    // Asks whether the dropped C sources are to be opened in the editor (true for Yes).
    std::function<bool()> AskOpen;
    // Shows that a dropped folder's name is taken where it was dropped.
    std::function<void(const QString& text)> ShowTaken;
};

// Adds each dropped item to the project: a file to the list its extension belongs to, a folder
// dropped on a section as a folder of that section with its fitting files, a folder dropped
// anywhere else as a folder of each of the C, HEX, plug-in and configuration sections it holds
// files for. The question whether to open C sources is asked at most once, and not at all when at
// most one C source is dropped (it is then opened). The tree's captions and marks are refreshed at
// the end, also when an item failed.
void DropFilesOnProject(TProjectFileLists& lists, TProjectTree& tree, const TProjectDrop& drop);

#pragma once

#include <QStringList>

class TProjectTreePane;
struct TTreeNode;

// Files and folders dropped onto the Project window from the desktop: added to the project with the
// hourglass shown and the tree's drawing held until the end.
void DropOnProjectTree(TProjectTreePane& pane, const QStringList& paths, TTreeNode* target);

#pragma once

#include "network/mapinteraction.h"

#include <functional>

class QAction;
class QMenu;

// Fills the node context menu: a header line (none for the map's empty space), then the items, each
// the window's action of that name with the item's enabled state. Actions the window lacks are left
// out; separators never stand first, last or twice.
void FillNodeMenu(QMenu& menu, const TNodeMenuContext& context,
                  const std::function<QAction*(const QString& name)>& action);

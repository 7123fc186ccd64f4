#include "network/ui/nodemenu.h"

#include <QAction>
#include <QMenu>

void FillNodeMenu(QMenu& menu, const TNodeMenuContext& context,
                  const std::function<QAction*(const QString& name)>& action) {
    menu.clear();
    if (!(context.Map && context.Address < 0)) {
        QAction* header = menu.addAction(NodeMenuHeader(context.Address));
        header->setEnabled(false);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        menu.addSeparator();
    }
    bool pendingSeparator = false;
    for (const TNodeMenuItem& item : NodeMenuItems(context)) {
        if (item.Action.isEmpty()) {
            pendingSeparator = true;
            continue;
        }
        QAction* a = action ? action(item.Action) : nullptr;
        if (!a)
            continue;
        if (pendingSeparator && !menu.actions().isEmpty() && !menu.actions().last()->isSeparator())
            menu.addSeparator();
        pendingSeparator = false;
        a->setEnabled(item.Enabled);
        menu.addAction(a);
    }
}

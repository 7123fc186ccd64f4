/*
 * Rebuilds a popup from the list NodeMenuItems gives for the context. Each entry's name is looked
 * up through the caller's callback, and the action found is added itself, not a copy, so the
 * enabled state set here holds wherever else that action is shown.
 */
#include "network/ui/nodemenu.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

void FillNodeMenu(QMenu& menu, const TNodeMenuContext& context,
                  const std::function<QAction*(const QString& name)>& action) {
    // Also deletes the header of the previous fill, which the menu owns.
    menu.clear();
    if (!(context.Map && context.Address < 0)) {
        // The header is a band of its own colour, as the headers of the other popups are.
        auto* label = new QLabel(NodeMenuHeader(context.Address));
        label->setObjectName(QStringLiteral("PopupHeader"));
        label->setStyleSheet(
            QStringLiteral("background:#E9ECEE;color:black;font-weight:bold;padding:0 0 0 45px;"));
        label->setMinimumSize(200, 22);
        auto* header = new QWidgetAction(&menu);
        header->setDefaultWidget(label);
        header->setText(label->text());
        header->setEnabled(false);
        menu.addAction(header);
        menu.addSeparator();
    }
    // A separator is only owed until an action really follows. With separator, missing action,
    // separator, present action, one line is drawn; a trailing one is never added.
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

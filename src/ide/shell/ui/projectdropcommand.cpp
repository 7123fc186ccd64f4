/*
 * Runs a file drop on the project tree: a scope guard holds the cursor and painting while
 * DropFilesOnProject works with the paths, the target node and two message callbacks.
 */
#include "ide/shell/ui/projectdropcommand.h"

#include "common/messagesink.h"
#include "ide/shell/projectdrop.h"
#include "ide/shell/ui/projecttreepane.h"
#include "state/setupide.h"

#include <QApplication>

void DropOnProjectTree(TProjectTreePane& pane, const QStringList& paths, TTreeNode* target) {
    struct THold {
        TProjectTreePane& Pane;
        THold(TProjectTreePane& pane) : Pane(pane) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            Pane.setUpdatesEnabled(false);
        }
        ~THold() {
            // Runs on every way out of the function, exceptions included. The redraw comes while
            // painting is still off; switching updates on then repaints the finished tree.
            Pane.Redraw();
            Pane.setUpdatesEnabled(true);
            QApplication::restoreOverrideCursor();
        }
    } hold(pane);
    TProjectDrop drop;
    drop.Paths = paths;
    drop.Target = target;
    drop.AutoOpenEditor = SetupIDE.AutoOpenEditor;
    drop.AskOpen = [] {
        return InfoShow(0, mtConfirmation, QStringLiteral("Do you want to open source files in editor?"),
                        cbYesNo, 360, 1) == 1;
    };
    drop.ShowTaken = [](const QString& text) { InfoShow(0, mtInformation, text, cbOK, 350, 3); };
    DropFilesOnProject(pane.Lists, pane.Model, drop);
}

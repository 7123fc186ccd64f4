#include "ide/shell/projectfilecommands.h"

#include "common/messagesink.h"
#include "project/desktoplayouts.h"
#include "state/project.h"

#include <QFileInfo>

bool TSaveProjectAs::Run(const QString& chosenFile, const QStringList& layoutNames) {
    TProject* p = CurrentProject;
    if (!p || chosenFile.isEmpty())
        return false;
    const QFileInfo chosen(chosenFile);
    const QString newName =
        chosen.absolutePath() + QLatin1Char('/') + chosen.completeBaseName() + QStringLiteral(".orvaprj");
    const QString oldName = p->FFileName;
    if (!p->SaveFilePrj(newName, false, false))
        return false;
    // The first four desktops are the built-in ones; the user's own go with the project.
    for (qsizetype i = 4; i < layoutNames.size(); ++i) {
        TDesktopLayouts::SaveLayoutTo(oldName, newName, layoutNames[i]);
        TDesktopLayouts::SaveToolBarTo(oldName, newName, layoutNames[i]);
    }
    if (!p->CloseProject(true, cbCancelNoYes))
        return false;
    return Reopen && Reopen(newName);
}

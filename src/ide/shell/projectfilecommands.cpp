#include "ide/shell/projectfilecommands.h"

#include "common/messagesink.h"
#include "project/desktoplayouts.h"
#include "state/project.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

bool TSaveProjectAs::Run(const QString& chosenFile, const QStringList& layoutNames) {
    TProject* p = CurrentProject;
    if (!p || chosenFile.isEmpty())
        return false;
    const QFileInfo chosen(chosenFile);
    const QString newName =
        chosen.absolutePath() + QLatin1Char('/') + chosen.completeBaseName() + QStringLiteral(".orvaprj");
    const QString oldName = p->FFileName;
    // The source's edits are settled before anything is written: a Cancel there leaves no copy
    // behind and the project as it was.
    if (p->OnCloseEditFiles && !p->OnCloseEditFiles(cbCancelNoYes))
        return false;
    // Saved onto its own file, the project's desktops would be erased before they are copied: they
    // are copied from a snapshot of the file as it was.
    QTemporaryDir snapshotDir;
    QString layoutSource = oldName;
    if (layoutNames.size() > 4 && QFileInfo(newName) == QFileInfo(oldName)) {
        layoutSource = snapshotDir.filePath(QStringLiteral("project.orvaprj"));
        if (!snapshotDir.isValid() || !QFile::copy(oldName, layoutSource))
            layoutSource = oldName;
    }
    if (!p->SaveFilePrj(newName, false, false))
        return false;
    // The first four desktops are the built-in ones; the user's own go with the project.
    for (qsizetype i = 4; i < layoutNames.size(); ++i) {
        TDesktopLayouts::SaveLayoutTo(layoutSource, newName, layoutNames[i]);
        TDesktopLayouts::SaveToolBarTo(layoutSource, newName, layoutNames[i]);
    }
    // The source question was answered above; closing does not ask it again.
    auto editFiles = std::exchange(p->OnCloseEditFiles, nullptr);
    const bool closed = p->CloseProject(true, cbCancelNoYes);
    p->OnCloseEditFiles = std::move(editFiles);
    if (!closed)
        return false;
    return Reopen && Reopen(newName);
}

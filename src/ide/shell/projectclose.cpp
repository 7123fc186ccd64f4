/*
 * Empties the current project in place: the object and CurrentProject stay, while its names,
 * folders, file lists and flags are reset. A named project first passes the save question and then
 * goes into the settings and the recent list. Both returns of false come before that, so a refused
 * close clears nothing.
 */
#include "ide/shell/projectclose.h"

#include "logs/htmltext.h"
#include "logs/outputlogs.h"
#include "project/setupidefile.h"
#include "state/project.h"
#include "state/setupide.h"

bool CloseCurrentProject(TButtonType buttons) {
    TProject* p = CurrentProject;
    if (!p)
        return true;
    if (!p->FName.isEmpty()) {
        if (p->FModifi) {
            const int answer =
                InfoShow(1, mtConfirmation, QStringLiteral("Save changes you made to the project file?"),
                         buttons, 460, 1, QStringLiteral("ORVA IDE Project File"));
            // 2 stops the close, 1 saves first, and other answers drop the changes.
            if (answer == 2)
                return false;
            // A save that failed keeps the project open, so that the changes are not lost.
            if (answer == 1 && !p->SaveFilePrj(p->FFileName, true, false))
                return false;
        }
        SetupIDE.AutoMonitorFile.SourceFile.clear();
        // The steps from here use FFileName, so they must run before it is cleared below.
        SetupIDE.ProjectRecentFile = p->FFileName;
        AddLog(QStringLiteral("Project closed: <B>") + TextToHTML(p->FFileName) + QStringLiteral("</B>"));
        p->SaveUseLayout();
        TSetupIDEFile::AddProjectRecent(p->FFileName);
        p->FBackupDir.clear();
    } else {
        SetupIDE.ProjectRecentFile.clear();
    }
    p->FCheckMode = false;
    p->FModifi = false;
    p->FName.clear();
    p->FFileName.clear();
    for (QString* dir :
         {&p->FProjectDir, &p->FLogDir, &p->FCnfgDir, &p->FCnfgExportDir, &p->FCnfgGWDir, &p->FMacroDir,
          &p->FExportDir, &p->FImportDir, &p->FMapDir, &p->FFirmwareDir, &p->FArchiveDir})
        dir->clear();
    for (PListFile list : p->Lists())
        list->clear();
    p->Terminal.AutoRepeat = false;
    return true;
}

// TProject's operations on the open project: keeping the breakpoints across a build, cleaning a
// build target, adding a built HEX image and closing the project. The project's tree and file
// lists are made and freed here, beside the code that keeps them.

#include "common/htmltext.h"
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "platform/shellhelpers.h"
#include "project/dirwatch.h"
#include "project/projectfile.h"
#include "project/projectfilelists.h"
#include "project/projecttree.h"
#include "project/setupidefile.h"
#include "project/visualstudio.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

TProject::TProject()
    : Tree(std::make_unique<TProjectTree>()), Files(std::make_unique<TProjectFileLists>(*this, *Tree)) {}
TProject::~TProject() = default;

void TProject::BackupBreakpoints() {
    BackBreakpoints.Breakpoints.clear();
    for (auto it = Breakpoints.cbegin(); it != Breakpoints.cend(); ++it) {
        TBackBreakpoint b;
        b.ID = it->ID;
        b.Name = it->Name;
        b.AutoSkip = it->AutoSkip;
        b.ReadData = it->ReadData;
        b.HitCountMode = it->HitCountMode;
        b.HitCount = it->HitCount;
        b.Enable = it->Enable;
        BackBreakpoints.Breakpoints.insert(it.key(), b);
    }
}

bool TProject::CleanTarget(const TFileInPrj& SourceFile, bool ClearFile) {
    if (ClearFile) {
        // Outputs outside the project's folder are deleted only when the user agrees.
        const QFileInfo source(SourceFile.AbsPath);
        if (!FFileName.isEmpty()) {
            const QString projectDir = QFileInfo(FFileName).absoluteDir().canonicalPath();
            const QString sourceDir = source.absoluteDir().canonicalPath();
            const bool inside =
                !projectDir.isEmpty() && !sourceDir.isEmpty() &&
                (sourceDir == projectDir || sourceDir.startsWith(projectDir + QLatin1Char('/')));
            if (!inside && !sourceDir.isEmpty() &&
                InfoShow(0, mtConfirmation,
                         QStringLiteral("The build outputs of ") + SourceFile.Name +
                             QStringLiteral(" lie outside the project folder:\r") + sourceDir +
                             QStringLiteral("\rDelete them?"),
                         cbYesNo, 400, 1, QStringLiteral("ORVA IDE Project")) != mrBoxFirst)
                return false;
        }
        for (const char* ext : {".occ", ".fcs", ".var", ".asm", ".err", ".hex", ".lst"}) {
            const QString path = WithExtension(SourceFile.AbsPath, QString::fromLatin1(ext));
            // A file the project lists as a source of its own (a hand-written .asm, say) is never an
            // output to delete.
            bool listed = path == SourceFile.AbsPath;
            for (const TListFile* list : {&this->SourceFile, &PluginFile, &ConfigFile, &ImportFile})
                for (const TFileInPrj& e : *list)
                    listed = listed || e.AbsPath == path;
            QFile file(path);
            if (listed || !file.exists())
                continue;
            // A read-only output goes as well; what cannot go stays, silently.
            file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
            file.remove();
        }
        Log(QStringLiteral("Target cleaned: <B>") +
            TextToHTML(WithExtension(SourceFile.Name, QStringLiteral(".*"))) + QStringLiteral("</B>"));
        return true;
    }
    const QString hexPath = WithExtension(SourceFile.AbsPath, QStringLiteral(".hex"));
    for (size_t i = 0; i < HexaFile.size(); ++i) {
        TFileInPrj& entry = HexaFile[i];
        if (entry.FileType == fFolder || entry.AbsPath != hexPath)
            continue;
        TTreeNode* root = Tree->Top(TProjectTree::HexRoot);
        if (TTreeNode* node = TProjectTree::FindTreeItemByTag(root, int(i)); node && node != root) {
            Files->MarkMissing(node, true, true);
        }
        entry.Exists = false;
        Files->UpdateProjetTree();
        return true;
    }
    return false;
}

bool TProject::AddHexaFile(const QString& FileName, bool NameInfo, bool MessageView, bool Select,
                           bool Focused) {
    const bool added = Files->AddHexaFile(FileName, NameInfo, MessageView, Select, Focused);
    UpdateSelectFile();
    return added;
}

bool TProject::CloseProject(bool Open, TButtonType Button) {
    // A source's edits are the user's work too: they are settled before anything closes.
    if (OnCloseEditFiles && !OnCloseEditFiles(Button))
        return false;
    const bool wasOpen = !FName.isEmpty();
    if (wasOpen) {
        if (Files->OnProjectClosing)
            Files->OnProjectClosing();
        if (FModifi) {
            const int answer =
                InfoShow(1, mtConfirmation, QStringLiteral("Save changes you made to the project file?"),
                         Button, 460, 1, QStringLiteral("ORVA IDE Project File"));
            if (answer == mrBoxCancel)
                return false;
            // A save that failed keeps the project open, so that the changes are not lost.
            if (answer == mrBoxFirst && !SaveFilePrj(FFileName, true, false))
                return false;
        }
        if (Files->DirWatch)
            Files->DirWatch->Stop();
        SetupIDE.AutoMonitorFile.SourceFile.clear();
        SetupIDE.ProjectRecentFile = FFileName;
        Log(QStringLiteral("Project closed: <B>") + TextToHTML(FFileName) + QStringLiteral("</B>"));
        SaveUseLayout();
        TSetupIDEFile::AddProjectRecent(FFileName);
        FBackupDir.clear();
    } else {
        SetupIDE.ProjectRecentFile.clear();
    }
    FCheckMode = false;
    FModifi = false;
    FName.clear();
    FFileName.clear();
    for (QString* dir : {&FProjectDir, &FLogDir, &FCnfgDir, &FCnfgExportDir, &FCnfgGWDir, &FMacroDir,
                         &FExportDir, &FImportDir, &FMapDir, &FFirmwareDir, &FArchiveDir})
        dir->clear();
    for (PListFile list : Lists())
        list->clear();
    Tree->FTreeItem = nullptr;
    Tree->FTreeRoot = nullptr;
    for (int section = TProjectTree::SourceRoot; section <= TProjectTree::ImportRoot; ++section)
        Tree->ClearSection(section);
    Tree->Changed();
    Terminal.AutoRepeat = false;
    if (OnClosed)
        OnClosed(Open);
    if (FRFProgramingStatus && FViewInfoDisConnectRFProg) {
        Log(QStringLiteral("<FONT color=\"#D20000\">RF Programmer disconnected</FONT>"));
        FViewInfoDisConnectRFProg = false;
    }
    if (FRAKTStatus && FViewInfoDisConnectRAKT) {
        Log(QStringLiteral("<FONT color=\"#D20000\">RAKT disconnected</FONT>"));
        FViewInfoDisConnectRAKT = false;
        FViewInfoConnectRAKT = true;
    }
    return true;
}

void TProject::CloseSourceLST() {
    if (OnCloseSourceLST)
        OnCloseSourceLST();
}

void TProject::OpenSource(const TFileInPrj& SourceFile, int Line, uint8_t Cursor, uint8_t Mode, bool Show,
                          bool Focus) {
    const uint8_t editor = Mode == 1 ? 1 : SetupIDE.Editor;
    const QFileInfo file(SourceFile.AbsPath);
    switch (editor) {
    case 1:
        if (OnOpenInEditor)
            OnOpenInEditor(SourceFile, Line, Cursor, Show, Focus);
        return;
    case 3:
        if (!SetupIDE.ExternalEditor.isEmpty()) {
            // The editor is started as a program with its arguments, never through a shell.
            const QStringList args =
                SetupIDE.ExternalEditor.toUpper().contains(QLatin1String("NOTEPAD++"))
                    ? QStringList{QStringLiteral("-n") + QString::number(Line), SourceFile.Name}
                    : QStringList{SourceFile.Name};
            if (!QProcess::startDetached(SetupIDE.ExternalEditor, args, file.absolutePath())) {
                Log(QStringLiteral("<FONT color=\"#D20000\">Incorrect path to external editor"));
                InfoShow(0, mtWarning, QStringLiteral("Incorrect path to external editor."), cbOK, 330, 0);
            }
            return;
        }
        [[fallthrough]];
    case 2:
        // The system's own text editor is the desktop's handler of the file.
        ShellOpen(file.absoluteFilePath());
        return;
    case 4: {
        // Reaching the editor takes a moment; the wait cursor goes with the client on every way out.
        const TWaitCursor wait;
        TVisualStudio client(SetupIDE.ExternalEditor);
        client.FOnError = [](const QString& text) {
            InfoShow(0, mtError, text, cbClose, 380, 2, QStringLiteral("Remote Procedure Call (RPC) Error"));
        };
        if (client.Connect(SetupIDE.ExternalEditorVS))
            client.OpenFile(SourceFile.AbsPath, Line);
        return;
    }
    default:
        return;
    }
}

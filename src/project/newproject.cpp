/*
 * Builds a new project in an existing project object: it checks the name, overwrites the settings
 * with defaults, writes the file, merges in the user's desktop list, writes again and loads the
 * result. SetDefaults takes compiler settings and the OS choice from the shared SetupIDE, so these
 * must be loaded before it runs. Create drives the sequence, and its success is that of the final
 * load, so the object ends up holding what the file gives back.
 */
#include "project/newproject.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "project/defaultviews.h"
#include "project/desktoplayouts.h"
#include "project/macrosets.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QDir>

// Refuses both kinds of slash on every platform. The name is trimmed for the blank test alone: "
// " is refused, but " a" is accepted and keeps its space.
bool TNewProject::ValidName(const QString& name) {
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString TNewProject::ProjectFilePath(const QString& folder, const QString& name) {
    if (!ValidName(name))
        return {};
    return QDir(folder).filePath(name + QStringLiteral(".orvaprj"));
}

void TNewProject::SetDefaults(TProject& p, const QString& name, const QString& folder) {
    p.FName = name;
    for (QString* dir :
         {&p.FProjectDir, &p.FMacroDir, &p.FLogDir, &p.FCnfgDir, &p.FCnfgExportDir, &p.FExportDir,
          &p.FImportDir, &p.FMapDir, &p.FFirmwareDir, &p.FBackupDir, &p.FCnfgGWDir, &p.FArchiveDir})
        *dir = folder;

    p.FEditLayout = 1;
    p.FDebugLayout = 2;
    p.FLastEditLayout = 1;
    p.FLastDebugLayout = 2;
    p.FEditTypeLayout = 0;
    p.FDebugTypeLayout = 0;

    p.FModuleType = 8;
    // Selects the last OS in the list: three entries give 2. Without the test an empty list would
    // give -1, which wraps to 65535 in 16 bits.
    p.FModuleOS = SetupIDE.OS.isEmpty() ? 0 : uint16_t(SetupIDE.OS.size() - 1);
    p.Description.clear();

    TTerminal& t = p.Terminal;
    t.UseNumbers = t.CR = t.LF = false;
    t.TerminalTimeAutoRepeat = t.SPITestTimeAutoRepeat = t.KROTestTimeAutoRepeat = 10;
    t.MacroDirectly = t.AutoReply = t.TerminalColapsMacro = t.SPIColapsMacro = t.KROColapsMacro =
        t.TerminalColapsReply = false;

    p.ProgMask.HEX = {true, true, true};
    p.ProgMask.Plugin = p.ProgMask.Config = false;
    p.EraseMask.Flash = true;
    p.EraseMask.FlashLic = false;
    p.EraseMask.EEPROM = true;
    p.EraseMask.EEEPROM = false;
    p.EraseMask.AppInf = true;
    p.FEraseBefor = false;
    p.FEraseBeforMask = TEraseMask{};

    p.FCompilerOptions = SetupIDE.CompilerOptions;
    p.FCompiler = SetupIDE.Compiler;
    p.FShowBuildWindow = SetupIDE.ShowBuildWindow;
    p.FAutoSkipOutBreak = p.FAutoSkipBreak = p.FAutoSkipAlert = false;
    p.FFLASHVerification = p.FEEPROMVerification = p.FEEEPROMVerification = true;

    TRFProgrammer& rf = p.RFProgrammer;
    rf.Active = false;
    rf.Band = 0;
    rf.ChannelA = 52;
    rf.ChannelB = 2;
    rf.Power = 7;
    rf.RepeatCount = 1;
    rf.DualChannel = true;
    rf.SystemPacket = false;
    rf.LPMode = false;

    p.RAKT.KSM.Sensitivity = 0;
    p.RAKT.KSM.Power = 7;
    p.RAKT.KSM.Channel = 0;
    TRFScanner& sc = p.RAKT.RFScanner;
    sc.ViewTypeValue = 0;
    sc.RFChannelMin = 0;
    sc.RFChannelMax = 67;
    sc.OffsetRSSI = 0;
    sc.ViewMax = true;
    sc.ViewMin = false;
    sc.ViewAbsMax = false;
    sc.ViewGrid = true;
    sc.Filter = false;
    sc.FilterValue = 50;
    sc.FilterSublimitShow = false;
    sc.SoundOverflow = false;
    sc.ColorMax = {0xC5B07C, 60};
    sc.ColorMin = {0xBE9E37, 30};
    sc.ColorValue = {0x957400, 0};
    sc.ColorFilter = {0x00C462, 0};
    sc.ColorSelect.Color = 0xB5ECFF;

    p.FAutoUpload = false;
    p.FClearDebugReset = p.FClearDebugUpload = true;
    p.FPreBuild = p.FPosBuild = false;
    p.FCommandPreBuild.clear();
    p.FCommandPosBuild.clear();
    p.FCommandPreUpload.clear();
    p.FBuildAllowUpload = false;
    p.FKRO = false;

    p.Histories = TProjectHistories{};
    // The history starts with the compiler chosen above, in place of the previous project's
    // entries.
    p.Histories.CompilerH = QStringList{SetupIDE.Compiler};

    TViewDataTerm& v = p.ViewDataTerm;
    v.SeparatorH = v.SeparatorV = v.ViewData = true;
    v.UseNumbers = false;
    v.LastRecord = true;
    t.EditDataSPI = t.EditNAdrKRO = t.EditPNumKRO = t.EditPCmdKRO = t.EditHWProfileKRO = t.EditDataKRO = vHEX;
    t.Inspector.ViewMode = true;
    t.Inspector.ViewKRO = false;
    t.Inspector.ViewKROData = true;
    t.Inspector.ViewKROMap = false;
    t.Inspector.ViewData = true;
    for (const int mode : {int(mSPItest), int(mKROTest), int(mTerminal)})
        SetDefaultTermColumns(v, mode);
    t.Mode = mTerminal;

    // The tree's settings node opens, whatever the project before left it as.
    p.SettingsExpand = true;
    p.RAKT.ExpandTreeDevInfo = {true, true, true, true, true, true, true};

    // Runs before the hook, so OnDefaults finds the macro sets already reset and may change them.
    InitMacroSets(p);
    // The hook may be unset, and calling an empty std::function throws.
    if (OnDefaults)
        OnDefaults(p);
    ResetDebugViewSettings(p.DebugView);
    // Taken straight after the reset, so the text lines and DebugView describe the same settings.
    // Both steps follow the hook and replace what it may have put there.
    p.DebugViewLines = SaveDebugViewSettings(p.DebugView);
    ResetWatchViews(p);
}

// A bad name returns before the project is touched. After a failed first write the defaults and
// the file path stay in the object; the cleared name is what marks it as having no project.
bool TNewProject::Create(TProject& project, const QString& name, const QString& folder,
                         QStringList& layoutNames) {
    const QString path = ProjectFilePath(folder, name);
    if (path.isEmpty())
        return false;
    SetDefaults(project, name, folder);
    project.FFileName = path;
    LogToOutput(QStringLiteral("New project created: <B>") + TextToHTML(path) + QStringLiteral("</B>"));
    if (!project.SaveFilePrj(path, false, false)) {
        project.FName.clear();
        return false;
    }
    // The main window's desktop list always holds "<none>" at least.
    if (project.LayoutItems.isEmpty())
        project.LayoutItems = QStringList{TDesktopLayouts::None};
    // Passed in filled with the project's list; the project takes the list back when the call
    // reports success.
    layoutNames = project.LayoutItems;
    if (TDesktopLayouts::LoadUserLayoutToProject(path, layoutNames))
        project.LayoutItems = layoutNames;
    // The list starts with "<none>" even when the settings' list lacks it, so that the positions
    // the project keeps (its edit and debug desktops) name the desktops they mean.
    if (project.LayoutItems.value(0) != TDesktopLayouts::None)
        project.LayoutItems.prepend(TDesktopLayouts::None);
    // Copied again because the prepend may have shifted the positions, and the caller's list must
    // match the project's.
    layoutNames = project.LayoutItems;
    project.FCheckMode = true;
    // The desktop list may have changed since the first write. Without this second write the load
    // below would bring back the earlier one.
    project.SaveFilePrj(path, true, false);
    return project.LoadFilePrj(path);
}

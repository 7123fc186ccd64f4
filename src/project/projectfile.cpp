#include "project/projectfile.h"

#include "common/hwdefinition.h"
#include "common/meminifile.h"
#include "common/messagesink.h"
#include "project/project.h"
#include "project/projectvalues.h"
#include "project/setupide.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kLastModuleType = 12;
constexpr int kLastOSRow = 12;

const QString kTitle = QStringLiteral("ORVA IDE Project File");
const char* const kErrVersionUp = "File ver. up";
const char* const kErrVersion = "File ver. error";
const char* const kErrConvert = "Convert error";
const char* const kErrProject = "Project error";

// A failure inside reading or writing; its text selects the message shown.
struct TProjectFail : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const char* what) {
    throw TProjectFail(what);
}

// The five list sections in file order, with the archive bit of each.
const char* const kListSections[5] = {"C Files", "HEX Files", "ORVA Files", "Config Files", "Import Files"};

// Names of the project's folders and their [IDE] keys, in file order.
struct TFolderKey {
    const char* Key;
    QString TProject::*Field;
};
const TFolderKey kFolders[] = {
    {"ProjectDir", &TProject::FProjectDir}, {"MacroDir", &TProject::FMacroDir},
    {"LogDir", &TProject::FLogDir},         {"CnfgDir", &TProject::FCnfgDir},
    {"CnfgGWDir", &TProject::FCnfgGWDir},   {"CnfgExpDir", &TProject::FCnfgExportDir},
    {"ExpDir", &TProject::FExportDir},      {"ImpDir", &TProject::FImportDir},
    {"MapDir", &TProject::FMapDir},         {"FWDir", &TProject::FFirmwareDir},
    {"BkbDir", &TProject::FBackupDir},      {"ArchDir", &TProject::FArchiveDir},
};

// The [ORVNET] histories, in file order.
const std::pair<const char*, QStringList TProjectHistories::*> kNetHistories[] = {
    {"SelFRCD", &TProjectHistories::SelFRCD},   {"UpFile", &TProjectHistories::UpFile},
    {"UpEAddr", &TProjectHistories::UpEAddr},   {"UpELen", &TProjectHistories::UpELen},
    {"UpESum", &TProjectHistories::UpESum},     {"UpNAddr", &TProjectHistories::UpNAddr},
    {"UpHWPID", &TProjectHistories::UpHWPID},   {"CfgFile", &TProjectHistories::CfgFile},
    {"CfgNAddr", &TProjectHistories::CfgNAddr}, {"CfgHWPID", &TProjectHistories::CfgHWPID},
};

uint8_t ToByte(int v) {
    return uint8_t(std::clamp(v, 0, 255));
}

uint16_t ToWord(int v) {
    return uint16_t(std::clamp(v, 0, 65535));
}

int Bits(std::initializer_list<bool> flags) {
    int v = 0, bit = 0;
    for (bool f : flags)
        v |= (f ? 1 : 0) << bit++;
    return v;
}

// The reader side of the INI document with the project file's value rules.
class TPrjReader {
public:
    explicit TPrjReader(const TMemIniFile& ini) : FIni(ini) {}
    QString Str(const char* s, const char* k, const QString& def = {}) const {
        return FIni.ReadString(s, k, def);
    }
    int Int(const char* s, const char* k, int def) const { return FIni.ReadInteger(s, k, def); }
    bool Bool(const char* s, const char* k, bool def) const { return FIni.ReadBool(s, k, def); }
    uint8_t Byte(const char* s, const char* k, int def) const { return ToByte(Int(s, k, def)); }
    QByteArray Binary(const char* s, const char* k) const {
        std::optional<QByteArray> v = FIni.ReadBinary(s, k);
        if (!v)
            Fail(kErrProject);
        return *v;
    }
    // A value that must be present and not empty.
    QByteArray Required(const char* s, const char* k) const {
        QByteArray v = Binary(s, k);
        if (v.isEmpty())
            Fail(kErrProject);
        return v;
    }
    QStringList Lines(const char* s, const char* k) const { return DecodeTextList(Binary(s, k)); }

private:
    const TMemIniFile& FIni;
};

void ShowProjectNotFound() {
    ShowError(QStringLiteral("A failure occurred while opening the project file.\r"
                             "The specified project file cannot be found.\r"
                             "Make sure both the directory path where the file should be and the file itself "
                             "still exist."),
              300, kTitle);
}

bool DirExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir(); // follows symbolic links
}

} // namespace

const QList<std::pair<QString, uint16_t>>& KROVersionList() {
    static const QList<std::pair<QString, uint16_t>> versions{
        {"1.xx", 0x100}, {"2.xx", 0x200}, {"3.xx", 0x300}};
    return versions;
}

QString MakeAbsolutePath(const QString& projectFile, const QString& relPath) {
    QString rel = relPath;
    rel.replace(u'\\', u'/');
    const QString folder = QFileInfo(projectFile).absolutePath();
    return QDir::cleanPath(QDir(folder).filePath(rel));
}

QString MakeRelativePath(const QString& projectFile, const QString& absPath) {
    if (absPath.isEmpty())
        return QString();
    QString rel = QDir(QFileInfo(projectFile).absolutePath()).relativeFilePath(absPath);
    rel.replace(u'/', u'\\');
    return rel;
}

void BoundModuleOS(int moduleType, int moduleOS, uint8_t& outType, uint16_t& outOS) {
    int type = moduleType < 0 || moduleType > kLastModuleType ? kLastModuleType : moduleType;
    int os = moduleOS < 0 || moduleOS > kLastOSRow ? kLastOSRow : moduleOS;
    if (type <= 1) {
        if (os > 1)
            os = 0;
    } else if (type <= 7) {
        if (os == 0 || os > 8)
            os = 1;
    } else {
        // The RM-4x rows admit OS rows 7 to 12 only.
        const int first = THWDefinition::AdmittedOSRows(type).first;
        if (os < first)
            os = first;
    }
    outType = uint8_t(type);
    outOS = uint16_t(os);
}

void TProject::Log(const QString& line) {
    if (OnLog)
        OnLog(line);
}

void TProject::ClearAfterFailedLoad() {
    FName.clear();
    FFileName.clear();
    FCheckMode = false;
    FModifi = false;
    for (const TFolderKey& f : kFolders)
        (this->*f.Field).clear();
    for (PListFile list : Lists())
        list->clear();
    UpdateSelectFile();
    LayoutItems.clear();
}

bool TProject::LoadFilePrj(const QString& FileName) {
    if (!QFileInfo(FileName).isFile()) {
        ShowProjectNotFound();
        return false;
    }
    try {
        ReadProjectFile(FileName);
        return true;
    } catch (const std::exception& e) {
        ClearAfterFailedLoad();
        Log(QStringLiteral("<FONT color=\"#D20000\">Opening Project error: </FONT><B>") + FileName +
            QStringLiteral("</B>"));
        const QString what = QString::fromLatin1(e.what());
        if (what == QLatin1String(kErrVersionUp))
            ShowWarning(
                QStringLiteral("The project file cannot be opened because its version is not supported.\r"
                               "The project file was created at a newer ORVA IDE.\r"
                               "Please, upgrade your ORVA IDE."),
                340);
        else if (what == QLatin1String(kErrVersion))
            ShowWarning(
                QStringLiteral("The project file cannot be opened because its version is not supported.\r"
                               "The project file was created using an old ORVA IDE. The project file "
                               "cannot be converted to a newer version.\r"
                               "Please, create a new project using the latest ORVA IDE."),
                340);
        else if (what == QLatin1String(kErrConvert))
            ShowError(
                QStringLiteral("An error occurred when converting the project file to the newer version.\r"
                               "The project file cannot be converted.\r"
                               "Please, create a new project using the latest ORVA IDE."),
                300);
        else
            ShowError(QStringLiteral("An error occurred when loading  the project file.\r"
                                     "The project file is corrupted or damaged.\r"
                                     "Please, create a new project using the latest ORVA IDE."),
                      300);
        return false;
    }
}

void TProject::ReadProjectFile(const QString& FileName) {
    TMemIniFile ini(FileName);
    if (!ini.IsLoaded())
        Fail(kErrProject);
    const TPrjReader r(ini);

    // Identity, module and version.
    FName = r.Str("Project", "Name");
    FFileName = FileName;
    BoundModuleOS(r.Int("Project", "IDmodule", 0), r.Int("Project", "OSmodule", 0), FModuleType, FModuleOS);
    FVersion = r.Int("Project", "Version", 0);
    Description = r.Lines("Project", "Descript");
    SettingsExpand = r.Bool("Project", "Expand", true);

    if (FVersion > ProjectFileVersion)
        Fail(kErrVersionUp);
    if (FVersion >= 0x40007 && FVersion < ProjectFileVersion)
        Fail(kErrConvert); // older formats need their converter first
    if (FVersion != ProjectFileVersion)
        Fail(kErrVersion);

    const int ksm = r.Int("Project", "KSMEx", 255);
    TExpandKSM& ex = RAKT.ExpandTreeDevInfo;
    bool* ksmBits[] = {&ex.TR, &ex.CNFG, &ex.OS, &ex.RFPGM, &ex.HWPeripheral, &ex.STDPeripheral, &ex.NETinfo};
    for (int i = 0; i < 7; ++i)
        *ksmBits[i] = (ksm >> i) & 1;

    // [IDE]: layouts, folders, build.
    FEditLayout = ToWord(r.Int("IDE", "LayoutEdit", 0));
    FDebugLayout = ToWord(r.Int("IDE", "LayoutDebug", 0));
    FLastEditLayout = ToWord(r.Int("IDE", "LayoutLEdit", 0));
    FLastDebugLayout = ToWord(r.Int("IDE", "LayoutLDebug", 0));
    FDebugTypeLayout = r.Byte("IDE", "LayoutTDebug", 0);
    FEditTypeLayout = r.Byte("IDE", "LayoutTSkip", 0);
    const QString projectFolder = QFileInfo(FileName).absolutePath();
    for (const TFolderKey& f : kFolders) {
        QString dir = r.Str("IDE", f.Key, SetupIDE.ProjectDir);
        this->*f.Field = DirExists(dir) ? dir : projectFolder;
    }
    FArchiveData = r.Int("IDE", "Archive", 15);
    FCheckMode = r.Bool("IDE", "CheckMode", false);
    FCompiler = r.Str("IDE", "Compiler", SetupIDE.Compiler);
    Histories.CompilerH = r.Lines("IDE", "CompilerH");
    FCompilerOptions = r.Str("IDE", "Options", SetupIDE.CompilerOptions);
    Histories.OptionsH = r.Lines("IDE", "OptionsH");
    FShowBuildWindow = r.Int("IDE", "Build", SetupIDE.ShowBuildWindow);
    FPreBuild = r.Bool("IDE", "PreBuild", false);
    FCommandPreBuild = r.Str("IDE", "PreBuildC");
    Histories.PreBuildH = r.Lines("IDE", "PreBuildH");
    FPosBuild = r.Bool("IDE", "PosBuild", false);
    FCommandPosBuild = r.Str("IDE", "PosBuildC");
    Histories.PosBuildH = r.Lines("IDE", "PosBuildH");
    FClearDebugReset = r.Bool("IDE", "ClearDebugRes", true);
    FClearDebugUpload = r.Bool("IDE", "ClearDebugUpl", true);
    FAutoSkipOutBreak = r.Bool("IDE", "AutoSkipOutDebug", false);
    FAutoSkipBreak = r.Bool("IDE", "AutoSkipDebug", false);
    FAutoSkipAlert = r.Bool("IDE", "AutoSkipAlert", false);
    FBuildAllowUpload = r.Bool("IDE", "BuilAllowUpload", false);

    // [Programmer]
    FAutoUpload = r.Bool("Programmer", "AutoUpload", false);
    ProgMask.HEX.Flash = r.Bool("Programmer", "Flash", true);
    ProgMask.HEX.EEPROM = r.Bool("Programmer", "EEPROM", true);
    ProgMask.HEX.EEEPROM = r.Bool("Programmer", "ExEEPROM", false);
    ProgMask.ZHEX.Flash = r.Bool("Programmer", "ZFlash", false);
    ProgMask.ZHEX.EEPROM = r.Bool("Programmer", "ZEEPROM", false);
    ProgMask.ZHEX.EEEPROM = r.Bool("Programmer", "ZExEEPROM", false);
    ProgMask.Plugin = r.Bool("Programmer", "Plug-ins", false);
    ProgMask.Config = r.Bool("Programmer", "Config", false);
    FFLASHVerification = r.Bool("Programmer", "VFlash", true);
    FEEPROMVerification = r.Bool("Programmer", "VEEPROM", true);
    FEEEPROMVerification = r.Bool("Programmer", "VExEEPROM", true);
    EraseMask.Flash = r.Bool("Programmer", "EFlash", true);
    EraseMask.FlashLic = r.Bool("Programmer", "EFlashLic", false);
    EraseMask.EEPROM = r.Bool("Programmer", "EEEPROM", true);
    EraseMask.EEEPROM = r.Bool("Programmer", "EExEEPROM", false);
    EraseMask.AppInf = r.Bool("Programmer", "EAppInf", false);
    FEraseBefor = r.Bool("Programmer", "EBefore", false);
    FEraseBeforMask.Flash = r.Bool("Programmer", "EBeforeFlash", false);
    FEraseBeforMask.FlashLic = r.Bool("Programmer", "EBeforeFlashLic", false);
    FEraseBeforMask.EEPROM = r.Bool("Programmer", "EBeforeEEPROM", false);
    FEraseBeforMask.EEEPROM = r.Bool("Programmer", "EBeforeExEEPROM", false);
    FEraseBeforMask.AppInf = r.Bool("Programmer", "EBeforeAppInf", false);
    FPreUpload = r.Bool("Programmer", "PreUpload", false);
    FCommandPreUpload = r.Str("Programmer", "PreUploadC");
    Histories.PreUploadH = r.Lines("Programmer", "PreUploadH");

    // [RFProgrammer]: a project always opens with RF programming off.
    RFProgrammer.Active = r.Bool("RFProgrammer", "Active", false);
    RFProgrammer.Band = r.Byte("RFProgrammer", "Band", 0);
    RFProgrammer.ChannelA = r.Byte("RFProgrammer", "ChannelA", 52);
    RFProgrammer.ChannelB = r.Byte("RFProgrammer", "ChannelB", 2);
    RFProgrammer.DualChannel = r.Bool("RFProgrammer", "Dual", true);
    RFProgrammer.Power = r.Byte("RFProgrammer", "Power", 7);
    RFProgrammer.RepeatCount = r.Byte("RFProgrammer", "RCount", 2);
    RFProgrammer.SystemPacket = r.Bool("RFProgrammer", "SPacket", false);

    // [RFKSM], [RFScan]
    RAKT.KSM.Sensitivity = r.Byte("RFKSM", "Sensitivity", 0);
    RAKT.KSM.Power = r.Byte("RFKSM", "Power", 7);
    RAKT.HWBand = r.Byte("RFKSM", "Band", 1);
    RAKT.KSM.Channel = r.Byte("RFKSM", "Channel", 0);
    TRFScanner& sc = RAKT.RFScanner;
    sc.RFChannelMin = r.Byte("RFScan", "ChannelL", 0);
    sc.RFChannelMax = r.Byte("RFScan", "ChannelH", 67);
    sc.OffsetRSSI = r.Int("RFScan", "Offset", 0);
    sc.ViewTypeValue = r.Byte("RFScan", "TypeValue", 0);
    sc.ViewMax = r.Bool("RFScan", "Max", true);
    sc.ViewMin = r.Bool("RFScan", "Min", true);
    sc.ViewAbsMax = r.Bool("RFScan", "AbsMax", false);
    sc.ViewGrid = r.Bool("RFScan", "Grid", true);
    sc.Filter = r.Bool("RFScan", "Filter", false);
    sc.FilterValue = r.Byte("RFScan", "FilterRRSI", 50);
    sc.FilterSublimitShow = r.Bool("RFScan", "FilterCValue", false);
    sc.SoundOverflow = r.Bool("RFScan", "FilterSound", false);
    sc.ColorMax = {uint32_t(r.Int("RFScan", "ColorMax", 12955772)), r.Byte("RFScan", "TransMax", 60)};
    sc.ColorMin = {uint32_t(r.Int("RFScan", "ColorMin", 12492343)), r.Byte("RFScan", "TransMin", 30)};
    sc.ColorValue = {uint32_t(r.Int("RFScan", "ColorValue", 9794560)), r.Byte("RFScan", "TransValue", 0)};
    sc.ColorFilter = {uint32_t(r.Int("RFScan", "ColorFilter", 50274)), r.Byte("RFScan", "TransFilter", 0)};
    sc.ColorSelect.Color = uint32_t(r.Int("RFScan", "ColorSelect", 11922687));
    Histories.MID = r.Lines("RFKSM", "MID");

    // [LayoutItems]: the layout names, then the layouts bound to them.
    LayoutItems = DecodeTextList(r.Required("LayoutItems", "Items"));
    const int lastLayout = int(LayoutItems.size()) - 1;
    if (FEditLayout > lastLayout)
        FEditLayout = 1;
    if (FLastEditLayout > lastLayout)
        FLastEditLayout = 1;
    if (FDebugLayout > lastLayout)
        FDebugLayout = 2;
    if (FLastDebugLayout > lastLayout)
        FLastDebugLayout = 2;

    // The five lists.
    const std::array<PListFile, 5> lists = Lists();
    bool missing = false;
    for (int l = 0; l < 5; ++l) {
        TListFile& list = *lists[l];
        list.clear();
        ListExpand[l] = true;
        if (!ini.SectionExists(kListSections[l]))
            continue;
        for (const QString& key : ini.ReadSection(kListSections[l])) {
            if (key.compare(QLatin1String("Expand"), Qt::CaseInsensitive) == 0) {
                ListExpand[l] = ini.ReadBool(kListSections[l], key, true);
                continue;
            }
            TFileInPrj e;
            std::optional<QByteArray> bytes = ini.ReadBinary(kListSections[l], key);
            if (!bytes || !DecodeFileEntry(*bytes, l == 1, e))
                Fail(kErrProject);
            // A node hangs below its folder, which the tree has already built.
            const int32_t index = int32_t(list.size());
            if (e.Parent < -1 || e.Parent >= index || (e.Parent >= 0 && list[e.Parent].FileType != fFolder))
                Fail(kErrProject);
            e.Exists = true;
            if (e.FileType != fFolder) {
                e.AbsPath = MakeAbsolutePath(FileName, e.RelPath);
                if (!QFileInfo(e.AbsPath).isFile()) {
                    e.Exists = false;
                    missing = true;
                }
            }
            list.push_back(std::move(e));
        }
    }

    // [ORVNET]
    if (!DecodeDataView(r.Required("ORVNET", "DataView"), ORVNETMap))
        Fail(kErrProject);
    TORVNETMap& net = ORVNETMap;
    net.MapViewValueType = r.Byte("ORVNET", "ValueView", 0);
    net.KROParams.KROValue = uint8_t(r.Int("ORVNET", "ValueKRO", 0) & 3);
    net.KROParams.HopsTX = r.Byte("ORVNET", "HopsTX", 255);
    net.KROParams.HopsRX = r.Byte("ORVNET", "HopsRX", 255);
    if (net.KROParams.HopsRX == 0)
        net.KROParams.HopsRX = 255;
    net.KROParams.FRCTime = r.Byte("ORVNET", "FRCTime", 0);
    net.KROParams.IndicateLED = r.Bool("ORVNET", "IndLED", false);
    net.KROParams.LongTimeslot = r.Bool("ORVNET", "LongTime", false);
    net.TXPower = r.Byte("ORVNET", "TXPower", 7);
    net.MaxZone = r.Byte("ORVNET", "MAXZone", 0);
    net.Mask = r.Byte("ORVNET", "Mask", 2);
    net.Address = r.Int("ORVNET", "Addr", 1);
    net.AutoAddr = r.Bool("ORVNET", "AutoAddr", false);
    net.UnbondOnlyC = r.Bool("ORVNET", "OnlyC", true);
    net.RemoteBond = r.Bool("ORVNET", "RemoteB", false);
    net.Find = r.Byte("ORVNET", "Find", 0);
    net.NodeInfoHex_DEC = r.Bool("ORVNET", "NInfo", false);
    const int update = r.Int("ORVNET", "Update", 2);
    TUpdateMap& um = net.UpdateMap;
    bool* updateBits[] = {
        &um.Discovery,        &um.OS,         &um.Enumeration, &um.FRC, &um.AckBroadcastBits,
        &um.AckBroadcastByte, &um.FRCReadTemp};
    for (int i = 0; i < 7; ++i)
        *updateBits[i] = (update >> i) & 1;
    if (um.OS && um.Enumeration)
        um.OS = false;
    const int enumEx = r.Int("ORVNET", "EnumEx", 255);
    TExpand& et = net.ExpandTreeTableView;
    bool* enumBits[] = {&et.Config, &et.Config_OS, &et.Config_HWP, &et.Config_DefPer,
                        &et.HWP,    &et.HWP_ID,    &et.HWP_StdPer, &et.HWP_UserPer};
    for (int i = 0; i < 8; ++i)
        *enumBits[i] = (enumEx >> i) & 1;
    net.SelectFRC = r.Bool("ORVNET", "SelFRC", false);
    for (const auto& [key, field] : kNetHistories)
        Histories.*field = r.Lines("ORVNET", key);

    // Terminal view, macros, debugger views and watches.
    if (!DecodeDataTerm(r.Required("IDE", "DataTerm"), ViewDataTerm, Terminal))
        Fail(kErrProject);
    MacroLines = r.Required("Terminal", "Macro");
    DebugViewLines = r.Required("Debug", "View");
    if (ini.SectionExists("Watch")) {
        for (int w = 1; w <= 4; ++w) {
            const QString key = QStringLiteral("Watch%1").arg(w);
            if (!ini.ValueExists("Watch", key) ||
                !DecodeWatchView(r.Binary("Watch", qPrintable(key)), WatchView[w]))
                Fail(kErrProject);
        }
        if (!ini.ValueExists("Watch", "WatchPre") ||
            !DecodeWatchPre(r.Binary("Watch", "WatchPre"), WatchPreTypeView))
            Fail(kErrProject);
    }

    // [Terminal]
    Terminal.UseNumbers = r.Bool("Terminal", "UseNumbers", false);
    Terminal.CR = r.Bool("Terminal", "CR", false);
    Terminal.LF = r.Bool("Terminal", "LF", false);
    Terminal.TerminalTimeAutoRepeat = r.Int("Terminal", "TimeAutoTR", 10);
    Terminal.SPITestTimeAutoRepeat = r.Int("Terminal", "TimeAutoSR", 10);
    Terminal.KROTestTimeAutoRepeat = r.Int("Terminal", "TimeAutoKR", 10);
    Terminal.MacroDirectly = r.Bool("Terminal", "MDirectly", false);
    Terminal.AutoReply = r.Bool("Terminal", "AReply", false);
    Terminal.TerminalColapsMacro = r.Bool("Terminal", "TCMacro", false);
    Terminal.SPIColapsMacro = r.Bool("Terminal", "SCMacro", false);
    Terminal.KROColapsMacro = r.Bool("Terminal", "KCMacro", false);
    Terminal.TerminalColapsReply = r.Bool("Terminal", "CRMacro", false);
    // The terminal works in one of its three modes; anything else opens in terminal mode.
    const int mode = r.Int("Terminal", "Mode", mTerminal);
    Terminal.Mode = mode >= mTerminal && mode <= mKROTest ? TTerminalMode(mode) : mTerminal;
    const auto& versions = KROVersionList();
    const int lastVersion = std::max(0, int(versions.size()) - 1);
    const int kroVersion = r.Int("Terminal", "KROVersion", 0);
    if (kroVersion == 255) {
        Terminal.KROVersionID = uint8_t(lastVersion);
        FKRO = false;
    } else {
        Terminal.KROVersionID = uint8_t(std::clamp(kroVersion, 0, lastVersion));
        FKRO = true;
    }
    Terminal.KROVersion = versions.isEmpty() ? 0 : versions[Terminal.KROVersionID].second;
    if (FKRO && !versions.isEmpty())
        Log(QStringLiteral("ORVNET Network Manager: KRO protocol set to ") +
            versions[Terminal.KROVersionID].first);

    // What every opened project starts with, whatever the file says.
    Terminal.AutoRepeat = false;
    RFProgrammer.Active = false;
    FCheckMode = true;
    if (FAutoSkipOutBreak)
        FAutoSkipBreak = false;
    RAKT.KSM.LogData.clear();
    RAKT.KSM.TimeCount = 0;
    ORVNETMap.Upload.UpType = upKRO_File;
    ORVNETMap.UploadCfg.UpType = upXML_File;
    FViewInfoConnectRFProg = true;
    FViewInfoConnectRAKT = true;
    UpdateSelectFile();
    FModifi = false;

    if (missing) {
        InfoShow(2, mtWarning,
                 QStringLiteral("One or more files from the project are missing.\r"
                                "Missing files are highlighted by red color at the project.\r"
                                "Make sure both the directory path where the files should be and the files "
                                "themselves exist.\r"
                                "Alternatively you can remove missing files from the project."),
                 cbOK, 300, 0, QStringLiteral("ORVA IDE Project"));
        Log(QStringLiteral("<FONT color=\"#D20000\">Project opened: <B>") + FileName +
            QStringLiteral("</B> - One or more files are missing.</FONT>"));
    } else {
        Log(QStringLiteral("Project opened: <B>") + FileName + QStringLiteral("</B>"));
    }
    if (OnSaveEnabled)
        OnSaveEnabled(false);
}

bool TProject::SaveFilePrj(const QString& FileName, bool Rewrite, bool Archive) {
    if (!Rewrite && QFileInfo::exists(FileName)) {
        const int answer = InfoShow(0, mtConfirmation,
                                    QStringLiteral("File project \"") + QFileInfo(FileName).fileName() +
                                        QStringLiteral("\" already exists.\rDo you want to replace it?"),
                                    cbYesNo, 380, 1, kTitle);
        if (answer != 1)
            return false;
    }
    try {
        WriteProjectFile(FileName, Rewrite, Archive);
    } catch (const std::exception&) {
        if (!Archive)
            Log(QStringLiteral("<FONT color=\"#D20000\">Saving project error</FONT><B>") + FileName +
                QStringLiteral("</B>"));
        ShowError(QStringLiteral("A failure occurred while saving the project file.\r"
                                 "The specified project file cannot be saved at the specified location.\r"
                                 "Make sure the directory path where the file should be saved exists and the "
                                 "file name is correct."),
                  300, kTitle);
        return false;
    }
    if (!Archive) {
        FModifi = false;
        if (OnSaveEnabled)
            OnSaveEnabled(false);
        Log(QStringLiteral("Project saved: <B>") + FileName + QStringLiteral("</B>"));
    }
    return true;
}

void TProject::WriteProjectFile(const QString& FileName, bool Rewrite, bool Archive) {
    // The present content stays unless replaced; writing it back at once shows that the path can be
    // written before anything changes.
    TMemIniFile ini(FileName);
    if (!ini.IsLoaded() || !ini.UpdateFile())
        Fail(kErrProject);

    FVersion = ProjectFileVersion;
    FName = QFileInfo(FileName).completeBaseName();

    ini.EraseSection("Project");
    ini.WriteInteger("Project", "Version", ProjectFileVersion);
    ini.WriteString("Project", "Name", FName);
    ini.WriteInteger("Project", "IDmodule", FModuleType);
    ini.WriteInteger("Project", "OSmodule", FModuleOS);
    const TExpandKSM& ex = RAKT.ExpandTreeDevInfo;
    ini.WriteInteger("Project", "KSMEx",
                     Bits({ex.TR, ex.CNFG, ex.OS, ex.RFPGM, ex.HWPeripheral, ex.STDPeripheral, ex.NETinfo}));
    ini.WriteBinary("Project", "Descript", EncodeTextList(Description));
    ini.WriteBool("Project", "Expand", SettingsExpand);

    ini.EraseSection("Programmer");
    ini.WriteBool("Programmer", "AutoUpload", FAutoUpload);
    ini.WriteBool("Programmer", "Flash", ProgMask.HEX.Flash);
    ini.WriteBool("Programmer", "EEPROM", ProgMask.HEX.EEPROM);
    ini.WriteBool("Programmer", "ExEEPROM", ProgMask.HEX.EEEPROM);
    ini.WriteBool("Programmer", "ZFlash", ProgMask.ZHEX.Flash);
    ini.WriteBool("Programmer", "ZEEPROM", ProgMask.ZHEX.EEPROM);
    ini.WriteBool("Programmer", "ZExEEPROM", ProgMask.ZHEX.EEEPROM);
    ini.WriteBool("Programmer", "Plug-ins", ProgMask.Plugin);
    ini.WriteBool("Programmer", "Config", ProgMask.Config);
    ini.WriteBool("Programmer", "VFlash", FFLASHVerification);
    ini.WriteBool("Programmer", "VEEPROM", FEEPROMVerification);
    ini.WriteBool("Programmer", "VExEEPROM", FEEEPROMVerification);
    ini.WriteBool("Programmer", "EFlash", EraseMask.Flash);
    ini.WriteBool("Programmer", "EFlashLic", EraseMask.FlashLic);
    ini.WriteBool("Programmer", "EEEPROM", EraseMask.EEPROM);
    ini.WriteBool("Programmer", "EExEEPROM", EraseMask.EEEPROM);
    ini.WriteBool("Programmer", "EAppInf", EraseMask.AppInf);
    ini.WriteBool("Programmer", "EBefore", FEraseBefor);
    ini.WriteBool("Programmer", "EBeforeFlash", FEraseBeforMask.Flash);
    ini.WriteBool("Programmer", "EBeforeFlashLic", FEraseBeforMask.FlashLic);
    ini.WriteBool("Programmer", "EBeforeEEPROM", FEraseBeforMask.EEPROM);
    ini.WriteBool("Programmer", "EBeforeExEEPROM", FEraseBeforMask.EEEPROM);
    ini.WriteBool("Programmer", "EBeforeAppInf", FEraseBeforMask.AppInf);
    ini.WriteBool("Programmer", "PreUpload", FPreUpload);
    ini.WriteString("Programmer", "PreUploadC", FCommandPreUpload);
    ini.WriteBinary("Programmer", "PreUploadH", EncodeTextList(Histories.PreUploadH));

    ini.EraseSection("RFProgrammer");
    ini.WriteBool("RFProgrammer", "Active", RFProgrammer.Active);
    ini.WriteInteger("RFProgrammer", "Band", RFProgrammer.Band);
    ini.WriteInteger("RFProgrammer", "ChannelA", RFProgrammer.ChannelA);
    ini.WriteInteger("RFProgrammer", "ChannelB", RFProgrammer.ChannelB);
    ini.WriteBool("RFProgrammer", "Dual", RFProgrammer.DualChannel);
    ini.WriteInteger("RFProgrammer", "Power", RFProgrammer.Power);
    ini.WriteInteger("RFProgrammer", "RCount", RFProgrammer.RepeatCount);
    ini.WriteBool("RFProgrammer", "SPacket", RFProgrammer.SystemPacket);

    ini.EraseSection("RFKSM");
    ini.WriteInteger("RFKSM", "Sensitivity", RAKT.KSM.Sensitivity);
    ini.WriteInteger("RFKSM", "Power", RAKT.KSM.Power);
    ini.WriteInteger("RFKSM", "Band", RAKT.HWBand);
    ini.WriteInteger("RFKSM", "Channel", RAKT.KSM.Channel);

    const TRFScanner& sc = RAKT.RFScanner;
    ini.EraseSection("RFScan");
    ini.WriteInteger("RFScan", "ChannelL", sc.RFChannelMin);
    ini.WriteInteger("RFScan", "ChannelH", sc.RFChannelMax);
    ini.WriteInteger("RFScan", "Offset", sc.OffsetRSSI);
    ini.WriteInteger("RFScan", "TypeValue", sc.ViewTypeValue);
    ini.WriteBool("RFScan", "Max", sc.ViewMax);
    ini.WriteBool("RFScan", "Min", sc.ViewMin);
    ini.WriteBool("RFScan", "AbsMax", sc.ViewAbsMax);
    ini.WriteBool("RFScan", "Grid", sc.ViewGrid);
    ini.WriteBool("RFScan", "Filter", sc.Filter);
    ini.WriteInteger("RFScan", "FilterRRSI", sc.FilterValue);
    ini.WriteBool("RFScan", "FilterCValue", sc.FilterSublimitShow);
    ini.WriteBool("RFScan", "FilterSound", sc.SoundOverflow);
    ini.WriteInteger("RFScan", "ColorMax", int(sc.ColorMax.Color));
    ini.WriteInteger("RFScan", "TransMax", sc.ColorMax.Transparency);
    ini.WriteInteger("RFScan", "ColorMin", int(sc.ColorMin.Color));
    ini.WriteInteger("RFScan", "TransMin", sc.ColorMin.Transparency);
    ini.WriteInteger("RFScan", "ColorValue", int(sc.ColorValue.Color));
    ini.WriteInteger("RFScan", "TransValue", sc.ColorValue.Transparency);
    ini.WriteInteger("RFScan", "ColorFilter", int(sc.ColorFilter.Color));
    ini.WriteInteger("RFScan", "TransFilter", sc.ColorFilter.Transparency);
    ini.WriteInteger("RFScan", "ColorSelect", int(sc.ColorSelect.Color));
    ini.WriteBinary("RFKSM", "MID", EncodeTextList(Histories.MID));

    ini.EraseSection("IDE");
    ini.WriteInteger("IDE", "LayoutEdit", FEditLayout);
    ini.WriteInteger("IDE", "LayoutDebug", FDebugLayout);
    ini.WriteInteger("IDE", "LayoutLEdit", FLastEditLayout);
    ini.WriteInteger("IDE", "LayoutLDebug", FLastDebugLayout);
    ini.WriteInteger("IDE", "LayoutTDebug", FDebugTypeLayout);
    ini.WriteInteger("IDE", "LayoutTSkip", FEditTypeLayout);
    for (const TFolderKey& f : kFolders)
        ini.WriteString("IDE", f.Key, this->*f.Field);
    ini.WriteInteger("IDE", "Archive", FArchiveData);
    ini.WriteBool("IDE", "CheckMode", FCheckMode);
    ini.WriteString("IDE", "Compiler", FCompiler);
    ini.WriteBinary("IDE", "CompilerH", EncodeTextList(Histories.CompilerH));
    ini.WriteString("IDE", "Options", FCompilerOptions);

    // [ORVNET] is not erased: keys of older writers stay where they are.
    const TORVNETMap& net = ORVNETMap;
    ini.WriteBinary("ORVNET", "DataView", EncodeDataView(net));
    ini.WriteInteger("ORVNET", "ValueView", net.MapViewValueType);
    ini.WriteInteger("ORVNET", "ValueKRO", net.KROParams.KROValue);
    ini.WriteInteger("ORVNET", "HopsTX", net.KROParams.HopsTX);
    ini.WriteInteger("ORVNET", "HopsRX", net.KROParams.HopsRX);
    ini.WriteInteger("ORVNET", "FRCTime", net.KROParams.FRCTime);
    ini.WriteBool("ORVNET", "IndLED", net.KROParams.IndicateLED);
    ini.WriteBool("ORVNET", "LongTime", net.KROParams.LongTimeslot);
    ini.WriteInteger("ORVNET", "TXPower", net.TXPower);
    ini.WriteInteger("ORVNET", "MAXZone", net.MaxZone);
    ini.WriteInteger("ORVNET", "Mask", net.Mask);
    ini.WriteInteger("ORVNET", "Addr", net.Address);
    ini.WriteBool("ORVNET", "AutoAddr", net.AutoAddr);
    ini.WriteBool("ORVNET", "OnlyC", net.UnbondOnlyC);
    ini.WriteBool("ORVNET", "RemoteB", net.RemoteBond);
    ini.WriteInteger("ORVNET", "Find", net.Find);
    ini.WriteBool("ORVNET", "NInfo", net.NodeInfoHex_DEC);
    const TUpdateMap& um = net.UpdateMap;
    ini.WriteInteger("ORVNET", "Update",
                     Bits({um.Discovery, um.OS, um.Enumeration, um.FRC, um.AckBroadcastBits,
                           um.AckBroadcastByte, um.FRCReadTemp}));
    const TExpand& et = net.ExpandTreeTableView;
    ini.WriteInteger("ORVNET", "EnumEx",
                     Bits({et.Config, et.Config_OS, et.Config_HWP, et.Config_DefPer, et.HWP, et.HWP_ID,
                           et.HWP_StdPer, et.HWP_UserPer}));
    ini.WriteBool("ORVNET", "SelFRC", net.SelectFRC);
    for (const auto& [key, field] : kNetHistories)
        ini.WriteBinary("ORVNET", key, EncodeTextList(Histories.*field));

    ini.WriteBinary("IDE", "DataTerm", EncodeDataTerm(ViewDataTerm, Terminal));
    ini.WriteBinary("IDE", "OptionsH", EncodeTextList(Histories.OptionsH));
    ini.WriteInteger("IDE", "Build", FShowBuildWindow);
    ini.WriteBool("IDE", "PreBuild", FPreBuild);
    ini.WriteString("IDE", "PreBuildC", FCommandPreBuild);
    ini.WriteBinary("IDE", "PreBuildH", EncodeTextList(Histories.PreBuildH));
    ini.WriteBool("IDE", "PosBuild", FPosBuild);
    ini.WriteString("IDE", "PosBuildC", FCommandPosBuild);
    ini.WriteBinary("IDE", "PosBuildH", EncodeTextList(Histories.PosBuildH));
    ini.WriteBool("IDE", "ClearDebugRes", FClearDebugReset);
    ini.WriteBool("IDE", "ClearDebugUpl", FClearDebugUpload);
    ini.WriteBool("IDE", "AutoSkipOutDebug", FAutoSkipOutBreak);
    ini.WriteBool("IDE", "AutoSkipDebug", FAutoSkipBreak);
    ini.WriteBool("IDE", "AutoSkipAlert", FAutoSkipAlert);
    ini.WriteBool("IDE", "BuilAllowUpload", FBuildAllowUpload);

    ini.EraseSection("LayoutItems");
    ini.WriteBinary("LayoutItems", "Items", EncodeTextList(LayoutItems));

    if (!Rewrite)
        ini.EraseSection("UserLayout");

    const std::array<PListFile, 5> lists = Lists();
    for (int l = 0; l < 5; ++l) {
        ini.EraseSection(kListSections[l]);
        ini.WriteBool(kListSections[l], "Expand", ListExpand[l]);
        if (Archive && !(FArchiveData & (1 << l)))
            continue;
        TListFile& list = *lists[l];
        for (size_t i = 0; i < list.size(); ++i) {
            TFileInPrj& e = list[i];
            e.RelPath = MakeRelativePath(FileName, Archive ? e.ArchivePath : e.AbsPath);
            ini.WriteBinary(kListSections[l], qPrintable(QStringLiteral("File%1").arg(i)),
                            EncodeFileEntry(e, l == 1));
        }
    }

    ini.EraseSection("Terminal");
    ini.WriteBinary("Terminal", "Macro", MacroLines);
    ini.EraseSection("Debug");
    ini.WriteBinary("Debug", "View", DebugViewLines);
    ini.EraseSection("Watch");
    for (int w = 1; w <= 4; ++w)
        ini.WriteBinary("Watch", qPrintable(QStringLiteral("Watch%1").arg(w)), EncodeWatchView(WatchView[w]));
    ini.WriteBinary("Watch", "WatchPre", EncodeWatchPre(WatchPreTypeView));

    ini.WriteBool("Terminal", "UseNumbers", Terminal.UseNumbers);
    ini.WriteBool("Terminal", "CR", Terminal.CR);
    ini.WriteBool("Terminal", "LF", Terminal.LF);
    ini.WriteInteger("Terminal", "TimeAutoTR", Terminal.TerminalTimeAutoRepeat);
    ini.WriteInteger("Terminal", "TimeAutoSR", Terminal.SPITestTimeAutoRepeat);
    ini.WriteInteger("Terminal", "TimeAutoKR", Terminal.KROTestTimeAutoRepeat);
    ini.WriteBool("Terminal", "MDirectly", Terminal.MacroDirectly);
    ini.WriteBool("Terminal", "AReply", Terminal.AutoReply);
    ini.WriteBool("Terminal", "TCMacro", Terminal.TerminalColapsMacro);
    ini.WriteBool("Terminal", "SCMacro", Terminal.SPIColapsMacro);
    ini.WriteBool("Terminal", "KCMacro", Terminal.KROColapsMacro);
    ini.WriteBool("Terminal", "CRMacro", Terminal.TerminalColapsReply);
    ini.WriteInteger("Terminal", "Mode", Terminal.Mode);
    ini.WriteInteger("Terminal", "KROVersion", FKRO ? Terminal.KROVersionID : 255);

    if (!ini.UpdateFile())
        Fail(kErrProject);
}

void TProject::SaveUseLayout() {
    if (!QFileInfo(FFileName).isFile()) {
        ShowProjectNotFound();
        return;
    }
    TMemIniFile ini(FFileName);
    if (!ini.IsLoaded())
        return;
    ini.WriteInteger("IDE", "LayoutLEdit", FLastEditLayout);
    ini.WriteInteger("IDE", "LayoutLDebug", FLastDebugLayout);
    ini.UpdateFile(); // a failure here is of no consequence
}

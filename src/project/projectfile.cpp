#include "project/projectfile.h"

#include "common/htmltext.h"
#include "common/hwdefinition.h"
#include "common/inipatch.h"
#include "common/kro.h"
#include "common/meminifile.h"
#include "common/messagesink.h"
#include "platform/folderfiles.h"
#include "project/defaultviews.h"
#include "project/desktoplayouts.h"
#include "project/legacyproject.h"
#include "project/macrosets.h"
#include "project/projectvalues.h"
#include "project/setupidefile.h"
#include "state/project.h"
#include "state/projectopened.h"
#include "state/setupide.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads or writes the plain keys of the project file. One list of calls serves both directions, so
// the reader and the writer cannot disagree on a key, its section or its default.
class TPrjKeys {
public:
    TPrjKeys(TMemIniFile& ini, bool write) : FIni(ini), FWrite(write) {}

    void Erase(const char* s) {
        if (FWrite)
            FIni.EraseSection(s);
    }
    void Bool(const char* s, const char* k, bool& v, bool def) {
        if (FWrite)
            FIni.WriteBool(s, k, v);
        else
            v = FIni.ReadBool(s, k, def);
    }
    void Int(const char* s, const char* k, int32_t& v, int def) {
        if (FWrite)
            FIni.WriteInteger(s, k, v);
        else
            v = FIni.ReadInteger(s, k, def);
    }
    // A Byte or Word field: a stored value outside its range is brought to the nearest bound.
    template <class T> void Num(const char* s, const char* k, T& v, int def) {
        if (FWrite)
            FIni.WriteInteger(s, k, int(v));
        else
            v = T(std::clamp(FIni.ReadInteger(s, k, def), 0, int(std::numeric_limits<T>::max())));
    }
    // A colour: the 32 bits of the stored integer.
    void Color(const char* s, const char* k, uint32_t& v, int def) {
        if (FWrite)
            FIni.WriteInteger(s, k, int32_t(v));
        else
            v = uint32_t(FIni.ReadInteger(s, k, def));
    }
    void Str(const char* s, const char* k, QString& v, const QString& def = {}) {
        if (FWrite)
            FIni.WriteString(s, k, v);
        else
            v = FIni.ReadString(s, k, def);
    }
    void Lines(const char* s, const char* k, QStringList& v) {
        if (FWrite)
            FIni.WriteBinary(s, k, EncodeTextList(v));
        else
            v = DecodeTextList(Binary(s, k));
    }
    // A bit set of Booleans, bit 0 first.
    void Bits(const char* s, const char* k, std::initializer_list<bool*> bits, int def) {
        if (FWrite) {
            int v = 0, bit = 0;
            for (bool* b : bits)
                v |= (*b ? 1 : 0) << bit++;
            FIni.WriteInteger(s, k, v);
            return;
        }
        const int v = FIni.ReadInteger(s, k, def);
        int bit = 0;
        for (bool* b : bits)
            *b = (v >> bit++) & 1;
    }

    // Reading only: a binary value, and one that must be present and not empty.
    QByteArray Binary(const char* s, const QString& k) const {
        std::optional<QByteArray> v = FIni.ReadBinary(s, k);
        if (!v)
            Fail(kErrProject);
        return *v;
    }
    QByteArray Required(const char* s, const char* k) const {
        QByteArray v = Binary(s, k);
        if (v.isEmpty())
            Fail(kErrProject);
        return v;
    }

private:
    TMemIniFile& FIni;
    bool FWrite;
};

// [Project] after the identity keys.
void ProjectKeys(TProject& p, TPrjKeys& io) {
    TExpandKSM& ex = p.RAKT.ExpandTreeDevInfo;
    io.Bits("Project", "KSMEx",
            {&ex.TR, &ex.CNFG, &ex.OS, &ex.RFPGM, &ex.HWPeripheral, &ex.STDPeripheral, &ex.NETinfo}, 255);
    io.Lines("Project", "Descript", p.Description);
    io.Bool("Project", "Expand", p.SettingsExpand, true);
}

// [Programmer], [RFProgrammer], [RFKSM], [RFScan] and the MID history.
void ProgrammerKeys(TProject& p, TPrjKeys& io) {
    io.Erase("Programmer");
    const char* const s = "Programmer";
    io.Bool(s, "AutoUpload", p.FAutoUpload, false);
    io.Bool(s, "Flash", p.ProgMask.HEX.Flash, true);
    io.Bool(s, "EEPROM", p.ProgMask.HEX.EEPROM, true);
    io.Bool(s, "ExEEPROM", p.ProgMask.HEX.EEEPROM, false);
    io.Bool(s, "ZFlash", p.ProgMask.ZHEX.Flash, false);
    io.Bool(s, "ZEEPROM", p.ProgMask.ZHEX.EEPROM, false);
    io.Bool(s, "ZExEEPROM", p.ProgMask.ZHEX.EEEPROM, false);
    io.Bool(s, "Plug-ins", p.ProgMask.Plugin, false);
    io.Bool(s, "Config", p.ProgMask.Config, false);
    io.Bool(s, "VFlash", p.FFLASHVerification, true);
    io.Bool(s, "VEEPROM", p.FEEPROMVerification, true);
    io.Bool(s, "VExEEPROM", p.FEEEPROMVerification, true);
    io.Bool(s, "EFlash", p.EraseMask.Flash, true);
    io.Bool(s, "EFlashLic", p.EraseMask.FlashLic, false);
    io.Bool(s, "EEEPROM", p.EraseMask.EEPROM, true);
    io.Bool(s, "EExEEPROM", p.EraseMask.EEEPROM, false);
    io.Bool(s, "EAppInf", p.EraseMask.AppInf, false);
    io.Bool(s, "EBefore", p.FEraseBefor, false);
    io.Bool(s, "EBeforeFlash", p.FEraseBeforMask.Flash, false);
    io.Bool(s, "EBeforeFlashLic", p.FEraseBeforMask.FlashLic, false);
    io.Bool(s, "EBeforeEEPROM", p.FEraseBeforMask.EEPROM, false);
    io.Bool(s, "EBeforeExEEPROM", p.FEraseBeforMask.EEEPROM, false);
    io.Bool(s, "EBeforeAppInf", p.FEraseBeforMask.AppInf, false);
    io.Bool(s, "PreUpload", p.FPreUpload, false);
    io.Str(s, "PreUploadC", p.FCommandPreUpload);
    io.Lines(s, "PreUploadH", p.Histories.PreUploadH);

    io.Erase("RFProgrammer");
    TRFProgrammer& rf = p.RFProgrammer;
    io.Bool("RFProgrammer", "Active", rf.Active, false);
    io.Num("RFProgrammer", "Band", rf.Band, 0);
    io.Num("RFProgrammer", "ChannelA", rf.ChannelA, 52);
    io.Num("RFProgrammer", "ChannelB", rf.ChannelB, 2);
    io.Bool("RFProgrammer", "Dual", rf.DualChannel, true);
    io.Num("RFProgrammer", "Power", rf.Power, 7);
    io.Num("RFProgrammer", "RCount", rf.RepeatCount, 2);
    io.Bool("RFProgrammer", "SPacket", rf.SystemPacket, false);

    io.Erase("RFKSM");
    io.Num("RFKSM", "Sensitivity", p.RAKT.KSM.Sensitivity, 0);
    io.Num("RFKSM", "Power", p.RAKT.KSM.Power, 7);
    io.Num("RFKSM", "Band", p.RAKT.HWBand, 1);
    io.Num("RFKSM", "Channel", p.RAKT.KSM.Channel, 0);

    io.Erase("RFScan");
    TRFScanner& sc = p.RAKT.RFScanner;
    io.Num("RFScan", "ChannelL", sc.RFChannelMin, 0);
    io.Num("RFScan", "ChannelH", sc.RFChannelMax, 67);
    io.Int("RFScan", "Offset", sc.OffsetRSSI, 0);
    io.Num("RFScan", "TypeValue", sc.ViewTypeValue, 0);
    io.Bool("RFScan", "Max", sc.ViewMax, true);
    io.Bool("RFScan", "Min", sc.ViewMin, true);
    io.Bool("RFScan", "AbsMax", sc.ViewAbsMax, false);
    io.Bool("RFScan", "Grid", sc.ViewGrid, true);
    io.Bool("RFScan", "Filter", sc.Filter, false);
    io.Num("RFScan", "FilterRRSI", sc.FilterValue, 50);
    io.Bool("RFScan", "FilterCValue", sc.FilterSublimitShow, false);
    io.Bool("RFScan", "FilterSound", sc.SoundOverflow, false);
    io.Color("RFScan", "ColorMax", sc.ColorMax.Color, 12955772);
    io.Num("RFScan", "TransMax", sc.ColorMax.Transparency, 60);
    io.Color("RFScan", "ColorMin", sc.ColorMin.Color, 12492343);
    io.Num("RFScan", "TransMin", sc.ColorMin.Transparency, 30);
    io.Color("RFScan", "ColorValue", sc.ColorValue.Color, 9794560);
    io.Num("RFScan", "TransValue", sc.ColorValue.Transparency, 0);
    io.Color("RFScan", "ColorFilter", sc.ColorFilter.Color, 50274);
    io.Num("RFScan", "TransFilter", sc.ColorFilter.Transparency, 0);
    io.Color("RFScan", "ColorSelect", sc.ColorSelect.Color, 11922687);
    io.Lines("RFKSM", "MID", p.Histories.MID);
}

// [IDE] up to "Options": layouts, folders, archive, check mode and compiler.
void IdeKeysBeforeNetwork(TProject& p, TPrjKeys& io) {
    io.Erase("IDE");
    io.Num("IDE", "LayoutEdit", p.FEditLayout, 0);
    io.Num("IDE", "LayoutDebug", p.FDebugLayout, 0);
    io.Num("IDE", "LayoutLEdit", p.FLastEditLayout, 0);
    io.Num("IDE", "LayoutLDebug", p.FLastDebugLayout, 0);
    io.Num("IDE", "LayoutTDebug", p.FDebugTypeLayout, 0);
    io.Num("IDE", "LayoutTSkip", p.FEditTypeLayout, 0);
    for (const TFolderKey& f : kFolders)
        io.Str("IDE", f.Key, p.*f.Field, SetupIDE.ProjectDir);
    io.Int("IDE", "Archive", p.FArchiveData, 15);
    io.Bool("IDE", "CheckMode", p.FCheckMode, false);
    io.Str("IDE", "Compiler", p.FCompiler, SetupIDE.Compiler);
    io.Lines("IDE", "CompilerH", p.Histories.CompilerH);
    io.Str("IDE", "Options", p.FCompilerOptions, SetupIDE.CompilerOptions);
}

// [ORVNET] after "DataView".
void NetworkKeys(TProject& p, TPrjKeys& io) {
    const char* const s = "ORVNET";
    TORVNETMap& net = p.ORVNETMap;
    io.Num(s, "ValueView", net.MapViewValueType, 0);
    io.Num(s, "ValueKRO", net.KROParams.KROValue, 0);
    io.Num(s, "HopsTX", net.KROParams.HopsTX, 255);
    io.Num(s, "HopsRX", net.KROParams.HopsRX, 255);
    io.Num(s, "FRCTime", net.KROParams.FRCTime, 0);
    io.Bool(s, "IndLED", net.KROParams.IndicateLED, false);
    io.Bool(s, "LongTime", net.KROParams.LongTimeslot, false);
    io.Num(s, "TXPower", net.TXPower, 7);
    io.Num(s, "MAXZone", net.MaxZone, 0);
    io.Num(s, "Mask", net.Mask, 2);
    io.Int(s, "Addr", net.Address, 1);
    io.Bool(s, "AutoAddr", net.AutoAddr, false);
    io.Bool(s, "OnlyC", net.UnbondOnlyC, true);
    io.Bool(s, "RemoteB", net.RemoteBond, false);
    io.Num(s, "Find", net.Find, 0);
    io.Bool(s, "NInfo", net.NodeInfoHex_DEC, false);
    TUpdateMap& um = net.UpdateMap;
    io.Bits(s, "Update",
            {&um.Discovery, &um.OS, &um.Enumeration, &um.FRC, &um.AckBroadcastBits, &um.AckBroadcastByte,
             &um.FRCReadTemp},
            2);
    TExpand& et = net.ExpandTreeTableView;
    io.Bits(s, "EnumEx",
            {&et.Config, &et.Config_OS, &et.Config_HWP, &et.Config_DefPer, &et.HWP, &et.HWP_ID,
             &et.HWP_StdPer, &et.HWP_UserPer},
            255);
    io.Bool(s, "SelFRC", net.SelectFRC, false);
    for (const auto& [key, field] : kNetHistories)
        io.Lines(s, key, p.Histories.*field);
}

// [IDE] after "DataTerm": histories and build steps.
void IdeKeysAfterNetwork(TProject& p, TPrjKeys& io) {
    io.Lines("IDE", "OptionsH", p.Histories.OptionsH);
    io.Int("IDE", "Build", p.FShowBuildWindow, SetupIDE.ShowBuildWindow);
    io.Bool("IDE", "PreBuild", p.FPreBuild, false);
    io.Str("IDE", "PreBuildC", p.FCommandPreBuild);
    io.Lines("IDE", "PreBuildH", p.Histories.PreBuildH);
    io.Bool("IDE", "PosBuild", p.FPosBuild, false);
    io.Str("IDE", "PosBuildC", p.FCommandPosBuild);
    io.Lines("IDE", "PosBuildH", p.Histories.PosBuildH);
    io.Bool("IDE", "ClearDebugRes", p.FClearDebugReset, true);
    io.Bool("IDE", "ClearDebugUpl", p.FClearDebugUpload, true);
    io.Bool("IDE", "AutoSkipOutDebug", p.FAutoSkipOutBreak, false);
    io.Bool("IDE", "AutoSkipDebug", p.FAutoSkipBreak, false);
    io.Bool("IDE", "AutoSkipAlert", p.FAutoSkipAlert, false);
    io.Bool("IDE", "BuilAllowUpload", p.FBuildAllowUpload, false);
}

// [Terminal] after "Macro", up to "Mode".
void TerminalKeys(TProject& p, TPrjKeys& io) {
    TTerminal& t = p.Terminal;
    io.Bool("Terminal", "UseNumbers", t.UseNumbers, false);
    io.Bool("Terminal", "CR", t.CR, false);
    io.Bool("Terminal", "LF", t.LF, false);
    io.Int("Terminal", "TimeAutoTR", t.TerminalTimeAutoRepeat, 10);
    io.Int("Terminal", "TimeAutoSR", t.SPITestTimeAutoRepeat, 10);
    io.Int("Terminal", "TimeAutoKR", t.KROTestTimeAutoRepeat, 10);
    io.Bool("Terminal", "MDirectly", t.MacroDirectly, false);
    io.Bool("Terminal", "AReply", t.AutoReply, false);
    io.Bool("Terminal", "TCMacro", t.TerminalColapsMacro, false);
    io.Bool("Terminal", "SCMacro", t.SPIColapsMacro, false);
    io.Bool("Terminal", "KCMacro", t.KROColapsMacro, false);
    io.Bool("Terminal", "CRMacro", t.TerminalColapsReply, false);
}

void ShowProjectNotFound() {
    ShowError(QStringLiteral("A failure occurred while opening the project file.\r"
                             "The specified project file cannot be found.\r"
                             "Make sure both the directory path where the file should be and the file itself "
                             "still exist."),
              300, kTitle);
}

// True when a relative path ("/" separated) joined to a clean folder is clean already: no empty,
// "." or ".." part, and nothing QDir takes for an absolute path.
bool JoinsClean(QStringView rel) {
    if (rel.isEmpty() || rel.front() == u'/' || rel.front() == u':')
        return false;
    qsizetype from = 0;
    while (from <= rel.size()) {
        qsizetype to = rel.indexOf(u'/', from);
        if (to < 0)
            to = rel.size();
        const QStringView part = rel.mid(from, to - from);
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        from = to + 1;
    }
    return true;
}

// Resolves the list entries' relative paths against the project's folder. Nearly every path joins
// the folder clean; only the others go through QDir's cleaning, which a project of tens of thousands
// of files would otherwise pay for each.
class TEntryPaths {
public:
    explicit TEntryPaths(const QString& folder) : FDir(folder) {
        if (QDir::cleanPath(folder) == folder && QDir::isAbsolutePath(folder))
            FPrefix = folder.endsWith(u'/') ? folder : folder + u'/';
    }
    QString Absolute(QString rel) const {
        // A stored path ends at its first zero character, as the file's own paths always do.
        if (const qsizetype zero = rel.indexOf(QChar(u'\0')); zero >= 0)
            rel.truncate(zero);
        rel.replace(u'\\', u'/');
        if (!FPrefix.isEmpty() && JoinsClean(rel))
            return FPrefix + rel;
        return QDir::cleanPath(FDir.filePath(rel));
    }

private:
    QDir FDir;
    QString FPrefix; // the folder and its "/" when it is clean
};

} // namespace

const QList<std::pair<QString, uint16_t>>& KROVersionList() {
    static const QList<std::pair<QString, uint16_t>> versions{
        {"1.xx", 0x100}, {"2.xx", 0x200}, {"3.xx", 0x300}};
    return versions;
}

namespace {

// The number of the protocol version at that index of the list (the last one for a larger index).
uint16_t KROVersionNumber(int index) {
    const auto& versions = KROVersionList();
    return versions[std::clamp(index, 0, int(versions.size()) - 1)].second;
}

} // namespace

bool DirExists(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(u'\0')))
        return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        // Only the errors that say the path is not there make it missing; a folder the IDE may not
        // look into (or a medium that fails to answer) is kept rather than silently replaced.
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL:
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
            return false;
        default:
            return true;
        }
    }
    if (!S_ISLNK(st.st_mode))
        return S_ISDIR(st.st_mode);
    // A link counts only when the folder it leads to can be opened for reading.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString MakeAbsolutePath(const QString& projectFile, const QString& relPath) {
    return TEntryPaths(QFileInfo(projectFile).absolutePath()).Absolute(relPath);
}

QString WithExtension(const QString& path, const QString& ext) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? path.left(dot) : path) + ext;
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
    LogToOutput(line);
}

void TProject::ClearAfterFailedLoad() {
    // The half-read project closes as any project does (without a name nothing is asked or
    // saved): the window's panes let go of what the read had already shown.
    FName.clear();
    CloseProject(false, cbCancelNoYes);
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
    // However the read ends, the recent-project list shows again which of its files are there.
    const auto refreshRecent = qScopeGuard([] { TSetupIDEFile::UpdateProjectRecent(); });
    if (!QFileInfo(FileName).isFile()) {
        ShowProjectNotFound();
        return false;
    }
    try {
        ReadProjectFile(FileName);
        return true;
    } catch (const std::exception& e) {
        ClearAfterFailedLoad();
        Log(QStringLiteral("<FONT color=\"#D20000\">Opening Project error: </FONT><B>") +
            TextToHTML(FileName) + QStringLiteral("</B>"));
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
    TMemIniFile ini(FileName, IniLimit::Project);
    if (!ini.IsLoaded())
        Fail(kErrProject);
    TPrjKeys io(ini, false);

    // Identity, module and version.
    FName = ini.ReadString("Project", "Name", QString());
    FFileName = FileName;
    BoundModuleOS(ini.ReadInteger("Project", "IDmodule", 0), ini.ReadInteger("Project", "OSmodule", 0),
                  FModuleType, FModuleOS);
    FVersion = ini.ReadInteger("Project", "Version", 0);
    if (FVersion > ProjectFileVersion)
        Fail(kErrVersionUp);
    if (const TPrjConverter convert = PrjConverterFor(FVersion)) {
        // The converted file is read as a current one, module type included, so that saving
        // never writes an old module number back.
        if (!convert(*this, FileName))
            Fail(kErrConvert);
        ReadProjectFile(FileName);
        return;
    }
    if (FVersion != ProjectFileVersion)
        Fail(kErrVersion);

    ProjectKeys(*this, io);
    IdeKeysBeforeNetwork(*this, io);
    const QString projectFolder = QFileInfo(FileName).absolutePath();
    for (const TFolderKey& f : kFolders)
        if (!DirExists(this->*f.Field))
            this->*f.Field = projectFolder;
    IdeKeysAfterNetwork(*this, io);
    ProgrammerKeys(*this, io);

    // [LayoutItems]: the layout names, then the layouts bound to them.
    LayoutItems = DecodeTextList(io.Required("LayoutItems", "Items"));
    TDesktopLayouts::RememberProjectDesktops(ini, FileName);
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
    TFolderFiles onDisk;
    // Every entry joins the same folder: one joiner serves the whole list (MakeAbsolutePath).
    const TEntryPaths paths(projectFolder);
    for (int l = 0; l < 5; ++l) {
        TListFile& list = *lists[l];
        list.clear();
        ListExpand[l] = true;
        const QStringList keys = ini.ReadSection(kListSections[l]);
        list.reserve(size_t(keys.size()));
        for (const QString& key : keys) {
            if (key.compare(QLatin1String("Expand"), Qt::CaseInsensitive) == 0) {
                ListExpand[l] = ini.ReadBool(kListSections[l], key, true);
                continue;
            }
            TFileInPrj e;
            if (!DecodeFileEntry(io.Binary(kListSections[l], key), l == 1, e))
                Fail(kErrProject);
            // A node hangs below its folder, which the tree has already built.
            const int32_t index = int32_t(list.size());
            if (e.Parent < -1 || e.Parent >= index || (e.Parent >= 0 && list[e.Parent].FileType != fFolder))
                Fail(kErrProject);
            e.Exists = true;
            if (e.FileType != fFolder) {
                e.AbsPath = paths.Absolute(e.RelPath);
                if (!onDisk.IsFile(e.AbsPath)) {
                    e.Exists = false;
                    missing = true;
                }
            }
            list.push_back(std::move(e));
        }
    }

    // [ORVNET]
    if (!DecodeDataView(io.Required("ORVNET", "DataView"), ORVNETMap))
        Fail(kErrProject);
    NetworkKeys(*this, io);
    TKROParams& kro = ORVNETMap.KROParams;
    kro.KROValue &= 3;
    if (kro.HopsRX == 0)
        kro.HopsRX = 255;
    // The node-wide operations of a map update are one choice (the Perform menu checks one, the
    // batch runs one): a file naming more keeps the last in the file's order (the list below walks
    // it backwards), as the menu shows it.
    TUpdateMap& update = ORVNETMap.UpdateMap;
    bool kept = false;
    for (bool* flag : {&update.FRCReadTemp, &update.AckBroadcastByte, &update.AckBroadcastBits, &update.FRC,
                       &update.Enumeration, &update.OS}) {
        if (*flag && kept)
            *flag = false;
        kept = kept || *flag;
    }

    // Terminal view, macros, debugger views and watches.
    if (!DecodeDataTerm(io.Required("IDE", "DataTerm"), ViewDataTerm, Terminal))
        Fail(kErrProject);
    if (!LoadMacroSets(*this, DecodeTextList(io.Required("Terminal", "Macro"))))
        Fail(kErrProject);
    DebugViewLines = io.Required("Debug", "View");
    LoadDebugViewSettings(DebugViewLines, DebugView);
    if (ini.SectionExists("Watch")) {
        for (int w = 1; w <= 4; ++w) {
            const QString key = QStringLiteral("Watch%1").arg(w);
            if (!ini.ValueExists("Watch", key) || !DecodeWatchView(io.Binary("Watch", key), WatchView[w]))
                Fail(kErrProject);
        }
        if (!ini.ValueExists("Watch", "WatchPre") ||
            !DecodeWatchPre(io.Binary("Watch", "WatchPre"), WatchPreTypeView))
            Fail(kErrProject);
    }

    // [Terminal]
    TerminalKeys(*this, io);
    // The terminal works in one of its three modes; anything else opens in terminal mode.
    const int mode = ini.ReadInteger("Terminal", "Mode", mTerminal);
    Terminal.Mode = mode >= mTerminal && mode <= mKROTest ? TTerminalMode(mode) : mTerminal;
    const auto& versions = KROVersionList();
    const int lastVersion = int(versions.size()) - 1;
    const int kroVersion = ini.ReadInteger("Terminal", "KROVersion", 0);
    FKRO = kroVersion != 255;
    Terminal.KROVersionID = uint8_t(FKRO ? std::clamp(kroVersion, 0, lastVersion) : lastVersion);
    Terminal.KROVersion = versions[Terminal.KROVersionID].second;
    // The version the coordinator or module last reported (its minor part and demo flag) is kept
    // while it belongs to the stored protocol, so that the next check does not report it anew.
    const int detected = ini.ReadInteger("Terminal", "KRODetected", 0);
    if (FKRO && detected > 0 && detected <= 0xFFFF && (detected & 0x7F00) == (Terminal.KROVersion & 0x7F00))
        Terminal.KROVersion = uint16_t(detected);
    // The protocol definitions describe the project's protocol version (the newest one for a
    // project without the protocol).
    LoadKRODefinition(SetupIDE.KRO, SetupIDE.PathConfiguration, Terminal.KROVersionID);
    if (FKRO)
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
    for (TBreakpoint& breakpoint : Breakpoints)
        breakpoint.PassCount = 0;
    ORVNETMap.Upload.UpType = upKRO_File;
    ORVNETMap.UploadCfg.UpType = upXML_File;
    FViewInfoConnectRFProg = true;
    FViewInfoConnectRAKT = true;
    // The logs of the previous project go with it; the connected module is identified again.
    RunProjectOpenedSteps();
    UpdateSelectFile();
    IndexDefinedMacros(Macros);
    RenumberReplyMacros(Macros, Terminal.RxTxMacro);
    if (OnMacrosLoaded)
        OnMacrosLoaded();
    FModifi = false;

    if (missing) {
        InfoShow(2, mtWarning,
                 QStringLiteral("One or more files from the project are missing.\r"
                                "Missing files are highlighted by red color at the project.\r"
                                "Make sure both the directory path where the files should be and the files "
                                "themselves exist.\r"
                                "Alternatively you can remove missing files from the project."),
                 cbOK, 300, 0, QStringLiteral("ORVA IDE Project"));
        Log(QStringLiteral("<FONT color=\"#D20000\">Project opened: <B>") + TextToHTML(FileName) +
            QStringLiteral("</B> - One or more files are missing.</FONT>"));
    } else {
        Log(QStringLiteral("Project opened: <B>") + TextToHTML(FileName) + QStringLiteral("</B>"));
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
    if (OnMacrosSaving)
        OnMacrosSaving();
    // The writer names the project after its new file; a write that fails keeps the old name.
    const QString oldName = FName;
    try {
        WriteProjectFile(FileName, Rewrite, Archive);
    } catch (const std::exception&) {
        FName = oldName;
        if (!Archive)
            Log(QStringLiteral("<FONT color=\"#D20000\">Saving project error</FONT><B>") +
                TextToHTML(FileName) + QStringLiteral("</B>"));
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
        Log(QStringLiteral("Project saved: <B>") + TextToHTML(FileName) + QStringLiteral("</B>"));
    }
    return true;
}

void TProject::WriteProjectFile(const QString& FileName, bool Rewrite, bool Archive) {
    // The present content stays unless replaced; writing it back at once shows that the path can be
    // written before anything changes.
    TMemIniFile ini(FileName, IniLimit::Project);
    if (!ini.IsLoaded() || !ini.UpdateFile())
        Fail(kErrProject);
    TPrjKeys io(ini, true);

    FVersion = ProjectFileVersion;
    FName = QFileInfo(FileName).completeBaseName();

    ini.EraseSection("Project");
    ini.WriteInteger("Project", "Version", ProjectFileVersion);
    ini.WriteString("Project", "Name", FName);
    ini.WriteInteger("Project", "IDmodule", FModuleType);
    ini.WriteInteger("Project", "OSmodule", FModuleOS);
    ProjectKeys(*this, io);
    ProgrammerKeys(*this, io);
    IdeKeysBeforeNetwork(*this, io);
    // [ORVNET] is not erased: keys of older writers stay where they are.
    ini.WriteBinary("ORVNET", "DataView", EncodeDataView(ORVNETMap));
    NetworkKeys(*this, io);
    ini.WriteBinary("IDE", "DataTerm", EncodeDataTerm(ViewDataTerm, Terminal));
    IdeKeysAfterNetwork(*this, io);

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
            ini.WriteBinary(kListSections[l], QStringLiteral("File%1").arg(i), EncodeFileEntry(e, l == 1));
        }
    }

    ini.EraseSection("Terminal");
    ini.WriteBinary("Terminal", "Macro", EncodeTextList(SaveMacroSets(*this)));
    ini.EraseSection("Debug");
    // The stored text stays as it was read unless the settings it holds have changed since.
    TDebugViews stored{};
    ResetDebugViewSettings(stored);
    LoadDebugViewSettings(DebugViewLines, stored);
    const QByteArray current = SaveDebugViewSettings(DebugView);
    if (SaveDebugViewSettings(stored) != current)
        DebugViewLines = current;
    ini.WriteBinary("Debug", "View", DebugViewLines);
    ini.EraseSection("Watch");
    for (int w = 1; w <= 4; ++w)
        ini.WriteBinary("Watch", QStringLiteral("Watch%1").arg(w), EncodeWatchView(WatchView[w]));
    ini.WriteBinary("Watch", "WatchPre", EncodeWatchPre(WatchPreTypeView));

    TerminalKeys(*this, io);
    ini.WriteInteger("Terminal", "Mode", Terminal.Mode);
    ini.WriteInteger("Terminal", "KROVersion", FKRO ? Terminal.KROVersionID : 255);
    if (FKRO && Terminal.KROVersion != KROVersionNumber(Terminal.KROVersionID))
        ini.WriteInteger("Terminal", "KRODetected", Terminal.KROVersion);

    if (!ini.UpdateFile())
        Fail(kErrProject);
}

void TProject::SaveUseLayout() {
    if (!QFileInfo(FFileName).isFile()) {
        ShowProjectNotFound();
        return;
    }
    // Two numbers of a file that may list tens of thousands of entries: they are changed where they
    // stand; only a file that lacks them is read and saved whole.
    if (!PatchIniValues(FFileName, QStringLiteral("IDE"),
                        {{QStringLiteral("LayoutLEdit"), QString::number(FLastEditLayout)},
                         {QStringLiteral("LayoutLDebug"), QString::number(FLastDebugLayout)}})) {
        TMemIniFile ini(FFileName, IniLimit::Project);
        if (!ini.IsLoaded())
            return;
        ini.WriteInteger("IDE", "LayoutLEdit", FLastEditLayout);
        ini.WriteInteger("IDE", "LayoutLDebug", FLastDebugLayout);
        ini.UpdateFile(); // a failure here is of no consequence
    }
    // The protocol version the coordinator or module reported is kept as the layout is, also when
    // the project's changes are not saved, so that the next check does not report it as a change.
    // A file without the key gets it (saved whole) only when a version other than the protocol's
    // own number was reported.
    if (FKRO &&
        !PatchIniValues(FFileName, QStringLiteral("Terminal"),
                        {{QStringLiteral("KRODetected"), QString::number(Terminal.KROVersion)}}) &&
        Terminal.KROVersion != KROVersionNumber(Terminal.KROVersionID)) {
        TMemIniFile ini(FFileName, IniLimit::Project);
        if (ini.IsLoaded()) {
            ini.WriteInteger("Terminal", "KRODetected", Terminal.KROVersion);
            ini.UpdateFile();
        }
    }
    if (SetupIDE.AutoSaveDesktop && OnSaveDesktop)
        OnSaveDesktop();
}

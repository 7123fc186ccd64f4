// The TR configuration upload: reading and checking the selected configuration (plain XML or a
// protected archive), then writing it, the access password and the user key into the module.
#include "common/configimage.h"
#include "common/htmltext.h"
#include "common/kro.h"
#include "common/texthelpers.h"
#include "common/ziparchive.h"
#include "device/devicecommands.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/programmingcommands.h"
#include "device/programmingtexts.h"
#include "logs/outputlogs.h"
#include "platform/regularfile.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QFileInfo>

using namespace progtext;

namespace {

// Logged first on the failure paths of LoadConfiguration, before the box that gives the reason.
const QString kOpeningError = QStringLiteral("<FONT color=\"#D20000\">TR configuration opening error</FONT>");

// Used both for data that cannot be read and for data that reads but breaks the rules, so the user
// sees one message for the two cases.
QString C4(const QString& name) {
    return QStringLiteral("The \"") + name +
           QStringLiteral("\" file does not contain valid configuration data.");
}

// The reader's result: 0 loaded, 1 a version that is not supported or does not suit the module, 2
// invalid data or a definition that cannot be read.
int ReadConfiguration(TConfig& config, const QByteArray& xml) {
    // An empty version list in SetupIDE falls back to the known versions, so the reader is not
    // handed an empty list to compare with.
    const QList<TVersion> versions =
        SetupIDE.KRO.Version.isEmpty() ? TKRO::KnownVersions() : SetupIDE.KRO.Version;
    // A band error is grouped with the version errors and so ends in the "Not supported version."
    // warning. Error values without a case of their own count as invalid data.
    switch (LoadConfigDocumentFromFolder(config, xml, SetupIDE.PathConfiguration, versions)) {
    case TConfigDocumentError::None:
        return 0;
    case TConfigDocumentError::Version:
    case TConfigDocumentError::VersionMismatch:
    case TConfigDocumentError::Band:
        return 1;
    default:
        return 2;
    }
}

// Plain XML and archives are read with the same limit, that of an archive entry. No failure is
// reported from here: whatever was read goes on to the parser or the unpacker.
QByteArray ReadWhole(const QString& path) {
    QByteArray data;
    ReadRegularFile(path, MaxArchiveEntrySize, data);
    return data;
}

} // namespace

// Loading steps 3 to 7. False when the user cancelled the password page (the upload ends at once);
// a failure ends with "Upload break".
bool TProgrammingCommands::LoadConfiguration(const TFileInPrj& file) {
    TProject& p = Project();
    TConfig& config = SetupIDE.Config;
    // Set before anything is read. WriteConfiguration later takes FConfigFileName for its log line
    // and upload entry.
    config.FFilePath = file.AbsPath;
    FConfigFileName = file.AbsPath;
    int result = 0;
    // Only cnfgZipFile is unpacked; a file of any other type is parsed directly as XML.
    if (file.FileType != cnfgZipFile) {
        result = ReadConfiguration(config, ReadWhole(file.AbsPath));
    } else {
        const QByteArray archive = ReadWhole(file.AbsPath);
        QByteArray unpacked;
        // One path and one password are remembered. After a.zip, opening b.zip asks again and
        // replaces both, so going back to a.zip asks once more.
        if (!p.FCfgFileName.isEmpty() && file.AbsPath == p.FCfgFileName) {
            // The password entered for this archive earlier in the session; a wrong one shows as
            // invalid data below.
            UnzipStream(archive, unpacked, p.FCfgFilePassword);
        } else {
            QString password;
            // The host hands back the unpacked data together with the password, so the archive is
            // not unpacked again here. A cancel returns false instead of throwing, and the caller
            // then skips the writing and only releases the device.
            if (!FHost.AskConfigPassword(archive, password, unpacked)) {
                AddLog(kUploadingAborted);
                return false;
            }
            // Kept for the archive it opened, whichever tree node the upload came from: kept for
            // another file it would only make that one fail to open.
            p.FCfgFileName = file.AbsPath;
            p.FCfgFilePassword = password;
        }
        result = ReadConfiguration(config, unpacked);
        unpacked.fill('\0');
    }
    // The messages are shown before the throw; the marker then only carries control out to the
    // caller's handler.
    if (result == 1) {
        AddLog(kOpeningError);
        Warning(QStringLiteral("Not supported version."), 350);
        AddLog(kUploadingAborted);
        throw EProgMarker("Upload break");
    }
    if (result == 2) {
        AddLog(kOpeningError);
        Error(C4(file.Name), 500);
        AddLog(kUploadingAborted);
        throw EProgMarker("Upload break");
    }
    // The exception is only noted here, so CompleteUploadImage still runs and the refusal is
    // reported in one place with the rule check.
    bool secretValid = true;
    try {
        BuildConfigBytes(config);
    } catch (const EConfigSecret&) {
        secretValid = false;
    }
    CompleteUploadImage(config);
    // The rules are checked on the completed image, so this must stay after CompleteUploadImage.
    // With secretValid false they are not checked at all.
    if (!secretValid || !CheckConfigRules(config)) {
        AddLog(kOpeningError);
        Error(C4(file.Name), 500);
        AddLog(kUploadingAborted);
        throw EProgMarker("Upload break");
    }
    return true;
}

// Writing steps 1 to 9.
void TProgrammingCommands::WriteConfiguration(bool& continueRun, bool& rfLogged, bool checkSpi) {
    TConfig& config = SetupIDE.Config;
    // Over RF the OS version checks and the band comparison below are skipped, and the user is
    // asked instead.
    const bool rf = RFActive();
    // With status 0x81 the whole entry step is skipped, including the SPI and module info checks,
    // and ModuleInfo is used as it stands.
    if (FDevice.ModuleStatus() != 0x81) {
        if (EnterProgModeOrReport(true, true)) {
            if (checkSpi && !FHost.CheckFastSPIMode())
                throw EProgMarker("SPI Mode Incompatible");
            if (!FHost.ShowModuleInfo(true))
                throw EProgMarker("Device info error");
            AddLog(ProgModeActivatedLine());
            FHost.SetStatusImage(3);
        } else {
            // A failed entry does not throw: the cleared flag skips the checks below, and the
            // method returns before writing.
            continueRun = false;
        }
    }
    const uint8_t os = ModuleInfo.OS_B;
    // Clearing continueRun silences the later checks, which all test it, so the user gets one
    // refusal and not several.
    auto refuse = [&](const QString& text) {
        AddLog(Red(text));
        Error(text + u'.', 320);
        continueRun = false;
        AddLog(kUploadingAborted);
    };
    // Three checks pair the OS with the configuration version. OS 0x38 takes VersionID 1 and
    // refuses 2; OS 0x40 takes 2 and refuses 1; below 0x33 nothing is accepted.
    if (!rf && os < 0x33 && continueRun)
        refuse(QStringLiteral("Connected TR module does not support configuration"));
    if (continueRun && !rf && os < 0x40 && config.VersionID > 1)
        refuse(QStringLiteral("Connected TR module does not support configuration version 3.0 and higher"));
    if (continueRun && !rf && os >= 0x40 && config.VersionID < 2)
        refuse(QStringLiteral("Connected TR module supports only configuration version 3.0 and higher"));
    if (rf && continueRun) {
        // Always asked: no "do not ask again" setting stands behind this question.
        if (Ask(0, mtConfirmation,
                QStringLiteral(
                    "RF Programming is active.\rConfiguration file will be uploaded without RF band and "
                    "RFPGM setting.\rUpload configuration?"),
                420) == mrBoxSecond) {
            AddLog(kUploadingAborted);
            continueRun = false;
        } else {
            SendRFParameters(rfLogged, false);
        }
    }
    // MType below 8 is refused with any OS, also over RF. MType 8 with OS 0x37 is refused on the
    // programmer but passes over RF, where the OS is not tested.
    if (continueRun && config.ChannelRange && (ModuleInfo.MType < 8 || (!rf && os < 0x38))) {
        Error(QStringLiteral("RF or KSM channel value is out of the allowed range for ") +
                  (ModuleInfo.MType < 8 ? QStringLiteral("RM-2xM.") : QStringLiteral("RM-4xM.")) +
                  QStringLiteral("\rValue from 189 to 255 can be used only for RM-4xM with ORVA OS 3.08D or "
                                 "higher.\rPlease use value from 1 to 188."),
              300, QStringLiteral("TR Configuration"));
        AddLog(kUploadingAborted);
        continueRun = false;
    }
    // The common exit of the refusals above; the configuration itself has not been sent at this
    // point.
    if (!continueRun)
        return;
    if (!rf) {
        FHost.SetBusyCursor(true);
        FHost.ProgressBar(1);
        FDevice.PostAndWait(CmdGetEEINITPHY);
        if (FDevice.ResultLoad() != LOAD_OK)
            throw EProgMarker("LOAD_ERROR");
        // The low two bits of the file's byte are compared with the module's. A 2 must meet a 2,
        // and 0 or 1 must not meet a 2: file 1 with module 0 passes, file 1 with module 2 throws.
        const uint8_t c = config.DataE[11] & 3;
        const uint8_t m = FDevice.ResultB() & 3;
        if (c == 2 && m != 2)
            throw EProgMarker("Band_ERROR_433");
        if (c < 2 && m == 2)
            throw EProgMarker("Band_ERROR_868");
        // The upper six bits come from the module and the low two from the file: 0x01 and a result
        // of 0xA4 give 0xA5. The sum relies on the upper six bits of DataE[11] being clear
        // beforehand. It changes the shared SetupIDE.Config, not a copy.
        config.DataE[11] = uint8_t(config.DataE[11] + (FDevice.ResultB() & 0xFC));
    }
    FHost.SetBusyCursor(true);
    // Two steps, and one more for each password to be set: with both flags 1 the bar gets 4.
    FHost.ProgressBar(2 + (config.DataE[0] & 1) + (config.DataE[2] & 1));
    FDevice.PostAndWait(CmdSendCnfgW);
    const TStatusLoad written = FDevice.ResultLoad();
    if (written == LOAD_ERROR)
        throw EProgMarker("LOAD_ERROR");
    // Any other result, such as a break, ends here without a success line, passwords or an upload
    // entry.
    if (written != LOAD_OK)
        return;
    const QString name = QFileInfo(FConfigFileName).fileName();
    AddLog(Uploaded(QStringLiteral("TR configuration uploaded"), TextToHTML(name)));
    // Sends one password command and logs its success. An empty value is logged as "Set default
    // Access password", the leading blank of what separating the words.
    auto password = [&](TCmd cmd, const TPWDByte& value, const char* what) {
        FDevice.PostAndWait(cmd);
        const TStatusLoad r = FDevice.ResultLoad();
        if (r == LOAD_OK)
            AddLog(QStringLiteral("TR configuration uploaded: Set ") +
                   (IsPasswordEmpty(value) ? QStringLiteral("default") : QString()) +
                   QString::fromLatin1(what) + kOk);
        else if (r == LOAD_ERROR)
            throw EProgMarker("LOAD_ERROR");
    };
    // The passwords follow only after the configuration was written, each when its flag byte is
    // exactly 1.
    if (config.DataE[0] == 1)
        password(cmdSetBondPWD, config.PWDAccess, " Access password");
    if (config.DataE[2] == 1)
        password(cmdSetUserPWD, config.PWDUser, " User key");
    // The suffixes follow the flags: both passwords over RF give " (Access password) (User key)
    // (RFPGM)".
    AddUploadEntry(FConfigFileName,
                   (config.DataE[0] == 1 ? QStringLiteral(" (Access password)") : QString()) +
                       (config.DataE[2] == 1 ? QStringLiteral(" (User key)") : QString()) +
                       (rf ? QStringLiteral(" (RFPGM)") : QString()));
    UploadSound();
}

void TProgrammingCommands::ActionProjectPopupUploadXMLExecute() {
    // Never into a running device operation: its transfers would interleave with this one's.
    if (Manual())
        return;
    TProject& p = Project();
    // Markers are caught inside the try block, so a failed upload still reaches ReleaseDevice,
    // which must get the same empty name.
    TakeDevice(QString(), false);
    try {
        StartSteps(QStringLiteral("Uploading started ...."));
        const int index = p.GetSelectIndexFile(cnfgFile);
        if (index < 0) {
            AddLog(Blue(QStringLiteral("XML file not selected.")));
            Information(QStringLiteral("XML file not selected."), 300);
            AddLog(kUploadingAborted);
            throw EProgMarker("Upload break");
        }
        if (LoadConfiguration(p.ConfigFile[size_t(index)])) {
            bool continueRun = true, rfLogged = false;
            WriteConfiguration(continueRun, rfLogged, true);
            // Also runs when WriteConfiguration refused and returned normally; after a marker this
            // line is skipped and HandleMarker takes over.
            FCommands.EndProgMode();
        }
    } catch (const EProgMarker& e) {
        HandleMarker(e, true);
    }
    // The tree command touches no action's state.
    ReleaseDevice(QString());
}

/*
 * Turns the chosen source, a project file or a typed path, into the bytes, length and checksum
 * held in the project's Upload record, and works out what the upload page shows for it.
 * CheckUploadSource picks the source by UpType, a loader checks the file against the module, and a
 * builder lays out the image. The loaders read the path from upload.FileName, so it must be set
 * before they run, and they pass parsed data through the globals HexData and PluginData.
 * Configuration files take a separate path: CheckUploadCfgSource hands them to the host, and
 * ReadTRConfigXML parses into SetupIDE.Config. The page functions at the end only compute values
 * from their input, the project and the MeshKRO state.
 */
#include "network/uploadsources.h"

#include "common/checksums.h"
#include "common/configimage.h"
#include "common/displaynames.h"
#include "common/messagebox.h"
#include "common/ziparchive.h"
#include "image/hexreader.h"
#include "logs/outputlogs.h"
#include "network/kroversion.h"
#include "network/meshkro.h"
#include "network/networkhost.h"
#include "platform/regularfile.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Quote = QStringLiteral("\"");

// The upload data start empty, so nothing of an earlier image stays behind the new one.
void ClearImage(TUpload& upload) {
    // FileName and FileType are left alone, because the loaders clear the image first and then
    // open upload.FileName.
    upload.Data.clear();
    upload.Length = 0;
    upload.CheckSum = 0;
}

// The sum covers the bytes from index `from` to the end, and the count goes over as the last
// index: 64 bytes from 0 pass 63. With nothing left to sum the result is the start value itself.
uint16_t Checksum(const QByteArray& data, int from, uint16_t init) {
    if (data.size() <= from)
        return init;
    return CalcFletcher16(data.mid(from), int(data.size()) - from - 1, init);
}

// The low byte comes first, so 0x26 0x02 reads as 0x0226. The caller must make sure that at + 1
// lies inside the data.
uint16_t Word(const QByteArray& d, int at) {
    return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}

} // namespace

// Collects the handler code from the parsed HEX packets, starting at packet 1. On false the image
// is empty, since each refusal comes before the first append.
bool BuildKROHandlerImage(const THexData& hex, TUpload& upload) {
    ClearImage(upload);
    // The packet count is capped at the last valid index of appData, as the loop below runs up to
    // and including it.
    const int count = std::min(hex.countAppPacket, kHexPacketCount - 1);
    if (hex.customSize <= 0 || count <= 1)
        return false;
    // The handler is recognised by its first instruction: packet 1 must lie at the handler's first
    // word and begin with the bytes 0x64 0x00, the clrwdt() mark that the error text of
    // LoadKROUploadHex names.
    const THexPacket& first = hex.appData[1];
    if (PacketAddress(first) != HandlerFirstWord || first[kFlashDataFirst] != 0x64 ||
        first[kFlashDataFirst + 1] != 0x00)
        return false;
    for (int k = 1; k <= count && k < kHexPacketCount; ++k) {
        const THexPacket& p = hex.appData[size_t(k)];
        // Addresses count words and a packet holds 16 of them in 32 bytes, so packet 1 must be at
        // 0x3A20 and packet 2 at 0x3A30. The first gap ends the image; closing it up instead would
        // shift all later code to wrong addresses.
        if (PacketAddress(p) != 0x3A10 + 16 * k)
            break;
        upload.Data.append(reinterpret_cast<const char*>(p.data() + kFlashDataFirst), 32);
    }
    // Packets are 32 bytes long, so the image is either a multiple of 64 or exactly 32 short.
    // Sixteen two-byte fillers complete it: 96 bytes become 128.
    if (upload.Data.size() % 64 != 0) {
        for (int i = 0; i < 16; ++i)
            upload.Data.append(char(0xFF)).append(char(0x34));
    }
    upload.Length = uint16_t(upload.Data.size());
    // Summed after the padding, so the filler bytes count as well. The start value differs by
    // image kind: 0x0001 here, 0x0003 for a plug-in and 0x0000 for an OS change.
    upload.CheckSum = Checksum(upload.Data, 0, 0x0001);
    return true;
}

// Joins 20 bytes of each record, skipping the record's byte 0, so three records give 60 bytes.
// Without records the length is 0 and the checksum is the bare start value 0x0003.
void BuildPluginImage(const TPluginData& plugin, TUpload& upload) {
    ClearImage(upload);
    // The clamp keeps the loop inside pluginData even when the packet count is negative or too
    // large.
    const int lines = std::clamp(plugin.pluginPacket, 0, kPluginRecordCount);
    for (int k = 0; k < lines; ++k)
        upload.Data.append(reinterpret_cast<const char*>(plugin.pluginData[size_t(k)].data() + 1), 20);
    upload.Length = uint16_t(upload.Data.size());
    upload.CheckSum = Checksum(upload.Data, 0, 0x0003);
}

// The file is taken unchanged and its whole size becomes the length, but the checksum leaves out
// bytes 0 to 3. A file shorter than the header or larger than the EEPROM is refused with the image
// left empty.
bool BuildOSChangeImage(const QByteArray& file, TUpload& upload) {
    ClearImage(upload);
    if (file.size() < OSChangeHeaderSize || file.size() > ExternalEEPROMSize)
        return false;
    upload.Data = file;
    upload.Length = uint16_t(file.size());
    upload.CheckSum = Checksum(file, 4, 0x0000);
    return true;
}

// Reads upload.FileName into the global HexData, checks it against the project's module type and
// then builds the handler image. Every false return leaves the image empty.
bool LoadKROUploadHex(TUpload& upload, bool showMessages) {
    ClearImage(upload);
    if (!LoadHexFile(upload.FileName, true, false, true))
        return false;
    const QString name = QFileInfo(HexData.fileName).fileName();
    const int moduleType = CurrentProject ? CurrentProject->FModuleType : 0;
    // The comparison needs an entry in the module table; for a type past its end the file goes on
    // to the next check.
    if (moduleType < SetupIDE.TypeModule.size() &&
        SetupIDE.TypeModule[moduleType].Procesor.PIC != HexData.hexPicType) {
        if (showMessages)
            InfoShow(0, mtError,
                     QStringLiteral("Selected ") + Quote + name + Quote +
                         QStringLiteral(" files does not intended") +
                         QStringLiteral("\rfor the selected TR module type."),
                     cbOK, 350, 2);
        return false;
    }
    if (HexData.eepromSize > 0 || HexData.eeepromSize > 0) {
        // This question does not depend on showMessages, so a quiet check can also open it. Any
        // answer but the first button ends the load.
        const int answer = InfoShow(
            0, mtConfirmation,
            QStringLiteral("Only application code can be uploaded but the selected file ") + Quote + name +
                Quote +
                QStringLiteral(
                    "\rcontains data for internal and/or external EEPROM. This kind of data cannot be "
                    "uploaded.\rYou might use EEPROM and/or EEEPROM KRO peripherals to upload the data "
                    "before uploading code.\rContinue anyway?"),
            cbYesNo, 350, 1);
        if (answer != mrBoxFirst)
            return false;
    }
    if (!BuildKROHandlerImage(HexData, upload)) {
        if (showMessages)
            InfoShow(
                0, mtError,
                QStringLiteral("Selected ") + Quote + name + Quote +
                    QStringLiteral(" file does not contain the Custom KRO Handler\rcode section with the "
                                   "clrwdt() handler presence mark."),
                cbOK, 350, 2);
        return false;
    }
    return true;
}

// Takes no showMessages argument, so the warning for an unsuitable plug-in appears in quiet checks
// too.
bool LoadKROUploadPlugin(TUpload& upload, const TPluginTarget& module) {
    ClearImage(upload);
    const int fit = CheckPluginFile(upload.FileName, module);
    if (fit == 0 || fit == 2) {
        InfoShow(0, mtWarning,
                 QStringLiteral("File ") + upload.FileName +
                     QStringLiteral(
                         "\ris not intended for connected TR module.\rCan not be uploaded.\rUse the file "
                         "corresponding to the OS version in connected TR module."),
                 cbOK, 380, 0);
        return false;
    }
    // Only a result of 1 goes on. Other values end here without a box from this function.
    // BuildPluginImage needs PluginData freshly loaded, hence the order.
    if (fit != 1 || !LoadPluginPackets(upload.FileName))
        return false;
    BuildPluginImage(PluginData, upload);
    return true;
}

bool LoadKROUploadOSFile(TUpload& upload) {
    ClearImage(upload);
    // Only a regular file is read, and no more than the memory holds: a FIFO would hold the window in
    // its opening and a device could have no end. A larger file is refused by its size below.
    QByteArray bytes;
    QString reason;
    switch (ReadRegularFile(upload.FileName, ExternalEEPROMSize, bytes, &reason)) {
    case TReadFile::Ok:
        break;
    case TReadFile::TooLarge:
        bytes = QByteArray(ExternalEEPROMSize + 1, 0);
        break;
    case TReadFile::NotRegular:
        InfoShow(0, mtError,
                 QStringLiteral("File ") + upload.FileName + QStringLiteral("\rThe file ") + reason +
                     QLatin1Char('.'),
                 cbClose, 400, 2);
        return false;
    // Other read failures show the reason on its own, while the case above builds a sentence
    // around it.
    default:
        InfoShow(0, mtError, QStringLiteral("File ") + upload.FileName + QStringLiteral("\r") + reason,
                 cbClose, 400, 2);
        return false;
    }
    if (!BuildOSChangeImage(bytes, upload)) {
        InfoShow(0, mtError,
                 QStringLiteral("Selected ") + Quote + QFileInfo(upload.FileName).fileName() + Quote +
                     QStringLiteral(
                         " file is not a valid ORVA OS change file.\rIts size must be from %1 to %2 bytes.")
                         .arg(OSChangeHeaderSize)
                         .arg(ExternalEEPROMSize),
                 cbClose, 400, 2);
        return false;
    }
    return true;
}

// Decodes the header of an OS change file: bytes 5 and 7 to 8 give the target OS, 6 and 9 to 10
// the source OS, 11 to 13 the target KRO and 14 to 16 the source KRO. The reads reach index 16, so
// OSChangeHeaderSize must stay at 17 or more.
TOSChangeInfo KROUploadOSInfo(const QByteArray& d, bool show) {
    TOSChangeInfo info;
    if (!show || d.size() < OSChangeHeaderSize)
        return info;
    info.FromOS = ByteVersionBuildToStr(uint8_t(d[6]), Word(d, 9));
    info.ToOS = ByteVersionBuildToStr(uint8_t(d[5]), Word(d, 7));
    // A KRO version of 0 leaves all four texts of the column empty. Otherwise the flag bits are
    // tested in order and the lower one wins: 0x0A gives Node, STD, SPI, and 0x15 gives
    // Coordinator, LP, UART.
    auto column = [](uint16_t kro, uint8_t flags, QString& k, QString& type, QString& mode, QString& iface) {
        if (kro == 0)
            return;
        k = WordVersionToStr(kro, 0x7F);
        type = flags & 1   ? QStringLiteral("Coordinator")
               : flags & 2 ? QStringLiteral("Node")
                           : QStringLiteral("unknown");
        mode = flags & 4 ? QStringLiteral("LP") : QStringLiteral("STD");
        iface = flags & 8 ? QStringLiteral("SPI") : flags & 16 ? QStringLiteral("UART") : QStringLiteral("-");
    };
    column(Word(d, 14), uint8_t(d[16]), info.FromKRO, info.FromType, info.FromMode, info.FromInterface);
    column(Word(d, 11), uint8_t(d[13]), info.ToKRO, info.ToType, info.ToMode, info.ToInterface);
    return info;
}

// Checks only that the folder and then the file exist; nothing is opened. An empty name passes, as
// there is no path to judge.
bool CheckUploadFilePath(const QString& fileName, bool showMessages, bool alreadyMarked) {
    if (fileName.isEmpty())
        return true;
    const QFileInfo fi(fileName);
    // A field that already carries its error mark gets no second box, but the result is still
    // false.
    const bool tell = showMessages && !alreadyMarked;
    if (!QDir(fi.absolutePath()).exists()) {
        if (tell)
            InfoShow(0, mtError,
                     QStringLiteral("The specified directory service attribute or value does not exists."),
                     cbClose, 380, 2, QStringLiteral("ORVNET Network Manager"));
        return false;
    }
    if (!fi.exists()) {
        if (tell)
            InfoShow(0, mtError,
                     QStringLiteral("File ") + fi.fileName() + QStringLiteral("\r\ndoes not exist."), cbClose,
                     400, 2);
        return false;
    }
    return true;
}

// Zero is shown as a plain "0", other values as four hex digits: 64 becomes "0x0040". Only the
// digits are put in upper case, so the prefix keeps its small x.
QString UploadValueText(uint16_t value) {
    if (value == 0)
        return QStringLiteral("0");
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// Refreshes the project's Upload record from the source that UpType names and returns what the
// page should show. Without a project the default result comes back. The two project sources
// report failure through FallBackToFile, a typed path through MarkFileError or ClearFileText.
TUploadSourceResult CheckUploadSource(const TUploadSourceInput& input, bool showMessages) {
    TUploadSourceResult r;
    if (!CurrentProject)
        return r;
    TProject& project = *CurrentProject;
    TUpload& upload = project.ORVNETMap.Upload;
    // Zeroed before a source is looked at, so an early failure cannot leave the length and
    // checksum of an earlier image.
    upload.Length = 0;
    upload.CheckSum = 0;
    auto fail = [&r]() {
        r.FallBackToFile = true;
        r.Ok = false;
        return r;
    };
    switch (upload.UpType) {
    case upKRO_HEX: {
        const int index = project.GetSelectIndexFile(ihexFile);
        // An index outside the list means that no HEX file is selected.
        if (index < 0 || index >= int(project.HexaFile.size())) {
            if (showMessages)
                InfoShow(0, mtInformation, QStringLiteral("HEX file not selected."), cbOK, 300, 3);
            return fail();
        }
        const TFileInPrj& f = project.HexaFile[size_t(index)];
        if (!QFileInfo::exists(f.AbsPath)) {
            // The host is told about the missing file even when showMessages is off; only the box
            // is held back.
            NetworkHost().MarkProjectFileMissing(ihexFile, index, f.AbsPath);
            if (showMessages)
                InfoShow(0, mtError,
                         QStringLiteral("Output HEX file ") + f.Name + QStringLiteral("\r\n does not exist."),
                         cbClose, 400, 2);
            return fail();
        }
        upload.FileName = f.AbsPath;
        upload.FileType = upKRO_HEX;
        if (!LoadKROUploadHex(upload, showMessages)) {
            // A failed load takes the name back, so the record does not name a file whose image is
            // not there.
            upload.FileName.clear();
            return fail();
        }
        r.ProjectFileName = f.Name;
        r.ProjectFilePath = f.AbsPath;
        break;
    }
    case upKRO_ORVA: {
        const TFileInPrj* chosen = nullptr;
        int using_ = 0;
        // Looks for the single plug-in in use, passing over folders and unused entries. The first
        // used file missing on disk ends the search at once, before the count of used files is
        // judged.
        for (size_t i = 0; i < project.PluginFile.size(); ++i) {
            TFileInPrj& f = project.PluginFile[i];
            if (!f.Using || f.FileType == fFolder)
                continue;
            if (!QFileInfo::exists(f.AbsPath)) {
                f.Exists = false;
                NetworkHost().MarkProjectFileMissing(orvaFile, int(i), f.AbsPath);
                if (showMessages)
                    InfoShow(0, mtError,
                             QStringLiteral("Plugin file ") + f.Name + QStringLiteral("\r\n does not exist."),
                             cbClose, 400, 2);
                return fail();
            }
            ++using_;
            // The pointer leads into project.PluginFile, so that list must not be resized until
            // the result has been filled in below.
            chosen = &f;
        }
        if (using_ > 1) {
            if (showMessages)
                InfoShow(
                    0, mtWarning,
                    QStringLiteral(
                        "Too many .orva files selected.\rOnly one .orva can be selected for the upload."),
                    cbOK, 400, 0);
            return fail();
        }
        if (!chosen) {
            if (showMessages)
                InfoShow(0, mtInformation, QStringLiteral("Plug-in file not selected."), cbOK, 300, 3);
            return fail();
        }
        upload.FileName = chosen->AbsPath;
        upload.FileType = upKRO_ORVA;
        if (!LoadKROUploadPlugin(upload, input.Module)) {
            upload.FileName.clear();
            return fail();
        }
        r.ProjectFileName = chosen->Name;
        r.ProjectFilePath = chosen->AbsPath;
        break;
    }
    default: {
        if (!CheckUploadFilePath(input.FileText, showMessages, input.FileMarked)) {
            // The mark is requested only when the field does not carry it yet. The typed text
            // stays in upload.FileName, but with an empty image.
            r.MarkFileError = !input.FileMarked;
            upload.FileName = input.FileText;
            ClearImage(upload);
            break;
        }
        upload.FileName = input.FileText;
        const QString ext = QFileInfo(input.FileText).suffix().toUpper();
        // Stays true for an empty path or another extension: the name is kept, the image is empty
        // and FileType keeps its former value.
        bool loaded = true;
        ClearImage(upload);
        if (ext == QLatin1String("HEX")) {
            upload.FileType = upKRO_HEX;
            loaded = LoadKROUploadHex(upload, showMessages);
        } else if (ext == QLatin1String("ORVA")) {
            upload.FileType = upKRO_ORVA;
            loaded = LoadKROUploadPlugin(upload, input.Module);
        } else if (ext == QLatin1String("BIN")) {
            upload.FileType = upKRO_OS;
            loaded = LoadKROUploadOSFile(upload);
        }
        if (!loaded) {
            upload.FileName.clear();
            r.ClearFileText = true;
        }
        // A failed load has cleared FileName above, so the OS details are filled only for an OS
        // change file that was really loaded.
        r.OSInfo = KROUploadOSInfo(upload.Data, !upload.FileName.isEmpty() && upload.FileType == upKRO_OS);
        break;
    }
    }
    r.LengthText = UploadValueText(upload.Length);
    r.CheckSumText = UploadValueText(upload.CheckSum);
    // Reached by a typed path even when its file was refused. The caller then sees Ok together
    // with MarkFileError or ClearFileText and "0" in both value texts.
    r.Ok = true;
    return r;
}

// Clears cfg.FileName first and sets it again only once a file is accepted, so an empty name
// afterwards means there is no usable configuration. A project file is loaded through the host at
// once; a typed path is only checked for existence and extension.
TUploadCfgResult CheckUploadCfgSource(const TUploadCfgInput& input, bool showMessages) {
    TUploadCfgResult r;
    if (!CurrentProject)
        return r;
    TProject& project = *CurrentProject;
    TUpload& cfg = project.ORVNETMap.UploadCfg;
    cfg.FileName.clear();
    if (cfg.UpType == upKRO_XML) {
        const int index = project.GetSelectIndexFile(cnfgFile);
        if (index < 0 || index >= int(project.ConfigFile.size())) {
            if (showMessages)
                InfoShow(0, mtInformation, QStringLiteral("XML file not selected."), cbOK, 300, 3);
            r.FallBackToFile = true;
            return r;
        }
        const TFileInPrj& f = project.ConfigFile[size_t(index)];
        if (!QFileInfo::exists(f.AbsPath)) {
            NetworkHost().MarkProjectFileMissing(cnfgFile, index, f.AbsPath);
            if (showMessages)
                InfoShow(0, mtError, QStringLiteral("File ") + f.Name + QStringLiteral("\r\ndoes not exist."),
                         cbClose, 400, 2);
            r.FallBackToFile = true;
            return r;
        }
        TNetworkHost& host = NetworkHost();
        // Zero means accepted. A plain XML file is passed by path alone, an archive also with its
        // unpacked content.
        int result = 1;
        if (QFileInfo(f.AbsPath).suffix().toUpper() != QLatin1String("XMLZIP")) {
            result = host.LoadTRConfigXML(f.AbsPath, nullptr);
        } else {
            QByteArray content;
            if (!UnpackConfigArchive(f.AbsPath, content)) {
                r.FallBackToFile = true;
                return r;
            }
            result = host.LoadTRConfigXML(f.AbsPath, &content);
            // Must come after the host's load, which reads this same buffer.
            content.fill('\0');
        }
        if (result != 0) {
            InfoShow(0, mtError,
                     QStringLiteral("The ") + Quote + f.Name + Quote +
                         QStringLiteral(" file does not contain valid configuration data."),
                     cbClose, 500, 2);
            r.FallBackToFile = true;
            return r;
        }
        cfg.FileName = f.AbsPath;
        cfg.FileType = upKRO_XML;
        r.ProjectFileName = f.Name;
        r.ProjectFilePath = f.AbsPath;
        return r;
    }
    if (cfg.UpType == upXML_File) {
        if (!CheckUploadFilePath(input.FileText, showMessages, input.FileMarked)) {
            r.MarkFileError = !input.FileMarked;
            return r;
        }
        const QString ext = QFileInfo(input.FileText).suffix().toUpper();
        // A path with another extension is neither marked nor reported; cfg.FileName just stays
        // empty.
        if (!input.FileText.isEmpty() && (ext == QLatin1String("XML") || ext == QLatin1String("XMLZIP"))) {
            cfg.FileName = input.FileText;
            cfg.FileType = upXML_File;
        }
    }
    return r;
}

// Unpacks with the remembered password when the path is the one opened last, otherwise through the
// host's password prompt. True does not promise content: with a remembered password that no longer
// fits, it comes back empty.
bool UnpackConfigArchive(const QString& path, QByteArray& content) {
    if (!CurrentProject)
        return false;
    TProject& project = *CurrentProject;
    QByteArray archive;
    ReadRegularFile(path, MaxArchiveEntrySize, archive);
    // The password of the archive opened last is not asked for again. Should it no longer fit (the
    // file was packed anew), the content stays empty and the reader reports the file as invalid.
    if (project.FCfgFileName == path) {
        if (!UnzipStream(archive, content, project.FCfgFilePassword))
            content.clear();
        return true;
    }
    QString password;
    if (!NetworkHost().AskConfigPassword(archive, content, password))
        return false;
    // Path and password are stored as a pair and only after the prompt succeeded. A cancelled
    // prompt thus keeps the earlier pair usable.
    project.FCfgFileName = path;
    project.FCfgFilePassword = password;
    password.fill(QLatin1Char('\0'));
    return true;
}

// Parses a configuration into SetupIDE.Config, from content when given and otherwise from the file
// at path. Returns 0 on success, 1 when the RF band or KRO version does not fit, and 2 for other
// failures.
int ReadTRConfigXML(const QString& path, const QByteArray* content, bool showMessages, bool networkUpload,
                    int band) {
    TConfig& config = SetupIDE.Config;
    // The loader works directly on the shared configuration, so this copy is what restores it
    // after a failure.
    const TConfig before = config;
    QByteArray xml;
    if (content) {
        xml = *content;
    } else {
        ReadRegularFile(path, MaxArchiveEntrySize, xml);
    }
    // A configuration for the network's devices must be written for the project's protocol.
    const int required = networkUpload && CurrentProject ? CurrentProject->Terminal.KROVersionID : -1;
    const TConfigDocumentError failure =
        LoadConfigDocumentFromFolder(config, xml, SetupIDE.PathConfiguration, KROVersions(), required, band);
    xml.fill('\0');
    if (failure == TConfigDocumentError::None) {
        // Only archives arrive with content, so Security records that the configuration came from
        // one.
        config.Security = content != nullptr;
        return 0;
    }
    config = before;
    // The definition loader has named the damaged installation itself; the user's file is not blamed.
    if (failure == TConfigDocumentError::Definition)
        return 2;
    const QString name = QFileInfo(path).fileName();
    // The band warning is shown regardless of showMessages and writes no log line, unlike the
    // failures below.
    if (failure == TConfigDocumentError::Band) {
        InfoShow(0, mtWarning,
                 QStringLiteral("The configuration file ") + name +
                     QStringLiteral(" can not be used.\rRF band does not correspond to connected TR module."),
                 cbOK, 350, 0);
        return 1;
    }
    // Both version failures return 1, but the unsupported version has its own text and is tested
    // first, leaving only the mismatch for the second branch.
    const bool version =
        failure == TConfigDocumentError::Version || failure == TConfigDocumentError::VersionMismatch;
    if (showMessages) {
        AddLog(QStringLiteral("<FONT color=\"#D20000\">TR configuration opening error</FONT>"));
        if (failure == TConfigDocumentError::Version)
            InfoShow(0, mtWarning, QStringLiteral("Not supported version.\rUpgrade ORVA IDE, please."), cbOK,
                     350, 0);
        else if (version)
            InfoShow(0, mtWarning,
                     QStringLiteral("The configuration file ") + name +
                         QStringLiteral(
                             " can not be used.\rKRO version does not correspond to connected TR module."),
                     cbOK, 350, 0);
        else
            InfoShow(0, mtError,
                     QStringLiteral("The ") + Quote + name + Quote +
                         QStringLiteral(" file does not contain valid configuration data."),
                     cbClose, 500, 2);
    }
    return version ? 1 : 2;
}

bool NetworkUploadReady() {
    // Bit 7 of the low byte is masked out before comparing: 0x02A6 counts as 0x0226 and passes,
    // while 0x0285 counts as 0x0205 and fails, though unmasked it would pass. Without a project
    // the version is 0, which is never ready.
    const uint16_t v = CurrentProject ? CurrentProject->Terminal.KROVersion & 0xFF7F : 0;
    return MeshKRO.Loaded && v >= 0x0226 && MeshKRO.CoordinatorRM4x;
}

// The fixed value replaces whatever was entered, and leaving the fixed state turns it into 0xFFFF.
// An earlier entry is not restored: 0x1234 becomes 0xC05E and then 0xFFFF.
QString UploadHWPIDText(const QString& current, bool fixed) {
    if (fixed)
        return QStringLiteral("0xC05E");
    return current == QLatin1String("0xC05E") ? QStringLiteral("0xFFFF") : current;
}

// With a checked source the type follows the loaded file and is read-only; otherwise the type
// chosen on the page decides which value fields can be edited.
TUploadPageLayout UpdateUploadPage(const TUploadPageInput& in) {
    TUploadPageLayout l;
    const TUpload* u = CurrentProject ? &CurrentProject->ORVNETMap.Upload : nullptr;
    bool osChange = false;
    if (in.SourceChecked) {
        l.TypeReadOnly = true;
        // The index depends on FileType values running in the order of the type box; larger values
        // show as 2.
        l.TypeIndex = u ? std::clamp(int(u->FileType), 0, 2) : 0;
        osChange = l.TypeIndex == 2;
        if (osChange) {
            l.ResetCheckSum = true;
            l.CheckSumEnabled = false;
        }
        l.ShowOSInfo = osChange;
    } else {
        l.BrowseEnabled = false;
        l.TypeIndex = in.TypeIndex;
        osChange = in.TypeIndex == 2;
        l.ResetLengthAndCheckSum = osChange;
        l.LengthEditable = l.CheckSumEditable = !osChange;
        // An OS change carries no checksum of its own: the field is greyed with its label. The
        // length stays enabled, as the network's readiness leaves it, but takes no typing.
        l.CheckSumEnabled = !osChange;
    }
    l.HWPIDText = UploadHWPIDText(in.HWPIDText, osChange);
    l.HWPIDFixed = osChange;
    if (l.ShowOSInfo) {
        // The OS details take room above the value fields, so everything below them moves down.
        l.ValuesTop = 204, l.Step1Top = 245, l.Step2Top = 325, l.Step3Top = 405, l.GroupHeight = 475;
    }
    const int needed = l.ShowOSInfo ? 815 : 665;
    // With room to spare the control fills the pager less 35, otherwise it keeps its minimum,
    // which is the needed height less the same 35. With OS details a pager of 900 gives 865 and
    // one of 800 gives 780; without them, 650 gives 630.
    l.ControlPagerHeight = needed < in.PagerHeight ? in.PagerHeight - 35 : (l.ShowOSInfo ? 780 : 630);
    return l;
}

// Verify and load need only a ready network, while upload also needs a checked source. When the
// network is not ready the source is unchecked too.
TUploadActions EnableNetworkUpload(bool sourceChecked) {
    TUploadActions a;
    const bool ready = NetworkUploadReady();
    a.Upload = ready && sourceChecked;
    a.Verify = a.Load = ready;
    a.PageEnabled = ready;
    a.UncheckSource = !ready;
    return a;
}

// The tags match TUploadDestination: 2 opens the node address, 3 the hardware profile, and 1
// neither. The profile text changes only for tag 3, where an OS change locks it to the fixed
// value.
TUploadDestinationFields RadioButtonDestinationClick(int tag, int typeIndex, const QString& hwpidText) {
    TUploadDestinationFields f;
    f.HWPIDText = hwpidText;
    f.AddressEnabled = tag == 2;
    f.HWPIDEnabled = tag == 3;
    if (tag == 3) {
        f.HWPIDFixed = typeIndex == 2;
        f.HWPIDText = UploadHWPIDText(hwpidText, f.HWPIDFixed);
    }
    return f;
}

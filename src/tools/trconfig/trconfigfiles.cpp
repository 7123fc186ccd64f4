/*
 * Moves the TR configuration in SetupIDE.Config to and from disk as an XML document, as that
 * document packed under a password, or as a fixed-size binary record. Saving turns the element map
 * into XML in memory, then either zips it with the project's password or writes it as it is, and
 * both ways end in WriteFileAtomic. Loading parses the bytes into a TXmlElement tree and hands it
 * to LoadConfigDocument with limits taken from the project or the attached module. An archive has
 * to be unpacked by ReadConfigArchive first and its content passed on, because the XML readers
 * otherwise read the named file directly. The password remembered in CurrentProject during that
 * step is the one SaveTRConfigXML later packs with.
 */
#include "tools/trconfig/trconfigfiles.h"

#include "common/configimage.h"
#include "common/htmltext.h"
#include "common/kro.h"
#include "common/messagebox.h"
#include "common/messagesink.h"
#include "common/xmlelement.h"
#include "common/ziparchive.h"
#include "device/myusbdevice.h"
#include "logs/outputlogs.h"
#include "network/kroversion.h"
#include "network/meshkro.h"
#include "network/peripheraltexts.h"
#include "platform/rawfilename.h"
#include "platform/regularfile.h"
#include "state/fileinprj.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <sys/stat.h>

namespace {

constexpr int kMaxPasswordText = 254;
// Far more than a ".trcnfg" record file holds.
constexpr qint64 kMaxRecordFile = 64 * 1024;
// Log lines are HTML, which is why file names put into them go through TextToHTML first, while the
// message box texts take the plain name.
const QString kOpeningError = QStringLiteral("<FONT color=\"#D20000\">TR configuration opening error</FONT>");
const QString kNotSupported = QStringLiteral("Not supported version.\rUpgrade ORVA IDE, please.");

// Returns a reference to a function-local static, so the saver can set the flag and
// ResetPlainPasswordWarning can clear it through the same call.
bool& PlainPasswordWarned() {
    static bool warned = false;
    return warned;
}

QString NoValidData(const QString& name) {
    return QStringLiteral("The \"") + name +
           QStringLiteral("\" file does not contain valid configuration data.");
}

// The index of the protocol version whose number is major × 256, or -1.
int VersionIndexOf(int major) {
    // The limit keeps major * 256 within 16 bits: 255 gives 65280. Major 3 looks for VerI 768
    // (0x0300), so an entry with a non-zero low byte does not match.
    if (major < 0 || major > 0xFF)
        return -1;
    const QList<TVersion> versions = KROVersions();
    for (int i = 0; i < versions.size(); ++i)
        if (versions[i].VerI == major * 256)
            return i;
    return -1;
}

bool ReadDocument(const QString& fileName, const QByteArray* content, TXmlElement& root) {
    // A given content wins even when it is empty; the file on disk is then not touched, and an
    // empty archive result fails in the parser.
    if (content)
        return ParseXml(*content, root);
    QByteArray data;
    if (ReadRegularFile(fileName, MaxArchiveEntrySize, data) != TReadFile::Ok)
        return false;
    return ParseXml(data, root);
}

// Whether an element's value goes into the file, and under which element name.
QString WrittenKind(const TElementCnfg& e) {
    // An empty result means the element is left out of the document. Read-only elements are
    // dropped except ConfigFrameCheck and ConfigEditPwd, which are written regardless, so their
    // protection state is kept in the file.
    switch (e.TypeV) {
    case ConfigBit:
        return e.ReadOnly || e.ID == 310 ? QString() : QStringLiteral("ConfigBit");
    case ConfigBits:
        return e.ReadOnly ? QString() : QStringLiteral("ConfigBits");
    case ConfigByte:
        return e.ReadOnly ? QString() : QStringLiteral("ConfigByte");
    case ConfigBytes:
        return e.ReadOnly ? QString() : QStringLiteral("ConfigBytes");
    case ConfigFrameCheck:
        return QStringLiteral("ConfigFrameCheck");
    case ConfigEditPwd:
        return QStringLiteral("ConfigEditPwd");
    case ConfigMemo:
        // Memo text is stored under the element name ConfigText, while elements of the type
        // ConfigText itself fall to the default and are not written.
        return e.ReadOnly ? QString() : QStringLiteral("ConfigText");
    case ConfigInt:
        return e.ReadOnly ? QString() : QStringLiteral("ConfigInt");
    default:
        return QString();
    }
}

// Has to cover the same types as WrittenKind: a type named there but missing here would be written
// with an empty Value.
QString ValueText(const TElementCnfg& e) {
    switch (e.TypeV) {
    case ConfigBit:
        return e.Bit_Value ? QStringLiteral("True") : QStringLiteral("False");
    case ConfigBits:
        return QString::number(e.Bits_Value);
    case ConfigByte:
        return QString::number(e.Byte_Value);
    case ConfigBytes:
        return QString::number(quint64(e.Bytes_Value), 16).toUpper().rightJustified(e.Bytes_Size, u'0');
    case ConfigFrameCheck:
        return e.FrameCheck_Value ? QStringLiteral("True") : QStringLiteral("False");
    case ConfigEditPwd:
        return e.EditPwd_Value;
    case ConfigMemo:
        // The editor stores memo lines with CR LF; the file gets LF alone, so "a\r\nb" is written
        // as "a\nb".
        return QString(e.MemoValue).remove(u'\r');
    case ConfigInt:
        return QString::number(e.Int_Value);
    default:
        return QString();
    }
}

// Looks at the stored text only, so a password counts even while the check that switches its
// protection on is off. These are the same two IDs that GetSecurityState reads as passwords.
bool HoldsPasswords(const TConfig& config) {
    for (int id : {302, 305}) {
        const auto it = config.Element.constFind(id);
        if (it != config.Element.constEnd() && !it->EditPwd_Value.isEmpty())
            return true;
    }
    return false;
}

// Writes data beside the target and renames it over; owner-only permissions when asked, set before
// the file gets its name so the content is never readable by others.
bool WriteFileAtomic(const QString& fileName, const QByteArray& data, bool ownerOnly) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so each early
    // return leaves an existing configuration file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Works on the descriptor of the still unnamed file. If the permissions cannot be set, nothing
    // is saved rather than a file with wider access.
    if (ownerOnly && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return false;
    }
    // write() returns -1 on an error and may return a smaller count; comparing with the full size
    // catches both.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Only the first button counts as consent; any other answer keeps the existing file.
bool Replace(const QString& fileName) {
    return InfoShow(0, mtConfirmation,
                    QStringLiteral("File TR configuration \"") + QFileInfo(fileName).fileName() +
                        QStringLiteral("\" already exists.\rReplace it?"),
                    cbYesNo, 380, 1) == mrBoxFirst;
}

} // namespace

TConfigContext CurrentConfigContext() {
    TConfigContext c;
    // Without a device thread KSMactive keeps its default of false, so no module limits apply.
    if (TmyUSBDevice* device = MainDeviceThread())
        c.KSMactive = device->KSM();
    c.NetworkMode = MeshKRO.ConfigLoaded;
    return c;
}

QString GetDefinitionFileName(int index) {
    const QString name = TRConfigFileName(index);
    // The empty name is tested first because QDir::filePath with an empty name returns the folder
    // itself, which a caller would take for a definition file.
    return name.isEmpty() ? QString() : QDir(SetupIDE.PathConfiguration).filePath(name);
}

QByteArray TRConfigXMLDocument(const TConfig& config) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("ConfigGroup"));
    w.writeAttribute(QStringLiteral("Name"), QStringLiteral("TR"));
    const QList<TVersion> versions = KROVersions();
    // VersionID is an index into KROVersions(). An index outside the list writes the text for
    // version 0 instead of reading past the end.
    const uint16_t verI =
        config.VersionID >= 0 && config.VersionID < versions.size() ? versions[config.VersionID].VerI : 0;
    w.writeAttribute(QStringLiteral("Version"), KROVersionToStr(verI));
    // QMap keeps its keys in ascending order.
    for (const TElementCnfg& e : config.Element) {
        const QString kind = WrittenKind(e);
        if (kind.isEmpty())
            continue;
        // writeEmptyElement leaves the tag open for attributes, so the three calls below must
        // follow directly, before the next element is started. GetSecurityState skips a child that
        // lacks any of the three.
        w.writeEmptyElement(kind);
        w.writeAttribute(QStringLiteral("ID"), QString::number(e.ID));
        w.writeAttribute(QStringLiteral("Name"), e.Name);
        w.writeAttribute(QStringLiteral("Value"), ValueText(e));
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

uint8_t SaveTRConfigXML(const QString& fileName) {
    const TConfig& config = SetupIDE.Config;
    bool ok = false;
    const QByteArray document = TRConfigXMLDocument(config);
    if (config.Security) {
        QByteArray zip;
        // With Security on there is no fallback to plain text: a missing project or an empty
        // password makes the save fail and be reported.
        const QString password = CurrentProject ? CurrentProject->FCfgFilePassword : QString();
        // The && chain writes the file only after zipping has succeeded. The entry inside takes
        // the archive's name with the last suffix replaced: "node.a.xmlzip" holds "node.a.xml".
        ok = !password.isEmpty() &&
             ZipStream(document, zip, QFileInfo(fileName).completeBaseName() + QStringLiteral(".xml"),
                       password) &&
             WriteFileAtomic(fileName, zip, false);
    } else {
        // Passwords in a file anybody can read: the owner alone may read it, and the user hears
        // about it once.
        const bool secrets = HoldsPasswords(config);
        if (secrets && !PlainPasswordWarned()) {
            // Set before the dialog is shown and whatever the write below returns, so a failed
            // save also uses up the one warning.
            PlainPasswordWarned() = true;
            ShowWarning(
                QStringLiteral("The TR configuration file holds the access password or the user key as "
                               "plain text.\rEncrypt the file to protect them."),
                380);
        }
        ok = WriteFileAtomic(fileName, document, secrets);
    }
    if (!ok) {
        AddLog(QStringLiteral("<FONT color=\"#D20000\">TR configuration saving error</FONT>"));
        InfoShow(0, mtError, QStringLiteral("TR configuration saving error."), cbClose, 320, 2);
        return 1;
    }
    AddLog(QStringLiteral("TR Configuration saved: <B>") + TextToHTML(fileName) + QStringLiteral("</B>"));
    return 0;
}

bool GetConfigFileVersion(const QString& fileName, bool showMessages, QString& version,
                          const QByteArray* content) {
    version.clear();
    TXmlElement root;
    bool versionError = false;
    // A file that cannot be read, does not parse or has no Version attribute skips this block and
    // is reported as invalid data, with versionError still false.
    if (ReadDocument(fileName, content, root) && root.HasAttr(QStringLiteral("Version"))) {
        const int major = ConfigFileMajorVersion(root.Attr(QStringLiteral("Version")));
        // A Version with major number 3 yields "3.00" if a definition exists for it; the minor
        // part of the result is fixed text, not taken from the file.
        if (major >= 0 && VersionIndexOf(major) >= 0) {
            version = QString::number(major) + QStringLiteral(".00");
            return true;
        }
        // Tells a readable version without a definition, which asks for an upgrade, from a version
        // text that gave no number, which counts as invalid data.
        versionError = major >= 0;
    }
    version = QStringLiteral("unknown");
    if (showMessages) {
        if (versionError)
            InfoShow(0, mtWarning, kNotSupported, cbOK, 350, 0);
        else
            InfoShow(0, mtError, NoValidData(QFileInfo(fileName).fileName()), cbClose, 350, 2);
    }
    return false;
}

uint8_t GetSecurityState(const TFileInPrj& file) {
    if (file.FileType != cnfgFile)
        return 0;
    TXmlElement root;
    if (!ReadDocument(file.AbsPath, nullptr, root) || !root.HasAttr(QStringLiteral("Version")))
        return 0;
    // A version text that yields a negative number ends here too, so a file without a usable
    // version has no security state.
    if (ConfigFileMajorVersion(root.Attr(QStringLiteral("Version"))) < 3)
        return 0;
    bool a = false, u = false, p = false, k = false;
    for (const TXmlElement& e : root.Children) {
        if (!e.HasAttr(QStringLiteral("ID")) || !e.HasAttr(QStringLiteral("Name")) ||
            !e.HasAttr(QStringLiteral("Value")))
            continue;
        const QString id = e.Attr(QStringLiteral("ID"));
        const QString value = e.Attr(QStringLiteral("Value"));
        // The flags are gathered with |= over all children, so the order of elements in the file
        // does not matter. Check 300 belongs to password 302, and check 303 to key 305.
        if (e.Name == QLatin1String("ConfigFrameCheck") && value == QLatin1String("True")) {
            a |= id == QLatin1String("300");
            u |= id == QLatin1String("303");
        } else if (e.Name == QLatin1String("ConfigEditPwd") && !value.isEmpty()) {
            p |= id == QLatin1String("302");
            k |= id == QLatin1String("305");
        }
    }
    // The incomplete state is tested first and wins: access protection with its password plus a
    // user key check without its key gives 1, not 2.
    if ((a && !p) || (u && !k))
        return 1;
    if ((a && p) || (u && k))
        return 2;
    return 0;
}

int ConfigFileImage(const TFileInPrj& file) {
    switch (GetSecurityState(file)) {
    case 1:
        return 225;
    case 2:
        return 226;
    default:
        // Archives are not examined by GetSecurityState, which returns 0 for them, so they reach
        // this line and get image 42; plain files without protection get 43.
        return file.FileType == cnfgZipFile ? 42 : 43;
    }
}

uint8_t LoadTRConfigXML(const QString& fileName, bool showMessages, const QByteArray* content) {
    TConfig& config = SetupIDE.Config;
    const TConfigContext context = CurrentConfigContext();
    const QString name = QFileInfo(fileName).fileName();
    // Preset to Format so that a file which cannot be read or parsed takes the same path as one
    // with invalid content.
    TConfigDocumentError failure = TConfigDocumentError::Format;
    TXmlElement root;
    if (ReadDocument(fileName, content, root)) {
        TConfigDocumentRules rules;
        rules.DefinitionIndex = VersionIndexOf;
        // The loader is asked for only when the document's version is known, and its return value
        // 0 is turned into true here; it writes its own messages to the log through the callback.
        rules.LoadDefinition = [](TConfig& c, int index) {
            return LoadKROConfig(c, GetDefinitionFileName(index), KROVersions(), true,
                                 [](const QString& line) { AddLog(line); }) == 0;
        };
        // A network node or a module in service mode speaks one protocol version and has one RF
        // band; a file for another would write bytes the module reads differently.
        if (context.NetworkMode && CurrentProject)
            rules.RequiredVersionID = CurrentProject->Terminal.KROVersionID;
        else if (context.KSMactive)
            rules.RequiredVersionID = config.KSMKROVersionID;
        if (context.NetworkMode || context.KSMactive)
            rules.Band = config.KSMDataE[11] & 3;
        failure = LoadConfigDocument(config, root, rules);
    }
    switch (failure) {
    case TConfigDocumentError::None:
        return 0;
    case TConfigDocumentError::Definition:
        return 2; // the definition loader has reported it
    case TConfigDocumentError::Version:
        if (showMessages) {
            AddLog(kOpeningError);
            InfoShow(0, mtWarning, kNotSupported, cbOK, 350, 0);
        }
        return 1;
    case TConfigDocumentError::VersionMismatch:
        if (showMessages) {
            AddLog(kOpeningError);
            InfoShow(0, mtWarning,
                     QStringLiteral("The configuration file ") + name +
                         QStringLiteral(
                             " can not be used.\rKRO version does not correspond to connected TR module."),
                     cbOK, 350, 0);
        }
        return 1;
    case TConfigDocumentError::Band:
        InfoShow(0, mtWarning,
                 QStringLiteral("The configuration file ") + name +
                     QStringLiteral(" can not be used.\rRF band does not correspond to connected TR module."),
                 cbOK, 350, 0);
        return 1;
    case TConfigDocumentError::Format:
        break;
    }
    // A silent caller gets 2 and is not offered a new configuration, so the result 3 occurs only
    // with messages on.
    if (!showMessages)
        return 2;
    AddLog(kOpeningError);
    // While a module or a network fixes what the file must hold, the user is only told of the
    // invalid data and not asked about creating a new configuration.
    if (context.KSMactive || context.NetworkMode) {
        InfoShow(0, mtError, NoValidData(name), cbClose, 500, 2);
        return 2;
    }
    const int answer = InfoShow(0, mtError, NoValidData(name) + QStringLiteral("\rCreate new configuration?"),
                                cbYesNo, 500, 2);
    return answer == mrBoxFirst ? 3 : 2;
}

bool ReadConfigArchive(const QString& path, QByteArray& content, const TAskConfigPassword& askPassword) {
    content.clear();
    QByteArray archive;
    ReadRegularFile(path, MaxArchiveEntrySize, archive);
    TProject* project = CurrentProject;
    // The remembered password is used only when the path matches exactly as text; for any other
    // archive the user is asked again.
    if (project && !project->FCfgFileName.isEmpty() && project->FCfgFileName == path) {
        UnzipStream(archive, content, project->FCfgFilePassword);
        return true;
    }
    QString password;
    // A caller that passes no function is treated like a user who cancels: content stays empty and
    // nothing is remembered.
    if (!askPassword || !askPassword(archive, content, password))
        return false;
    // Kept in memory for the session only; the project file never holds it.
    if (project) {
        // Path and password are replaced together, because the test above trusts the password only
        // for the path stored with it.
        project->FCfgFileName = path;
        project->FCfgFilePassword = password;
    }
    password.fill(u'\0');
    return true;
}

uint8_t ExportTRConfig(const QString& fileName, const std::function<void()>& buildImages) {
    // The question is asked only if the file exists. Declining returns 0 before buildImages runs,
    // so the caller sees no error.
    if (StatRawName(fileName).Exists && !Replace(fileName))
        return 0;
    if (buildImages)
        buildImages();
    if (!SaveRawName(fileName, MakeTRCNFGRecord(SetupIDE.Config))) {
        AddLog(QStringLiteral("<FONT color=\"#D20000\">TR Configuration export error</FONT>"));
        InfoShow(0, mtError, QStringLiteral("TR Configuration export error."), cbClose, 320, 2);
        return 1;
    }
    AddLog(QStringLiteral("TR Configuration exported to <B>") + TextToHTML(fileName) +
           QStringLiteral("</B>"));
    return 0;
}

uint8_t ReadTRConfigFile(const QString& fileName, QByteArray& record) {
    const QString importError =
        QStringLiteral("<FONT color=\"#D20000\">TR Configuration import error</FONT>");
    // A record file is 34 bytes; what follows a record is not read.
    if (ReadRegularFile(fileName, kMaxRecordFile, record) == TReadFile::Ok)
        record.truncate(kTRCNFGSize);
    else
        record.clear();
    int version = 0;
    switch (CheckTRCNFGRecord(record, version)) {
    case TTRCNFGCheck::Ok:
        return 0;
    case TTRCNFGCheck::Short:
        AddLog(importError);
        InfoShow(0, mtError, QStringLiteral("TR Configuration import error."), cbClose, 320, 2);
        return 1;
    case TTRCNFGCheck::NewerVersion:
        InfoShow(0, mtWarning, kNotSupported, cbOK, 350, 0);
        return 1;
    case TTRCNFGCheck::CheckByte:
    case TTRCNFGCheck::NoVersion:
        break;
    }
    InfoShow(0, mtError, NoValidData(QFileInfo(fileName).fileName()), cbClose, 350, 2);
    AddLog(importError);
    return 1;
}

void ResetPlainPasswordWarning() {
    PlainPasswordWarned() = false;
}

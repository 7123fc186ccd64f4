#include "cmd/config_cmd.h"

#include "cmd/errorlist_cmd.h"
#include "common/configimage.h"
#include "common/xmlelement.h"
#include "platform/rawfilename.h"
#include "platform/regularfile.h"

#include <QFile>

// The built-in definitions live in the static core library; their resource must be registered by
// name from the global namespace.
static void InitTRConfigResource() {
    Q_INIT_RESOURCE(trconfig_cmd);
}

namespace cmd {

namespace {

[[noreturn]] void ResourceError() {
    throw ECmdError(QStringLiteral("Resource Error"));
}

} // namespace

TConfig& TRConfig() {
    static TConfig config;
    return config;
}

uint8_t LoadTRConfigDefinition(TConfig& config, const QString& resourceName) {
    InitTRConfigResource();
    QFile resource(QStringLiteral(":/trconfig/") + resourceName);
    QByteArray xml; // a missing resource reads as no XML, which empties the model and fails
    if (resource.open(QIODevice::ReadOnly)) {
        xml = resource.readAll();
    }
    switch (ReadTRConfigDefinition(config, xml, nullptr)) {
    case TTRConfigFailure::None:
        return 0;
    case TTRConfigFailure::Format:
        return 2;
    default:
        return 1;
    }
}

void SelectTRConfigResource(TConfig& config, uint8_t moduleType, uint8_t osVersion, uint8_t rfBand) {
    const bool os2 = osVersion >= 0x34 && osVersion <= 0x3F;
    if (LoadTRConfigDefinition(config, os2 ? QStringLiteral("TR_config_2_00")
                                           : QStringLiteral("TR_config_3_00")) != 0) {
        ResourceError();
    }
    ApplyDefaultValues(config, rfBand & kCfgRFBandUserMask, moduleType);
}

void LoadTRConfigXML(TConfig& config, const QString& fileName) {
    // A file that cannot be read is told as such, as for the other kinds of file; only what was
    // read and is no configuration is of the wrong format.
    QByteArray xml;
    if (ReadRegularFile(fileName, MaxXmlFileSize, xml) != TReadFile::Ok) {
        RaiseToken("FILE_READ");
    }
    TXmlElement root;
    if (!ParseXml(xml, root)) {
        RaiseToken("FILE_FORMAT");
    }
    LoadTRConfigRoot(config, root);
}

void LoadTRConfigRoot(TConfig& config, const TXmlElement& root) {
    TConfigDocumentRules rules;
    // The tool knows the three built-in definitions by their major version.
    rules.DefinitionIndex = [](int major) { return major >= 1 && major <= 3 ? major - 1 : -1; };
    rules.UnreadableVersionUnsupported = true;
    rules.LoadDefinition = [](TConfig& c, int index) {
        if (LoadTRConfigDefinition(c, QStringLiteral("TR_config_%1_00").arg(index + 1)) != 0) {
            ResourceError();
        }
        return true;
    };
    switch (LoadConfigDocument(config, root, rules)) {
    case TConfigDocumentError::None:
        return;
    case TConfigDocumentError::Version:
    case TConfigDocumentError::VersionMismatch:
        RaiseToken("FILE_UNSUPPORT");
    default:
        RaiseToken("FILE_FORMAT");
    }
}

void BuildConfigOrRaise(TConfig& config) {
    try {
        BuildConfigBytes(config);
    } catch (const EConfigSecret&) {
        RaiseToken("FILE_INVALID_DATA"); // a hexadecimal secret with other characters
    }
}

int CheckTRCNFGFile(TConfig& config, const QString& fileName, uint8_t osVersion) {
    QByteArray bytes;
    // A record file is 34 bytes; what follows a record is not read.
    if (ReadRegularFile(fileName, 64 * 1024, bytes) == TReadFile::Ok) {
        bytes.truncate(kTRCNFGSize);
    } else {
        bytes.clear();
    }
    int version = 0;
    switch (CheckTRCNFGRecord(bytes, version)) {
    case TTRCNFGCheck::Short:
        RaiseToken("FILE_READ");
    case TTRCNFGCheck::CheckByte:
        RaiseToken("FILE_CRC");
    case TTRCNFGCheck::NoVersion:
        RaiseToken("FILE_FORMAT");
    case TTRCNFGCheck::NewerVersion:
        RaiseToken("FILE_UNSUPPORT");
    case TTRCNFGCheck::Ok:
        break;
    }
    const int result =
        (osVersion < 0x34 || (osVersion < 0x40 && version > 2) || (osVersion >= 0x40 && version < 3)) ? 1 : 0;
    ApplyTRCNFGRecord(bytes, config);
    return result;
}

} // namespace cmd

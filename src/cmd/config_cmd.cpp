#include "cmd/config_cmd.h"

#include "cmd/errorlist_cmd.h"
#include "common/ansitext.h"
#include "common/texthelpers.h"
#include "common/xmlelement.h"
#include "platform/rawfilename.h"

#include <QFile>

#include <algorithm>
#include <memory>

// The built-in definitions live in the static core library; their resource must be registered by
// name from the global namespace.
static void InitTRConfigResource() {
    Q_INIT_RESOURCE(trconfig_cmd);
}

namespace cmd {

namespace {

constexpr int kMaxPasswordText = 254;

[[noreturn]] void ResourceError() {
    throw ECmdError(QStringLiteral("Resource Error"));
}

uint8_t ValueByte(const TCnfgValue& v) {
    switch (v.TypeV) {
    case ConfigBit:
        return v.Bit_Value ? 1 : 0;
    case ConfigBits:
        return v.Bits_Value;
    case ConfigByte:
        return v.Byte_Value;
    case ConfigFrameCheck:
        return v.FrameCheck_Value ? 1 : 0;
    case ConfigInt:
        return uint8_t(v.Int_Value);
    default:
        return 0;
    }
}

// An element counts as set for the rules when its bit or bits value is nonzero.
bool IsSet(const TConfig& config, int id) {
    const auto it = config.Element.constFind(id);
    if (it == config.Element.constEnd()) {
        return false;
    }
    switch (it->TypeV) {
    case ConfigBit:
        return it->Bit_Value;
    case ConfigBits:
        return it->Bits_Value != 0;
    default:
        return false;
    }
}

// The element ids of a rule, each read up to its ","; false when one is not an integer.
bool RuleIds(const QString& text, QList<int>& ids) {
    QString list = text;
    if (!list.endsWith(u',')) {
        list += u',';
    }
    QStringList parts = list.split(u',');
    parts.removeLast();
    for (const QString& part : parts) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok) {
            return false;
        }
        ids.append(id);
    }
    return true;
}

// Conflict and invalid rules: broken when the rule's element and any listed one are set.
bool ExclusiveRulesHold(const TConfig& config, const QList<TRule>& rules) {
    for (const TRule& rule : rules) {
        QList<int> ids;
        if (!RuleIds(rule.Text, ids)) {
            return false;
        }
        if (!IsSet(config, rule.ID)) {
            continue;
        }
        for (int id : ids) {
            if (IsSet(config, id)) {
                return false;
            }
        }
    }
    return true;
}

TCnfgValue ReadValue(const TXmlElement& e) {
    TCnfgValue v;
    for (const auto& [name, value] : e.Attributes) {
        if (name == QLatin1String("ID")) {
            v.ID = XmlToInt(value);
        } else if (name == QLatin1String("Name")) {
            v.Name = value;
        } else if (name == QLatin1String("Value")) {
            if (e.Name == QLatin1String("ConfigBit")) {
                v.TypeV = ConfigBit;
                v.Bit_Value = XmlToBool(value);
            } else if (e.Name == QLatin1String("ConfigBits")) {
                v.TypeV = ConfigBits;
                v.Bits_Value = uint8_t(XmlToInt(value));
            } else if (e.Name == QLatin1String("ConfigByte")) {
                v.TypeV = ConfigByte;
                v.Byte_Value = uint8_t(XmlToInt(value));
            } else if (e.Name == QLatin1String("ConfigBytes")) {
                v.TypeV = ConfigBytes;
                v.Bytes_Value = XmlHexToInt64(value);
            } else if (e.Name == QLatin1String("ConfigInt")) {
                bool ok = false;
                v.TypeV = ConfigInt;
                v.Int_Value = value.trimmed().toInt(&ok, 10);
                if (!ok) {
                    throw TXmlFormatError{value};
                }
            } else if (e.Name == QLatin1String("ConfigText")) {
                v.TypeV = ConfigMemo;
                v.MemoValue = QString(value).replace(QLatin1String("\n"), QLatin1String("\r\n"));
            } else if (e.Name == QLatin1String("ConfigEditPwd")) {
                v.TypeV = ConfigEditPwd;
                v.EditPwd_Value = value.left(kMaxPasswordText);
            } else if (e.Name == QLatin1String("ConfigFrameCheck")) {
                v.TypeV = ConfigFrameCheck;
                v.FrameCheck_Value = XmlToBool(value);
            }
        }
    }
    return v;
}

bool KnownValueKind(const QString& name) {
    static const QStringList kinds = {"ConfigBit", "ConfigBits", "ConfigByte",    "ConfigBytes",
                                      "ConfigInt", "ConfigText", "ConfigEditPwd", "ConfigFrameCheck"};
    return kinds.contains(name);
}

void WriteBytes(TByte& block, int address, uint64_t value, int size) {
    // The value has eight bytes; the definition reader refuses a wider size.
    size = std::min(size, int(sizeof value));
    for (int i = 0; i < size && address + i < int(block.size()); ++i) {
        block[size_t(address + i)] = uint8_t(value >> (8 * i));
    }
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
    const uint8_t band = rfBand & 3;
    for (const TCnfgValue& d : std::as_const(config.DefaultValues)) {
        auto it = config.Element.find(d.ID);
        if (it == config.Element.end()) {
            continue;
        }
        TElementCnfg& e = *it;
        e.Bit_Value = d.Bit_Value;
        e.Bits_Value = d.Bits_Value;
        e.Byte_Value = d.Byte_Value;
        e.Bytes_Value = d.Bytes_Value;
        e.FrameCheck_Value = d.FrameCheck_Value;
        e.EditPwd_Value = d.EditPwd_Value;
        e.Int_Value = d.Int_Value;
        switch (d.ID) {
        case 18:
            if (moduleType < 8 || moduleType > 12) {
                e.Byte_Value = 5;
            }
            break;
        case 101:
            e.Bits_Value = band;
            break;
        case 102:
            // Band 3 names no band of the definitions: the definition's own default stays.
            if (band == 0) {
                e.Byte_Value = 52;
            } else if (band == 1) {
                e.Byte_Value = 104;
            } else if (band == 2) {
                e.Byte_Value = 8;
            }
            break;
        case 103:
            e.Byte_Value = 2;
            break;
        case 302:
        case 305:
            e.EditPwd_Size = d.EditPwd_Size;
            break;
        default:
            break;
        }
    }
}

void LoadTRConfigXML(TConfig& config, const QString& fileName) {
    TXmlElement root;
    if (!LoadXmlFile(fileName, root)) {
        RaiseToken("FILE_FORMAT");
    }
    LoadTRConfigRoot(config, root);
}

void LoadTRConfigXMLData(TConfig& config, const QByteArray& data) {
    TXmlElement root;
    if (!ParseXml(data, root)) {
        RaiseToken("FILE_FORMAT");
    }
    LoadTRConfigRoot(config, root);
}

void LoadTRConfigRoot(TConfig& config, const TXmlElement& root) {
    if (!root.HasAttr(QStringLiteral("Version"))) {
        RaiseToken("FILE_FORMAT");
    }
    QString version = root.Attr(QStringLiteral("Version"));
    if (version == QLatin1String("1.0")) {
        version = QStringLiteral("1.00");
    }
    const qsizetype dot = version.indexOf(u'.');
    if (dot >= 0) {
        version.remove(dot, 3);
    }
    bool ok = false;
    const int major = version.toInt(&ok);
    if (!ok) {
        RaiseToken("FILE_FORMAT");
    }
    if (major < 1 || major > 3) {
        RaiseToken("FILE_UNSUPPORT");
    }
    config.VersionID = major - 1;
    if (LoadTRConfigDefinition(config, QStringLiteral("TR_config_%1_00").arg(major)) != 0) {
        ResourceError();
    }
    config.Values.clear();
    for (const TXmlElement& e : root.Children) {
        if (!e.HasAttr(QStringLiteral("ID")) || !e.HasAttr(QStringLiteral("Name")) ||
            !e.HasAttr(QStringLiteral("Value"))) {
            RaiseToken("FILE_FORMAT");
        }
        TCnfgValue value;
        try {
            value = ReadValue(e);
        } catch (const TXmlFormatError&) {
            RaiseToken("FILE_FORMAT");
        }
        if (!KnownValueKind(e.Name)) {
            continue;
        }
        if (config.Values.contains(value.ID)) {
            RaiseToken("FILE_FORMAT"); // one element given twice
        }
        config.Values.insert(value.ID, value);
    }
    ApplyConfigValues(config);
}

bool ApplyConfigValues(TConfig& config) {
    for (const TCnfgValue& v : std::as_const(config.Values)) {
        auto it = config.Element.find(v.ID);
        if (it == config.Element.end()) {
            continue;
        }
        TElementCnfg& e = *it;
        switch (v.TypeV) {
        case ConfigBit:
            e.Bit_Value = v.Bit_Value;
            break;
        case ConfigBits:
            e.Bits_Value = v.Bits_Value;
            break;
        case ConfigByte:
            e.Byte_Value = v.Byte_Value;
            break;
        case ConfigBytes:
            e.Bytes_Value = v.Bytes_Value;
            break;
        case ConfigFrameCheck:
            e.FrameCheck_Value = v.FrameCheck_Value;
            break;
        case ConfigInt:
            e.Int_Value = v.Int_Value;
            break;
        case ConfigMemo:
            e.MemoValue = v.MemoValue;
            break;
        case ConfigEditPwd: {
            e.EditPwd_Value = v.EditPwd_Value;
            if (v.ID == 302 || v.ID == 305) {
                const auto format = config.Values.constFind(v.ID - 1);
                e.EditPwd_Size = format != config.Values.constEnd() && ValueByte(*format) != 0 ? 16 : 32;
            }
            break;
        }
        default:
            break;
        }
    }
    return true;
}

void BuildConfigBytes(TConfig& config) {
    config.DataF.fill(0);
    config.DataE.fill(0);
    for (const TElementCnfg& e : std::as_const(config.Element)) {
        const int a = e.Bit_Address & 0xFF;
        TByte* block = nullptr;
        if (e.Memory == 1) {
            block = &config.DataF;
        } else if (e.Memory == 0 && !e.ReadOnly) {
            block = &config.DataE;
        }
        if (e.TypeV == ConfigEditPwd && (e.ID == 302 || e.ID == 305)) {
            TPWDByte& secret = e.ID == 302 ? config.PWDAccess : config.PWDUser;
            try {
                StrToPassword(e.EditPwd_Size == 32, StringToAnsi(e.EditPwd_Value), secret);
            } catch (...) {
                RaiseToken("FILE_INVALID_DATA"); // a hexadecimal secret with other characters
            }
            continue;
        }
        if (!block || a >= int(block->size())) {
            continue;
        }
        uint8_t& byte = (*block)[size_t(a)];
        switch (e.TypeV) {
        case ConfigBit:
            if (e.Bit_Value) {
                byte |= e.ID == 109 ? 3 : uint8_t(1u << (e.Bit_Index & 7));
            }
            break;
        case ConfigBits:
            byte = e.Bits_Value;
            break;
        case ConfigByte:
            byte = e.Byte_Value;
            break;
        case ConfigFrameCheck:
            byte = e.FrameCheck_Value ? 1 : 0;
            break;
        case ConfigBytes:
            WriteBytes(*block, a, uint64_t(e.Bytes_Value), e.Bytes_Size);
            break;
        case ConfigInt:
            WriteBytes(*block, a, uint32_t(e.Int_Value), e.Int_Size);
            break;
        default:
            break;
        }
    }
}

bool CheckConfigRules(const TConfig& config) {
    if (!ExclusiveRulesHold(config, config.Rules.RulesConflict)) {
        return false;
    }
    for (const TRule& rule : config.Rules.RulesMissing) {
        QList<int> ids;
        if (!RuleIds(rule.Text, ids)) {
            return false;
        }
        if (rule.ID != 0 && !IsSet(config, rule.ID)) {
            continue;
        }
        bool any = false;
        for (int id : ids) {
            any |= IsSet(config, id);
        }
        if (!any) {
            return false;
        }
    }
    return ExclusiveRulesHold(config, config.Rules.RulesInvalid);
}

int CheckTRCNFGFile(TConfig& config, const QString& fileName, uint8_t osVersion) {
    QFile file;
    QByteArray bytes;
    if (OpenRawName(file, fileName, QIODevice::ReadOnly)) {
        bytes = file.read(34);
    }
    if (bytes.size() < 34) {
        RaiseToken("FILE_READ");
    }
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    uint8_t check = 0x5F;
    for (int i = 1; i <= 31; ++i) {
        check ^= b[i];
    }
    if (check != b[0]) {
        RaiseToken("FILE_CRC");
    }
    const uint8_t version = b[30];
    if (version == 0) {
        RaiseToken("FILE_FORMAT");
    }
    if (version > 3) {
        RaiseToken("FILE_UNSUPPORT");
    }
    const int result =
        (osVersion < 0x34 || (osVersion < 0x40 && version > 2) || (osVersion >= 0x40 && version < 3)) ? 1 : 0;
    std::copy_n(b, 32, config.DataF.begin());
    config.DataF[1] |= 0x04;
    config.DataE[7] = b[32];
    config.DataE[11] = b[33] & 3;
    return result;
}

} // namespace cmd

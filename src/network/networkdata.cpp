/*
 * Saves a network map as XML blocks of EEPROM bytes and reads such a file back. On import,
 * ReadNetworkData collects the blocks in TTables, checks that nothing is missing for the bonded
 * nodes, and has Rebuild make a TMapModel. A failed check throws TRefusal, which ReadNetworkData
 * catches and turns into the user's message. ImportNetworkMap works on a local model and calls
 * ApplyNetworkData only after success, so a refused file leaves the network in MeshKRO as it was.
 * The writer's block addresses, lengths and attribute order must stay in step with what
 * ReadElement and StoreBlock accept.
 */
#include "network/networkdata.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/messagesink.h"
#include "common/moduleinfo.h"
#include "common/xmlelement.h"
#include "logs/logfile.h"
#include "logs/outputlogs.h"
#include "network/meshkro.h"
#include "network/networkloading.h"
#include "platform/regularfile.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <vector>

namespace {

// One bit for each address: 30 bytes hold 30 * 8 = 240 bits.
constexpr int kBitmapSize = 30;
// Lies above 0xFF, and StoreBlock takes at most two hexadecimal digits, so a byte from a file can
// never look like this marker.
constexpr uint16_t kNotGiven = 0xFFFF;
// A network-data file of 240 nodes is some 4 KB; anything far larger is not one.
constexpr qint64 kMaxFileSize = 4 << 20;

// Keeps the low byte only and pads to two digits: 5 becomes "05" and 0x1AB becomes "AB".
QString Hex2(unsigned v) {
    return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// Bytes 1 and 10 become "01,0A". There must be no comma at the end, because ReadElement counts the
// items and would find an extra, empty one.
QString DataText(const uint8_t* bytes, int count) {
    QString s;
    s.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        if (i)
            s += QLatin1Char(',');
        s += Hex2(bytes[i]);
    }
    return s;
}

// The order of the attributes matters: ReadElement checks Address, Length and Data by position.
// Length is a hexadecimal text given by the caller and has to equal the number of bytes in data.
void WriteBlock(QXmlStreamWriter& xml, const char* name, const char* address, const char* length,
                const std::vector<uint8_t>& data) {
    xml.writeStartElement(QLatin1String(name));
    xml.writeAttribute(QStringLiteral("Address"), QLatin1String(address));
    xml.writeAttribute(QStringLiteral("Length"), QLatin1String(length));
    xml.writeAttribute(QStringLiteral("Data"), DataText(data.data(), int(data.size())));
    xml.writeEndElement();
}

// A refusal; the code is the check that failed.
struct TRefusal {
    // Just a pointer, so it has to refer to text that outlives the throw, such as a string
    // literal.
    const char* Code;
};

// The code must match the thrown text letter by letter. A code that is not in the table, such as
// "Parent cycle" or "Error hex", gets the general sentence with the file's name.
QString RefusalText(const char* code, const QString& fileName) {
    static const struct {
        const char* Code;
        const char* Text;
    } texts[] = {
        {"Error length ModuleInfo", "Incorrect data length of ModuleInfo parameter."},
        {"Error format ModuleInfo", "Incorrect data format of ModuleInfo."},
        {"Error attribute", "Missing Address, Length or Data parameter."},
        {"Invalid format addr", "Incorrect format of Address parameter."},
        {"Invalid format length", "Incorrect format of Length parameter."},
        {"Error length", "Incorrect data length of Data parameter."},
        {"Error format data", "Incorrect format of Data parameter."},
        {"Error mising data", "Missing data in internal or external EEPROM, see Output log."},
    };
    for (const auto& t : texts)
        if (qstrcmp(t.Code, code) == 0)
            return QLatin1String(t.Text);
    return QStringLiteral("The ") + QFileInfo(fileName).fileName() +
           QStringLiteral(" file does not contain valid data.");
}

// A hexadecimal number of at most 8 digits, without prefix.
bool ParseHex(QStringView text, uint32_t& value) {
    // Eight digits are the most that 32 bits can hold. Signs are refused separately, since toUInt
    // accepts a leading plus.
    if (text.isEmpty() || text.size() > 8)
        return false;
    bool ok = false;
    value = text.toUInt(&ok, 16);
    return ok && !text.startsWith(u'+') && !text.startsWith(u'-');
}

// The working tables: 16-bit entries so that kNotGiven marks a byte the file did not give.
struct TTables {
    std::array<uint16_t, kBitmapSize> Bonded;
    std::array<uint16_t, kBitmapSize> Discovered;
    std::array<uint16_t, 2 * MeshAddressCount> MID;
    std::array<uint16_t, MeshAddressCount> VRN, Zone, Parent;

    // Bonded starts at 0, so an address whose bitmap byte is absent counts as not bonded. The
    // other tables start as not given, which lets ReadNetworkData tell a missing byte from a real
    // zero.
    TTables() {
        Bonded.fill(0);
        Discovered.fill(kNotGiven);
        MID.fill(kNotGiven);
        // The coordinator's own MID may be absent from the file; it is then 0.
        MID[0] = MID[1] = 0;
        VRN.fill(kNotGiven);
        Zone.fill(kNotGiven);
        Parent.fill(kNotGiven);
    }
};

// Stores one element's items into the table its name and address choose; others are skipped.
void StoreBlock(TTables& t, const QString& name, uint32_t address, const QList<QStringView>& items) {
    uint16_t* table = nullptr;
    int size = 0;
    uint32_t base = 0;
    bool bonded = false;
    const char* formatError = "Error format data";
    // Address 0 is the bonded count and addresses 1 to 30 are the bitmap, hence the base of 1. The
    // table is chosen by the block's start address alone.
    if (name == QLatin1String("EEPROM") && address <= 30) {
        table = t.Bonded.data(), size = kBitmapSize, base = 1, bonded = true;
    } else if (name == QLatin1String("EEPROM") && address >= 0x20 && address <= 0x3D) {
        table = t.Discovered.data(), size = kBitmapSize, base = 0x20;
    } else if (name == QLatin1String("EEEPROM") && address <= 0x1DF) {
        table = t.MID.data(), size = int(t.MID.size()), base = 0;
    } else if (name == QLatin1String("EEEPROM") && address >= 0x200 && address <= 0x2EF) {
        table = t.VRN.data(), size = MeshAddressCount, base = 0x200;
    } else if (name == QLatin1String("EEEPROM") && address >= 0x400 && address <= 0x4EF) {
        table = t.Zone.data(), size = MeshAddressCount, base = 0x400;
    } else if (name == QLatin1String("EEEPROM") && address >= 0x500 && address <= 0x5EF) {
        table = t.Parent.data(), size = MeshAddressCount, base = 0x500;
        // Parent entries have a code of their own. RefusalText does not list it, so the user sees
        // the general sentence.
        formatError = "Error Line format";
    } else {
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Length is tested before the digits: "1AB" is refused with the table's format code, while
        // "G1" or an empty item gives "Error hex".
        if (items[i].size() > 2)
            throw TRefusal{formatError};
        uint32_t value = 0;
        if (!ParseHex(items[i], value))
            throw TRefusal{"Error hex"};
        const int64_t at = int64_t(address) + i;
        if (bonded && at == 0)
            continue; // the bonded count: checked, not stored
        // A block may start inside its table: the first item of one at 0x20A lands in VRN[10].
        // Items past the table's end are still checked but dropped, so a long bonded block does
        // not run on into the discovered bitmap.
        const int64_t index = at - base;
        if (index >= 0 && index < size)
            table[index] = uint16_t(value);
    }
}

// Exactly eight comma-separated items are needed. An empty attribute is refused as well, because
// splitting it cannot give eight.
TNetworkModuleBytes ParseModuleInfo(const QString& text) {
    const QList<QStringView> items = QStringView(text).split(u',');
    if (items.size() != 8)
        throw TRefusal{"Error length ModuleInfo"};
    TNetworkModuleBytes bytes{};
    for (int i = 0; i < 8; ++i) {
        uint32_t value = 0;
        if (!ParseHex(items[i], value))
            throw TRefusal{"Error format ModuleInfo"};
        bytes[i] = uint8_t(value);
    }
    return bytes;
}

void ReadElement(QXmlStreamReader& xml, TTables& t) {
    const QXmlStreamAttributes attrs = xml.attributes();
    if (!attrs.hasAttribute(QStringLiteral("Address")) || !attrs.hasAttribute(QStringLiteral("Length")) ||
        !attrs.hasAttribute(QStringLiteral("Data")))
        throw TRefusal{"Error attribute"};
    static const char* const names[3] = {"Address", "Length", "Data"};
    // Being present is not enough: the three must come first and in this order, since they are
    // read by index below. Further attributes after them are ignored.
    for (int i = 0; i < 3; ++i)
        if (attrs.size() <= i || attrs[i].qualifiedName() != QLatin1String(names[i]))
            throw TRefusal{"Invalid format"};
    uint32_t address = 0, length = 0;
    if (!ParseHex(attrs[0].value(), address))
        throw TRefusal{"Invalid format addr"};
    if (!ParseHex(attrs[1].value(), length))
        throw TRefusal{"Invalid format length"};
    // The length is hexadecimal, so "1F" requires 31 items. An empty Data text still splits into
    // one empty item, so a length of 0 does not match.
    const QList<QStringView> items = attrs[2].value().split(u',');
    if (uint32_t(items.size()) != length)
        throw TRefusal{"Error length"};
    // Elements with other names or addresses are skipped only here, so they too must have passed
    // the checks above.
    StoreBlock(t, xml.name().toString(), address, items);
}

// The caller picks the byte and this picks the bit: address 10 is bit 2 of byte 1.
bool BitOf(uint16_t byte, int address) {
    return (byte >> (address % 8)) & 1;
}

// The zone of a node, derived from its parents where the file gives 0. A parent chain that loops or
// leaves the address range makes the file invalid.
uint8_t ImportHops(TTables& t, int address, std::array<bool, MeshAddressCount>& visiting) {
    // The result is stored in the table, so later nodes sharing the chain reuse it. If node 7 has
    // parent 3, node 3 has parent 0 and both zones are 0, node 3 gets zone 1 and node 7 gets zone
    // 2.
    if (t.Zone[address] == 0) {
        // Meeting a node that is still being worked out means the chain has come back to itself;
        // without this test the recursion would not end.
        if (visiting[address])
            throw TRefusal{"Parent cycle"};
        visiting[address] = true;
        const uint16_t parent = t.Parent[address];
        if (parent == 0)
            t.Zone[address] = 1;
        else if (parent >= MeshAddressCount)
            throw TRefusal{"Parent out of range"};
        else
            t.Zone[address] = uint16_t(ImportHops(t, parent, visiting) + 1);
        visiting[address] = false;
    }
    return uint8_t(t.Zone[address] & 0xFF);
}

// Builds the model from tables that have already passed the check for missing bytes; otherwise the
// not-given marker could end up in a bonded node's MID, VRN or parent. Nodes are added in
// ascending address order, so each zone's list is sorted by address.
TMapModel Rebuild(TTables& t, const std::array<bool, MeshAddressCount>& bonded,
                  const std::array<bool, MeshAddressCount>& discovered) {
    TMapModel n;
    n.Bonded = bonded;
    n.Zones.append(QList<uint16_t>());
    for (int a = 1; a < MeshAddressCount; ++a) {
        if (!bonded[a])
            continue;
        ++n.BondedCount;
        TMeshNode node = NewMeshNode(uint8_t(a));
        // The low byte comes first: 0x34 followed by 0x12 gives 0x1234.
        node.MID = t.MID[2 * a + 1] * 256 + t.MID[2 * a];
        if (discovered[a]) {
            ++n.DiscoveredCount;
            std::array<bool, MeshAddressCount> visiting{};
            node.Parent = uint8_t(t.Parent[a]);
            node.VRN = uint8_t(t.VRN[a]);
            node.Zone = ImportHops(t, a, visiting);
            node.IsDiscovered = true;
            node.Row = node.Zone;
        } else {
            // Drops the zone the file gave for an undiscovered node. A node handled later whose
            // chain passes through this one then derives its zone from the parents instead.
            t.Zone[a] = 0;
        }
        n.MaxZone = std::max(n.MaxZone, node.Zone);
        // Zones is indexed by zone number, so empty lists fill the gaps: a first node in zone 3
        // adds lists 1, 2 and 3.
        while (n.Zones.size() <= node.Zone)
            n.Zones.append(QList<uint16_t>());
        n.Zones[node.Zone].append(uint16_t(a));
        n.Nodes.insert(uint8_t(a), node);
    }
    // The loop starts at 1, so the coordinator is added here. It is neither in the bonded count
    // nor in a zone list.
    TMeshNode coordinator = NewMeshNode(0);
    coordinator.MID = t.MID[1] * 256 + t.MID[0];
    coordinator.Accessible = true;
    coordinator.StateAccessible = 1;
    coordinator.Column = 1;
    n.Nodes.insert(0, coordinator);
    n.WidestZone = 0;
    return n;
}

} // namespace

// Packs module information into the eight bytes of the ModuleInfo attribute, multi-byte values
// with the low byte first. NetworkModuleLogLine reads the same layout back.
TNetworkModuleBytes NetworkModuleBytes(const TModuleInfo& m) {
    TNetworkModuleBytes b{};
    // Padding keeps the positions below valid for a short ID: "1A2" becomes "000001A2" and is
    // stored as A2, 01, 00, 00.
    const QString id = m.ID.rightJustified(8, QLatin1Char('0'));
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(QStringView(id).mid(6 - 2 * i, 2).toUInt(nullptr, 16));
    b[4] = m.OS_B;
    // Module type, FCC flag and controller code share one byte by addition.
    b[5] = uint8_t(ModuleIndexToMType(m.MType) + (m.FCC ? 8 : 0) + PICTypeToCode(m.MCU));
    // Build "8B7" is padded to "08B7", which puts B7 in byte 6 and 08 in byte 7.
    const QString build = m.OS_Build.rightJustified(4, QLatin1Char('0'));
    b[6] = uint8_t(QStringView(build).mid(2, 2).toUInt(nullptr, 16));
    b[7] = uint8_t(QStringView(build).mid(0, 2).toUInt(nullptr, 16));
    return b;
}

// Writes through QSaveFile, which replaces the target only on commit, so a failure before that
// leaves an existing file untouched. Failures are thrown as ELogSaveError.
void SaveNetworkDataXML(const QString& fileName, const TMapModel& network, const TModuleInfo* module) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ELogSaveError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("NetworkData"));
    xml.writeAttribute(QStringLiteral("Description"), XmlInfo());
    if (module && !module->ID.isEmpty()) {
        const TNetworkModuleBytes b = NetworkModuleBytes(*module);
        xml.writeAttribute(QStringLiteral("ModuleInfo"), DataText(b.data(), int(b.size())));
    }
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("1.0"));

    // The count takes the first byte, so the bitmap is shifted by one: node 10 sets bit 2 of
    // bonded[2].
    std::vector<uint8_t> bonded(1 + kBitmapSize, 0);
    bonded[0] = network.BondedCount;
    std::vector<uint8_t> discovered(kBitmapSize, 0);
    std::vector<uint8_t> mid(2 * MeshAddressCount, 0);
    std::vector<uint8_t> vrn(MeshAddressCount, 0), zone(MeshAddressCount, 0), parent(MeshAddressCount, 0);
    for (int a = 0; a < MeshAddressCount; ++a) {
        if (network.Bonded[a])
            bonded[1 + a / 8] |= uint8_t(1 << (a % 8));
        // An address without a node keeps zeros in the tables below, so the blocks always have
        // their full size.
        const auto it = network.Nodes.constFind(uint8_t(a));
        if (it == network.Nodes.cend())
            continue;
        if (it->IsDiscovered)
            discovered[a / 8] |= uint8_t(1 << (a % 8));
        // Two bytes for each address, low byte first; only the low 16 bits of the MID are written.
        mid[2 * a] = uint8_t(it->MID & 0xFF);
        mid[2 * a + 1] = uint8_t((it->MID >> 8) & 0xFF);
        vrn[a] = it->VRN;
        zone[a] = it->Zone;
        parent[a] = it->Parent;
    }
    // The lengths are the table sizes in hexadecimal: 31, 30, 480 and three times 240. A size
    // changed above needs its text changed here, or the file is refused on import.
    WriteBlock(xml, "EEPROM", "0000", "1F", bonded);
    WriteBlock(xml, "EEPROM", "0020", "1E", discovered);
    WriteBlock(xml, "EEEPROM", "0000", "01E0", mid);
    WriteBlock(xml, "EEEPROM", "0200", "F0", vrn);
    WriteBlock(xml, "EEEPROM", "0400", "F0", zone);
    WriteBlock(xml, "EEEPROM", "0500", "F0", parent);
    xml.writeEndElement();
    xml.writeEndDocument();
    // The commit is attempted only when the writer reported no error, so an incomplete document
    // does not replace the old file.
    if (xml.hasError() || !file.commit())
        throw ELogSaveError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
}

// Refusals do not leave this function: they come back as Error, with Network empty. Missing bytes
// are also listed in ErrorLog for the output log.
TNetworkDataRead ReadNetworkData(const QByteArray& content, const QString& fileName) {
    TNetworkDataRead result;
    TTables t;
    try {
        // Runs before the parser sees the content. The reason is added to the general message
        // after a line break.
        if (const QString refused = XmlMarkupRefusal(content); !refused.isEmpty()) {
            result.Error = RefusalText("", fileName) + QLatin1Char('\r') + refused + QLatin1Char('.');
            return result;
        }
        QXmlStreamReader xml(content);
        if (!xml.readNextStartElement())
            throw TRefusal{"Not XML"};
        const QXmlStreamAttributes rootAttrs = xml.attributes();
        if (rootAttrs.hasAttribute(QStringLiteral("ModuleInfo")))
            result.Module = ParseModuleInfo(rootAttrs.value(QStringLiteral("ModuleInfo")).toString());
        while (xml.readNextStartElement()) {
            ReadElement(xml, t);
            // Moves to the end of the element, so that the next turn finds its sibling and not a
            // child.
            xml.skipCurrentElement();
        }
        // The loop also ends on broken XML, so the error has to be asked for to tell that from the
        // normal end.
        if (xml.hasError())
            throw TRefusal{"Not XML"};

        std::array<bool, MeshAddressCount> bonded{}, discovered{};
        QString internal, external;
        std::array<bool, kBitmapSize> internalListed{};
        // Starts at 1, because nothing is required for the coordinator. Only bonded nodes must
        // have complete data; gaps at other addresses are accepted.
        for (int a = 1; a < MeshAddressCount; ++a) {
            bonded[a] = BitOf(t.Bonded[a / 8], a);
            if (!bonded[a])
                continue;
            // One bitmap byte serves eight addresses, so it is listed just once. For node 10 it is
            // byte 1, shown as 0x21.
            if (t.Discovered[a / 8] == kNotGiven && !internalListed[a / 8]) {
                internalListed[a / 8] = true;
                internal += QStringLiteral("0x") + Hex2(a / 8 + 0x20) + QLatin1Char(',');
            }
            // Collects missing addresses instead of stopping at the first, so the log shows all
            // the gaps. For node 10 the addresses are 0x014, 0x015, 0x20A, 0x40A and 0x50A.
            const auto need = [&](uint16_t entry, int memAddress) {
                if (entry == kNotGiven)
                    external += QStringLiteral("0x") +
                                QStringLiteral("%1").arg(memAddress, 3, 16, QLatin1Char('0')).toUpper() +
                                QLatin1Char(',');
            };
            need(t.MID[2 * a], 2 * a);
            need(t.MID[2 * a + 1], 2 * a + 1);
            need(t.VRN[a], 0x200 + a);
            need(t.Zone[a], 0x400 + a);
            need(t.Parent[a], 0x500 + a);
            // The marker has all its bits set and would read as discovered, so it is excluded
            // first.
            discovered[a] = t.Discovered[a / 8] != kNotGiven && BitOf(t.Discovered[a / 8], a);
        }
        if (!internal.isEmpty() || !external.isEmpty()) {
            if (!internal.isEmpty())
                result.ErrorLog << QStringLiteral("<FONT color=\"#D20000\">Internal EEPROM: ") +
                                       internal.chopped(1) + QStringLiteral("</FONT>");
            if (!external.isEmpty())
                result.ErrorLog << QStringLiteral("<FONT color=\"#D20000\">External EEPROM: ") +
                                       external.chopped(1) + QStringLiteral("</FONT>");
            throw TRefusal{"Error mising data"};
        }
        result.Network = Rebuild(t, bonded, discovered);
    } catch (const TRefusal& refusal) {
        // The module information may have been parsed before a later check failed, so it is
        // dropped too. ErrorLog is kept for the caller.
        result.Error = RefusalText(refusal.Code, fileName);
        result.Network.reset();
        result.Module.reset();
    }
    return result;
}

QString NetworkModuleLogLine(const TNetworkModuleBytes& b) {
    QString line = QStringLiteral("Module: ");
    if (b[4] >= 0x35)
        line += GetModuleTypeName(SetupIDE.TypeModule, MTypeToModuleIndex(b[5]), true, (b[0] & 0x80) != 0) +
                QStringLiteral(", ");
    // The bytes are stored low first and printed high first: B3, A2, 00, 81 appears as 8100A2B3.
    // The build is turned round in the same way.
    return line + QStringLiteral("MID: ") + Hex2(b[3]) + Hex2(b[2]) + Hex2(b[1]) + Hex2(b[0]) +
           QStringLiteral(", OS: ") + ByteVersionToStr(b[4]) + QStringLiteral(" (") + Hex2(b[7]) +
           Hex2(b[6]) + QStringLiteral(")");
}

// Reads and checks the file, logs the outcome and assigns network only on success. On failure the
// caller's model is unchanged, and error, which may be null, receives the message.
bool ImportNetworkData(const QString& fileName, TMapModel& network, QString* error) {
    // Only a regular file within the limit is read: a FIFO would hold the window in its opening and a
    // device could have no end.
    TNetworkDataRead read;
    QByteArray content;
    QString reason;
    switch (ReadRegularFile(fileName, kMaxFileSize, content, &reason)) {
    case TReadFile::Ok:
        read = ReadNetworkData(content, fileName);
        break;
    case TReadFile::NotRegular:
    case TReadFile::TooLarge:
        read.Error =
            RefusalText("Unreadable", fileName) + QStringLiteral("\rThe file ") + reason + QLatin1Char('.');
        break;
    default:
        read.Error = RefusalText("Unreadable", fileName) + QLatin1Char('\r') + reason;
        break;
    }
    if (!read.Network) {
        AddLog(QStringLiteral("<FONT color=\"#D20000\">ORVA map import error</FONT>"));
        for (const QString& line : read.ErrorLog)
            AddLog(line);
        if (error)
            *error = read.Error;
        return false;
    }
    network = std::move(*read.Network);
    AddLog(QStringLiteral("ORVNET Network Manager: Map imported from <B>") + TextToHTML(fileName) +
           QStringLiteral("</B>"));
    if (read.Module)
        AddLog(NetworkModuleLogLine(*read.Module));
    return true;
}

// Replaces the network in MeshKRO. The old model and node flags are cleared first, because the
// loop below writes Discovered only for addresses that have a node. ArrangeZones comes after Nodes
// and Zones are in place, and the display is last.
void ApplyNetworkData(const TMapModel& network) {
    FreeNetworkModel();
    ClearNodeFlags();
    MeshKRO.BondedCount = network.BondedCount;
    MeshKRO.DiscoveredCount = network.DiscoveredCount;
    MeshKRO.MaxZone = network.MaxZone;
    MeshKRO.Bonded = network.Bonded;
    for (const TMeshNode& n : network.Nodes)
        MeshKRO.Discovered[n.Address] = n.IsDiscovered;
    MeshKRO.Nodes = network.Nodes;
    MeshKRO.Zones = network.Zones;
    ArrangeZones();
    ShowLoadedNetwork();
}

// The file dialog is supplied by the caller, and an empty answer means that nothing was chosen.
bool ImportNetworkMap(const std::function<QString(const QString& folder, const QString& filter,
                                                  const QString& title)>& askOpen) {
    const QString chosen = askOpen(CurrentProject ? CurrentProject->FImportDir : QString(),
                                   QStringLiteral("XML files (*.xml)|*.xml"), QStringLiteral("Import data"));
    if (chosen.isEmpty())
        return false;
    // The extension is forced, so choosing "net.dat" reads "net.xml" from the same folder.
    const QString fileName = ChangeFileExt(chosen, QStringLiteral(".xml"));
    // The folder is remembered before the import is tried, so it is kept even when the file is
    // refused.
    if (CurrentProject) {
        CurrentProject->FImportDir = QFileInfo(fileName).absolutePath();
        CurrentProject->Modifi();
    }
    TMapModel network;
    QString error;
    if (!ImportNetworkData(fileName, network, &error)) {
        InfoShow(0, mtError, error, cbClose, 350, 2);
        return false;
    }
    ApplyNetworkData(network);
    return true;
}

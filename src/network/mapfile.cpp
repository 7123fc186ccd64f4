/*
 * Turns the network model into a binary blob and back, and keeps that blob in an INI file. Saving
 * copies the model out of MeshKRO, encodes it and writes it together with the format version.
 * Opening checks the version, has an older file converted, decodes into a separate TMapModel and
 * only then replaces the contents of MeshKRO. The encoder and the decoder share the offset tables
 * and must follow the same order, because the blob carries no field names.
 */
#include "network/mapfile.h"

#include "common/binarystream.h"
#include "common/htmltext.h"
#include "common/meminifile.h"
#include "common/messagesink.h"
#include "logs/outputlogs.h"
#include "network/networkhost.h"
#include "network/networkloading.h"
#include "platform/shellhelpers.h"
#include "project/legacyconvert.h"
#include "project/legacymap.h"
#include "state/project.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <cstring>

namespace {

// Both sizes belong to the stored format and are independent of the size of the structs in memory.
// Changing either makes existing map files unreadable.
constexpr int NodeRecordSize = 144;
constexpr int PeripheralRecordSize = 12;

// Thrown by Count and Need and caught in DecodeMapModel, so the text does not reach the user.
class EMapError : public std::runtime_error {
public:
    explicit EMapError(const char* text) : std::runtime_error(text) {}
};

// Stored low byte first whatever the machine's own order: 0x0304 becomes 04 03.
void Put16(QByteArray& r, int at, uint16_t v) {
    r[at] = char(v & 0xFF);
    r[at + 1] = char(v >> 8);
}
// The shift works on the unsigned value, so a negative number keeps its bit pattern: -2 is stored
// as FE FF FF FF, and Get32 brings it back.
void Put32(QByteArray& r, int at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        r[at + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
}
// The cast removes the sign a plain char may have. Without it a byte such as 0xF0 would fill the
// upper bits with ones when Get16 and Get32 combine bytes.
uint8_t Get8(const QByteArray& r, int at) {
    return uint8_t(r[at]);
}
uint16_t Get16(const QByteArray& r, int at) {
    return uint16_t(Get8(r, at) | Get8(r, at + 1) << 8);
}
int32_t Get32(const QByteArray& r, int at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(Get8(r, at + i)) << (8 * i);
    return int32_t(v);
}

// The byte fields of the stored node record, by offset.
struct TByteField {
    int Offset;
    uint8_t TMeshNode::*Field;
};
// NodeRecord and NodeOfRecord both walk these tables, so a new field needs a single entry, at an
// offset that nothing else uses. Offsets outside the tables and TRConfig stay zero in the file and
// are ignored on reading. Moving an entry changes the format, and files already saved under the
// same version number would be misread.
const TByteField ByteFields[] = {
    {0, &TMeshNode::Address},
    {8, &TMeshNode::Parent},
    {9, &TMeshNode::VRN},
    {10, &TMeshNode::Zone},
    {12, &TMeshNode::Value},
    {14, &TMeshNode::OSVersion},
    {15, &TMeshNode::ModuleIndex},
    {16, &TMeshNode::PIC},
    {20, &TMeshNode::OSFlags},
    {21, &TMeshNode::RSSI},
    {22, &TMeshNode::SupplyVoltage},
    {23, &TMeshNode::StateNetwork},
    {24, &TMeshNode::StateAccessible},
    {25, &TMeshNode::StateValue},
    {26, &TMeshNode::StateOS},
    {27, &TMeshNode::StateEnumeration},
    {28, &TMeshNode::StatePeripherals},
    {29, &TMeshNode::StatePrebond},
    {30, &TMeshNode::StateFRC},
    {34, &TMeshNode::UserPeripherals},
    {35, &TMeshNode::StdPeripherals},
    {40, &TMeshNode::EnumFlags},
    {115, &TMeshNode::FRCValueType},
    {141, &TMeshNode::Flag2},
};
struct TBoolField {
    int Offset;
    bool TMeshNode::*Field;
};
// Written as 0 or 1; on reading, any nonzero byte counts as true.
const TBoolField BoolFields[] = {{11, &TMeshNode::IsDiscovered},
                                 {13, &TMeshNode::Accessible},
                                 {112, &TMeshNode::HandlerMissing},
                                 {113, &TMeshNode::SensorExpected},
                                 {114, &TMeshNode::FRCSelected}};
struct TWordField {
    int Offset;
    uint16_t TMeshNode::*Field;
};
// Each entry takes two bytes: OSBuild covers 18 and 19, right before OSFlags at 20.
const TWordField WordFields[] = {{18, &TMeshNode::OSBuild},
                                 {32, &TMeshNode::KROVersion},
                                 {36, &TMeshNode::HWPID},
                                 {38, &TMeshNode::HWPIDVersion},
                                 {116, &TMeshNode::FRCValue}};
struct TIntField {
    int Offset;
    int32_t TMeshNode::*Field;
};
// Each entry takes four bytes: MID covers 4 to 7, right before Parent at 8, and Row and Column
// together cover 132 to 139.
const TIntField IntFields[] = {{4, &TMeshNode::MID}, {132, &TMeshNode::Row}, {136, &TMeshNode::Column}};

// The record with the reference fields, the texts and Flag1 written as zero.
QByteArray NodeRecord(const TMeshNode& n) {
    QByteArray r(NodeRecordSize, '\0');
    for (const TByteField& f : ByteFields)
        r[f.Offset] = char(n.*f.Field);
    for (const TBoolField& f : BoolFields)
        r[f.Offset] = char(n.*f.Field ? 1 : 0);
    for (const TWordField& f : WordFields)
        Put16(r, f.Offset, n.*f.Field);
    for (const TIntField& f : IntFields)
        Put32(r, f.Offset, n.*f.Field);
    // The tables leave offsets 41 to 111 to TRConfig, so it can hold at most 71 bytes before it
    // would run into HandlerMissing at 112.
    std::memcpy(r.data() + 41, n.TRConfig.data(), n.TRConfig.size());
    return r;
}

TMeshNode NodeOfRecord(const QByteArray& r) {
    TMeshNode n;
    for (const TByteField& f : ByteFields)
        n.*f.Field = Get8(r, f.Offset);
    for (const TBoolField& f : BoolFields)
        n.*f.Field = Get8(r, f.Offset) != 0;
    for (const TWordField& f : WordFields)
        n.*f.Field = Get16(r, f.Offset);
    for (const TIntField& f : IntFields)
        n.*f.Field = Get32(r, f.Offset);
    // The raw copy relies on a record of full length, which DecodeMapModel checks before it calls
    // this.
    std::memcpy(n.TRConfig.data(), r.constData() + 41, n.TRConfig.size());
    return n;
}

// A count read from the blob: not negative and not more than the bytes left could hold.
int32_t Count(TBinaryReader& in, int bytesEach) {
    // bytesEach is the least an item can take, so a damaged count is refused before it drives a
    // long loop. With 100 bytes left and 16 per item, 6 passes (96) and 7 is refused (112).
    const int32_t c = in.ReadInt32();
    if (!in.Ok() || c < 0 || qsizetype(c) * bytesEach > in.Remaining())
        throw EMapError("bad count");
    return c;
}

void Need(bool condition) {
    if (!condition)
        throw EMapError("bad map");
}

void MapError(const QString& fileName, const QString& message, TMsgDlgType kind, TButtonType button,
              int width, uint8_t image) {
    AddLog(QStringLiteral("<FONT color=\"#D20000\">Open Map error: </FONT><B>") + TextToHTML(fileName) +
           QStringLiteral("</B>"));
    InfoShow(0, kind, message, button, width, image);
}

// Older formats are rewritten to the current one by their converter (after a backup copy of the
// file) before they are read. A converted file that could not be written back is refused as well.
bool ConvertOlderMapFile(int version, const QString& fileName) {
    // A null converter is treated like a failed conversion.
    const TMapConverter convert = MapConverterFor(version);
    try {
        return convert && convert(fileName);
    } catch (const TConvertWriteFail&) {
        return false;
    }
}

} // namespace

// The order is four counters, the bond flags, the nodes and then the zones, with the length
// written before each list. DecodeMapModel reads in exactly this order, so a change here needs the
// same change there and a new MapFileVersion.
QByteArray EncodeMapModel(const TMapModel& m) {
    TBinaryWriter out;
    out.WriteByte(m.BondedCount);
    out.WriteByte(m.DiscoveredCount);
    out.WriteByte(m.MaxZone);
    out.WriteByte(m.WidestZone);
    for (bool b : m.Bonded)
        out.WriteBool(b);
    out.WriteInt32(int32_t(m.Nodes.size()));
    for (const TMeshNode& n : m.Nodes) {
        out.WriteBytes(NodeRecord(n));
        // An absent peripheral table and an empty one are both written as 0, so both come back as
        // absent.
        if (!n.Peripherals) {
            out.WriteInt32(0);
        } else {
            out.WriteInt32(int32_t(n.Peripherals->size()));
            for (const OrvNetMap::TPeripheral& p : *n.Peripherals) {
                // Five of the twelve bytes carry values and the rest stay zero. The data varies in
                // size and so follows the record with its own length.
                QByteArray r(PeripheralRecordSize, '\0');
                r[0] = char(p.Number);
                r[1] = char(p.PerType);
                r[2] = char(p.ExtType);
                r[3] = char(p.Par1);
                r[4] = char(p.Par2);
                out.WriteBytes(r);
                out.WriteInt32(int32_t(p.Data.size()));
                out.WriteBytes(p.Data);
            }
        }
        out.WriteInt32(int32_t(n.RemoteBonds.size()));
        for (const TRemoteBondData& b : n.RemoteBonds) {
            out.WriteInt32(b.MID);
            out.WriteInt32(b.UserData);
        }
    }
    out.WriteInt32(int32_t(m.Zones.size()));
    for (const QList<uint16_t>& zone : m.Zones) {
        out.WriteInt32(int32_t(zone.size()));
        for (uint16_t a : zone)
            out.WriteUInt16(a);
    }
    return out.Bytes();
}

std::optional<TMapModel> DecodeMapModel(const QByteArray& blob) {
    try {
        TBinaryReader in(blob);
        TMapModel m;
        m.BondedCount = in.ReadByte();
        m.DiscoveredCount = in.ReadByte();
        m.MaxZone = in.ReadByte();
        m.WidestZone = in.ReadByte();
        for (bool& b : m.Bonded)
            b = in.ReadBool();
        Need(in.Ok());
        const int32_t nodes = Count(in, NodeRecordSize);
        Need(nodes <= MeshAddressCount);
        for (int32_t i = 0; i < nodes; ++i) {
            // The counts before a record only bound the records together: this one may still be cut.
            const QByteArray record = in.ReadBytes(NodeRecordSize);
            Need(in.Ok() && record.size() == NodeRecordSize);
            TMeshNode n = NodeOfRecord(record);
            // A second record with the same address would replace the first one in the map without
            // notice, so it is refused.
            Need(n.Address <= MeshMaxNode && !m.Nodes.contains(n.Address));
            // The least a peripheral takes is 16 bytes: its record and the four-byte length of its
            // data, which may be empty.
            const int32_t peripherals = Count(in, PeripheralRecordSize + 4);
            if (peripherals > 0) {
                n.Peripherals.emplace();
                for (int32_t k = 0; k < peripherals; ++k) {
                    const QByteArray r = in.ReadBytes(PeripheralRecordSize);
                    Need(in.Ok());
                    OrvNetMap::TPeripheral p;
                    p.Number = Get8(r, 0);
                    p.PerType = Get8(r, 1);
                    p.ExtType = Get8(r, 2);
                    p.Par1 = Get8(r, 3);
                    p.Par2 = Get8(r, 4);
                    // The inner Count runs first, so the length is checked against the bytes left
                    // before any data is read.
                    p.Data = in.ReadBytes(Count(in, 1));
                    Need(in.Ok());
                    n.Peripherals->insert(p.Number, p);
                }
            }
            const int32_t bonds = Count(in, 8);
            for (int32_t k = 0; k < bonds; ++k) {
                TRemoteBondData b;
                b.MID = in.ReadInt32();
                b.UserData = in.ReadInt32();
                n.RemoteBonds.append(b);
            }
            Need(in.Ok());
            m.Nodes.insert(n.Address, n);
        }
        // Zones are stored after the nodes, so their entries can be checked against the map filled
        // above.
        const int32_t zones = Count(in, 4);
        Need(zones <= 256);
        for (int32_t z = 0; z < zones; ++z) {
            const int32_t c = Count(in, 2);
            QList<uint16_t> zone;
            for (int32_t k = 0; k < c; ++k) {
                const uint16_t a = in.ReadUInt16();
                // The range test has to come first: cast to a byte, 256 would become 0 and could
                // pass for the coordinator's address.
                Need(a <= MeshMaxNode && m.Nodes.contains(uint8_t(a)));
                zone.append(a);
            }
            m.Zones.append(zone);
        }
        Need(in.Ok());
        // Parents can be checked only after the last node. Nodes are saved in ascending address
        // order, so node 3 may name node 7, which is read later, as its parent.
        for (const TMeshNode& n : std::as_const(m.Nodes))
            Need(!n.IsDiscovered || m.Nodes.contains(n.Parent));
        return m;
    } catch (const EMapError&) {
        return std::nullopt;
    }
}

// The result is a copy, so changing it does not touch MeshKRO. Discovered and Selected are not
// part of it; OpenMapFile rebuilds them from IsDiscovered and FRCSelected of the nodes.
TMapModel NetworkDataOfModel() {
    TMapModel m;
    m.BondedCount = MeshKRO.BondedCount;
    m.DiscoveredCount = MeshKRO.DiscoveredCount;
    m.MaxZone = MeshKRO.MaxZone;
    m.WidestZone = MeshKRO.WidestZone;
    m.Bonded = MeshKRO.Bonded;
    m.Nodes = MeshKRO.Nodes;
    m.Zones = MeshKRO.Zones;
    return m;
}

bool SaveMapFile(const QString& fileName, bool askOverwrite) {
    const QFileInfo info(fileName);
    // Declining ends with false as a failure does, but without the log line and the box at the
    // end.
    if (askOverwrite && info.exists()) {
        const int answer = InfoShow(0, mtConfirmation,
                                    QStringLiteral("File \"") + info.fileName() +
                                        QStringLiteral("\" already exists.\rReplace it?"),
                                    cbYesNo, 380, 1);
        if (answer != 1) // Yes
            return false;
    }
    const TMapModel m = NetworkDataOfModel();
    // A file that does not load and one that cannot be written back both fall through to the same
    // report below.
    TMemIniFile ini(fileName, IniLimit::NetworkFile);
    if (ini.IsLoaded()) {
        const QString project = CurrentProject ? CurrentProject->FName : QString();
        ini.WriteString(QStringLiteral("Map"), QStringLiteral("Created"),
                        QDateTime::currentDateTime().toString(QStringLiteral(" dd.MM.yyyy hh:mm:ss")) +
                            QStringLiteral("  Project: ") + project + QStringLiteral("  ORVA IDE: ") +
                            ProgramVersionText());
        ini.WriteInteger(QStringLiteral("Map"), QStringLiteral("Version"), MapFileVersion);
        ini.WriteBinary(QStringLiteral("Map"), QStringLiteral("Data"), EncodeMapModel(m));
        if (ini.UpdateFile()) {
            AddLog(QStringLiteral("ORVNET Network Manager: Map save to <B>") +
                   TextToHTML(info.absoluteFilePath()) + QStringLiteral("</B>"));
            return true;
        }
    }
    AddLog(QStringLiteral("<FONT color=\"#D20000\">Export Map error </FONT><B>") + TextToHTML(fileName) +
           QStringLiteral("</B>"));
    InfoShow(0, mtError, QStringLiteral("Export Map error."), cbClose, 300, 2);
    return false;
}

bool OpenMapFile(const QString& fileName) {
    const QString openError = QStringLiteral("Opening Map error.");
    // Without a version entry the default 0 applies. It matches none of the accepted versions, so
    // the file is refused as not supported.
    int version = TMemIniFile(fileName, IniLimit::NetworkFile)
                      .ReadInteger(QStringLiteral("Map"), QStringLiteral("Version"), 0);
    if (version > MapFileVersion) {
        MapError(fileName,
                 QStringLiteral("Not supported Map version.\rThese Map has been created in higher ORVA IDE "
                                "version.\rUpgrade ORVA IDE, please."),
                 mtWarning, cbOK, 340, 0);
        return false;
    }
    // The converter rewrites the file itself. After a success the version is taken as current, and
    // the data is read below through a new TMemIniFile, so that the converted content is used.
    if (version >= 0x40000 && version <= 0x40003) {
        if (!ConvertOlderMapFile(version, fileName)) {
            MapError(fileName, openError, mtError, cbClose, 300, 2);
            return false;
        }
        version = MapFileVersion;
    }
    if (version != MapFileVersion) {
        MapError(fileName, QStringLiteral("Not supported Map version."), mtWarning, cbOK, 340, 0);
        return false;
    }
    const auto blob = TMemIniFile(fileName, IniLimit::NetworkFile)
                          .ReadBinary(QStringLiteral("Map"), QStringLiteral("Data"));
    // A missing data entry and a blob that fails to decode are handled alike.
    std::optional<TMapModel> m = blob ? DecodeMapModel(*blob) : std::nullopt;
    if (!m) {
        MapError(fileName, openError, mtError, cbClose, 300, 2);
        return false;
    }

    // The refusals all lie above this point. The old model is dropped only now, so a file that
    // turns out to be bad leaves the loaded network in place.
    FreeNetworkModel();
    ClearNodeFlags();
    MeshKRO.BondedCount = m->BondedCount;
    MeshKRO.DiscoveredCount = m->DiscoveredCount;
    MeshKRO.MaxZone = m->MaxZone;
    MeshKRO.WidestZone = m->WidestZone;
    MeshKRO.Bonded = m->Bonded;
    // The states are adjusted in the decoded model before it is assigned to MeshKRO.Nodes below.
    // The same pass fills Discovered, which the blob holds only as a flag in each node.
    for (TMeshNode& n : m->Nodes) {
        // What was read by the last operation then counts as read earlier.
        for (uint8_t TMeshNode::*state :
             {&TMeshNode::StateNetwork, &TMeshNode::StateAccessible, &TMeshNode::StateValue,
              &TMeshNode::StateOS, &TMeshNode::StateEnumeration, &TMeshNode::StatePrebond,
              &TMeshNode::StateFRC}) {
            if (n.*state == vsLast)
                n.*state = vsEarlier;
        }
        // Derived from the table itself, not from the stored state, so it cannot claim peripherals
        // that are not there.
        n.StatePeripherals = n.Peripherals ? vsEarlier : vsNever;
        n.Flag1 = 0;
        MeshKRO.Discovered[n.Address] = n.IsDiscovered;
    }
    MeshKRO.Nodes = m->Nodes;
    MeshKRO.Zones = m->Zones;
    const auto coordinator = MeshKRO.Nodes.constFind(0);
    // Both flags are set when node 0 exists with a module index of 8 or more; a map without node 0
    // clears them.
    MeshKRO.CoordinatorRM4x = MeshKRO.NetworkRM4x =
        coordinator != MeshKRO.Nodes.constEnd() && coordinator->ModuleIndex > 7;

    // The map's ticks are the FRC selection it was saved with: a selective FRC on the opened map
    // addresses exactly the ticked nodes.
    MeshKRO.Selected.clear();
    // The map iterates by key, so the selection comes out in ascending address order.
    for (const TMeshNode& n : std::as_const(MeshKRO.Nodes)) {
        if (n.FRCSelected)
            MeshKRO.Selected.append(n.Address);
    }
    // Called once nodes, zones and selection are complete, so nothing is shown from a half-filled
    // model.
    ShowLoadedNetwork();
    NetworkHost().MapFileOpened();
    AddLog(QStringLiteral("ORVNET Network Manager: Map opened from <B>") +
           TextToHTML(QFileInfo(fileName).absoluteFilePath()) + QStringLiteral("</B>"));
    return true;
}

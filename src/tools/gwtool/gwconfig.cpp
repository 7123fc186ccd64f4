/*
 * Reads an XML description of a GW configuration into a TGWConfig: groups, elements with their
 * default values, rules and code tables. ReadGWDescription chooses the file by type,
 * ReadGWDescriptionFile checks the root and works out the size in bytes, and a TDescriptionReader
 * then walks the children. Faults found on the way are thrown, then turned into a message and a
 * return code by Report. A read that fails midway leaves the entries taken so far in the
 * configuration, so callers must go by the returned code.
 */
#include "tools/gwtool/gwconfig.h"

#include "common/messagesink.h"
#include "common/xmlelement.h"

#include <QFileInfo>

#include <set>

using enum TGWElementKind;

namespace {

// A file that breaks the description format.
struct TFormatFault {};
// Any other failure (bad number, duplicate ID, missing file).
struct TGeneralFault {};

constexpr int kBytesPerPacket = 62;
// The configuration read takes at most 20 packets; a description asking for more (or for none)
// could never be filled.
constexpr int kMaxPackets = 20;
// Texts longer than the limits for text, IP and item text are cut, while lists with too many
// entries are refused as a format fault.
constexpr int kMaxTextLength = 254;
constexpr int kMaxIPLength = 15;
constexpr int kMaxItemText = 100;
constexpr int kMaxValueItems = 255;
constexpr int kMaxListItems = 101;
// Positions, sizes and gaps of the controls, in pixels: the form adds them to one another, so a
// damaged description must not carry numbers that no page could show.
constexpr int kMaxGeometry = 10000;

// Being noreturn, it can close a switch branch of a function that returns a value, as in
// TextFormatOf.
[[noreturn]] void FormatError() {
    throw TFormatFault{};
}

// One row of the format table. The kind found here steers how Value and Values are read later, so
// a new element needs its row, its place in HasAddress and its cases in ApplyAttribute and
// DefaultOf.
struct TKindAttributes {
    const char* Element;
    TGWElementKind Kind;
    std::initializer_list<const char*> Required;
    std::initializer_list<const char*> Accepted;
};

// The attributes each element must carry and those it may carry besides.
const TKindAttributes kKinds[] = {
    {"ConfigBit",
     ConfigBit,
     {"Name", "ID", "Tooltip", "ReadOnly", "Address", "BitIndex", "Value", "Restart", "Left", "Top", "Height",
      "Width"},
     {}},
    {"ConfigBitRadio",
     ConfigBitRadio,
     {"Name", "ID", "Tooltip", "ReadOnly", "Address", "BitIndex", "Value", "Restart", "Left", "Top", "Height",
      "Width"},
     {}},
    {"ConfigBits",
     ConfigBits,
     {"Name", "ID", "Tooltip", "Mask", "Address", "Space", "Value", "Restart", "Values", "ReadOnly", "Left",
      "Top", "Height", "Width"},
     {}},
    {"ConfigInt",
     ConfigInt,
     {"Name", "ID", "Tooltip", "Size", "Address", "Min", "Max", "Value", "Left", "Top", "Height", "Width",
      "Space", "Restart", "ReadOnly"},
     {}},
    {"ConfigEdit",
     ConfigEdit,
     {"Name", "ID", "Tooltip", "Size", "Address", "Value", "Left", "Top", "Height", "Width", "Space",
      "Restart", "ReadOnly"},
     {}},
    {"ConfigEditPwd",
     ConfigEditPwd,
     {"Name", "ID", "Tooltip", "Size", "Address", "Value", "Left", "Top", "Height", "Width", "Space",
      "Restart", "ReadOnly"},
     {}},
    {"ConfigEditIP",
     ConfigEditIP,
     {"Name", "ID", "Tooltip", "Space", "Address", "Value", "Left", "Top", "Height", "Restart", "ReadOnly"},
     {}},
    {"ConfigEditList",
     ConfigEditList,
     {"Name", "ID", "Tooltip", "Space", "Address", "Size", "Value", "Restart", "Values", "ReadOnly", "Left",
      "Top", "Height", "Width"},
     {}},
    {"ConfigFrame", ConfigFrame, {"Left", "ID", "Top", "Height", "Width"}, {"Name"}},
    {"ConfigDateTime",
     ConfigDateTime,
     {"Name", "ID", "Tooltip", "Size", "Address", "Space", "Left", "Top", "Height", "Width", "Restart",
      "ReadOnly"},
     {}},
    {"ConfigButton",
     ConfigButton,
     {"Left", "ID", "Top", "Name", "Tooltip", "ReadOnly", "Restart", "Height", "Width"},
     {"Address"}},
    {"ConfigFrameCheck",
     ConfigFrameCheck,
     {"Left", "ID", "Top", "Value", "Address", "ReadOnly", "Restart", "Height", "Width"},
     {"Name"}},
    {"ConfigText",
     ConfigText,
     {"Left", "ID", "Top", "Type", "Address", "Size", "Space", "Height", "Width", "Tooltip", "Name"},
     {}},
};

// The match is exact, including case. What nullptr means is up to the caller: Group passes over an
// unknown child, BitList takes it as a format fault.
const TKindAttributes* KindOf(const QString& name) {
    for (const TKindAttributes& k : kKinds)
        if (name == QLatin1String(k.Element))
            return &k;
    return nullptr;
}

bool Listed(std::initializer_list<const char*> names, const QString& name) {
    for (const char* n : names)
        if (name == QLatin1String(n))
            return true;
    return false;
}

// True when every required attribute is there; an attribute the kind does not know breaks the format.
bool AttributesFit(const TXmlElement& e, const TKindAttributes& k) {
    // Unknown attributes are looked for first, so they end the read even where the caller would
    // merely skip an element that returns false.
    for (const auto& a : e.Attributes)
        if (!Listed(k.Required, a.first) && !Listed(k.Accepted, a.first))
            FormatError();
    for (const char* r : k.Required)
        if (!e.HasAttr(QLatin1String(r)))
            return false;
    return true;
}

// Kinds that own bytes of the configuration. Only these have their address held against the size
// and get an entry in DefaultValues. ConfigText carries an Address too but is not among them.
bool HasAddress(TGWElementKind k) {
    switch (k) {
    case ConfigBit:
    case ConfigBitRadio:
    case ConfigBits:
    case ConfigInt:
    case ConfigEdit:
    case ConfigEditPwd:
    case ConfigEditIP:
    case ConfigEditList:
    case ConfigDateTime:
    case ConfigFrameCheck:
        return true;
    default:
        return false;
    }
}

// Translates the Type attribute, 1 to 9, into the view's own numbering. The two orders differ:
// type 2 becomes 4, while type 4 becomes 2.
uint8_t TextFormatOf(int type) {
    switch (type) {
    case 1:
        return 0;
    case 2:
        return 4;
    case 3:
        return 1;
    case 4:
        return 2;
    case 5:
        return 6;
    case 6:
        return 5;
    case 7:
        return 7;
    case 8:
        return 8;
    case 9:
        return 9;
    default:
        FormatError(); // the view knows no other format
    }
}

// Takes entries parted by semicolons, each a key and a text parted by the first colon. From
// "1:Low;2:High", ConfigBits keeps the keys 1 and 2 with their texts, while an edit list keeps
// just "Low" and "High".
void ReadValues(TElementGWCnfg& e, const QString& values) {
    QStringList entries = (values + QLatin1Char(';')).split(QLatin1Char(';'));
    // Drops the empty tail made by the added separator: "a;b" gives two entries, "a;b;" gives
    // three with the last one empty.
    entries.removeLast();
    if (e.Kind == ConfigBits) {
        if (entries.size() > kMaxValueItems)
            FormatError();
        e.ValueItems.clear();
        for (const QString& entry : entries) {
            const qsizetype colon = entry.indexOf(QLatin1Char(':'));
            TGWValueItem item;
            // Without a colon the whole entry is the key and the text stays empty.
            item.Key = uint8_t(XmlToInt(colon < 0 ? entry : entry.left(colon)));
            item.Text = colon < 0 ? QString() : entry.mid(colon + 1).left(kMaxItemText);
            e.ValueItems << item;
        }
    } else {
        if (entries.size() > kMaxListItems)
            FormatError();
        e.ListItems.clear();
        for (const QString& entry : entries) {
            const qsizetype colon = entry.indexOf(QLatin1Char(':'));
            // Without a colon indexOf gives -1, so mid starts at 0 and the whole entry is taken as
            // text.
            e.ListItems << entry.mid(colon + 1).left(kMaxTextLength);
        }
    }
}

// Negative positions are allowed, and both ends count as valid: -10000 passes, 10001 is a format
// fault.
int GeometryOf(const QString& v) {
    const int n = XmlToInt(v);
    if (n < -kMaxGeometry || n > kMaxGeometry)
        FormatError();
    return n;
}

// Stores one attribute in its field. Kind must be set beforehand, because Address, Values and
// Value are read differently by kind; otherwise the order of the attributes does not matter. A
// name not handled here is ignored without a fault, so AttributesFit has to run first.
void ApplyAttribute(TElementGWCnfg& e, const QString& name, const QString& v) {
    if (name == QLatin1String("ID")) {
        e.ID = XmlToInt(v);
        if (e.ID > kMaxElementID)
            FormatError();
    } else if (name == QLatin1String("Name"))
        e.Name = v;
    else if (name == QLatin1String("Tooltip"))
        e.Hint = v;
    else if (name == QLatin1String("Left"))
        e.Left = GeometryOf(v);
    else if (name == QLatin1String("Top"))
        e.Top = GeometryOf(v);
    else if (name == QLatin1String("Height"))
        e.Height = GeometryOf(v);
    else if (name == QLatin1String("Width"))
        e.Width = GeometryOf(v);
    else if (name == QLatin1String("Space"))
        e.Space = GeometryOf(v);
    else if (name == QLatin1String("Restart"))
        e.Restart = XmlToBool(v);
    else if (name == QLatin1String("ReadOnly"))
        e.ReadOnly = XmlToBool(v);
    else if (name == QLatin1String("Address")) {
        // A button has no place in the bytes: its address means nothing.
        if (e.Kind != ConfigButton)
            e.Address = XmlToInt(v);
    } else if (name == QLatin1String("BitIndex")) {
        // Checked as an int before it is narrowed: 256 cast to uint8_t at once would turn into 0
        // and pass for a valid bit.
        const int bit = XmlToInt(v);
        if (bit < 0 || bit > 7)
            FormatError();
        e.BitIndex = uint8_t(bit);
    } else if (name == QLatin1String("Mask"))
        e.Mask = uint8_t(XmlToInt(v));
    else if (name == QLatin1String("Size")) {
        const int size = XmlToInt(v);
        if (size < 0 || size > 255)
            FormatError();
        e.Size = size;
    } else if (name == QLatin1String("Min"))
        e.Min = XmlToInt(v);
    else if (name == QLatin1String("Max"))
        e.Max = XmlToInt(v);
    else if (name == QLatin1String("Type"))
        e.TextFormat = TextFormatOf(XmlToInt(v));
    else if (name == QLatin1String("Values"))
        ReadValues(e, v);
    else if (name == QLatin1String("Value")) {
        // The same attribute goes to a different field for each kind, and DefaultOf picks its
        // value from that same field, so the two switches must be kept in step.
        switch (e.Kind) {
        case ConfigBit:
        case ConfigBitRadio:
            e.Value = XmlToBool(v) ? 1 : 0;
            break;
        case ConfigBits:
        case ConfigInt:
            e.Value = XmlToInt(v);
            break;
        case ConfigEdit:
        case ConfigEditPwd:
        case ConfigEditList:
            // A value of 300 characters keeps its first 254 and the read goes on.
            e.Text = v.left(kMaxTextLength);
            break;
        case ConfigEditIP:
            e.IPText = v.left(kMaxIPLength);
            break;
        case ConfigFrameCheck:
            e.Checked = XmlToBool(v);
            break;
        default:
            break;
        }
    }
}

// Builds the starting value of an element from its finished description, so it must run after all
// attributes are applied. Kind decides which field of the result is filled; the others keep what
// their type gives them.
TGWCnfgValue DefaultOf(const TElementGWCnfg& e) {
    TGWCnfgValue d;
    d.ID = e.ID;
    d.Name = e.Name;
    d.Kind = e.Kind;
    switch (e.Kind) {
    case ConfigBit:
    case ConfigBitRadio:
    case ConfigBits:
        d.Value = uint8_t(e.Value);
        break;
    case ConfigFrameCheck:
        d.Value = e.Checked ? 1 : 0;
        break;
    case ConfigInt:
        // Integers have a field of their own, since the Value used by the bit kinds is filled
        // through a one-byte cast.
        d.IntValue = e.Value;
        break;
    case ConfigEdit:
    case ConfigEditPwd:
    case ConfigEditList:
        d.Text = e.Text;
        break;
    case ConfigEditIP:
        d.IPText = e.IPText;
        break;
    case ConfigDateTime:
        // A date element has no Value attribute, so its default is the moment of reading and
        // differs from one read to the next.
        d.DateTime = QDateTime::currentDateTime();
        break;
    default:
        break;
    }
    return d;
}

// Walks one parsed document and fills the configuration it refers to, which must outlive it. Root
// is the entry point. The child counter runs on through all groups, so an instance serves a single
// walk.
class TDescriptionReader {
public:
    TDescriptionReader(TGWConfig& config, int configSize) : FConfig(config), FConfigSize(configSize) {}

    // Sections are handled in file order and may repeat, their entries adding up. An unknown
    // section ends the read, unlike an unknown child inside a group, which is passed over.
    void Root(const TXmlElement& root) {
        for (const TXmlElement& child : root.Children) {
            if (child.Name == QLatin1String("ConfigGroup"))
                Group(child);
            else if (child.Name == QLatin1String("ConfigRules"))
                Rules(child);
            else if (child.Name == QLatin1String("GWStatus"))
                Codes(child, "Status", FConfig.GWStatus);
            else if (child.Name == QLatin1String("GWError"))
                Codes(child, "Error", FConfig.GWError);
            else if (child.Name == QLatin1String("Event"))
                Codes(child, "Event", FConfig.Event);
            else
                FormatError();
        }
    }

private:
    // The attribute at a position must carry that name; a missing one is no format fault of its own.
    static const QString& Positional(const TXmlElement& e, int position, const char* name) {
        // Positions count from 1. Here the order in the file matters: a code entry with Message
        // before ID is a format fault, though both attributes are there.
        if (e.AttrCount() < position)
            throw TGeneralFault{};
        if (e.AttrName(position) != QLatin1String(name))
            FormatError();
        return e.Attr(position);
    }

    void Codes(const TXmlElement& list, const char* childName, std::map<int, TElementStatus>& into) {
        for (const TXmlElement& c : list.Children) {
            if (c.Name != QLatin1String(childName))
                FormatError();
            TElementStatus s;
            s.ID = XmlToInt(Positional(c, 1, "ID"));
            s.Message = Positional(c, 2, "Message");
            s.Color = XmlToInt(Positional(c, 3, "Color"));
            // emplace does not overwrite, so a repeated ID within one table shows up as false and
            // ends the read. Each table has its own map, so the same ID may stand in two of them.
            if (!into.emplace(s.ID, s).second)
                throw TGeneralFault{};
        }
    }

    // Rules are appended in file order, and their IDs are not compared with one another.
    void Rules(const TXmlElement& list) {
        for (const TXmlElement& c : list.Children) {
            if (c.Name != QLatin1String("Rules"))
                FormatError();
            TGWRule r;
            r.ID = XmlToInt(Positional(c, 1, "ID"));
            r.Context = Positional(c, 2, "Context");
            r.Not = XmlToBool(Positional(c, 3, "Not"));
            FConfig.Rules << r;
        }
    }

    void Group(const TXmlElement& g) {
        // A group lacking one of these is skipped together with its children, without an error. It
        // takes no group index and does not move the child counter.
        for (const char* a : {"Name", "Tooltip", "Help", "ID"})
            if (!g.HasAttr(QLatin1String(a)))
                return;
        TElementGWGroup group;
        group.Name = g.Attr(QStringLiteral("Name"));
        group.Hint = g.Attr(QStringLiteral("Tooltip"));
        group.HelpContext = XmlToInt(g.Attr(QStringLiteral("Help")));
        group.ID = XmlToInt(g.Attr(QStringLiteral("ID")));
        FConfig.ElementGroup << group;
        // Elements refer to their group by its place in ElementGroup, so the index is taken after
        // the append: the first group read gets 0.
        const int index = int(FConfig.ElementGroup.size()) - 1;
        for (const TXmlElement& child : g.Children) {
            // Counted before use and for unknown children as well, so the first child gets tab
            // index 101 and an unknown one leaves a gap. The count is not reset between groups,
            // which keeps tab indexes rising across the whole configuration.
            ++FChildNumber;
            if (child.Name == QLatin1String("ConfigBitList"))
                BitList(child, index);
            else if (const TKindAttributes* k = KindOf(child.Name)) {
                // Directly in a group, a missing attribute is fatal for every kind in the table.
                if (!AttributesFit(child, *k))
                    FormatError();
                // The 0 says that the element belongs to no bit list; real lists are numbered from
                // 1.
                Element(child, k->Kind, index, 0, FChildNumber);
            }
        }
    }

    // Adds the list as an element of its own, then its members, each carrying the list's number. A
    // list with a missing attribute is skipped with all its members and uses up no number.
    void BitList(const TXmlElement& list, int group) {
        static const TKindAttributes kList{
            "ConfigBitList", ConfigBitList, {"Name", "ID", "Left", "Top", "Height", "Width"}, {}};
        if (!AttributesFit(list, kList))
            return;
        TElementGWCnfg e;
        e.Kind = ConfigBitList;
        // A list has no Address attribute, so this field holds its running number instead and no
        // attribute overwrites it. For the second list it is 2, and the members get BitList 2.
        e.Address = ++FConfig.BitListCount;
        e.GroupIndex = group;
        for (const auto& a : list.Attributes)
            ApplyAttribute(e, a.first, a.second);
        e.TabIndex = FChildNumber;
        // The list itself has no value, so no default is stored for it; its members add their own.
        Add(e, false);
        const int number = FConfig.BitListCount;
        for (const TXmlElement& m : list.Children) {
            const TKindAttributes* k = KindOf(m.Name);
            // Only single bits may be members; another kind, known or not, breaks the format.
            if (!k || (k->Kind != ConfigBit && k->Kind != ConfigBitRadio))
                FormatError();
            if (!AttributesFit(m, *k)) {
                // An incomplete radio bit is left out and the rest of the list is still read,
                // while an incomplete plain bit ends the read.
                if (k->Kind == ConfigBitRadio)
                    continue;
                FormatError();
            }
            // Members get the list's tab index, not numbers of their own.
            Element(m, k->Kind, group, number, FChildNumber);
        }
    }

    // Builds one element from attributes the caller has already checked with AttributesFit. Kind
    // is set before the loop because ApplyAttribute depends on it.
    void Element(const TXmlElement& x, TGWElementKind kind, int group, int bitList, int tabIndex) {
        TElementGWCnfg e;
        e.Kind = kind;
        e.GroupIndex = group;
        e.BitList = bitList;
        for (const auto& a : x.Attributes)
            ApplyAttribute(e, a.first, a.second);
        // Only the address itself is held against the configuration's size: the pages and the images
        // check every element's bytes where they read or write them.
        if (HasAddress(kind) && e.Address > FConfigSize)
            FormatError();
        e.TabIndex = tabIndex;
        Add(e, HasAddress(kind));
    }

    // IDs are unique over the whole configuration, across groups and bit lists, since Find looks
    // elements up by ID alone. Both maps are checked before either is written, so a duplicate
    // changes neither of them.
    void Add(const TElementGWCnfg& e, bool valued) {
        if (FConfig.Element.count(e.ID) || (valued && FConfig.DefaultValues.count(e.ID)))
            throw TGeneralFault{};
        if (valued)
            FConfig.DefaultValues.emplace(e.ID, DefaultOf(e));
        FConfig.Element.emplace(e.ID, e);
    }

    TGWConfig& FConfig;
    int FConfigSize;
    int FChildNumber = 100;
};

// Logs the failure, shows the matching message and hands the code back unchanged, so a caller can
// report and return in one statement. A format error takes precedence over the version flag.
uint8_t Report(uint8_t code, bool version) {
    LogToOutput(QStringLiteral("<FONT color=\"#D20000\">GW tool: Configuration opening error</FONT>"));
    if (code == gdFormatError)
        InfoShow(0, mtError,
                 QStringLiteral(
                     "The default GW configuration file does not contain valid data.\rReinstall ORVA IDE."),
                 cbClose, 350, 2);
    else if (version)
        InfoShow(0, mtWarning, QStringLiteral("Not supported version.\rUpgrade ORVA IDE, please."), cbOK, 350,
                 0);
    else
        InfoShow(0, mtError, QStringLiteral("GW configuration opening error."), cbClose, 320, 2);
    return code;
}

} // namespace

// Gives nullptr when no element has this ID. The pointer leads into the map itself, so it must not
// be used after Clear.
const TElementGWCnfg* TGWConfig::Find(int id) const {
    const auto it = Element.find(id);
    return it == Element.end() ? nullptr : &it->second;
}

TElementGWCnfg* TGWConfig::Find(int id) {
    const auto it = Element.find(id);
    return it == Element.end() ? nullptr : &it->second;
}

// Empties everything a description fills but leaves GWType as it is. BitListCount has to go back
// to 0 with the elements, because the next read numbers its lists onward from it.
void TGWConfig::Clear() {
    ElementGroup.clear();
    Element.clear();
    GWStatus.clear();
    GWError.clear();
    Event.clear();
    BitListCount = 0;
    Rules.clear();
    DefaultValues.clear();
}

bool IsGSMType(int t) {
    return t == 8 || t == 13 || t == 17;
}
bool IsEthernetType(int t) {
    return t == 10 || t == 15 || t == 18;
}
bool IsWifiType(int t) {
    return t == 16;
}

// An empty result means there is no description for the type. That includes type 10, which counts
// as Ethernet yet has no case here; ReadGWDescription relies on this to choose its message. The
// names begin with a slash, so the folder is given without one at its end.
QString GWDescriptionFile(int gwType) {
    if (IsGSMType(gwType))
        return QStringLiteral("/NG_M2A_config_1_00.xml");
    switch (gwType) {
    case 15:
        return QStringLiteral("/NG_E2_config_1_00.xml");
    case 18:
        return QStringLiteral("/NG_E2A_config_1_00.xml");
    case 16:
        return QStringLiteral("/NG_W1_config_1_00.xml");
    default:
        return QString();
    }
}

// Replaces the contents of config with the given file. configSize is written only once the packet
// count has been accepted; a failure before that leaves the caller's value as it was.
uint8_t ReadGWDescriptionFile(const QString& path, int deviceType, TGWConfig& config, int& configSize) {
    const int gwType = config.GWType;
    config.Clear();
    config.GWType = gwType;
    try {
        TXmlElement root;
        if (!LoadXmlFile(path, root))
            throw TGeneralFault{};
        // Compared as text, so "1.0" does not pass for "1.00".
        if (!root.HasAttr(QStringLiteral("Version")) ||
            root.Attr(QStringLiteral("Version")) != QLatin1String("1.00"))
            FormatError();
        if (!root.HasAttr(QStringLiteral("ID")))
            FormatError();
        // The GSM models share one file, yet it serves only the model its ID names.
        if (XmlToInt(root.Attr(QStringLiteral("ID"))) != deviceType)
            FormatError();
        if (!root.HasAttr(QStringLiteral("Packet")))
            FormatError();
        const int packets = XmlToInt(root.Attr(QStringLiteral("Packet")));
        if (packets < 1 || packets > kMaxPackets)
            FormatError();
        // Needed before the walk, because element addresses are held against it. Three packets
        // give 186 bytes, the most allowed give 1240.
        configSize = packets * kBytesPerPacket;
        TDescriptionReader(config, configSize).Root(root);
        return gdOK;
    } catch (const TFormatFault&) {
        return Report(gdFormatError, false);
    } catch (const TGeneralFault&) {
        return Report(gdError, false);
    } catch (const TXmlFormatError&) {
        // Broken XML is reported as a general error; gdFormatError is kept for readable XML whose
        // contents do not fit the description format.
        return Report(gdError, false);
    }
}

// Chooses the file and refuses what has no description. Each refusal clears the configuration
// first, so no elements of an earlier read remain, while GWType keeps the type asked for.
uint8_t ReadGWDescription(const QString& folder, int gwType, uint8_t configVersion, int deviceType,
                          TGWConfig& config, int& configSize) {
    config.GWType = gwType;
    const QString file = GWDescriptionFile(gwType);
    // An Ethernet type without a file, such as 10, gets the message about an unsupported version.
    // This must come before the general test for an empty name, which would otherwise catch it.
    if (IsEthernetType(gwType) && file.isEmpty()) {
        config.Clear();
        return Report(gdError, true);
    }
    if (file.isEmpty()) {
        config.Clear();
        return Report(gdError, false);
    }
    // Tested after the file name, so a type without a description is reported as such whatever its
    // version.
    if (configVersion != 1) {
        config.Clear();
        return Report(gdError, true);
    }
    return ReadGWDescriptionFile(folder + file, deviceType, config, configSize);
}

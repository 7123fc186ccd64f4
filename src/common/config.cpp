/*
 * Turns a TR configuration definition in XML into the element, default value and rule tables of a
 * TConfig. LoadKROConfig reads the file and reports failures; ReadTRConfigDefinition empties the
 * tables, checks the version and walks the root's children, handing groups to one TReader and
 * rules to ReadRules. TReader checks an element against Kinds, fills the scratch element
 * FConfig.ElementCnfg and copies it into the maps by id. File order matters, since a frame's
 * caption applies to the values after it. Faults are thrown and become a TTRConfigFailure at the
 * top; what was read before them stays in the tables.
 */
#include "common/config.h"

#include "common/kro.h"
#include "common/messagesink.h"
#include "common/xmlelement.h"
#include "platform/regularfile.h"

#include <QSet>

namespace {

// Thrown when the structure is wrong, such as a missing attribute or an unknown rule kind, and
// reported as Format. TXmlFormatError, used for bad numbers and duplicate ids, is reported as
// Other instead.
struct TFormatError {};
struct TVersionError {};

// Bits_ValuesCnt returns the number of choices as one byte, so 255 is the most it can tell.
constexpr int kMaxChoices = 255;
constexpr int kMaxChoiceText = 100;
constexpr int kMaxPasswordText = 254;

const QStringList kBitRequired = {"Name",  "ID",     "Tooltip", "ReadOnly", "Address", "BitIndex",
                                  "Value", "Memory", "Left",    "Top",      "Height",  "Width"};

struct TKindAttributes {
    QStringList Required;
    QStringList Allowed;
};

// Which attributes each element kind must carry and which it may carry besides.
const QMap<QString, QPair<TTypeCnfg, TKindAttributes>>& Kinds() {
    // Built once on the first call. Callers compare iterators from separate calls and hold
    // references into the map, which works because each call returns this same object.
    static const QMap<QString, QPair<TTypeCnfg, TKindAttributes>> kinds = {
        {"ConfigBit", {ConfigBit, {kBitRequired, {"Restart"}}}},
        {"ConfigBits",
         {ConfigBits,
          {{"Name", "ID", "Tooltip", "Space", "Address", "Mask", "Value", "Memory", "Values", "ReadOnly",
            "Left", "Top", "Height", "Width"},
           {"Restart"}}}},
        {"ConfigByte",
         {ConfigByte,
          {{"Name", "ID", "Tooltip", "Space", "Address", "Min", "Max", "Value", "Left", "Top", "Height",
            "Width", "Memory", "ReadOnly"},
           {"Restart"}}}},
        {"ConfigBytes",
         {ConfigBytes,
          {{"Name", "ID", "Tooltip", "Size", "Address", "Min", "Max", "Value", "Left", "Top", "Height",
            "Width", "Space", "Restart", "Memory", "ReadOnly"},
           {}}}},
        {"ConfigInt",
         {ConfigInt,
          {{"Name", "ID", "Tooltip", "Size", "Address", "Min", "Max", "Value", "Left", "Top", "Height",
            "Width", "Space", "Restart", "Memory", "ReadOnly"},
           {}}}},
        {"ConfigEditPwd",
         {ConfigEditPwd,
          {{"Name", "ID", "Tooltip", "Space", "Address", "Value", "Left", "Top", "Height", "Width", "Memory",
            "ReadOnly", "Size", "Restart"},
           {}}}},
        {"ConfigFrameCheck",
         {ConfigFrameCheck,
          {{"Name", "ID", "Tooltip", "Address", "Value", "Left", "Top", "Height", "Width", "Memory",
            "ReadOnly", "Restart"},
           {}}}},
        {"ConfigBitList", {ConfigBitList, {{"Name", "ID", "Left", "Top", "Height", "Width"}, {}}}},
        {"ConfigFrame", {ConfigFrame, {{"Left", "ID", "Top", "Height", "Width"}, {"Name"}}}},
        {"ConfigMemo", {ConfigMemo, {{"Left", "ID", "Top", "Tooltip", "Height", "Width"}, {"Name"}}}},
        {"ConfigText", {ConfigText, {{"Left", "ID", "Top", "Height", "Width", "Tooltip", "Name"}, {}}}},
    };
    return kinds;
}

bool IsValueKind(TTypeCnfg kind) {
    switch (kind) {
    case ConfigBit:
    case ConfigBits:
    case ConfigByte:
    case ConfigBytes:
    case ConfigInt:
    case ConfigEditPwd:
        return true;
    default:
        return false;
    }
}

// "0:868 MHz;1:916 MHz" gives the texts after each key; a trailing semicolon adds an empty choice.
QStringList ParseChoices(const QString& values) {
    // The added semicolon makes the last piece after the split always empty. "0:A;1:B" splits into
    // "0:A", "1:B" and "", and the last is dropped. An empty text still gives one empty choice.
    QStringList pieces = (values + u';').split(u';');
    pieces.removeLast(); // what follows the last semicolon is no entry
    if (pieces.size() > kMaxChoices)
        throw TFormatError();
    QStringList choices;
    for (const QString& entry : pieces) {
        const qsizetype colon = entry.indexOf(u':');
        // The key is thrown away, so a choice is known only by its position. An entry without a
        // colon loses its first two characters, as if they were a one-digit key and its separator.
        choices << (colon >= 0 ? entry.mid(colon + 1) : entry.mid(2)).left(kMaxChoiceText);
    }
    return choices;
}

// Reads groups and their elements into FConfig. One reader must serve the whole file, because
// FCaption carries over from element to element and is not reset between groups.
class TReader {
public:
    TReader(TConfig& config) : FConfig(config) {}

    void ReadGroup(const TXmlElement& group) {
        // A group lacking one of these attributes is skipped with all its elements, and the load
        // goes on.
        if (!group.HasAttr("Name") || !group.HasAttr("Tooltip") || !group.HasAttr("Help"))
            return;
        TElementGroup g;
        g.Name = group.Attr(QStringLiteral("Name"));
        g.Hint = group.Attr(QStringLiteral("Tooltip"));
        // Numbers may be written in hexadecimal here as anywhere in the file.
        try {
            g.HelpContextID = XmlToInt(group.Attr(QStringLiteral("Help")));
        } catch (const TXmlFormatError&) {
            // An unreadable help number costs only the help link; without this catch it would fail
            // the whole definition.
            g.HelpContextID = -1;
        }
        FConfig.ElementGroup.append(g);
        const int index = int(FConfig.ElementGroup.size() - 1);
        for (const TXmlElement& e : group.Children) {
            const auto kind = Kinds().find(e.Name);
            // An element of unknown name is ignored, whereas an unknown attribute on a known
            // element makes the definition fail.
            if (kind == Kinds().end())
                continue;
            ReadElement(e, kind->first, kind->second, index, g.Name, 0);
        }
    }

private:
    // Checks, fills and stores one element, then does the same for the bits of a bit list.
    // listIndex is the number of the list that holds a bit, or 0 for an element directly in a
    // group.
    void ReadElement(const TXmlElement& e, TTypeCnfg kind, const TKindAttributes& attrs, int group,
                     const QString& groupName, int listIndex) {
        // Both checks come before the scratch element is touched. Assign can therefore rely on
        // meeting only attributes that belong to the kind.
        for (const QString& name : attrs.Required)
            if (!e.HasAttr(name))
                throw TFormatError();
        for (const auto& a : e.Attributes)
            if (!attrs.Required.contains(a.first) && !attrs.Allowed.contains(a.first))
                throw TFormatError();

        // c refers to the scratch element shared by every call, so it is reset first; otherwise
        // fields the new element does not set would keep the previous element's values.
        TElementCnfg& c = FConfig.ElementCnfg;
        c = TElementCnfg();
        // The kind must be set before the attributes are assigned, since Assign uses it to check
        // "Size" and to choose the target of "Min", "Max" and "Value".
        c.TypeV = kind;
        c.ElementGroup = group;
        for (const auto& [name, value] : e.Attributes)
            Assign(c, name, value);

        if (kind == ConfigBit)
            c.Bit_ListIndex = listIndex;
        // Area 3 is turned into 0 for these kinds only. A bit inside a list and the remaining
        // kinds keep the 3.
        if (c.Memory == 3 &&
            ((kind == ConfigBit && listIndex == 0) || kind == ConfigByte || kind == ConfigFrameCheck))
            c.Memory = 0;

        // The caption holds until the next frame, bit list or frame check. "Name" is optional on a
        // frame, so a nameless one clears the caption for the values after it.
        if (kind == ConfigFrame || kind == ConfigBitList)
            FCaption = c.Name;
        // A frame check is itself listed under its group's name, while the values after it are
        // listed under the frame check's own name.
        if (kind == ConfigFrameCheck) {
            FCaption = c.Name;
            c.GroupName = groupName;
        } else if (IsValueKind(kind)) {
            c.GroupName = FCaption;
        }
        // Counting up before use makes the first list 1, which leaves 0 free to mean a bit outside
        // a list.
        if (kind == ConfigBitList)
            c.BitListIndex = ++FConfig.BitListIndex;

        // The list is stored before its bits, because reading the bits overwrites c.
        Store(c);

        if (kind == ConfigBitList) {
            // Taken out of c now: the first nested call resets the scratch element, and later bits
            // would get 0 as their list.
            const int list = c.BitListIndex;
            // value() returns a copy. Binding a reference to its member keeps that whole copy
            // alive until the end of this block.
            const TKindAttributes& bit = Kinds().value(QStringLiteral("ConfigBit")).second;
            // Each child is read as a bit whatever its element name, so it must carry the
            // attributes of a bit. A bit has no children read, which ends the recursion after one
            // level.
            for (const TXmlElement& b : e.Children)
                ReadElement(b, ConfigBit, bit, group, groupName, list);
        }
    }

    static void Assign(TElementCnfg& c, const QString& name, const QString& value) {
        const TTypeCnfg k = c.TypeV;
        if (name == "ID")
            c.ID = XmlToInt(value);
        else if (name == "Name")
            c.Name = value;
        else if (name == "Tooltip")
            c.Hint = value;
        else if (name == "Memory")
            c.Memory = uint8_t(XmlToInt(value));
        else if (name == "ReadOnly")
            c.ReadOnly = XmlToBool(value);
        else if (name == "Restart")
            c.Restart = XmlToBool(value);
        else if (name == "Space")
            c.Space = XmlToInt(value);
        else if (name == "Left")
            c.Left = XmlToInt(value);
        else if (name == "Top")
            c.Top = XmlToInt(value);
        else if (name == "Height")
            c.Height = XmlToInt(value);
        else if (name == "Width")
            c.Width = XmlToInt(value);
        else if (name == "Address") {
            // The address goes to the field of every kind, so no switch is needed here; readers
            // use the one of the element's own kind.
            const int32_t a = XmlToInt(value);
            c.Bit_Address = c.Bits_Address = c.Byte_Address = c.Bytes_Address = c.Int_Address =
                c.EditPwd_Address = c.FrameCheck_Address = a;
        } else if (name == "BitIndex")
            c.Bit_Index = uint8_t(XmlToInt(value));
        else if (name == "Mask")
            c.Bits_Mask = uint8_t(XmlToInt(value));
        else if (name == "Size") {
            // The range is tested on the full number before it is narrowed: 260 cast to a byte
            // would be 4 and pass.
            const int32_t size = XmlToInt(value);
            // Numbers are written byte by byte from their 64-bit (ConfigBytes) or 32-bit
            // (ConfigInt) value; a wider size names bytes the value does not have.
            if ((k == ConfigBytes && (size < 0 || size > 8)) || (k == ConfigInt && (size < 0 || size > 4)))
                throw TXmlFormatError{QStringLiteral("Size %1 out of range").arg(size)};
            const uint8_t s = uint8_t(size);
            c.Bytes_Size = c.Int_Size = c.EditPwd_Size = s;
        } else if (name == "Values")
            c.Bits_Values = ParseChoices(value);
        else if (name == "Min" || name == "Max" || name == "Value")
            AssignRangeValue(c, k, name, value);
    }

    // Puts "Min", "Max" or "Value" into the field of the element's kind. Kinds without a range
    // arrive here only with "Value", because ReadElement has refused the other two, so their cases
    // ignore which.
    static void AssignRangeValue(TElementCnfg& c, TTypeCnfg k, const QString& name, const QString& value) {
        const int which = name == "Min" ? 0 : name == "Max" ? 1 : 2;
        switch (k) {
        case ConfigBit:
            c.Bit_Value = XmlToBool(value);
            break;
        case ConfigFrameCheck:
            c.FrameCheck_Value = XmlToBool(value);
            break;
        case ConfigBits:
            c.Bits_Value = uint8_t(XmlToInt(value));
            break;
        case ConfigByte: {
            const uint8_t v = uint8_t(XmlToInt(value));
            (which == 0 ? c.Byte_Min : which == 1 ? c.Byte_Max : c.Byte_Value) = v;
            break;
        }
        case ConfigBytes: {
            const int64_t v = XmlHexToInt64(value);
            (which == 0 ? c.Bytes_Min : which == 1 ? c.Bytes_Max : c.Bytes_Value) = v;
            break;
        }
        case ConfigInt: {
            // Keeps the low 32 bits, so 4294967295 (0xFFFFFFFF) is stored as -1 instead of being
            // refused.
            const int32_t v = int32_t(uint32_t(uint64_t(XmlToInt64(value))));
            (which == 0 ? c.Int_Min : which == 1 ? c.Int_Max : c.Int_Value) = v;
            break;
        }
        case ConfigEditPwd:
            c.EditPwd_Value = value.left(kMaxPasswordText);
            break;
        default:
            break;
        }
    }

    // Files the finished element under its id and, if its kind carries a value, a default value
    // under the same id. Both maps hold copies, so the scratch element can be reused at once.
    void Store(const TElementCnfg& c) {
        const bool hasValue = IsValueKind(c.TypeV) || c.TypeV == ConfigFrameCheck;
        // Checked before either insert, as QMap would silently replace the earlier entry and the
        // two maps could fall out of step.
        if (FConfig.Element.contains(c.ID) || (hasValue && FConfig.DefaultValues.contains(c.ID)))
            throw TXmlFormatError{QStringLiteral("Duplicate id %1").arg(c.ID)};
        if (hasValue) {
            TCnfgValue v;
            v.ID = c.ID;
            v.Name = c.Name;
            v.TypeV = c.TypeV;
            v.Bit_Value = c.Bit_Value;
            v.Bits_Value = c.Bits_Value;
            v.Byte_Value = c.Byte_Value;
            v.Bytes_Value = c.Bytes_Value;
            v.Int_Value = c.Int_Value;
            v.EditPwd_Size = c.EditPwd_Size;
            v.EditPwd_Value = c.EditPwd_Value;
            v.FrameCheck_Value = c.FrameCheck_Value;
            FConfig.DefaultValues.insert(c.ID, v);
        }
        FConfig.Element.insert(c.ID, c);
    }

    TConfig& FConfig;
    QString FCaption; // caption of the most recent frame, frame check or bit list
};

// Sorts each rule into one of four lists by its attribute names, which are taken by position:
// "ID", then the kind with the other ids as its value, then "Message" or "Not". ID="5"
// Conflict="6,7" Message="..." adds a rule with ID 5 and Text "6,7" to RulesConflict.
void ReadRules(TConfig& config, const TXmlElement& rules) {
    for (const TXmlElement& r : rules.Children) {
        if (r.Name != QLatin1String("Rules"))
            throw TFormatError();
        if (r.AttrCount() < 3)
            throw TXmlFormatError{QStringLiteral("Rule without three attributes")};
        if (r.AttrName(1) != QLatin1String("ID"))
            throw TFormatError();
        const QString kind = r.AttrName(2);
        const QString third = r.AttrName(3);
        TRule rule;
        QList<TRule>* into = nullptr;
        if (third == QLatin1String("Message")) {
            if (kind == QLatin1String("Conflict"))
                into = &config.Rules.RulesConflict;
            else if (kind == QLatin1String("Missing"))
                into = &config.Rules.RulesMissing;
            else if (kind == QLatin1String("Invalid"))
                into = &config.Rules.RulesInvalid;
            rule.Message = r.Attr(3);
        } else if (third == QLatin1String("Not") && kind == QLatin1String("Context")) {
            into = &config.Rules.RulesContext;
            rule.State = XmlToBool(r.Attr(3));
        }
        // Still null when the second and third names form no known pair, such as "Context" with
        // "Message". Nothing has been appended for this rule yet.
        if (!into)
            throw TFormatError();
        rule.ID = XmlToInt(r.Attr(1));
        rule.Text = r.Attr(2);
        into->append(rule);
    }
}

// The root's "Version" as a major number: three characters from the first full stop on are
// dropped ("3.00" gives 3, "300" stays 300).
int64_t MajorVersion(QString text) {
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0)
        text.remove(dot, 3);
    return XmlToInt64(text);
}

} // namespace

TTRConfigFailure ReadTRConfigDefinition(TConfig& config, const QByteArray& xml,
                                        const QList<TVersion>* versions) {
    // Emptied before parsing, so a failed load never leaves the previous definition in place. Bit
    // lists are numbered from 1 again.
    config.BitListIndex = 0;
    config.Element.clear();
    config.DefaultValues.clear();
    config.ElementGroup.clear();
    config.Rules = TRules();
    try {
        TXmlElement root;
        if (!ParseXml(xml, root))
            return TTRConfigFailure::Other;
        if (!root.HasAttr(QStringLiteral("Version")))
            return TTRConfigFailure::Format;
        if (versions) {
            const int64_t major = MajorVersion(root.Attr(QStringLiteral("Version")));
            // Stays -1 when no version matches, which also marks the failure for the caller.
            // Without a version list VersionID is left as it was.
            config.VersionID = -1;
            // Versions are 16-bit numbers; the check comes first so that a huge major number
            // cannot wrap onto one of them.
            for (int i = 0; i < versions->size(); ++i)
                if (major >= 0 && major <= 0xFFFF / 256 && major * 256 == (*versions)[i].VerI)
                    config.VersionID = i;
            if (config.VersionID < 0)
                return TTRConfigFailure::Version;
        }
        // Created once outside the loop so that the caption survives from one group to the next.
        TReader reader(config);
        for (const TXmlElement& child : root.Children) {
            if (child.Name == QLatin1String("ConfigGroup"))
                reader.ReadGroup(child);
            else if (child.Name == QLatin1String("ConfigRules"))
                ReadRules(config, child);
            else
                return TTRConfigFailure::Format;
        }
    } catch (const TFormatError&) {
        return TTRConfigFailure::Format;
    } catch (const TXmlFormatError&) {
        return TTRConfigFailure::Other;
    }
    return TTRConfigFailure::None;
}

QString TRConfigFileName(int kroVersionID) {
    // Index 0 gives "TR_config_1_00.xml" and index 2 gives "TR_config_3_00.xml".
    if (kroVersionID < 0 || kroVersionID > 2)
        return QString();
    return QStringLiteral("TR_config_%1_00.xml").arg(kroVersionID + 1);
}

uint8_t LoadKROConfig(TConfig& config, const QString& fileName, const QList<TVersion>& versions,
                      bool showInfo, const std::function<void(const QString&)>& addLog) {
    QByteArray xml; // an unreadable file reads as no XML at all: the tables are emptied and it fails
    ReadRegularFile(fileName, 32 * 1024 * 1024, xml);
    const TTRConfigFailure failure = ReadTRConfigDefinition(config, xml, &versions);
    if (failure == TTRConfigFailure::None)
        return 0;
    if (showInfo) {
        const QString line = QStringLiteral("<FONT color=\"#D20000\">TR configuration opening error</FONT>");
        // An empty std::function tests false, so the line then goes to the Output log.
        addLog ? addLog(line) : LogToOutput(line);
        switch (failure) {
        case TTRConfigFailure::Format:
            ShowError(QStringLiteral(
                "The default TR configuration file does not contain valid data.\rReinstall ORVA IDE."));
            break;
        case TTRConfigFailure::Version:
            ShowWarning(QStringLiteral("Not supported version.\rUpgrade ORVA IDE, please."));
            break;
        default:
            ShowError(QStringLiteral("TR configuration opening error."), 320);
            break;
        }
    }
    // The result is the same with or without showInfo. Version and Other both give 1, so only the
    // message tells them apart.
    return failure == TTRConfigFailure::Format ? 2 : 1;
}

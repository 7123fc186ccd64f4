/*
 * Fills a TKRO with the protocol and device definitions found in XML files of a folder.
 * LoadKRODefinition resets the object, then has ReadFile load the protocol file and, for version
 * id 2, the standard file after it. The readers write straight into the shared TKRO, so the order
 * matters: the standard file replaces or extends peripherals, types and commands that the protocol
 * file left there. Top-level sections are found by position, the elements inside them by name. A
 * broken rule in the data throws TXmlFormatError through Invalid, which ReadFile turns into a
 * message and a false result; entries stored before the throw remain.
 */
#include "common/kro.h"

#include "common/messagesink.h"
#include "common/xmlelement.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Each file has one message for being absent and one for failing to load or breaking a rule;
// LoadKRODefinition passes the matching pair to ReadFile.
const QString kProtocolMissing =
    QStringLiteral("The default KRO configuration file not found.\rReinstall ORVA IDE.");
const QString kProtocolInvalid =
    QStringLiteral("The default KRO configuration file does not contain valid data\rReinstall ORVA IDE.");
const QString kStandardMissing =
    QStringLiteral("The default ORVA standard configuration file not found.\rReinstall ORVA IDE.");
const QString kStandardInvalid = QStringLiteral(
    "The default ORVA standard configuration file does not contain valid data.\rReinstall ORVA IDE.");

// A data-byte range name holds more bytes than any KRO packet; beyond this the file is broken.
constexpr int kMaxNamesPerAttribute = 1024;

// Ends the reading of the current file. The reason given here does not reach the user, because
// ReadFile catches the exception and shows its fixed text instead.
[[noreturn]] void Invalid(const QString& why) {
    throw TXmlFormatError{why};
}

// Inserts a key that must be new. Inserting into a map replaces an existing entry silently, so the
// check has to come first for a repeated number to be noticed.
template <typename Map, typename Key, typename Value>
void AddUnique(Map& map, const Key& key, const Value& value) {
    if (map.contains(key))
        Invalid(QStringLiteral("Duplicate key %1").arg(key));
    map.insert(key, value);
}

// The names of the data bytes a request or response description gives; absent when it has no
// attribute. With bitmap set, an attribute named "bitmap" is the caption of the response bitmap.
std::optional<QStringList> DataNames(const TXmlElement& e, QString* bitmap) {
    // Absent and empty are different results: an element whose sole attribute is the bitmap
    // caption passes this test and gives an empty list, not nullopt.
    if (e.Attributes.isEmpty())
        return std::nullopt;
    QStringList names;
    for (const auto& [name, value] : e.Attributes) {
        if (bitmap && name == QLatin1String("bitmap")) {
            *bitmap = value;
            continue;
        }
        // A name without ".." stands for a single data byte, and its value is that byte's name.
        const qsizetype dots = name.indexOf(QLatin1String(".."));
        if (dots < 0) {
            names << value;
            continue;
        }
        // One prefix character, the first index, "..", one prefix character, the last index.
        // The count is taken in 64 bits: the indices may be any 32-bit numbers. A last index
        // below first - 1 cannot name a count of bytes.
        const int64_t first = XmlToInt(name.mid(1, dots - 1));
        // Skips the two dots and the prefix character after them. For "D2..D4" the dots are at 2,
        // so the first index is read from position 1 and the last from position 5, giving 2 and 4
        // and a count of 3.
        const int64_t last = XmlToInt(name.mid(dots + 3));
        const int64_t count = last - first + 1;
        if (count < 0)
            Invalid(QStringLiteral("Data name range reversed"));
        // Checked before the loop, so a huge range in the file cannot fill memory with names.
        if (count > kMaxNamesPerAttribute)
            Invalid(QStringLiteral("Data name range too wide"));
        // Numbering starts at 0 whatever the first index was: "D2..D4" with the value "Data" gives
        // Data[0], Data[1] and Data[2]. A count of 0 adds nothing.
        for (int k = 0; k < count; ++k)
            names << QStringLiteral("%1[%2]").arg(value).arg(k);
    }
    return names;
}

// "Cmd" children of a peripheral type into its command dictionary.
void ReadCommands(const TXmlElement& type, QMap<int32_t, TPVal>& commands, bool standard) {
    for (const TXmlElement& cmd : type.Children) {
        if (cmd.Name != QLatin1String("Cmd"))
            continue;
        const QList<int32_t> numbers = XmlRange(cmd.Attr(1));
        const QString name = cmd.Attr(2);
        // The request and the response are known by position, as children 0 and 1. The test comes
        // before the one for an empty range, so a command that covers no number must still have
        // both.
        if (cmd.Children.size() < 2)
            Invalid(QStringLiteral("Command without request and response"));
        if (numbers.isEmpty())
            continue;
        // The commands of a range share one copy of the names: a range of user commands with
        // byte-range names would otherwise keep thousands of equal strings.
        QString bitmap;
        const std::optional<QStringList> request = DataNames(cmd.Children[0], nullptr);
        // The bitmap caption is split off for the standard file alone; in the protocol file an
        // attribute of that name counts as an ordinary data byte.
        const std::optional<QStringList> response = DataNames(cmd.Children[1], standard ? &bitmap : nullptr);
        for (int32_t number : numbers) {
            TPVal v;
            v.Value = number;
            v.Name = name;
            v.Request = request;
            v.Response = response;
            v.ResponseBitmap = bitmap;
            // A number that two commands of the same type element share, directly or through
            // overlapping ranges, makes the whole file invalid.
            AddUnique(commands, number, v);
        }
    }
}

// Gives the type code used as an index into PCmd. The range check must stay ahead of that use,
// since the number comes straight from the file.
int PeripheralTypeSlot(const TXmlElement& e) {
    const int t = XmlToInt(e.Attr(1));
    if (t < 0 || t > 255)
        Invalid(QStringLiteral("Peripheral type %1 out of range").arg(t));
    return t;
}

// Adds the section's code and name pairs to a map that may already hold entries. Both files feed
// DefinedPeripheralType, so a code that the protocol file defined makes the standard file invalid
// if it is defined there again. A missing section is accepted and leaves the map as it was.
void ReadTypes(const TXmlElement* section, QMap<int32_t, QString>& into, QList<uint8_t>* values = nullptr) {
    if (!section)
        return;
    for (const TXmlElement& t : section->Children) {
        if (t.Name != QLatin1String("Type"))
            continue;
        const int32_t value = XmlToInt(t.Attr(1));
        AddUnique(into, value, t.Attr(2));
        // Reached after AddUnique has accepted the code, so a repeated code is never appended to
        // the list.
        if (values)
            values->append(uint8_t(value));
    }
}

// With replace set, a "Peripheral" overwrites the entry of the same number, which lets the
// standard file refine what the protocol file gave; without it a repeated number is an error.
void ReadPeripherals(const TXmlElement* pnum, QMap<int32_t, TPValIndex>& into, bool replace) {
    if (!pnum)
        return;
    for (const TXmlElement& p : pnum->Children) {
        if (p.Name == QLatin1String("Peripheral")) {
            TPValIndex v;
            v.Value = XmlToInt(p.Attr(1));
            v.Name = p.Attr(2);
            v.PerType = XmlToInt(p.Attr(3));
            if (replace)
                into.insert(v.Value, v);
            else
                AddUnique(into, v.Value, v);
        } else if (p.Name == QLatin1String("PeripheralOther")) {
            const QList<int32_t> numbers = XmlRange(p.Attr(1));
            const QString name = p.Attr(2);
            const int32_t perType = XmlToInt(p.Attr(3));
            for (int32_t n : numbers) {
                // A "PeripheralOther" range just fills the numbers still free, so document order
                // counts. Without replace, a "Peripheral" that follows a range covering its number
                // is rejected as a duplicate, so the specific entries have to come first.
                if (into.contains(n))
                    continue;
                TPValIndex v;
                v.Value = n;
                v.Name = name;
                v.PerType = perType;
                into.insert(n, v);
            }
        }
    }
}

void ReadProtocolFile(TKRO& kro, const TXmlElement& root, int kroVersionID) {
    TPeripheral& per = kro.DefinedPeripheral;
    if (const TXmlElement* section = root.ChildAt(0)) {
        if (const TXmlElement* nadr = section->Child(QStringLiteral("NAdr"))) {
            const int count = int(nadr->Children.size());
            // The last child is expected to be AdrOther, which is kept apart in NAdrOther, so the
            // list is one shorter than the children. Three children give two entries; no children
            // give 0 through qMax, not -1.
            per.NAdr = QList<TPValIndex>(qMax(0, count - 1));
            for (int i = 0; i < count; ++i) {
                const TXmlElement& a = nadr->Children[i];
                if (a.Name == QLatin1String("Adr")) {
                    // An "Adr" in the last place has no entry in the list; without this test the
                    // writes below would run past its end.
                    if (i >= per.NAdr.size())
                        Invalid(QStringLiteral("NAdr must end with AdrOther"));
                    per.NAdr[i].Value = XmlToInt(a.Attr(1));
                    per.NAdr[i].Name = a.Attr(2);
                } else if (a.Name == QLatin1String("AdrOther")) {
                    const QString range = a.Attr(1);
                    const qsizetype dots = range.indexOf(QLatin1String(".."));
                    if (dots < 0)
                        Invalid(QStringLiteral("AdrOther needs a range"));
                    // The limits are the text on both sides of the two dots, with no prefix
                    // character, unlike the data byte ranges in DataNames.
                    per.NAdrOther.Min = XmlToInt(range.left(dots));
                    per.NAdrOther.Max = XmlToInt(range.mid(dots + 2));
                    per.NAdrOther.Name = a.Attr(2);
                }
            }
        }
        ReadPeripherals(section->Child(QStringLiteral("PNum")), per.PNum, false);
    }
    if (const TXmlElement* errors = root.ChildAt(1)) {
        for (const TXmlElement& e : errors->Children)
            if (e.Name == QLatin1String("Err"))
                AddUnique(kro.DefinedErrorCode, XmlToInt(e.Attr(1)), e.Attr(2));
    }
    // This has to run before ReadStandardFile, which checks its own type codes against the ones
    // stored here.
    ReadTypes(root.ChildAt(2), kro.DefinedPeripheralType);
    ReadTypes(root.ChildAt(3), kro.DefinedPeripheralExtendedType);
    int commandsAt = 4;
    if (kroVersionID != 0) {
        // The sections are known by position only: a file without the hardware profiles has its
        // command section read as profiles (it holds no "Type") and no command section after it.
        ReadTypes(root.ChildAt(4), kro.DefinedHWProfile);
        commandsAt = 5;
    }
    if (const TXmlElement* commands = root.ChildAt(commandsAt)) {
        for (const TXmlElement& type : commands->Children) {
            if (type.Name != QLatin1String("PeripheralType"))
                continue;
            const int slot = PeripheralTypeSlot(type);
            // Starts with an empty map, which ReadCommands then fills through the dereference. If
            // a type appears twice, the later element replaces the commands of the earlier one.
            per.PCmd[slot] = QMap<int32_t, TPVal>();
            ReadCommands(type, *per.PCmd[slot], false);
        }
    }
}

// Reads the attributes by name, so their order is free here and unknown ones are ignored. Without
// withValue the "value" attribute is skipped, because it holds a range that is not one number; the
// caller then sets Value for each member.
TVTVal ReadQuantity(const TXmlElement& t, bool withValue) {
    TVTVal q;
    for (const auto& [name, value] : t.Attributes) {
        if (name == QLatin1String("value")) {
            if (withValue)
                q.Value = XmlToInt(value);
        } else if (name == QLatin1String("name"))
            q.Name = value;
        else if (name == QLatin1String("shortname"))
            q.ShortName = value;
        else if (name == QLatin1String("datasize"))
            q.DataNum = uint8_t(XmlToInt(value));
        else if (name == QLatin1String("calculation"))
            q.Expression = value;
        else if (name == QLatin1String("calculationfrc1b"))
            q.ExpressionFRC1B = value;
        else if (name == QLatin1String("calculationfrc2b"))
            q.ExpressionFRC2B = value;
        else if (name == QLatin1String("decimal"))
            q.Decimal = uint8_t(XmlToInt(value));
        else if (name == QLatin1String("unit"))
            q.Units = value;
        else if (name == QLatin1String("error"))
            q.Error = double(XmlToInt64(value));
    }
    return q;
}

void ReadStandardFile(TKRO& kro, const TXmlElement& root) {
    TPeripheral& per = kro.DefinedPeripheral;
    // Must come before the command section below, which looks its peripherals up in PNum and adds
    // details to their entries.
    if (const TXmlElement* section = root.ChildAt(0))
        ReadPeripherals(section->Child(QStringLiteral("PNum")), per.PNum, true);
    ReadTypes(root.ChildAt(1), kro.DefinedPeripheralType, &kro.DefinedPeripheralORVAAType);
    if (const TXmlElement* section = root.ChildAt(2)) {
        for (const TXmlElement& type : section->Children) {
            if (type.Name != QLatin1String("PeripheralType"))
                continue;
            const int n = PeripheralTypeSlot(type);
            // Drops the commands the protocol file stored for this type. The standard list
            // replaces them as a whole, and a command number present in both files is therefore no
            // duplicate.
            per.PCmd[n] = QMap<int32_t, TPVal>();
            // The type code also serves as the peripheral number here: it is the index into PCmd
            // and the key into PNum.
            const bool defined = per.PNum.contains(n);
            // This is a copy, or a default entry when the number is unknown. The changes below
            // take effect when it is inserted back after the children are read.
            TPValIndex entry = per.PNum.value(n);
            if (!defined) {
                // A standard peripheral's number is its type; without it the command table just
                // filled could never be reached.
                entry.Value = n;
                entry.PerType = n;
            }
            entry.IndexName = type.Attr(3);
            ReadCommands(type, *per.PCmd[n], true);
            for (const TXmlElement& child : type.Children) {
                // A peripheral missing from PNum gets its commands and index name, but its value
                // and device tables are not read.
                if (!defined)
                    break;
                if (child.Name == QLatin1String("Value")) {
                    // A later "Value" element replaces the table of an earlier one; the two are
                    // not merged.
                    entry.ValueType.clear();
                    for (const TXmlElement& t : child.Children) {
                        if (t.Name != QLatin1String("Type"))
                            continue;
                        // The range test takes the attribute by position while ReadQuantity finds
                        // "value" by name, so the file must keep "value" in the position read
                        // here.
                        if (!t.Attr(1).contains(QLatin1String(".."))) {
                            const TVTVal q = ReadQuantity(t, true);
                            entry.ValueType.insert(q.Value, q);
                        } else {
                            const TVTVal shared = ReadQuantity(t, false);
                            for (int32_t v : XmlRange(t.Attr(1))) {
                                TVTVal q = shared;
                                q.Value = v;
                                // Plain insertion lets a later line override an earlier one: a
                                // quantity for 3 placed after a range that covers 3 wins for that
                                // number. Device types below are stricter and reject a repeated
                                // number.
                                entry.ValueType.insert(v, q);
                            }
                        }
                    }
                } else if (child.Name == QLatin1String("DeviceType")) {
                    entry.DeviceType.clear();
                    for (const TXmlElement& t : child.Children) {
                        if (t.Name != QLatin1String("Type"))
                            continue;
                        const QString name = t.Attr(2);
                        for (int32_t v : XmlRange(t.Attr(1)))
                            AddUnique(entry.DeviceType, v, TDTVal{v, name});
                    }
                }
            }
            per.PNum.insert(n, entry);
        }
    }
    if (const TXmlElement* section = root.ChildAt(3)) {
        for (const TXmlElement& firm : section->Children) {
            if (firm.Name != QLatin1String("Firm"))
                continue;
            TManufakture m;
            m.Value = XmlToInt(firm.Attr(1));
            m.Name = firm.Attr(2);
            for (const TXmlElement& p : firm.Children)
                if (p.Name == QLatin1String("Product"))
                    AddUnique(m.Product, XmlToInt(p.Attr(1)), p.Attr(2));
            // The firm is stored once its products are complete. Product numbers must be unique
            // within one firm but may recur in another.
            AddUnique(kro.DefinedManufaktur, m.Value, m);
        }
    }
}

// Reads one file with the reader; false (after the message) when it is missing or invalid.
template <typename Reader>
bool ReadFile(const QString& path, const QString& missing, const QString& invalid, Reader read) {
    // An unknown version id arrives as an empty path and is reported as a missing file.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowError(missing);
        return false;
    }
    TXmlElement root;
    if (!LoadXmlFile(path, root)) {
        ShowError(invalid);
        return false;
    }
    // Only format errors are turned into a message; another exception type passes on to the
    // caller.
    try {
        read(root);
    } catch (const TXmlFormatError&) {
        ShowError(invalid);
        return false;
    }
    return true;
}

} // namespace

// The rows are in the order of the version ids that KROProtocolFileName takes: 0 for 1.xx, 1 for
// 2.xx and 2 for 3.xx.
QList<TVersion> TKRO::KnownVersions() {
    return {
        {QStringLiteral("1.xx"), 0x100}, {QStringLiteral("2.xx"), 0x200}, {QStringLiteral("3.xx"), 0x300}};
}

QString KROProtocolFileName(int kroVersionID) {
    switch (kroVersionID) {
    case 0:
        return QStringLiteral("KRO_protocol_1_00.xml");
    case 1:
        return QStringLiteral("KRO_protocol_2_00.xml");
    case 2:
        return QStringLiteral("KRO_protocol_3_00.xml");
    default:
        return QString();
    }
}

QString KROStandardFileName(int kroVersionID) {
    return kroVersionID == 2 ? QStringLiteral("ORVA_standard_1_00.xml") : QString();
}

void LoadKRODefinition(TKRO& kro, const QString& folder, int kroVersionID) {
    // The version list does not come from the files, so it is carried across the reset that clears
    // everything else.
    QList<TVersion> versions = std::move(kro.Version);
    kro = TKRO();
    kro.Version = std::move(versions);
    // Set before any file is read, so it stays true when reading fails: it tells that loading was
    // attempted, not that the data is complete.
    kro.Loaded = true;

    const QString protocol = KROProtocolFileName(kroVersionID);
    const bool protocolRead = ReadFile(
        protocol.isEmpty() ? QString() : QDir(folder).filePath(protocol), kProtocolMissing, kProtocolInvalid,
        [&](const TXmlElement& root) { ReadProtocolFile(kro, root, kroVersionID); });
    // A missing protocol file still lets the standard file be read; an invalid one does not.
    if (!protocolRead && !protocol.isEmpty() && QFileInfo(QDir(folder).filePath(protocol)).isFile())
        return;
    if (kroVersionID != 2)
        return;
    // The result is not used: if the standard file fails, the message has been shown and the
    // protocol data stays in place.
    ReadFile(QDir(folder).filePath(KROStandardFileName(kroVersionID)), kStandardMissing, kStandardInvalid,
             [&](const TXmlElement& root) { ReadStandardFile(kro, root); });
}

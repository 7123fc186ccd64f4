#include "image/plugindata.h"

#include "common/displaynames.h"
#include "common/messagesink.h"
#include "image/hexline.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <memory>
#include <optional>

// LoadPluginPackets fills the records, count and file name here; the two-argument CheckPluginFile
// fills the header flags. Neither resets the other's part.
TPluginData PluginData;

namespace {

const QString kHeaderMark = QStringLiteral("#$");
// Compared as a whole line before the normal header checks, because its "F" stands where a decimal
// series digit is otherwise required.
const QString kNoCheckHeader = QStringLiteral("#$4F");

// One item of a plug-in's OS list: a version byte, optionally one build or a range of builds.
struct TPluginOSItem {
    enum TKind { VersionOnly, OneBuild, BuildRange } kind = VersionOnly;
    uint8_t version = 0;
    uint16_t buildLow = 0;
    uint16_t buildHigh = 0;
};

// A build is written low byte first: "A208" is build 0x08A2.
std::optional<uint16_t> ReadBuild(const QString& item, int index) {
    const int low = HexPairAt(item, index);
    const int high = HexPairAt(item, index + 2);
    if (low < 0 || high < 0)
        return std::nullopt;
    return static_cast<uint16_t>((high << 8) | low);
}

// Items are told apart by their length without the ";": 2, 6 or 10 characters.
std::optional<TPluginOSItem> ParseOSItem(const QString& item) {
    TPluginOSItem result;
    const int version = HexPairAt(item, 0);
    if (version < 0)
        return std::nullopt;
    result.version = static_cast<uint8_t>(version);
    if (item.size() == 2)
        return result;
    // Version and one build: "39A208" is version 0x39 with build 0x08A2.
    if (item.size() == 6) {
        const auto build = ReadBuild(item, 2);
        if (!build)
            return std::nullopt;
        result.kind = TPluginOSItem::OneBuild;
        result.buildLow = result.buildHigh = *build;
        return result;
    }
    // Version and two builds, the lower first: "39A208B308" covers 0x08A2 to 0x08B3.
    if (item.size() == 10) {
        const auto low = ReadBuild(item, 2);
        const auto high = ReadBuild(item, 6);
        if (!low || !high)
            return std::nullopt;
        result.kind = TPluginOSItem::BuildRange;
        result.buildLow = *low;
        result.buildHigh = *high;
        return result;
    }
    return std::nullopt;
}

// The fixed width and upper case let ItemMatches compare builds as strings: 0x8A2 becomes "08A2",
// which sorts before "08B3" just as the numbers do.
QString BuildText(uint16_t build) {
    return QStringLiteral("%1").arg(build, 4, 16, QLatin1Char('0')).toUpper();
}

// Walks the OS list of line 2 (from its third character): the first item always, further ones
// while at least two characters remain. visit returns true to stop; so does badItem, called for a
// malformed item. False when a malformed item was met.
template <typename Visit, typename BadItem>
bool WalkOSList(const QString& list, Visit visit, BadItem badItem) {
    qsizetype pos = 0;
    bool first = true;
    bool allRead = true;
    // The first pass runs even for an empty list, whose empty item is malformed, so a header
    // without any OS is not taken as fitting. After "39;3A;" nothing remains and the walk ends; a
    // single leftover character is ignored too.
    while (first || list.size() - pos >= 2) {
        first = false;
        const qsizetype semicolon = list.indexOf(u';', pos);
        const QString item = semicolon < 0 ? list.mid(pos) : list.mid(pos, semicolon - pos);
        // Moved on before the item is parsed, so that the continue after a malformed item cannot
        // meet the same item again.
        pos = semicolon < 0 ? list.size() : semicolon + 1;
        const auto parsed = ParseOSItem(item);
        if (!parsed) {
            allRead = false;
            if (badItem())
                return false;
            continue;
        }
        if (visit(*parsed))
            return allRead;
    }
    return allRead;
}

bool ItemMatches(const TPluginOSItem& item, const TPluginTarget& module) {
    if (item.version != module.OS_B)
        return false;
    // BuildText gives upper case, so the module's text has to be raised to it before comparing.
    const QString build = module.OS_Build.toUpper();
    switch (item.kind) {
    case TPluginOSItem::VersionOnly:
        return true;
    case TPluginOSItem::OneBuild:
        return build == BuildText(item.buildLow);
    case TPluginOSItem::BuildRange:
        // Both ends belong to the range. The string order equals the numeric order as long as
        // OS_Build has its four digits.
        return build >= BuildText(item.buildLow) && build <= BuildText(item.buildHigh);
    }
    return false;
}

// A digit outside 1 to 4 gives MCUUNKNOWN without making the header malformed, since
// HeaderLinesPresent asks for a decimal digit and no more.
TPICType PluginMcu(QChar digit) {
    switch (digit.unicode()) {
    case u'1':
        return PIC16LF819;
    case u'2':
        return PIC16LF88;
    case u'3':
        return PIC16F886;
    case u'4':
        return PIC16LF1938;
    default:
        return MCUUNKNOWN;
    }
}

// Numbers count from 1. A line past the end reads as empty, so a short file fails the callers'
// prefix tests instead of indexing outside the list.
QString Line(const QStringList& lines, int number) {
    return number <= lines.size() ? lines[number - 1] : QString();
}

// Callers rely on this before they index the first line: it proves that character 2 exists and is
// a decimal digit. Character 3 is optional and still needs its own size test.
bool HeaderLinesPresent(const QStringList& lines) {
    for (int number = 1; number <= 4; ++number)
        if (!Line(lines, number).startsWith(kHeaderMark))
            return false;
    return Line(lines, 1).size() > 2 && IsDecChar(Line(lines, 1)[2]);
}

void ShowCorrupted(const QString& fileName) {
    ShowError(QStringLiteral("Corrupted file: ") + QFileInfo(fileName).fileName(), 340);
}

} // namespace

TPluginLoadError ReadPluginPackets(const QString& fileName, TPluginData& plugin, QString* reason) {
    if (fileName.isEmpty())
        return TPluginLoadError::NoFile;
    QStringList lines;
    if (!ReadTextLines(fileName, lines, reason))
        return TPluginLoadError::Read;
    // Filled aside on the heap (2048 records of 42 bytes are 86016 bytes), so an error in a late
    // line leaves plugin as it was.
    auto records = std::make_unique<std::array<TPluginRecord, kPluginRecordCount>>();
    int count = 0;
    for (const QString& line : lines) {
        // Header lines drop out here, because "#" is no hexadecimal digit; so does other text that
        // does not begin with one.
        if (line.isEmpty() || !IsHexChar(line[0]))
            continue;
        // This limit also bounds the writes below: at most 20 bytes plus the length byte go into a
        // record of 42.
        if (line.size() > kPluginLineMax)
            return TPluginLoadError::LineTooLong;
        if (count == kPluginRecordCount)
            return TPluginLoadError::TooManyLines;
        TPluginRecord& record = (*records)[count];
        // Rounds down, so an odd last character is neither stored nor checked: "0A1B2" gives n = 2
        // and the bytes 0A and 1B.
        const int n = static_cast<int>(line.size() / 2);
        record[0] = static_cast<uint8_t>(n);
        for (int i = 0; i < n; ++i) {
            const int value = HexPairAt(line, 2 * i);
            if (value < 0)
                return TPluginLoadError::BadLine;
            record[1 + i] = static_cast<uint8_t>(value);
        }
        ++count;
    }
    if (count == 0)
        return TPluginLoadError::NoData;
    // The whole table is copied, with zeros behind the last record, so no records of an earlier,
    // longer plug-in remain.
    plugin.pluginData = *records;
    plugin.pluginPacket = count;
    plugin.fileName = fileName;
    return TPluginLoadError::None;
}

bool LoadPluginPackets(const QString& fileName, bool showOpenError) {
    QString reason;
    const TPluginLoadError error = ReadPluginPackets(fileName, PluginData, &reason);
    // Only a file that cannot be read has a reason text to show; refused data lines just give
    // false.
    if (error == TPluginLoadError::Read && showOpenError)
        InfoShow(0, mtError, reason, cbOK, 0, 2);
    return error == TPluginLoadError::None;
}

int CheckPluginFile(const QString& fileName, const TPluginTarget& module, bool showMessages,
                    TPluginData& plugin, bool stopAtBadItem) {
    if (fileName.isEmpty())
        return 0;
    // Cleared before the file is read, so a failed check does not leave the flags of the plug-in
    // before it. An empty file name returns earlier and keeps them.
    plugin.hexPicType = MCUUNKNOWN;
    plugin.krm = false;
    plugin.OSchange = false;
    plugin.ControlOff = false;
    const auto fail = [&]() {
        if (showMessages)
            ShowError(QStringLiteral("Loading file \"%1\" error.").arg(QFileInfo(fileName).fileName()), 300);
        return -1;
    };
    QStringList lines;
    if (!ReadTextLines(fileName, lines))
        return fail();
    if (Line(lines, 1) == kNoCheckHeader) {
        plugin.ControlOff = true;
        return 1;
    }
    if (!Line(lines, 2).startsWith(kHeaderMark))
        return 1;
    if (!HeaderLinesPresent(lines))
        return fail();
    const QString first = Line(lines, 1);
    plugin.hexPicType = PluginMcu(first[2]);

    // Stays 0 when the walk ends without a match.
    int answer = 0;
    // A malformed item is reported as a plain loading error and the items after it still count.
    WalkOSList(
        Line(lines, 2).mid(2),
        [&](const TPluginOSItem& item) {
            // Returning true ends the walk at the first match, so items behind it are not parsed
            // and cannot turn the answer into -1.
            if (!ItemMatches(item, module))
                return false;
            answer = 1;
            return true;
        },
        [&] {
            if (showMessages)
                ShowError(QStringLiteral("Loading file error."), 300);
            // Without stopAtBadItem this is provisional: for a module of version 0x39 the list
            // "3;39" sets -1 first and then 1.
            answer = -1;
            return stopAtBadItem;
        });
    if (stopAtBadItem && answer == -1)
        return -1;
    // The series digit is optional. A wrong series gives 2 whether or not the OS list matched, but
    // it does not hide a malformed list.
    if (first.size() > 3 && answer != -1) {
        if (!IsDecChar(first[3]))
            return fail();
        if (!IsModuleInSeries(module.moduleType, first[3].digitValue()))
            answer = 2;
    }
    // Upper case makes the two searches below ignore case. They also run for a plug-in that does
    // not fit, so its flags are known even then.
    const QString description = Line(lines, 4).mid(2).toUpper();
    plugin.krm = description.contains(QStringLiteral("GENERAL"));
    plugin.OSchange = description.contains(QStringLiteral("CHANGEOS-TR"));
    return answer;
}

bool ReadPluginHeader(QString& created, QString& description, QString& osList, const QString& fileName,
                      uint8_t& series, TPICType& mcu) {
    if (fileName.isEmpty())
        return false;
    QStringList lines;
    if (!ReadTextLines(fileName, lines)) {
        ShowError(QStringLiteral("Loading file error."), 300);
        return false;
    }
    // A file without header is a success here. Apart from this case the output parameters are
    // written at the very end, so a false result leaves them unchanged.
    if (!Line(lines, 2).startsWith(kHeaderMark)) {
        created = description = osList = QStringLiteral("unknown");
        mcu = MCUUNKNOWN;
        series = 255;
        return true;
    }
    if (!HeaderLinesPresent(lines)) {
        ShowCorrupted(fileName);
        return false;
    }
    const QString first = Line(lines, 1);
    const TPICType headerMcu = PluginMcu(first[2]);
    uint8_t headerSeries = 255;
    // "F" is let through and leaves the series at 255, the value for a plug-in that names none.
    if (first.size() > 3 && first[3] != u'F') {
        if (!IsDecChar(first[3])) {
            ShowCorrupted(fileName);
            return false;
        }
        headerSeries = static_cast<uint8_t>(first[3].digitValue());
    }

    QStringList items;
    const QString suffix = headerMcu == PIC16LF1938 ? QStringLiteral("D") : QString();
    // The first callback returns false to list every item, and the second returns true so that one
    // malformed item ends the walk and refuses the file.
    const bool listOk = WalkOSList(
        Line(lines, 2).mid(2),
        [&](const TPluginOSItem& item) {
            QString text = ByteVersionToStr(item.version) + suffix;
            if (item.kind == TPluginOSItem::OneBuild)
                text += QStringLiteral(" (%1)").arg(BuildText(item.buildLow));
            else if (item.kind == TPluginOSItem::BuildRange)
                text += QStringLiteral(" (%1-%2)").arg(BuildText(item.buildLow), BuildText(item.buildHigh));
            items.append(text);
            return false;
        },
        [] { return true; });
    if (!listOk) {
        ShowCorrupted(fileName);
        return false;
    }

    // With slashes turned into dots, one pattern reads both ways of writing the date.
    QString stamp = Line(lines, 3).mid(2);
    stamp.replace(u'/', u'.');
    const QDateTime time = QDateTime::fromString(stamp.trimmed(), QStringLiteral("d.M.yyyy h:m:s"));
    if (!time.isValid()) {
        ShowError(QStringLiteral("Loading file error."), 300);
        return false;
    }
    created = QLocale().toString(time, QStringLiteral("dd. MMMM yyyy hh:mm:ss"));
    description = Line(lines, 4).mid(2);
    osList = items.join(QStringLiteral(", "));
    mcu = headerMcu;
    series = headerSeries;
    return true;
}

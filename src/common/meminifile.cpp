#include "common/meminifile.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "platform/filecreated.h"
#include "platform/regularfile.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <QSaveFile>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace {

bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsAscii(QStringView text) {
    char16_t any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    return any < 0x80;
}

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Two names are the same name exactly when their case-folded forms are equal. Names in ASCII (all
// the program writes) fold letter by letter without a copy; any other name is folded whole, so a
// character that folds into ASCII (the Kelvin sign) still matches.
size_t NameHash(QStringView name) {
    const size_t seed = QHashSeed::globalSeed();
    if (!IsAscii(name))
        return qHash(QStringView(name.toString().toCaseFolded()), seed);
    QVarLengthArray<char16_t, 64> folded(name.size());
    for (qsizetype i = 0; i < name.size(); ++i)
        folded[i] = FoldAscii(name[i].unicode());
    return qHash(QStringView(folded.constData(), folded.size()), seed);
}

bool SameFoldedName(QStringView a, QStringView b) {
    if (IsAscii(a) && IsAscii(b)) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode()))
                return false;
        return true;
    }
    return a.toString().toCaseFolded() == b.toString().toCaseFolded();
}

// The first '=' of a line, and the name before it without the blanks around it.
void SplitKey(QStringView line, qsizetype& keyFrom, qsizetype& keyLength, qsizetype& valueFrom) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) {
        keyLength = -1;
        return;
    }
    const QStringView key = line.left(eq).trimmed();
    keyFrom = key.isEmpty() ? 0 : key.data() - line.data();
    keyLength = key.size();
    valueFrom = eq + 1;
}

// The value of each hexadecimal digit below U+0080, -1 for every other character.
constexpr std::array<int8_t, 128> kHexDigits = [] {
    std::array<int8_t, 128> digits{};
    digits.fill(-1);
    for (int c = 0; c < 10; ++c)
        digits[size_t('0' + c)] = int8_t(c);
    for (int c = 0; c < 6; ++c) {
        digits[size_t('A' + c)] = int8_t(10 + c);
        digits[size_t('a' + c)] = int8_t(10 + c);
    }
    return digits;
}();

int HexDigit(char16_t c) {
    return c < kHexDigits.size() ? kHexDigits[c] : -1;
}

} // namespace

template <class List> void TMemIniFile::TNameIndex::Insert(const List& list, uint32_t position) {
    if ((FCount + 1) * 2 > FSlots.size())
        Grow();
    const auto& item = list[position];
    const size_t mask = FSlots.size() - 1;
    for (size_t i = item.Hash & mask;; i = (i + 1) & mask) {
        TSlot& slot = FSlots[i];
        if (slot.Position == kEmpty) {
            slot = TSlot{item.Hash, position};
            ++FCount;
            return;
        }
        if (slot.Hash == item.Hash && SameFoldedName(list[slot.Position].Name(), item.Name()))
            return; // the first of a repeated name stays the one found
    }
}

template <class List>
const typename List::value_type* TMemIniFile::TNameIndex::Find(const List& list, QStringView name,
                                                               size_t hash) const {
    if (FSlots.empty())
        return nullptr;
    const size_t mask = FSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TSlot& slot = FSlots[i];
        if (slot.Position == kEmpty)
            return nullptr;
        if (slot.Hash == hash && SameFoldedName(list[slot.Position].Name(), name))
            return &list[slot.Position];
    }
}

void TMemIniFile::TNameIndex::Grow() {
    const size_t size = std::max<size_t>(16, FSlots.size() * 2);
    const std::vector<TSlot> old = std::exchange(FSlots, std::vector<TSlot>(size));
    const size_t mask = FSlots.size() - 1;
    for (const TSlot& slot : old) {
        if (slot.Position == kEmpty)
            continue;
        size_t i = slot.Hash & mask;
        while (FSlots[i].Position != kEmpty)
            i = (i + 1) & mask;
        FSlots[i] = slot;
    }
}

void TMemIniFile::TNameIndex::Clear() {
    FSlots.clear();
    FCount = 0;
}

TMemIniFile::TMemIniFile() = default;

TMemIniFile::TMemIniFile(const QString& fileName, qint64 maxSize) : FFileName(fileName) {
    FLoaded = Load(maxSize);
}

bool TMemIniFile::Load(qint64 maxSize) {
    Clear();
    FEncoding = TTextEncoding::Ansi;
    if (!QFileInfo::exists(FFileName))
        return true;
    QByteArray bytes;
    QString reason;
    switch (ReadRegularFile(FFileName, maxSize, bytes, &reason)) {
    case TReadFile::Ok:
        break;
    case TReadFile::TooLarge:
    case TReadFile::NotRegular:
        // Far beyond any real file of its kind, or no file at all: the Output log says why the
        // caller's own error follows.
        FError = QStringLiteral("Cannot read %1: the file %2.").arg(FFileName, reason);
        LogToOutput(QStringLiteral("<FONT color=\"#D20000\">") + TextToHTML(FError) +
                    QStringLiteral("</FONT>"));
        return false;
    default:
        FError = QStringLiteral("Cannot read %1: %2").arg(FFileName, reason);
        return false;
    }
    SetText(DecodeTextFile(bytes, &FEncoding));
    return true;
}

void TMemIniFile::TSection::AddLine(TLine line) {
    Lines.push_back(std::move(line));
    if (Lines.back().HasValue())
        KeyIndex.Insert(Lines, uint32_t(Lines.size() - 1));
}

void TMemIniFile::TSection::IndexKeys() {
    KeyIndex.Clear();
    for (size_t i = 0; i < Lines.size(); ++i)
        if (Lines[i].HasValue())
            KeyIndex.Insert(Lines, uint32_t(i));
}

TMemIniFile::TSection& TMemIniFile::AddSection(const QString& name, bool hasHeader) {
    TSection& section = FSections.emplace_back();
    section.Title = name;
    section.HasHeader = hasHeader;
    if (hasHeader) {
        section.Hash = NameHash(name);
        FSectionIndex.Insert(FSections, uint32_t(FSections.size() - 1));
    }
    return section;
}

void TMemIniFile::IndexSections() {
    FSectionIndex.Clear();
    for (size_t i = 0; i < FSections.size(); ++i)
        if (FSections[i].HasHeader)
            FSectionIndex.Insert(FSections, uint32_t(i));
}

void TMemIniFile::SetText(const QString& text) {
    Clear();
    const QStringView all(text);
    const qsizetype size = all.size();
    // A line ends at LF, CR or CR LF. The next of each is searched for only once the text before it
    // is read, so text with only one kind of ending is still searched once.
    auto next = [&](char16_t c, qsizetype from) {
        const qsizetype at = all.indexOf(c, from);
        return at < 0 ? size : at;
    };
    qsizetype nextLf = -1, nextCr = -1;
    qsizetype pos = 0;
    while (pos < size) {
        if (nextLf < pos)
            nextLf = next(u'\n', pos);
        if (nextCr < pos)
            nextCr = next(u'\r', pos);
        const qsizetype end = std::min(nextLf, nextCr);
        const QStringView line = all.mid(pos, end - pos);
        pos = end + (end + 1 < size && all[end] == u'\r' && all[end + 1] == u'\n' ? 2 : 1);

        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue; // the writer puts its own empty line after each section
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            AddSection(trimmed.mid(1, trimmed.size() - 2).toString(), true);
            continue;
        }
        if (FSections.empty())
            AddSection(QString(), false);
        TLine entry;
        SplitKey(line, entry.KeyFrom, entry.KeyLength, entry.ValueFrom);
        entry.Text = line.toString();
        if (entry.HasValue())
            entry.Hash = NameHash(entry.Name());
        FSections.back().AddLine(std::move(entry));
    }
}

namespace {

// Appends a name or a "Key=Value" line that can never break its line: a line break written raw
// would end it early and the rest would read as sections and keys of their own (a file name can
// hold one). Each CR and LF is written as a blank.
void AppendOneLine(QString& out, const QString& text) {
    const qsizetype at = out.size();
    out += text;
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return;
    for (qsizetype i = at; i < out.size(); ++i)
        if (out[i] == u'\r' || out[i] == u'\n')
            out[i] = u' ';
}

} // namespace

QString TMemIniFile::ToText() const {
    qsizetype length = 0;
    for (const TSection& section : FSections) {
        length += section.Title.size() + 6;
        for (const TLine& line : section.Lines)
            length += line.Text.size() + 2;
    }
    QString out;
    out.reserve(length);
    for (const TSection& section : FSections) {
        if (section.HasHeader) {
            out += u'[';
            AppendOneLine(out, section.Title);
            out += QStringLiteral("]\r\n");
        }
        for (const TLine& line : section.Lines) {
            AppendOneLine(out, line.Text);
            out += QStringLiteral("\r\n");
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section) const {
    return FSectionIndex.Find(FSections, section, NameHash(section));
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section) {
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

const TMemIniFile::TLine* TMemIniFile::FindLine(const QString& section, const QString& key) const {
    const TSection* s = FindSection(section);
    return s ? s->KeyIndex.Find(s->Lines, key, NameHash(key)) : nullptr;
}

QString TMemIniFile::ReadString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    const TLine* line = FindLine(section, key);
    return line ? line->Value().toString() : defaultValue;
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    TSection* s = FindSection(section);
    if (!s)
        s = &AddSection(section, true);
    // The key is kept as given, blanks and all, as the name the line is found by.
    TLine line;
    line.Text = key + u'=' + value;
    line.KeyLength = key.size();
    line.ValueFrom = line.Text.indexOf(u'=') + 1;
    line.Hash = NameHash(key);
    if (const TLine* found = s->KeyIndex.Find(s->Lines, key, line.Hash)) {
        // The line keeps its place and its place in the index.
        s->Lines[size_t(found - s->Lines.data())] = std::move(line);
        return;
    }
    s->AddLine(std::move(line));
}

int TMemIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    const TLine* line = FindLine(section, key);
    if (!line)
        return defaultValue;
    QStringView text = line->Value().trimmed();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    }
    // Only digits of the base may follow the sign and the base mark: the number reader
    // would skip a blank and take a second sign.
    if (text.isEmpty())
        return defaultValue;
    for (QChar c : text) {
        const bool digit = (c >= u'0' && c <= u'9') ||
                           (base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
        if (!digit)
            return defaultValue;
    }
    bool ok = false;
    qlonglong value = text.toLongLong(&ok, base);
    if (!ok)
        return defaultValue;
    if (negative)
        value = -value;
    // Hexadecimal text names the 32 bits of the value; decimal text must fit.
    if (base == 16 && !negative && value <= 0xFFFFFFFFLL)
        return static_cast<int>(static_cast<quint32>(value));
    if (value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

void TMemIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

std::optional<QByteArray> TMemIniFile::ReadBinary(const QString& section, const QString& key) const {
    const TLine* line = FindLine(section, key);
    if (!line)
        return QByteArray();
    const QStringView text = line->Value();
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray out(text.size() / 2, Qt::Uninitialized);
    char* to = out.data();
    const char16_t* from = text.utf16();
    for (qsizetype i = 0; i < out.size(); ++i, from += 2) {
        const int hi = HexDigit(from[0]);
        const int lo = HexDigit(from[1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        to[i] = char(hi << 4 | lo);
    }
    return out;
}

void TMemIniFile::WriteBinary(const QString& section, const QString& key, const QByteArray& value) {
    WriteString(section, key, QString::fromLatin1(value.toHex().toUpper()));
}

bool TMemIniFile::SectionExists(const QString& section) const {
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& key) const {
    return FindLine(section, key) != nullptr;
}

QStringList TMemIniFile::ReadSections() const {
    QStringList names;
    for (const TSection& s : FSections)
        if (s.HasHeader)
            names << s.Title;
    return names;
}

QStringList TMemIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const TSection* s = FindSection(section)) {
        keys.reserve(qsizetype(s->Lines.size()));
        for (const TLine& line : s->Lines)
            if (line.HasValue())
                keys << line.Name().toString();
    }
    return keys;
}

void TMemIniFile::EraseSection(const QString& section) {
    std::erase_if(FSections, [&](const TSection& s) { return s.HasHeader && SameName(s.Title, section); });
    IndexSections();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key) {
    if (TSection* s = FindSection(section)) {
        std::erase_if(s->Lines, [&](const TLine& l) { return l.HasValue() && SameName(l.Name(), key); });
        s->IndexKeys();
    }
}

void TMemIniFile::Clear() {
    FSections.clear();
    FSectionIndex.Clear();
}

bool TMemIniFile::UpdateFile() {
    if (!FLoaded) {
        // Writing now would replace a file that was never read with what little we hold.
        return false;
    }
    const QString text = ToText();
    QByteArray bytes;
    if (FEncoding == TTextEncoding::Ansi) {
        bool lossless = true;
        bytes = StringToAnsi(text, &lossless);
        if (!lossless) {
            FEncoding = TTextEncoding::Utf8;
            bytes = EncodeTextFile(text, FEncoding);
        } else if (ByteOrderMark(bytes) != TTextEncoding::Ansi) {
            // Text that begins with the characters of a byte-order mark would be read back in
            // another encoding: an empty line in front, which the reader skips, keeps it ANSI.
            bytes.prepend("\r\n");
        }
    } else {
        bytes = EncodeTextFile(text, FEncoding);
    }
    // The replacement is a new file: it carries the old one's creation time.
    const QDateTime created = QFileInfo::exists(FFileName) ? FileCreationTime(FFileName) : QDateTime();
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        FError = QStringLiteral("Cannot write %1: %2").arg(FFileName, file.errorString());
        return false;
    }
    if (FPrivate)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        FError = QStringLiteral("Cannot write %1: %2").arg(FFileName, file.errorString());
        file.cancelWriting();
        return false;
    }
    KeepFileCreationTime(FFileName, created);
    FError.clear();
    return true;
}

#include "common/meminifile.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "common/texthelpers.h"
#include "platform/regularfile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <climits>
#include <utility>

namespace {

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Two names are the same name exactly when their case-folded forms are equal.
QString NameKey(const QString& name) {
    return name.toCaseFolded();
}

// Indexes a name where it first appears; a repeated name keeps the earlier position.
void IndexFirst(QHash<QString, size_t>& index, const QString& name, size_t position) {
    QString key = NameKey(name);
    if (!index.contains(key))
        index.insert(std::move(key), position);
}

QStringView ValueOf(const QString& line) {
    qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QStringView() : QStringView(line).mid(eq + 1);
}

} // namespace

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
    if (line.HasValue)
        IndexFirst(KeyIndex, line.Key, Lines.size());
    Lines.push_back(std::move(line));
}

void TMemIniFile::TSection::IndexKeys() {
    KeyIndex.clear();
    for (size_t i = 0; i < Lines.size(); ++i)
        if (Lines[i].HasValue)
            IndexFirst(KeyIndex, Lines[i].Key, i);
}

TMemIniFile::TSection& TMemIniFile::AddSection(TSection section) {
    if (section.HasHeader)
        IndexFirst(FSectionIndex, section.Name, FSections.size());
    FSections.push_back(std::move(section));
    return FSections.back();
}

void TMemIniFile::IndexSections() {
    FSectionIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i)
        if (FSections[i].HasHeader)
            IndexFirst(FSectionIndex, FSections[i].Name, i);
}

void TMemIniFile::SetText(const QString& text) {
    Clear();
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        QString line = text.mid(pos, end - pos);
        if (end < size && text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n')
            end += 2;
        else
            end += 1;
        pos = end;

        QStringView trimmed = QStringView(line).trimmed();
        if (trimmed.isEmpty())
            continue; // the writer puts its own empty line after each section
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            TSection section;
            section.Name = trimmed.mid(1, trimmed.size() - 2).toString();
            AddSection(std::move(section));
            continue;
        }
        if (FSections.empty()) {
            TSection head;
            head.HasHeader = false;
            AddSection(std::move(head));
        }
        TLine entry;
        qsizetype eq = line.indexOf(u'=');
        entry.HasValue = eq >= 0;
        if (entry.HasValue)
            entry.Key = QStringView(line).left(eq).trimmed().toString();
        entry.Text = std::move(line);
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
    QString out;
    for (const TSection& section : FSections) {
        if (section.HasHeader) {
            out += u'[';
            AppendOneLine(out, section.Name);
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
    const auto found = FSectionIndex.constFind(NameKey(section));
    return found == FSectionIndex.cend() ? nullptr : &FSections[*found];
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section) {
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

const TMemIniFile::TLine* TMemIniFile::FindLine(const QString& section, const QString& key) const {
    const TSection* s = FindSection(section);
    if (!s)
        return nullptr;
    const auto found = s->KeyIndex.constFind(NameKey(key));
    return found == s->KeyIndex.cend() ? nullptr : &s->Lines[*found];
}

QString TMemIniFile::ReadString(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    const TLine* line = FindLine(section, key);
    return line ? ValueOf(line->Text).toString() : defaultValue;
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    TSection* s = FindSection(section);
    if (!s)
        s = &AddSection(TSection{section, true, {}, {}});
    QString text = key + u'=' + value;
    if (const auto found = s->KeyIndex.constFind(NameKey(key)); found != s->KeyIndex.cend()) {
        TLine& line = s->Lines[*found];
        line.Key = key;
        line.Text = std::move(text);
        return;
    }
    s->AddLine(TLine{key, std::move(text), true});
}

int TMemIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    const TLine* line = FindLine(section, key);
    if (!line)
        return defaultValue;
    QStringView text = ValueOf(line->Text).trimmed();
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
    if (text.isEmpty() || text.startsWith(u'-') || text.startsWith(u'+'))
        return defaultValue;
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
    QStringView text = ValueOf(line->Text);
    if (text.size() % 2 != 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        int hi = HexCharValue(text[i]);
        int lo = HexCharValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.append(static_cast<char>(hi << 4 | lo));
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
            names << s.Name;
    return names;
}

QStringList TMemIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const TSection* s = FindSection(section))
        for (const TLine& line : s->Lines)
            if (line.HasValue)
                keys << line.Key;
    return keys;
}

void TMemIniFile::EraseSection(const QString& section) {
    std::erase_if(FSections, [&](const TSection& s) { return s.HasHeader && SameName(s.Name, section); });
    IndexSections();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key) {
    if (TSection* s = FindSection(section)) {
        std::erase_if(s->Lines, [&](const TLine& l) { return l.HasValue && SameName(l.Key, key); });
        s->IndexKeys();
    }
}

void TMemIniFile::Clear() {
    FSections.clear();
    FSectionIndex.clear();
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
        }
    } else {
        bytes = EncodeTextFile(text, FEncoding);
    }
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
    FError.clear();
    return true;
}

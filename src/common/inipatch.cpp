#include "common/inipatch.h"
#include "common/meminifile.h"

#include <QByteArrayView>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace {

struct TValueSpan {
    qsizetype Start = -1; // first byte of the value
    qsizetype End = -1;   // one past its last byte (before the line end)
    QByteArray Value;
};

bool SameName(QByteArrayView a, const QByteArray& b) {
    return a.trimmed().compare(b, Qt::CaseInsensitive) == 0;
}

// Finds the values of the first section of that name; false when the section or a key is missing.
bool FindValues(const QByteArray& bytes, const QByteArray& section, const std::vector<QByteArray>& keys,
                std::vector<TValueSpan>& spans) {
    bool inSection = false, sectionSeen = false;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        qsizetype lineEnd = end;
        if (lineEnd > at && bytes[lineEnd - 1] == '\r')
            --lineEnd;
        const QByteArrayView line(bytes.constData() + at, lineEnd - at);
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            if (inSection)
                break; // only the first section of the name counts
            inSection = SameName(trimmed.sliced(1, trimmed.size() - 2), section);
            sectionSeen |= inSection;
        } else if (inSection) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                for (size_t k = 0; k < keys.size(); ++k)
                    if (spans[k].Start < 0 && SameName(line.first(eq), keys[k])) {
                        spans[k].Start = at + eq + 1;
                        spans[k].End = lineEnd;
                    }
        }
        at = end + 1;
    }
    return sectionSeen && std::all_of(spans.begin(), spans.end(), [](const TValueSpan& s) { return s.Start >= 0; });
}

} // namespace

bool PatchIniValues(const QString& fileName, const QString& section,
                    const QList<QPair<QString, QString>>& values) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    // Only a regular file of a bounded size is read: a FIFO or a device put in the file's place
    // would be read without end.
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > IniLimit::Default)
        return false;
    const QByteArray bytes = file.readAll();
    // Text of two bytes a character would need the document's own reading.
    if (file.error() != QFileDevice::NoError || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return false;
    std::vector<QByteArray> keys;
    std::vector<TValueSpan> spans(size_t(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i) {
        keys.push_back(values[i].first.toLatin1());
        // Values are numbers and plain names: ASCII, the same bytes in ANSI and UTF-8.
        for (const QChar c : values[i].second)
            if (c.unicode() >= 0x80 || c == u'\r' || c == u'\n')
                return false;
        spans[size_t(i)].Value = values[i].second.toLatin1();
    }
    if (!FindValues(bytes, section.toLatin1(), keys, spans))
        return false;

    const bool sameLengths = std::all_of(spans.begin(), spans.end(), [](const TValueSpan& s) {
        return s.End - s.Start == s.Value.size();
    });
    if (sameLengths) {
        for (const TValueSpan& s : spans) {
            if (QByteArrayView(bytes).sliced(s.Start, s.End - s.Start) == s.Value)
                continue;
            if (!file.seek(s.Start) || file.write(s.Value) != s.Value.size())
                return false;
        }
        return file.flush();
    }
    file.close();
    std::sort(spans.begin(), spans.end(), [](const TValueSpan& a, const TValueSpan& b) { return a.Start < b.Start; });
    QByteArray patched;
    patched.reserve(bytes.size() + 64);
    qsizetype from = 0;
    for (const TValueSpan& s : spans) {
        patched += QByteArrayView(bytes).sliced(from, s.Start - from);
        patched += s.Value;
        from = s.End;
    }
    patched += QByteArrayView(bytes).sliced(from);
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(patched) != patched.size() || !out.commit()) {
        out.cancelWriting();
        return false;
    }
    return true;
}

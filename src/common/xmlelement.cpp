#include "common/xmlelement.h"
#include "platform/rawfilename.h"

#include <QFile>
#include <QXmlStreamReader>

#include <limits>

namespace {

// Nesting and size limits keep a hostile file from exhausting the stack or memory.
constexpr int kMaxDepth = 64;
constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;

[[noreturn]] void Fail(const QString& text) {
    throw TXmlFormatError{text};
}

bool AllDigits(const QString& text, int base) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!(c.isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(c))) || c.unicode() > 127)
            return false;
    return true;
}

bool ParseNumber(QString text, int64_t& value) {
    text = text.trimmed();
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (!AllDigits(text, base))
        return false;
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok, base);
    if (!ok || v > qulonglong(std::numeric_limits<int64_t>::max()))
        return false;
    value = negative ? -int64_t(v) : int64_t(v);
    return true;
}

} // namespace

const QString& TXmlElement::AttrName(int position) const {
    if (position < 1 || position > Attributes.size())
        Fail(QStringLiteral("Element %1 has no attribute %2").arg(Name).arg(position));
    return Attributes[position - 1].first;
}

const QString& TXmlElement::Attr(int position) const {
    if (position < 1 || position > Attributes.size())
        Fail(QStringLiteral("Element %1 has no attribute %2").arg(Name).arg(position));
    return Attributes[position - 1].second;
}

bool TXmlElement::HasAttr(const QString& name) const {
    for (const auto& a : Attributes)
        if (a.first == name)
            return true;
    return false;
}

QString TXmlElement::Attr(const QString& name) const {
    for (const auto& a : Attributes)
        if (a.first == name)
            return a.second;
    Fail(QStringLiteral("Element %1 has no attribute %2").arg(Name, name));
}

const TXmlElement* TXmlElement::Child(const QString& name) const {
    for (const TXmlElement& c : Children)
        if (c.Name == name)
            return &c;
    return nullptr;
}

bool TXmlElement::AttrsInOrder(std::initializer_list<const char*> names) const {
    if (Attributes.size() < qsizetype(names.size()))
        return false;
    int i = 0;
    for (const char* name : names)
        if (Attributes[i++].first != QLatin1String(name))
            return false;
    return true;
}

const TXmlElement* TXmlElement::ChildAt(int index) const {
    return index >= 0 && index < Children.size() ? &Children[index] : nullptr;
}

bool ParseXml(const QByteArray& data, TXmlElement& root, QString* error) {
    root = TXmlElement();
    QXmlStreamReader xml(data);
    QList<TXmlElement*> stack;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            TXmlElement* e;
            if (stack.isEmpty()) {
                e = &root;
                haveRoot = true;
            } else {
                if (stack.size() >= kMaxDepth) {
                    if (error)
                        *error = QStringLiteral("Elements nested too deeply");
                    return false;
                }
                stack.last()->Children.append(TXmlElement());
                e = &stack.last()->Children.last();
            }
            e->Name = xml.name().toString();
            for (const QXmlStreamAttribute& a : xml.attributes())
                e->Attributes.append({a.qualifiedName().toString(), a.value().toString()});
            stack.append(e);
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        }
    }
    if (xml.hasError() || !haveRoot) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("No root element");
        return false;
    }
    return true;
}

bool LoadXmlFile(const QString& path, TXmlElement& root, QString* error) {
    QFile file;
    if (!OpenRawName(file, path, QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.size() > kMaxFileSize) {
        if (error)
            *error = QStringLiteral("File too large");
        return false;
    }
    return ParseXml(file.readAll(), root, error);
}

int64_t XmlToInt64(const QString& text) {
    int64_t v = 0;
    if (!ParseNumber(text, v))
        Fail(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int32_t XmlToInt(const QString& text) {
    const int64_t v = XmlToInt64(text);
    // Hexadecimal texts may give the full 32-bit pattern, as the platform conversion allows.
    const bool hex = text.trimmed().startsWith(u'$') ||
                     text.trimmed().startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    if (v < std::numeric_limits<int32_t>::min() ||
        v > (hex ? int64_t(0xFFFFFFFF) : std::numeric_limits<int32_t>::max()))
        Fail(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int32_t(uint32_t(v));
}

bool XmlToBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    int64_t v = 0;
    if (!ParseNumber(t, v))
        Fail(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    return v != 0;
}

int64_t XmlHexToInt64(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, 16);
    if (!ok || !AllDigits(t, 16))
        Fail(QStringLiteral("'%1' is not a valid hexadecimal value").arg(text));
    return int64_t(v);
}

QList<int32_t> XmlRange(const QString& text) {
    const qsizetype dots = text.indexOf(QLatin1String(".."));
    if (dots < 0)
        return {XmlToInt(text)};
    const int32_t first = XmlToInt(text.left(dots));
    const int32_t last = XmlToInt(text.mid(dots + 2));
    QList<int32_t> out;
    // A range wider than any table is a broken file, not a request for millions of entries.
    if (int64_t(last) - int64_t(first) > 0xFFFF)
        Fail(QStringLiteral("Range '%1' is too wide").arg(text));
    for (int64_t v = first; v <= last; ++v)
        out.append(int32_t(v));
    return out;
}

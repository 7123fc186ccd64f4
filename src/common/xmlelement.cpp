#include "common/xmlelement.h"
#include "platform/regularfile.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <limits>

namespace {

// Nesting and size limits keep a hostile file from exhausting the stack or memory.
constexpr int kMaxDepth = 64;

// Qt's reader compares each attribute with the earlier ones of its element, every element with
// every attribute the document type declares, and every prefixed name with the namespace
// declarations in scope, all inside one step that cannot be interrupted. Definition files carry a
// handful of each; a file with thousands would hold the reader for minutes, so such a file is
// refused by a linear scan before the reader sees it.
constexpr int kMaxAttributes = 256;           // on one element
constexpr int kMaxDeclaredAttributes = 64;    // in the document type
constexpr int kMaxNamespaceDeclarations = 64; // in the whole document

// The markup scan works on code units (bytes of an ASCII-compatible encoding, or UTF-16) and
// looks only at ASCII markup characters, which no other character of those encodings contains.
template <typename Unit> class TMarkupScan {
public:
    TMarkupScan(const Unit* text, qsizetype size) : FText(text), FSize(size) {}

    // Empty when the document stays within the limits, else the reason to refuse it.
    QString Run() {
        qsizetype i = 0;
        while (i < FSize && FError.isEmpty()) {
            if (FText[i] != '<') {
                ++i;
            } else if (At(i, "<!--")) {
                i = Find(i + 4, "-->") + 3;
            } else if (At(i, "<![CDATA[")) {
                i = Find(i + 9, "]]>") + 3;
            } else if (At(i, "<?")) {
                i = Find(i + 2, "?>") + 2;
            } else if (At(i, "<!")) {
                i = DocumentType(i + 2);
            } else if (At(i, "</")) {
                i = Find(i + 2, ">") + 1;
            } else {
                i = StartTag(i + 1);
            }
        }
        return FError;
    }

private:
    static bool IsSpace(Unit c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool At(qsizetype i, const char* literal) const {
        for (; *literal; ++literal, ++i)
            if (i >= FSize || FText[i] != Unit(*literal))
                return false;
        return true;
    }

    // Position of the literal from `from` on, or the end of the text.
    qsizetype Find(qsizetype from, const char* literal) const {
        for (qsizetype i = from; i < FSize; ++i)
            if (FText[i] == Unit(*literal) && At(i, literal))
                return i;
        return FSize;
    }

    // Past the closing quote of a quoted value that starts at i.
    qsizetype SkipQuoted(qsizetype i) const {
        const Unit quote = FText[i];
        for (++i; i < FSize; ++i)
            if (FText[i] == quote)
                return i + 1;
        return FSize;
    }

    qsizetype StartTag(qsizetype i) {
        int attributes = 0;
        while (i < FSize) {
            const Unit c = FText[i];
            if (c == '"' || c == '\'') {
                i = SkipQuoted(i);
                continue;
            }
            if (c == '>')
                return i + 1;
            if (c == '=' && ++attributes > kMaxAttributes) {
                FError = QStringLiteral("An element has more than %1 attributes").arg(kMaxAttributes);
                return FSize;
            }
            if (IsSpace(c) && At(i + 1, "xmlns") && ++FNamespaces > kMaxNamespaceDeclarations) {
                FError = QStringLiteral("More than %1 namespace declarations").arg(kMaxNamespaceDeclarations);
                return FSize;
            }
            ++i;
        }
        return FSize;
    }

    qsizetype DocumentType(qsizetype i) {
        while (i < FSize) {
            const Unit c = FText[i];
            if (c == '"' || c == '\'')
                i = SkipQuoted(i);
            else if (c == '[')
                i = InternalSubset(i + 1);
            else if (c == '>')
                return i + 1;
            else
                ++i;
        }
        return FSize;
    }

    // Every attribute definition of an attribute-list declaration ends in one default: a "#"
    // keyword or a quoted value (or both), so counting those bounds the definitions. Parameter
    // entities could bring in declarations the scan cannot count and are refused.
    qsizetype InternalSubset(qsizetype i) {
        bool attributeList = false;
        while (i < FSize && FError.isEmpty()) {
            const Unit c = FText[i];
            if (c == ']')
                return i + 1;
            if (At(i, "<!--")) {
                i = Find(i + 4, "-->") + 3;
                continue;
            }
            if (At(i, "<?")) {
                i = Find(i + 2, "?>") + 2;
                continue;
            }
            if (At(i, "<!ATTLIST"))
                attributeList = true;
            else if (c == '>')
                attributeList = false;
            else if (c == '%')
                FError = QStringLiteral("Parameter entities are not supported");
            if (attributeList && (c == '#' || c == '"' || c == '\'') && ++FDeclared > kMaxDeclaredAttributes)
                FError = QStringLiteral("The document type declares more than %1 attributes")
                             .arg(kMaxDeclaredAttributes);
            i = c == '"' || c == '\'' ? SkipQuoted(i) : i + 1;
        }
        return FSize;
    }

    const Unit* FText;
    qsizetype FSize;
    int FNamespaces = 0;
    int FDeclared = 0;
    QString FError;
};

QString ScanText(QStringView text) {
    return TMarkupScan<char16_t>(text.utf16(), text.size()).Run();
}

QString ScanBytes(const QByteArray& data) {
    return TMarkupScan<uchar>(reinterpret_cast<const uchar*>(data.constData()), data.size()).Run();
}

// The encoding an XML declaration at the start of 8-bit data names, read by Qt's own reader from
// the declaration alone; empty when there is none.
QByteArray DeclaredEncoding(const QByteArray& data) {
    const qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (data.mid(start, 5) != "<?xml")
        return QByteArray();
    const qsizetype end = data.indexOf("?>", start);
    if (end < 0)
        return QByteArray();
    QXmlStreamReader declaration(data.left(end + 2));
    if (declaration.readNext() != QXmlStreamReader::StartDocument)
        return QByteArray();
    return declaration.documentEncoding().toLatin1();
}

bool AsciiTransparent(const QByteArray& encoding) {
    const QByteArray e = encoding.toLower();
    return e == "utf-8" || e == "us-ascii" || e == "ascii" || e.startsWith("iso-8859-") ||
           e.startsWith("windows-125") || e == "latin1";
}

// Scans the document in the encoding Qt's reader will read it in: UTF-16 and UTF-32 found from
// the first bytes, else the declared encoding; encodings in which ASCII markup bytes stand for
// themselves are scanned as bytes, the others decoded first.
QString ScanMarkup(const QByteArray& data) {
    const std::optional<QStringConverter::Encoding> found = QStringDecoder::encodingForData(data, u'<');
    if (found && *found != QStringConverter::Utf8) {
        QStringDecoder decoder(*found);
        return ScanText(QString(decoder(data)));
    }
    const QByteArray declared = DeclaredEncoding(data);
    if (declared.isEmpty() || AsciiTransparent(declared))
        return ScanBytes(data);
    QStringDecoder decoder(declared.constData());
    if (!decoder.isValid())
        return ScanBytes(data); // the reader refuses the encoding itself
    return ScanText(QString(decoder(data)));
}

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

QString XmlMarkupRefusal(const QByteArray& data) {
    return ScanMarkup(data);
}

bool ParseXml(const QByteArray& data, TXmlElement& root, QString* error) {
    root = TXmlElement();
    if (const QString refused = ScanMarkup(data); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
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
    QByteArray data;
    if (ReadRegularFile(path, MaxXmlFileSize, data, error) != TReadFile::Ok)
        return false;
    return ParseXml(data, root, error);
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

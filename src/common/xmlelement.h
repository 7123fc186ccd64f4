#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <initializer_list>

// One element of a definition file, read whole into memory. Unlike a DOM node map the attributes
// keep their document order, because the definition files are partly read by position.
struct TXmlElement {
    QString Name;
    QList<QPair<QString, QString>> Attributes;
    QList<TXmlElement> Children; // child elements only; text and comments are dropped

    int AttrCount() const { return int(Attributes.size()); }
    // Name and value of the attribute at a position counted from 1; a missing one raises
    // TXmlFormatError.
    const QString& AttrName(int position) const;
    const QString& Attr(int position) const;
    bool HasAttr(const QString& name) const;
    // Value of a named attribute; a missing one raises TXmlFormatError.
    QString Attr(const QString& name) const;
    // The first child element of that name, or nullptr.
    const TXmlElement* Child(const QString& name) const;
    // True when the first attributes carry exactly these names in this order.
    bool AttrsInOrder(std::initializer_list<const char*> names) const;
    const TXmlElement* ChildAt(int index) const;
};

// A definition file that breaks its format (missing attribute, bad number, repeated key...).
struct TXmlFormatError {
    QString Text;
};

// The largest XML file read: far more than any definition or configuration.
inline constexpr qint64 MaxXmlFileSize = 32 << 20;

// Reads a whole XML file. Returns false with a reason when the file cannot be opened or parsed.
bool LoadXmlFile(const QString& path, TXmlElement& root, QString* error = nullptr);
bool ParseXml(const QByteArray& data, TXmlElement& root, QString* error = nullptr);
// Empty when a document keeps the markup limits of the readers above (attributes on one element,
// declared attributes, namespace declarations), else the reason to refuse it. Any reader that hands
// outside XML to Qt's reader checks it first, since a document beyond them holds that reader for
// minutes.
QString XmlMarkupRefusal(const QByteArray& data);

// Number and Boolean readings of definition files: decimal, or hexadecimal after "$" or "0x";
// Booleans are true/false in any letter case or a number (0 false). Bad text raises
// TXmlFormatError.
int32_t XmlToInt(const QString& text);
int64_t XmlToInt64(const QString& text);
bool XmlToBool(const QString& text);
// Hexadecimal digits without a prefix, as 64 bits.
int64_t XmlHexToInt64(const QString& text);

// A range "first..last" gives every integer from first to last (nothing when last < first); a
// plain number gives itself.
QList<int32_t> XmlRange(const QString& text);

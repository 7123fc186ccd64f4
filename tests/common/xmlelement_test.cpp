/*
 * Checks which XML documents the reader refuses because of their amount of markup, and that an
 * accepted one keeps its content. Helpers build pieces with a chosen number of attributes,
 * attribute defaults or namespace declarations, so a limit can be tried from both sides. The same
 * limits must hold when the document is in UTF-16 or UTF-7, where the markup does not appear as
 * plain single bytes.
 */
#include "common/xmlelement.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

namespace {

// Attributes(2) gives ' a0="0" a1="1"'. The leading space lets the result follow a tag name
// directly, and the running number keeps names distinct, since an element may not repeat an
// attribute.
QByteArray Attributes(int count, const QByteArray& prefix = "a") {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += " " + prefix + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    return out;
}

// The defaults belong to element e, which the test documents do not contain. Their body is a lone
// <r/>, so a refusal can come only from the declarations.
QByteArray AttributeList(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "<!ATTLIST e d" + QByteArray::number(i) + " CDATA \"v\">";
    return out;
}

// Each declaration sits in an element of its own, so no element comes near the attribute limit.
// What is tested is the total for the document: 64 pass and 65 do not.
QByteArray Namespaces(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "<n xmlns:p" + QByteArray::number(i) + "=\"urn:" + QByteArray::number(i) + "\"/>";
    return out;
}

// The byte order mark is needed because these documents have no XML declaration that could name
// the encoding.
QByteArray Utf16(const QByteArray& utf8) {
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(QString::fromUtf8(utf8));
}

} // namespace

// Documents that would hold Qt's reader for a long time are refused before it reads them; the
// limits leave room for far more than any definition file carries, and markup characters inside
// values, comments and character data are not taken for markup.
TEST(XmlReader, DocumentsBeyondTheMarkupLimitsAreRefused) {
    struct TCase {
        const char* Name;
        QByteArray Xml;
        bool Accepted;
    };
    // Far more than the 256 attributes an element may have, so a scan that simply counted equals
    // signs would refuse the documents that use it.
    const QByteArray manyEquals(2000, '=');
    const TCase cases[] = {
        {"256 attributes", "<r" + Attributes(256) + "/>", true},
        {"257 attributes", "<r" + Attributes(257) + "/>", false},
        {"100000 attributes", "<r" + Attributes(100000) + "/>", false},
        {"one element too many of many", "<r><a" + Attributes(3) + "/><b" + Attributes(300) + "></b></r>",
         false},
        {"UTF-16 document", Utf16("<r" + Attributes(300) + "/>"), false},
        {"UTF-16 within the limit", Utf16("<r" + Attributes(20) + "/>"), true},
        {"marks inside a value", "<r a=\"" + manyEquals + "\" b='x> " + manyEquals + "'/>", true},
        {"marks in comment, character data and instruction",
         "<r><!-- <x " + manyEquals + "> --><![CDATA[<x " + manyEquals + ">]]><?pi " + manyEquals + "?></r>",
         true},
        {"declared attribute defaults within the limit", "<!DOCTYPE r [" + AttributeList(30) + "]><r/>",
         true},
        {"declared attribute defaults beyond the limit", "<!DOCTYPE r [" + AttributeList(200) + "]><r/>",
         false},
        {"parameter entity", "<!DOCTYPE r [<!ENTITY % p \"<!ATTLIST e a CDATA 'x'>\"> %p;]><r/>", false},
        {"general entity", "<!DOCTYPE r [<!ENTITY t \"text\">]><r>&t;</r>", true},
        {"namespace declarations within the limit", "<r>" + Namespaces(64) + "</r>", true},
        {"namespace declarations beyond the limit", "<r>" + Namespaces(65) + "</r>", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Fresh objects for each case, so neither an element nor an error text is carried over
        // from the one before.
        TXmlElement root;
        QString error;
        EXPECT_EQ(ParseXml(c.Xml, root, &error), c.Accepted) << error.toStdString();
        // The error text must be present exactly when the document is refused.
        EXPECT_EQ(error.isEmpty(), c.Accepted);
    }
}

TEST(XmlReader, AcceptedDocumentKeepsAttributeOrderAndValues) {
    TXmlElement root;
    // The byte E9 is é in ISO-8859-1 but is not valid UTF-8 here, so the document reads correctly
    // only if its declared encoding is obeyed.
    ASSERT_TRUE(
        ParseXml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r b=\"2\" a='x=\xe9'><c/></r>", root));
    ASSERT_EQ(root.AttrCount(), 2);
    // Attributes are numbered from 1 in the order written: b comes first although a sorts before
    // it.
    EXPECT_EQ(root.AttrName(1), "b");
    EXPECT_EQ(root.Attr(2), QStringLiteral("x=\u00e9"));
    EXPECT_EQ(root.Children.size(), 1);
}

// An encoding in which markup characters are not plain bytes cannot hide an element's attributes.
TEST(XmlReader, DeclaredEncodingThatHidesMarkupIsScannedDecoded) {
    // Whether Qt has this converter depends on how it was built, so the test is skipped where it
    // is missing.
    QStringEncoder utf7("UTF-7");
    if (!utf7.isValid())
        GTEST_SKIP() << "no UTF-7 converter here";
    const QString body = "<r" + QString::fromLatin1(Attributes(300)) + "/>";
    QByteArray encoded = utf7.encode(body);
    // UTF-7 lets an encoder leave these characters plain, so they are put into their encoded form
    // by hand: a0="0" becomes a0+AD0-+ACI-0+ACI-. The XML declaration is added afterwards in plain
    // bytes, so that the encoding's name can be read.
    encoded.replace("=", "+AD0-").replace("\"", "+ACI-").replace("<", "+ADw-");
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + encoded;
    TXmlElement root;
    QString error;
    EXPECT_FALSE(ParseXml(xml, root, &error));
    // The refusal must be about the attribute count; a failure to decode the text would also
    // return false and prove nothing.
    EXPECT_TRUE(error.contains("attributes")) << error.toStdString();
}

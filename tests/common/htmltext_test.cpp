/*
 * Pins the conversions between plain text and the HTML of the log. TextToHTML escapes markup
 * characters; HTMLToText drops tags and decodes entities; TerminalHTMLToText does the same and
 * also drops the # or $ that leads a coloured value.
 */
#include "common/htmltext.h"

#include <gtest/gtest.h>

TEST(HtmlText, ConversionsBetweenTextAndLogHtml) {
    EXPECT_EQ(TextToHTML(QStringLiteral("a<b")), QStringLiteral("a&lt;b"));
    EXPECT_EQ(TextToHTML(QStringLiteral("\"x\" & <y>")), QStringLiteral("&quot;x&quot; &amp; &lt;y&gt;"));
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<B>a</B>&amp;b", "a&b"},
        {"a<b", "a<b"},                  // an unclosed "<" stays text
        {"x<B>y</B>z<FONT", "xyz<FONT"}, // the rest after the last tag, once
        {"&amp;lt;", "&lt;"},            // one pass: an escaped entity stays escaped once
        {"&nbsp;&lt;&gt;&quot;&amp;", " <>\"&"},
        {"a &unknown; b", "a &unknown; b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HTMLToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;

    EXPECT_EQ(TerminalHTMLToText(QStringLiteral("x<FONT color=\"#CA6500\">#258</FONT>")),
              QStringLiteral("x258"));
    // Entities are decoded in one pass here too, so "&amp;lt;" comes out as "&lt;" and not as "<".
    EXPECT_EQ(TerminalHTMLToText(QStringLiteral("<FONT color=\"#CA6500\">$AB01</FONT>&nbsp;&amp;lt;")),
              QStringLiteral("AB01 &lt;"));
    EXPECT_EQ(TerminalHTMLToText(QStringLiteral("a<b")), QStringLiteral("a<b"));
    // The marker goes even when the FONT tag is left unclosed.
    EXPECT_EQ(TerminalHTMLToText(QStringLiteral("<FONT color=\"#CA6500\">#12")), QStringLiteral("12"));
}

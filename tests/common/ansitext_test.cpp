#include "common/ansitext.h"

#include <gtest/gtest.h>

// Text of the printable Latin-1 range has the same byte as its code; everything else goes through the
// code page, whatever its place in a long text, both ways.
TEST(AnsiText, EncodesTheCodePageWholeAndAtEveryPlace) {
    struct Case {
        QString text;
        QByteArray bytes;
        bool lossless;
    };
    const Case cases[] = {
        {QStringLiteral("plain ASCII ~\x7F"), "plain ASCII ~\x7F", true},
        {QString::fromUtf8("caf\xc3\xa9 \xc2\xa0\xc3\xbf"), "caf\xe9 \xa0\xff", true},
        {QString::fromUtf8("\xe2\x82\xac 5"), "\x80 5", true}, // the euro sign is 0x80
        {QString(QChar(0x0160)), "\x8a", true},                // S with caron
        {QString::fromUtf8("a\xe4\xb8\xad"
                           "b"),
         "a?b", false},                                             // not in the code page
        {QString(QChar(0x0081)) + QLatin1Char('x'), "\x81x", true}, // the code page's unused byte
    };
    for (const Case& c : cases) {
        // Alone, and inside longer texts at each offset of a group of four characters.
        for (int pad = 0; pad < 8; ++pad) {
            const QString text = QString(pad, QLatin1Char('.')) + c.text + QString(pad, QLatin1Char('-'));
            const QByteArray bytes = QByteArray(pad, '.') + c.bytes + QByteArray(pad, '-');
            bool lossless = !c.lossless;
            EXPECT_EQ(StringToAnsi(text, &lossless), bytes) << text.toStdString();
            EXPECT_EQ(lossless, c.lossless) << text.toStdString();
            if (c.lossless) {
                EXPECT_EQ(AnsiToString(bytes), text) << text.toStdString();
            }
        }
    }
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        EXPECT_EQ(StringToAnsi(AnsiToString(one)), one) << b;
    }
}

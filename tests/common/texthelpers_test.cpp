/*
 * Feeds the text helpers tables of inputs, most of them at a limit or just past it, and checks the
 * return value together with what happened to the caller's variable. Output variables start with a
 * marker value, so a helper that writes to them on failure is caught. The path and text shorteners
 * get a measuring function that gives each character a fixed width, which makes the results
 * independent of fonts.
 */
#include "common/texthelpers.h"

#include <gtest/gtest.h>

TEST(ParseValueText, ReadsDecimalAndHexWithinAWord) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t value;
    };
    // Large positive numbers stop at 65535, but negative ones wrap to their low 16 bits: -70000 +
    // 2 * 65536 = 61072 = 0xEE90. Only a small x marks hex, with or without the 0 before it.
    // Numbers too long for 32 bits are refused instead of clamped.
    const Case cases[] = {
        {"0x1F", true, 31},        {"70000", true, 65535},      {"-1", true, 65535},      {"12a", false, 7},
        {"x1f", true, 31},         {"0xFFFFFFFF", true, 65535}, {"-70000", true, 0xEE90}, {"0x", false, 7},
        {"0x1x2", false, 7},       {"0X1F", false, 7},          {"239", true, 239},       {"", false, 7},
        {"0x123456789", false, 7}, {"99999999999", false, 7},
    };
    for (const auto& c : cases) {
        // 7 marks an untouched output: the refused cases expect it back.
        uint16_t v = 7;
        EXPECT_EQ(ParseValueText(QString::fromLatin1(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(ValidateEditText, ClampsRewritesAndChecksDivisor) {
    struct Case {
        const char* text;
        int digits;
        uint16_t min, max;
        uint8_t divisor;
        int result;
        const char* rewritten;
        uint16_t value;
    };
    // A value out of range is clamped and rewritten in the notation it was typed in: 0xF5 is 245,
    // above 239, so it becomes 0xEF. Empty text gives the minimum. Divisor 0 means no check; with
    // 64, 0x41 = 65 leaves 1, so the result is 2, yet the value is stored. The digit count cuts
    // only the text: "0x34" still stands for 0x1234. Text that is no number gives 1 and changes
    // nothing.
    const Case cases[] = {
        {"0", 2, 1, 239, 0, 0, "1", 1},
        {"300", 2, 1, 239, 0, 0, "239", 239},
        {"245", 2, 1, 239, 0, 0, "239", 239},
        {"0xF5", 2, 1, 239, 0, 0, "0xEF", 239},
        {"", 2, 1, 239, 0, 0, "1", 1},
        {" 1 2 ", 2, 1, 239, 0, 0, "12", 12},
        {"0x0041", 4, 0, 0xFFFF, 64, 2, "0x0041", 0x41},
        {"0x0080", 4, 0, 0xFFFF, 64, 0, "0x0080", 0x80},
        {"0x1234", 2, 0, 0xFFFF, 0, 0, "0x34", 0x1234},
        {"abc", 2, 1, 239, 0, 1, "abc", 5},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.text);
        uint16_t value = 5;
        EXPECT_EQ(ValidateEditText(text, c.digits, c.min, value, c.divisor, c.max), c.result) << c.text;
        EXPECT_EQ(text, QString::fromLatin1(c.rewritten)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(HexEncoding, RoundTripsAndRejectsNonHexPairs) {
    // The length is given because the first byte is zero and would otherwise end the string.
    const QByteArray bytes("\x00\x0A\xFF\x7E", 4);
    EXPECT_EQ(StrToHexStr(bytes), QByteArray("000AFF7E"));
    EXPECT_EQ(HexStrToStr("000aFF7E"), bytes);
    EXPECT_EQ(HexStrToStr("4142F"), QByteArray("AB")); // odd last digit ignored
    EXPECT_THROW(HexStrToStr("41G2"), EConvertError);
}

TEST(ModulePassword, FromHexAndCharacters) {
    TPWDByte pw;
    StrToPassword(true, "4142434", pw); // odd: the last digit is the high digit of the last byte
    TPWDByte expected{};
    expected[0] = 0x41;
    expected[1] = 0x42;
    expected[2] = 0x43;
    expected[3] = 0x40;
    EXPECT_EQ(pw, expected);

    StrToPassword(false, "abcdefghijklmnopqrst", pw); // past 16 ignored
    EXPECT_EQ(pw[0], 'a');
    EXPECT_EQ(pw[15], 'p');

    // The same pw is reused, so this also shows that the earlier characters are cleared.
    StrToPassword(false, "", pw);
    EXPECT_TRUE(IsPasswordEmpty(pw));
    EXPECT_THROW(StrToPassword(true, "4G", pw), EConvertError);

    TPWDByte a{}, b{};
    EXPECT_TRUE(SamePassword(a, b));
    // A difference in the last byte alone must count in both checks.
    b[15] = 1;
    EXPECT_FALSE(SamePassword(a, b));
    EXPECT_FALSE(IsPasswordEmpty(b));
}

TEST(ModulePassword, ConvertPasswordText) {
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    };
    // Trailing zeros go first, then an odd length gets one "0" back: "4130" becomes "413", then
    // "4130" again, which reads as "A0".
    const Case toText[] = {
        {"4142  ", true, "AB"},  // blanks after the digits are "0" digits and vanish with trailing zeros
        {"414", true, "A@"},     // odd: one "0" appended, so the last character has low digit 0
        {"4130", true, "A0"},    // "30" keeps its zero through the odd-length rule
        {"4101", false, "4101"}, // 0x01 is not printable: unchanged
        {"41FF", false, "41FF"}, {"", true, ""},
    };
    for (const auto& c : toText) {
        QByteArray s(c.in);
        EXPECT_EQ(ConvertPasswordText(true, s), c.ok) << c.in;
        EXPECT_EQ(s, QByteArray(c.out)) << c.in;
    }
    QByteArray s("AB~");
    EXPECT_TRUE(ConvertPasswordText(false, s));
    EXPECT_EQ(s, QByteArray("41427E"));
    // In this direction an unprintable character empties the text and the call still returns true;
    // the other direction returns false and keeps the text.
    s = QByteArray("A\tB");
    EXPECT_TRUE(ConvertPasswordText(false, s));
    EXPECT_TRUE(s.isEmpty());
}

TEST(CharacterClasses, MatchTheirSets) {
    // The blank and "~" are the ends of the printable range; \x7f lies just past it.
    const QString all = QStringLiteral("09afAFgGxX. ~\x7f");
    QString hexDot, hexNum, decDot, printable;
    for (QChar c : all) {
        if (IsHexDigitOrDot(c))
            hexDot += c;
        if (IsHexNumberChar(c))
            hexNum += c;
        if (IsDecDigitOrDot(c))
            decDot += c;
        if (IsPrintableChar(c))
            printable += c;
    }
    EXPECT_EQ(hexDot, QStringLiteral("09afAF."));
    EXPECT_EQ(hexNum, QStringLiteral("09afAFxX."));
    EXPECT_EQ(decDot, QStringLiteral("09."));
    EXPECT_EQ(printable, QStringLiteral("09afAFgGxX. ~"));
    EXPECT_TRUE(IsPrintableText(QByteArray("Hello ~")));
    // Empty text does not count as printable.
    EXPECT_FALSE(IsPrintableText(QByteArray()));
    EXPECT_FALSE(IsPrintableText(QByteArray("\xB0")));
}

// The root stays; leading folders give way to ".../" until the rest fits; the last name stays.
TEST(OtherHelpers, ShortenPathKeepsTheRootAndTheLastFolders) {
    auto measure = [](const QString& s) { return static_cast<int>(s.size()); }; // 1 px a character
    const struct {
        const char* Path;
        int Width;
        const char* Shown;
    } cases[] = {
        {"/home/user/projects/demo", 30, "/home/user/projects/demo"},
        {"/home/user/projects/demo", 20, "/.../projects/demo"},
        {"/home/user/projects/demo", 12, "/.../demo"},
        {"/home/user/projects/demo", 3, "/.../demo"},
        {"relative/deep/folder/name", 18, "relative/.../name"},
        {"/demo", 2, "/demo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenPath(QString::fromLatin1(c.Path), c.Width, measure), QString::fromLatin1(c.Shown))
            << c.Path << " in " << c.Width;
}

TEST(OtherHelpers, ShortenText) {
    auto measure = [](const QString& s) { return static_cast<int>(s.size()) * 10; }; // 10 px a character
    EXPECT_EQ(ShortenText(QStringLiteral("abcd"), 50, measure), QStringLiteral("abcd"));
    // Four characters and the "~" take exactly 50 px, which still fits.
    EXPECT_EQ(ShortenText(QStringLiteral("abcdefgh"), 50, measure), QStringLiteral("abcd~"));
    // The mark stays even where it is wider than the space.
    EXPECT_EQ(ShortenText(QStringLiteral("abc"), 5, measure), QStringLiteral("~"));
}

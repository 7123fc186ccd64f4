#include "common/checksums.h"
#include "common/passwordstrength.h"

#include <gtest/gtest.h>

#include <random>

TEST(Fletcher16, EndAroundCarryVectors) {
    EXPECT_EQ(CalcFletcher16(QByteArray("\xFF", 1), 0, 0), 0xFFFF);
    EXPECT_EQ(CalcFletcher16(QByteArray("\x01\x02", 2), 1, 0), 0x0403);
    // lo: 0xFF + 0x02 = 0x101 -> 0x02; hi: 0x00 + 0xFF = 0xFF, then 0xFF + 0x02 = 0x101 -> 0x02.
    EXPECT_EQ(CalcFletcher16(QByteArray("\xFF\x02", 2), 1, 0), 0x0202);
    // Init seeds the sums; only bytes up to LastIndex count.
    EXPECT_EQ(CalcFletcher16(QByteArray("\x01\x02\x03", 3), 0, 0x0301), 0x0502);
    EXPECT_EQ(CalcFletcher16(QByteArray(), -1, 0x1234), 0x1234);
    // A last index past the buffer is limited to the buffer.
    EXPECT_EQ(CalcFletcher16(QByteArray("\x01\x02", 2), 100, 0), 0x0403);
}

TEST(ScrambleFrame, UnscramblingRestoresAndChecksumsAgree) {
    std::mt19937 rng(7);
    for (int len : {1, 2, 11, 64, 300}) {
        QByteArray plain(len, '\0');
        for (auto& b : plain)
            b = static_cast<char>(rng());
        for (uint8_t seed : {0x00, 0x5A, 0xFF}) {
            QByteArray buf = plain;
            const uint8_t sent = ScrambleFrame(buf, len - 1, seed, 1);
            if (len > 2) {
                EXPECT_NE(buf, plain);
            }
            const uint8_t received = ScrambleFrame(buf, len - 1, seed, 0);
            EXPECT_EQ(buf, plain) << len;
            EXPECT_EQ(sent, received) << len;
        }
    }
    QByteArray empty;
    EXPECT_EQ(ScrambleFrame(empty, -1, 0x5A, 1), 0);
}

TEST(ScrambleFrame, KnownFrame) {
    // Worked by hand for seed 0 and mask 0xB8: state stays 0, so key = (len - i) ^ prev.
    QByteArray buf("\x01\x02", 2);
    // i=0: key = 2 ^ 0 ^ 2 = 0 -> 0x01; sum = 0x01 -> 0x10. i=1: key = 1 ^ 0 ^ 1 = 0 -> 0x02;
    // sum = 0x12 -> 0x21.
    EXPECT_EQ(ScrambleFrame(buf, 1, 0, 1), 0x21);
    EXPECT_EQ(buf, QByteArray("\x01\x02", 2));
    QByteArray one("\x00", 1);
    // seed 0x5A: key = 1 ^ 0x5A ^ 1 = 0x5A.
    ScrambleFrame(one, 0, 0x5A, 1);
    EXPECT_EQ(one, QByteArray("\x5A", 1));
}

TEST(PasswordStrength, ScoresAndRatings) {
    struct Case {
        const char* password;
        int score;
        int position;
        const char* text;
    };
    const Case cases[] = {
        {"", 0, 0, ""},
        {"abcdefghij", 80, 4, "Password strength: Strong"},
        {"abcdefgh", 68, 3, "Password strength: Medium"},
        {"!@#$%^&*()", 60, 3, "Password strength: Medium"},
        {"abCD12xyzw", 100, 5, "Password strength: Very strong"},
        {"a", 16, 1, "Password strength: Very weak"},
        {"abcdef", 56, 2, "Password strength: Weak"},
    };
    for (const auto& c : cases) {
        const TPasswordStrength s = RatePassword(QString::fromLatin1(c.password));
        EXPECT_EQ(s.Score, c.score) << c.password;
        EXPECT_EQ(s.Position, c.position) << c.password;
        EXPECT_EQ(s.Text, QString::fromLatin1(c.text)) << c.password;
    }
    EXPECT_EQ(RatePassword(QStringLiteral("abCD12xyzw")).ColorFrom, QColor(0x00, 0xAE, 0x57));
    EXPECT_EQ(RatePassword(QStringLiteral("a")).ColorTo, QColor(0xFC, 0xA7, 0xB4));
}

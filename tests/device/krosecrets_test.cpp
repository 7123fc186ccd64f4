/*
 * Checks that a KRO request prepared for the log has its key bytes replaced by 0x2A while the
 * other bytes keep their value and place. Requests are written as hex text, masked, and compared
 * as hex again, for keys sent directly, in a batch, forwarded or broadcast, and for a batch whose
 * length byte is wrong.
 */
#include "device/krosecrets.h"

#include <gtest/gtest.h>

namespace {

// headerOffset counts the bytes between the command and the type byte: 2 steps over ffff in
// 05000206ffff00, while 0 finds the type right after 06.
QByteArray Masked(const char* hex, int headerOffset = 2) {
    const QByteArray p = QByteArray::fromHex(hex);
    return MaskKROSecrets(reinterpret_cast<const uint8_t*>(p.constData()), int(p.size()), headerOffset)
        .toHex();
}

const char* Key = "00112233445566778899aabbccddeeff";
const char* Stars = "2a2a2a2a2a2a2a2a2a2a2a2a2a2a2a2a";

TEST(KROSecretsTest, KeysAreHiddenWhereverTheRequestCarriesThem) {
    // The length in front of an embedded request counts itself: 0x16 is 22, made of 1 length byte,
    // 5 header bytes and 16 key bytes.
    struct Case {
        const char* Name;
        QByteArray Request, Logged;
        int HeaderOffset;
    } cases[] = {
        {"access password", QByteArray("05000206ffff00") + Key, QByteArray("05000206ffff00") + Stars, 2},
        {"user key, older form", QByteArray("0500020601") + Key, QByteArray("0500020601") + Stars, 0},
        {"in a batch", QByteArray("050002 05ffff 16 0206ffff01").replace(" ", "") + Key + "05 0201ffff 00",
         QByteArray("05000205ffff160206ffff01") + Stars + "050201ffff00", 2},
        {"forwarded", QByteArray("0300000effff 0500 0206ffff 00").replace(" ", "") + Key,
         QByteArray("0300000effff05000206ffff00") + Stars, 2},
        {"in an FRC broadcast", QByteArray("00000d00ffff 02 16 0206 5ec0 00").replace(" ", "") + Key,
         QByteArray("00000d00ffff021602065ec000") + Stars, 2},
        {"in a selective FRC",
         QByteArray("00000d02ffff 02").replace(" ", "") + QByteArray(60, '0') + "1602 06ffff01" + Key,
         QByteArray("00000d02ffff02") + QByteArray(60, '0') + "160206ffff01" + Stars, 2},
        {"FRC without a request", "00000d00ffff80aabb", "00000d00ffff80aabb", 2},
        {"other requests unchanged", "05000200ffff0102", "05000200ffff0102", 2},
        {"a short key request", "05000206ffff00aabb", "05000206ffff002a2a", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Masked(QByteArray(c.Request).replace(" ", "").constData(), c.HeaderOffset),
                  QByteArray(c.Logged).replace(" ", ""));
    }
}

// The length 0x40 claims 64 bytes where 7 remain.
TEST(KROSecretsTest, ABrokenBatchLengthStopsTheWalk) {
    // A sub-request claiming more than the request holds is left as it is, nothing read beyond.
    EXPECT_EQ(Masked("05000205ffff400206ffff00aa"), QByteArray("05000205ffff400206ffff00aa"));
}

} // namespace

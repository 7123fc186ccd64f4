#include "common/binarystream.h"

#include <gtest/gtest.h>

TEST(BinaryStream, WritesLittleEndianAndUtf16Strings) {
    TBinaryWriter w;
    w.WriteString(QString::fromUtf8("Aé"));
    w.WriteInt32(-2);
    w.WriteUInt16(0x1234);
    w.WriteBool(true);
    EXPECT_EQ(w.Bytes().toHex().toUpper(), QByteArray("020000004100E900FEFFFFFF341201"));

    TBinaryReader r(w.Bytes());
    EXPECT_EQ(r.ReadString(), QString::fromUtf8("Aé"));
    EXPECT_EQ(r.ReadInt32(), -2);
    EXPECT_EQ(r.ReadUInt16(), 0x1234);
    EXPECT_TRUE(r.ReadBool());
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.AtEnd());
}

TEST(BinaryStream, RefusesTruncatedAndHostileLengths) {
    const char* const cases[] = {
        "FFFFFF7F41", // string count far beyond the bytes
        "FFFFFFFF",   // negative count
        "0200000041", // count 2, one byte of text
        "010000",     // count itself cut short
    };
    for (const char* hex : cases) {
        TBinaryReader r(QByteArray::fromHex(hex));
        EXPECT_EQ(r.ReadString(), QString()) << hex;
        EXPECT_FALSE(r.Ok()) << hex;
        // A failed reader stays failed and gives nothing more.
        EXPECT_EQ(r.ReadByte(), 0) << hex;
        EXPECT_FALSE(r.Ok()) << hex;
    }
    TBinaryReader r(QByteArray::fromHex("0102"));
    EXPECT_EQ(r.ReadInt32(), 0);
    EXPECT_FALSE(r.Ok());
    TBinaryReader empty(QByteArray::fromHex("00000000"));
    EXPECT_EQ(empty.ReadString(), QString());
    EXPECT_TRUE(empty.Ok());
}

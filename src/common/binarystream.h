#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Builds the byte streams that settings and project files store as binary values: integers
// little-endian, a Boolean or enumeration as one byte, a string as a signed 32-bit count of UTF-16
// code units followed by the UTF-16LE text without terminator.
class TBinaryWriter {
public:
    void WriteByte(uint8_t value) { FBytes.append(static_cast<char>(value)); }
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteUInt16(uint16_t value);
    void WriteInt32(int32_t value);
    void WriteUInt32(uint32_t value) { WriteInt32(static_cast<int32_t>(value)); }
    void WriteString(const QString& text);
    void WriteBytes(const QByteArray& bytes) { FBytes.append(bytes); }

    const QByteArray& Bytes() const { return FBytes; }

private:
    QByteArray FBytes;
};

// Reads such a stream. Every length is checked against the bytes that remain: a read past the end
// or a hostile count fails, the reader stays failed, and every later read gives zero or empty.
class TBinaryReader {
public:
    explicit TBinaryReader(const QByteArray& bytes) : FBytes(bytes) {}

    uint8_t ReadByte();
    bool ReadBool() { return ReadByte() != 0; }
    uint16_t ReadUInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32() { return static_cast<uint32_t>(ReadInt32()); }
    QString ReadString();
    QByteArray ReadBytes(qsizetype count);

    // True while every read so far found its bytes.
    bool Ok() const { return !FFailed; }
    bool AtEnd() const { return FPos >= FBytes.size(); }
    qsizetype Remaining() const { return FFailed ? 0 : FBytes.size() - FPos; }
    qsizetype Position() const { return FPos; }

private:
    bool Take(qsizetype count);

    QByteArray FBytes;
    qsizetype FPos = 0;
    bool FFailed = false;
};

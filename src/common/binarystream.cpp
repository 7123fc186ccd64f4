/*
 * Turns integers, strings and raw bytes into one little-endian byte stream and back. The stream
 * carries no type marks, so reads must follow the order of the writes. Each read first asks Take
 * for its bytes and then advances FPos itself; a failed Take leaves FPos where it was.
 */
#include "common/binarystream.h"

#include <QtEndian>

void TBinaryWriter::WriteUInt16(uint16_t value) {
    char b[2];
    qToLittleEndian(value, b);
    FBytes.append(b, 2);
}

void TBinaryWriter::WriteInt32(int32_t value) {
    char b[4];
    qToLittleEndian(value, b);
    FBytes.append(b, 4);
}

void TBinaryWriter::WriteString(const QString& text) {
    WriteInt32(static_cast<int32_t>(text.size()));
    for (QChar c : text)
        WriteUInt16(c.unicode());
}

bool TBinaryReader::Take(qsizetype count) {
    // Comparing with the bytes that remain, instead of adding count to FPos, keeps a huge count
    // from overflowing.
    if (FFailed || count < 0 || count > FBytes.size() - FPos) {
        FFailed = true;
        return false;
    }
    return true;
}

uint8_t TBinaryReader::ReadByte() {
    if (!Take(1))
        return 0;
    return static_cast<uint8_t>(FBytes[FPos++]);
}

uint16_t TBinaryReader::ReadUInt16() {
    if (!Take(2))
        return 0;
    uint16_t v = qFromLittleEndian<uint16_t>(FBytes.constData() + FPos);
    FPos += 2;
    return v;
}

int32_t TBinaryReader::ReadInt32() {
    if (!Take(4))
        return 0;
    int32_t v = qFromLittleEndian<int32_t>(FBytes.constData() + FPos);
    FPos += 4;
    return v;
}

QString TBinaryReader::ReadString() {
    const int32_t count = ReadInt32();
    // A count of 3 needs 6 bytes. A negative or too large count fails here, before the string is
    // allocated.
    if (!Ok() || !Take(qsizetype(count) * 2))
        return {};
    QString text(count, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(FBytes.constData() + FPos, count, text.data());
    FPos += qsizetype(count) * 2;
    return text;
}

QByteArray TBinaryReader::ReadBytes(qsizetype count) {
    if (!Take(count))
        return {};
    QByteArray out = FBytes.mid(FPos, count);
    FPos += count;
    return out;
}

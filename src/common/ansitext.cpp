#include "common/ansitext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdint>
#include <cstring>

namespace {

const char* const AnsiCodec = "windows-1252";

// True when no byte is in 0x80..0x9F: every other byte of the code page stands for the character of
// the same code. Eight bytes are checked at once: a byte is in that range when its bit 7 is set and
// bits 6 and 5 are clear.
bool SameAsLatin1(QByteArrayView bytes) {
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    constexpr uint64_t tops = 0x8080808080808080u;
    uint64_t other = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, sizeof x);
        other |= x & ~(x << 1) & ~(x << 2) & tops;
    }
    for (; i < n; ++i)
        other |= (static_cast<unsigned char>(p[i]) & 0xE0u) == 0x80u;
    return other == 0;
}

QString DecodeAnsi(QByteArrayView bytes) {
    // Most text needs no decoder: a large project file is read in a fraction of the time.
    if (SameAsLatin1(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(AnsiCodec);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

// True when every character is below U+0080 or in U+00A0..U+00FF; four characters are checked at
// once.
bool SameInLatin1(QStringView text) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    constexpr uint64_t highBytes = 0xFF00FF00FF00FF00u;
    constexpr uint64_t c1Mask = 0xFFE0FFE0FFE0FFE0u;
    constexpr uint64_t c1 = 0x0080008000800080u;
    constexpr uint64_t ones = 0x0001000100010001u;
    constexpr uint64_t tops = 0x8000800080008000u;
    uint64_t other = 0;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t x;
        std::memcpy(&x, p + i, sizeof x);
        // A lane of y is zero for U+0080..U+009F.
        const uint64_t y = (x & c1Mask) ^ c1;
        other |= (x & highBytes) | ((y - ones) & ~y & tops);
    }
    for (; i < n; ++i)
        other |= (p[i] >> 8) | ((p[i] & 0xFFE0) == 0x80);
    return other == 0;
}

} // namespace

QString AnsiToString(const QByteArray& bytes) {
    return DecodeAnsi(bytes);
}

QByteArray StringToAnsi(const QString& text, bool* lossless) {
    // Plain ASCII and U+00A0..U+00FF have the same byte in the code page as their code: most text
    // needs no encoder, and logs of a full terminal table convert megabytes at a time.
    if (SameInLatin1(text)) {
        if (lossless)
            *lossless = true;
        return text.toLatin1();
    }
    QStringEncoder encoder(AnsiCodec);
    QByteArray out;
    bool ok = true;
    if (encoder.isValid()) {
        out = encoder.encode(text);
        ok = !encoder.hasError();
        // The encoder marks what it cannot hold with SUB; Windows writes '?' there.
        if (!ok) {
            out.clear();
            for (qsizetype i = 0; i < text.size(); ++i) {
                qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
                QStringEncoder one(AnsiCodec);
                QByteArray b = one.encode(QStringView(text).mid(i, n));
                out += one.hasError() ? QByteArray("?") : b;
                i += n - 1;
            }
        }
    } else {
        out = text.toLatin1();
        for (QChar c : text)
            if (c.unicode() > 0xFF)
                ok = false;
    }
    if (lossless)
        *lossless = ok;
    return out;
}

TTextEncoding ByteOrderMark(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TTextEncoding::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return TTextEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return TTextEncoding::Utf16BE;
    return TTextEncoding::Ansi;
}

QString DecodeTextFile(const QByteArray& bytes, TTextEncoding* encoding) {
    const TTextEncoding found = ByteOrderMark(bytes);
    QString text;
    switch (found) {
    case TTextEncoding::Utf8:
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(3));
        break;
    case TTextEncoding::Utf16LE: {
        QStringDecoder d(QStringDecoder::Utf16LE);
        text = d.decode(QByteArrayView(bytes).sliced(2));
        break;
    }
    case TTextEncoding::Utf16BE: {
        QStringDecoder d(QStringDecoder::Utf16BE);
        text = d.decode(QByteArrayView(bytes).sliced(2));
        break;
    }
    case TTextEncoding::Ansi:
        text = DecodeAnsi(bytes);
        break;
    }
    if (encoding)
        *encoding = found;
    return text;
}

QByteArray EncodeTextFile(const QString& text, TTextEncoding encoding) {
    switch (encoding) {
    case TTextEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TTextEncoding::Utf16LE: {
        QStringEncoder e(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(e.encode(text));
    }
    case TTextEncoding::Utf16BE: {
        QStringEncoder e(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(e.encode(text));
    }
    case TTextEncoding::Ansi:
        break;
    }
    return StringToAnsi(text);
}

#include "common/ansitext.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const char* const AnsiCodec = "windows-1252";

QString DecodeAnsi(QByteArrayView bytes) {
    QStringDecoder decoder(AnsiCodec);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace

QString AnsiToString(const QByteArray& bytes) {
    return DecodeAnsi(bytes);
}

QByteArray StringToAnsi(const QString& text, bool* lossless) {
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

QString DecodeTextFile(const QByteArray& bytes, TTextEncoding* encoding) {
    TTextEncoding found = TTextEncoding::Ansi;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        found = TTextEncoding::Utf8;
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        found = TTextEncoding::Utf16LE;
        QStringDecoder d(QStringDecoder::Utf16LE);
        text = d.decode(QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        found = TTextEncoding::Utf16BE;
        QStringDecoder d(QStringDecoder::Utf16BE);
        text = d.decode(QByteArrayView(bytes).sliced(2));
    } else {
        text = DecodeAnsi(bytes);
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

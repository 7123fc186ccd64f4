#include "image/hexline.h"
#include "platform/rawfilename.h"

#include <QFile>

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

int HexPairAt(const QString& text, int index) {
    if (index < 0 || index + 1 >= text.size())
        return -1;
    const int high = HexDigitValue(text[index]);
    const int low = HexDigitValue(text[index + 1]);
    if (high < 0 || low < 0)
        return -1;
    return high * 16 + low;
}

bool ReadTextLines(const QString& fileName, QStringList& lines, QString* error) {
    lines.clear();
    QFile file;
    if (!OpenRawName(file, fileName, QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString());
        return false;
    }
    // Read no further than the limit: the file may also be a pipe or a device without a size.
    const QByteArray bytes = file.read(MaxImageFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString());
        return false;
    }
    if (bytes.size() > MaxImageFileSize) {
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\". The file is larger than %2 MB, far more than "
                                    "any module image.")
                         .arg(fileName)
                         .arg(MaxImageFileSize >> 20);
        return false;
    }
    // The files are plain ASCII; any other byte is kept as a character the readers refuse.
    const QString text = QString::fromLatin1(bytes);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return true;
}

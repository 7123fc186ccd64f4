/*
 * Turns text into byte values and files into lines for the image readers. TTextLines keeps the
 * file's bytes once and records each line as an offset and a length, so its views hold only while
 * the object lives and is not read into again. ReadTextLines builds on it and copies the lines
 * into strings that do not depend on those bytes.
 */
#include "image/hexline.h"
#include "platform/regularfile.h"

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

// -1 lies outside the 0..255 of a real pair, so "00" and a bad pair stay apart; "3F" gives 3 * 16
// + 15 = 63.
int HexPairAt(const QString& text, int index) {
    if (index < 0 || index + 1 >= text.size())
        return -1;
    const int high = HexDigitValue(text[index]);
    const int low = HexDigitValue(text[index + 1]);
    if (high < 0 || low < 0)
        return -1;
    return high * 16 + low;
}

int HexPairAt(QByteArrayView text, int index) {
    if (index < 0 || index + 1 >= text.size())
        return -1;
    const int high = HexDigitValue(QLatin1Char(text[index]));
    const int low = HexDigitValue(QLatin1Char(text[index + 1]));
    if (high < 0 || low < 0)
        return -1;
    return high * 16 + low;
}

TTextLines::TStatus TTextLines::Read(const QString& fileName, QString* error) {
    // Cleared before the file is opened, so a failed read leaves no lines of an earlier file.
    FBytes.clear();
    FLines.clear();
    // Only a regular file within the limit is read: a FIFO would hold the caller in its opening
    // and a device could have no end.
    QByteArray bytes;
    QString reason;
    switch (ReadRegularFile(fileName, MaxImageFileSize, bytes, &reason)) {
    case TReadFile::Ok:
        break;
    case TReadFile::CannotOpen:
        if (error)
            *error = QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason);
        return TStatus::Read;
    case TReadFile::TooLarge:
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\". The file is larger than %2 MB, far more than "
                                    "any module image.")
                         .arg(fileName)
                         .arg(MaxImageFileSize >> 20);
        return TStatus::TooLarge;
    case TReadFile::NotRegular:
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\". It is not a regular file.").arg(fileName);
        return TStatus::Read;
    case TReadFile::ReadError:
        if (error)
            *error = QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, reason);
        return TStatus::Read;
    }
    const char* text = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        // For the bytes A, CR, LF, B the entries are {0, 1} and {3, 1}. The 4 MB limit keeps both
        // numbers within 32 bits.
        FLines.push_back({uint32_t(start), uint32_t(i - start)});
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        FLines.push_back({uint32_t(start), uint32_t(size - start)});
    FLines.shrink_to_fit();
    // The entries are offsets, not pointers, so they stay valid after the move.
    FBytes = std::move(bytes);
    return TStatus::Ok;
}

bool ReadTextLines(const QString& fileName, QStringList& lines, QString* error) {
    lines.clear();
    TTextLines text;
    if (text.Read(fileName, error) != TTextLines::TStatus::Ok)
        return false;
    // The files are plain ASCII; any other byte is kept as a character the readers refuse.
    lines.reserve(text.size());
    // fromLatin1 copies the bytes, so the strings outlive the local text.
    for (qsizetype i = 0; i < text.size(); ++i)
        lines.append(QString::fromLatin1(text[i]));
    return true;
}

#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Character tests shared by the file readers, the device thread and the paste checks.
inline bool IsHexChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}
inline bool IsDecChar(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Value of one hexadecimal digit; -1 for any other character.
int HexDigitValue(QChar c);

// The byte written as two hexadecimal digits at a 0-based index of the text; -1 when the text is
// too short there or a digit is not hexadecimal.
int HexPairAt(const QString& text, int index);

// The largest image file the readers take. A HEX, plug-in or firmware file of the largest module
// image stays below a megabyte; a larger file is refused before it fills memory with its lines.
inline constexpr qint64 MaxImageFileSize = 4 << 20;

// Reads a text file as lines (CR, LF or CR LF end a line; a last line end adds no empty line).
// Returns false with a reason when the file cannot be read or is larger than MaxImageFileSize.
bool ReadTextLines(const QString& fileName, QStringList& lines, QString* error = nullptr);

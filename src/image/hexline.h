#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Character tests shared by the file readers, the device thread and the paste checks.
inline bool IsHexChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}
inline bool IsHexChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
inline bool IsDecChar(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Value of one hexadecimal digit; -1 for any other character.
int HexDigitValue(QChar c);

// The byte written as two hexadecimal digits at a 0-based index of the text; -1 when the text is
// too short there or a digit is not hexadecimal.
int HexPairAt(const QString& text, int index);
int HexPairAt(QByteArrayView text, int index);

// The largest image file the readers take. A HEX, plug-in or firmware file of the largest module
// image stays below a megabyte; a larger file is refused before it fills memory with its lines.
inline constexpr qint64 MaxImageFileSize = 4 << 20;

// A text file read whole once and split into lines that point into its bytes, so that a reader holds
// the file about once (CR, LF or CR LF end a line; a last line end adds no empty line).
class TTextLines {
public:
    enum class TStatus : uint8_t { Ok, Read, TooLarge };
    // Reads the file; on failure the lines are empty and error (when given) says why.
    TStatus Read(const QString& fileName, QString* error = nullptr);
    qsizetype size() const { return qsizetype(FLines.size()); }
    QByteArrayView operator[](qsizetype i) const {
        return QByteArrayView(FBytes.constData() + FLines[size_t(i)].Start, FLines[size_t(i)].Length);
    }

private:
    struct TLine {
        uint32_t Start = 0;
        uint32_t Length = 0;
    };
    QByteArray FBytes;
    std::vector<TLine> FLines;
};

// Reads a text file as lines (CR, LF or CR LF end a line; a last line end adds no empty line).
// Returns false with a reason when the file cannot be read or is larger than MaxImageFileSize.
bool ReadTextLines(const QString& fileName, QStringList& lines, QString* error = nullptr);

#pragma once

#include <QByteArray>
#include <QChar>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

// Raised when a text that must hold hexadecimal digits holds something else.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Numbers typed by the user ----

// A text holding a lower-case "x" is hexadecimal (everything before the first "x" is dropped, so
// "0x1F" reads 31); any other text is a signed decimal. Above 65535 gives 65535; a negative number is
// kept in its 16-bit two's complement form. Returns false, value unchanged, when it is no number.
bool ParseValueText(const QString& text, uint16_t& value);

// The checks of an edit field's number, without the field: text is the field's text and is rewritten
// (when it is a number) as a decimal or, when it holds "x", as "0x" + 2 (digits 2) or 4 hex digits of
// the value clamped into min..max. Returns 0 accepted, 1 not a number (text unchanged), 2 not a
// multiple of divisor (divisor 0: no check).
int ValidateEditText(QString& text, int digits, uint16_t min, uint16_t& value, uint8_t divisor, uint16_t max);

// ---- Hexadecimal encodings (upper-case digits) ----

// The value of one hexadecimal digit (either case), -1 for any other character.
int HexCharValue(QChar c);
// The drop-down histories of typed boxes remember this many entries of at most this length.
constexpr int kHistoryCount = 10;
constexpr int kHistoryTextLength = 255;
// Moves an entry equal to text (exact) to the top, or inserts it there; keeps kHistoryCount.
void PushHistory(QStringList& history, const QString& text);
// The value as upper-case hexadecimal digits, padded with zeros to at least `digits`.
QString UpperHex(uint32_t value, int digits = 4);

QByteArray StrToHexStr(const QByteArray& bytes);
// Each pair of digits becomes one byte; an odd last digit is ignored. Throws EConvertError for a pair
// that is not hexadecimal.
QByteArray HexStrToStr(const QByteArray& hex);

// ---- Module passwords ----

// A module password: 16 bytes, padded with zero bytes; all zero means no password.
using TPWDByte = std::array<uint8_t, 16>;

// Fills password from S: hexadecimal digit pairs (isHex; an odd S gets a "0" appended; a pair that is
// not hexadecimal throws EConvertError) or character codes. Bytes past S are zero; more than 16 are
// ignored.
void StrToPassword(bool isHex, const QByteArray& s, TPWDByte& password);
// toText: hexadecimal digits (blanks count as "0") to characters; false, S unchanged, when a character
// falls outside 32..126. Otherwise characters to hexadecimal digits (S emptied when not printable).
bool ConvertPasswordText(bool toText, QByteArray& s);
bool IsPasswordEmpty(const TPWDByte& password);
bool SamePassword(const TPWDByte& a, const TPWDByte& b);

// Not empty and every character in 32..126.
bool IsPrintableText(const QByteArray& s);
bool IsPrintableText(const QString& s);

// ---- Character classes of the paste checks ----

bool IsHexDigitOrDot(QChar c);
bool IsHexNumberChar(QChar c);
bool IsDecDigitOrDot(QChar c);
bool IsPrintableChar(QChar c);

// ---- Other helpers ----

// The text shortened, a character at a time from its end, until it fits maxWidth less the width of
// "~" by measure; "~" is appended when anything was removed.
QString ShortenText(const QString& text, int maxWidth, const std::function<int(const QString&)>& measure);
// A path that fits maxWidth by measure: its root (the leading "/", or a drive) is kept and the
// folders after it give way, one at a time from the front, to ".../" until the rest fits. The last
// name is never dropped.
QString ShortenPath(const QString& path, int maxWidth, const std::function<int(const QString&)>& measure);

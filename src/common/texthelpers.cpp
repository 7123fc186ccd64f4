/*
 * Converts and checks the texts typed into edit fields: numbers, hexadecimal strings and 16-byte
 * passwords. It also shortens texts to a given width and keeps history lists. Hexadecimal pairs
 * are read by HexPair, which reports a bad digit as -1; HexPairOrThrow turns that into an
 * exception for callers that have no other way to fail.
 */
#include "common/texthelpers.h"

#include <algorithm>

namespace {

// The byte of the digit pair at hex[i], hex[i + 1]; -1 when either is not a hexadecimal digit.
int HexPair(const QByteArray& hex, qsizetype i) {
    // The caller must make sure that i + 1 is still inside the array. The digits '4' and '1' give
    // 4 << 4 | 1, which is 0x41.
    const int hi = HexCharValue(QLatin1Char(hex[i]));
    const int lo = HexCharValue(QLatin1Char(hex[i + 1]));
    return hi < 0 || lo < 0 ? -1 : hi << 4 | lo;
}

int HexPairOrThrow(const QByteArray& hex, qsizetype i) {
    const int b = HexPair(hex, i);
    if (b < 0)
        throw EConvertError("'" + hex.mid(i, 2).toStdString() + "' is not a valid hexadecimal value");
    return b;
}

} // namespace

int HexCharValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

bool ParseValueText(const QString& text, uint16_t& value) {
    int32_t number = 0;
    // Only a lower-case "x" selects hexadecimal. ValidateEditText lowers its text first; "0X1F"
    // passed in directly goes to the decimal branch and is refused.
    const qsizetype x = text.indexOf(QLatin1Char('x'));
    if (x >= 0) {
        // Every "x" or "X" is a hexadecimal marker, so only one marker followed by digits reads.
        const QString digits = text.mid(x + 1);
        // Eight digits are the most that fit into 32 bits.
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        bool ok = false;
        const uint32_t u = digits.toUInt(&ok, 16);
        // These checks refuse what toUInt would tolerate in base 16, such as a second "0x" prefix
        // or surrounding blanks.
        if (!ok || digits.contains(QLatin1Char('x'), Qt::CaseInsensitive) ||
            digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')) ||
            digits != digits.trimmed())
            return false;
        number = static_cast<int32_t>(u);
    } else {
        bool ok = false;
        number = text.toInt(&ok, 10);
        if (!ok)
            return false;
    }
    // Too large a number saturates instead of wrapping: 70000 gives 65535.
    if (number > 65535)
        value = 65535;
    else
        value = static_cast<uint16_t>(number);
    return true;
}

int ValidateEditText(QString& text, int digits, uint16_t min, uint16_t& value, uint8_t divisor,
                     uint16_t max) {
    QString t = text.toLower();
    if (t.isEmpty())
        t = QStringLiteral("0");
    t.remove(QLatin1Char(' '));
    // On this failure both text and value keep what the caller passed in.
    if (!ParseValueText(t, value))
        return 1;
    // std::clamp needs its bounds in order; if max is below min, the range shrinks to min alone.
    value = std::clamp<uint16_t>(value, min, std::max(min, max));
    if (t.contains(QLatin1Char('x'))) {
        // With two digits only the low byte is shown, while value keeps all its bits: 0x1FF is
        // displayed as "0xFF".
        const unsigned shown = digits == 2 ? (value & 0xFF) : value;
        text = QStringLiteral("0x") +
               QStringLiteral("%1").arg(shown, digits == 2 ? 2 : 4, 16, QLatin1Char('0')).toUpper();
    } else {
        text = QString::number(value);
    }
    // Checked last, so with result 2 text and value already hold the clamped number. A divisor of
    // 0 switches the check off.
    if (divisor != 0 && value % divisor != 0)
        return 2;
    return 0;
}

QByteArray StrToHexStr(const QByteArray& bytes) {
    return bytes.toHex().toUpper();
}

QByteArray HexStrToStr(const QByteArray& hex) {
    QByteArray out;
    out.reserve(hex.size() / 2);
    // An unpaired last digit is ignored: "41425" yields the two bytes of "AB".
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        out.append(static_cast<char>(HexPairOrThrow(hex, i)));
    return out;
}

void StrToPassword(bool isHex, const QByteArray& s, TPWDByte& password) {
    // Clearing first leaves the bytes after a short password at zero.
    password.fill(0);
    if (isHex) {
        QByteArray digits = s;
        // Here an odd digit count is filled up rather than cut: "123" gives the bytes 0x12 and
        // 0x30. Whatever follows the sixteenth byte is ignored.
        if (digits.size() % 2)
            digits.append('0');
        for (int i = 0; i < 16 && 2 * i + 1 < digits.size(); ++i)
            password[i] = static_cast<uint8_t>(HexPairOrThrow(digits, 2 * i));
    } else {
        for (int i = 0; i < 16 && i < s.size(); ++i)
            password[i] = static_cast<uint8_t>(s[i]);
    }
}

bool ConvertPasswordText(bool toText, QByteArray& s) {
    if (!toText) {
        // An empty or unprintable text turns into an empty string, and the conversion still counts
        // as successful.
        s = IsPrintableText(s) ? StrToHexStr(s) : QByteArray();
        return true;
    }
    QByteArray digits = s;
    digits.replace(' ', '0');
    // Drops the zero bytes that pad a password. This may also take the low digit of the last
    // character, which the appended '0' restores: "41500000" shrinks to "415", becomes "4150" and
    // reads "AP".
    while (digits.endsWith('0'))
        digits.chop(1);
    if (digits.size() % 2)
        digits.append('0');
    QByteArray text;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int c = HexPair(digits, i);
        // The lower limit also catches the -1 of a bad digit. s is assigned only after the loop,
        // so a failure leaves it unchanged.
        if (c < 32 || c > 126)
            return false;
        text.append(static_cast<char>(c));
    }
    s = text;
    return true;
}

bool IsPasswordEmpty(const TPWDByte& password) {
    return std::all_of(password.begin(), password.end(), [](uint8_t b) { return b == 0; });
}

bool SamePassword(const TPWDByte& a, const TPWDByte& b) {
    return a == b;
}

bool IsPrintableText(const QByteArray& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 32 && u <= 126;
    });
}

bool IsPrintableText(const QString& s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), IsPrintableChar);
}

bool IsHexDigitOrDot(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == '.';
}

bool IsHexNumberChar(QChar c) {
    return IsHexDigitOrDot(c) || c == QLatin1Char('x') || c == QLatin1Char('X');
}

bool IsDecDigitOrDot(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || u == '.';
}

bool IsPrintableChar(QChar c) {
    return c.unicode() >= 32 && c.unicode() <= 126;
}

QString ShortenText(const QString& text, int maxWidth, const std::function<int(const QString&)>& measure) {
    const int tilde = measure(QStringLiteral("~"));
    QString t = text;
    // Room for the tilde is reserved from the start, so a text that would just fit is shortened
    // too. At one unit per character and a width of 8, "abcdefgh" becomes "abcdefg~".
    while (!t.isEmpty() && measure(t) > maxWidth - tilde)
        t.chop(1);
    if (t.size() != text.size())
        t += QLatin1Char('~');
    return t;
}

QString ShortenPath(const QString& path, int maxWidth, const std::function<int(const QString&)>& measure) {
    if (measure(path) <= maxWidth)
        return path;
    QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 3)
        return path;
    const QString root = parts.takeFirst();
    QString shown = path;
    // Drops folders from the left until the path fits: "/home/user/a.txt" becomes
    // "/.../user/a.txt", then "/.../a.txt". The file name is never dropped, so the last form is
    // returned even if it is too wide.
    while (parts.size() > 1) {
        parts.removeFirst();
        shown = root + QStringLiteral("/.../") + parts.join(QLatin1Char('/'));
        if (measure(shown) <= maxWidth)
            break;
    }
    return shown;
}

QString UpperHex(uint32_t value, int digits) {
    // The digit count is a minimum; a larger value is written in full.
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

void PushHistory(QStringList& history, const QString& text) {
    // An exact match moves to the front instead of being added again, so the newest entry comes
    // first and the oldest is dropped below.
    const qsizetype found = history.indexOf(text);
    if (found >= 0)
        history.move(found, 0);
    else
        history.prepend(text);
    while (history.size() > kHistoryCount)
        history.removeLast();
}

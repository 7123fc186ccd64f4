/*
 * Converts between dotted byte text, such as "0A.FF." or "010.255.", and the header and data
 * fields of the terminal. ParseDataText and ConvertDecHex run whole texts through ForEachByte.
 * GetKROHeaderText joins the header fields into one text; SetKROHeaderText goes the other way,
 * cutting pieces off the front until what is left is the data. Written pieces have a fixed width,
 * two hexadecimal or three decimal digits for a byte, and reading a history entry depends on it,
 * because there the width alone tells the base.
 */
#include "logs/datatext.h"

#include "common/messagesink.h"
#include "logs/packetfields.h"

#include <optional>

namespace {

const QChar kSep = QLatin1Char('.');

void ShowBadPiece(bool hex) {
    InfoShow(0, mtWarning,
             hex ? QStringLiteral("Incorrect hex number.") : QStringLiteral("Incorrect decimal number."),
             cbOK, 300, 0);
}

// The first steps of reading dotted bytes: a final separator supplied, leading ones dropped.
QString Normalised(const QString& text) {
    // ".1.2" becomes "1.2.", so the loop in ForEachByte finds the last piece like the others. Text
    // of separators alone becomes empty. An empty piece in the middle, as in "1..2", stays and is
    // refused later.
    QString s = text;
    if (!s.endsWith(kSep))
        s += kSep;
    qsizetype lead = 0;
    while (lead < s.size() && s[lead] == kSep)
        ++lead;
    return s.mid(lead);
}

// Takes the characters before the first separator out of `s`, together with the separator. With
// no separator left the whole rest is the piece.
QString TakePiece(QString& s) {
    // Shortens the caller's text, so successive calls step through the fields. Once the text is
    // used up the piece is empty, which PieceValue refuses; that is how a header cut short is
    // noticed.
    const qsizetype sep = s.indexOf(kSep);
    QString piece;
    if (sep < 0) {
        piece = s;
        s.clear();
    } else {
        piece = s.left(sep);
        s.remove(0, sep + 1);
    }
    return piece;
}

// A piece of at most `maxDigits` digits of base 16 or 10 whose value fits `maxValue`.
std::optional<int> PieceValue(QStringView piece, bool hex, int maxDigits, int maxValue) {
    // The digit limit also keeps the sum below from overflowing: the callers allow at most five
    // decimal digits.
    if (piece.isEmpty() || piece.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const QChar c : piece) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (hex && u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (hex && u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
    }
    // Needed besides the digit limit: "300" has three digits but is no byte.
    if (value > maxValue)
        return std::nullopt;
    return value;
}

// A byte piece: 1 or 2 hexadecimal digits, or 1 to 3 decimal digits up to 255.
std::optional<int> BytePiece(QStringView piece, bool hex) {
    return PieceValue(piece, hex, hex ? 2 : 3, 255);
}

void AppendHexPiece(QString& out, int value) {
    static const char digits[] = "0123456789ABCDEF";
    out += QLatin1Char(digits[(value >> 4) & 0xF]);
    out += QLatin1Char(digits[value & 0xF]);
    out += kSep;
}

// Writes three digits, 7 as "007.". The value must be below 1000, or the first character would no
// longer be a digit.
void AppendDecPiece(QString& out, int value) {
    out += QLatin1Char(char('0' + value / 100));
    out += QLatin1Char(char('0' + value / 10 % 10));
    out += QLatin1Char(char('0' + value % 10));
    out += kSep;
}

QString HexPiece(int value) {
    QString s;
    AppendHexPiece(s, value);
    return s;
}

QString DecPiece(int value) {
    QString s;
    AppendDecPiece(s, value);
    return s;
}

// Runs dotted bytes piece by piece through `out`, which appends a value's text. The pieces are
// found by scanning, so long texts cost time in proportion to their length.
template <class Out> bool ForEachByte(QString& text, bool hex, Out out) {
    if (text.isEmpty())
        return true;
    const QString s = Normalised(text);
    QString r;
    // Twice the length is enough: the shortest piece, "1.", grows to "001." at most.
    r.reserve(s.size() * 2);
    qsizetype start = 0;
    for (qsizetype sep = s.indexOf(kSep); sep >= 0; sep = s.indexOf(kSep, start)) {
        const QStringView piece = QStringView(s).mid(start, sep - start);
        start = sep + 1;
        const std::optional<int> value = BytePiece(piece, hex);
        if (!value) {
            ShowBadPiece(hex);
            // The caller gets the offending piece back in place of its text: decimal "10.300.5"
            // leaves "300". Pieces before it have already gone through out.
            text = piece.toString();
            return false;
        }
        out(r, *value);
    }
    text = r;
    return true;
}

// A header field's number; hexadecimal while its button shows "H".
std::optional<int> FieldValue(const TTermHeaderField& field, int maxValue) {
    const QString t = field.Text.trimmed();
    bool ok = false;
    const uint value = t.toUInt(&ok, field.Hex ? 16 : 10);
    // toUInt accepts a leading plus sign, so it is refused separately. An empty field fails
    // through ok.
    if (!ok || t.startsWith(QLatin1Char('+')) || value > uint(maxValue))
        return std::nullopt;
    return int(value);
}

// Any view other than vHEX is written as decimal.
QString FieldText(int value, Tview view, uint8_t digits) {
    return ValueToViewStr(value, view == vHEX ? vHEX : vDEC, digits, false);
}

} // namespace

bool ParseDataText(QString& text, Tview kind, uint8_t& check) {
    if (kind != vHEX && kind != vDEC) {
        text.clear();
        return true;
    }
    // Decided once before the loop, because the first XOR already changes check. A caller that
    // passes another value gets check back untouched.
    const bool fold = check == DataTextCheckSeed;
    const bool hex = kind == vHEX;
    return ForEachByte(text, hex, [&](QString& r, int value) {
        if (hex)
            AppendHexPiece(r, value);
        else
            AppendDecPiece(r, value);
        if (fold)
            check ^= uint8_t(value);
    });
}

// Direction 1 reads hexadecimal and writes decimal, "1.A" to "001.010."; direction 0 does the
// reverse, "10.255" to "0A.FF.". A higher value clears the text.
bool ConvertDecHex(uint8_t direction, QString& text) {
    if (direction > 1) {
        text.clear();
        return true;
    }
    const bool fromHex = direction == 1;
    return ForEachByte(text, fromHex, [&](QString& r, int value) {
        if (fromHex)
            AppendDecPiece(r, value);
        else
            AppendHexPiece(r, value);
    });
}

bool GetKROHeaderText(uint8_t form, QString& text, const TTerminalFields& fields, const TTerminal& terminal) {
    text.clear();
    const bool withHWPID = terminal.KROVersionID != 0;
    // Form 2 copies the fields as they are shown, each in its own base and without checking them.
    if (form == 2) {
        for (const TTermHeaderField* f : {&fields.EditTermNAdr, &fields.EditTermPNum, &fields.EditTermPCmd})
            text += f->Text + kSep;
        if (withHWPID)
            text += fields.EditTermHWProfile.Text + kSep;
        return true;
    }
    if (form > 2)
        return true;
    // Form 0 writes hexadecimal and form 1 decimal, whatever base the fields themselves are shown
    // in.
    const auto piece = [form](int value) { return form == 0 ? HexPiece(value) : DecPiece(value); };
    const auto word = [&](const TTermHeaderField& f) {
        const std::optional<int> v = FieldValue(f, 0xFFFF);
        // High byte first: 0x1234 gives "12.34." in form 0 and "018.052." in form 1.
        if (v)
            text += piece(*v >> 8) + piece(*v & 0xFF);
        return v.has_value();
    };
    const auto byte = [&](const TTermHeaderField& f) {
        const std::optional<int> v = FieldValue(f, 0xFF);
        if (v)
            text += piece(*v);
        return v.has_value();
    };
    // The order of the calls is the order of the pieces, since each call appends. The chain stops
    // at the first bad field, and text then holds the pieces before it.
    return word(fields.EditTermNAdr) && byte(fields.EditTermPNum) && byte(fields.EditTermPCmd) &&
           (!withHWPID || word(fields.EditTermHWProfile));
}

void SetKROHeaderText(const QString& text, uint8_t form, bool serviceForm, TTerminalFields& fields,
                      const TTerminal& terminal) {
    QString s = text;
    const bool withHWPID = terminal.KROVersionID != 0;
    if (form == 0 || form == 1) {
        const bool hex = form == 0;
        // The service form, which has neither NADR nor HWPID in the text, exists in hexadecimal
        // only.
        if (form == 1)
            serviceForm = false;
        // Reads the header; a piece that is no byte ends it, and the rest is taken as the data.
        [&] {
            if (!serviceForm) {
                const std::optional<int> high = BytePiece(TakePiece(s), hex);
                if (!high)
                    return;
                // A text that ends after one piece gets a low byte of 0, so "01" sets the address
                // to 256.
                std::optional<int> low = 0;
                if (!s.isEmpty())
                    low = BytePiece(TakePiece(s), hex);
                if (!low)
                    return;
                // The two pieces are taken even when the address is locked, so that the next piece
                // is still PNUM.
                if (!terminal.LockNAdr)
                    fields.EditTermNAdr.Text = FieldText(*high * 256 + *low, terminal.EditNAdrKRO, 4);
            }
            const std::optional<int> pnum = BytePiece(TakePiece(s), hex);
            if (!pnum)
                return;
            fields.EditTermPNum.Text = FieldText(*pnum, terminal.EditPNumKRO, 2);
            const std::optional<int> pcmd = BytePiece(TakePiece(s), hex);
            if (!pcmd)
                return;
            fields.EditTermPCmd.Text = FieldText(*pcmd, terminal.EditPCmdKRO, 2);
            if (withHWPID && !serviceForm) {
                const std::optional<int> high = BytePiece(TakePiece(s), hex);
                if (!high)
                    return;
                const std::optional<int> low = BytePiece(TakePiece(s), hex);
                if (!low)
                    return;
                fields.EditTermHWProfile.Text = FieldText(*high * 256 + *low, terminal.EditHWProfileKRO, 4);
            }
        }();
        // What is left of s is data in the base of the header. It is converted only when the data
        // field uses the other base.
        if (hex && terminal.EditDataKRO == vDEC)
            ConvertDecHex(1, s);
        else if (!hex && terminal.EditDataKRO == vHEX)
            ConvertDecHex(0, s);
        fields.ComboBoxTermSend.Text = s;
        return;
    }
    if (form != 2)
        return;

    // A history entry shows each field in its own base; the width of a piece tells which.
    const auto shownValue = [&s](int maxHexDigits, int maxValue) -> std::optional<int> {
        // Looked up before TakePiece removes the separator. For NADR "1234." has it at 4 and is
        // hexadecimal, while "04660." has it at 5 and is decimal, the same number.
        const bool hex = s.indexOf(kSep) <= maxHexDigits;
        return PieceValue(TakePiece(s), hex, hex ? maxHexDigits : maxHexDigits + 1, maxValue);
    };
    const auto show = [](TTermHeaderField& f, int value, Tview view, bool word) {
        // The padding is more than looks: 4 against 5 characters for a word and 2 against 3 for a
        // byte let shownValue recognise the base when the text comes back.
        f.Text = view == vHEX ? QStringLiteral("%1").arg(value, word ? 4 : 2, 16, QLatin1Char('0')).toUpper()
                              : QString::asprintf(word ? "%.5d" : "%.3d", value);
    };
    [&] {
        const std::optional<int> nadr = shownValue(4, 0xFFFF);
        if (!nadr)
            return;
        if (!terminal.LockNAdr)
            show(fields.EditTermNAdr, *nadr, terminal.EditNAdrKRO, true);
        const std::optional<int> pnum = shownValue(2, 0xFF);
        if (!pnum)
            return;
        show(fields.EditTermPNum, *pnum, terminal.EditPNumKRO, false);
        const std::optional<int> pcmd = shownValue(2, 0xFF);
        if (!pcmd)
            return;
        show(fields.EditTermPCmd, *pcmd, terminal.EditPCmdKRO, false);
        if (withHWPID) {
            // An entry made without HWPID has the blanks right after PCMD.
            std::optional<int> hwpid = 0xFFFF;
            // Blanks at the very start mean there is no HWPID piece, and 0xFFFF is shown. In
            // "FFFF.    01." they begin at 5, so the piece is read.
            if (s.indexOf(QLatin1String("    ")) >= 2 && s.contains(kSep))
                hwpid = shownValue(4, 0xFFFF);
            if (!hwpid)
                return;
            show(fields.EditTermHWProfile, *hwpid, terminal.EditHWProfileKRO, true);
        }
    }();
    // The four blanks part header and data. Everything up to and including them goes, even header
    // pieces left unread after an early return.
    const qsizetype blanks = s.indexOf(QLatin1String("    "));
    if (blanks >= 0)
        s.remove(0, blanks + 4);
    // The first data piece tells the base in the same way: "001." has its separator at 3 and is
    // decimal, "01." at 2 and is hexadecimal. Data without a separator is not converted.
    const qsizetype sep = s.indexOf(kSep);
    if (sep > 2 && terminal.EditDataKRO == vHEX)
        ConvertDecHex(0, s);
    else if (sep == 2 && terminal.EditDataKRO == vDEC)
        ConvertDecHex(1, s);
    fields.ComboBoxTermSend.Text = s;
}

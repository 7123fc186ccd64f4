/*
 * Derives what the terminal log shows for a record: its text, its bytes in hex and decimal, its
 * packet kind and its error. CompleteRecord fills in the derived fields from the raw bytes, the
 * direction and the mode, so these must be set before it is called. Text is rendered from the
 * bytes on demand, except for text sent in terminal mode, which is kept in sData as HTML by
 * SetSentTerminalText and read back from there.
 */
#include "logs/terminaldata.h"

#include "common/htmltext.h"

#include <algorithm>
#include <charconv>

namespace {

// Length may lie outside the buffer, so the loops over Data take their limit from here and not
// from the field.
int ValidLength(const TData& r) {
    return std::clamp<int>(r.Length, 0, TerminalDataSize);
}

// For these records sData is the source of the text, and CompleteRecord leaves their UseNumbers
// alone.
bool SentTerminalText(const TData& r) {
    return !r.RX_TX && r.TerminalMode == mTerminal;
}

// Whether the text holds a number run: the walk starts one at the first marker that has a byte
// after it.
bool HasNumberRun(const TData& r) {
    // This condition must stay the same as the one that opens a run in RenderText. A marker in the
    // last byte has no value after it and is ordinary text.
    const int n = ValidLength(r);
    for (int i = 0; r.UseNumbers && i + 1 < n; ++i)
        if (r.Data[i] == '#' || r.Data[i] == '$')
            return true;
    return false;
}

// Appends Data as the log's HTML text, or (plain) as the text that HTML shows: number runs without
// their tags and markers, characters in place of entities.
void RenderText(const TData& r, QString& s, bool plain) {
    static const char hexDigits[] = "0123456789ABCDEF";
    const int n = ValidLength(r);
    int i = 0;
    while (i < n) {
        const uint8_t b = r.Data[i];
        if (r.UseNumbers && (b == '#' || b == '$') && i + 1 < n) {
            // A run: the marker, a value byte, and up to three more marker + value pairs.
            uint32_t number = r.Data[i + 1];
            char hex[8] = {hexDigits[number >> 4], hexDigits[number & 0xF]};
            int digits = 2;
            int last = i + 1;
            // The same marker must repeat before each further value, and that value must exist.
            // The bytes "#", 1, "#", 2 give 1 << 8 | 2, so 258 is shown; with "$" the same values
            // show as 0102. Four values fill the 32 bits of number and the 8 places of hex; a
            // fifth pair starts a new run.
            for (int count = 1; count < 4 && last + 2 < n && r.Data[last + 1] == b; ++count) {
                last += 2;
                number = number << 8 | r.Data[last];
                hex[digits++] = hexDigits[r.Data[last] >> 4];
                hex[digits++] = hexDigits[r.Data[last] & 0xF];
            }
            if (!plain) {
                s += QLatin1String("<FONT color=\"#CA6500\">");
                s += QLatin1Char(char(b));
            }
            if (b == '#') {
                char text[12];
                // No terminating zero is written, so the returned end pointer sets the length.
                // Twelve places suffice for the ten digits of the largest 32-bit number.
                s += QLatin1StringView(text, std::to_chars(text, text + sizeof text, number).ptr);
            } else
                s += QLatin1StringView(hex, digits);
            if (!plain)
                s += QLatin1String("</FONT>");
            // Continues behind the last value byte, so the values of a run are not shown again as
            // characters.
            i = last + 1;
            continue;
        }
        // Stays null for bytes whose character the switch appends itself; the others are appended
        // after it, as entity or as plain character.
        const char* entity = nullptr;
        switch (b) {
        case ' ':
            entity = "&nbsp;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case 0xB0:
            s += QChar(0x00B0);
            break;
        default:
            // Bytes outside printable ASCII show as a dot, apart from the degree sign handled
            // above.
            s += b < 0x20 || b > 0x7E ? QLatin1Char('.') : QLatin1Char(static_cast<char>(b));
        }
        if (entity && plain)
            s += QLatin1Char(char(b));
        else if (entity)
            s += QLatin1String(entity);
        ++i;
    }
}

TKROTypePacket PacketKind(const TData& r, const TKROProtocol& p) {
    if (r.TerminalMode != mKROTest && r.TerminalMode != mKROKSM && r.TerminalMode != mKROSYS)
        return kroNo;
    if (!r.RX_TX)
        return kroRequest;
    if (r.TerminalMode == mKROKSM)
        return kroResponse;
    // With a version ID the fields from byte 4 on lie two bytes later, and the expected lengths
    // grow by the same two: a confirmation has 9 bytes without it and 11 with it.
    const int h = p.KROVersionID != 0 ? 2 : 0;
    const auto& d = r.Data;
    if (d[0] == 0 && d[1] == 0 && r.Length == 4 + h)
        return kroNotifi;
    // Has to be tested before the asynchronous flag below: 0xFF also has the bit 0x80 set, and
    // from version 0x0300 a confirmation would be taken for an asynchronous packet.
    if (d[4 + h] == 0xFF && r.Length == 9 + h)
        return kroConfirm;
    // Bit 7 of the version is masked out so that it does not disturb the comparison.
    const uint16_t v = p.KROVersion & 0xFF7F;
    if (v >= 0x0300) {
        if (d[4 + h] & 0x80)
            return kroAsync;
        // Without the bit 0x80 in byte 3 a received packet is a request here, but an asynchronous
        // one in versions below 0x0300.
        return d[3] & 0x80 ? kroResponse : kroRequest;
    }
    return d[3] & 0x80 ? kroResponse : kroAsync;
}

} // namespace

TTerminalError ProtocolError(uint8_t code, uint16_t kroVersion) {
    const uint16_t v = kroVersion & 0xFF7F;
    // Indexed by the protocol code itself, 0 to 10, so the order of the entries must not change.
    static constexpr TTerminalError known[] = {ERRNO,
                                               ERRKRO_FAIL,
                                               ERRKRO_PCMD,
                                               ERRKRO_PNUM,
                                               ERRKRO_ADDR,
                                               ERRKRO_PDATA_LEN,
                                               ERRKRO_PDATA,
                                               ERRKRO_HWPROFILE,
                                               ERRKRO_NADR,
                                               ERRKRO_IFACE_CUSTOM_HANDLER,
                                               ERRKRO_MISSING_CUSTOM_KRO_HANDLER};
    if (code <= 10)
        return known[code];
    // Codes 32 to 63 are user errors only from version 0x0300 on, while 128 to 254 are so in every
    // version. What is left, such as 11 to 31 or 255, becomes the general ERRKRO.
    if (code >= 32 && code <= 63)
        return v >= 0x0300 ? ERRKRO_USER : ERRKRO;
    if (code >= 128 && code <= 254)
        return ERRKRO_USER;
    return ERRKRO;
}

QString TerminalErrorToStr(TTerminalError error) {
    static const char* const texts[] = {"Unknown error code",
                                        " ",
                                        "CRCM error",
                                        "CRCS error",
                                        "CHECKSUM error",
                                        "SPI error",
                                        "SPI error",
                                        "SPI error",
                                        "UDP error",
                                        "UDP CRC error",
                                        "UDP frame error",
                                        "UDP LAN error",
                                        "COM error",
                                        "CRC error",
                                        "Frame error",
                                        "General fail",
                                        "Incorrect PCMD",
                                        "Incorrect PNUM",
                                        "Incorrect memory Address",
                                        "User error code",
                                        "Incorrect Data length",
                                        "Incorrect Data",
                                        "Incorrect HWPID used",
                                        "Incorrect NADR",
                                        " ",
                                        "SPI data consumed by Custom KRO Handler",
                                        "Custom KRO Handler is missing",
                                        "Cloud error"};
    // The texts are indexed by the enum's value, so both must keep the same order. A value outside
    // the list gives the first text.
    const auto i = static_cast<size_t>(error);
    return i < std::size(texts) ? QString::fromLatin1(texts[i]) : QString::fromLatin1(texts[0]);
}

QString RecordSData(const TData& record) {
    if (SentTerminalText(record))
        return record.sData;
    QString s;
    s.reserve(ValidLength(record) * 2);
    RenderText(record, s, false);
    return s;
}

void AppendRecordText(QString& out, const TData& record) {
    if (SentTerminalText(record)) {
        // The stored text is HTML and is converted back, instead of being rendered again from the
        // bytes.
        out += TerminalHTMLToText(record.sData);
        return;
    }
    RenderText(record, out, true);
}

void AppendRecordHData(QString& out, const TData& record) {
    static const char digits[] = "0123456789ABCDEF";
    const int n = ValidLength(record);
    const qsizetype at = out.size();
    // Grows the string once by three characters per byte; the write pointer is taken afterwards
    // because resizing can move the buffer. The bytes 0x1F and 0xA0 give "1F.A0.", with a dot
    // after the last one too.
    out.resize(at + n * 3);
    QChar* p = out.data() + at;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = record.Data[i];
        *p++ = QLatin1Char(digits[b >> 4]);
        *p++ = QLatin1Char(digits[b & 0xF]);
        *p++ = QLatin1Char('.');
    }
}

void AppendRecordDData(QString& out, const TData& record) {
    const int n = ValidLength(record);
    const qsizetype at = out.size();
    // Four characters per byte, as numbers are padded to three digits: 7 gives "007." and 255
    // gives "255.".
    out.resize(at + n * 4);
    QChar* p = out.data() + at;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = record.Data[i];
        *p++ = QLatin1Char(char('0' + b / 100));
        *p++ = QLatin1Char(char('0' + b / 10 % 10));
        *p++ = QLatin1Char(char('0' + b % 10));
        *p++ = QLatin1Char('.');
    }
}

void SetSentTerminalText(TData& record) {
    record.sData.clear();
    RenderText(record, record.sData, false);
    // From here on the flag no longer means that numbers are wanted but that the text really holds
    // a run.
    record.UseNumbers = HasNumberRun(record);
}

QString RecordHData(const TData& record) {
    QString s;
    AppendRecordHData(s, record);
    return s;
}

QString RecordDData(const TData& record) {
    QString s;
    AppendRecordDData(s, record);
    return s;
}

bool CompleteRecord(TData& r, const TKROProtocol& p) {
    if (!SentTerminalText(r))
        r.UseNumbers = HasNumberRun(r);
    // The kind must be known before the error step, which applies only to responses and
    // asynchronous packets. An error already set is kept and not overwritten by the code in the
    // packet.
    r.KROPacket = PacketKind(r, p);
    if ((r.KROPacket == kroResponse || r.KROPacket == kroAsync) && r.Error == ERRNO &&
        (r.TerminalMode == mKROTest || r.TerminalMode == mKROSYS)) {
        const uint16_t v = p.KROVersion & 0xFF7F;
        // From version 0x0300 only the lower six bits are the code, since bit 0x80 marks an
        // asynchronous packet: 0x83 gives code 3, ERRKRO_PNUM.
        const uint8_t mask = v >= 0x0300 ? 0x3F : 0xFF;
        const int h = p.KROVersionID != 0 ? 2 : 0;
        const auto& d = r.Data;
        // From version 0x0200, a packet with 0x8E in byte 3 and 0xFE in byte 10 carries the code
        // in byte 14; otherwise it is the first byte after the header.
        const uint8_t code = (v >= 0x0200 && d[3] == 0x8E && d[10] == 0xFE) ? d[14] & mask : d[4 + h] & mask;
        r.Error = ProtocolError(code, v);
    }
    // True when the record counts as an error. Data taken by the custom handler stays recorded in
    // Error but does not count.
    return r.Error != ERRNO && r.Error != ERRKRO_IFACE_CUSTOM_HANDLER;
}

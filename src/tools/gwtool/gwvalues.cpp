/*
 * Converts gateway bytes to and from the element values of a TGWConfig, and supplies the display
 * texts, control rules and input checks that go with them. RefreshConfigValues reads an image into
 * the element records and BuildConfigImage writes the records into a fresh image, so a change to
 * one encoding needs its counterpart in the other. InfoText instead formats bytes straight from
 * its sources and leaves the records alone. Reads outside the data mostly end in a TGWDataError
 * thrown by Need, while writes that do not fit are dropped silently. Nothing is remembered between
 * calls apart from constant patterns; the configuration and the controls belong to the caller.
 */
#include "tools/gwtool/gwvalues.h"

#include "common/ansitext.h"
#include "common/displaynames.h"
#include "common/moduleinfo.h"
#include "common/texthelpers.h"

#include <QRegularExpression>

using enum TGWElementKind;

namespace {

// Upper bound on the bytes taken for a text or password element when no zero byte ends it sooner.
constexpr int kMaxText = 254;

// The sum is formed in qsizetype so that a large offset plus a count does not overflow int where
// qsizetype is wider. A count of 0 accepts an offset equal to the size, which ZeroText relies on.
void Need(const QByteArray& data, int at, int count) {
    if (at < 0 || count < 0 || qsizetype(at) + count > data.size())
        throw TGWDataError{};
}

// The cast to uint8_t matters because char may be signed: without it a byte such as 0xC8 could
// come out as -56 instead of 200.
uint8_t At(const QByteArray& data, int at) {
    Need(data, at, 1);
    return uint8_t(data[at]);
}

// Clears ok on a bad digit but never sets it, so one flag can collect the result of several calls.
// For example 0x37 gives 3 * 10 + 7 = 37, while 0x3A clears the flag.
int FromBcd(uint8_t b, bool& ok) {
    if ((b >> 4) > 9 || (b & 0x0F) > 9)
        ok = false;
    return (b >> 4) * 10 + (b & 0x0F);
}

// Takes at most limit bytes, stopping before the first zero. An offset exactly at the end gives an
// empty text, one beyond it throws, and a text cut short by the end of the data is accepted.
QString ZeroText(const QByteArray& data, int at, int limit) {
    Need(data, at, 0);
    QByteArray bytes = data.mid(at, limit);
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return AnsiToString(bytes);
}

// Maps a stored key byte to its position in the element's list, the first one if the key occurs
// twice. The caller picks the result for an unknown key through none.
int ElementIndexOfKey(const TElementGWCnfg& e, uint8_t key, int none) {
    for (int i = 0; i < e.ValueItems.size(); ++i)
        if (e.ValueItems[i].Key == key)
            return i;
    return none;
}

// Pads but never cuts: Hex(5, 2) is "05" and Hex(18, 1) is "12".
QString Hex(int v, int digits) {
    return QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

} // namespace

// Reads six bytes without a bounds check, so the caller must have made sure they exist.
std::optional<QDateTime> BcdToDateTime(const uint8_t* six) {
    bool ok = true;
    const int day = FromBcd(six[0], ok), month = FromBcd(six[1], ok), year = FromBcd(six[2], ok) + 2000;
    const int hour = FromBcd(six[3], ok), minute = FromBcd(six[4], ok), second = FromBcd(six[5], ok);
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    // The digit check is needed besides the calendar check, because a bad digit can still add up
    // to a plausible number: 0x0A reads as 10, a valid month.
    if (!ok || !d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

// Keeps only the last two decimal digits: 37 becomes 0x37, and 137 becomes 0x37 as well.
uint8_t ToBcd(int value) {
    return uint8_t(((value / 10) % 10) << 4 | (value % 10));
}

// The inverse of BcdToDateTime for the years 2000 to 2099; the byte order must stay the same in
// both. Milliseconds are lost.
QByteArray DateTimeToBcd(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    QByteArray b;
    b.append(char(ToBcd(d.day())));
    b.append(char(ToBcd(d.month())));
    b.append(char(ToBcd((d.year() - 2000) % 256)));
    b.append(char(ToBcd(h.hour())));
    b.append(char(ToBcd(h.minute())));
    b.append(char(ToBcd(h.second())));
    return b;
}

QString GWTimeText(const QDateTime& t) {
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

int LogRecordLength(const TGWConfig& config, const QByteArray& image) {
    const int id = IsGSMType(config.GWType)                                       ? 105
                   : (IsEthernetType(config.GWType) || IsWifiType(config.GWType)) ? 205
                                                                                  : 0;
    const TElementGWCnfg* e = id ? config.Find(id) : nullptr;
    if (!e)
        return 64;
    // A stored 200 is cut to 64. At throws if the element has no valid address in the image.
    return std::min<int>(At(image, e->Address), 64);
}

// Each case checks its bounds before it assigns, so the element that throws keeps its old value.
// Elements with a negative Address have no bytes here and are skipped.
void RefreshConfigValues(TGWConfig& config, const QByteArray& d) {
    for (auto& [id, e] : config.Element) {
        if (e.Address < 0)
            continue;
        const int a = e.Address;
        switch (e.Kind) {
        case ConfigBit:
            e.Value = (At(d, a) >> e.BitIndex) & 1;
            break;
        // These ids compare the whole byte with one value, so an unexpected byte leaves them all
        // off. Other radio elements test just their own bit.
        case ConfigBitRadio: {
            const uint8_t b = At(d, a);
            if (id == 201)
                e.Value = b == 0;
            else if (id == 202 || id == 501)
                e.Value = b == 1;
            else if (id == 502)
                e.Value = b == 4;
            else
                e.Value = (b >> e.BitIndex) & 1;
            break;
        }
        case ConfigBits:
            // For 308 and 505 the byte is a key and Value is the list index, with 13 and 0
            // standing in for an unknown key. Element 506 is not read from its byte, because the
            // password case sets its value when it meets 507.
            if (id == 308)
                e.Value = ElementIndexOfKey(e, At(d, a), 13);
            else if (id == 505)
                e.Value = ElementIndexOfKey(e, At(d, a), 0);
            else if (id != 506)
                e.Value = At(d, a);
            break;
        case ConfigInt: {
            // The full Size must lie inside the data, although at most four bytes enter the value.
            Need(d, a, e.Size);
            uint32_t v = 0;
            // The lowest address holds the least significant byte, so the loop runs from the top
            // down: the bytes 10 27 (hex) give 0x2710, that is 10000.
            for (int i = std::min(e.Size, 4) - 1; i >= 0; --i)
                v = v << 8 | uint8_t(d[a + i]);
            e.Value = int(v);
            break;
        }
        case ConfigEdit:
        case ConfigEditList:
            e.Text = ZeroText(d, a, kMaxText);
            break;
        case ConfigEditPwd:
            // A password that fills its element has no zero after it, so the read can run on into
            // the following bytes; the cut at Size drops those.
            e.Text = ZeroText(d, a, kMaxText).left(e.Size);
            if (id == 507)
                if (TElementGWCnfg* format = config.Find(506))
                    format->Value = 1; // the gateway keeps the key as its characters
            break;
        case ConfigEditIP:
            Need(d, a, 4);
            e.IPText = IPText(d, a);
            break;
        case ConfigFrameCheck:
            e.Checked = At(d, a) != 0;
            break;
        default:
            break;
        }
    }
}

// The octets are stored in reverse: the bytes 01 00 A8 C0 (hex) read as 192.168.0.1.
QString IPText(const QByteArray& b, int a) {
    Need(b, a, 4);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(uint8_t(b[a + 3]))
        .arg(uint8_t(b[a + 2]))
        .arg(uint8_t(b[a + 1]))
        .arg(uint8_t(b[a]));
}

// The inverse of IPText, but an address that does not fit is ignored rather than thrown. Missing
// or non-numeric parts are stored as 0, so "10.1" becomes 10.1.0.0.
void PutIP(QByteArray& image, int at, const QString& text) {
    if (at < 0 || at > image.size() - 4)
        return;
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
        image[at + 3 - i] = char(ok ? v : 0);
    }
}

void PutElementBytes(QByteArray& image, const TElementGWCnfg& e, const QByteArray& bytes) {
    // Subtracting Size from the image size, rather than adding it to Address, keeps the comparison
    // free of int overflow.
    if (e.Address < 0 || e.Size < 0 || e.Address > image.size() - e.Size)
        return;
    // The loop covers the whole element, so no rest of a longer earlier text survives. Bytes that
    // fill the element exactly leave no zero at its end.
    for (int i = 0; i < e.Size; ++i)
        image[e.Address + i] = i < bytes.size() ? bytes[i] : '\0';
}

QByteArray ElementBytes(const QByteArray& image, const TElementGWCnfg& e) {
    if (e.Address < 0)
        return {};
    // Near the end of the image mid returns fewer than Size bytes instead of failing, so callers
    // cannot count on the length.
    return image.mid(e.Address, e.Size);
}

void ZeroElement(QByteArray& image, const TElementGWCnfg* e) {
    // An empty array makes PutElementBytes fill the whole element with zeros.
    if (e)
        PutElementBytes(image, *e, QByteArray());
}

// Starts from all zeros, so whatever is skipped below, such as read-only elements, stays 0 in the
// result. The image is therefore not a patched copy of the one that was read.
QByteArray BuildConfigImage(const TGWConfig& config, int size, uint8_t version) {
    QByteArray w(size, '\0');
    if (size > 0)
        w[0] = char(version);
    const bool gsm = IsGSMType(config.GWType);
    const bool ethOrWifi = IsEthernetType(config.GWType) || IsWifiType(config.GWType);
    const TElementGWCnfg* keyFormat = config.Find(506);
    for (const auto& [id, e] : config.Element) {
        const int a = e.Address;
        if (a < 0 || a >= size)
            continue;
        switch (e.Kind) {
        case ConfigBit:
            // Bits are OR-ed in because several elements can share a byte; a plain assignment
            // would wipe the neighbours. Element 102 is written on GSM gateways even when it is
            // read-only.
            if (e.Value && (!e.ReadOnly || (id == 102 && gsm)))
                w[a] = char(uint8_t(w[a]) | uint8_t(1u << e.BitIndex));
            break;
        case ConfigBits:
            if (e.ReadOnly)
                break;
            // Turns the list index back into its key, the reverse of ElementIndexOfKey. An index
            // outside the list, for example -1 for no selection, stores 0.
            if (id == 308 || id == 505)
                w[a] = char(e.Value >= 0 && e.Value < e.ValueItems.size() ? e.ValueItems[e.Value].Key : 0);
            else
                w[a] = char(uint8_t(e.Value));
            break;
        case ConfigInt:
            if (!e.ReadOnly)
                for (int i = 0; i < e.Size && a + i < size; ++i)
                    w[a + i] = char(i < 4 ? uint8_t(uint32_t(e.Value) >> (8 * i)) : 0);
            break;
        case ConfigEdit:
        case ConfigEditList:
            if (!e.ReadOnly)
                PutElementBytes(w, e, StringToAnsi(e.Text));
            break;
        case ConfigEditPwd:
            if (e.ReadOnly || (id >= 402 && id <= 404))
                break;
            // Format 0 means the text holds hexadecimal digits, so ten digits are stored as five
            // bytes. In any other case the characters themselves are stored.
            if (id == 507 && IsWifiType(config.GWType) && keyFormat && keyFormat->Value == 0)
                PutElementBytes(w, e, WifiKeyBytes(e.Text, true) + QByteArray(1, '\0'));
            else
                PutElementBytes(w, e, StringToAnsi(e.Text));
            break;
        case ConfigEditIP:
            if (!e.ReadOnly)
                PutIP(w, a, e.IPText);
            break;
        case ConfigBitRadio:
            // Radio elements assign the whole byte. For 201 the on state is the byte 0 that the
            // image already holds, so only the off state needs a write.
            if (ethOrWifi && id == 201 && !e.Value)
                w[a] = char(uint8_t(1u << e.BitIndex));
            else if (IsWifiType(config.GWType) && id == 502)
                w[a] = char(e.Value ? 4 : 1);
            break;
        case ConfigFrameCheck:
            if (!e.ReadOnly)
                w[a] = char(e.Checked ? 1 : 0);
            break;
        default:
            break;
        }
    }
    return w;
}

// Chooses by element ID, not by Kind, and Address refers to a different source depending on the
// case: InfoData, OnlineData or DeviceImage. A new case must read from the block its address
// belongs to.
TGWInfoText InfoText(const TGWConfig& config, const TElementGWCnfg& e, const TGWInfoSources& s) {
    TGWInfoText r;
    const int a = e.Address;
    const QByteArray& I = s.InfoData;
    const QByteArray& O = s.OnlineData;
    const QByteArray& D = s.DeviceImage;
    const int type = config.GWType;
    const TModuleInfo* m = s.Module;
    switch (e.ID) {
    case 2:
        r.Text = DeviceTypeToStr(s.DeviceType);
        break;
    case 3:
        r.Text = s.SN;
        break;
    case 4:
        r.Text = s.VerS;
        break;
    case 5:
        r.Text = ZeroText(D, a, D.size());
        break;
    case 6:
        // The six bytes are stored last byte first, so they are printed from the highest address
        // down.
        Need(I, a, 6);
        for (int i = 5; i >= 0; --i)
            r.Text += Hex(uint8_t(I[a + i]), 2) + (i ? QStringLiteral(":") : QString());
        break;
    case 8:
        if (!m || m->MType == 255)
            r.Text = QStringLiteral("N/A");
        else if (m->OS_B >= 53 && s.ModuleTypes)
            r.Text = GetModuleTypeName(*s.ModuleTypes, m->MType, true, m->KRM) +
                     (m->IL ? QStringLiteral("-IL") : QString());
        break;
    case 9:
        r.Text = m && !m->ID.isEmpty() ? m->ID : QStringLiteral("N/A");
        break;
    case 10:
        r.Text = m && !m->OS.isEmpty() ? m->OS + QStringLiteral(" (") + m->OS_Build + QStringLiteral(")")
                                       : QStringLiteral("N/A");
        break;
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        Need(I, a, 4);
        r.Text = IPText(I, a);
        // Four zero bytes mean no address on GSM gateways only; the other types show 0.0.0.0.
        if (IsGSMType(type) && I.mid(a, 4) == QByteArray(4, '\0'))
            r.Text = QStringLiteral("N/A");
        break;
    case 18:
        r.Text = QStringLiteral("External");
        break;
    case 19:
        if (IsGSMType(type) || IsWifiType(type)) {
            Need(I, a, 2);
            const int whole = uint8_t(I[a]), fraction = uint8_t(I[a + 1]);
            // The hex digits are shown as if decimal: the bytes 03 85 (hex) become "3.85 V". Two
            // zero bytes count as no reading.
            r.Text = whole == 0 && fraction == 0
                         ? QStringLiteral("N/A")
                         : Hex(whole, 1) + QLatin1Char('.') + Hex(fraction, 2) + QStringLiteral(" V");
        } else {
            r.Text = QStringLiteral("No accu");
        }
        break;
    case 20:
    case 307: {
        r.Text = QStringLiteral("N/A");
        // Data too short for a clock shows "N/A" here instead of throwing.
        if (a >= 0 && a <= I.size() - 6) {
            if (auto t = BcdToDateTime(reinterpret_cast<const uint8_t*>(I.constData()) + a)) {
                // The gateway time has no milliseconds, so it borrows those of the PC to keep the
                // offset in whole seconds. With the PC at 12:00:00.250 and the gateway at
                // 12:00:05, the offset is 5000 ms rather than 4750.
                t->setTime(t->time().addMSecs(s.Now.time().msec()));
                r.ClockSet = true;
                r.GatewayClockOffsetMs = s.Now.msecsTo(*t);
                r.Text = GWTimeText(s.Now.addMSecs(r.GatewayClockOffsetMs));
            }
        }
        break;
    }
    case 21:
    case 22:
        break;
    case 25:
    case 26:
    case 27:
        r.Text = ZeroText(I, a, I.size());
        if (r.Text.isEmpty())
            r.Text = QStringLiteral("N/A");
        break;
    case 28:
        if (IsWifiType(type)) {
            r.WifiPicture = true;
            const TElementGWCnfg* mode = config.Find(32);
            const TElementGWCnfg* link = config.Find(35);
            // Only client mode, byte 1, shows an icon: 0 when not connected, otherwise the online
            // byte plus 1. In other modes WifiIcon keeps its -1.
            if (mode && At(D, mode->Address) == 1) {
                const bool connected = link && At(O, link->Address) != 0;
                r.WifiIcon = connected ? At(O, a) + 1 : 0;
            }
        } else {
            r.Text = Hex(At(O, a), 1);
        }
        break;
    case 29: {
        const uint8_t v = At(I, a);
        r.Text = v == 0               ? QStringLiteral("No PIN")
                 : v >= 16 && v <= 18 ? QStringLiteral("Enter PIN")
                 : v == 32            ? QStringLiteral("Used PIN")
                 : v == 48            ? QStringLiteral("PIN blocked, enter PUK")
                                      : QStringLiteral("N/A");
        break;
    }
    case 30:
        if (!m || m->ID.isEmpty())
            r.Text = QStringLiteral("N/A");
        else
            r.Text = m->OS_B >= 53 ? GetFCCIDText(m->MType, m->FCC) : QStringLiteral("-");
        break;
    case 32: {
        const uint8_t v = At(D, a);
        r.Text = v == 0   ? QStringLiteral("N/A")
                 : v == 1 ? QStringLiteral("Client")
                 : v == 4 ? QStringLiteral("Access point (Service mode)")
                          : QString();
        break;
    }
    case 34: {
        const uint8_t v = At(D, a);
        r.Text = v == 0   ? QStringLiteral("Open")
                 : v == 1 ? QStringLiteral("WEP 64bit")
                 : v == 2 ? QStringLiteral("WEP 128bit")
                 : v == 8 ? QStringLiteral("WPA/WPA2 PSK")
                          : QStringLiteral("N/A");
        break;
    }
    case 35: {
        const TElementGWCnfg* client = config.Find(501);
        // The connection state is meaningful only in client mode, so the mode byte in the device
        // image is checked before the online byte.
        if (client && At(D, client->Address) == 1)
            r.Text = At(O, a) == 1 ? QStringLiteral("Connected") : QStringLiteral("Disconnected");
        else
            r.Text = QStringLiteral("-");
        break;
    }
    case 304:
        r.UtcSet = true;
        // The UTC date and time are rebuilt as if they were local time; otherwise both clocks
        // would name the same instant and differ by about 0. With 14:00 local and 12:00 UTC the
        // offset is -7200000 ms.
        r.UtcOffsetMs = s.Now.msecsTo(QDateTime(s.UtcNow.date(), s.UtcNow.time()));
        r.Text = GWTimeText(s.Now.addMSecs(r.UtcOffsetMs));
        break;
    default: {
        // All Size bytes must be present, even if a zero ends the text early. Unlike ZeroText,
        // this decodes as UTF-8.
        Need(D, a, e.Size);
        QByteArray bytes = D.mid(a, e.Size);
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        r.Text = QString::fromUtf8(bytes);
        break;
    }
    }
    return r;
}

// Runs the rules in list order, all of them or just those of one ID. Control states are read
// afresh for each rule, so one rule can switch off a control that a later rule depends on;
// reordering the rules can change the outcome.
void ApplyRules(const TGWConfig& config, TGWControls& c, bool all, int id) {
    const bool ethOrWifi = IsEthernetType(config.GWType) || IsWifiType(config.GWType);
    // Leaves value untouched and returns false if the element does not exist, in which case the
    // special cases below do not apply.
    auto valueOf = [&](int element, int& value) {
        const TElementGWCnfg* e = config.Find(element);
        if (e)
            value = e->Value;
        return e != nullptr;
    };
    for (const TGWRule& rule : config.Rules) {
        if (!all && rule.ID != id)
            continue;
        // A rule whose own control is disabled has no effect, and its targets stay as they are.
        // Element 102 is exempt and drives its rules even while disabled.
        if (rule.ID != 102 && !c.IsControlEnabled(rule.ID))
            continue;
        bool state = c.GetControlState(rule.ID);
        if (rule.Not)
            state = !state;
        QString context = rule.Context;
        // Ending the list with a comma makes the last piece of the split empty, so it can be
        // dropped whether or not the rule had one: "5,6" and "5,6," both give 5 and 6. An empty
        // Context leaves one blank entry, which fails the number check below.
        if (!context.endsWith(QLatin1Char(',')))
            context += QLatin1Char(',');
        QStringList ids = context.split(QLatin1Char(','));
        ids.removeLast();
        for (const QString& text : ids) {
            bool ok = false;
            const int d = text.trimmed().toInt(&ok);
            if (!ok || d > kMaxElementID)
                return; // a broken rule ends the pass, as any fault in it would
            int v = -1;
            // The three special cases can only turn an enable into a disable, hence the test of
            // state. An open network (505 at 0) needs no key; open and WPA (0 and 3) offer no
            // choice of key format; 110 at 0 keeps 111 to 115 off.
            if (d == 507 && valueOf(505, v) && v == 0 && state) {
                c.EnableControl(507, false);
                c.EnableControl(1507, false);
                continue;
            }
            if (d == 506 && valueOf(505, v) && (v == 0 || v == 3) && state) {
                c.EnableControl(506, false);
                c.EnableControl(1506, false);
                continue;
            }
            if (ethOrWifi && d >= 111 && d <= 115 && valueOf(110, v) && v == 0 && state) {
                c.EnableControl(d, false);
                c.EnableControl(d + kCaptionIDOffset, false);
                continue;
            }
            // An element and its caption are switched together.
            c.EnableControl(d, state);
            c.EnableControl(d + kCaptionIDOffset, state);
        }
    }
}

TWifiKeyEdit WifiKeyEdit(int s, int f) {
    TWifiKeyEdit k;
    if ((s == 1 || s == 2) && f == 0) {
        // Two hexadecimal digits make one key byte, so these limits match the 5 and 13 characters
        // of the ASCII format.
        k.MaxLength = s == 1 ? 10 : 26;
        k.Hex = true;
    } else if (s == 1 || s == 2) {
        k.MaxLength = s == 1 ? 5 : 13;
    }
    k.Hint = k.Hex ? QStringLiteral("<p>Allowed characters: </p><p> <IND x=\"100\">0-9 A-F a-f</p>")
                   : QStringLiteral(
                         "<p>Allowed characters: </p><p> <IND x=\"100\">0-9 A-Z a-z ! \" # $ % & '' ( ) "
                         "* + , - . / : ; < = > ? @ [ \\ ] ^ _ ` { } ~ [Space]</p>");
    return k;
}

// The length limit m also identifies the kind of key, so the cases must follow the values
// WifiKeyEdit hands out. Only 63 allows a range; the others need the exact length, and an unknown
// limit gives no warning.
QString WifiKeyLengthWarning(const QString& key, int m) {
    if (m == 63)
        return key.size() < 8 ? QStringLiteral("Enter 8-63 characters.") : QString();
    if (key.size() == m)
        return QString();
    switch (m) {
    case 5:
        return QStringLiteral("Enter 5 characters.");
    case 10:
        return QStringLiteral("Enter 10 hexadecimal digits.");
    case 13:
        return QStringLiteral("Enter 13 characters.");
    case 26:
        return QStringLiteral("Enter 26 hexadecimal digits.");
    default:
        return QString();
    }
}

QByteArray WifiKeyBytes(const QString& key, bool hex) {
    const QByteArray ansi = StringToAnsi(key);
    if (!hex)
        return ansi;
    try {
        return HexStrToStr(ansi);
    } catch (...) {
        return QByteArray(); // the hexadecimal edit takes no other characters
    }
}

bool EditCharAccepted(int id, QChar c) {
    if (id != 101 && id != 111)
        return true;
    // Character 8 is backspace, which must pass or the user could not delete. The ranges cover
    // ASCII letters only, so accented letters are refused.
    if (c == QChar(8) || c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
        (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
        return true;
    return id == 111 && (c == QLatin1Char('.') || c == QLatin1Char('/'));
}

// When it returns false, minimum has already been set to 1 but maximum is untouched.
bool IntervalRange(int unit, int& minimum, int& maximum) {
    minimum = 1;
    if (unit == 0 || unit == 1)
        maximum = 59;
    else if (unit == 2)
        maximum = 24;
    else
        return false;
    return true;
}

int SecurityIndex(uint8_t security) {
    switch (security) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 8:
    case 9:
        return 3;
    default:
        return 0;
    }
}

// An empty old password means no change is wanted, so the other fields are not looked at. The
// comparisons use the converted bytes, so texts that convert to the same bytes count as equal.
TPasswordCheck CheckPasswords(const QString& current, const QString& oldPwd, const QString& newPwd,
                              const QString& confirm) {
    if (oldPwd.isEmpty())
        return {};
    if (StringToAnsi(oldPwd) != StringToAnsi(current))
        return {QStringLiteral("Incorrect old password."), 402};
    if (StringToAnsi(newPwd) != StringToAnsi(confirm))
        return {QStringLiteral("Incorrect password confirmation."), 404};
    // Checked after the confirmation, so this is reached only when new password and confirmation
    // agree, for instance when both were left empty.
    if (newPwd.isEmpty())
        return {QStringLiteral("Enter new password."), 403};
    return {};
}

QString StoredPassword(const QByteArray& bytes) {
    QByteArray b = bytes;
    const qsizetype zero = b.indexOf('\0');
    if (zero >= 0)
        b.truncate(zero);
    QString s = AnsiToString(b);
    qsizetype first = 0, last = s.size();
    // Only codes up to 32 are cut, whereas QString::trimmed would also remove other Unicode spaces
    // such as the no-break space. A text of nothing but blanks ends up empty.
    while (first < last && s[first].unicode() <= 32)
        ++first;
    while (last > first && s[last - 1].unicode() <= 32)
        --last;
    return s.mid(first, last - first);
}

QString ModemLine(const QByteArray& online) {
    // A record of three bytes or fewer carries no modem text.
    if (online.size() <= 3)
        return QString();
    QByteArray b = online.mid(3);
    const qsizetype zero = b.indexOf('\0');
    if (zero >= 0)
        b.truncate(zero);
    b.replace('\r', QByteArray()).replace('\n', QByteArray());
    return AnsiToString(b);
}

QString MaskModemLine(const QString& line) {
    static const QString pin = QStringLiteral("AT+CPIN=\"");
    // The whole line is replaced, so other text around the command is dropped. The reply can
    // follow the closing quote directly because ModemLine removes line breaks: AT+CPIN="1234"OK
    // becomes AT+CPIN="****"OK.
    if (line.contains(pin))
        return line.contains(QStringLiteral("\"OK")) ? QStringLiteral("AT+CPIN=\"****\"OK")
                                                     : QStringLiteral("AT+CPIN=\"****\"");
    // Other commands that carry a password or PIN: every quoted argument is hidden.
    static const QRegularExpression secret(QStringLiteral("AT\\+(CPIN2|CPWD|CLCK|CGAUTH|XGAUTH)="),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = secret.match(line);
    if (!m.hasMatch())
        return line;
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    // Only the part after the equals sign is changed, so the command stays readable:
    // AT+CLCK="SC",1,"1234" becomes AT+CLCK="****",1,"****".
    QString tail = line.mid(m.capturedEnd());
    tail.replace(quoted, QStringLiteral("\"****\""));
    return line.left(m.capturedEnd()) + tail;
}

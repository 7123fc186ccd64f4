/*
 * Checks how gateway configuration values travel between raw bytes, element values and the texts
 * and rules of the editor. The first two tests go both ways: RefreshConfigValues fills elements
 * from bytes, and BuildConfigImage writes elements back to bytes. The others cover the clock
 * format, information texts, rules that switch controls on and off, checks on typed keys and
 * passwords, and the masking of modem lines. Elements are either built by hand, to place them on
 * chosen bytes, or read from the shipped descriptions, where their addresses are looked up and not
 * repeated here.
 */
#include "common/moduleinfo.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/gwtool/gwvalues.h"

#include <gtest/gtest.h>

#include <map>

using enum TGWElementKind;

namespace {

// BitIndex, ValueItems and Value are left to the caller, because only some kinds need them.
TElementGWCnfg Element(int id, TGWElementKind kind, int address, int size = 0) {
    TElementGWCnfg e;
    e.ID = id;
    e.Kind = kind;
    e.Address = address;
    e.Size = size;
    return e;
}

// Bytes after the listed values stay zero. The list must not be longer than `size`, since the
// index is not checked.
QByteArray Bytes(std::initializer_list<int> values, int size = 16) {
    QByteArray b(size, '\0');
    int i = 0;
    for (int v : values)
        b[i++] = char(v);
    return b;
}

// The image size read from the description is dropped; the tests pass their own size to
// BuildConfigImage.
TGWConfig Shipped(int type) {
    TGWConfig config;
    int size = 0;
    ReadGWDescription(QStringLiteral(ORVA_CONFIG_DIR), type, 1, type, config, size);
    return config;
}

// What each kind takes from the configuration bytes.
TEST(GWValues, RefreshFromTheConfigurationBytes) {
    TGWConfig c;
    c.GWType = 16;
    // Returns the stored element and not the argument, so that a caller can still set BitIndex or
    // ValueItems after the insertion.
    auto add = [&](TElementGWCnfg e) -> TElementGWCnfg& { return c.Element[e.ID] = e; };
    // Elements 1 and 2 share byte 0, which is 0x08: bit 3 is set and gives 1, bit 0 is clear and
    // gives 0.
    add(Element(1, ConfigBit, 0)).BitIndex = 3;
    add(Element(2, ConfigBit, 0)).BitIndex = 0;
    // Integers are stored low byte first: 0x34, 0x12 at address 1 read as 0x1234, which is 4660.
    add(Element(3, ConfigInt, 1, 2));
    // Addresses are stored last part first: bytes 3 to 6 hold 10, 1, 168, 192 and read as
    // 192.168.1.10.
    add(Element(4, ConfigEditIP, 3));
    add(Element(5, ConfigBits, 7)).ValueItems = {{5, "a"}, {6, "b"}, {7, "c"}};
    // Elements 308 and 505 both read byte 8, which is 99 and matches no key of either. The keys of
    // 308 run from 100 to 113, and it falls back to its last index, 13, while 505 falls back to 0.
    TElementGWCnfg& zones = add(Element(308, ConfigBits, 8));
    for (int i = 0; i < 14; ++i)
        zones.ValueItems << TGWValueItem{uint8_t(100 + i), QString::number(i)};
    add(Element(505, ConfigBits, 8)).ValueItems = {{0, "Open"}, {8, "WPA"}};
    // The size limits the text: twelve letters lie from address 9 on, but only the first eight are
    // taken.
    add(Element(9, ConfigEditPwd, 9, 8));
    add(Element(201, ConfigBitRadio, 0));
    add(Element(502, ConfigBitRadio, 24));
    add(Element(10, ConfigFrameCheck, 25));
    add(Element(11, ConfigBit, -1)).Value = 1; // never read
    // 26 bytes reach exactly to address 25, the highest one used. The replacement below swaps 12
    // bytes for 12, so nothing behind it moves.
    QByteArray d = Bytes({0x08, 0x34, 0x12, 10, 1, 168, 192, 2, 99}, 26);
    d.replace(9, 12, "ABCDEFGHIJKL");
    d[24] = 4;
    d[25] = 7;
    RefreshConfigValues(c, d);
    EXPECT_EQ(c.Element[1].Value, 1);
    EXPECT_EQ(c.Element[2].Value, 0);
    EXPECT_EQ(c.Element[3].Value, 4660);
    EXPECT_EQ(c.Element[4].IPText, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(c.Element[5].Value, 2);    // the byte is the entry's index, whatever the keys
    EXPECT_EQ(c.Element[308].Value, 13); // no key 99
    EXPECT_EQ(c.Element[505].Value, 0);
    EXPECT_EQ(c.Element[9].Text, QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(c.Element[201].Value, 0); // 201 is on for the byte 0 only
    EXPECT_EQ(c.Element[502].Value, 1);
    EXPECT_TRUE(c.Element[10].Checked);
    EXPECT_EQ(c.Element[11].Value, 1);

    // Bytes that end before an element stop the refresh there; the elements before it took theirs.
    d[0] = 0;
    // Five bytes hold addresses 0 to 4, but the IP element needs 3 to 6. Byte 0 was cleared first,
    // so element 1 changing from 1 to 0 shows that it was refreshed before the exception.
    EXPECT_THROW(RefreshConfigValues(c, d.left(5)), TGWDataError);
    EXPECT_EQ(c.Element[1].Value, 0);
    EXPECT_EQ(c.Element[4].IPText, QStringLiteral("192.168.1.10"));
}

// The image built from the values: what each kind writes and what it never writes.
TEST(GWValues, BuildTheWorkingImage) {
    TGWConfig gsm = Shipped(17);
    ASSERT_TRUE(gsm.Has(102));
    gsm.Find(102)->ReadOnly = true; // the PIN switch is written even when shown read-only
    gsm.Find(102)->Value = 1;
    gsm.Find(120)->ReadOnly = true;
    gsm.Find(120)->Value = 1;
    gsm.Find(121)->Value = 1;
    // The password entry fields must not reach the image through this path: the bytes of 402 stay
    // zero, and the text of 403 appears nowhere.
    gsm.Find(402)->Text = QStringLiteral("secret");
    gsm.Find(403)->Text = QStringLiteral("new");
    gsm.Find(107)->Value = 0x1234;
    const QByteArray w = BuildConfigImage(gsm, 310, 1);
    ASSERT_EQ(w.size(), 310);
    EXPECT_EQ(uint8_t(w[0]), 1);
    EXPECT_EQ(uint8_t(w[gsm.Find(102)->Address]), 0x01 | 0x04); // 102 and 121, not the read-only 120
    EXPECT_EQ(w.mid(gsm.Find(107)->Address, 2), QByteArray("\x34\x12"));
    EXPECT_EQ(w.mid(gsm.Find(402)->Address, 8), QByteArray(8, '\0'));
    EXPECT_FALSE(w.contains("new"));

    // A radio element need not store its own value: 502 writes 4 when on, and 201 is inverted, so
    // its value 0 sets the bit.
    TGWConfig wifi = Shipped(16);
    wifi.Find(112)->IPText = QStringLiteral("192.168.1.20");
    wifi.Find(502)->Value = 1;
    wifi.Find(201)->Value = 0;
    wifi.Find(505)->Value = 3; // the fourth entry: its key is written
    wifi.Find(506)->Value = 0; // hexadecimal key
    // With format 0 each pair of digits becomes one byte, so 41 42 43 44 is stored as ABCD,
    // followed by zero. With format 1, below, the same eight characters are stored as they stand.
    wifi.Find(507)->Text = QStringLiteral("41424344");
    const QByteArray x = BuildConfigImage(wifi, 310, 1);
    EXPECT_EQ(x.mid(wifi.Find(112)->Address, 4), QByteArray("\x14\x01\xA8\xC0"));
    EXPECT_EQ(uint8_t(x[wifi.Find(502)->Address]), 4);
    EXPECT_EQ(uint8_t(x[wifi.Find(201)->Address]), 1u << wifi.Find(201)->BitIndex);
    EXPECT_EQ(uint8_t(x[wifi.Find(505)->Address]), 8);
    // The length is given because the comparison includes a zero byte, at which a plain literal
    // would end.
    EXPECT_EQ(x.mid(wifi.Find(507)->Address, 5), QByteArray("ABCD\0", 5));
    wifi.Find(506)->Value = 1;
    EXPECT_EQ(BuildConfigImage(wifi, 310, 1).mid(wifi.Find(507)->Address, 8), QByteArray("41424344"));

    // Read back, the values give the same image, the key now kept as its characters.
    TGWConfig again = Shipped(16);
    // The refresh leaves the format 506 at 1, so ABCD is written again as characters and not
    // parsed as digits. The expected image therefore needs 1 in that byte; everything else must
    // match.
    RefreshConfigValues(again, x);
    EXPECT_EQ(again.Find(506)->Value, 1);
    QByteArray expected = x;
    expected[again.Find(506)->Address] = 1;
    EXPECT_EQ(BuildConfigImage(again, 310, 1), expected);
}

TEST(GWValues, ClockBytes) {
    // The order is day, month, year, hour, minute, second, with one decimal digit in each half
    // byte; the year 0x24 means 2024.
    const uint8_t good[6] = {0x31, 0x12, 0x24, 0x23, 0x59, 0x58};
    EXPECT_EQ(BcdToDateTime(good), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)));
    const uint8_t badDigit[6] = {0x3A, 0x12, 0x24, 0x23, 0x59, 0x58};
    EXPECT_FALSE(BcdToDateTime(badDigit));
    // These are valid digits, but 31 February is no date, so checking the digits alone would not
    // be enough.
    const uint8_t noDate[6] = {0x31, 0x02, 0x24, 0x23, 0x59, 0x58};
    EXPECT_FALSE(BcdToDateTime(noDate));
    EXPECT_EQ(DateTimeToBcd(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58))),
              QByteArray("\x31\x12\x24\x23\x59\x58"));
}

TEST(GWValues, InformationTexts) {
    TGWConfig gsm = Shipped(17);
    TGWInfoSources s;
    s.DeviceType = 17;
    s.SN = QStringLiteral("1A2B3C4D");
    s.Now = QDateTime(QDate(2024, 12, 31), QTime(22, 0, 0, 250));
    s.UtcNow = QDateTime(QDate(2024, 12, 31), QTime(21, 0, 0, 250));
    // The first six bytes are the gateway's clock. Bytes 10 and 11 give the voltage, 3 and 0x85
    // becoming 3.85 V, and byte 12 selects the text of element 29.
    s.InfoData = QByteArray(124, '\0');
    s.InfoData.replace(0, 6, "\x31\x12\x24\x23\x59\x58");
    s.InfoData[12] = 17;
    s.InfoData[10] = 3;
    s.InfoData[11] = 0x85;
    TModuleInfo module;
    s.Module = &module;
    // The sources are captured by reference, so each call sees the changes made to `s` further
    // down.
    auto text = [&](int id) { return InfoText(gsm, *gsm.Find(id), s).Text; };
    EXPECT_EQ(text(2), QStringLiteral("NG-M2A"));
    EXPECT_EQ(text(3), QStringLiteral("1A2B3C4D"));
    const TGWInfoText clock = InfoText(gsm, *gsm.Find(20), s);
    EXPECT_EQ(clock.Text, QStringLiteral("31.12.2024 23:59:58"));
    EXPECT_TRUE(clock.ClockSet);
    // The gateway shows 23:59:58 against a local time of 22:00:00, which is 1:59:58 or 7198000 ms
    // ahead. The 250 ms of the local time are not counted.
    EXPECT_EQ(clock.GatewayClockOffsetMs, ((1 * 60 + 59) * 60 + 58) * 1000);
    EXPECT_EQ(text(29), QStringLiteral("Enter PIN"));
    EXPECT_EQ(text(19), QStringLiteral("3.85 V"));
    EXPECT_EQ(text(12), QStringLiteral("N/A")); // no address yet on a GSM gateway
    EXPECT_EQ(text(25), QStringLiteral("N/A"));
    EXPECT_EQ(text(8), QStringLiteral("N/A"));
    EXPECT_EQ(text(9), QStringLiteral("N/A"));
    EXPECT_EQ(InfoText(gsm, *gsm.Find(304), s).Text, QStringLiteral("31.12.2024 21:00:00"));
    s.InfoData[0] = 0x3A;
    EXPECT_EQ(text(20), QStringLiteral("N/A"));
    s.InfoData[12] = 48;
    EXPECT_EQ(text(29), QStringLiteral("PIN blocked, enter PUK"));
    // Information bytes that end before an element are a data fault.
    s.InfoData.truncate(12);
    EXPECT_THROW(text(29), TGWDataError);

    TGWConfig wifi = Shipped(16);
    s.DeviceType = 16;
    s.InfoData = QByteArray(62, '\0');
    // Both addresses are stored in reverse: bytes 6 to 11 are the MAC address, shown from CD back
    // to 01, and bytes 12 to 15 are the IP address.
    s.InfoData.replace(6, 10, QByteArray("\x01\x02\x03\x04\xAB\xCD\x0A\x01\xA8\xC0", 10));
    s.DeviceImage = QByteArray(310, '\0');
    s.OnlineData = QByteArray("\x02\x00\x02\x01", 4);
    EXPECT_EQ(InfoText(wifi, *wifi.Find(6), s).Text, QStringLiteral("CD:AB:04:03:02:01"));
    EXPECT_EQ(InfoText(wifi, *wifi.Find(12), s).Text, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(InfoText(wifi, *wifi.Find(35), s).Text, QStringLiteral("-")); // not a client
    EXPECT_EQ(InfoText(wifi, *wifi.Find(32), s).Text, QStringLiteral("N/A"));
    EXPECT_EQ(InfoText(wifi, *wifi.Find(28), s).WifiIcon, -1);
    // Whether the gateway is a client comes from the device's image, not from the values in
    // `wifi`: this one byte turns the dash into a connection state and the icon from -1 to 3.
    s.DeviceImage[wifi.Find(501)->Address] = 1;
    EXPECT_EQ(InfoText(wifi, *wifi.Find(35), s).Text, QStringLiteral("Connected"));
    EXPECT_EQ(InfoText(wifi, *wifi.Find(32), s).Text, QStringLiteral("Client"));
    EXPECT_EQ(InfoText(wifi, *wifi.Find(28), s).WifiIcon, 3); // signal 2, linked
    s.OnlineData[3] = 0;
    EXPECT_EQ(InfoText(wifi, *wifi.Find(28), s).WifiIcon, 0);
    EXPECT_EQ(InfoText(wifi, *wifi.Find(18), s).Text, QStringLiteral("External"));
}

// Controls by Tag as the rules see them; an absent Tag is a missing control.
class Controls : public TGWControls {
public:
    // Having a key here is what makes a control exist; the value says whether it is enabled.
    std::map<int, bool> Enabled;
    std::map<int, bool> State;
    bool IsControlEnabled(int tag) const override { return Enabled.count(tag) && Enabled.at(tag); }
    void EnableControl(int tag, bool on) override {
        // Without this check, the assignment would create the missing control and hide a wrong
        // Tag.
        if (Enabled.count(tag))
            Enabled[tag] = on;
    }
    bool GetControlState(int id) const override { return State.count(id) && State.at(id); }
};

TEST(GWValues, EnableRules) {
    TGWConfig c;
    c.GWType = 17;
    // The targets are off while the controller's state equals the third field. Here 106 on
    // switches 111 and 112 off, together with the controls numbered 1000 higher.
    c.Rules = {{106, QStringLiteral("111,112"), true}};
    Controls ui;
    ui.Enabled = {{106, true}, {111, true}, {112, true}, {1111, true}, {1112, true}};
    ui.State[106] = true;
    ApplyRules(c, ui, true, 0);
    for (int tag : {111, 112, 1111, 1112})
        EXPECT_FALSE(ui.Enabled[tag]) << tag;
    ui.State[106] = false;
    ApplyRules(c, ui, false, 106);
    for (int tag : {111, 112, 1111, 1112})
        EXPECT_TRUE(ui.Enabled[tag]) << tag;
    // Only the element's own rules, and none of a disabled controller (the PIN switch excepted).
    ui.State[106] = true;
    // The last argument limits the pass to the rules of one element. 105 has none, so 111 stays on
    // although 106 is now on.
    ApplyRules(c, ui, false, 105);
    EXPECT_TRUE(ui.Enabled[111]);
    ui.Enabled[106] = false;
    ApplyRules(c, ui, true, 0);
    EXPECT_TRUE(ui.Enabled[111]);
    // 102 is not among the controls and so counts as disabled, yet its rule still runs. Its
    // missing state reads as false, which equals the third field, so 103 goes off.
    c.Rules = {{102, QStringLiteral("103,"), false}};
    ui.Enabled[103] = true;
    ApplyRules(c, ui, true, 0);
    EXPECT_FALSE(ui.Enabled[103]);

    // Wi-Fi: the key and its format stay off for an open network, the format for WPA too.
    TGWConfig w;
    w.GWType = 16;
    w.Element[505] = Element(505, ConfigBits, 1);
    w.Element[110] = Element(110, ConfigBits, 2);
    w.Rules = {{501, QStringLiteral("506,507,111,x,112"), false}};
    Controls wu;
    // The targets start disabled, so each one found enabled later was switched on by the pass.
    wu.Enabled = {{501, true},   {506, false}, {1506, false}, {507, false},
                  {1507, false}, {111, false}, {112, false}};
    wu.State[501] = true;
    w.Element[505].Value = 3;
    ApplyRules(w, wu, true, 0);
    EXPECT_FALSE(wu.Enabled[506]);
    EXPECT_TRUE(wu.Enabled[507]);
    EXPECT_TRUE(wu.Enabled[1507]);
    EXPECT_FALSE(wu.Enabled[111]); // DHCP keeps the static addresses off
    EXPECT_FALSE(wu.Enabled[112]); // a broken rule ends the pass
    w.Element[505].Value = 1;
    w.Element[110].Value = 1;
    ApplyRules(w, wu, true, 0);
    EXPECT_TRUE(wu.Enabled[506]);
    EXPECT_TRUE(wu.Enabled[111]);
    w.Element[505].Value = 0;
    ApplyRules(w, wu, true, 0);
    EXPECT_FALSE(wu.Enabled[506]);
    EXPECT_FALSE(wu.Enabled[507]);
}

// Places and IDs at the top of int come only from a broken description or file: they write
// nothing and enable nothing, where a sum that wraps would reach outside the image or another control.
TEST(GWValues, PlacesAndIDsAtTheTopOfInt) {
    QByteArray image = Bytes({1, 2, 3, 4});
    const QByteArray before = image;
    PutElementBytes(image, Element(401, ConfigEdit, 2147483647, 4), QByteArray("abcd"));
    // 14 + 4 is past the 16 bytes, and not even the two bytes that would fit are written. 12 + 4
    // ends exactly at the edge and is accepted.
    PutElementBytes(image, Element(401, ConfigEdit, 14, 4), QByteArray("abcd"));
    EXPECT_EQ(image, before);
    PutElementBytes(image, Element(401, ConfigEdit, 12, 4), QByteArray("abcd"));
    EXPECT_EQ(image.right(4), QByteArray("abcd"));

    TGWConfig c;
    c.GWType = 17;
    c.Rules = {{106, QStringLiteral("2147483647,111"), true}};
    Controls ui;
    // INT_MIN + 999 is where 2147483647 + 1000 would land if the sum wrapped, so this control
    // would be switched off by mistake.
    ui.Enabled = {{106, true}, {111, true}, {1111, true}, {INT_MIN + 999, true}};
    ui.State[106] = true;
    ApplyRules(c, ui, true, 0);
    EXPECT_TRUE(ui.Enabled[111]); // a broken rule ends the pass
    EXPECT_TRUE(ui.Enabled[INT_MIN + 999]);
}

TEST(GWValues, EditingChecks) {
    struct {
        int security, format, length;
        bool hex;
    } keys[] = {{0, 0, 63, false}, {1, 0, 10, true},  {1, 1, 5, false},
                {2, 0, 26, true},  {2, 1, 13, false}, {3, 1, 63, false}};
    // For security 1 and 2 the format decides the length: 10 digits or 5 characters, 26 digits or
    // 13 characters. Security 0 is not hexadecimal even with format 0.
    for (const auto& k : keys) {
        const TWifiKeyEdit e = WifiKeyEdit(k.security, k.format);
        EXPECT_EQ(e.MaxLength, k.length) << k.security << k.format;
        EXPECT_EQ(e.Hex, k.hex) << k.security << k.format;
    }
    EXPECT_TRUE(WifiKeyEdit(1, 0).Hint.contains(QStringLiteral("0-9 A-F a-f")));
    // The backslash is one of the allowed characters, listed once.
    EXPECT_TRUE(WifiKeyEdit(0, 0).Hint.contains(QStringLiteral("@ [ \\ ] ^")));

    // The maximum also selects the rule: 5 and 13 demand exactly that many characters, 10 and 26
    // that many digits, and 63 accepts 8 to 63.
    struct {
        const char* key;
        int max;
        const char* warning;
    } lengths[] = {{"0102030405", 10, ""},
                   {"01020304", 10, "Enter 10 hexadecimal digits."},
                   {"abcd", 5, "Enter 5 characters."},
                   {"abcdefghijklm", 13, ""},
                   {"0102", 26, "Enter 26 hexadecimal digits."},
                   {"1234567", 63, "Enter 8-63 characters."},
                   {"12345678", 63, ""}};
    for (const auto& l : lengths)
        EXPECT_EQ(WifiKeyLengthWarning(QString::fromLatin1(l.key), l.max), QString::fromLatin1(l.warning))
            << l.key;
    // The digit pair 00 becomes a real zero byte and does not cut the key short.
    EXPECT_TRUE(WifiKeyBytes(QStringLiteral("0100020304"), true).contains('\0'));
    EXPECT_EQ(WifiKeyBytes(QStringLiteral("abc"), false), QByteArray("abc"));

    EXPECT_FALSE(EditCharAccepted(101, QLatin1Char('.')));
    EXPECT_FALSE(EditCharAccepted(101, QLatin1Char('_')));
    EXPECT_TRUE(EditCharAccepted(101, QLatin1Char('-')));
    EXPECT_TRUE(EditCharAccepted(111, QLatin1Char('.')));
    EXPECT_TRUE(EditCharAccepted(111, QLatin1Char('/')));
    EXPECT_FALSE(EditCharAccepted(111, QLatin1Char(' ')));
    EXPECT_TRUE(EditCharAccepted(112, QLatin1Char('_')));

    // The rows fix the order of the checks. An empty old password skips them all, even when the
    // other two differ. Otherwise the old password is compared first, then the confirmation, and
    // last comes the empty new password, which two empty fields would get past the confirmation.
    struct {
        const char *old, *fresh, *confirm;
        int element;
        const char* warning;
    } passwords[] = {{"", "x", "y", 0, ""},
                     {"wrong", "a", "a", 402, "Incorrect old password."},
                     {"secret", "a", "b", 404, "Incorrect password confirmation."},
                     {"secret", "", "", 403, "Enter new password."},
                     {"secret", "new", "new", 0, ""}};
    for (const auto& p : passwords) {
        const TPasswordCheck r =
            CheckPasswords(StoredPassword(QByteArray("secret\0\0", 8)), QString::fromLatin1(p.old),
                           QString::fromLatin1(p.fresh), QString::fromLatin1(p.confirm));
        EXPECT_EQ(r.Element, p.element) << p.old << p.fresh;
        EXPECT_EQ(r.Warning, QString::fromLatin1(p.warning));
    }

    int lo = 0, hi = 0;
    EXPECT_TRUE(IntervalRange(2, lo, hi));
    EXPECT_EQ(hi, 24);
    EXPECT_FALSE(IntervalRange(3, lo, hi));
    EXPECT_EQ(SecurityIndex(9), 3);
    EXPECT_EQ(SecurityIndex(4), 0);
}

TEST(GWValues, ModemLinesHideCredentials) {
    // Everything between quotes becomes four asterisks, whatever its length, so the length is not
    // given away either. Text outside quotes stays readable.
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"AT+CPIN=\"1234\"", "AT+CPIN=\"****\""},
        {"AT+CPIN=\"1234\"OK", "AT+CPIN=\"****\"OK"},
        {"AT+CSQ", "AT+CSQ"},
        {"+XIIC:    1, 10.0.0.5", "+XIIC:    1, 10.0.0.5"},
        {"AT+XGAUTH=1,1,\"user\",\"pass\"", "AT+XGAUTH=1,1,\"****\",\"****\""},
        {"AT+CPWD=\"SC\",\"1111\",\"2222\"", "AT+CPWD=\"****\",\"****\",\"****\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskModemLine(QString::fromLatin1(c.line)), QString::fromLatin1(c.shown));
    // The first three bytes are dropped, line ends are removed and the text stops at the zero
    // byte. The literal is split because \x03 would otherwise take in the A of AT as another
    // hexadecimal digit.
    EXPECT_EQ(ModemLine(QByteArray("\x02\x01\x03"
                                   "AT\r\nOK\0junk",
                                   13)),
              QStringLiteral("ATOK"));
    EXPECT_EQ(ModemLine(QByteArray("\x02\x01\x03", 3)), QString());
}

} // namespace

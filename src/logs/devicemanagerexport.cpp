/*
 * Turns the device manager's lists into one file in XML, fixed-column text, HTML or
 * semicolon-separated form. ExportDeviceManager picks the format from the file name and lets
 * Collect copy the live lists into TSections, whose rows hold finished texts and flags. One writer
 * per format then lays out the same sections in the order USB, cloud, UDP, COM, so sorting and
 * number-to-text rules belong in Collect, and marks and column widths in the writers. The XML goes
 * through WriteXml, while the other three stream into a TLogTextFile that ExportDeviceManager
 * commits at the end.
 */
#include "logs/devicemanagerexport.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/usbdeviceinfo.h"
#include "logs/csvfield.h"
#include "state/transportlists.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace {

// One row of a section, its cells already as text; the flags decide the marks of each format.
struct TRow {
    // Collect fills just the fields its section has and leaves the others at their defaults, so a
    // cloud row has an empty Version and Driver.
    QString Type, ID, Alias, Version, Quick, Driver;
    // Boot stays apart from Version because the text format gives "(B)" its own three characters,
    // while the other formats append it to the version.
    bool Used = false, Connected = false, Locked = false, Boot = false, FastSPI = false;
    // UDP gateways
    QString ShownType, ShownID; // "BROADCAST" and an empty ID for a broadcast entry (text and CSV)
    // The text writer needs Broadcast itself, not ShownID: it must print eight blanks in place of
    // the ID to keep the columns in line.
    bool Broadcast = false, WAN = false, DNS = false;
    QString MAC, RemoteHost;
    int RemotePort = 0, LocalPort = 0;
    // COM devices
    QString Port, Protocol;
    // Set for the pCDC_ORVA protocol alone. Type and ID are empty without it, and the text writer
    // then prints eight blanks for the ID.
    bool Orva = false;
};

// The gateways are nested in their account because the text, HTML and CSV writers print a line
// with the account's name before them.
struct TAccount {
    QString Name, UserName;
    std::vector<TRow> Gateways;
};

// A snapshot of texts and flags with no pointers into the lists. USB, UDP and each account's
// gateways are sorted, while accounts and COM devices keep the order of their lists.
struct TSections {
    std::vector<TRow> USB;
    std::vector<TAccount> Clouds;
    std::vector<TRow> UDP;
    std::vector<TRow> COM;
};

// The XML form of a flag. The other formats mark a set flag with an X instead.
QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The cloud gateway's state bytes: the used flag, then the connected flag.
bool GatewayUsed(const TGWInfo& gw) {
    return gw.State[0] != 0;
}
bool GatewayConnected(const TGWInfo& gw) {
    return gw.State[1] != 0;
}

// Type 32 carries its own type text in the entry. For other types the low byte alone is looked up,
// so 0x0103 would be named as type 3.
QString UDPTypeText(const TUDPGWInfo& gw) {
    return gw.Type == 32 ? gw.UserType : DeviceTypeToStr(uint8_t(gw.Type & 0xFF));
}

// Entries sorted by a text, equal texts by key, so that every format lists them alike.
template <typename Entry, typename Text>
std::vector<const Entry*> Sorted(const QMap<int32_t, Entry>& map, Text text) {
    // The pairs keep the map key beside a pointer to the entry, as the key is needed to break
    // ties. The pointers lead into the map, so the result must not outlive it or a change to it.
    std::vector<std::pair<int32_t, const Entry*>> pairs;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        pairs.emplace_back(it.key(), &it.value());
    std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
        // Compares text first and key second: two entries with the same text and keys 7 and 3 come
        // out as 3, 7. Texts compare by character code, so "10" stands before "9".
        return std::make_tuple(text(*a.second), a.first) < std::make_tuple(text(*b.second), b.first);
    });
    std::vector<const Entry*> out;
    for (const auto& p : pairs)
        out.push_back(p.second);
    return out;
}

// A missing list is not an error. Its sections stay empty, and the text, HTML and CSV writers
// still print their headings.
TSections Collect(const TDeviceManagerLists& lists) {
    TSections s;
    if (lists.USB)
        for (const TUSBDeviceInfo* d :
             Sorted(*lists.USB, [](const TUSBDeviceInfo& d) { return d.SN.Text(); })) {
            TRow r;
            r.Type = DeviceTypeToStr(uint8_t(d->DType & 0xFF));
            r.ID = d->SN.Text();
            r.Alias = d->Alias.Text();
            r.Used = d->Used;
            r.Connected = d->Connect;
            r.Locked = d->Lock;
            r.Version = WordVersionToStr(uint16_t(d->Ver_I & 0xFFFF), 255);
            r.Boot = d->BootLoader;
            r.Quick = QuickToText(d->QuickDevice);
            r.Driver = DriverTypeToStr(d->DriverType);
            r.FastSPI = d->FastSPIMode;
            s.USB.push_back(r);
        }
    // Without the transport lists the cloud, UDP and COM sections stay empty, but the USB rows
    // collected so far are kept.
    if (!lists.Transports)
        return s;
    const TTransportLists& t = *lists.Transports;
    for (const TCloudInfo& cloud : t.CloudsInfo) {
        // The braces fill TAccount by position. Name and UserName are both strings, so swapping
        // them in the struct would still compile and exchange the two in the output.
        TAccount a{cloud.Alias, cloud.UserName, {}};
        for (const TGWInfo* gw : Sorted(cloud.Gateways, [](const TGWInfo& g) { return g.IDText; })) {
            TRow r;
            r.Type = DeviceTypeToStr(uint8_t(gw->Type & 0xFF));
            r.ID = gw->IDText;
            r.Alias = gw->Alias;
            r.Used = GatewayUsed(*gw);
            r.Connected = GatewayConnected(*gw);
            r.Quick = QuickToText(gw->QuickDevice);
            a.Gateways.push_back(r);
        }
        s.Clouds.push_back(a);
    }
    // Two gateways without a numeric ID compare by key, any other pair by ID text: an entry without
    // one sorts under the zero ID text, which keeps the order consistent.
    for (const TUDPGWInfo* gw : Sorted(t.UDPInfo, [](const TUDPGWInfo& g) {
             return g.ID == 0 ? QStringLiteral("00000000") : g.IDText;
         })) {
        TRow r;
        r.Type = UDPTypeText(*gw);
        r.ID = gw->IDText;
        r.Broadcast = gw->Broadcast;
        // Type and ID keep the real values for a broadcast entry too, because the XML and HTML
        // writers print those.
        r.ShownType = gw->Broadcast ? QStringLiteral("BROADCAST") : r.Type;
        r.ShownID = gw->Broadcast ? QString() : r.ID;
        r.Alias = gw->Alias;
        r.Used = gw->Used;
        r.Connected = gw->Connect;
        // The firmware version of a UDP gateway is already text here, unlike the numeric versions
        // of USB and COM devices.
        r.Version = gw->FWVersion;
        r.Quick = QuickToText(gw->QuickDevice);
        r.WAN = gw->WAN;
        r.DNS = gw->NameService;
        r.MAC = gw->MAC;
        r.RemoteHost = gw->RemoteHost;
        r.RemotePort = gw->RemotePort;
        r.LocalPort = gw->LocalPort;
        s.UDP.push_back(r);
    }
    for (const TCOMDeviceInfo& d : t.COMInfo) {
        TRow r;
        r.Port = d.Port;
        r.Protocol = COMProtocolToStr(TCOMProtocol(d.Protocol));
        r.Orva = d.Protocol == pCDC_ORVA;
        // Type and ID are taken over for this one protocol. For the others they stay empty, which
        // leaves empty cells or attributes.
        if (r.Orva) {
            r.Type = DeviceTypeToStr(uint8_t(d.DType & 0xFF));
            r.ID = d.IDText;
        }
        r.Alias = d.Alias;
        r.Used = d.Used;
        r.Connected = d.Connect;
        // A version of zero or below gives an empty text rather than a formatted zero. The USB
        // section has no such test and always formats its number.
        r.Version = d.Ver_I > 0 ? WordVersionToStr(uint16_t(d.Ver_I & 0xFFFF), 255) : QString();
        r.Quick = QuickToText(d.QuickDevice);
        s.COM.push_back(r);
    }
    return s;
}

// --- XML ---------------------------------------------------------------------------------------

void WriteXmlFile(const QString& fileName, const TSections& s, const TGatewayIdentity& instance) {
    // The callback captures the sections by reference, so it has to run before this function
    // returns.
    WriteXml(
        fileName, QStringLiteral("LogGWTool"),
        [&](QXmlStreamWriter& xml) {
            // Values go in as raw text, since QXmlStreamWriter escapes them itself; TextToHTML
            // here would escape twice. Attributes must be written right after writeStartElement,
            // before any child element.
            auto attr = [&](const char* name, const QString& value) {
                xml.writeAttribute(QLatin1String(name), value);
            };
            // Attributes appear in the file in call order. COM devices therefore write their port
            // and protocol before calling this, the other sections call it first.
            auto common = [&](const TRow& r) {
                attr("Type", r.Type);
                attr("ID", r.ID);
                attr("Alias", r.Alias);
                attr("Used", Flag(r.Used));
                attr("Connected", Flag(r.Connected));
            };
            xml.writeStartElement(QStringLiteral("USB"));
            for (const TRow& r : s.USB) {
                xml.writeStartElement(QStringLiteral("Device"));
                common(r);
                attr("Locked", Flag(r.Locked));
                attr("Version", r.Version + (r.Boot ? QStringLiteral("(B)") : QString()));
                attr("QuickAccess", r.Quick);
                attr("DriverType", r.Driver);
                attr("FastSPI", Flag(r.FastSPI));
                xml.writeEndElement();
            }
            xml.writeEndElement();
            // One element is written per account, so a list without accounts gives no ORVACloud
            // element at all, whereas USB, UDP and COM are written even when empty.
            for (const TAccount& a : s.Clouds) {
                xml.writeStartElement(QStringLiteral("ORVACloud"));
                attr("Name", a.Name);
                attr("Username", a.UserName);
                for (const TRow& r : a.Gateways) {
                    xml.writeStartElement(QStringLiteral("Device"));
                    common(r);
                    attr("QuickAccess", r.Quick);
                    // The attribute is present but empty, because Collect sets no driver for a
                    // cloud gateway.
                    attr("DriverType", QString());
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
            xml.writeStartElement(QStringLiteral("UDP"));
            for (const TRow& r : s.UDP) {
                xml.writeStartElement(QStringLiteral("Device"));
                common(r);
                attr("Version", r.Version);
                attr("QuickAccess", r.Quick);
                attr("WAN", Flag(r.WAN));
                attr("ORVADNS", Flag(r.DNS));
                attr("MAC", r.MAC);
                attr("RemoteHost", r.RemoteHost);
                attr("RemotePort", QString::number(r.RemotePort));
                attr("LocalPort", QString::number(r.LocalPort));
                xml.writeEndElement();
            }
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("COM"));
            for (const TRow& r : s.COM) {
                xml.writeStartElement(QStringLiteral("Device"));
                attr("COM", r.Port);
                attr("Protocol", r.Protocol);
                common(r);
                attr("Version", r.Version);
                attr("QuickAccess", r.Quick);
                xml.writeEndElement();
            }
            xml.writeEndElement();
        },
        &instance, -1);
}

// --- fixed-column text -------------------------------------------------------------------------

QString Left(const QString& s, int width) {
    // Pads but does not cut. A 15-character alias in a 12-character column keeps all its
    // characters and moves the rest of its line by three.
    return s.leftJustified(width, QLatin1Char(' '));
}
// Used for versions and ports so that their ends line up: port 80 in width 6 becomes four blanks
// and "80". A longer text is not cut here either.
QString Right(const QString& s, int width) {
    return s.rightJustified(width, QLatin1Char(' '));
}
// `blanks` must equal the length of `mark`, or lines with and without the mark drift apart. The
// used mark, for example, is "   X " with 5.
QString Mark(bool on, const char* mark, int blanks) {
    return on ? QString(QLatin1String(mark)) : QString(blanks, QLatin1Char(' '));
}
QString Dashes(int n) {
    return QString(n, QLatin1Char('-'));
}
// Gives 15 characters whatever the slot: 6 blanks, two characters for the slot or two blanks, then
// 7 blanks.
QString QuickCell(const QString& quick) {
    return QString(6, QLatin1Char(' ')) + (quick.isEmpty() ? QStringLiteral("  ") : quick) +
           QString(7, QLatin1Char(' '));
}

// Type, ID, alias and the used mark, the start of every line but the COM one.
QString LineStart(const QString& type, const QString& id, const TRow& r) {
    // The id is inserted without padding, so callers pass eight blanks when there is none to show.
    // With an eight-character id the start is 43 characters long: 12+2+8+2+12+2+5.
    return Left(type, 12) + QStringLiteral("  ") + id + QStringLiteral("  ") + Left(r.Alias, 12) +
           QStringLiteral("  ") + Mark(r.Used, "   X ", 5);
}

// The column widths are spread over the headings, the Mark strings and the padding of each row.
// Changing one column means changing all three, and the dash counts with them.
void WriteText(TLogTextFile& f, const QString& title, const TSections& s) {
    f << TextHeader(title) << QString();
    // The section title has 8 characters, so 100 dashes bring it to the 108 of the rule below the
    // headings. The other sections follow the same sum: 15+53=68, 8+145=153 and 8+85=93.
    f << QStringLiteral("--- USB ") + Dashes(100)
      << QStringLiteral(
             "    Type         ID         Alias      Used  Connected  Locked  Version  Quick access  "
             "Driver type  Fast SPI")
      << Dashes(108);
    // Fast SPI is the last column, so its mark needs no blanks when it is off.
    for (const TRow& r : s.USB)
        f << LineStart(r.Type, r.ID, r) + Mark(r.Connected, "      X   ", 10) +
                 Mark(r.Locked, "      X    ", 11) + Right(r.Version, 5) + Mark(r.Boot, "(B)", 3) +
                 QStringLiteral("      ") + Left(r.Quick, 2) + QString(9, QLatin1Char(' ')) + r.Driver +
                 (r.FastSPI ? QStringLiteral("        X   ") : QString());
    f << QString();
    f << QStringLiteral("--- ORVA CLOUD ") + Dashes(53)
      << QStringLiteral("    Type         ID         Alias      Used  Connected  Quick access") << Dashes(68);
    for (const TAccount& a : s.Clouds) {
        f << QStringLiteral("ORVA Cloud: ") + a.Name + QStringLiteral("  Username: ") + a.UserName
          << Dashes(68);
        // The quick-access text starts after 43+10+8 = 61 characters for an eight-character ID. It
        // is last in the line, so QuickCell's fixed width is not needed.
        for (const TRow& r : a.Gateways)
            f << LineStart(r.Type, r.ID, r) + Mark(r.Connected, "      X   ", 10) +
                     QString(8, QLatin1Char(' ')) + r.Quick;
        f << QString();
    }
    f << QStringLiteral("--- UDP ") + Dashes(145)
      << QStringLiteral(
             "    Type         ID         Alias      Used  Connected  Version  Quick access  WAN  ORVA DNS "
             "         MAC          Remote host    Remote port  Local port")
      << Dashes(153);
    // A broadcast entry shows ShownType and a blank ID. An empty MAC is replaced by 17 blanks so
    // that the remote host stays in its column.
    for (const TRow& r : s.UDP)
        f << LineStart(r.ShownType, r.Broadcast ? QString(8, QLatin1Char(' ')) : r.ID, r) +
                 Mark(r.Connected, "      X      ", 13) + Right(r.Version, 5) + QStringLiteral("   ") +
                 QuickCell(r.Quick) + Mark(r.WAN, " X    ", 6) + Mark(r.DNS, "  X      ", 9) +
                 (r.MAC.isEmpty() ? QString(17, QLatin1Char(' ')) : r.MAC) + QStringLiteral("  ") +
                 Left(r.RemoteHost, 15) + QStringLiteral("    ") + Right(QString::number(r.RemotePort), 6) +
                 QString(6, QLatin1Char(' ')) + Right(QString::number(r.LocalPort), 6);
    f << QString();
    f << QStringLiteral("--- COM ") + Dashes(85)
      << QStringLiteral(
             " COM  Protocol      Type         ID         Alias      Used  Connected  Version  Quick access ")
      << Dashes(93);
    // Port and protocol take 5+1+9+1 = 16 characters before the common line start.
    for (const TRow& r : s.COM)
        f << Left(r.Port, 5) + QStringLiteral(" ") + Left(r.Protocol, 9) + QStringLiteral(" ") +
                 LineStart(r.Type, r.Orva ? r.ID : QString(8, QLatin1Char(' ')), r) +
                 Mark(r.Connected, "      X      ", 13) + Right(r.Version, 5) + QStringLiteral("   ") +
                 QuickCell(r.Quick);
}

// --- HTML fragments ----------------------------------------------------------------------------

struct TColumn {
    // Inserted into the HTML as it stands, without TextToHTML, so a heading must hold no
    // characters that need escaping.
    const char* Heading;
    int Width;
    // Applies to data cells. HeadingRow centres its cells regardless.
    bool Centre;
};

QString HeadingRow(std::initializer_list<TColumn> columns) {
    QString row = QStringLiteral("<TR>");
    for (const TColumn& c : columns)
        row += QStringLiteral("<TD width=%1><P align=\"center\">%2</TD>")
                   .arg(c.Width)
                   .arg(QLatin1String(c.Heading));
    return row + QStringLiteral("<TR>");
}

// Values are matched to columns by position, so both lists must have the same order. The row's
// look carries state as well: bold for a used device, grey for one that is not connected.
QString DataRow(std::initializer_list<TColumn> columns, const QStringList& values, const TRow& r) {
    const QString prefix = QString(r.Used ? QStringLiteral("<B>") : QString()) +
                           (r.Connected ? QString() : QStringLiteral("<FONT color=\"#C0C0C0\">"));
    // Closes the tags in the reverse order of the prefix, so that FONT stays nested inside B.
    const QString suffix = QString(r.Connected ? QString() : QStringLiteral("</FONT>")) +
                           (r.Used ? QStringLiteral("</B>") : QString());
    QString row = QStringLiteral("<TR>");
    // values.value() gives an empty text past the end, so a list that is too short leaves blank
    // cells instead of failing.
    int i = 0;
    for (const TColumn& c : columns)
        row += QStringLiteral("<TD width=%1>").arg(c.Width) + prefix +
               (c.Centre ? QStringLiteral("<P align=\"center\">") : QStringLiteral("<P align=\"left\">")) +
               TextToHTML(values.value(i++)) + suffix + QStringLiteral("</TD>");
    return row + QStringLiteral("<TR>");
}

// Unlike Mark and XS it adds no padding or separator, because the table cell does the layout.
QString X(bool on) {
    return on ? QStringLiteral("X") : QString();
}

void WriteHtml(TLogTextFile& f, const QString& title, const TSections& s) {
    f << HtmlHeader(title) << QStringLiteral("<BR>");
    // The same column list feeds the heading row and the data rows, which keeps their widths
    // equal. It is an initializer_list, whose array lives as long as this variable.
    const auto usb = {TColumn{"Type", 120, false},       TColumn{"ID", 120, false},
                      TColumn{"Alias", 120, false},      TColumn{"Locked", 50, true},
                      TColumn{"Version", 80, true},      TColumn{"Quick access", 100, true},
                      TColumn{"Driver type", 100, true}, TColumn{"Fast SPI", 60, true}};
    f << QStringLiteral("<B>USB</B>") << QStringLiteral("<TABLE>") << HeadingRow(usb);
    // This table has no Used or Connected column; both states show through the bold and grey of
    // DataRow.
    for (const TRow& r : s.USB)
        f << DataRow(usb,
                     {r.Type, r.ID, r.Alias, X(r.Locked),
                      r.Version + (r.Boot ? QStringLiteral("(B)") : QString()), r.Quick, r.Driver,
                      X(r.FastSPI)},
                     r);
    f << QStringLiteral("</TABLE><BR>") << QStringLiteral("<BR>");

    const auto cloud = {TColumn{"Type", 120, false},    TColumn{"ID", 120, false},
                        TColumn{"Alias", 120, false},   TColumn{"Used", 50, true},
                        TColumn{"Connected", 80, true}, TColumn{"Quick access", 100, true}};
    f << QStringLiteral("<B>ORVA CLOUD</B>") << QStringLiteral("<TABLE>") << HeadingRow(cloud);
    for (const TAccount& a : s.Clouds) {
        // Account and user names are free text and pass through TextToHTML, while the labels
        // around them are markup.
        f << QStringLiteral("<TR><TD></TD></TR><TR><TD width=500><B>ORVA Cloud: </B>") + TextToHTML(a.Name) +
                 QStringLiteral("<B>  Username: </B>") + TextToHTML(a.UserName) +
                 QStringLiteral("</TD></TR>");
        for (const TRow& r : a.Gateways)
            f << DataRow(cloud, {r.Type, r.ID, r.Alias, X(r.Used), X(r.Connected), r.Quick}, r);
        f << QString();
    }
    f << QStringLiteral("</TABLE><BR>") << QStringLiteral("<BR>");

    const auto udp = {TColumn{"Type", 120, false},        TColumn{"ID", 120, false},
                      TColumn{"Alias", 120, false},       TColumn{"Used", 50, true},
                      TColumn{"Connected", 80, true},     TColumn{"Version", 80, true},
                      TColumn{"Quick access", 100, true}, TColumn{"WAN", 50, true},
                      TColumn{"ORVA DNS", 80, true},      TColumn{"MAC", 150, true},
                      TColumn{"Remote host", 100, true},  TColumn{"Remote port", 100, true},
                      TColumn{"Local port", 100, true}};
    f << QStringLiteral("<B>UDP</B>") << QStringLiteral("<TABLE>") << HeadingRow(udp);
    // Type and ID are the real ones, so a broadcast entry is not marked as such in this format.
    for (const TRow& r : s.UDP)
        f << DataRow(udp,
                     {r.Type, r.ID, r.Alias, X(r.Used), X(r.Connected), r.Version, r.Quick, X(r.WAN),
                      X(r.DNS), r.MAC, r.RemoteHost, QString::number(r.RemotePort),
                      QString::number(r.LocalPort)},
                     r);
    f << QStringLiteral("</TABLE><BR>") << QStringLiteral("<BR>");

    const auto com = {
        TColumn{"COM", 80, false},      TColumn{"Protocol", 120, false}, TColumn{"Type", 120, false},
        TColumn{"ID", 120, false},      TColumn{"Alias", 120, false},    TColumn{"Used", 50, true},
        TColumn{"Connected", 80, true}, TColumn{"Version", 80, true},    TColumn{"Quick access", 100, true}};
    f << QStringLiteral("<B>COM</B>") << QStringLiteral("<TABLE>") << HeadingRow(com);
    for (const TRow& r : s.COM)
        f << DataRow(
            com, {r.Port, r.Protocol, r.Type, r.ID, r.Alias, X(r.Used), X(r.Connected), r.Version, r.Quick},
            r);
    f << QStringLiteral("</TABLE><BR>");
}

// --- semicolon-separated values ----------------------------------------------------------------

QString C(const QString& value) {
    // The separator passed here must stay the same as the one the rows put between their cells.
    return CsvField(value, QLatin1Char(';'));
}
// Brings its own separator. A row must not add another after it, or the cells behind it move one
// column to the right.
QString XS(bool on) {
    return on ? QStringLiteral("X;") : QStringLiteral(";");
}

void WriteCsv(TLogTextFile& f, const QString& title, const TSections& s) {
    f << C(TextHeader(title)) << QString();
    f << QStringLiteral("USB")
      << QStringLiteral("Type;ID;Alias;Used;Connected;Locked;Version;Quick access;Driver type;Fast SPI;");
    for (const TRow& r : s.USB)
        f << C(r.Type) + u';' + C(r.ID) + u';' + C(r.Alias) + u';' + XS(r.Used) + XS(r.Connected) +
                 XS(r.Locked) + C(r.Version + (r.Boot ? QStringLiteral("(B)") : QString())) + u';' +
                 C(r.Quick) + u';' + C(r.Driver) + u';' + XS(r.FastSPI);
    f << QString();
    f << QStringLiteral("ORVA CLOUD") << QStringLiteral("Type;ID;Alias;Used;Connected;Quick access");
    for (const TAccount& a : s.Clouds) {
        // Forms four cells: a label, the account name, a second label and the user name. They do
        // not follow the column headings above.
        f << QStringLiteral("ORVA Cloud:;") + C(a.Name) + QStringLiteral(";Username:;") + C(a.UserName) +
                 u';';
        for (const TRow& r : a.Gateways)
            f << C(r.Type) + u';' + C(r.ID) + u';' + C(r.Alias) + u';' + XS(r.Used) + XS(r.Connected) +
                     C(r.Quick) + u';';
        f << QString();
    }
    f << QStringLiteral("UDP")
      << QStringLiteral(
             "Type;ID;Alias;Used;Connected;Version;Quick access;WAN;ORVA DNS;MAC;Remote host;Remote port;"
             "Local port");
    // Uses the shown texts, so a broadcast entry has "BROADCAST" as its type and an empty ID. The
    // numeric ports need no CsvField.
    for (const TRow& r : s.UDP)
        f << C(r.ShownType) + u';' + C(r.ShownID) + u';' + C(r.Alias) + u';' + XS(r.Used) + XS(r.Connected) +
                 C(r.Version) + u';' + C(r.Quick) + u';' + XS(r.WAN) + XS(r.DNS) + C(r.MAC) + u';' +
                 C(r.RemoteHost) + u';' + QString::number(r.RemotePort) + u';' + QString::number(r.LocalPort);
    f << QString();
    f << QStringLiteral("COM")
      << QStringLiteral("COM;Protocol;Type;ID;Alias;Used;Connected;Version;Quick access");
    // Devices of other protocols have an empty type and ID but keep the separators, so the alias
    // stays in the fifth column.
    for (const TRow& r : s.COM)
        f << C(r.Port) + u';' + C(r.Protocol) + u';' + C(r.Type) + u';' + C(r.ID) + u';' + C(r.Alias) + u';' +
                 XS(r.Used) + XS(r.Connected) + C(r.Version) + u';' + C(r.Quick) + u';';
}

} // namespace

// A value other than the three slots falls into the default, so callers need no check of their
// own. QuickCell relies on the empty result to print blanks.
QString QuickToText(uint8_t quick) {
    switch (quick) {
    case Quick_1:
        return QStringLiteral("Q1");
    case Quick_2:
        return QStringLiteral("Q2");
    case Quick_3:
        return QStringLiteral("Q3");
    default:
        return QString();
    }
}

void ExportDeviceManager(const QString& title, const QString& fileName, bool announce,
                         const TDeviceManagerLists& lists) {
    // Comes before the format is looked at, so the message also goes out for an extension that
    // gives an empty file.
    if (announce)
        Announce(title, fileName);
    const TLogFormat format = LogFormatOf(fileName);
    // Handled before Collect, as an empty file needs no device data.
    if (format == lfOther) {
        WriteFile(fileName, QByteArray());
        return;
    }
    const TSections sections = Collect(lists);
    if (format == lfXml) {
        WriteXmlFile(fileName, sections, lists.Instance);
        return;
    }
    TLogTextFile file(fileName);
    // The last branch takes whatever format is left, which is CSV. A format added to TLogFormat
    // would land there unless it gets its own branch.
    if (format == lfTxt)
        WriteText(file, title, sections);
    else if (format == lfHtml)
        WriteHtml(file, title, sections);
    else
        WriteCsv(file, title, sections);
    // Reached only after a writer has returned normally; an exception in one skips it.
    file.Commit();
}

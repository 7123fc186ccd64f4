/*
 * Feeds hand-built byte records to the terminal log, the packet inspector and the popup lists, and
 * compares the texts, colours, links and items that come back. The fixture tests share the
 * program's log and CurrentProject, so each starts with a new project and an empty log. A record
 * is appended, filled and completed before its cells are read or the inspector shows it. The tests
 * without a fixture work on tables, marker maps and definitions they build themselves.
 */
#include "common/kro.h"
#include "ide/terminal/inspectorlink.h"
#include "ide/terminal/kropopup.h"
#include "ide/terminal/terminalcontrol.h"
#include "ide/terminal/terminallogview.h"
#include "logs/logterminal.h"
#include "logs/logterminaltable.h"
#include "logs/packetfields.h"
#include "logs/packetinspector.h"
#include "logs/terminalfields.h"
#include "network/peripheraltexts.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Takes int because a value such as 0xFF in a braced list of char would be a narrowing error where
// char is signed; the cast below keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}

// Records of the program's terminal log, completed as the log view completes them.
class TerminalLog : public ::testing::Test {
protected:
    // The project has to exist before its protocol version is set. The log outlives a single test,
    // so it is emptied here too: the check of the first record's interval depends on it.
    void SetUp() override {
        CreateCurrentProject();
        CurrentProject->Terminal.KROVersionID = 2;
        CurrentProject->Terminal.KROVersion = 0x0300;
        LogTerminal().Clear();
    }
    void TearDown() override {
        LogTerminal().Clear();
        FreeCurrentProject();
    }
    // Returns the index of the new record, by which the tests read it back or show it in the
    // inspector.
    int Add(bool received, const QByteArray& data, TTerminalMode mode, bool numbers = false) {
        int index = -1;
        {
            // The inner block ends the append object's life before Complete() runs on the record,
            // so the index is copied out while the object still exists.
            TLogTerminalAppend a(LogTerminal());
            a->RX_TX = received;
            a->TerminalMode = mode;
            a->UseNumbers = numbers;
            a.SetData(data);
            index = a.Index();
        }
        LogTerminal().Complete(index, CurrentKROProtocol());
        return index;
    }
    const TData& Rec(int i) { return LogTerminal().Record(i); }
};

TEST_F(TerminalLog, CellsOfProtocolAndServiceRecords) {
    // Bytes stand in record order, the low byte of a word first: NADR 0x0005, PNUM 0x06, PCMD
    // 0x03, HWPID 0xFFFF. The response below repeats this header with bit 7 of PCMD set.
    const int first = Add(false, Bytes({0x05, 0x00, 0x06, 0x03, 0xFF, 0xFF}), mKROTest);
    const int response = Add(true, Bytes({0x05, 0x00, 0x06, 0x83, 0xFF, 0xFF, 0x00, 0x40}), mKROTest);
    const int service = Add(false, Bytes({0x02, 0x0D, 0x01}), mKROKSM);
    EXPECT_EQ(TermCellText(Rec(first), 4), "N/A"); // the first record after a clear has no interval
    EXPECT_EQ(TermCellText(Rec(first), 5), "Tx");
    EXPECT_EQ(TermCellText(Rec(first), 1), QString("%1").arg(Rec(first).Line, 6));
    EXPECT_EQ(TermCellText(Rec(first), 10), " Request");
    EXPECT_TRUE(TermCellText(Rec(first), 12).startsWith("0x05  "));
    // A response names the command of its PCMD with bit 7 cleared.
    EXPECT_EQ(TermCellText(Rec(response), 14), "0x83  " + GetPCmdName(0x06, 0x03));
    EXPECT_EQ(TermRowColor(Rec(response)), "#018B1A");
    // A service-mode record has no NADR and takes PNUM and PCMD from bytes 0 and 1.
    EXPECT_TRUE(TermCellText(Rec(service), 12).isEmpty());
    EXPECT_TRUE(TermCellText(Rec(service), 13).startsWith("0x02  "));
    EXPECT_TRUE(TermCellText(Rec(service), 14).startsWith("0x0D  "));
    EXPECT_EQ(TermCellHtml(Rec(response), 11, false, nullptr).contains("#CA0211"), true);

    struct Error {
        TTerminalError Code;
        const char* Text;
    };
    // The texts are the short words of the Error column. ERRNO and ERRKRO_NORESPONSE both give an
    // empty one, so an empty cell alone does not tell that a request was answered.
    for (const Error e :
         {Error{ERRKRO, "UNKNOWN"}, Error{ERRNO, ""}, Error{ERRDLEN, "SPI"}, Error{ERRUDP_LAN, "UDP LAN"},
          Error{ERRKRO_PDATA_LEN, "PDATALEN"}, Error{ERRKRO_HWPROFILE, "HWPID"}, Error{ERRKRO_NORESPONSE, ""},
          Error{ERRKRO_MISSING_CUSTOM_KRO_HANDLER, "CDH"}})
        EXPECT_EQ(TermErrorText(e.Code), e.Text);
}

TEST_F(TerminalLog, ResendAndCopyRestoreTheHeaderOrder) {
    const int request = Add(false, Bytes({0x05, 0x00, 0x06, 0x03, 0x34, 0x12, 0xAA}), mKROTest);
    const int service = Add(false, Bytes({0x02, 0x0D, 0x01, 0x02}), mKROKSM);
    // The escape is the letter B. A terminal record comes back as plain text, without the hex
    // digits and dots of the other modes.
    const int text = Add(false, QByteArray("A\x42"), mTerminal);
    // A reference, not a copy: the change of KROVersionID further down has to be seen through t.
    const TTerminal& t = CurrentProject->Terminal;
    // Records hold words low byte first, the send text high byte first. So 05 00 becomes 00.05.
    // and 34 12 becomes 12.34., while PNUM, PCMD and the data byte AA keep their places.
    EXPECT_EQ(ResendRecordText(Rec(request), t), "00.05.06.03.12.34.AA.");
    // The service record holds neither NADR nor HWPID, so the text gets 00.00. in front and FF.FF.
    // between PCMD and the data 01 02.
    EXPECT_EQ(ResendRecordText(Rec(service), t), "00.00.02.0D.FF.FF.01.02.");
    EXPECT_EQ(ResendRecordText(Rec(text), t), "AB");
    EXPECT_TRUE(ResendRecordText(Rec(Add(false, Bytes({1}), mNo)), t).isEmpty());
    // A protocol without HWPID: the service-mode request has none either (the service-mode send
    // puts it back, see KSMRequestText).
    CurrentProject->Terminal.KROVersionID = 0;
    EXPECT_EQ(ResendRecordText(Rec(service), t), "00.00.02.0D.01.02.");
    EXPECT_EQ(KSMRequestText(ResendRecordText(Rec(service), t), false), "00.00.02.0D.FF.FF.01.02.");
    // With true as the second argument the text already carries its HWPID and must come back
    // unchanged; a second FF.FF. would shift the data.
    EXPECT_EQ(KSMRequestText("00.00.02.0D.FF.FF.01.", true), "00.00.02.0D.FF.FF.01.");
    // The copy below expects 1234 in the HWPID field, so the version that has a HWPID is needed
    // again.
    CurrentProject->Terminal.KROVersionID = 2;

    TTerminalFields fields;
    // Starts from another address, so that 0005 can only have come from the record.
    fields.EditTermNAdr.Text = "0000";
    EXPECT_TRUE(
        CopyRecordToTerminal(Rec(request), fields, CurrentProject->Terminal, CurrentProject->ViewDataTerm));
    EXPECT_EQ(fields.EditTermNAdr.Text, "0005");
    EXPECT_EQ(fields.EditTermHWProfile.Text, "1234");
    EXPECT_EQ(fields.ComboBoxTermSend.Text, "AA.");
    // SPI bytes follow the data field's base.
    CurrentProject->Terminal.EditDataSPI = vDEC;
    EXPECT_TRUE(CopyRecordToTerminal(Rec(Add(false, Bytes({1, 255}), mSPItest)), fields,
                                     CurrentProject->Terminal, CurrentProject->ViewDataTerm));
    // In decimal each byte takes three digits, so 1 is written as 001 and the groups stay equally
    // wide.
    EXPECT_EQ(fields.ComboBoxTermSend.Text, "001.255.");
}

TEST(TerminalLogMarkers, UnitsSeparatorsAndColours) {
    QMap<int32_t, TCfgMarker> markers;
    // The map's key is the unit the marker applies to, counted from 0: key 1 is the byte 0B, and
    // 0A in front of it stays plain. The marker's separator takes the place of the dot after its
    // byte.
    markers[1] = {1, "S:", "#FF0000", "", " "};
    markers[2] = {2, "", "", "#00FF00", "<BR>"};
    // The separator " " is coloured with its byte; "<BR>" is followed by a blank.
    EXPECT_EQ(MarkTermData(2, "0A.0B.0C.0D.", markers),
              "0A.<FONT color=\"#FF0000\" >S:0B </FONT><FONT bgcolor=\"#00FF00\">0C</FONT><BR> 0D.");
    // ASCII units count an entity as one character.
    markers.clear();
    // Unit 1 is the whole entity, five characters of HTML. Counting plain characters would colour
    // the ampersand alone and break the entity apart.
    markers[1] = {1, "", "#123456", "", ""};
    EXPECT_EQ(MarkTermData(1, "a&amp;b", markers), "a<FONT color=\"#123456\" >&amp;</FONT>b");
}

TEST(TerminalLogLayouts, DefaultsPerMode) {
    const auto term = DefaultTermColumns(mTerminal), spi = DefaultTermColumns(mSPItest),
               kro = DefaultTermColumns(mKROTest);
    EXPECT_TRUE(term[6].Visible); // Data ASCII
    EXPECT_FALSE(spi[6].Visible);
    EXPECT_EQ(spi[7].Width, 485);
    EXPECT_EQ(kro[7].Width, 408);
    EXPECT_TRUE(kro[13].Visible);
    EXPECT_EQ(kro[13].Width, 198);
    EXPECT_FALSE(term[13].Visible);
    // Positions count from 1 and columns from 0, so column 0 stands at position 1 and column 13 at
    // 14.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(kro[size_t(i)].Position, i + 1);
}

TEST_F(TerminalLog, ColumnsFollowTheShownRows) {
    // The column model reads its rows from the view's model, not straight from the log, so it
    // follows what the view shows.
    TLogTerminal view(LogTerminal());
    TTerminalLogColumns columns(*view.Model(), LogTerminal());
    EXPECT_EQ(columns.columnCount(), 15);
    EXPECT_EQ(columns.headerData(11, Qt::Horizontal).toString(), "Error");
    Add(false, QByteArray("hello"), mTerminal);
    Add(true, QByteArray("world"), mTerminal);
    // Both records are in the log by now, but the view takes them in only with ViewNewRecords().
    EXPECT_EQ(columns.rowCount(), 0);
    view.ViewNewRecords();
    ASSERT_EQ(columns.rowCount(), 2);
    EXPECT_EQ(columns.index(1, 7).data().toString(), "world");
    EXPECT_EQ(columns.index(1, 5).data().toString(), "Rx");
    // The role gives the record's index in the log, which callers need to get from a shown row to
    // its record.
    EXPECT_EQ(columns.index(1, 0).data(TTerminalLogColumns::RecordRole).toInt(), 1);
    view.Clear();
    EXPECT_EQ(columns.rowCount(), 0);
}

// The inspector of the program's log for one record, with the path of its rows.
class InspectorLink : public TerminalLog {
protected:
    // The rows belong to the one inspector of the program, so a further call can change what an
    // earlier result refers to. Take the paths you need from it first.
    const std::vector<TInspectorRow>& Show(int record) {
        PacketInspector().Show(record);
        return PacketInspector().Rows();
    }
    // Finds the root with this tag, passing over rows whose first cell is empty, and gives -1 if
    // there is none. Callers assert on that before they use the index in a path.
    static int Root(const std::vector<TInspectorRow>& rows, int tag) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Tag == tag && !rows[i].Cells[0].isEmpty())
                return int(i);
        return -1;
    }
};

TEST_F(InspectorLink, FieldsSelectTheirBytesAndBack) {
    const int request = Add(false, Bytes({0x05, 0x00, 0x06, 0x03, 0xFF, 0xFF, 0x11, 0x22}), mKROTest);
    const auto& rows = Show(request);
    // Tag 2 is the protocol block and tag 4 the data block. A path is the root's index followed by
    // the row within it, so {d, 3} is the fourth data byte.
    const int p = Root(rows, 2), d = Root(rows, 4);
    ASSERT_GE(p, 0);
    ASSERT_GE(d, 0);
    // NADR selects the first two data bytes, HWPID bytes 4 and 5, PCMD byte 3.
    EXPECT_EQ(LinkInspectorItem(rows, {p, 0}), (std::vector<TInspectorPath>{{d, 0}, {d, 1}}));
    EXPECT_EQ(LinkInspectorItem(rows, {p, 3}), (std::vector<TInspectorPath>{{d, 4}, {d, 5}}));
    EXPECT_EQ(LinkInspectorItem(rows, {p, 2}), (std::vector<TInspectorPath>{{d, 3}}));
    // The way back also works from a byte that is not the first of its field: byte 1 is the high
    // half of NADR and leads to row 0.
    EXPECT_EQ(LinkInspectorItem(rows, {d, 1}), (std::vector<TInspectorPath>{{p, 0}}));
    EXPECT_EQ(LinkInspectorItem(rows, {d, 3}), (std::vector<TInspectorPath>{{p, 2}}));
    // Roots themselves link nothing.
    EXPECT_TRUE(LinkInspectorItem(rows, {p}).empty());
    // Network-manager records are not linked.
    const auto& sys = Show(Add(false, Bytes({0x05, 0x00, 0x06, 0x03, 0xFF, 0xFF}), mKROSYS));
    EXPECT_TRUE(LinkInspectorItem(sys, {Root(sys, 2), 0}).empty());
}

TEST(InspectorHoverPanel, NodesAndFrcValues) {
    TLogTerminalTable table;
    TNodeData node;
    node.Map = mvBonded;
    node.RowIndex = 1;
    // Three leading characters, 16 squares for nodes 0 to 15, a gap, then 16 dots for nodes 16 to
    // 31. A square stands for a set node and a dot for a clear one.
    const QString row = "   " + QString(16, QChar(0x25A0)) + " " + QString(16, QChar(0x00B7));
    // Columns are counted after the three leading characters, so column 0 is the row's first node
    // and column 16 the gap. Past the gap the node is one less than the column: 17 gives node 16.
    const auto at = [](int col) { return col; };
    EXPECT_FALSE(InspectorHover(node, row, at(16), table, 2).Shown); // the gap
    EXPECT_FALSE(InspectorHover(node, row, at(0), table, 2).Shown);  // node 0
    const TInspectorHover h = InspectorHover(node, row, at(17), table, 2);
    ASSERT_TRUE(h.Shown);
    EXPECT_EQ(h.Node, 16);
    EXPECT_TRUE(h.Caption.contains("Node: 16"));
    EXPECT_TRUE(h.Text.endsWith("Bonded:</B><IND x=\"90\">No"));

    // Node 200 of a 2-bit FRC row without the second plane lies in the other packet.
    int frc = -1, extra = -1;
    {
        TLogTerminalAppend a(table);
        a->RX_TX = true;
        a.SetData(Bytes({0, 0, 0x0D, 0x80, 0xFF, 0xFF, 0, 0, 0}));
        frc = a.Index();
    }
    {
        TLogTerminalAppend a(table);
        a->RX_TX = true;
        // Differs from the record above only in PCMD, 0x81 instead of 0x80. That alone decides
        // which of the two packets the panel refers to.
        a.SetData(Bytes({0, 0, 0x0D, 0x81, 0xFF, 0xFF, 0, 0, 0}));
        extra = a.Index();
    }
    TNodeData f;
    f.Map = mvFRC2bit;
    f.FRC = vFRC2bit;
    f.RowIndex = 7; // nodes 192 to 223
    const QString frcRow = "   " + QString(33, QChar(0x25A0));
    f.DataIndex = frc;
    // Row 7 starts at node 192 and column 8 lies before the gap, which makes node 200.
    EXPECT_TRUE(InspectorHover(f, frcRow, at(8), table, 2)
                    .Text.endsWith("Data is included in the FRC extra result packet."));
    f.DataIndex = extra;
    EXPECT_TRUE(InspectorHover(f, frcRow, at(8), table, 2)
                    .Text.endsWith("Data is included in the corresponding FRC packet."));

    // A node that did not respond reads "No" in the red panel, whatever the size of its value.
    const QString silentRow = "   " + QString(33, QChar(0x00B7));
    for (const TFRC kind : {vFRC1Byte, vFRC2Byte}) {
        SCOPED_TRACE(int(kind));
        TNodeData v;
        // Map and FRC both describe the value's size and have to be set as a pair.
        v.Map = kind == vFRC1Byte ? mvFRC1Byte : mvFRC2Byte;
        v.FRC = kind;
        v.RowIndex = 1;
        v.DataIndex = frc;
        const TInspectorHover silent = InspectorHover(v, silentRow, at(3), table, 2);
        ASSERT_TRUE(silent.Shown);
        EXPECT_TRUE(silent.Text.endsWith("Response:</B><IND x=\"90\">No"));
        EXPECT_TRUE(silent.Text.startsWith("<HR COLOR=\"#B43D2C\">"));
        EXPECT_EQ(silent.Color1, 10658534u);
        EXPECT_EQ(silent.Color2, 5395151u);
    }
}

// A standard sensor's FRC values read as the sensor's quantity too, from the protocol that has it.
TEST(InspectorHoverPanel, SensorFrcValuesShowTheirQuantity) {
    TLogTerminalTable table;
    int record = -1;
    {
        // Read as one-byte values node 1 has 2; as two-byte values node 1 has 0x0102.
        TLogTerminalAppend a(table);
        a->RX_TX = true;
        // The node values start at byte 9. One-byte values put node 1 at byte 10, which is 2;
        // two-byte values put it at bytes 11 and 12, low byte first.
        a.SetData(Bytes({0, 0, 0x0D, 0x80, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0x02, 0x01}));
        record = a.Index();
    }
    const QString row = "   " + QString(33, QChar(0x25A0));
    const int node1 = 1;
    struct Case {
        TFRC Kind;
        uint8_t Cmd, PNum, Version;
        int Height;
        bool Quantity;
    };
    // In each group the first case shows the quantity and the others change one thing about it:
    // the protocol version, the peripheral or the FRC command. The quantity adds 26 to the height,
    // 70 to 96 and 96 to 122.
    const Case cases[] = {
        {vFRC1Byte, 0x90, 0x5E, 2, 96, true},  {vFRC1Byte, 0x90, 0x5E, 1, 70, false},
        {vFRC1Byte, 0x90, 0x20, 2, 70, false}, {vFRC1Byte, 0x91, 0x5E, 2, 70, false},
        {vFRC2Byte, 0xE0, 0x5E, 2, 122, true}, {vFRC2Byte, 0xE0, 0x5E, 1, 96, false},
        {vFRC2Byte, 0xC0, 0x5E, 2, 96, false},
    };
    for (const Case& c : cases) {
        TNodeData n;
        n.Map = c.Kind == vFRC1Byte ? mvFRC1Byte : mvFRC2Byte;
        n.FRC = c.Kind;
        n.FRCCmd = c.Cmd;
        n.PNum = c.PNum;
        n.PerIndex = 1;
        n.RowIndex = 1;
        n.DataIndex = record;
        const TInspectorHover h = InspectorHover(n, row, node1, table, c.Version);
        ASSERT_TRUE(h.Shown) << int(c.Cmd);
        EXPECT_EQ(h.Height, c.Height) << int(c.Cmd) << " " << int(c.Version);
        const QString name = "<IND x=\"10\">" + GetQuantityName(0x5E, 1) + ":</B>";
        // Compares for equality, so a quantity shown where none is due fails as well as a missing
        // one.
        EXPECT_EQ(h.Text.contains(name), c.Quantity) << int(c.Cmd) << " " << int(c.Version);
        // The one-byte value 2 of a sensor marks the panel.
        EXPECT_EQ(h.Color2 == 10658534, c.Quantity && c.Kind == vFRC1Byte) << int(c.Cmd);
    }
}

TEST(KROPopups, ListsByVersionAndPeripheral) {
    TKRO kro;
    // PerType joins a peripheral to its commands: OS has 3, and its commands are those in PCmd[3].
    const auto index = [](int32_t value, const char* name, int32_t perType = 0) {
        TPValIndex i;
        i.Value = value;
        i.Name = QString::fromLatin1(name);
        i.PerType = perType;
        return i;
    };
    const auto command = [](int32_t value, const char* name) {
        TPVal c;
        c.Value = value;
        c.Name = QString::fromLatin1(name);
        return c;
    };
    kro.DefinedPeripheral.NAdr = {index(0, "Coordinator"), index(0xFC, "Local")};
    kro.DefinedPeripheral.PNum = {
        {2, index(2, "OS", 3)}, {0x5E, index(0x5E, "Sensor", 5)}, {0xFF, index(0xFF, "Info", 255)}};
    kro.DefinedPeripheral.PCmd[3] = QMap<int32_t, TPVal>{{1, command(1, "Read")}, {4, command(4, "Batch")}};
    kro.DefinedPeripheral.PCmd[255] = QMap<int32_t, TPVal>{
        {0, command(0, "Info 0")}, {14, command(14, "Info 14")}, {0x3F, command(0x3F, "Enumerate")}};
    kro.DefinedPeripheralORVAAType = {0x5E};
    kro.DefinedHWProfile = {{0xFFFF, "Any"}};
    kro.DefinedManufaktur = {{0x11, TManufakture{0x11, "Maker", {{3, "Box"}}}}};

    // Headers are written as their kind in brackets, so one comparison covers the grouping, the
    // order and the names.
    const auto names = [](const QList<TKROPopupItem>& items) {
        QStringList out;
        for (const TKROPopupItem& i : items)
            out << (i.Type == TKROPopupItem::Header ? QString("[%1]").arg(i.Kind) : i.Name);
        return out;
    };
    // At 0x0220 Sensor is listed with OS under header 2. At 0x0300 its entry in
    // DefinedPeripheralORVAAType moves it under header 11, behind Info.
    EXPECT_EQ(names(KROPopupItems(kro, 1, 0x0220, -1, -1)), (QStringList{"[2]", "OS", "Sensor", "[0]", "Info"}));
    EXPECT_EQ(names(KROPopupItems(kro, 1, 0x0300, -1, -1)),
              (QStringList{"[2]", "OS", "[0]", "Info", "[11]", "Sensor"}));
    // The peripheral-information peripheral offers its first block and its enumeration only.
    EXPECT_EQ(names(KROPopupItems(kro, 2, 0x0300, 0xFF, 5)), (QStringList{"[3]", "Info 0", "Enumerate"}));
    EXPECT_EQ(names(KROPopupItems(kro, 3, 0x0220, -1, -1)), (QStringList{"[4]", "Any"}));
    EXPECT_EQ(names(KROPopupItems(kro, 3, 0x0300, -1, -1)), (QStringList{"[4]", "Any", "[10]", "Maker"}));
    // Only the last argument differs from the next check: with 0 the command Batch is left out,
    // with 5 it is offered.
    EXPECT_EQ(names(KROPopupItems(kro, 2, 0x0300, 2, 0)), (QStringList{"[3]", "Read"}));
    EXPECT_EQ(names(KROPopupItems(kro, 2, 0x0300, 2, 5)), (QStringList{"[3]", "Read", "Batch"}));
    // Sensor has PerType 5, for which PCmd holds no commands, so there is nothing to pop up.
    EXPECT_FALSE(PCmdPopupAvailable(kro, 0x5E));
    // For 0x11 the product number is shifted by 12 bits, 3 giving 0x3000; for 0x12 below by 10
    // bits, giving 0x0C00. The manufacturer fills the low bits.
    EXPECT_EQ(ProductHWPID(0x11, 3), 0x3011);
    EXPECT_EQ(ProductHWPID(0x12, 3), 0x0C12);
    EXPECT_TRUE(PopupHeaderText(0).isEmpty());
}

} // namespace

#include "logs/logfile.h"
#include "logs/logterminaltable.h"
#include "logs/packetinspector.h"
#include "logs/packetinspectorsaver.h"
#include "logsaverfixture.h"

#include "state/setupide.h"
#include "testpaths.h"

#include <initializer_list>

namespace {

// Records of a terminal log under protocol 3.00 with the fixture definitions of
// tests/data/logs/inspector, in UTC at a fixed time, shown by an inspector of their own.
class PacketInspectorTest : public LogSaversTest {
public:
    void SetUp() override {
        LogSaversTest::SetUp();
        FOldTerminal = CurrentProject->Terminal;
        FOldKRO = SetupIDE.KRO;
        FOldSeparator = SetupIDE.ClipBoardSeparator;
        TInspector& view = CurrentProject->Terminal.Inspector;
        view = TInspector{true, true, true, true, true, 0};
        SetVersion(2, 0x0300);
        SetupIDE.KRO.Version = TKRO::KnownVersions();
        LoadKRODefinition(SetupIDE.KRO, TestDataPath(QStringLiteral("logs/inspector")), 2);
        ASSERT_TRUE(SetupIDE.KRO.Loaded);
        ASSERT_TRUE(Messages.Messages.empty());
    }
    void TearDown() override {
        SetupIDE.KRO = FOldKRO;
        SetupIDE.ClipBoardSeparator = FOldSeparator;
        CurrentProject->Terminal = FOldTerminal;
        LogSaversTest::TearDown();
    }
    static void SetVersion(uint8_t id, uint16_t version) {
        CurrentProject->Terminal.KROVersionID = id;
        CurrentProject->Terminal.KROVersion = version;
    }

    // Appends a packet (received or sent) and completes it as the log view does.
    int Add(bool received, std::initializer_list<int> bytes, TTerminalMode mode = mKROTest) {
        QByteArray data;
        for (int b : bytes)
            data += char(b);
        return AddBytes(received, data, mode);
    }
    int AddBytes(bool received, const QByteArray& data, TTerminalMode mode = mKROTest) {
        Clock.AdvanceMs(125);
        int index = -1;
        {
            TLogTerminalAppend record(Table);
            record->RX_TX = received;
            record->TerminalMode = mode;
            record.SetData(data);
            index = record.Index();
        }
        Table.Complete(index, CurrentKROProtocol());
        return index;
    }
    // A packet of the given header followed by count bytes of fill.
    static QByteArray Packet(std::initializer_list<int> head, int total, int fill = 0) {
        QByteArray data;
        for (int b : head)
            data += char(b);
        while (data.size() < total)
            data += char(fill);
        return data;
    }

    // A selective standard sensor FRC to nodes 3 and 4 for their relative humidity, with sensor index
    // 1 and the sleep option.
    static QByteArray SensorRequest() {
        QByteArray request = Packet({0x00, 0x00, 0x0D, 0x02, 0xFF, 0xFF, 0x90, 0x18}, 43);
        request[6 + 31] = 0x5E;
        request[6 + 32] = 0x05;
        request[6 + 33] = 0x01;
        request[6 + 34] = 0x01;
        request[6 + 35] = 0x10;
        return request;
    }
    // A 2-bit FRC request and its send response: nodes 1, 2 and 200 answer bit 0, node 1 bit 1.
    void LogTwoBitSend() {
        QByteArray send = Packet({0x00, 0x00, 0x0D, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x10}, 64);
        send[9 + 0] = 0x06;
        send[9 + 25] = 0x01;
        send[9 + 32] = 0x02;
        Add(false, {0x00, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0x02});
        AddBytes(true, send);
    }

    const TInspectorRow& Root(int tag) const {
        for (const TInspectorRow& r : Inspector.Rows())
            if (r.Tag == tag)
                return r;
        static const TInspectorRow none;
        return none;
    }
    const TInspectorRow* Child(const TInspectorRow& parent, const QString& caption) const {
        for (const TInspectorRow& r : parent.Children)
            if (r.Cells[0] == caption)
                return &r;
        return nullptr;
    }

    // Compares a text with tests/data/logs/inspector/<name> (ORVA_UPDATE_GOLDEN=1 rewrites it).
    static void ExpectGoldenText(const QString& name, const QByteArray& actual) {
        const QString path = TestDataPath(QStringLiteral("logs/inspector/") + name);
        if (qEnvironmentVariableIsSet("ORVA_UPDATE_GOLDEN")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(actual);
        }
        EXPECT_EQ(ReadFileBytes(path), actual) << name.toStdString();
    }

    TLogTerminalTable Table;
    TPacketInspector Inspector{Table};

private:
    TTerminal FOldTerminal;
    TKRO FOldKRO;
    uint8_t FOldSeparator = 32;
};

} // namespace

// Each fixture is a short exchange as the log stores it; the last record is inspected and the
// whole tree compared with its golden text.
TEST_F(PacketInspectorTest, DecodedPacketsMatchTheirGoldenTrees) {
    struct Case {
        const char* golden;
        std::function<void(PacketInspectorTest&)> log;
    };
    const Case cases[] = {
        // Coordinator: bonded nodes 1, 2 and 5.
        {"bonded.txt",
         [](PacketInspectorTest& t) {
             t.Add(false, {0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF});
             t.AddBytes(true, Packet({0x00, 0x00, 0x00, 0x82, 0xFF, 0xFF, 0x00, 0x00, 0x26}, 40));
         }},
        // Temperature FRC: no answer from node 1, 0 °C, 25 °C, -10 °C and an error reading.
        {"temperature.txt",
         [](PacketInspectorTest& t) {
             t.Add(false, {0x00, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0x80});
             t.Add(true, {0x00, 0x00, 0x0D, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x00, 0x7F, 0x19, 0xF6,
                          0x80, 0x00});
         }},
        // Selective temperature FRC for nodes 7 and 9: the request with its node bitmap ...
        {"selective_request.txt",
         [](PacketInspectorTest& t) {
             t.AddBytes(false, Packet({0x00, 0x00, 0x0D, 0x02, 0xFF, 0xFF, 0x80, 0x80, 0x02}, 37));
         }},
        // ... and its result, whose data bytes 1 and 2 belong to nodes 7 and 9.
        {"selective.txt",
         [](PacketInspectorTest& t) {
             t.AddBytes(false, Packet({0x00, 0x00, 0x0D, 0x02, 0xFF, 0xFF, 0x80, 0x80, 0x02}, 37));
             t.Add(true,
                   {0x00, 0x00, 0x0D, 0x82, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x1E, 0x81, 0x00, 0x00});
         }},
        // 2-bit FRC: nodes 1, 2 and 200 answer bit 0, nodes 1 and 200 bit 1; node 200's bit 1 comes
        // with the extra result.
        {"frc2bit_send.txt", [](PacketInspectorTest& t) { t.LogTwoBitSend(); }},
        {"frc2bit_extra.txt",
         [](PacketInspectorTest& t) {
             t.LogTwoBitSend();
             t.Add(false, {0x00, 0x00, 0x0D, 0x01, 0xFF, 0xFF});
             t.Add(true, {0x00, 0x00, 0x0D, 0x81, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00});
         }},
        // A node reports the error of another peripheral (code 4 of peripheral 6).
        {"nested_error.txt",
         [](PacketInspectorTest& t) {
             t.Add(true, {0x01, 0x00, 0x01, 0x8E, 0xFF, 0xFF, 0x00, 0x00, 0x0A, 0x00, 0xFE, 0x11, 0x22, 0x33,
                          0x04, 0x06, 0x3C, 0x26});
         }},
        // Standard sensor FRC, selective: nodes 3 and 4 asked for their relative humidity (1 byte).
        {"sensor_request.txt", [](PacketInspectorTest& t) { t.AddBytes(false, SensorRequest()); }},
        {"sensor_selective.txt",
         [](PacketInspectorTest& t) {
             t.AddBytes(false, SensorRequest());
             t.Add(true, {0x00, 0x00, 0x0D, 0x82, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x68, 0x02, 0x00});
         }},
        // Standard sensor FRC of two-byte temperatures: node 1 reads 25 °C, node 2 gives no answer, node 3
        // reports a sensor error.
        {"sensor_2byte.txt",
         [](PacketInspectorTest& t) {
             t.Add(false, {0x00, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0xE0, 0x5E, 0x01, 0x00});
             t.Add(true, {0x00, 0x00, 0x0D, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x03, 0x00, 0x00, 0x94, 0x81, 0x00,
                          0x00, 0x02, 0x00});
         }},
        // An FRC that failed: its status 0xFE ends the decoding.
        {"frc_failed.txt",
         [](PacketInspectorTest& t) {
             t.Add(false, {0x00, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0x80});
             t.Add(true, {0x00, 0x00, 0x0D, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0xFE, 0x00, 0x19, 0x19, 0x19});
         }},
    };
    for (const Case& c : cases) {
        Table.Clear();
        c.log(*this);
        // A fresh inspector: column widths only ever grow within one.
        TPacketInspector inspector(Table);
        inspector.Show(Table.Count() - 1);
        ExpectGoldenText(QString::fromLatin1(c.golden), inspector.Dump().toUtf8());
    }
}

TEST_F(PacketInspectorTest, FollowsTheLastSentOrReceivedRecord) {
    Add(true, {'a'}, mTerminal);
    Add(true, {'b'}, mTerminal);
    TInspector& view = CurrentProject->Terminal.Inspector;
    view.LastData = 2;
    Inspector.Show(1);
    EXPECT_EQ(Inspector.ShownIndex(), -1);
    EXPECT_TRUE(Inspector.Rows().empty());
    EXPECT_EQ(Inspector.StateImage(), -1);
    EXPECT_EQ(Inspector.LastChecks(), (std::array<bool, 3>{false, true, false}));

    view.LastData = 3; // "Any" and "Tx " together: no stepping back
    Inspector.Show(1);
    EXPECT_EQ(Inspector.ShownIndex(), 1);
    EXPECT_EQ(Inspector.StateImage(), 0);

    Add(false, {'c'}, mSPItest);
    Add(true, {'d'}, mTerminal);
    view.LastData = 2;
    Inspector.Show(3);
    EXPECT_EQ(Inspector.ShownIndex(), 2);
    EXPECT_EQ(Inspector.StateImage(), 1);
    view.LastData = 4;
    Inspector.Show(2);
    EXPECT_EQ(Inspector.ShownIndex(), 1);

    // An index the log does not hold empties the inspector.
    view.LastData = 0;
    Inspector.Show(4);
    EXPECT_EQ(Inspector.ShownIndex(), -1);
}

TEST_F(PacketInspectorTest, TerminalRecordShowsHeaderAndData) {
    Add(true, {'<', 'A', ' ', 0x01}, mTerminal);
    Inspector.Show(0);
    ASSERT_EQ(Inspector.Rows().size(), 2u);
    EXPECT_EQ(Inspector.Rows()[0].Cells[0],
              "<html><FONT color=\"#293955\"><B>Mode:</B> Terminal, <B>Line:</B> 1, </FONT><FONT "
              "color=\"#018B1A\"><B>Rx</B></FONT>");
    const TInspectorRow& data = Root(4);
    ASSERT_EQ(data.Children.size(), 4u);
    EXPECT_EQ(data.Children[0].Text(), "[0] \t<html><FONT color=\"#018B1A\"><B>0x3C</B></FONT>\t<html><FONT "
                                       "color=\"#018B1A\"><B>&lt;</B></FONT>\t060\t00111100");
    EXPECT_EQ(data.Children[2].Cells[3], "<html><FONT color=\"#018B1A\"><B>&nbsp;</B></FONT>");
    EXPECT_EQ(data.Children[3].Cells[3], "<html><FONT color=\"#018B1A\"><B>.</B></FONT>");
}

TEST_F(PacketInspectorTest, RequestFieldsAndLabels) {
    Add(false, {0x01, 0x00, 0x06, 0x03, 0xFF, 0xFF, 0x12});
    Inspector.Show(0);
    const TInspectorRow& protocol = Root(2);
    const TInspectorRow* nadr = Child(protocol, "NADR:");
    ASSERT_TRUE(nadr);
    EXPECT_EQ(nadr->Cells[2], "<html><FONT color=\"#02468A\"><B>0x0001</B></FONT>");
    EXPECT_EQ(nadr->Cells[5], "<html><FONT color=\"#02468A\"><B>00001</B></FONT>");
    EXPECT_EQ(nadr->Cells[7], "<html>( Node )");
    EXPECT_EQ(nadr->Tag, 3);
    EXPECT_EQ(Child(protocol, "PNUM:")->Cells[7], "<html>( LEDR )");
    EXPECT_EQ(Child(protocol, "PCMD:")->Cells[7], "<html>( Pulse )");
    const TInspectorRow* hwpid = Child(protocol, "HWPID:");
    ASSERT_TRUE(hwpid);
    EXPECT_EQ(hwpid->Cells[2], "<html><FONT color=\"#02468A\"><B>0xFFFF</B></FONT>");
    EXPECT_EQ(hwpid->Cells[5], "<html><FONT color=\"#02468A\"><B>65535</B></FONT>");
    EXPECT_EQ(hwpid->Cells[7], "<html>( Do not check )");
    const TInspectorRow* pdata = Child(protocol, "PDATA[1]");
    ASSERT_TRUE(pdata);
    ASSERT_EQ(pdata->Children.size(), 1u);
    EXPECT_EQ(pdata->Children[0].Cells[2], "<html><FONT color=\"#02468A\"><B>0x12</B></FONT>");
    const char* const labels[] = {"<html>( NADR Lo)",  "<html>( NADR Hi)",  "<html>( PNUM )",
                                  "<html>( PCMD )",    "<html>( HWPID Lo)", "<html>( HWPID Hi)",
                                  "<html>( PDATA[0] )"};
    const TInspectorRow& data = Root(4);
    ASSERT_EQ(data.Children.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(data.Children[i].Cells[8], labels[i]) << i;

    // A service-mode request of the oldest protocol has its data where the header labels of that
    // protocol stand: from position 2 on the data labels take their place.
    SetVersion(0, 0x0100);
    Add(false, {0x06, 0x03, 0x12, 0x34}, mKROKSM);
    Inspector.Show(1);
    const char* const serviceLabels[] = {"<html>( NADR Lo)", "<html>( NADR Hi)", "<html>( PDATA[2] )",
                                         "<html>( PDATA[3] )"};
    const TInspectorRow& serviceData = Root(4);
    ASSERT_EQ(serviceData.Children.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(serviceData.Children[i].Cells[8], serviceLabels[i]) << i;
}

// Rows the command's definition does not name are shown but not interpreted.
TEST_F(PacketInspectorTest, OnlyNamedDataRowsAreInterpreted) {
    (*SetupIDE.KRO.DefinedPeripheral.PCmd[14])[0].Response = QStringList{"Status", "Data"};
    Add(false, {0x00, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0x80});
    Add(true, {0x00, 0x00, 0x0D, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x19, 0xF6});
    Inspector.Show(1);
    const TInspectorRow* pdata = Child(Root(2), "PDATA[4]");
    ASSERT_TRUE(pdata);
    ASSERT_EQ(pdata->Children.size(), 4u);
    EXPECT_EQ(pdata->Children[0].Cells[7], "<html>( Status )");
    EXPECT_EQ(pdata->Children[0].Cells[9], "<html><B>FRC successful");
    for (int i = 2; i < 4; ++i) {
        const TInspectorRow& node = pdata->Children[i];
        EXPECT_EQ(node.CellColors[2], 0xB8EBD8) << i; // still an FRC data row
        EXPECT_TRUE(node.Cells[7].isEmpty()) << i;
        EXPECT_TRUE(node.Cells[9].isEmpty()) << i;
    }
}

TEST_F(PacketInspectorTest, ResponseErrorCodesByProtocolVersion) {
    struct Case {
        uint8_t id;
        uint16_t version;
        uint8_t code;
        const char* hex;
        const char* name;
    };
    const Case cases[] = {
        // Under 3.x the code is masked to its low six bits: 0x45 is code 5 of the definition.
        {2, 0x0300, 0x45, "<html><FONT color=\"#CA0211\"><B>0x45</B></FONT>",
         "<html><FONT color=\"#CA0211\">( Wrong data length )</FONT>"},
        // Under 2.x the whole byte is the code.
        {1, 0x0200, 0x45, "<html><FONT color=\"#CA0211\"><B>0x45</B></FONT>",
         "<html><FONT color=\"#CA0211\">(  Unknown error code )</FONT>"},
        {2, 0x0300, 0x09, "<html><FONT color=\"#018B1A\"><B>0x09</B></FONT>",
         "<html>( SPI data consumed by Custom KRO Handler )"},
        {2, 0x0300, 0x00, "<html><FONT color=\"#018B1A\"><B>0x00</B></FONT>", "<html>( Error no )"},
        // The flag bits of 3.x leave code 9 what it is.
        {2, 0x0300, 0x49, "<html><FONT color=\"#018B1A\"><B>0x49</B></FONT>",
         "<html>( SPI data consumed by Custom KRO Handler )"},
    };
    for (const Case& c : cases) {
        SetVersion(c.id, c.version);
        Table.Clear();
        Add(true, {0x00, 0x00, 0x06, 0x83, 0xFF, 0xFF, c.code, 0x00});
        Inspector.Show(0);
        const TInspectorRow* error = Child(Root(2), "ErrN:");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Cells[2], c.hex) << int(c.code);
        EXPECT_EQ(error->Cells[7], c.name) << int(c.code);
    }
}

TEST_F(PacketInspectorTest, ConfirmationHasNoPData) {
    Add(true, {0x01, 0x00, 0x06, 0x03, 0xFF, 0xFF, 0xFF, 0x43, 0x01, 0x05, 0x01});
    Inspector.Show(0);
    EXPECT_EQ(Table.Record(0).KROPacket, kroConfirm);
    const TInspectorRow& protocol = Root(2);
    for (const TInspectorRow& r : protocol.Children)
        EXPECT_FALSE(r.Cells[0].startsWith("PDATA[")) << r.Cells[0].toStdString();
    EXPECT_EQ(Child(protocol, "ErrN:")->Cells[7], "<html>( Confirmation )");
    EXPECT_EQ(Child(protocol, "Timeslot:")->Cells[5], "<html><FONT color=\"#997a00\"><B>005</B></FONT>");
    const char* const labels[] = {"<html>( ErrN )", "<html>( KRO value )", "<html>( Hops )",
                                  "<html>( Timeslot )", "<html>( Hops Response )"};
    const TInspectorRow& data = Root(4);
    for (int i = 6; i <= 10; ++i)
        EXPECT_EQ(data.Children[i].Cells[8], labels[i - 6]);
}

// A packet shorter than its fields never reads past its bytes: the fields it lacks stay empty.
TEST_F(PacketInspectorTest, ShortPacketsRenderWhatTheyHave) {
    Add(false, {0x01, 0x00, 0x06, 0x03, 0xFF});
    Inspector.Show(0);
    const TInspectorRow& protocol = Root(2);
    const TInspectorRow* pdata = Child(protocol, "PDATA[0]");
    ASSERT_TRUE(pdata);
    EXPECT_TRUE(pdata->Children.empty());
    EXPECT_TRUE(Child(protocol, "HWPID:")->Cells[2].isEmpty());
    EXPECT_FALSE(Child(protocol, "PCMD:")->Cells[2].isEmpty());
    EXPECT_EQ(Root(4).Children.size(), 5u);

    // A response too short for its error code keeps the ErrN and KRO value rows empty.
    Add(true, {0x00, 0x00, 0x06, 0x83, 0xFF, 0xFF, 0x05});
    Inspector.Show(1);
    EXPECT_TRUE(Child(Root(2), "ErrN:")->Cells[2].isEmpty());
    EXPECT_TRUE(Child(Root(2), "KRO value:")->Cells[2].isEmpty());

    // Every length of FRC, coordinator, nested-error and standard packets, in every mode and with
    // short records before them, gives a tree whose data block lists exactly the packet's bytes.
    const QByteArray heads[] = {
        Packet({0x00, 0x00, 0x0D, 0x81, 0xFF, 0xFF, 0x00, 0x00}, 72, 0xFF),
        Packet({0x00, 0x00, 0x0D, 0x82, 0xFF, 0xFF, 0x00, 0x00, 0x00}, 72, 0xE0),
        Packet({0x00, 0x00, 0x00, 0x81, 0xFF, 0xFF, 0x00, 0x00}, 72, 0xAA),
        Packet({0x01, 0x00, 0x01, 0x8E, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFE}, 72, 0x80),
        Packet({0x00, 0x00, 0x5E, 0x81, 0xFF, 0xFF, 0x00, 0x00, 0x01}, 72, 0x01),
        Packet({0x00, 0x00, 0x5E, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 72, 0x01),
    };
    for (TTerminalMode mode : {mKROTest, mKROKSM, mKROSYS, mSPItest}) {
        for (const QByteArray& head : heads) {
            Table.Clear();
            for (int length = 0; length <= 72; ++length) {
                Add(false, {0x00, 0x00, 0x0D, 0x02, 0xE0}, mode);
                const int index = AddBytes(length % 2 == 0, head.left(length), mode);
                Inspector.Show(index);
                ASSERT_EQ(Root(4).Children.size(), size_t(length)) << int(mode) << " " << length;
            }
        }
    }
}

TEST_F(PacketInspectorTest, KeepsTheSelectedRowAcrossRecords) {
    Add(false, {0x01, 0x00, 0x06, 0x03, 0xFF, 0xFF, 0x12});
    Add(true, {0x01, 0x00, 0x06, 0x83, 0xFF, 0xFF, 0x00, 0x00});
    Inspector.Show(0);
    const int data = int(Inspector.Rows().size()) - 1;
    Inspector.SetSelection({data, 2});
    Inspector.Show(1);
    EXPECT_EQ(Inspector.Selection(), (std::vector<int>{data, 2}));
    // A place the new tree lacks selects as deep as it reaches; -1 forgets the selection.
    Inspector.SetSelection({data, 7});
    Inspector.Show(0);
    EXPECT_EQ(Inspector.Selection(), (std::vector<int>{data}));
    Inspector.Show(-1);
    Inspector.Show(1);
    EXPECT_TRUE(Inspector.Selection().empty());
}

// A standard sensor response names each quantity and reads its value bytes, low byte first.
TEST_F(PacketInspectorTest, StandardSensorQuantities) {
    Add(false, {0x00, 0x00, 0x5E, 0x01, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00});
    Add(true, {0x00, 0x00, 0x5E, 0x81, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x90, 0x01, 0x05, 0x64});
    Inspector.Show(0);
    const TInspectorRow* grid = nullptr;
    for (const TInspectorRow& r : Root(5).Children)
        if (r.Bold)
            grid = &r;
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->Cells[0], "<html><FONT color=\"#000000\">Selected: <B>[2]</B> &lt;0,1&gt;</FONT>");

    Inspector.Show(1);
    const TInspectorRow* pdata = Child(Root(2), "PDATA[5]");
    ASSERT_TRUE(pdata);
    ASSERT_EQ(pdata->Children.size(), 5u);
    EXPECT_EQ(pdata->Children[0].Cells[9],
              "<html><B><FONT color=\"#018B1A\">Sensor[0]</FONT> Temperature</B>");
    EXPECT_EQ(pdata->Children[2].Cells[9], "<html><B><FONT color=\"#018B1A\">Sensor[0]</FONT> 25.00 °C</B>");
    EXPECT_EQ(pdata->Children[3].Cells[9],
              "<html><B><FONT color=\"#018B1A\">Sensor[1]</FONT> Relative humidity</B>");
    EXPECT_EQ(pdata->Children[4].Cells[9], "<html><B><FONT color=\"#018B1A\">Sensor[1]</FONT> 50.0 %</B>");

    // A response whose command names a bitmap shows it as a grid of 32 indexes.
    Add(true, {0x00, 0x00, 0x4B, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x00, 0x80});
    Inspector.Show(2);
    const TInspectorRow& bitmap = Root(5);
    ASSERT_GE(bitmap.Children.size(), 5u);
    EXPECT_EQ(bitmap.Children[0].Cells[0],
              "<html><FONT color=\"#000000\">Previous states: <B>[3]</B> 0, 2, 31</FONT>");
    EXPECT_EQ(bitmap.Children[1].Cells[0], QString(20, QChar(0x2500)));
    EXPECT_EQ(bitmap.Children[2].Cells[0], "   01234567 89ABCDEF");
    EXPECT_EQ(bitmap.Children[3].Cells[0], QString::fromUtf8("0  ■·■····· ········"));
    EXPECT_EQ(bitmap.Children[4].Cells[0], QString::fromUtf8("1  ········ ·······■"));
    ASSERT_TRUE(bitmap.Children[3].Node);
    EXPECT_EQ(bitmap.Children[3].Node->Map, mvORVAAStdResp);
    EXPECT_EQ(bitmap.Children[3].Node->IndexName, "Output");
    EXPECT_EQ(bitmap.Children[3].Node->RowIndex, 1);
}

TEST_F(PacketInspectorTest, SavedInEachFormat) {
    SetupIDE.ClipBoardSeparator = 9;
    const QString title = QStringLiteral("Log: Packet Inspector");
    // Terminal (two groups), a request (four) and a bonded-nodes response (six groups).
    Add(true, {'o', 'k'}, mTerminal);
    Add(false, {0x00, 0x00, 0x00, 0x02, 0xFF, 0xFF});
    AddBytes(true, Packet({0x00, 0x00, 0x00, 0x82, 0xFF, 0xFF, 0x00, 0x00, 0x26}, 12));
    const struct {
        int record;
        const char* name;
    } saves[] = {{0, "terminal.html"}, {1, "request.html"}, {2, "bonded.html"},
                 {2, "bonded.txt"},    {2, "bonded.csv"},   {2, "bonded.xml"}};
    for (const auto& s : saves) {
        Inspector.Show(s.record);
        const QString path = Path(QString::fromLatin1(s.name));
        SavePacketInspectorLog(title, path, Inspector);
        ExpectGoldenText(QStringLiteral("saved_") + s.name, ReadFileBytes(path));
    }
    // Another separator replaces the tabs of the text form; 0 removes them.
    SetupIDE.ClipBoardSeparator = 0;
    SavePacketInspectorLog(title, Path("none.txt"), Inspector);
    EXPECT_TRUE(ReadFileBytes(Path("none.txt")).contains("Date:01.12.2026"));
    SetupIDE.ClipBoardSeparator = ',';
    SavePacketInspectorLog(title, Path("comma.txt"), Inspector);
    EXPECT_TRUE(ReadFileBytes(Path("comma.txt")).contains("Date:,01.12.2026"));

    // An unknown extension gives an empty file, announced like any other.
    SavePacketInspectorLog(title, Path("log.TXT"), Inspector);
    EXPECT_TRUE(QFile::exists(Path("log.TXT")));
    EXPECT_TRUE(ReadFileBytes(Path("log.TXT")).isEmpty());
    EXPECT_THROW(SavePacketInspectorLog(title, Path("missing/log.txt"), Inspector), ELogSaveError);
}

// A two-byte FRC value split between the send response and the extra result is read whole.
TEST_F(PacketInspectorTest, TwoByteValueAcrossTheExtraResult) {
    Add(false, {0x00, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0xE0, 0x5E, 0x01, 0x00});
    QByteArray send = Packet({0x00, 0x00, 0x0D, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x00}, 64);
    send[8 + 55] = char(0x94);
    AddBytes(true, send);
    Add(false, {0x00, 0x00, 0x0D, 0x01, 0xFF, 0xFF});
    Add(true, {0x00, 0x00, 0x0D, 0x81, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x00});
    Inspector.Show(3);
    const TInspectorRow* pdata = Child(Root(2), "PDATA[9]");
    ASSERT_TRUE(pdata);
    EXPECT_EQ(pdata->Children[0].Cells[9].toStdString(),
              "<html><B><FONT color=\"#018B1A\">Node[27]</FONT> <ind width=70 pos=abs><B>25.00 °C</B>");
    EXPECT_EQ(pdata->Children[1].Cells[9], "<html><B><FONT color=\"#01B221\">Node[28]</FONT> ");
    const TInspectorRow& grid = Root(5);
    ASSERT_GE(grid.Children.size(), 4u);
    EXPECT_EQ(grid.Children[0].Cells[0], "<html><FONT color=\"#000000\">2Bytes: <B>[1]</B> 27</FONT>");
    EXPECT_EQ(grid.Children[3].Cells[0].toStdString(), "0   --------------- -----------■····");
}

// The fields of a standard sensor FRC request. The FRC command is the first data byte of a send and
// a selective send alike; the bitmap of a selective send never makes it one.
TEST_F(PacketInspectorTest, SensorFRCRequestFields) {
    struct Row {
        int pdata;
        const char* name;
        const char* value;
    };
    struct Case {
        const char* what;
        QByteArray request;
        std::vector<Row> rows;
    };
    QByteArray selective = Packet({0x00, 0x00, 0x0D, 0x02, 0xFF, 0xFF, 0x80}, 6 + 36);
    selective[6 + 30] = char(0x90); // nodes 236 and 239
    selective[6 + 31] = 0x5E;
    selective[6 + 32] = 0x05;
    const Case cases[] = {
        {"send",
         Packet({0x00, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0x90, 0x5E, 0x05, 0x02, 0x01}, 11),
         {{1, "<html>( PNUM )", "<html><B>Standard sensor</B>"},
          {2, "<html>( Sensor type )", "<html><B>Relative humidity</B>"},
          {3, "<html>( Sensor index )", "<html><B>2</B>"},
          {4, "<html>( Options )", "<html><B>Sleep </B>"}}},
        // A quantity the definition lacks leaves the sensor type uninterpreted.
        {"unknown quantity",
         Packet({0x00, 0x00, 0x0D, 0x00, 0xFF, 0xFF, 0x90, 0x5E, 0x7B, 0x00, 0x00}, 11),
         {{2, "<html>( Sensor type )", ""}, {4, "<html>( Options )", "<html><B>No </B>"}}},
        {"temperature to nodes 236 and 239",
         selective,
         {{0, "<html>( Command )", "<html><B>Read temperature"},
          {30, "<html>( Selected[29] )", ""},
          {31, "<html>( UserData[0] )", ""},
          {32, "<html>( UserData[1] )", ""}}},
    };
    for (const Case& c : cases) {
        Table.Clear();
        AddBytes(false, c.request);
        Inspector.Show(0);
        const TInspectorRow* pdata = nullptr;
        for (const TInspectorRow& r : Root(2).Children)
            if (r.Tag == 3)
                pdata = &r;
        ASSERT_TRUE(pdata) << c.what;
        for (const Row& r : c.rows) {
            ASSERT_LT(r.pdata, int(pdata->Children.size())) << c.what;
            const TInspectorRow& row = pdata->Children[size_t(r.pdata)];
            EXPECT_EQ(row.Cells[7].toStdString(), r.name) << c.what << " " << r.pdata;
            EXPECT_EQ(row.Cells[9].toStdString(), r.value) << c.what << " " << r.pdata;
        }
    }
}

// The definitions the program ships name the selective FRC's rows, so its result is decoded node by
// node like that of a send: nodes 1 and 3 asked for their temperature.
TEST_F(PacketInspectorTest, ShippedDefinitionsDecodeASelectiveFRC) {
    LoadKRODefinition(SetupIDE.KRO, QStringLiteral(ORVA_CONFIG_DIR), 2);
    ASSERT_TRUE(SetupIDE.KRO.Loaded);
    AddBytes(false, Packet({0x00, 0x00, 0x0D, 0x02, 0xFF, 0xFF, 0x80, 0x0A}, 6 + 31));
    AddBytes(true, Packet({0x00, 0x00, 0x0D, 0x82, 0xFF, 0xFF, 0x00, 0x40, 0x02, 0x00, 0x19, 0xF6}, 64));
    Inspector.Show(0);
    EXPECT_EQ(Child(Root(2), "PCMD:")->Cells[7], "<html>( Selective send )");
    EXPECT_EQ(Root(5).Children[0].Cells[0],
              "<html><FONT color=\"#000000\">Selected Nodes: <B>[2]</B> 1, 3</FONT>");

    Inspector.Show(1);
    const TInspectorRow* pdata = Child(Root(2), "PDATA[56]");
    ASSERT_TRUE(pdata);
    EXPECT_EQ(pdata->Children[0].Cells[9], "<html><B>FRC successful");
    EXPECT_EQ(pdata->Children[2].Cells[9].toStdString(),
              "<html><B><FONT color=\"#018B1A\">Node[1]</FONT> <ind width=70 pos=abs>25°C");
    EXPECT_EQ(pdata->Children[3].Cells[9].toStdString(),
              "<html><B><FONT color=\"#01B221\">Node[3]</FONT> <ind width=70 pos=abs>-10°C");
    EXPECT_TRUE(pdata->Children[4].Cells[9].isEmpty());
    EXPECT_EQ(Root(5).Children[0].Cells[0], "<html><FONT color=\"#000000\">1Byte: <B>[2]</B> 1, 3</FONT>");
}

#include "device/transporthost.h"
#include "device/udp.h"
#include "logs/logterminaltable.h"
#include "platform/internetconnection.h"
#include "scaledclock.h"
#include "sim/simhttpsserver.h"
#include "sim/simkroresponder.h"
#include "sim/simudpgateway.h"
#include "state/networksettings.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#include <optional>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int LoopbackIndex() {
    return int(TUDP::GetLocalIP().indexOf(QStringLiteral("127.0.0.1")));
}

class UdpTransport : public ::testing::Test {
protected:
    UdpTransport() : Scoped(ClockX), Gateway(Network), Udp(Lists) {
        SetInternetConnectedQuery([] { return true; });
        Lists.UDPModes.append({QStringLiteral("ORVA gateway"), 0x22});
        Udp.SetTerminalLog(&Table);
        Udp.SetSearchAddress(QStringLiteral("127.0.0.1"));
        Udp.LocalPort = 0;
        Udp.RemotePort = Gateway.Port();
        Udp.RemoteHost = QStringLiteral("127.0.0.1");
        Udp.LocalIPIndex = LoopbackIndex();
    }
    ~UdpTransport() override { SetInternetConnectedQuery({}); }

    TScaledClock ClockX;
    TScopedClock Scoped;
    SimKROResponder Network;
    SimUDPGateway Gateway;
    TTransportLists Lists;
    TLogTerminalTable Table;
    TUDP Udp;
};

} // namespace

TEST_F(UdpTransport, StatusInformationResetAndData) {
    ASSERT_GE(LoopbackIndex(), 0);
    Udp.Open();
    ASSERT_TRUE(Udp.Connected());
    Gateway.SetModuleStatus(0x81);
    Udp.Check();
    EXPECT_EQ(Udp.Status(), UDP_READY);
    EXPECT_EQ(Udp.ModuleStatus(), 0x81);
    ASSERT_EQ(Gateway.Received().size(), 1u);
    EXPECT_EQ(Gateway.Received()[0].toHex(' '), QByteArray("22 02 00 00 00 00 00 00 00 ee 3d"));

    Gateway.SetModuleInfo(QByteArray::fromHex("1122334455667788"));
    ASSERT_TRUE(Udp.GetTRInfo());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Udp.TRInfo().data()), 8).toHex(), "1122334455667788");

    Udp.ModuleReset();
    EXPECT_EQ(Udp.Status(), UDP_DATAWRITE_OK);

    const uint8_t data[] = {1, 2, 3};
    EXPECT_TRUE(Udp.Write(data, 3));
    EXPECT_EQ(Udp.StatusToStr(), QStringLiteral("<> Data send"));
    Gateway.SetFault(SimUDPGateway::Fault::Refuse);
    Gateway.SetRefuseCode(0x61);
    EXPECT_FALSE(Udp.Write(data, 3));
    EXPECT_EQ(Udp.StatusToStr(), QStringLiteral("<> UDP error - SPI BUS busy"));
}

// A packet from the module longer than a record's data field keeps its own length in the record and
// as many of its first bytes as the record holds.
TEST_F(UdpTransport, LongReceivedPacketKeepsItsLength) {
    QByteArray packet;
    for (int i = 0; i < 100; ++i)
        packet.append(char(i));
    Network.SetScript([packet](const QByteArray&) {
        return std::vector<SimKROResponder::Packet>{{0, packet}};
    });
    Udp.Open();
    const uint8_t request[] = {0x00, 0x00, 0x02, 0x03, 0xFF, 0xFF};
    ASSERT_TRUE(Udp.Write(request, sizeof request));
    for (QDeadlineTimer wait(10000); Table.Count() < 1 && !wait.hasExpired();)
        QThread::msleep(1);
    ASSERT_EQ(Table.Count(), 1);
    const TData& r = Table.Record(0);
    EXPECT_TRUE(r.RX_TX);
    EXPECT_EQ(r.Length, 100);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r.Data.data()), TerminalDataSize),
              packet.left(TerminalDataSize));
}

TEST_F(UdpTransport, ForeignAndDamagedDatagramsAreNotTaken) {
    Udp.Open();
    Gateway.SetModuleInfo(QByteArray::fromHex("1122334455667788"));
    ASSERT_TRUE(Udp.GetTRInfo());

    // Replies from another address are ignored: the request times out.
    {
        TFastClock fast(ClockX);
        Gateway.SetFault(SimUDPGateway::Fault::OtherSender);
        Gateway.SetModuleInfo(QByteArray::fromHex("AAAAAAAAAAAAAAAA"));
        EXPECT_FALSE(Udp.GetTRInfo());
        EXPECT_EQ(Udp.Status(), UDP_NOTACCESSIBLE);
    }

    // A wrong CRC or a length beyond the data: nothing of the reply is read, the wait ends at once.
    for (auto fault : {SimUDPGateway::Fault::BadCrc, SimUDPGateway::Fault::ShortLength}) {
        Gateway.SetFault(fault);
        const int64_t t0 = Clock().NowMs();
        EXPECT_FALSE(Udp.GetTRInfo());
        EXPECT_LT(Clock().NowMs() - t0, 2000);
        EXPECT_EQ(Udp.Status(), fault == SimUDPGateway::Fault::BadCrc ? UDP_CRC_ERROR : UDP_PROTOCOL_ERROR);
        EXPECT_EQ(Udp.TRInfo()[0], 0);
    }

    Gateway.SetFault(SimUDPGateway::Fault::Silent);
    TFastClock fast(ClockX);
    const int64_t t0 = Clock().NowMs();
    Udp.Check();
    EXPECT_EQ(Udp.Status(), UDP_NOTACCESSIBLE);
    EXPECT_GE(Clock().NowMs() - t0, 3000);
}

TEST_F(UdpTransport, SearchAndAddOnLoopback) {
    TMessageRecorder messages;
    QList<TUDPSearchRow> rows;
    {
        TFastClock fast(ClockX, 5); // the search listens for its full time
        ASSERT_TRUE(Udp.Search(rows, QStringLiteral("lo"), LoopbackIndex(), Gateway.Port(), 0, 0));
    }
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Caption, QStringLiteral("ORVA-GW"));
    EXPECT_EQ(rows[0].Tag, 0);
    EXPECT_EQ(rows[0].Hint, QStringLiteral("00-11-22-AA-BB-CC"));
    const TUDPGWInfo found = Udp.SearchData()[0];
    EXPECT_EQ(found.IDText.right(6), QStringLiteral("AABBCC"));
    EXPECT_EQ(found.FWVersion, QStringLiteral("1.02"));
    EXPECT_EQ(found.OSVersion, QStringLiteral("4.02"));
    // The identification never went to a broadcast address.
    for (const QByteArray& d : Gateway.Received())
        EXPECT_EQ(uint8_t(d[1]), 1);

    ASSERT_TRUE(Udp.Add(QStringLiteral("127.0.0.1"), QStringLiteral("lo"), LoopbackIndex(), Gateway.Port(), 0,
                        0, false, false, false, QString()));
    ASSERT_EQ(Udp.UDPInfo().size(), 1);
    EXPECT_EQ(Udp.UDPInfo().first().Key, 1);
    EXPECT_EQ(Udp.UDPInfo().first().MAC, QStringLiteral("00-11-22-AA-BB-CC"));
    // The same gateway again is refused.
    EXPECT_FALSE(Udp.Add(QStringLiteral("127.0.0.1"), QStringLiteral("lo"), LoopbackIndex(), Gateway.Port(),
                         0, 0, false, false, false, QString()));
    ASSERT_FALSE(messages.Messages.empty());
    EXPECT_EQ(messages.Messages.back().Text,
              QStringLiteral("GW with the same configuration already exists."));

    EXPECT_TRUE(Udp.Update(1, QStringLiteral("lo"), LoopbackIndex()));
    Gateway.SetFault(SimUDPGateway::Fault::ErrorAnswer);
    EXPECT_FALSE(Udp.Update(1, QStringLiteral("lo"), LoopbackIndex()));
    EXPECT_EQ(messages.Messages.back().Text, QStringLiteral("GW communication error."));
    EXPECT_FALSE(Udp.UDPInfo()[1].Connect);

    EXPECT_FALSE(Udp.Search(rows, QStringLiteral("eth9"), 999, Gateway.Port(), 0, 0));
    EXPECT_EQ(messages.Messages.back().Text, QStringLiteral("Local interface eth9 not active."));

    // An interface that is not up is reported before a gateway is looked up by its MAC.
    int lookups = 0;
    Udp.SetNameLookup([&](const QString&) {
        ++lookups;
        return QStringLiteral("127.0.0.1");
    });
    Udp.UDPInfo()[1].WAN = Udp.UDPInfo()[1].NameService = true;
    const size_t shown = messages.Messages.size();
    EXPECT_FALSE(Udp.Add(QString(), QStringLiteral("eth9"), 999, Gateway.Port(), 0, 0, false, true, true,
                         QStringLiteral("00-11-22-AA-BB-CC")));
    EXPECT_FALSE(Udp.Update(1, QStringLiteral("eth9"), 999));
    Udp.Reset(1, QStringLiteral("eth9"), 999);
    EXPECT_EQ(lookups, 0);
    ASSERT_EQ(messages.Messages.size(), shown + 3);
    for (size_t i = shown; i < messages.Messages.size(); ++i)
        EXPECT_EQ(messages.Messages[i].Text, QStringLiteral("Local interface eth9 not active."));
}

TEST_F(UdpTransport, ProtocolRequestsToCoordinatorAndNode) {
    Udp.Open();
    QByteArray request = QByteArray::fromHex("00000203FFFF");
    ASSERT_TRUE(Udp.WriteKRO(request, 2, 1, false, false, 0, true));
    EXPECT_EQ(request.toHex(), QByteArray("00000283ffff0040"));

    Network.SetTiming({0, 20, 1, 8, 1});
    Udp.KROLog = true;
    QByteArray toNode = QByteArray::fromHex("03000603FFFFAB");
    ASSERT_TRUE(Udp.WriteKRO(toNode, 2, 1, false, false, 0, true));
    EXPECT_EQ(toNode.toHex(), QByteArray("03000683ffff0040ab"));
    ASSERT_EQ(Table.Count(), 2); // confirmation and response, both as protocol packets
    EXPECT_EQ(Table.Record(0).TerminalMode, mKROSYS);

    // Packets that answer another request are set aside and the wait goes on for the right one;
    // a device that only ever answers something else, or a response cut short before its code and
    // value, is a protocol error.
    struct Case {
        SimKROResponder::Fault Fault;
        bool Ok;
        TStatusUDP Status;
    };
    for (const Case& c : {Case{SimKROResponder::Fault::LateAnswer, true, UDP_DATAREAD_OK},
                          Case{SimKROResponder::Fault::WrongAddress, false, UDP_KRO_NORESPONSE},
                          Case{SimKROResponder::Fault::OtherCommand, false, UDP_KRO_ERROR},
                          Case{SimKROResponder::Fault::ShortResponse, false, UDP_KRO_ERROR}}) {
        Network.SetFault(c.Fault);
        Table.Clear();
        QByteArray asked = QByteArray::fromHex("03000603FFFFAB");
        std::optional<TFastClock> fast;
        if (!c.Ok)
            fast.emplace(ClockX);
        EXPECT_EQ(Udp.WriteKRO(asked, 2, 1, false, false, 0, true), c.Ok) << int(c.Fault);
        EXPECT_EQ(Udp.Status(), c.Status) << int(c.Fault);
        if (c.Ok) {
            EXPECT_EQ(asked.toHex(), QByteArray("03000683ffff0040ab"));
        }
        // Every packet that came is in the terminal log; the one set aside is kept for the Output
        // log too.
        EXPECT_EQ(Table.Count(), c.Fault == SimKROResponder::Fault::LateAnswer ? 3 : 2) << int(c.Fault);
        const QList<QByteArray> aside = Udp.TakeKROSetAside();
        ASSERT_EQ(aside.size(), 1) << int(c.Fault);
        EXPECT_NE(aside[0], QByteArray::fromHex("03000683ffff0040ab")) << int(c.Fault);
    }

    Network.SetFault(SimKROResponder::Fault::Silent);
    QByteArray silent = QByteArray::fromHex("03000603FFFF");
    EXPECT_FALSE(Udp.WriteKRO(silent, 2, 1, false, true, 0, true));
    EXPECT_EQ(Udp.Status(), UDP_KRO_NORESPONSE);
    // A broadcast that gets no response ends with seven zero bytes.
    QByteArray broadcast = QByteArray::fromHex("FF000603FFFF");
    EXPECT_TRUE(Udp.WriteKRO(broadcast, 2, 1, false, true, 0, true));
    EXPECT_EQ(broadcast, QByteArray(7, '\0'));

    Gateway.SetFault(SimUDPGateway::Fault::Silent);
    TFastClock fast(ClockX);
    QByteArray lost = QByteArray::fromHex("00000203FFFF");
    EXPECT_FALSE(Udp.WriteKRO(lost, 2, 1, false, false, 0, true));
    EXPECT_EQ(Udp.Status(), UDP_NOTACCESSIBLE);
}

// The user's Abort ends the wait for a slow coordinator's response at once; that response, when it
// comes while the next request of the same kind waits, is set aside as the aborted one's.
TEST_F(UdpTransport, AbortedRequestsLateResponseIsSetAside) {
    Udp.Open();
    Network.SetTiming({0, 1500, 1, 8, 1});
    QByteArray first = QByteArray::fromHex("00000203FFFF01");
    std::thread aborting([&] {
        for (int i = 0; i < 500 && Network.Requests() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Udp.Abort().store(true);
    });
    const int64_t t0 = Clock().NowMs();
    Udp.WriteKRO(first, 2, 1, false, false, 0, true);
    aborting.join();
    EXPECT_LT(Clock().NowMs() - t0, 1000);
    Udp.Abort().store(false);

    QByteArray second = QByteArray::fromHex("00000203FFFF02");
    ASSERT_TRUE(Udp.WriteKRO(second, 2, 1, false, false, 0, true));
    EXPECT_EQ(second.toHex(), QByteArray("00000283ffff004002"));
    const QList<QByteArray> aside = Udp.TakeKROSetAside();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].toHex(), QByteArray("00000283ffff004001"));
}

TEST(UdpValidation, HostsAddressesAndMacs) {
    EXPECT_EQ(TUDP::ValidateHost(QStringLiteral("300.1.1.1")), 1);
    EXPECT_EQ(TUDP::ValidateHost(QStringLiteral("gw-01.local")), 0);
    EXPECT_EQ(TUDP::ValidateHost(QString()), 2);
    // Only four numeric labels make an address; any other dotted text is judged as a host name.
    const struct {
        const char* Host;
        int Result;
    } hosts[] = {{"1.2.3.999", 1},          {"255.255.255.255", 1}, {"10.0.0.1", 0},
                 {"gw.site.example.com", 0}, {"a.b.c.de", 0},        {"-gw.local", 2},
                 {"gw_1.local", 0},          {"gw.lo_cal", 2},       {"1.2.3.4 ", 2}};
    for (const auto& h : hosts)
        EXPECT_EQ(TUDP::ValidateHost(QString::fromLatin1(h.Host)), h.Result) << h.Host;
    EXPECT_FALSE(TUDP::ValidateIP(QStringLiteral("255.255.255.255")));
    EXPECT_TRUE(TUDP::ValidateIP(QStringLiteral("192.168.1.20")));
    EXPECT_TRUE(TUDP::ValidateMAC(QStringLiteral("00-11-22-aa-BB-cc")));
    EXPECT_FALSE(TUDP::ValidateMAC(QStringLiteral("00-11-22-aa-BB")));
}

// The IP column shows the address the gateway's answer gives, which may differ from the datagram's
// sender (a gateway behind a router answers with its own address).
TEST_F(UdpTransport, SearchListsTheAddressTheGatewayGives) {
    SimUDPGateway::Identity id;
    id.IP = QStringLiteral("10.9.8.7");
    Gateway.SetIdentity(id);
    QList<TUDPSearchRow> rows;
    {
        TFastClock fast(ClockX, 5);
        ASSERT_TRUE(Udp.Search(rows, QStringLiteral("lo"), LoopbackIndex(), Gateway.Port(), 0, 0));
    }
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].IP, QStringLiteral("10.9.8.7"));
    EXPECT_EQ(Udp.SearchData()[0].Sender, QStringLiteral("127.0.0.1"));
}

// A gateway reached over the WAN is found by its MAC at the name service the settings name.
TEST_F(UdpTransport, GatewayAddedByItsMacIsLookedUpAtTheSettingsNameService) {
    SimHttpsServer names(
        TestDataPath(QStringLiteral("tls/trusted.crt")), TestDataPath(QStringLiteral("tls/trusted.key")),
        [](const SimHttpsServer::Request& r) {
            if (SimHttpsServer::Value(r, QStringLiteral("IP")) == QLatin1String("001122AABBCC"))
                return SimHttpsServer::Response{200, "<HTML><BODY>Address:127.0.0.1</BODY></HTML>", {}};
            return SimHttpsServer::Response{200, "<P>Unknown gateway</P>", {}};
        });
    const QSslConfiguration savedSsl = QSslConfiguration::defaultConfiguration();
    QSslConfiguration ssl = savedSsl;
    ssl.addCaCertificates(QSslCertificate::fromPath(TestDataPath(QStringLiteral("tls/trusted.crt"))));
    QSslConfiguration::setDefaultConfiguration(ssl);
    const QString savedUrl = NetworkSettings.DNSURL;
    NetworkSettings.DNSURL = QStringLiteral("https://") + names.HostPort();
    const auto restore = qScopeGuard([&] {
        NetworkSettings.DNSURL = savedUrl;
        QSslConfiguration::setDefaultConfiguration(savedSsl);
    });

    TTransportLists lists;
    lists.UDPModes.append({QStringLiteral("ORVA gateway"), 0x22});
    TUDP udp(lists);
    EXPECT_TRUE(udp.Add(QString(), QStringLiteral("lo"), LoopbackIndex(), Gateway.Port(), 0, 0, false, true,
                        true, QStringLiteral("00-11-22-AA-BB-CC")));
    ASSERT_EQ(names.Requests().size(), 1u);
    ASSERT_EQ(udp.UDPInfo().size(), 1);
    EXPECT_EQ(udp.UDPInfo().first().MAC, QStringLiteral("00-11-22-AA-BB-CC"));
    EXPECT_EQ(udp.UDPInfo().first().RemoteHost, QStringLiteral("127.0.0.1"));
}

// Whatever floods the port during a search: repeats of one sender's answer make one row, answers with
// a wrong checksum make none, and the list of senders stays bounded.
TEST_F(UdpTransport, SearchKeepsOneCheckedAnswerPerSenderAndABoundedList) {
    Gateway.SetFault(SimUDPGateway::Fault::Flood);
    QList<TUDPSearchRow> rows;
    {
        TFastClock fast(ClockX, 5);
        ASSERT_TRUE(Udp.Search(rows, QStringLiteral("lo"), LoopbackIndex(), Gateway.Port(), 0, 0));
    }
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LE(rows.size(), 256);
    QSet<QString> senders;
    const QList<TUDPGWInfo> found = Udp.SearchData();
    ASSERT_EQ(found.size(), rows.size());
    for (const TUDPSearchRow& row : rows) {
        EXPECT_FALSE(row.Caption.contains(QLatin1String("FORGED"))) << row.IP.toStdString();
        ASSERT_GE(row.Tag, 0);
        senders.insert(found[row.Tag].Sender);
    }
    EXPECT_EQ(senders.size(), rows.size());
    EXPECT_EQ(found[0].Sender, QStringLiteral("127.0.0.1"));
}

// Requests are sent from the caller's thread straight into the socket: a closed connection must not
// send through the descriptor number it had once, whatever holds that number now, and a new binding
// sends through its own socket.
TEST_F(UdpTransport, SendsGoThroughTheBoundSocketOnly) {
    Udp.Open();
    Udp.Check();
    ASSERT_EQ(Udp.Status(), UDP_READY);
    Udp.Close();
    // The lowest free number: the one the closed socket had, unless another was freed meanwhile.
    const int reused = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(reused, 0);
    Udp.Check();
    EXPECT_EQ(Udp.Status(), UDP_LAN_ERROR);
    EXPECT_EQ(Gateway.Received().size(), 1u);
    ::close(reused);

    Udp.Open();
    QByteArray request = QByteArray::fromHex("00000203FFFF");
    ASSERT_TRUE(Udp.WriteKRO(request, 2, 1, false, false, 0, true));
    EXPECT_EQ(request.toHex(), QByteArray("00000283ffff0040"));
    EXPECT_EQ(Gateway.Received().size(), 2u);
}

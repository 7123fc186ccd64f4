/*
 * Runs the cloud transport, its HTTPS client and the UDP name lookup against simulated HTTPS
 * servers. Service plays the cloud: it chooses an answer from the path, the password and the
 * command, while the server records the requests so that a test can check what was sent as well as
 * what the transport made of the reply. The list and download answers are shared state that a test
 * may replace before it calls the transport, and the fixture's destructor puts them back. Failures
 * are provoked through the password "wrong", a stalled server, a redirect, an untrusted
 * certificate or a replaced internet query.
 */
#include "device/cloud.h"
#include "device/udp.h"
#include "logs/logterminaltable.h"
#include "platform/internetconnection.h"
#include "sim/simhttpsserver.h"
#include "testsupport.h"

#include <QSslCertificate>

#include <gtest/gtest.h>

namespace {

using Request = SimHttpsServer::Request;
using Response = SimHttpsServer::Response;

// The account's list as the service answers it (a test may spoil it).
const QByteArray kList = "1A000001;Garage;\r\n1A000002;Attic;\r\n";
// Service reads this anew for each list request, so a test must assign it before the call that
// fetches the list.
QByteArray ListReply = kList;
// The records a download returns (a test may replace them).
const QByteArray kDownload = "a;b;0102;\r\nc;;0304;\r\n";
QByteArray DownloadReply = kDownload;

// The cloud service as its API describes it, for one account with two gateways.
Response Service(const Request& r) {
    const auto v = [&](const char* key) { return SimHttpsServer::Value(r, QString::fromLatin1(key)); };
    // The order of the checks matters: a wrong path gives 404 whatever the query holds, and a
    // wrong password gives error 4 before the command is looked at.
    if (r.Path != QLatin1String("/api/api.php"))
        return {404, "not found", {}};
    if (v("upw") == QLatin1String("wrong"))
        return {200, "ERROR 4;Data access denied.;", {}};
    const QString cmd = v("cmd");
    if (cmd == QLatin1String("list"))
        return {200, ListReply, {}};
    // Without a gateway ID the same command asks about the account, so this case has to stand
    // before the general "info" one.
    if (cmd == QLatin1String("info") && v("gid").isEmpty())
        return {200, "Account 1;", {}};
    // The fourth field is a list of names, each ended by "#", and the fifth is the address: the
    // test below reads them back as anna and bob at 10.0.0.7.
    if (cmd == QLatin1String("info"))
        return {200, "2020-01-01;2021-02-02;2022-03-03;anna#bob#;10.0.0.7;0;", {}};
    if (cmd == QLatin1String("uplc"))
        return {200, "OK;", {}};
    if (cmd == QLatin1String("dnld"))
        return {200, DownloadReply, {}};
    if (cmd == QLatin1String("edit"))
        return {200, "OK;", {}};
    return {200, "ERROR 9;unknown;", {}};
}

QString Tls(const char* name) {
    return TestDataPath(QStringLiteral("tls/") + QLatin1String(name));
}

// Cloud is declared last because it is built on Lists and is given the address of Table; members
// are destroyed in reverse order, so both outlive it.
class CloudTransport : public ::testing::Test {
protected:
    CloudTransport() : Server(Tls("trusted.crt"), Tls("trusted.key"), Service), Cloud(Lists) {
        // The query is a global hook. Answering true here makes the tests independent of the
        // machine's own network, and the destructor must clear it again for later tests.
        SetInternetConnectedQuery([] { return true; });
        Cloud.Client().AddTrustedCertificates(QSslCertificate::fromPath(Tls("trusted.crt")));
        // Stalled requests wait this long in full, and the "1.5 s" in an expected error text below
        // comes from this value.
        Cloud.Client().SetTimeoutMs(1500);
        Cloud.SetTerminalLog(&Table);
    }
    ~CloudTransport() override {
        SetInternetConnectedQuery({});
        ListReply = kList;
        DownloadReply = kDownload;
    }
    // The values hold "&", "=", "#" and "+", which have a meaning of their own in a query, so a
    // value that was not encoded would arrive split, cut or changed. The scheme in front of the
    // name is dropped by SetCloudName, as CloudName() shows later.
    void ConnectGateway() {
        Cloud.SetCloudName(QStringLiteral("https://") + Server.HostPort());
        Cloud.CloudUser = QStringLiteral("user&x=1");
        Cloud.CloudPwd = QStringLiteral("p#ss+&word");
        Cloud.CloudGWSN = QStringLiteral("1A000001");
        Cloud.CloudGWPwd = QStringLiteral("gw&pw");
    }

    TMessageRecorder Messages;
    SimHttpsServer Server;
    TTransportLists Lists;
    TLogTerminalTable Table;
    TCloud Cloud;
};

} // namespace

TEST_F(CloudTransport, AccountAndGatewayCommands) {
    ASSERT_TRUE(Cloud.Add(Server.HostPort(), QStringLiteral("anna&co"), QStringLiteral("pw#1"),
                          QStringLiteral("Home")));
    ASSERT_EQ(Lists.CloudsInfo.size(), 1);
    const TCloudInfo& account = Lists.CloudsInfo.first();
    EXPECT_EQ(account.Key, 1);
    EXPECT_EQ(account.Version, QStringLiteral("Account 1"));
    ASSERT_EQ(account.Gateways.size(), 2);
    EXPECT_EQ(account.Gateways[0x1A000002].Alias, QStringLiteral("Attic"));
    // The type equals the top byte of the ID: 0x1A000002 shifted right by 24 bits is 0x1A.
    EXPECT_EQ(account.Gateways[0x1A000002].Type, 0x1A);
    // The values arrive as they were typed: "&" and "#" did not split or cut the query.
    const Request list = Server.Requests()[0];
    EXPECT_EQ(SimHttpsServer::Value(list, QStringLiteral("uid")), QStringLiteral("anna&co"));
    EXPECT_EQ(SimHttpsServer::Value(list, QStringLiteral("upw")), QStringLiteral("pw#1"));
    EXPECT_EQ(SimHttpsServer::Value(list, QStringLiteral("cmd")), QStringLiteral("list"));
    // Exactly uid, upw and cmd: an unencoded "&" in "anna&co" would have added a fourth item.
    EXPECT_EQ(list.Query.size(), 3);
    // The account name differs from the first call ("Home" against an empty one) and the account
    // is still refused, so the name does not make an account distinct.
    EXPECT_FALSE(Cloud.Add(Server.HostPort(), QStringLiteral("anna&co"), QStringLiteral("pw#1"), QString()));
    EXPECT_EQ(Messages.Messages.back().Text, QStringLiteral("Same ORVA Cloud account already exists."));

    // The password has to be stored before UpdateGW, which sends it as gpw.
    Lists.CloudsInfo[1].Gateways[0x1A000001].Password = QStringLiteral("g&1");
    ASSERT_TRUE(Cloud.UpdateGW(1, 0x1A000001, true));
    const TGWInfo& gw = Lists.CloudsInfo[1].Gateways[0x1A000001];
    EXPECT_EQ(gw.IP, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(gw.Users, (QStringList{QStringLiteral("anna"), QStringLiteral("bob")}));
    EXPECT_TRUE(gw.State[gwOnline]);
    EXPECT_EQ(SimHttpsServer::Value(Server.Requests().back(), QStringLiteral("gpw")), QStringLiteral("g&1"));

    ASSERT_TRUE(Cloud.SetGWAlias(1, 0x1A000001, QStringLiteral("Shed & more")));
    // The alias travels inside double quotes, which belong to the value the service receives.
    EXPECT_EQ(SimHttpsServer::Value(Server.Requests().back(), QStringLiteral("alias")),
              QStringLiteral("\"Shed & more\""));
    EXPECT_TRUE(Cloud.UpdateGWAlias(1, 0x1A000002));
    // 0x7F is neither in the account nor in the service's list, so there is no alias to fetch.
    EXPECT_FALSE(Cloud.UpdateGWAlias(1, 0x7F));

    // A gateway that left the account's list is dropped by the refresh and leaves its slot.
    TGWInfo gone;
    // Inserted straight into the account, so the service's list does not name it. Update must
    // report this ID and bring the three gateways back to two.
    gone.ID = 0x1A0000FF;
    gone.IDText = QStringLiteral("1A0000FF");
    Lists.CloudsInfo[1].Gateways.insert(gone.ID, gone);
    QList<int32_t> removed;
    Cloud.OnGatewayRemoved = [&](int32_t, int32_t id) { removed << id; };
    Cloud.Update(1);
    EXPECT_EQ(removed, QList<int32_t>{0x1A0000FF});
    EXPECT_EQ(Lists.CloudsInfo[1].Gateways.size(), 2);
}

TEST_F(CloudTransport, DataUpAndDownAndErrors) {
    ConnectGateway();
    EXPECT_EQ(Cloud.CloudName(), Server.HostPort());
    const QByteArray data("\x01\xAB", 2);
    ASSERT_TRUE(Cloud.Write(data));
    EXPECT_EQ(Cloud.Status(), CLOUD_DATAWRITE_OK);
    Request r = Server.Requests().back();
    // Data goes out as upper-case hex text, two digits for each byte: 01 AB becomes "01AB".
    EXPECT_EQ(SimHttpsServer::Value(r, QStringLiteral("data")), QStringLiteral("01AB"));
    EXPECT_EQ(SimHttpsServer::Value(r, QStringLiteral("uid")), QStringLiteral("user&x=1"));
    EXPECT_EQ(SimHttpsServer::Value(r, QStringLiteral("upw")), QStringLiteral("p#ss+&word"));
    EXPECT_EQ(SimHttpsServer::Value(r, QStringLiteral("gpw")), QStringLiteral("gw&pw"));
    // "word" and "user" are the plain-letter parts of the password and user name. Percent-encoding
    // leaves letters as they are, so the search finds an encoded value too.
    EXPECT_FALSE(Cloud.URL().contains(QLatin1String("word")));
    EXPECT_FALSE(Cloud.URL().contains(QLatin1String("user")));

    ASSERT_TRUE(Cloud.Check());
    EXPECT_EQ(SimHttpsServer::Value(Server.Requests().back(), QStringLiteral("new")), QStringLiteral("1"));
    EXPECT_EQ(Cloud.Status(), CLOUD_DATAREAD_OK);
    // The answer has two lines but gives one record, 0102; the line whose second field is empty
    // adds none.
    ASSERT_EQ(Table.Count(), 1);
    EXPECT_EQ(Table.Record(0).Length, 2);
    EXPECT_EQ(Table.Record(0).Data[1], 0x02);
    // With LastRecord set, the request carries it as Count together with last=1, where the
    // previous check sent new=1.
    Cloud.LastRecord = 5;
    ASSERT_TRUE(Cloud.Check());
    r = Server.Requests().back();
    EXPECT_EQ(SimHttpsServer::Value(r, QStringLiteral("Count")), QStringLiteral("5"));
    EXPECT_EQ(SimHttpsServer::Value(r, QStringLiteral("last")), QStringLiteral("1"));

    Cloud.CloudPwd = QStringLiteral("wrong");
    EXPECT_FALSE(Cloud.Check());
    EXPECT_EQ(Cloud.Status(), CLOUD_ERROR);
    EXPECT_EQ(Cloud.StatusToStr(), QStringLiteral("<> ORVA Cloud error 4"));

    // The password is still "wrong", so a request that reached the service would end as
    // CLOUD_ERROR. The different status shows that the connection query decided first.
    SetInternetConnectedQuery([] { return false; });
    EXPECT_FALSE(Cloud.Write(data));
    EXPECT_EQ(Cloud.Status(), CLOUD_ETHERNET_NO);
}

// A record longer than a log record's data field keeps its own length and its first bytes.
TEST_F(CloudTransport, LongRecordKeepsItsLength) {
    ConnectGateway();
    QByteArray packet;
    // Each byte equals its position, so a shifted or skipped byte shows in the comparison.
    for (int i = 0; i < 100; ++i)
        packet.append(char(i));
    DownloadReply = "a;b;" + packet.toHex().toUpper() + ";\r\n";
    ASSERT_TRUE(Cloud.Check());
    ASSERT_EQ(Table.Count(), 1);
    const TData& r = Table.Record(0);
    EXPECT_EQ(r.Length, 100);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r.Data.data()), TerminalDataSize),
              packet.left(TerminalDataSize));
}

TEST_F(CloudTransport, UntrustedStalledAndRedirectedServersAreRefused) {
    SimHttpsServer stranger(Tls("untrusted.crt"), Tls("untrusted.key"), Service);
    ConnectGateway();
    Cloud.SetCloudName(stranger.HostPort());
    EXPECT_FALSE(Cloud.Check());
    EXPECT_NE(Cloud.Status(), CLOUD_READY);
    EXPECT_TRUE(stranger.Requests().empty()); // nothing was said to it

    // This server has the trusted certificate, so the refusal comes from the redirect and not from
    // the TLS handshake.
    SimHttpsServer redirecting(Tls("trusted.crt"), Tls("trusted.key"), [](const Request&) {
        return Response{302, {}, "https://localhost:1/api/api.php"};
    });
    Cloud.SetCloudName(redirecting.HostPort());
    EXPECT_FALSE(Cloud.Write("x"));

    Server.SetStall(true);
    Cloud.SetCloudName(Server.HostPort());
    EXPECT_FALSE(Cloud.Write("x"));
    EXPECT_EQ(Cloud.Status(), CLOUD_LAN_ERROR);

    // Plain HTTP is never used.
    THttpsClient client;
    const THttpsClient::TReply plain =
        client.Get(QUrl(QStringLiteral("http://127.0.0.1:1/?uid=me&upw=secret")));
    // The kind differs from the SocketError that stalled and redirected requests give, and the
    // text must not repeat the password from the address.
    EXPECT_EQ(plain.Kind, THttpsClient::TReply::OtherError);
    EXPECT_FALSE(plain.ErrorText.contains(QLatin1String("secret")));
}

// A request the server never answers and one it sends elsewhere both end as cancelled: the texts say
// which, not "Operation canceled".
TEST_F(CloudTransport, AStalledOrRedirectingServerIsNamedAsSuch) {
    SimHttpsServer redirecting(Tls("trusted.crt"), Tls("trusted.key"), [](const Request&) {
        return Response{302, {}, "https://localhost:1/api/api.php"};
    });
    Server.SetStall(true);
    // Both cases end with the same kind, so only the text tells them apart. It names the host
    // without its port.
    const struct {
        QString HostPort;
        QString Text;
    } cases[] = {
        {Server.HostPort(), QStringLiteral("127.0.0.1 did not answer within 1.5 s.")},
        {redirecting.HostPort(), QStringLiteral("127.0.0.1 redirected the request to another address.")},
    };
    for (const auto& c : cases) {
        const THttpsClient::TReply r =
            Cloud.Client().Get(QUrl(QStringLiteral("https://") + c.HostPort + QStringLiteral("/api/api.php")));
        EXPECT_EQ(r.Kind, THttpsClient::TReply::SocketError) << c.Text.toStdString();
        EXPECT_EQ(r.ErrorText, c.Text);
    }
}

TEST_F(CloudTransport, ErrorTextsCarryNoCredentials) {
    THttpsClient& client = Cloud.Client();
    // The path is not the API's, so Service answers 404, while the address still carries
    // credentials that an error text could repeat.
    const THttpsClient::TReply r = client.Get(QUrl(QStringLiteral("https://") + Server.HostPort() +
                                                   QStringLiteral("/nothing?uid=anna&upw=s3cret")));
    EXPECT_EQ(r.Kind, THttpsClient::TReply::HttpError);
    EXPECT_EQ(r.HttpCode, 404);
    EXPECT_FALSE(r.ErrorText.contains(QLatin1String("s3cret")));
    EXPECT_FALSE(r.ErrorText.contains(QLatin1String("anna")));
    // Parameter names stay readable and only their values are masked.
    EXPECT_EQ(RedactedUrl(QUrl(QStringLiteral("https://h/api?uid=a&upw=b"))),
              QStringLiteral("https://h/api?uid=***&upw=***"));
}

TEST_F(CloudTransport, GatewayNameServiceFindsTheAddress) {
    SimHttpsServer names(Tls("trusted.crt"), Tls("trusted.key"), [](const Request& r) {
        // The lookup sends the MAC without its dashes: 00-11-22-AA-BB-CC is asked for as
        // "001122AABBCC".
        if (SimHttpsServer::Value(r, QStringLiteral("IP")) == QLatin1String("001122AABBCC"))
            return Response{200, "<HTML><BODY>Address:127.0.0.1</BODY></HTML>", {}};
        return Response{200, "<P>Unknown gateway</P>", {}};
    });
    TTransportLists lists;
    TUDP udp(lists);
    // The cloud's client is lent because it already trusts the certificate the name server uses;
    // the fixture owns it, so it outlives udp.
    udp.SetNameService(&Cloud.Client(), QStringLiteral("https://") + names.HostPort());
    EXPECT_EQ(udp.ResolveByMAC(QStringLiteral("00-11-22-AA-BB-CC")), QStringLiteral("127.0.0.1"));
    // Only the last digit differs. A page without an address gives an empty string, and its text
    // is shown without the tags.
    EXPECT_TRUE(udp.ResolveByMAC(QStringLiteral("00-11-22-AA-BB-CD")).isEmpty());
    EXPECT_EQ(Messages.Messages.back().Text, QStringLiteral("Unknown gateway"));
}

// A list line that cannot be read ends the list: a new account gets the gateways before it, and a
// refresh removes none of the account's gateways, since the list says nothing of those after it.
// An error answer is shown without the separator that ends its last field.
TEST_F(CloudTransport, AListLineThatCannotBeReadEndsTheList) {
    ListReply = "1A000001;Garage;\r\nno gateway here\r\n1A000002;Attic;\r\n";
    ASSERT_TRUE(Cloud.Add(Server.HostPort(), QStringLiteral("anna"), QStringLiteral("pw"), QString()));
    TCloudInfo& account = Lists.CloudsInfo.first();
    EXPECT_EQ(account.Gateways.keys(), (QList<int32_t>{0x1A000001}));

    // Stands for a gateway known before the refresh whose line comes after the unreadable one. Its
    // password shows whether the entry was kept or built anew.
    TGWInfo known;
    known.ID = 0x1A000002;
    known.IDText = QStringLiteral("1A000002");
    known.Password = QStringLiteral("kept");
    account.Gateways.insert(known.ID, known);
    QList<int32_t> removed;
    Cloud.OnGatewayRemoved = [&](int32_t, int32_t id) { removed << id; };
    Cloud.Update(account.Key);
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(Lists.CloudsInfo.first().Gateways.size(), 2);
    EXPECT_EQ(Lists.CloudsInfo.first().Gateways[0x1A000002].Password, QStringLiteral("kept"));
    // The alias is looked up in the same list, which ends before this gateway's line.
    EXPECT_FALSE(Cloud.UpdateGWAlias(account.Key, 0x1A000002));
    EXPECT_TRUE(Messages.Messages.empty());

    // The raw answer is "ERROR 4;Data access denied.;": the first separator is shown as a colon
    // and a space, the last is dropped.
    Lists.CloudsInfo.first().Password = QStringLiteral("wrong");
    EXPECT_FALSE(Cloud.UpdateGW(account.Key, 0x1A000001, true));
    ASSERT_FALSE(Messages.Messages.empty());
    EXPECT_EQ(Messages.Messages.back().Text, QStringLiteral("ERROR 4: Data access denied."));
}

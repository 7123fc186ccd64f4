/*
 * Runs the update check against small local servers and compares what it prints, what it requests
 * and the exit code it leaves. CheckAt performs one check with the output captured and hands the
 * results back in a TCheck, so a test can still look at them once the server is gone. The HTTPS
 * server changes the program-wide SSL defaults while it lives, and the exit code is program-wide
 * too, so the tests that go through CheckAt set it to 0 first. The remaining tests run the whole
 * tool with -u or call the number and address helpers directly.
 */
#include "cmdharness.h"

#include "cmd/errorlist_cmd.h"
#include "cmd/help_cmd.h"
#include "cmd/updatecheck_cmd.h"
#include "platform/clock.h"
#include "platform/internetconnection.h"
#include "sim/simhttpsserver.h"
#include "testsupport.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace cmd;

namespace {

// A plain HTTP server on 127.0.0.1 that answers every request with one fixed reply: an address the
// check must not believe.
class TPlainServer {
public:
    TPlainServer(int status, const QByteArray& body) {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this, status, body] {
            QTcpSocket* socket = FServer.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, status, body] {
                // A request can arrive in several pieces, so they are gathered until the blank
                // line that ends the HTTP headers; only then is the reply sent.
                FRequest += socket->readAll();
                if (!FRequest.contains("\r\n\r\n")) {
                    return;
                }
                socket->write("HTTP/1.1 " + QByteArray::number(status) +
                              " X\r\nContent-Type: text/plain\r\n" + "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                // Closes only after the queued reply has been written; the disconnected signal
                // then deletes the socket.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        // No port is given, so the system picks a free one and Url() has to ask the server for it.
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
    }
    QUrl Url() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/weben/edit_news/_version.txt").arg(FServer.serverPort()));
    }
    QByteArray Request() const { return FRequest; }

private:
    QTcpServer FServer;
    QByteArray FRequest;
};

QString Tls(const char* name) {
    return TestDataPath(QStringLiteral("tls/") + QLatin1String(name));
}

// The version file on an HTTPS server; the client trusts "trusted.crt" for as long as this lives.
class TVersionServer {
public:
    // The certificate name picks both the .crt and the .key file, so "untrusted" makes the server
    // present a certificate other than the one added to the client's list. FDefault takes its copy
    // of the old defaults before the body replaces them.
    TVersionServer(int status, const QByteArray& body, const char* certificate = "trusted")
        : FServer(Tls(certificate) + QStringLiteral(".crt"), Tls(certificate) + QStringLiteral(".key"),
                  [status, body](const SimHttpsServer::Request&) {
                      return SimHttpsServer::Response{status, body, {}};
                  }),
          FDefault(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration trusting = FDefault;
        trusting.addCaCertificates(QSslCertificate::fromPath(Tls("trusted.crt")));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    // Without this the added certificate would stay trusted in later tests of the same process.
    ~TVersionServer() { QSslConfiguration::setDefaultConfiguration(FDefault); }
    QUrl Url() const {
        return QUrl(QStringLiteral("https://%1/weben/edit_news/_version.txt").arg(FServer.HostPort()));
    }
    QByteArray Request() const {
        // Empty means that no request has arrived; otherwise the latest one is returned, even if
        // earlier runs used the same server.
        const auto requests = FServer.Requests();
        return requests.empty() ? QByteArray() : requests.back().RawTarget;
    }

private:
    SimHttpsServer FServer;
    QSslConfiguration FDefault;
};

struct TCheck {
    QString Out;
    QString Err;
    QByteArray Request;
    QUrl Url;
};

template <typename Server> TCheck CheckAt(Server& server) {
    TVirtualClock clock; // the closing one-second pause costs no time
    TScopedClock scoped(clock);
    TCmdHarness h;
    CheckForUpdate(server.Url(), true);
    // Holds for failed checks as well: they show in the error text, not in the exit code.
    EXPECT_EQ(ExitCode(), 0);
    return {h.Out(), h.Err(), server.Request(), server.Url()};
}

TCheck CheckAgainst(int status, const QByteArray& body) {
    TVersionServer server(status, body);
    return CheckAt(server);
}

} // namespace

TEST(UpdateCheck, ComparesThePublishedVersionWithOurs) {
    SetExitCode(0);
    const QString own = QString::number(OwnVersionNumber(GetFileVersionShort()));
    // One above our own number, so the test survives a version change. For version 4.05 this is
    // 406, which newerText splits into 4 and 06 to give 4.06; the split relies on three digits.
    const QByteArray newer = QByteArray::number(OwnVersionNumber(GetFileVersionShort()) + 1);
    const QString newerText =
        QString::fromLatin1(newer.left(1)) + u'.' + QString::fromLatin1(newer.mid(1, 2));

    // Records of other names stand before and after ours, one of them starting with the same
    // letters, so the right record has to be picked out.
    const TCheck check = CheckAgainst(200, "^IDE;450;^NEWS;12;^IDE_CMD;" + newer + ";^OTHER;1;");
    EXPECT_EQ(check.Request, "/weben/edit_news/_version.txt");
    // The link keeps the host and port that were asked and replaces the path, hence the port from
    // check.Url.
    EXPECT_EQ(check.Out.toStdString(),
              ("\n New version of ORVA_IDE_Command " + newerText + " is available. See https://127.0.0.1:" +
               QString::number(check.Url.port()) + "/technology/orva-ide/orva-ide-command\n")
                  .toStdString());

    // An equal number counts as the latest version, and so does a published number that is not
    // above ours, such as 100 below.
    EXPECT_EQ(CheckAgainst(200, "^IDE_CMD;" + own.toLatin1() + ";").Out.toStdString(),
              "\n You already use the latest version.\n");
    EXPECT_EQ(CheckAgainst(200, "^IDE_CMD;100;").Out.toStdString(),
              "\n You already use the latest version.\n");
    // Without the record the first 8 characters are dropped and the rest is read the same way.
    EXPECT_EQ(CheckAgainst(200, "12345678100;").Out.toStdString(),
              "\n You already use the latest version.\n");
}

TEST(UpdateCheck, FailuresAreReportedWithoutAnExitCode) {
    SetExitCode(0);
    const char* failure = " ORVA web server communication failed.\n";
    // In turn: an error status with an otherwise good record, a value that is no number, a record
    // without its closing semicolon, and an empty body.
    for (const auto& [status, body] : {std::pair<int, QByteArray>{404, "^IDE_CMD;999;"},
                                       {200, "^IDE_CMD;abc;"},
                                       {200, "^IDE_CMD;999"},
                                       {200, ""}}) {
        SCOPED_TRACE(body.toStdString());
        const TCheck check = CheckAgainst(status, body);
        EXPECT_EQ(check.Out.toStdString(), "\n");
        EXPECT_EQ(check.Err.toStdString(), failure);
    }

    // A plain http address is not asked at all, and a server whose certificate does not verify is not
    // believed, whatever version they offer.
    {
        TPlainServer plain(200, "^IDE_CMD;999;");
        const TCheck check = CheckAt(plain);
        EXPECT_EQ(check.Err.toStdString(), failure);
        EXPECT_TRUE(check.Request.isEmpty());
    }
    {
        TVersionServer untrusted(200, "^IDE_CMD;999;", "untrusted");
        const TCheck check = CheckAt(untrusted);
        EXPECT_EQ(check.Out.toStdString(), "\n");
        EXPECT_EQ(check.Err.toStdString(), failure);
    }

    TCmdHarness h;
    // With false as the second argument the message is about the connection, not about the server,
    // and the exit code still stays 0.
    CheckForUpdate(QUrl("http://127.0.0.1:1/x"), false);
    EXPECT_EQ(h.Out().toStdString(), "\n");
    EXPECT_EQ(h.Err().toStdString(), " Internet connection is not available.\n");
    EXPECT_EQ(ExitCode(), 0);
}

// The tool asks the program-wide connection rule, the one the IDE asks: offline, the server is not
// asked; online, it is.
TEST(UpdateCheck, TheToolFollowsTheProgramsConnectionRule) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    TVersionServer server(200, "^IDE_CMD;100;");
    TScopedEnv url("ORVAIDECMD_UPDATE_URL", server.Url().toString().toLatin1());
    // Offline has to come first: the server remembers its requests, so after an online run
    // Request() would no longer be empty.
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online);
        SetInternetConnectedQuery([online] { return online; });
        const TRunResult run = RunTool({QStringLiteral("-u")});
        SetInternetConnectedQuery({});
        EXPECT_EQ(run.Err.contains(QLatin1String(" Internet connection is not available.")), !online);
        EXPECT_EQ(run.Out.contains(QLatin1String("You already use the latest version.")), online);
        EXPECT_EQ(server.Request().isEmpty(), !online);
    }
}

TEST(UpdateCheck, VersionNumbersAndAddresses) {
    EXPECT_EQ(OwnVersionNumber("1.00"), 100);
    EXPECT_EQ(OwnVersionNumber("4.05"), 405);
    // A two-digit major version does not give 1005; the result stays at three digits.
    EXPECT_EQ(OwnVersionNumber("10.05"), 100);
    EXPECT_EQ(PublishedVersion("x^IDE_CMD;101;"), "101");
    // The port survives, while the path and the query are dropped.
    EXPECT_EQ(UpdatePageAddress(QUrl("https://example.org:8443/a/b.txt?x=1")),
              "https://example.org:8443/technology/orva-ide/orva-ide-command");
    {
        // The inner block ends this override before the variable is set again below.
        TScopedEnv env("ORVAIDECMD_UPDATE_URL", "https://updates.example.org/v.txt");
        EXPECT_EQ(UpdateCheckUrl().toString(), "https://updates.example.org/v.txt");
    }
    TScopedEnv env("ORVAIDECMD_UPDATE_URL", QByteArray());
    EXPECT_EQ(UpdateCheckUrl().scheme(), "https");
}

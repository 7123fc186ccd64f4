#include "cmdharness.h"

#include "cmd/errorlist_cmd.h"
#include "cmd/help_cmd.h"
#include "cmd/updatecheck_cmd.h"
#include "platform/clock.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace cmd;

namespace {

// A plain HTTP server on 127.0.0.1 that answers every request with one fixed reply.
class TVersionServer {
public:
    TVersionServer(int status, const QByteArray& body) {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this, status, body] {
            QTcpSocket* socket = FServer.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, status, body] {
                FRequest += socket->readAll();
                if (!FRequest.contains("\r\n\r\n")) {
                    return;
                }
                socket->write("HTTP/1.1 " + QByteArray::number(status) +
                              " X\r\nContent-Type: text/plain\r\n" + "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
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

struct TCheck {
    QString Out;
    QString Err;
    QByteArray Request;
    QUrl Url;
};

TCheck CheckAgainst(int status, const QByteArray& body) {
    TVirtualClock clock; // the closing one-second pause costs no time
    TScopedClock scoped(clock);
    TCmdHarness h;
    TVersionServer server(status, body);
    CheckForUpdate(server.Url(), true);
    EXPECT_EQ(ExitCode(), 0);
    return {h.Out(), h.Err(), server.Request(), server.Url()};
}

} // namespace

TEST(UpdateCheck, ComparesThePublishedVersionWithOurs) {
    SetExitCode(0);
    const QString own = QString::number(OwnVersionNumber(GetFileVersionShort()));
    const QByteArray newer = QByteArray::number(OwnVersionNumber(GetFileVersionShort()) + 1);
    const QString newerText =
        QString::fromLatin1(newer.left(1)) + u'.' + QString::fromLatin1(newer.mid(1, 2));

    const TCheck check = CheckAgainst(200, "^IDE;450;^NEWS;12;^IDE_CMD;" + newer + ";^OTHER;1;");
    EXPECT_TRUE(check.Request.startsWith("GET /weben/edit_news/_version.txt HTTP/1.1\r\n"));
    EXPECT_EQ(check.Out.toStdString(),
              ("\n New version of ORVA_IDE_Command " + newerText + " is available. See http://127.0.0.1:" +
               QString::number(check.Url.port()) + "/technology/orva-ide/orva-ide-command\n")
                  .toStdString());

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
    for (const auto& [status, body] : {std::pair<int, QByteArray>{404, "^IDE_CMD;999;"},
                                       {200, "^IDE_CMD;abc;"},
                                       {200, "^IDE_CMD;999"},
                                       {200, ""}}) {
        SCOPED_TRACE(body.toStdString());
        const TCheck check = CheckAgainst(status, body);
        EXPECT_EQ(check.Out.toStdString(), "\n");
        EXPECT_EQ(check.Err.toStdString(), failure);
    }

    TCmdHarness h;
    CheckForUpdate(QUrl("http://127.0.0.1:1/x"), false);
    EXPECT_EQ(h.Out().toStdString(), "\n");
    EXPECT_EQ(h.Err().toStdString(), " Internet connection is not available.\n");
    EXPECT_EQ(ExitCode(), 0);
}

TEST(UpdateCheck, VersionNumbersAndAddresses) {
    EXPECT_EQ(OwnVersionNumber("1.00"), 100);
    EXPECT_EQ(OwnVersionNumber("4.05"), 405);
    EXPECT_EQ(OwnVersionNumber("10.05"), 100);
    EXPECT_EQ(PublishedVersion("x^IDE_CMD;101;"), "101");
    EXPECT_EQ(UpdatePageAddress(QUrl("https://example.org:8443/a/b.txt?x=1")),
              "https://example.org:8443/technology/orva-ide/orva-ide-command");
    {
        TScopedEnv env("ORVAIDECMD_UPDATE_URL", "https://updates.example.org/v.txt");
        EXPECT_EQ(UpdateCheckUrl().toString(), "https://updates.example.org/v.txt");
    }
    TScopedEnv env("ORVAIDECMD_UPDATE_URL", QByteArray());
    EXPECT_EQ(UpdateCheckUrl().scheme(), "https");
}

/*
 * Drives THttpWeb against a small HTTPS server in the test's own process and compares what the
 * check asks, logs, opens and stores. The fixture points the global SetupIDE at that server and
 * hands the check a host whose clock, connection state and callbacks belong to the test. A test
 * sets Server.Body, calls Run, which waits in an event loop until the check ends, and then reads
 * Texts, Log, Pages, Saves and SetupIDE. Log, Pages and Saves add up over the runs of one test,
 * while Texts covers the latest run.
 */
#include "ide/shell/updatecheck.h"
#include "state/setupide.h"
#include "testsupport.h"

#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>

#include <memory>

namespace {

// A one-file HTTPS server on 127.0.0.1 with the test certificate, which the client is set to trust.
class TVersionServer {
public:
    // Read at the moment a request is answered, so a test may change it between two runs.
    QByteArray Body;
    int Requests = 0;

    TVersionServer() {
        const QByteArray cert = ReadFileBytes(TestDataPath("tls/localhost.crt"));
        const QByteArray key = ReadFileBytes(TestDataPath("tls/localhost.key"));
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(QSslCertificate(cert));
        server.setPrivateKey(QSslKey(key, QSsl::Rsa));
        server.setPeerVerifyMode(QSslSocket::VerifyNone);
        FServer.setSslConfiguration(server);
        // QSslServer queues a connection once its TLS handshake is through, so a client that
        // rejects the certificate never gets as far as raising Requests.
        QObject::connect(&FServer, &QTcpServer::pendingConnectionAvailable, [this] {
            auto* socket = static_cast<QSslSocket*>(FServer.nextPendingConnection());
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                ++Requests;
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(Body.size()) + "\r\n\r\n" + Body);
                // Qt closes the socket after the pending bytes are written, so the reply still
                // goes out whole.
                socket->disconnectFromHost();
            });
        });
        // Port 0 lets the system pick a free port; Url() reads back the one it chose.
        FServer.listen(QHostAddress::LocalHost, 0);
        // The client trusts the test certificate; verification stays on.
        FClientDefault = QSslConfiguration::defaultConfiguration();
        QSslConfiguration client = FClientDefault;
        client.addCaCertificate(QSslCertificate(cert));
        QSslConfiguration::setDefaultConfiguration(client);
    }
    ~TVersionServer() { Distrust(); }
    // The default configuration is global to the process, so the saved one has to come back before
    // other tests run. A second call, by the destructor after a test's own, just sets the same
    // value again.
    void Distrust() { QSslConfiguration::setDefaultConfiguration(FClientDefault); }
    QString Url() const {
        return QStringLiteral("https://127.0.0.1:%1/_version.txt").arg(FServer.serverPort());
    }

private:
    QSslServer FServer;
    QSslConfiguration FClientDefault;
};

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        SetupIDE.IDEUpdate = true;
        SetupIDE.ORVANews = true;
        // Zero in both stored values makes the version question due and any positive news number
        // new.
        SetupIDE.Update = 0;
        SetupIDE.News = 0;
        SetupIDE.UpdateURL = Server.Url();
        Host.ProgramVersion = "4.45";
        Host.InternetConnected = [this] { return Connected; };
        Host.AddLog = [this](const QString& html) { Log << html; };
        Host.SaveSettings = [this] {
            ++Saves;
            return true;
        };
        Host.OpenPage = [this](const QUrl& page) { Pages << page.toString(); };
        // A fixed clock keeps the day count the same through a test, so stored days can be set
        // relative to it.
        Host.Now = [] { return QDateTime(QDate(2026, 3, 1), QTime(12, 0)); };
    }
    // Runs one check to its end.
    void Run(bool explicitCheck, int answer = 1) {
        // Assigning straight away would build the new recorder first and then let the old one's
        // destructor take the handler away from it.
        Messages.reset(); // its destructor uninstalls the handler
        Messages = std::make_unique<TMessageRecorder>(answer);
        THttpWeb check(explicitCheck, Host);
        check.FinishDelayMs = 0;
        QEventLoop loop;
        QObject::connect(&check, &THttpWeb::Finished, &loop, &QEventLoop::quit);
        // Bounds the wait: if the check hangs, the loop ends after ten seconds and the assertion
        // on Running() fails.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        check.Start();
        // Without a connection the check can be over when Start returns. Its quit would then have
        // come before exec, and the loop would sit until the timeout.
        if (check.Running())
            loop.exec();
        ASSERT_FALSE(check.Running());
    }
    // Needs an earlier Run, since the recorder does not exist before that.
    QStringList Texts() const {
        QStringList out;
        for (const TMessageRequest& m : Messages->Messages)
            out << m.Text;
        return out;
    }
    TVersionServer Server;
    TUpdateCheckHost Host;
    bool Connected = true;
    QStringList Log;
    QStringList Pages;
    int Saves = 0;
    std::unique_ptr<TMessageRecorder> Messages;
};

} // namespace

TEST(UpdateCheckText, RecordsVersionsAndDays) {
    const TUpdateServerText t = CutUpdateText("junk^IDE;452;more^NEWS;17;end");
    EXPECT_EQ(t.VerIDE, "452");
    EXPECT_EQ(t.IDNews, "17");
    int n = 0;
    EXPECT_TRUE(RunningVersionNumber("4.45", n));
    EXPECT_EQ(n, 445);
    EXPECT_TRUE(RunningVersionNumber("10.05", n)); // cut to its first four characters
    EXPECT_EQ(n, 100);
    EXPECT_EQ(NewVersionQuestion("452"),
              "New version of ORVA IDE 4.52 is available.\rDo you wish to download it?");
    EXPECT_EQ(NewVersionQuestion("4510"),
              "New version of ORVA IDE 4.51 is available.\rDo you wish to download it?");
    // The count is in days from 30 December 1899: 11:00 on the 31st is 1.46 and gives 1, 13:00 is
    // 1.54 and gives 2.
    EXPECT_EQ(DayCount(QDateTime(QDate(1899, 12, 31), QTime(11, 0))), 1);
    EXPECT_EQ(DayCount(QDateTime(QDate(1899, 12, 31), QTime(13, 0))), 2); // rounded
}

TEST_F(UpdateCheck, AutomaticCheckAsksOnceAWeekAndReportsNews) {
    Server.Body = "x^IDE;452;^NEWS;17;";
    Run(false, 7);
    const int today = DayCount(Host.Now());
    ASSERT_EQ(Texts().size(), 2);
    EXPECT_EQ(Texts()[0], "New version of ORVA IDE 4.52 is available.\rDo you wish to download it?");
    EXPECT_EQ(Texts()[1], "There are news on ORVA website.\rDo you wish to display them?");
    // The day is stored although the answer was No, which is what keeps the next run quiet.
    EXPECT_EQ(SetupIDE.Update, today);
    EXPECT_EQ(SetupIDE.News, 17);
    EXPECT_TRUE(Pages.isEmpty()); // answered No
    EXPECT_EQ(Log.last(), "<B>ORVA web server data transfer OK</B>");

    // Within seven day counts the version is not asked again; News 17 is not newer.
    Run(false, 1);
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_EQ(Server.Requests, 2);

    // News 16 and a Yes open the news page.
    SetupIDE.News = 16;
    Run(false, 1);
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_EQ(SetupIDE.News, 17);
    ASSERT_EQ(Pages.size(), 1);
    EXPECT_TRUE(Pages[0].endsWith("/news"));
    EXPECT_EQ(Saves, 3);
}

TEST_F(UpdateCheck, TheStoredDayOfAnyValueAsksAtMostOnceAWeek) {
    Server.Body = "^IDE;452;^NEWS;0;";
    const int today = DayCount(Host.Now());
    struct TCase {
        int32_t Stored;
        bool Asks;
    };
    // Six days back is too soon and seven is due. A day in the future counts as due as well, or a
    // wrong clock could silence the question for years. The two int32_t limits catch a difference
    // taken in 32 bits, which would overflow for the smallest value.
    for (const TCase c : {TCase{today - 6, false}, TCase{today - 7, true}, TCase{today, false},
                          TCase{today + 1, true}, TCase{std::numeric_limits<int32_t>::max(), true},
                          TCase{std::numeric_limits<int32_t>::min(), true}}) {
        SetupIDE.Update = c.Stored;
        Run(false, 7);
        EXPECT_EQ(Texts().size(), c.Asks ? 1 : 0) << c.Stored;
        EXPECT_EQ(SetupIDE.Update, c.Asks ? today : c.Stored) << c.Stored;
    }
}

TEST_F(UpdateCheck, ExplicitCheckAlwaysAnswers) {
    Server.Body = "^IDE;445;^NEWS;99;";
    Run(true);
    EXPECT_EQ(Texts(), QStringList{"You already have the latest version installed."}); // no news question
    // The explicit check leaves the news number alone too, so 99 is still unseen for the next
    // automatic check.
    EXPECT_EQ(SetupIDE.News, 0);

    Server.Body = "^IDE;452;^NEWS;1;";
    SetupIDE.Update = DayCount(Host.Now()); // asked today already: the explicit check still asks
    Run(true, 1);
    ASSERT_EQ(Texts().size(), 1);
    ASSERT_EQ(Pages.size(), 1);
    EXPECT_TRUE(Pages[0].startsWith("https://127.0.0.1:"));
}

TEST_F(UpdateCheck, NoConnectionAndFailures) {
    Connected = false;
    Run(true);
    // The user who asked gets a box; the automatic check in the same state stays silent, and
    // neither sends a request.
    EXPECT_EQ(Texts(), QStringList{"Internet connection is not available."});
    EXPECT_TRUE(Log.isEmpty());
    Run(false);
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_EQ(Server.Requests, 0);

    Connected = true;
    const QString failed = "<FONT color=\"#D20000\"><B>ORVA web server communication failed</B></FONT>";
    Server.Body = "^IDE;abc;^NEWS;1;"; // not a number
    Run(true);
    EXPECT_EQ(Log.last(), failed);
    EXPECT_TRUE(Texts().isEmpty());

    // A server whose certificate is not trusted is never believed.
    Log.clear();
    // A well-formed newer version, so the failure below can come from the certificate but not from
    // the text.
    Server.Body = "^IDE;452;^NEWS;1;";
    Server.Distrust();
    Run(true);
    EXPECT_EQ(Log, QStringList{failed});
    EXPECT_TRUE(Texts().isEmpty());
    // Only https is asked.
    Log.clear();
    SetupIDE.UpdateURL = QStringLiteral("http://127.0.0.1/_version.txt");
    Run(true);
    EXPECT_EQ(Log, QStringList{failed});

    // The automatic check with both settings off does nothing.
    SetupIDE.IDEUpdate = SetupIDE.ORVANews = false;
    SetupIDE.UpdateURL = Server.Url();
    const int before = Server.Requests;
    Run(false);
    EXPECT_EQ(Server.Requests, before);
}

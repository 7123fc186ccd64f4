/*
 * Asks the web server for a short version text and turns it into at most two questions, one on a
 * newer program and one on news. Start sends the request, Received takes the reply, CutUpdateText
 * splits it and ShowResult compares it with the running version and the stored settings. Every
 * path ends in Finish, which emits Finished. SetupIDE carries the day of the last question and the
 * last news number from one check to the next. The host's callbacks may be left empty; each is
 * tested before it is called.
 */
#include "ide/shell/updatecheck.h"

#include "common/messagesink.h"
#include "state/setupide.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cmath>
#include <stdexcept>

namespace {

const QString kFailed =
    QStringLiteral("<FONT color=\"#D20000\"><B>ORVA web server communication failed</B></FONT>");

// Returns what lies between the mark and the next semicolon. In "^IDE;452;^NEWS;17;" the mark
// "^IDE;" is at 0 and 5 long, so the rest starts at "452;" and is cut to "452". Without a
// semicolon the whole rest is returned.
QString CutAfter(const QString& text, const QString& mark) {
    // Deleting from the start up to the mark's position + its length - 1 (0-based): a missing mark
    // (position -1) deletes the first length - 1 characters.
    const int pos = int(text.indexOf(mark));
    const QString rest = text.mid(pos + int(mark.size()));
    const int end = int(rest.indexOf(u';'));
    return end < 0 ? rest : rest.left(end);
}

// Throws on empty, non-numeric or overflowing text, so ShowResult can handle every bad record in
// its one catch. Spaces and line ends around the number are accepted.
int ToInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw std::runtime_error("not a number");
    return v;
}

} // namespace

TUpdateServerText CutUpdateText(const QString& text) {
    return {CutAfter(text, QStringLiteral("^IDE;")), CutAfter(text, QStringLiteral("^NEWS;"))};
}

// Only the first four characters count, so "4.45.2" also gives 445. Comparing with the server's
// number relies on one digit before the point and two after it.
bool RunningVersionNumber(const QString& programVersion, int& number) {
    QString v = programVersion.left(4);
    const int dot = int(v.indexOf(u'.'));
    if (dot >= 0)
        v.remove(dot, 1);
    bool ok = false;
    number = v.toInt(&ok, 10);
    return ok;
}

int DayCount(const QDateTime& when) {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const QDateTime local = when.toLocalTime();
    const QDateTime noZone(local.date(), local.time());
    // Rounding carries an evening over to the next day: 1 January 1900 at 06:00 is 2.25 and gives
    // 2, at 18:00 it is 2.75 and gives 3.
    const double days = double(epoch.msecsTo(noZone)) / 86400000.0;
    return int(std::lround(days));
}

QString NewVersionQuestion(const QString& verIDE) {
    return QStringLiteral("New version of ORVA IDE ") + verIDE.left(1) + u'.' + verIDE.mid(1, 2) +
           QStringLiteral(" is available.\rDo you wish to download it?");
}

THttpWeb::THttpWeb(bool explicitCheck, TUpdateCheckHost host, QObject* parent)
    : QObject(parent), FUpdateIDE(explicitCheck), FHost(std::move(host)) {}

THttpWeb::~THttpWeb() = default;

// Scheme, host and port are kept from the version file's address; only the path is replaced, and
// query and fragment are dropped.
QUrl THttpWeb::DownloadPage(const QUrl& versionFile) {
    QUrl page = versionFile.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    page.setPath(QStringLiteral("/technology/orva-ide/download"));
    return page;
}

QUrl THttpWeb::NewsPage(const QUrl& versionFile) {
    QUrl page = versionFile.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    page.setPath(QStringLiteral("/news"));
    return page;
}

// Finished can be emitted before this returns, so connect to it before calling Start.
void THttpWeb::Start() {
    FRunning = true;
    // With nothing to check the network is not asked either (the query loads its backend).
    if (!FUpdateIDE && !SetupIDE.IDEUpdate && !SetupIDE.ORVANews) {
        Finish();
        return;
    }
    // Without a callback the connection is taken to be there and the request itself finds out.
    // Only an explicit check tells the user that it is missing; the quiet one just ends.
    const bool connected = !FHost.InternetConnected || FHost.InternetConnected();
    if (FUpdateIDE && !connected) {
        InfoShow(0, mtWarning, QStringLiteral("Internet connection is not available."), cbOK, 350, 0);
        Finish();
        return;
    }
    if (!connected) {
        Finish();
        return;
    }
    FUrl = QUrl(SetupIDE.UpdateURL);
    // Only an https address is asked: the answer decides what the user is offered to download.
    if (!FUrl.isValid() || FUrl.scheme() != QLatin1String("https")) {
        LogFailure();
        Finish();
        return;
    }
    FHttp = new QNetworkAccessManager(this);
    QNetworkRequest request(FUrl);
    request.setTransferTimeout(TimeoutMs);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = FHttp->get(request);
    connect(reply, &QNetworkReply::encrypted, this, [this] {
        if (FHost.AddLog)
            FHost.AddLog(QStringLiteral("ORVA web server connected"));
    });
    // The finished signal also comes after an error or a timeout, so Received is the one place
    // where a request ends.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Received(reply); });
}

void THttpWeb::Received(QNetworkReply* reply) {
    // The reply is still emitting its signal here, so it is deleted later, from the event loop,
    // and stays readable below.
    reply->deleteLater();
    const bool ok = reply->error() == QNetworkReply::NoError;
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    if (FHost.AddLog && reply->isFinished() && ok)
        FHost.AddLog(QStringLiteral("ORVA web server disconnected"));
    if (!ok)
        LogFailure();
    else
        ShowResult(CutUpdateText(QString::fromLatin1(body)));
    // Running stays true during the pause. The timer is bound to this object, so nothing fires if
    // it is destroyed first.
    if (FinishDelayMs > 0)
        QTimer::singleShot(FinishDelayMs, this, &THttpWeb::Finish);
    else
        Finish();
}

void THttpWeb::ShowResult(const TUpdateServerText& text) {
    try {
        int running = 0;
        if (!RunningVersionNumber(FHost.ProgramVersion, running))
            throw std::runtime_error("version");
        const int server = ToInt(text.VerIDE);
        const bool newer = running < server;
        const int today = DayCount(FHost.Now ? FHost.Now() : QDateTime::currentDateTime());
        // The stored day comes from the settings file: summed wide, and a day after today (a damaged
        // file) does not put the next question off for ever.
        const int64_t asked = SetupIDE.Update;
        // A question on day 100 holds the next quiet one back through day 106; on day 107 it may
        // come again.
        const bool weekGone = asked + 6 < today || asked > today;
        // An explicit check ignores both the setting and the week's wait.
        if ((FUpdateIDE && newer) || (!FUpdateIDE && newer && SetupIDE.IDEUpdate && weekGone)) {
            if (InfoShow(0, mtInformation, NewVersionQuestion(text.VerIDE), cbYesNo, 350, 3) == 1 &&
                FHost.OpenPage)
                FHost.OpenPage(DownloadPage(FUrl));
            // The day is stored after either answer, so a refusal also starts the week's wait.
            SetupIDE.Update = today;
            if (FHost.SaveSettings)
                FHost.SaveSettings();
        } else if (FUpdateIDE) {
            InfoShow(0, mtInformation, QStringLiteral("You already have the latest version installed."), cbOK,
                     350, 3);
        }
        if (!FUpdateIDE) {
            // The number is read even when news is switched off, so a bad one still ends in the
            // failure line, after the version question has been dealt with.
            const int news = ToInt(text.IDNews);
            if (news > SetupIDE.News && SetupIDE.ORVANews) {
                if (InfoShow(0, mtInformation,
                             QStringLiteral("There are news on ORVA website.\rDo you wish to display them?"),
                             cbYesNo, 350, 3) == 1 &&
                    FHost.OpenPage)
                    FHost.OpenPage(NewsPage(FUrl));
                // Stored after either answer, so the same news item is not offered twice.
                SetupIDE.News = news;
                if (FHost.SaveSettings)
                    FHost.SaveSettings();
            }
        }
        if (FHost.AddLog)
            FHost.AddLog(QStringLiteral("<B>ORVA web server data transfer OK</B>"));
    } catch (const std::exception&) {
        LogFailure();
    }
}

void THttpWeb::LogFailure() {
    if (FHost.AddLog)
        FHost.AddLog(kFailed);
}

void THttpWeb::Finish() {
    if (!FRunning)
        return;
    // Cleared before the signal, so a connected slot already sees the check as ended; the test
    // above keeps it to one signal per Start.
    FRunning = false;
    emit Finished();
}

#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The two records of the server's version text: the newest program version as digits without a
// point ("452" for 4.52) and the number of the newest news item.
struct TUpdateServerText {
    QString VerIDE;
    QString IDNews;
};
// Cuts the records out of the text. A missing mark cuts from the mark's length into the text, as
// the server's old clients do; the result then is usually no number.
TUpdateServerText CutUpdateText(const QString& text);

// The running version as a number: "4.45" gives 445; false when it is not one.
bool RunningVersionNumber(const QString& programVersion, int& number);

// Days since 30 December 1899, rounded to the nearest whole day.
int DayCount(const QDateTime& when);

// The question about a newer version ("452" names 4.52).
QString NewVersionQuestion(const QString& verIDE);

// What the update check needs of the program.
struct TUpdateCheckHost {
    QString ProgramVersion; // "4.45"
    std::function<bool()> InternetConnected;
    std::function<void(const QString& html)> AddLog;
    std::function<bool()> SaveSettings;
    std::function<void(const QUrl& page)> OpenPage;
    std::function<QDateTime()> Now;
};

// One request to the maker's web server for its version text; tells the user about a newer
// program version or news on the web site. The request runs in the background (the window stays
// responsive); the questions, the log lines and the settings it stores happen on the
// user-interface thread. The address is the setting UpdateURL (https, certificate verified); the
// download and news pages are fixed pages of the same server.
class THttpWeb : public QObject {
    Q_OBJECT
public:
    // explicitCheck: the Help menu's Check for Update; false for the quiet check at start-up.
    THttpWeb(bool explicitCheck, TUpdateCheckHost host, QObject* parent = nullptr);
    ~THttpWeb() override;

    // Starts the one request; Finished follows when it has ended (also at once when nothing is
    // asked).
    void Start();
    bool Running() const { return FRunning; }

    // The pause after the exchange before the check ends.
    int FinishDelayMs = 1000;
    int TimeoutMs = 120000;

    static QUrl DownloadPage(const QUrl& versionFile);
    static QUrl NewsPage(const QUrl& versionFile);

signals:
    void Finished();

private:
    void Received(QNetworkReply* reply);
    void ShowResult(const TUpdateServerText& text);
    void LogFailure();
    void Finish();

    bool FUpdateIDE;
    TUpdateCheckHost FHost;
    QNetworkAccessManager* FHttp = nullptr;
    bool FRunning = false;
    QUrl FUrl;
};

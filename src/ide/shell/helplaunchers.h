#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The documents and pages the Help and Tools menus open.

// A document of the program's folder: the file and the message when it is missing.
struct THelpDocument {
    QString RelativePath; // under the program's folder
    QString MissingText;
    int MessageWidth;
    bool CloseButton; // cbClose, else cbOK
};
// A page of the user guide; its start page when none is named.
THelpDocument HelpFileDocument(const QString& page = QString());
THelpDocument ReleaseNotesDocument();
THelpDocument CompilerLicenceDocument();
THelpDocument CompilerGuideDocument();

// The maker's web pages.
enum TWebPage { wpHome, wpNews, wpFAQ, wpSupport };
QUrl WebPageUrl(TWebPage page);

// Opens a document of the program's folder with the desktop's handler, or shows its missing-file
// message. True when it was found.
bool OpenHelpDocument(const THelpDocument& document, const QString& programDir);
// Hands a file or web address to the desktop's handler; when the desktop cannot open it, says so
// ("Cannot open <target>: <why>.") instead of doing nothing. True when it was handed over.
bool OpenOrReport(const QString& target);

// The program's handler of files and web addresses: the desktop's opener is started and watched,
// so that an opener that cannot open the address (no browser, no program for the file) is
// reported as OpenOrReport reports a refusal, instead of the address silently going nowhere.
class TDesktopOpener : public QObject {
    Q_OBJECT
public:
    explicit TDesktopOpener(QObject* parent = nullptr);
    ~TDesktopOpener() override;
    // The opener program (xdg-open, found on the path).
    QString Program;
    // Takes file, http, https and mailto addresses for the whole program.
    void Install();

public slots:
    void Open(const QUrl& url);

private:
    bool FInstalled = false;
};

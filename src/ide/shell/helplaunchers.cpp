/*
 * Opens help documents and web addresses through the desktop and turns a failure into an error
 * message. A document is described by its path under the program's folder and its missing-file
 * text; OpenHelpDocument checks that it exists and passes the full path to OpenOrReport, which
 * reports a refusal at once. TDesktopOpener, once installed, receives the addresses given to
 * QDesktopServices and starts xdg-open for them. Its failures arrive later through process signals
 * and end in the same ReportNotOpened.
 */
#include "ide/shell/helplaunchers.h"

#include "common/messagesink.h"
#include "platform/shellhelpers.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

// The user guide is a folder of HTML pages beside the program.
THelpDocument HelpFileDocument(const QString& page) {
    // The message names the path with its folder: "release.html" gives File "Help/release.html"
    // not found.
    const QString file = QStringLiteral("Help/") + (page.isEmpty() ? QStringLiteral("index.html") : page);
    return {file, QStringLiteral("File \"") + file + QStringLiteral("\" not found."), 320, true};
}

THelpDocument ReleaseNotesDocument() {
    return HelpFileDocument(QStringLiteral("release.html"));
}

THelpDocument CompilerLicenceDocument() {
    return {QStringLiteral("CC5X/LicenceAgreement.html"),
            QStringLiteral("File \"LicenceAgreement.html\" not found."), 340, false};
}

THelpDocument CompilerGuideDocument() {
    return {QStringLiteral("CC5X/User_Guide_CC5X-35.pdf"),
            QStringLiteral("File \"User_Guide_CC5X-35.pdf\" not found."), 340, false};
}

QUrl WebPageUrl(TWebPage page) {
    static const char* const pages[] = {"https://www.orva-ide.example/", "https://www.orva-ide.example/news",
                                        "https://www.orva-ide.example/faq",
                                        "https://www.orva-ide.example/support"};
    // The enumerator is the index, so the array must keep the order of TWebPage and gain an entry
    // with each new value.
    return QUrl(QString::fromLatin1(pages[page]));
}

bool OpenHelpDocument(const THelpDocument& document, const QString& programDir) {
    const QString path = QDir(programDir).filePath(document.RelativePath);
    if (!QFileInfo::exists(path)) {
        InfoShow(0, mtError, document.MissingText, document.CloseButton ? cbClose : cbOK,
                 document.MessageWidth, 2);
        return false;
    }
    OpenOrReport(path);
    // The result says that the document was found, even when OpenOrReport has just reported that
    // it could not be opened.
    return true;
}

namespace {

void ReportNotOpened(const QString& target, const QString& why) {
    InfoShow(0, mtError,
             QStringLiteral("Cannot open ") + QDir::toNativeSeparators(target) + QStringLiteral(": ") + why +
                 u'.',
             cbOK, 400, 2);
}

} // namespace

bool OpenOrReport(const QString& target) {
    QString why;
    if (ShellOpen(target, why))
        return true;
    ReportNotOpened(target, why);
    return false;
}

// The search runs once, at construction; an empty Program makes Open report the missing opener.
TDesktopOpener::TDesktopOpener(QObject* parent)
    : QObject(parent), Program(QStandardPaths::findExecutable(QStringLiteral("xdg-open"))) {}

namespace {
const char* const kOpenedSchemes[] = {"file", "http", "https", "mailto"};
}

TDesktopOpener::~TDesktopOpener() {
    // The handlers point at this object, so they must go before it does. Without Install there is
    // nothing of its own to remove.
    if (FInstalled)
        for (const char* scheme : kOpenedSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TDesktopOpener::Install() {
    // Qt calls the handler by this name, so Open must remain a slot that takes a QUrl.
    for (const char* scheme : kOpenedSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    FInstalled = true;
}

void TDesktopOpener::Open(const QUrl& url) {
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (Program.isEmpty()) {
        ReportNotOpened(target, QStringLiteral("no desktop file opener (xdg-open) is installed"));
        return;
    }
    // The opener ends once it has handed the address on, or at once when it cannot. One that goes on
    // running (a browser started in its place) is left alone and outlives the program.
    auto* opener = new QProcess;
    // The process has no parent because destroying a running QProcess would kill its program. Its
    // output goes straight to this program's own channels, so nobody has to read it.
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(opener, &QProcess::finished, opener, [opener, target](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0)
            ReportNotOpened(target, QStringLiteral("the desktop has no program to open it"));
        opener->deleteLater();
    });
    // After FailedToStart no finished signal follows, so the object is deleted here. A crash does
    // emit finished, and reporting it here as well would show two messages.
    connect(opener, &QProcess::errorOccurred, opener, [opener, target](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        ReportNotOpened(target, QStringLiteral("the desktop file opener could not be started"));
        opener->deleteLater();
    });
    opener->start(Program, {url.toString(QUrl::FullyEncoded)});
}

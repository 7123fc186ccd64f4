#include "ide/shell/helplaunchers.h"

#include "common/messagesink.h"
#include "platform/shellhelpers.h"

#include <QDir>
#include <QFileInfo>

// The user guide is a folder of HTML pages beside the program.
THelpDocument HelpFileDocument(const QString& page) {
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
    return true;
}

bool OpenOrReport(const QString& target) {
    QString why;
    if (ShellOpen(target, why))
        return true;
    InfoShow(0, mtError,
             QStringLiteral("Cannot open ") + QDir::toNativeSeparators(target) + QStringLiteral(": ") + why +
                 u'.',
             cbOK, 400, 2);
    return false;
}

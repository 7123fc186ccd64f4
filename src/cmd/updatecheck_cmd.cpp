/*
 * Compares the program's own version with the one published in a small text file and prints the
 * result. CheckForUpdate drives the rest: it fetches the file, lets PublishedVersion cut out the
 * version text and OwnVersionNumber bring the own version to the same scale, then compares two
 * integers. A failed transfer and an unreadable version on either side end in the same error
 * message.
 */
#include "cmd/updatecheck_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/help_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"
#include "device/httpsclient.h"
#include "platform/clock.h"

namespace cmd {

namespace {

const char kDefaultVersionFile[] = "https://www.orva-ide.example/weben/edit_news/_version.txt";
const char kProgramPage[] = "/technology/orva-ide/orva-ide-command";
const char kMarker[] = "^IDE_CMD;";
constexpr int kTransferTimeoutMs = 30000;

// Reads a decimal number; false when the text is not one.
bool ReadDecimal(const QString& text, int& value) {
    bool ok = false;
    // toInt stores 0 on failure, so value is overwritten even then and only the returned flag
    // tells the cases apart.
    value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

QUrl UpdateCheckUrl() {
    const QString setting = qEnvironmentVariable("ORVAIDECMD_UPDATE_URL");
    // A variable that is set but empty counts as not set.
    return QUrl(setting.isEmpty() ? QString::fromLatin1(kDefaultVersionFile) : setting);
}

QString UpdatePageAddress(const QUrl& versionFile) {
    // Scheme, host and port stay, so the page follows an overridden version file address to its
    // server.
    QUrl page = versionFile.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    page.setPath(QLatin1String(kProgramPage));
    return page.toString();
}

QString PublishedVersion(const QByteArray& reply) {
    QString text = QString::fromLatin1(reply);
    const int marker = text.indexOf(QLatin1String(kMarker));
    // sizeof counts the closing null character, so 10 - 1 skips the 9 characters of the marker.
    text = marker >= 0 ? text.mid(marker + int(sizeof(kMarker)) - 1) : text.mid(8);
    const int end = text.indexOf(u';');
    // Without a closing semicolon the result is a null string, which ReadDecimal refuses, so a
    // cut-off reply counts as a failed check.
    return end < 0 ? QString() : text.left(end);
}

int OwnVersionNumber(const QString& versionShort) {
    QString own = versionShort.left(4);
    const int point = own.indexOf(u'.');
    // Only the first point goes: "1.0.3" is cut to "1.0.", becomes "10." and gives -1.
    if (point >= 0) {
        own.remove(point, 1);
    }
    int value = -1;
    return ReadDecimal(own, value) ? value : -1;
}

void CheckForUpdate(const QUrl& versionFile, bool internetConnected) {
    if (!internetConnected) {
        UsbDevice->PrintError(QStringLiteral(" Internet connection is not available."), true);
        return;
    }
    // Only a verified https answer is believed: it decides which program the user is sent to fetch.
    THttpsClient client;
    client.SetTimeoutMs(kTransferTimeoutMs);
    const THttpsClient::TReply reply = client.Get(versionFile);

    int published = 0;
    int own = -1;
    QString publishedText;
    bool ok = reply.Kind == THttpsClient::TReply::Ok;
    if (ok) {
        publishedText = PublishedVersion(reply.Body);
        own = OwnVersionNumber(GetFileVersionShort());
        ok = ReadDecimal(publishedText, published) && own >= 0;
    }
    if (!ok) {
        UsbDevice->PrintError(QStringLiteral(" ORVA web server communication failed."), true);
        return;
    }
    Console->Writeln();
    if (own < published) {
        // The point is put back for display: against an own "1.00", read as 100, a published "101"
        // is newer and is shown as 1.01.
        Console->Writeln(QStringLiteral(" New version of ORVA_IDE_Command ") + publishedText.left(1) + u'.' +
                         publishedText.mid(1, 2) + QStringLiteral(" is available. See ") +
                         UpdatePageAddress(versionFile));
    } else {
        Console->Writeln(QStringLiteral(" You already use the latest version."));
    }
    Clock().SleepMs(1000);
}

} // namespace cmd

#pragma once

#include <QString>
#include <QUrl>

namespace cmd {

// The address of the maker's version file: the setting ORVAIDECMD_UPDATE_URL when set, else the
// built-in https address.
QUrl UpdateCheckUrl();
// The address of this program's page on the same server.
QString UpdatePageAddress(const QUrl& versionFile);

// The -u command: fetches the version file, picks this program's record and tells whether a newer
// version is published. Only a verified https answer counts: another address, or a server whose
// certificate does not verify, is a failed communication. It changes nothing and never sets the exit
// code.
void CheckForUpdate(const QUrl& versionFile, bool internetConnected);

// The version text of this program's record ("^IDE_CMD;101;" gives "101"); without the record, the
// reply less its first 8 characters up to the next ";".
QString PublishedVersion(const QByteArray& reply);
// The program's own version as a number: "1.00" gives 100, "10.05" is cut to "10.0" and gives 100.
int OwnVersionNumber(const QString& versionShort);

} // namespace cmd

#pragma once

#include <QByteArray>
#include <QString>

// Protected archives of one entry (the ".xmlzip" TR configuration files): a standard ZIP archive
// whose single entry is encrypted with the ZIP format's AES-256 method.

// Writes into zip an archive holding source as its one entry named itemName, encrypted with AES-256
// under password. Returns false on any error (zip is then empty).
bool ZipStream(const QByteArray& source, QByteArray& zip, const QString& itemName, const QString& password);

// The most an entry may unpack to: a configuration file the program writes into an archive is a few
// hundred kilobytes, and the XML reader takes no larger file either.
inline constexpr qint64 MaxArchiveEntrySize = 32 << 20;

// Extracts the first entry of the archive in zip into target, using password only when that entry is
// encrypted. Returns false on any error and target is then empty. For a wrong password or a damaged
// archive error is left empty, so the caller may ask for the password again; an entry that unpacks to
// more than MaxArchiveEntrySize is refused as soon as that shows, with a text for the user in error.
bool UnzipStream(const QByteArray& zip, QByteArray& target, const QString& password,
                 QString* error = nullptr);

// Writes zipFile holding every file and folder below baseFolder (entry names relative to it, "/"
// separators), stored without compression, each file encrypted with AES-256 when password is not
// empty, with the archive comment given. libzip writes a temporary file beside zipFile and renames
// it, so an existing archive is replaced only by a complete one. False with a reason in error.
bool ZipFolder(const QString& baseFolder, const QString& zipFile, const QByteArray& password,
               const QByteArray& comment, QString* error);

// True when the archive library can pack password-protected archives (AES-256).
bool ZipLibraryAvailable();

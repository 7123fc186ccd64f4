#pragma once

#include <QByteArray>
#include <QString>

// Protected archives of one entry (the ".xmlzip" TR configuration files): a standard ZIP archive
// whose single entry is encrypted with the ZIP format's AES-256 method.

// Writes into zip an archive holding source as its one entry named itemName, encrypted with AES-256
// under password. Returns false on any error (zip is then empty).
bool ZipStream(const QByteArray& source, QByteArray& zip, const QString& itemName, const QString& password);

// Extracts the first entry of the archive in zip into target, using password only when that entry is
// encrypted. Returns false on any error - a wrong password or a damaged archive - and target is then
// empty, so the caller may ask for the password again.
bool UnzipStream(const QByteArray& zip, QByteArray& target, const QString& password);

// True when the archive library can pack password-protected archives (AES-256).
bool ZipLibraryAvailable();

#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// File names and program arguments on Linux are bytes that need not be valid UTF-8. Decoded with
// DecodeRawName, a byte that is no part of a valid UTF-8 sequence becomes the lone surrogate
// U+DC80..U+DCFF (text decoded from UTF-8 never holds one), so EncodeRawName gives back the very
// same bytes. Valid UTF-8 decodes as everywhere else.
QString DecodeRawName(const QByteArray& bytes);
QByteArray EncodeRawName(const QString& text);

// Opens the file of such a name (a folder is refused, as QFile does). A name that is plain UTF-8
// opens through QFile's own name; any other through its bytes, and then QFile::fileName() is empty.
bool OpenRawName(QFile& file, const QString& name, QIODevice::OpenMode mode);

struct TRawFileStat {
    bool Exists = false;
    bool IsFile = false; // a regular file, or a link to one
    qint64 ModifiedMs = 0;
};
TRawFileStat StatRawName(const QString& name);

// Writes the whole file into a temporary file beside it and renames that over the name, so a
// failure leaves the old file as it was. An existing file keeps its permissions.
bool SaveRawName(const QString& name, const QByteArray& data);

// Appends data to the file, creating it. Only a regular file or a device is written, never a FIFO
// or a socket, and nothing waits for a reader; every byte must be written. False, with the
// system's reason in error, when that fails. An empty data writes nothing to a regular file but proves
// that it can be opened and has room for a line; a device is written an empty line to prove it.
bool AppendRawName(const QString& name, const QByteArray& data, QString* error = nullptr);

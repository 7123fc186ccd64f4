#pragma once

#include <QByteArray>
#include <QString>

// How reading a whole file ended.
enum class TReadFile { Ok, CannotOpen, NotRegular, TooLarge, ReadError };

// Reads a regular file whole when it holds at most maxSize bytes. Anything else (a FIFO, a device,
// a socket, a folder) is refused at once: the name is opened without waiting for a writer, so a
// FIFO never holds the caller, and nothing is read that could have no end. The name may carry raw
// bytes (DecodeRawName). error gets a short reason for the user to follow "the file": "is not a
// regular file", "is larger than 4 MB", or the system's text.
TReadFile ReadRegularFile(const QString& name, qint64 maxSize, QByteArray& data, QString* error = nullptr);

// The reason text of a refusal with the size limit in a readable unit ("is larger than 4 MB").
QString FileSizeLimitText(qint64 maxSize);

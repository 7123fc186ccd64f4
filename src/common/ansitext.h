#pragma once

#include <QByteArray>
#include <QString>

// "ANSI" text of the files users exchange with Windows machines is Windows-1252. Every one of its
// 256 byte values maps to a character and back, so ANSI bytes survive a read and a write unchanged.
QString AnsiToString(const QByteArray& bytes);

// Encodes text as Windows-1252. Characters the code page cannot hold become '?'; `lossless`, when
// given, tells whether every character was kept.
QByteArray StringToAnsi(const QString& text, bool* lossless = nullptr);

// Text encodings a byte-order mark can select; `Ansi` means no mark.
enum class TTextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The byte-order marks a text file may start with: UTF-8, UTF-16 little-endian and big-endian.
// Without one at offset 0 a file is read as ANSI, so ANSI text must not start with one.
TTextEncoding ByteOrderMark(const QByteArray& bytes);

// Decodes a whole text file: a byte-order mark selects its encoding, without one it is ANSI.
QString DecodeTextFile(const QByteArray& bytes, TTextEncoding* encoding = nullptr);

// Encodes a whole text file in `encoding`, with its byte-order mark.
QByteArray EncodeTextFile(const QString& text, TTextEncoding encoding);

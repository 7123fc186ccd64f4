#pragma once

#include <QDateTime>
#include <QString>

// When a file was first made. A file saved atomically is a new file at every save, so its birth
// time tells only the last save: the first one is carried from file to file in an extended
// attribute. The time is the attribute's when the file has one, else the file's birth time; null
// when neither can be read.
QDateTime FileCreationTime(const QString& fileName);
// Records `created` as the file's creation time (a file system without extended attributes keeps
// nothing, and the birth time serves).
void KeepFileCreationTime(const QString& fileName, const QDateTime& created);

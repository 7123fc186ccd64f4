#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Stores a few values of one section of an INI file without parsing and rewriting the document: when
// the section and every key are there, only their values change in the file's bytes, in place when
// each keeps its length (nothing is written when none changes), else through a temporary file that
// replaces the old one. Returns false and writes nothing when the file cannot be read, is not
// single-byte or UTF-8 text, or lacks the section or a key; the caller then saves the document the
// ordinary way.
bool PatchIniValues(const QString& fileName, const QString& section,
                    const QList<QPair<QString, QString>>& values);

#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Answers "is this path a regular file (or a link to one)?" for many paths, reading each folder once
// instead of asking the file system about every path: a project lists tens of thousands of files in
// a few hundred folders.
class TFolderFiles {
public:
    bool IsFile(const QString& path);

private:
    QHash<QString, QSet<QString>> FFolders;
    QSet<QString> FUnlisted;
    // The folder asked about last: a project lists its files folder by folder.
    QString FLastFolder;
    QSet<QString> FLastNames;
    bool FLastUnlisted = false;
};

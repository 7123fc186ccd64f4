#include "platform/folderfiles.h"

#include "platform/rawfilename.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The names of the regular files of a folder (links followed); false when it cannot be listed.
bool ReadFolder(const QString& folder, QSet<QString>& names) {
    DIR* dir = opendir(EncodeRawName(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFile = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (isFile)
            names.insert(DecodeRawName(QByteArray(entry->d_name)));
    }
    closedir(dir);
    return true;
}

} // namespace

bool TFolderFiles::IsFile(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash + 1 >= path.size())
        return StatRawName(path).IsFile;
    const QStringView folder = QStringView(path).left(slash);
    if (FLastFolder.isNull() || folder != FLastFolder) {
        FLastFolder = folder.toString();
        auto it = FFolders.find(FLastFolder);
        if (it == FFolders.end()) {
            QSet<QString> names;
            // A folder that may be passed through but not listed is asked about each path.
            if (!ReadFolder(FLastFolder, names))
                FUnlisted.insert(FLastFolder);
            it = FFolders.insert(FLastFolder, names);
        }
        FLastNames = *it;
        FLastUnlisted = FUnlisted.contains(FLastFolder);
    }
    if (FLastUnlisted)
        return StatRawName(path).IsFile;
    return FLastNames.contains(path.mid(slash + 1));
}

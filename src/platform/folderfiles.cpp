#include "platform/folderfiles.h"

#include "platform/rawfilename.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The names of the regular files of a folder (links followed); none when it cannot be read.
QSet<QString> ReadFolder(const QString& folder) {
    QSet<QString> names;
    DIR* dir = opendir(EncodeRawName(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
    if (!dir)
        return names;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st{};
            isFile = fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (isFile)
            names.insert(DecodeRawName(QByteArray(entry->d_name)));
    }
    closedir(dir);
    return names;
}

} // namespace

bool TFolderFiles::IsFile(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash + 1 >= path.size())
        return StatRawName(path).IsFile;
    const QString folder = path.left(slash);
    auto it = FFolders.find(folder);
    if (it == FFolders.end())
        it = FFolders.insert(folder, ReadFolder(folder));
    return it->contains(path.mid(slash + 1));
}

/*
 * Chooses the data folder and creates it on first use.
 */
#include "platform/appdata.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString CommonAppDataPath() {
    QString path = qEnvironmentVariable("ORVA_DATA_DIR");
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!QDir(path).exists()) {
        QDir().mkpath(path);
        // Only a folder created here gets these permissions; an existing one keeps its own.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return QDir::cleanPath(path);
}

#include "platform/sessionbus.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>

namespace {

constexpr char AddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";

} // namespace

bool SessionBusUnreachable() {
    if (!qEnvironmentVariableIsEmpty(AddressVariable))
        return false;
    // The user session's bus (the session manager's) listens in the session's runtime folder.
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus"))))
        return false;
    // The launcher is looked for in the library's own folder, then along the program path.
    const QString launcher = QStringLiteral("dbus-launch");
    return QStandardPaths::findExecutable(launcher, {QStringLiteral("/usr/bin")}).isEmpty() &&
           QStandardPaths::findExecutable(launcher).isEmpty();
}

void WithUnreachableSessionBus(const std::function<void()>& ask) {
    qputenv(AddressVariable, "disabled:");
    ask();
    // Programs started later find the environment as the user left it.
    qunsetenv(AddressVariable);
}

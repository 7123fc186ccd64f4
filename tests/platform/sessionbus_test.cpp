#include "platform/sessionbus.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The variables the bus search reads, kept and put back around each case.
class SessionBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : Names) {
            Kept.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        qputenv("PATH", QFile::encodeName(Path.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
    }
    void TearDown() override {
        for (const auto& [name, value, set] : Kept)
            set ? qputenv(name, value) : qunsetenv(name);
    }
    static void Touch(const QString& path, bool executable) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    static constexpr const char* Names[] = {"DBUS_SESSION_BUS_ADDRESS", "PATH", "XDG_RUNTIME_DIR"};
    struct TKept {
        const char* Name;
        QByteArray Value;
        bool Set;
    };
    std::vector<TKept> Kept;
    QTemporaryDir Path;
    QTemporaryDir Runtime;
};

} // namespace

// A bus is in reach through an address, the session's socket or a launcher on the program path;
// without all three none is.
TEST_F(SessionBusTest, ABusIsInReachThroughAnAddressTheSessionsSocketOrALauncher) {
    if (QFile::exists(QStringLiteral("/usr/bin/dbus-launch")))
        GTEST_SKIP() << "this machine has the launcher in the library's own folder";
    EXPECT_TRUE(SessionBusUnreachable());

    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus");
    EXPECT_FALSE(SessionBusUnreachable()) << "address";
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    Touch(QDir(Runtime.path()).filePath(QStringLiteral("bus")), false);
    EXPECT_FALSE(SessionBusUnreachable()) << "the session's socket";
    QFile::remove(QDir(Runtime.path()).filePath(QStringLiteral("bus")));

    Touch(QDir(Path.path()).filePath(QStringLiteral("dbus-launch")), false);
    EXPECT_TRUE(SessionBusUnreachable()) << "a launcher that cannot run";
    QFile::remove(QDir(Path.path()).filePath(QStringLiteral("dbus-launch")));
    Touch(QDir(Path.path()).filePath(QStringLiteral("dbus-launch")), true);
    EXPECT_FALSE(SessionBusUnreachable()) << "a launcher on the program path";
}

// The request sees an address that fails at once; afterwards the environment is as it was.
TEST_F(SessionBusTest, TheRequestSeesAFailingAddressAndTheEnvironmentIsGivenBack) {
    QByteArray seen;
    WithUnreachableSessionBus([&seen] { seen = qgetenv("DBUS_SESSION_BUS_ADDRESS"); });
    EXPECT_EQ(seen, "disabled:");
    EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
}

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

struct TSimRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
    QStringList Trace; // every transfer: device key, bytes written, "->", reply
};

// Runs the real console tool against the simulated bus that the environment describes, in a folder
// of its own, with standard output and standard error going to pipes.
TSimRun RunSim(const QStringList& arguments, const std::map<QString, QString>& sim,
               const QByteArray& scenario = QByteArray()) {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys())
        if (key.startsWith(QLatin1String("ORVA_SIM_")) || key.startsWith(QLatin1String("ORVAIDECMD")))
            env.remove(key);
    for (const auto& [key, value] : sim)
        env.insert(key, value);
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    env.insert(QStringLiteral("ORVA_SIM_TRACE"), trace);
    if (!scenario.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("scenario.txt")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        env.insert(QStringLiteral("ORVA_SIM_SCENARIO"), file.fileName());
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(ORVA_BINARY_DIR "/tests/ORVA_IDE_Command_Sim"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(u' ').toStdString();
    TSimRun run;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    run.Trace = QString::fromUtf8(ReadFileBytes(trace)).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

QByteArray Golden(const char* name) {
    const QByteArray bytes = ReadFileBytes(TestDataPath(QStringLiteral("cmd/golden/") + QLatin1String(name)));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

const QString kDevices = QStringLiteral("ORVA_SIM_DEVICES");

} // namespace

// The device commands, byte for byte as the golden files hold them: the list with a supported
// programmer, a gateway, a programmer in its bootloader (not listed) and one with firmware the tool
// does not know; the device line of -d; nothing but the closing line for -i.
TEST(CommandSim, DeviceCommandsMatchTheirGoldenFiles) {
    struct Case {
        QStringList Args;
        QString Devices;
        const char* Out;
        int ExitCode;
        int Indications;
    } cases[] = {
        {{"-l"}, "14:0114,5:0104,20:0107", "list_devices.txt", 0, 0},
        {{"-l"}, "5:0104,5:0104:boot", "list_bootloader.txt", 0, 0},
        {{"-l"}, "5:0299,14:0114", "list_unsupported.txt", 0, 0},
        {{"-l", "/PK", "/Separator=;"}, "14:0114,20:0107", "list_pk_separator.txt", 0, 0},
        {{"-d"}, "14:0114", "device_info.txt", 0, 1},
        {{"-d", "2"}, "14:0114,5:0104", "device_info_second.txt", 0, 1},
        {{"-i", "05A1B2C4"}, "14:0114,5:0104", "indicate.txt", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Args.join(u' ') + u' ' + c.Devices).toStdString());
        const TSimRun run = RunSim(c.Args, {{kDevices, c.Devices}});
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Out.toStdString(), Golden(c.Out).toStdString());
        EXPECT_EQ(run.Err.toStdString(), "");
        int indications = 0;
        for (const QString& line : run.Trace)
            indications += line.section(u' ', 1, 1) == QLatin1String("FB");
        EXPECT_EQ(indications, c.Indications);
    }
}

// Selection failures end with the error line on standard error and the exit code, and nothing is
// sent to any device beyond the enumeration.
TEST(CommandSim, SelectionFailuresReportOnStandardError) {
    struct Case {
        QStringList Args;
        QString Devices;
        const char* Err;
        int ExitCode;
    } cases[] = {
        {{"-d"},
         "14:0114,5:0104",
         " Multiple ORVA USB devices connected, specify the device_index or device_SN. See command [-l] "
         "[--ListDevice].\n",
         2},
        {{"-d"}, "5:0299", " Unsupported ORVA USB device. See command [-s] [--Support].\n", 4},
        {{"-i", "3"}, "14:0114,5:0104", " ORVA USB device not found.\n", 3},
        {{"-d"}, "5:0104:boot", " ORVA USB device not found.\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Args.join(u' ') + u' ' + c.Devices).toStdString());
        const TSimRun run = RunSim(c.Args, {{kDevices, c.Devices}});
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Err.toStdString(), c.Err);
        for (const QString& line : run.Trace) {
            const QString request = line.section(u' ', 1, 1);
            EXPECT_TRUE(request == QLatin1String("F8") || request == QLatin1String("F0"))
                << line.toStdString();
        }
    }
}

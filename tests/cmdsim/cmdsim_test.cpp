#include "common/configimage.h"
#include "common/kro.h"
#include "platform/rawfilename.h"
#include "testpaths.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

namespace {

struct TSimRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
    QStringList Trace;                        // every transfer: device key, bytes written, "->", reply
    QByteArray Log;                           // the upload log "upload.log" the run wrote
    std::map<QByteArray, QByteArray> Created; // files the run added to its folder, by raw name
};

// What the test does once the program's standard output holds After: Ctrl+C (SIGINT) when Keys
// is empty, else Keys written to its standard input; with Close its input ends then.
struct TSimInput {
    QByteArray After;
    QByteArray Keys;
    bool Close = false;
};

// The files of a run folder with their contents, by raw name (Qt's own listing would lose the
// bytes of a name that is not UTF-8).
std::map<QByteArray, QByteArray> FolderFiles(const QString& path) {
    std::map<QByteArray, QByteArray> files;
    DIR* dir = ::opendir(QFile::encodeName(path).constData());
    EXPECT_NE(dir, nullptr);
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        QFile file;
        const QString name = DecodeRawName(entry->d_name);
        if (OpenRawName(file, path + u'/' + name, QIODevice::ReadOnly))
            files[entry->d_name] = file.readAll();
    }
    if (dir)
        ::closedir(dir);
    return files;
}

// Runs the real console tool against the simulated bus that the environment describes, in a folder
// of its own, with standard output and standard error going to pipes. The folder holds copies of
// the given test files (modified 04.03.2025 05:06:07 UTC): "source" keeps its name, "source|name"
// gets the name given (which may hold raw bytes, see DecodeRawName), and "name/" is an empty
// folder. Arguments holding raw bytes reach the program as those bytes.
TSimRun RunSim(const QStringList& arguments, const std::map<QString, QString>& sim,
               const QByteArray& scenario = QByteArray(), const QStringList& files = {},
               const TSimInput& input = {}) {
    QTemporaryDir dir;
    for (const QString& entry : files) {
        if (entry.endsWith(u'/')) {
            EXPECT_TRUE(QDir(dir.path()).mkdir(entry.chopped(1)));
            continue;
        }
        const QString source = entry.section(u'|', 0, 0);
        const QString target = entry.contains(u'|') ? entry.section(u'|', 1) : QFileInfo(source).fileName();
        const QString copy = dir.filePath(target);
        EXPECT_TRUE(SaveRawName(copy, ReadFileBytes(TestDataPath(source)))) << source.toStdString();
        QFile file;
        EXPECT_TRUE(OpenRawName(file, copy, QIODevice::ReadWrite));
        file.setFileTime(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), QTimeZone::utc()),
                         QFileDevice::FileModificationTime);
    }
    const std::map<QByteArray, QByteArray> before = FolderFiles(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    for (const QString& key : env.keys())
        if (key.startsWith(QLatin1String("ORVA_SIM_")) || key.startsWith(QLatin1String("ORVAIDECMD")))
            env.remove(key);
    // An instance table of the test's own: a simulator IDE the user has open (which shares the
    // launched programs' default table) is no IDE of this run.
    env.insert(QStringLiteral("ORVA_SIM_INSTANCE_TABLE"),
               QStringLiteral("/orva-cmdsim-test-%1").arg(getpid()));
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
    const QString program = QStringLiteral(ORVA_BINARY_DIR "/tests/ORVA_IDE_Command_Sim");
    if (std::any_of(arguments.cbegin(), arguments.cend(),
                    [](const QString& a) { return EncodeRawName(a) != a.toUtf8(); })) {
        // QProcess passes arguments as UTF-8: a shell that replaces itself by the program hands
        // on every byte as written, each as an octal escape of printf.
        QString script = QStringLiteral("exec \"$0\"");
        for (const QString& argument : arguments) {
            script += QStringLiteral(" \"$(printf '");
            for (const char c : EncodeRawName(argument))
                script += QString::asprintf("\\%03o", unsigned(uint8_t(c)));
            script += QStringLiteral("')\"");
        }
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, program});
    } else {
        process.start(program, arguments);
    }
    TSimRun run;
    if (!input.After.isEmpty()) {
        QDeadlineTimer deadline(30000);
        while (!run.Out.contains(input.After) && !deadline.hasExpired()) {
            process.waitForReadyRead(100);
            run.Out += process.readAllStandardOutput();
        }
        EXPECT_TRUE(run.Out.contains(input.After));
        if (input.Keys.isEmpty() && !input.Close) {
            ::kill(pid_t(process.processId()), SIGINT);
        } else {
            // It waits for the keys.
            EXPECT_FALSE(process.waitForFinished(200));
            process.write(input.Keys);
            if (input.Close)
                process.closeWriteChannel();
        }
    }
    EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(u' ').toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    run.ExitCode = process.exitCode();
    run.Out += process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    run.Trace = QString::fromUtf8(ReadFileBytes(trace)).split(u'\n', Qt::SkipEmptyParts);
    QFile log(dir.filePath(QStringLiteral("upload.log")));
    if (log.open(QIODevice::ReadOnly))
        run.Log = log.readAll();
    for (const auto& [name, bytes] : FolderFiles(dir.path()))
        if (!before.count(name) && name != "trace.txt" && name != "scenario.txt" && name != "upload.log")
            run.Created[name] = bytes;
    // The folder goes away only without names Qt cannot write.
    for (const auto& entry : FolderFiles(dir.path()))
        ::unlink((QFile::encodeName(dir.path()) + '/' + entry.first).constData());
    return run;
}

QByteArray Golden(const char* name) {
    const QByteArray bytes = ReadFileBytes(TestDataPath(QStringLiteral("cmd/golden/") + QLatin1String(name)));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

const QString kDevices = QStringLiteral("ORVA_SIM_DEVICES");
const QString kClock = QStringLiteral("ORVA_SIM_CLOCK");

// Every request written to a device, the enumeration's identification queries left out.
QStringList Requests(const TSimRun& run) {
    QStringList requests;
    for (const QString& line : run.Trace) {
        const QString written = line.section(u' ', 1).section(QStringLiteral(" ->"), 0, 0);
        if (written != QLatin1String("F8") && written != QLatin1String("F0"))
            requests << written;
    }
    return requests;
}

} // namespace

// The device commands, byte for byte as the golden files hold them: the list with a supported
// programmer, a gateway, a programmer in its bootloader (not listed) and one with firmware the tool
// does not know; the device line of -d; nothing but the closing line for -i and -r. Each sends its
// one request and nothing else.
TEST(CommandSim, DeviceCommandsMatchTheirGoldenFiles) {
    struct Case {
        QStringList Args;
        QString Devices;
        const char* Out;
        QStringList Sent;
    } cases[] = {
        {{"-l"}, "14:0114,5:0104,20:0107", "list_devices.txt", {}},
        {{"-l"}, "5:0104,5:0104:boot", "list_bootloader.txt", {}},
        {{"-l"}, "5:0299,14:0114", "list_unsupported.txt", {}},
        {{"-l", "/PK", "/Separator=;"}, "14:0114,20:0107", "list_pk_separator.txt", {}},
        {{"-d"}, "14:0114", "device_info.txt", {"FB"}},
        {{"-d", "2"}, "14:0114,5:0104", "device_info_second.txt", {"FB"}},
        {{"-i", "05A1B2C4"}, "14:0114,5:0104", "closing_line.txt", {"FB"}},
        {{"-r"}, "5:0104", "closing_line.txt", {"02 8B D4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Args.join(u' ') + u' ' + c.Devices).toStdString());
        const TSimRun run = RunSim(c.Args, {{kDevices, c.Devices}});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Out.toStdString(), Golden(c.Out).toStdString());
        EXPECT_EQ(run.Err.toStdString(), "");
        EXPECT_EQ(Requests(run), c.Sent);
    }
}

// Tried by hand without ORVA_SIM_DEVICES, the launcher's programmer is one the tool supports: the
// device and module commands work with the module the README describes.
TEST(CommandSim, TheDefaultProgrammerIsOneTheToolSupports) {
    const TSimRun device = RunSim({"-d"}, {});
    EXPECT_EQ(device.ExitCode, 0);
    EXPECT_EQ(device.Out.toStdString(), Golden("device_info.txt").toStdString());
    const TSimRun module = RunSim({"-m"}, {});
    EXPECT_EQ(module.ExitCode, 0) << module.Err.toStdString();
    EXPECT_TRUE(module.Out.contains(" OS version:           4.02D (08B8)\n")) << module.Out.toStdString();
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
        // "0x12" is no serial number in hexadecimal digits, though a number reader would take it.
        {{"-d", "0x12"},
         "14:0114",
         " Invalid ORVA USB device serial number format. The number must be hexadecimal.\n",
         6},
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

// A programmer the system refuses is named with "access denied" and the udev steps, in the list and
// when a command looks for its device, and never counted as held by another application; a USB
// layer that cannot start is named as well, once.
TEST(CommandSim, ARefusedProgrammerOrAFailingUsbLayerIsNamedNotCountedAsOccupied) {
    const QString refused = "USB device 1DE6:0001 at USB port \\S+: access denied\\. Copy "
                            "packaging/udev/60-orva-programmers\\.rules into /etc/udev/rules\\.d/";
    const QString unavailable = "USB access is not available \\(LIBUSB_ERROR_OTHER\\)";
    struct Case {
        QStringList Args;
        std::map<QString, QString> Sim;
        QString Named;
        int ExitCode;
    } cases[] = {
        {{"-l"}, {{kDevices, "14:0114,14:0114:denied"}}, refused, 0},
        {{"-d"}, {{kDevices, "14:0114:denied"}}, refused, 3},
        {{"-l"}, {{"ORVA_SIM_USB", "unavailable"}}, unavailable, 3},
        {{"-d"}, {{"ORVA_SIM_USB", "unavailable"}}, unavailable, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Args.join(u' ') + u' ' + c.Named).toStdString());
        const TSimRun run = RunSim(c.Args, c.Sim);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
        const QString out = QString::fromUtf8(run.Out);
        EXPECT_EQ(out.count(QRegularExpression(c.Named)), 1) << out.toStdString();
        EXPECT_FALSE(out.contains("Occupied by another application")) << out.toStdString();
    }
}

// Module information in each identification form and for the module checks: the seven lines byte
// for byte; a failed check or a missing module ends with its error line and exit code.
TEST(CommandSim, ModuleInformationMatchesItsGoldenFiles) {
    struct Case {
        const char* Form;
        QByteArray Scenario;
        const char* Out;
        int ExitCode;
        const char* Err;
    } cases[] = {
        {"8", "Phy=01\n", "module_info.txt", 0, ""},
        {"10", "", "module_info_form10.txt", 0, ""},
        {"32", "", "module_info_form32.txt", 0, ""},
        {"8", "OS=36\nMCU=13\nBuild=0707\n", "module_info_rm2x.txt", 0, ""},
        {"8", "OriginalBuild=3838\nPhy=02\n", "module_info_original.txt", 0, ""},
        {"8", "MCU=54\n", "module_info_unknown_type.txt", 22, " Unsupported TR module type.\n"},
        {"8", "OS=44\nBuild=08C8\n", "module_info_unknown_os.txt", 24,
         " Unsupported ORVA OS version of connected TR module.\n"},
        {"8", "OS=37\nBuild=0707\nCheckSum=1234\n", "module_info_checksum.txt", 36,
         " Invalid ORVA OS checksum.\n"},
        {"none", "", "module_missing.txt", 20,
         " Enter programming mode failed. TR module is missing or corrupted.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Out);
        const TSimRun run = RunSim(
            {"-m"}, {{kDevices, "5:0104"}, {kClock, "virtual"}, {"ORVA_SIM_MODULE", QLatin1String(c.Form)}},
            c.Scenario);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Out.toStdString(), Golden(c.Out).toStdString());
        EXPECT_EQ(run.Err.toStdString(), c.Err);
        // -m ends programming mode after the information and again at the end of its cycle; a failed
        // check stops the run before either.
        EXPECT_EQ(run.Trace.filter(QStringLiteral(" 01 F3 83 DE 01 FF ")).size(), c.ExitCode == 0 ? 2 : 0);
    }
}

// Erasing and programming on the virtual clock: the result line of every memory step, byte for
// byte (a plug-in is followed by a fresh entry into programming mode for the next file); a HEX file for
// another MCU is refused with exit code 43; a HEX file without data for the selected memory writes
// nothing; the upload log's line.
TEST(CommandSim, ProgrammingRunsMatchTheirGoldenFiles) {
    const QString hex = QStringLiteral("cmd/upload/rm4_full.hex");
    struct Case {
        QStringList Args;
        QStringList Files;
        const char* Out;
        int ExitCode;
        const char* Err;
        const char* Log;
        QByteArray Scenario = QByteArray(); // the RM-4x module by default
    } cases[] = {
        {{"--Factory"}, {}, "factory.txt", 0, "", nullptr},
        {{"-c", "/EE"}, {}, "clear_eeprom.txt", 0, "", nullptr},
        {{"-p", "rm4_full.hex", "config3.xml"},
         {hex, "cmd/upload/config3.xml"},
         "program_hex_xml.txt",
         0,
         "",
         nullptr},
        {{"-p", "plugin.orva", "config3.trcnfg"},
         {"cmd/upload/plugin.orva", "cmd/upload/config3.trcnfg"},
         "program_plugin_trcnfg.txt",
         0,
         "",
         nullptr},
        {{"-p", "rm2_flash.hex"},
         {"cmd/upload/rm2_flash.hex"},
         "program_other_mcu.txt",
         43,
         " File error: The file is not intended for the connected TR module. It cannot be uploaded.\n",
         nullptr},
        {{"-p", "rm4_flash.hex", "/EE", "/NoInfo"},
         {"cmd/upload/rm4_flash.hex"},
         "program_hex_no_eeprom.txt",
         0,
         "",
         nullptr},
        {{"-p", "rm4_full.hex", "/EE", "/Log=upload.log", "/NoInfo"},
         {hex},
         "program_log.txt",
         0,
         "",
         "upload_log.txt"},
        // An RM-2x module of the first OS: it has no external EEPROM, and the two memories chosen
        // are named; its type cannot be told from its identification.
        {{"-p", "rm2_full.hex", "/F", "/EE", "/Log=upload.log"},
         {"cmd/upload/rm2_full.hex"},
         "program_rm2x_log.txt",
         0,
         "",
         "upload_log_rm2x.txt",
         "OS=30\nMCU=03\nBuild=116A\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TSimRun run = RunSim(c.Args, {{kDevices, "5:0104"}, {kClock, "virtual"}}, c.Scenario, c.Files);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Out.toStdString(), Golden(c.Out).toStdString());
        EXPECT_EQ(run.Err.toStdString(), c.Err);
        EXPECT_EQ(run.Log.toStdString(), c.Log ? Golden(c.Log).toStdString() : std::string());
        // One entry into programming mode, and one more for the file after a plug-in.
        const int entries = c.Args.contains(QStringLiteral("plugin.orva")) ? 2 : 1;
        EXPECT_EQ(Requests(run).count(QStringLiteral("02 E6 B9")), entries);
    }
}

// Ctrl+C is the only way out of the auto modes: waiting for a module that is not there, and
// between modules of the repeat mode. It ends the run with " User aborted!" and exit code 1.
TEST(CommandSim, CtrlCEndsAnAutoRunWithExitCode1) {
    struct Case {
        QStringList Args;
        QString Module;
        QByteArray InterruptAfter;
        const char* Out;
    } cases[] = {
        {{"-m", "/AUTO"}, "none", "AUTO mode is active!", "auto_abort.txt"},
        {{"-m", "/AUTO=Repeat"}, "8", "OS checksum:", "auto_repeat_abort.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TSimRun run = RunSim(c.Args, {{kDevices, "5:0104"}, {"ORVA_SIM_MODULE", c.Module}},
                                   QByteArray(), {}, {c.InterruptAfter, {}});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Out.toStdString(), Golden(c.Out).toStdString());
        EXPECT_EQ(run.Err.toStdString(), "");
    }
}

// Ctrl+C at a question (the device prompt, the overwrite question of -x) ends the run as a user
// abort: " User aborted!" and exit code 1.
TEST(CommandSim, CtrlCAtAQuestionEndsWithExitCode1) {
    struct Case {
        QStringList Args;
        QStringList Files;
        QByteArray Question;
    } cases[] = {
        {{"-d", "/SELECT"}, {}, " Select device_index or device_SN: "},
        {{"-x", "config433.xml"},
         {"cmd/upload/config433.xml", "cmd/upload/config433.trcnfg"},
         "Do you want to overwrite it? (y/n): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TSimRun run =
            RunSim(c.Args, {{kDevices, "14:0114,5:0104"}}, QByteArray(), c.Files, {c.Question, {}});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Out.endsWith(c.Question + " User aborted!\n\n")) << run.Out.toStdString();
        EXPECT_EQ(run.Err.toStdString(), "");
    }
}

// In auto-repeat mode a configuration for another RF band is reported with exit code 43 and still
// written, so the production line goes on; Ctrl+C then ends the run.
TEST(CommandSim, AutoRepeatWritesAConfigurationOfAnotherBandAfterTheReport) {
    for (const char* file : {"config433.xml", "config433.trcnfg"}) {
        SCOPED_TRACE(file);
        const TSimRun run =
            RunSim({"-p", QLatin1String(file), "/AUTO=Repeat"}, {{kDevices, "14:0114"}, {kClock, "virtual"}},
                   QByteArray(), {QStringLiteral("cmd/upload/") + QLatin1String(file)},
                   {" Uploading configuration       .... OK\n", {}});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(
            run.Err.toStdString(),
            " File error: The file is not intended for the connected TR module. It cannot be uploaded.\n");
        // The RF band byte written: the 433 MHz band over the module's upper bits.
        EXPECT_FALSE(
            Requests(run).filter(QRegularExpression(QStringLiteral("^07 F3 83 C0 01 42 "))).isEmpty());
    }
}

// File arguments: a name in bytes that are not UTF-8 opens like any other and is shown as it is;
// a folder is no file; a device argument that looks like a file name is the first file.
TEST(CommandSim, FileArgumentsAreTheFilesOfThoseNames) {
    const QString raw = DecodeRawName("k\xe9"); // Latin-1, not UTF-8
    const QString utf8 = QString::fromUtf8("k\xc3\xa9");
    struct Case {
        QStringList Args;
        QStringList Files;
        int ExitCode;
        QByteArray OutHas;
        const char* Err;
        std::map<QByteArray, QByteArray> Created;
    } cases[] = {
        {{"-p", raw + ".hex"},
         {"cmd/upload/rm4_full.hex|" + raw + ".hex"},
         0,
         "\nFile: k\xe9.hex\n Uploading FLASH ",
         "",
         {}},
        {{"-p", utf8 + ".hex"},
         {"cmd/upload/rm4_full.hex|" + utf8 + ".hex"},
         0,
         "\nFile: k\xc3\xa9.hex\n Uploading FLASH ",
         "",
         {}},
        {{"-x", raw + ".xml"},
         {"cmd/upload/config433.xml|" + raw + ".xml"},
         0,
         "Created file k\xe9.trcnfg\n",
         "",
         {{"k\xe9.trcnfg", ReadFileBytes(TestDataPath(QStringLiteral("cmd/upload/config433.trcnfg")))}}},
        {{"-p", raw + ".hex"}, {}, 40, "", "k\xe9.hex\n File error: File not found.\n", {}},
        {{"-x", "dir.xml"}, {"dir.xml/"}, 40, "", " File error: File not found.\n", {}},
        {{"-p", "dir.hex"}, {"dir.hex/"}, 40, "", "dir.hex\n File error: File not found.\n", {}},
        // Names without a point are files too when they hold "hex" or a folder: not serial numbers.
        {{"-p", "hexfile"},
         {"cmd/upload/rm4_full.hex|hexfile"},
         41,
         "\nFile: hexfile\n",
         " File error: Incorrect file format.\n",
         {}},
        {{"-p", "sub/code"},
         {"sub/", "cmd/upload/rm4_full.hex|sub/code"},
         41,
         "\nFile: sub/code\n",
         " File error: Incorrect file format.\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EncodeRawName(c.Args.join(u' ')).toStdString());
        const TSimRun run =
            RunSim(c.Args, {{kDevices, "14:0114"}, {kClock, "virtual"}}, QByteArray(), c.Files);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_TRUE(run.Out.contains(c.OutHas)) << run.Out.toStdString();
        EXPECT_EQ(run.Err.toStdString(), c.Err);
        EXPECT_EQ(run.Created, c.Created);
    }
}

// /Confirm waits for a key at the end also when the output goes to a pipe. An input that ends
// instead is reported, and the exit code stays that of the command.
TEST(CommandSim, ConfirmWaitsForAKeyWithTheOutputRedirected) {
    struct Case {
        QStringList Args;
        TSimInput Input;
        int ExitCode;
        const char* Err;
    } cases[] = {
        {{"-l", "/Confirm"}, {"Press any key to continue ...", "x"}, 0, ""},
        {{"-l", "/Confirm"},
         {"Press any key to continue ...", {}, true},
         0,
         "EOSError: The input has ended\n"},
        {{"-d", "7", "/Confirm"},
         {"Press any key to continue ...", {}, true},
         3,
         " ORVA USB device not found.\nEOSError: The input has ended\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString() + (c.Input.Close ? " input ends" : " key"));
        const TSimRun run = RunSim(c.Args, {{kDevices, "14:0114"}}, QByteArray(), {}, c.Input);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_TRUE(run.Out.endsWith("\nPress any key to continue ...")) << run.Out.toStdString();
        EXPECT_EQ(run.Err.toStdString(), c.Err);
    }
}

// A ".trcnfg" record written by the IDE's own code (the editor's export) is taken by the tool and
// written into the module.
TEST(CommandSim, TrcnfgWrittenByTheIDEIsUploaded) {
    TConfig config;
    ASSERT_EQ(LoadKROConfig(config, QDir(QStringLiteral(ORVA_CONFIG_DIR)).filePath(TRConfigFileName(2)),
                            TKRO::KnownVersions(), false),
              0);
    ApplyDefaultValues(config, 1, 8);
    config.Element[ConfigId::ChannelA].Byte_Value = 60;
    BuildConfigBytes(config);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ide.trcnfg"));
    ASSERT_TRUE(SaveRawName(file, MakeTRCNFGRecord(config)));
    const TSimRun run = RunSim({"-p", file}, {{kDevices, "5:0104"}, {kClock, "virtual"}});
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains("ide.trcnfg\n Uploading configuration       .... OK"))
        << run.Out.toStdString();
    EXPECT_EQ(run.Err.toStdString(), "");
}

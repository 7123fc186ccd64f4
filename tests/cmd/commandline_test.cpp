/*
 * Checks the command-line grammar of the console tool, from splitting text into tokens to the exit
 * code and messages of a whole run. A table of cases drives the main test: accepted lines are
 * parsed and reduced to one descriptive string, rejected ones are parsed and then run in full so
 * that the exit code and both outputs can be compared. The other tests cover quoting, option
 * values refused after parsing, and commands that find no device. ORVAIDECMD feeds into the
 * command line, so the tests set or remove it before they build one.
 */
#include "cmdharness.h"

#include "cmd/commandline_cmd.h"

#include <gtest/gtest.h>

using namespace cmd;

namespace {

// The parsed fields that are set, as one line: the command, the positional arguments, and every
// option that differs from its default.
QString Describe(const TCommandLine& cl) {
    QStringList parts;
    const std::pair<bool, const char*> commands[] = {
        {cl.Help, "Help"},
        {cl.List, "List"},
        {cl.Version, "Version"},
        {cl.Support, "Support"},
        {cl.DeviceInfo, "DeviceInfo"},
        {cl.DeviceIndicate, "Indicate"},
        {cl.ModuleReset, "Reset"},
        {cl.ModuleInfo, "ModuleInfo"},
        {cl.ModuleProgram, "Program"},
        {cl.ModuleClear, "Clear"},
        {cl.Ubdate, "Update"},
        {cl.Factory, "Factory"},
        {cl.Convert, "Convert"},
        {cl.Admin, "Admin"},
        {cl.NoVerify, "NoVerify"},
        {cl.NoInfo, "NoInfo"},
        {cl.Sound, "Sound"},
        {cl.Color, "Color"},
        {cl.Confirmation, "Confirm"},
        {cl.CLSWin, "Cls"},
        {cl.FullScreen, "Full"},
        {cl.InternalEEPROM, "EE"},
        {cl.ExternalEEPROM, "EEE"},
        {cl.FLASH, "F"},
        {cl.MaskPK, "PK"},
        {cl.MaskGW, "GW"},
        {cl.MaskGSM, "GSM"},
        {cl.MaskWIFI, "WIFI"},
        {cl.MaskETH, "ETH"},
        {cl.Slow, "Slow"},
    };
    // Names come out in table order, not in argument order: -l with "/Color /Sound" gives "List
    // Sound Color". Expected strings in the cases must follow this order.
    for (const auto& [set, name] : commands) {
        if (set) {
            parts << QLatin1String(name);
        }
    }
    // -2 stands for no exit-code option. A bare -e stores -1, which must stay distinct so that it
    // shows as e=-1.
    if (cl.ExitCode != -2) {
        parts << QStringLiteral("e=%1").arg(cl.ExitCode);
    }
    if (cl.WaitPlugin != 0) {
        parts << QStringLiteral("wait=%1").arg(cl.WaitPlugin);
    }
    // Files holds its names separated by carriage returns, so names with blanks survive; a bar
    // makes the separator visible, as in files=a.hex|b.orva.
    const std::pair<QString, const char*> texts[] = {
        {cl.Device, "dev"},      {QString(cl.Files).replace(u'\r', u'|'), "files"},
        {cl.LogFileName, "log"}, {cl.Module, "module"},
        {cl.OSBuild, "os"},      {cl.Auto, "auto"},
        {cl.Separator, "sep"},   {cl.Select, "select"},
    };
    // An empty text counts as not given. A bare /Log still shows up because the parser stores
    // "default" for it.
    for (const auto& [value, name] : texts) {
        if (!value.isEmpty()) {
            parts << QLatin1String(name) + u'=' + value;
        }
    }
    return parts.join(u' ');
}

struct TParseCase {
    QStringList Args;
    QByteArray Env; // ORVAIDECMD; null for unset
    QString Fields; // parsed fields, for a successful parse
    int Code;       // exit code of the run, for a failure
    QString Stderr; // exact standard error of the run, for a failure
};

// The fields text must not be null, since a null one marks a case as a failure; code and error
// text stay unused.
TParseCase Ok(QStringList args, QString fields, QByteArray env = QByteArray()) {
    return {args, env, fields, 0, QString()};
}
TParseCase Fails(QStringList args, int code, QString err, QByteArray env = QByteArray()) {
    return {args, env, QString(), code, err};
}

// Neighbouring cases mark the borders of the grammar. --List and --ListD are accepted but --Lis is
// not; -e5 takes its value directly while -lx and /Fx are refused; /tmp/a.hex after -p is a
// device, yet /Bogus after -l is an unknown option. A change to the accepted abbreviations needs
// cases on both sides of the border.
const std::vector<TParseCase>& Cases() {
    static const std::vector<TParseCase> cases = {
        // The empty command line is the help.
        Ok({}, "Help"),
        Ok({"-h", "p"}, "Help dev=p"),
        Ok({"/?"}, "Help"),
        Ok({"--help", "Program"}, "Help dev=Program"),
        // Exit codes: without value, after "=" or ":", and the first-character form.
        Ok({"-e"}, "e=-1"),
        Ok({"-e="}, "e=-1"),
        Ok({"-e=43"}, "e=43"),
        Ok({"-e:43"}, "e=43"),
        Ok({"-e5"}, "e=5"),
        Ok({"-E=3"}, "e=3"),
        Ok({"--ExitCode=16"}, "e=16"),
        // Prefixes, case and abbreviations.
        Ok({"--List"}, "List"),
        Ok({"--ListD"}, "List"),
        Ok({"-listdevice"}, "List"),
        Ok({"/LISTDEVICE"}, "List"),
        Ok({"--Ver"}, "Version"),
        Ok({"--Sup"}, "Support"),
        Ok({"/Device"}, "DeviceInfo"),
        Ok({"--Reset"}, "Reset"),
        Ok({"--Prog"}, "Program"),
        Ok({"--Clear"}, "Clear"),
        Ok({"--Factory"}, "Factory"),
        Ok({"-u"}, "Update"),
        Ok({"-x", "a.xml"}, "Convert dev=a.xml"),
        Ok({"--XmlToTRcnfg", "a.xml"}, "Convert dev=a.xml"),
        Ok({"--XMLToTRCFG", "a.xml"}, "Convert dev=a.xml"),
        // Positional arguments: the device, then the files in order.
        Ok({"-p", "1", "a.hex", "b.orva"}, "Program dev=1 files=a.hex|b.orva"),
        Ok({"-p", "my file.hex", "x y.xml"}, "Program dev=my file.hex files=x y.xml"),
        Ok({"-p", "/tmp/a.hex"}, "Program dev=/tmp/a.hex"),
        Ok({"-p", "-"}, "Program dev=-"),
        // Options with and without values.
        Ok({"-m", "/Log"}, "ModuleInfo log=default"),
        Ok({"-m", "/Log=x.txt"}, "ModuleInfo log=x.txt"),
        Ok({"-m", "/Log:/tmp/up.txt"}, "ModuleInfo log=/tmp/up.txt"),
        Ok({"-p", "/AUTO", "/SELECT"}, "Program auto=No select=No"),
        Ok({"-p", "/auto=Repeat", "/select:GUI"}, "Program auto=Repeat select=GUI"),
        Ok({"-p", "/WaitPlugin=500", "/Separator=;"}, "Program wait=500 sep=;"),
        Ok({"-p", "/Module=RM-41", "/OS=08b1"}, "Program module=RM-41 os=08b1"),
        Ok({"-c", "/F", "/EE", "/EEE", "/NoVerify", "/NoInfo", "/Admin", "/Slow"},
           "Clear Admin NoVerify NoInfo EE EEE F Slow"),
        Ok({"-l", "/PK", "/GW", "/GSM", "/WIFI", "/ETH", "--cls", "-full", "/confirm"},
           "List Confirm Cls Full PK GW GSM WIFI ETH"),
        // Options from ORVAIDECMD come after the arguments.
        Ok({"-l"}, "List Sound Color", "/Color /Sound"),

        Fails({}, 11, " Missing command.\n", "/Color"),
        Fails({"foo"}, 10, "foo  Unknown command.\n"),
        Fails({"--Lis"}, 10, "--Lis  Unknown command.\n"),
        Fails({"-lx"}, 10, "-lx  Unknown command.\n"),
        Fails({"/Cls", "-l"}, 11, " Missing command.\n"),
        Fails({"-l", "-d"}, 12, "-d  Incorrect usage of the command.\n"),
        Fails({"-l", "/Sound=1"}, 7, "/Sound=1  The option cannot accept data.\n"),
        Fails({"-l=1"}, 7, "-l=1  The option cannot accept data.\n"),
        Fails({"-p", "/WaitPlugin"}, 13, "/WaitPlugin  Missing value for the option.\n"),
        Fails({"-p", "/WaitPlugin=abc"}, 8, "/WaitPlugin=abc  Invalid data for the option.\n"),
        Fails({"-p", "/Module"}, 13, "/Module  Missing value for the option.\n"),
        Fails({"-e=abc"}, 8, "-e=abc  Invalid data for the option.\n"),
        Fails({"-l", "/Bogus"}, 9, "/Bogus  Unknown option.\n"),
        Fails({"-l", "/Fx"}, 9, "/Fx  Unknown option.\n"),
        Fails({"-l"}, 9, "/Colour  Unknown option.\n", "/Colour"),
    };
    return cases;
}

} // namespace

TEST(CommandLine, ParsesOrRejectsEveryCaseOfTheGrammar) {
    for (const TParseCase& c : Cases()) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString() + " | ORVAIDECMD=" + c.Env.toStdString());
        TScopedEnv env("ORVAIDECMD", c.Env);
        // A second variable, whose name ends in a blank, is removed as well so that a value in the
        // surrounding environment cannot affect the case.
        TScopedEnv envBlank("ORVAIDECMD ", QByteArray());
        TCommandLine cl;
        TParseError error;
        const bool ok = ParseCommandLine(GetCommandLineText(c.Args), cl, error);
        if (!c.Fields.isNull()) {
            ASSERT_TRUE(ok) << error.Message.toStdString();
            EXPECT_EQ(Describe(cl).toStdString(), c.Fields.toStdString());
            continue;
        }
        ASSERT_FALSE(ok);
        // The run builds its command line anew, so the scoped variable must still be set here.
        // With no arguments but /Color in the variable the line is not empty, hence exit code 11
        // and not the help.
        const TRunResult run = RunTool(c.Args);
        EXPECT_EQ(run.ExitCode, c.Code);
        EXPECT_EQ(run.Err.toStdString(), c.Stderr.toStdString());
        // An empty line before the message and the closing empty line; only the variable's line else.
        const QString used =
            c.Env.isNull() ? QString() : "Used ORVAIDECMD =" + QString::fromLatin1(c.Env) + "\n";
        // With /Color set the expected text is "Used ORVAIDECMD =/Color", its line break and two
        // empty lines; with the variable unset just the two line breaks remain.
        EXPECT_EQ(run.Out.toStdString(), (used + "\n\n").toStdString());
    }
}

TEST(CommandLine, QuotedTokensJoinPiecesAndKeepDoubledQuotes) {
    EXPECT_EQ(SplitCommandText("  -p   \"a b.hex\"  c"), QStringList({"-p", "a b.hex", "c"}));
    // The outer quotes vanish and each doubled quote inside becomes one, giving the single token
    // say "hi".
    EXPECT_EQ(SplitCommandText("\"say \"\"hi\"\"\""), QStringList({"say \"hi\""}));
    // A missing closing quote is no error: the token runs to the end of the text.
    EXPECT_EQ(SplitCommandText("\"open end"), QStringList({"open end"}));
    // An argument holding a blank is quoted again, so it stays one token.
    TScopedEnv env("ORVAIDECMD", QByteArray());
    EXPECT_EQ(SplitCommandText(GetCommandLineText({"-p", "C D/e f.hex", "/Log=a b.txt"})),
              QStringList({"-p", "C D/e f.hex", "/Log=a b.txt"}));
}

TEST(CommandLine, OptionChecksAfterParsingEndWithTheirTokens) {
    TScopedEnv env("ORVAIDECMD", QByteArray());
    struct TCheck {
        QStringList Args;
        int Code;
        const char* Err;
    };
    // These lines parse without error and fail on a later check, so the messages name no token,
    // unlike the one for /WaitPlugin=abc. RM-41 and 0858 each get past their own check, since the
    // code is 35 and not 34 or 33.
    const TCheck checks[] = {
        {{"-m", "/AUTO=Once"}, 8, " Invalid data for the option.\n"},
        {{"-m", "/SELECT=Window"}, 8, " Invalid data for the option.\n"},
        {{"-m", "/Module=XYZ"},
         34,
         " Invalid option value: unsupported TR module type. See command [-s] [--Support].\n"},
        {{"-m", "/OS=1234"},
         33,
         " Invalid option value: unsupported ORVA OS version. See command [-s] [--Support].\n"},
        {{"-m", "/Module=RM-41", "/OS=0858"},
         35,
         " Illegal combination of option /Module and /OS values. See command [-s] [--Support].\n"},
        {{"-x"}, 15, " Missing file parameter. See command [-h] [--Help]\n"},
    };
    for (const TCheck& c : checks) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TRunResult run = RunTool(c.Args);
        EXPECT_EQ(run.ExitCode, c.Code);
        EXPECT_EQ(run.Err.toStdString(), c.Err);
        EXPECT_EQ(run.Out.toStdString(), "\n\n");
    }
}

TEST(CommandLine, DeviceCommandsReportAMissingDevice) {
    TScopedEnv env("ORVAIDECMD", QByteArray());
    // Holds only while the tool finds no device. The count goes to standard output and the
    // complaint to standard error, so the two are compared apart.
    const TRunResult list = RunTool({"-l"});
    EXPECT_EQ(list.ExitCode, 3);
    EXPECT_EQ(list.Out.toStdString(), "\n Free ORVA USB devices: 0\n\n\n");
    EXPECT_EQ(list.Err.toStdString(), " ORVA USB device not found.\n");

    EXPECT_EQ(RunTool({"-m", "1"}).ExitCode, 3);
    EXPECT_EQ(RunTool({"-p", "a.hex"}).ExitCode, 3);
    // A device argument of zz gives 5 although no device is present either, so its own error takes
    // precedence over code 3.
    EXPECT_EQ(RunTool({"-d", "zz"}).ExitCode, 5);
}

// How a user's road in ORVA_IDE_Sim (or a run that only closes after a while) ends while a dialog
// waits for the user: one the connect opened before the road (the service tool's parameters' box)
// or one a command of the road opened (the device manager). The road's own last line is the last
// one written, and the program ends soon after, not at the road's time limit (which writes a line
// of its own).
#include "ide/ui/mainwindowfixture.h"
#include "ide/ui/processfixture.h"
#include "testsupport.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct TLauncherEnd {
    const char* Name;
    // The peers, "VARIABLE=value" lines.
    const char* Peers;
    const char* Steps;
    // The pattern of the output's last line; empty for a run without a road, which writes none.
    const char* Last;
};

void PrintTo(const TLauncherEnd& row, std::ostream* os) {
    *os << row.Name;
}

const TLauncherEnd kLauncherEnds[] = {
    // The step fails while the connect waits in the service tool's box: a button that does not come
    // is waited for (here two seconds), and the step says what it waited for.
    {"FailedStepUnderTheConnectsDialog", "ORVA_SIM_SERVICE_TOOL=new\nORVA_SIM_STEP_LIMIT_MS=2000",
     "click NoSuchButton\n",
     "^error\\|click NoSuchButton\\|waited [23] s: no button \"NoSuchButton\" among: "},
    // The road went through, the box it never answered still open.
    {"RoadEndedUnderTheConnectsDialog", "ORVA_SIM_SERVICE_TOOL=new", "wait 500\n", "^ok\\|wait 500$"},
    // The step fails while the device manager the road opened waits for the user.
    {"FailedStepUnderACommandsDialog", "ORVA_SIM_STEP_LIMIT_MS=2000",
     "menu Device>ORVA Device Manager\nenabled NoSuchButton\n",
     "^error\\|enabled NoSuchButton\\|waited [23] s: no button \"NoSuchButton\"$"},
    // No road: the window's closing time comes while the connect waits in the box.
    {"ClosingTimeUnderTheConnectsDialog", "ORVA_SIM_SERVICE_TOOL=new\nORVA_SIM_CLOSE_MS=1000", "", ""},
};

class LauncherRoad : public ::testing::TestWithParam<TLauncherEnd> {
protected:
    TTempDataDir Data;
};

TEST_P(LauncherRoad, EndsWithItsOwnLastLineWhileADialogWaits) {
    const TLauncherEnd& row = GetParam();
    WriteTestSettings(Data);
    CopyTestProject(Data.File("demo.orvaprj"));
    QProcessEnvironment env = LauncherEnvironment(
        Data.Path(), QStringLiteral("/orva-ide-launcher-road-%1").arg(getpid()), 20000, row.Peers);
    if (*row.Steps)
        env.insert("ORVA_SIM_STEPS", QString::fromLatin1(row.Steps));
    // Past the road's limit and the closing the launcher allows after a road: a program that
    // neither ends by itself nor at the limit fails here.
    ASSERT_TRUE(RunLauncher(env, Data.File("demo.orvaprj"), Data.File("out"), 70000));
    const QStringList out = Lines(Data.File("out"));
    if (!*row.Last) {
        EXPECT_TRUE(out.isEmpty()) << out.join('\n').toStdString();
        return;
    }
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(row.Last)).match(out.last()).hasMatch())
        << out.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, LauncherRoad, ::testing::ValuesIn(kLauncherEnds),
                         [](const ::testing::TestParamInfo<TLauncherEnd>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace

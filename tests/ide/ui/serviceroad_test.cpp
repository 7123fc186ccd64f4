// The service tool's roads as a user walks them: ORVA_IDE_Sim started from the shipped settings with
// a copy of the shipped default project (the program would save the installed one on closing), the
// service tool on its programmer or a plain module, and driven only through the menus, buttons and
// dialogs. The service mode: connect, the module's information,
// a backup into a file, disconnect and a MID scan. The Change OS wizard: from the Tools menu over
// SPI to its last page, the module taking the OS of an image installed where the program looks.
#include "ide/ui/processfixture.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace {

class ServiceRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The shipped settings, kept off the network.
        QDir().mkpath(Data.File("ORVA IDE4"));
        QByteArray ini = ReadFileBytes(TestDataPath(QStringLiteral("../../data/ORVA_IDE.idecnfg")));
        ini.replace("IDEUpdate=1", "IDEUpdate=0").replace("ORVANews=1", "ORVANews=0");
        QFile f(Data.File("ORVA IDE4/ORVA_IDE.idecnfg"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
        for (const char* name : {"default.orvaprj", "default.c"})
            ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("../../data/default/") + QLatin1String(name)),
                                    Data.File(QLatin1String(name))));
    }
    // Runs the road to its end; the launcher closes the window after the last step.
    void Run(const QString& steps, const QList<QPair<QString, QString>>& extra, const QString& display = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            if (key.startsWith(QLatin1String("ORVA_SIM_")))
                env.remove(key);
        env.insert("ORVA_DATA_DIR", Data.Path());
        env.insert("ORVA_SIM_INSTANCE_TABLE", QStringLiteral("/orva-ide-service-road-%1").arg(getpid()));
        env.insert("ORVA_SIM_MESSAGES", Data.File("messages"));
        env.insert("ORVA_SIM_OUTPUT", Data.File("out"));
        env.insert("ORVA_SIM_TRACE", Data.File("trace"));
        env.insert("ORVA_SIM_CONNECT", "1");
        env.insert("ORVA_SIM_STEPS", steps);
        for (const auto& [key, value] : extra)
            env.insert(key, value);
        if (display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display);
        }
        // Longer than a step may wait (simsteps.cpp), so a stuck road reports its step.
        ASSERT_TRUE(RunLauncher(env, Data.File("default.orvaprj"), Data.File("out"), 200000));
        Out = Lines(Data.File("out"));
        Trace = Lines(Data.File("trace"));
        Messages = Lines(Data.File("messages"));
    }
    bool Has(const QStringList& lines, const QString& start) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
    }
    QString All() const { return Out.join('\n') + "\n--\n" + Messages.join('\n'); }

    TTempDataDir Data;
    QStringList Out, Trace, Messages;
};

// The tool announces its service mode at the start (its parameters' box, OK); the service mode
// connects to the first module in reach, shows it, backs it up into the proposed file; after the
// session a MID scan runs until it has heard three modules, four times in all.
const QString kServiceModeRoad = QStringLiteral("click OK\n"
                                                "menu RAKT Service Tool>KRO Service Mode\n"
                                                "click Connect\n"
                                                "row TR Module>MID:\n"
                                                "click Backup\n"
                                                "click Save\n"
                                                "click Disconnect\n"
                                                "click Scan MID\n"
                                                "until ^midscan\\|list\\|([3-9]|[1-9][0-9]+)$\n"
                                                "until ^midscan\\|log\\|([4-9]|[1-9][0-9]+)$\n"
                                                "click Stop\n"
                                                "row 2\n"
                                                "row 3\n"
                                                "row 4\n");

} // namespace

// The tool on the programmer is found at the start; the service mode reaches the module in its
// reach, shows what it is, backs it up and, after the session, a scan hears it and two more.
TEST_F(ServiceRoad, ServiceModeConnectInformationBackupAndMIDScan) {
    Run(kServiceModeRoad, {{"ORVA_SIM_SERVICE_TOOL", "new"}});
    EXPECT_FALSE(Has(Out, "error|")) << All().toStdString();
    EXPECT_TRUE(Out.contains("row|TR Module>MID:|MID:|81234567|shown|none")) << All().toStdString();
    const QStringList backups = QDir(Data.Path()).entryList({"CoordinatorNode_81234567_*.orvabkp"});
    ASSERT_EQ(backups.size(), 1) << QDir(Data.Path()).entryList().join(' ').toStdString();
    EXPECT_GT(QFileInfo(Data.File(backups[0])).size(), 0);
    // The scan heard the module in service and the two others.
    for (const char* mid : {"81234567", "8100A001", "8100A002"})
        EXPECT_TRUE(std::any_of(Out.begin(), Out.end(),
                                [&](const QString& l) { return l.startsWith("row|") && l.contains(mid); }))
            << mid << "\n"
            << All().toStdString();
    // The tool took its service mode, and the scan asked it to listen for every module.
    EXPECT_TRUE(Has(Trace, "service-settings f1 02")) << Trace.join('\n').toStdString();
    EXPECT_TRUE(Has(Trace, "service ee ee 00 00")) << Trace.join('\n').toStdString();
    // Nothing but the question to save the project the session changed (its KRO version).
    EXPECT_EQ(Messages, QStringList{"3|Save changes you made to the project file?"}) << All().toStdString();
}

// The RF scanner takes the tool out of its service mode: the session ends with it, the status bar
// says USB again and the session's page offers Connect, which reaches the module once more.
TEST_F(ServiceRoad, TheScannerEndsTheServiceModeSession) {
    Run(QStringLiteral("click OK\n"
                       "menu RAKT Service Tool>KRO Service Mode\n"
                       "click Connect\n"
                       "state connected\n"
                       "menu RAKT Service Tool>RF Scanner\n"
                       "click Run / Stop\n"
                       "state scanning\n"
                       "menu RAKT Service Tool>KRO Service Mode\n"
                       "enabled Disconnect\n"
                       "click Connect\n"
                       "state again\n"
                       "click Disconnect\n"),
        {{"ORVA_SIM_SERVICE_TOOL", "new"}});
    EXPECT_FALSE(Has(Out, "error|")) << All().toStdString();
    EXPECT_TRUE(Out.contains("connected|panel|2|KSM")) << All().toStdString();
    EXPECT_TRUE(Out.contains("scanning|panel|2|USB")) << All().toStdString();
    EXPECT_TRUE(Has(Out, "scanning|log|") &&
                Out.filter(QRegularExpression("^scanning\\|log\\|.*KSM disconnect$")).size() == 1)
        << All().toStdString();
    EXPECT_TRUE(Out.contains("enabled|Disconnect|no")) << All().toStdString();
    EXPECT_TRUE(Out.contains("again|panel|2|KSM")) << All().toStdString();
}

// The session goes with the project whose settings it runs on: Close Project ends it as Disconnect
// does, the module taking the reset that ends its service mode, and the status bar says USB.
TEST_F(ServiceRoad, ClosingTheProjectEndsTheServiceModeSession) {
    Run(QStringLiteral("click OK\n"
                       "menu RAKT Service Tool>KRO Service Mode\n"
                       "click Connect\n"
                       "state connected\n"
                       "menu File>Close Project\n"
                       "state closed\n"),
        {{"ORVA_SIM_SERVICE_TOOL", "new"}});
    EXPECT_FALSE(Has(Out, "error|")) << All().toStdString();
    EXPECT_TRUE(Out.contains("connected|panel|2|KSM")) << All().toStdString();
    EXPECT_TRUE(Out.contains("closed|panel|2|USB")) << All().toStdString();
    EXPECT_EQ(Out.filter(QRegularExpression("^closed\\|log\\|.*KRO Service Mode: KSM disconnect$")).size(), 1)
        << All().toStdString();
    EXPECT_TRUE(Has(Trace, "service 02 01")) << Trace.join('\n').toStdString();
}

// A road that does not end writes the steps it walked and the one it stands at, and the program
// ends before the test gives up on it.
TEST_F(ServiceRoad, ARoadThatDoesNotEndSaysWhereItStands) {
    Run(QStringLiteral("click OK\nawait ") + Data.File("never") + QStringLiteral("\nclick Close\n"),
        {{"ORVA_SIM_SERVICE_TOOL", "new"}, {"ORVA_SIM_ROAD_LIMIT_MS", "6000"}});
    ASSERT_GE(Out.size(), 2) << All().toStdString();
    EXPECT_EQ(Out[0], "ok|click OK");
    EXPECT_EQ(Out.last(), "error|await " + Data.File("never") +
                              "|the road did not end within 6 s, waiting: " + Data.File("never") +
                              " did not come");
}

// The Change OS wizard from the Tools menu over SPI to its end: the module's OS (4.02D, 08D7) is in
// the shipped definitions, which offer 4.00D; the image is installed in the program's "OS" folder,
// and the module runs 4.00D (08C0) once it has taken it.
TEST_F(ServiceRoad, ChangeOSWizardToItsEnd) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/OS");
    QDir().mkpath(folder);
    const QString image = folder + QStringLiteral("/OS_RM4x_402D_08D7_400D_08C0.orvaos");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Two records of eight Flash words (MOVLW 0x5A) from word address 0x3A00.
        for (const char* record : {"003A", "083A"})
            f.write(QByteArray(record) + QByteArray("5A30").repeated(8) + "\r\n");
    }
    {
        QFile f(Data.File("scenario"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ChangeAt=3A08\nChangeOS=40\nChangeBuild=08C0\nChangeCheckSum=6D12\n");
    }
    Run(QStringLiteral("menu Tools>Change ORVA OS Wizard\n"
                       "click Next >\n"
                       "click Next >\n"
                       "click Next >\n"
                       "text TextOS\n"
                       "click Next >\n"
                       "text TextOSNew\n"
                       "click Next >\n"
                       "text LabelHeader\n"
                       "text LabelFinnal\n"
                       "text CurrentOS\n"
                       "click Close\n"),
        {{"ORVA_SIM_SCENARIO", Data.File("scenario")}});
    QFile::remove(image);
    EXPECT_FALSE(Has(Out, "error|")) << All().toStdString();
    EXPECT_TRUE(Out.contains("text|TextOS|4.02D (08D7)")) << All().toStdString();
    EXPECT_TRUE(Out.contains("text|TextOSNew|4.00D (08C0)")) << All().toStdString();
    EXPECT_TRUE(Out.contains("text|LabelHeader|Change ORVA OS - Step 5 of 5")) << All().toStdString();
    EXPECT_TRUE(Out.contains("text|LabelFinnal|ORVA OS change process was finished.")) << All().toStdString();
    EXPECT_TRUE(Out.contains("text|CurrentOS|4.00D (08C0)")) << All().toStdString();
    EXPECT_TRUE(Messages.filter("Error", Qt::CaseInsensitive).isEmpty()) << All().toStdString();
}

#pragma once

// The commands that talk to a device, walked as a user walks them in ORVA_IDE_Sim while the peer
// behind them misbehaves (a node that keeps silent, sends no confirmation, answers with another
// header, an error code or late; the programmer unplugged; the module in service answering with an
// error; a serial kit that keeps silent) or while the user aborts them. One row of the table is one
// command under one fault: what the program must say and show afterwards, which peer must hear
// nothing more once the command has ended, and the next command, which must reach the peer again.
//
// Each row runs the launcher once, on the virtual clock where only the programmers and the mesh
// take part (the serial kit, the loopback gateway and the cloud answer in real time). The road
// writes the state after the command ("after|..."), a second state a little later when nothing may
// follow an Abort ("later|..."), and the state after the next command ("next|..."). Message boxes
// come as "box|<kind>|<text>" lines.
#include "hextext.h"
#include "mainwindowfixture.h"
#include "processfixture.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <vector>

namespace faultroads {

struct TFaultRow {
    const char* Name;
    // The peers and their faults, "VARIABLE=value" lines.
    const char* Peers;
    // The command up to its end (its dialog closed), then the next command; "@testdata/" stands for
    // the folder of the tests' data files, "@data/" for the row's own temporary folder.
    const char* Steps;
    const char* Next;
    // Patterns of which each must match a line, and patterns no line may match.
    std::vector<const char*> Expect;
    std::vector<const char*> Refuse;
    // The peer ("spi", "prog", "coordinator", "service", "kit", "udp", "cloud") the command talks to: it must
    // hear the next command, and with Quiet nothing between the command's end and the next one.
    const char* Peer = "";
    bool Quiet = false;
    // Files the command needs beside the demo project (a HEX to upload, a firmware file), written
    // before the start.
    void (*Setup)(const TTempDataDir& data) = nullptr;
};

// The project uploads main.hex (Flash and internal EEPROM) into the module it was made for, with no
// command to run before the upload: 512 program words at word 0x3A00 and 32 bytes of EEPROM.
inline void UploadProject(const TTempDataDir& data) {
    QByteArray project = ReadFileBytes(data.File("demo.orvaprj"));
    project.replace("IDmodule=9", "IDmodule=8").replace("PreUpload=1", "PreUpload=0");
    QFile f(data.File("demo.orvaprj"));
    f.open(QIODevice::WriteOnly);
    f.write(project);
    f.close();
    QByteArray words, eeprom;
    for (int k = 0; k < 0x400; ++k)
        words.append(char(k % 2 ? (k * 7) & 0x3F : k * 5 + 1));
    for (int k = 0; k < 32; ++k)
        eeprom.append(char(k * 3 + 9)).append(char(0xFF));
    QFile hex(data.File("main.hex"));
    hex.open(QIODevice::WriteOnly);
    hex.write(HexText({{0x7400, words}, {0x1E000, eeprom}}));
}

// A row is named by its name alone in the test's messages.
inline void PrintTo(const TFaultRow& row, std::ostream* os) {
    *os << row.Name;
}

// The boxes any road may show: the demo project's note on its missing files, the question to save
// the project a session changed, and the erase's question.
inline const char* const kUsualBoxes =
    "^box\\|(0\\|One or more files from the project are missing|3\\|Save changes you "
    "made to the project file\\?|0\\|Are you sure to erase TR module memory)";

// The network manager opened on the mesh and its map read.
#define NETWORK "menu View>ORVNET Network Manager\nclick ORVNET Network Map Update\nclick Control\n"
// A batch of the Perform menu, only the operation named checked; its dialog waits for OK.
#define BATCH(op)                                                                                            \
    "uncheck Perform selected operations>Run Discovery\ncheck Perform selected operations>" op "\n"          \
    "click Perform selected operations\n"
#define TABLE "click Table View\n"
#define UPDATE "click ORVNET Network Map Update\n"
#define MESH "ORVA_SIM_CLOCK=virtual\nORVA_SIM_MESH=12:4\n"
// The same mesh on the real clock with every answer a little slow (within its time-out): a batch
// lasts over a second, so a step right after its start still finds it running.
#define SLOW_MESH "ORVA_SIM_MESH=12:4\nORVA_SIM_MESH_FAULT=*=delay:100\n"
// A node's row of the network table with its MID read.
#define NODE_READ(n) "^row\\|" #n "\\|" #n " *\\|810000[0-9A-F]{2}\\|"
// A node's row with its MID, module, OS version, build and RSSI read.
#define NODE_POLLED(n)                                                                                       \
    NODE_READ(n) "([^|]*\\|){7}[^?|]+\\|[0-9]\\.[0-9]{2}[A-Z]?\\|[0-9A-F]{4}\\|([^|]*\\|){4}-?[0-9]+ dBm\\|"
// The batch has reached a node (its address as two hexadecimal digits, a pattern): the last request
// of the coordinator (or of the network behind a kit or gateway) is addressed to it. A road waits
// for that, never for a time, before an Abort half way.
#define AT_NODE(n) "until ^(coordinator|network)\\|tail\\|(.* )?" n "\\.00\\.[^ ]*$\n"
// The last request is the FRC's own (sent, or sent to the selected nodes): its answer is awaited.
#define AT_FRC "until ^(coordinator|network)\\|tail\\|(.* )?00\\.00\\.0D\\.0[02]\\.[^ ]*$\n"
// The picture of a node's Accessible cell ("pictures n" step): 0 not accessible, 1 accessible.
#define ACCESSIBLE(n, picture) "^pictures\\|" #n "\\|([^|]*\\|){6}" #picture "\\|"

class FaultRoad : public ::testing::TestWithParam<TFaultRow> {
protected:
    void Run(const TFaultRow& row) {
        WriteTestSettings(Data);
        CopyTestProject(Data.File("demo.orvaprj"));
        if (row.Setup)
            row.Setup(Data);
        QProcessEnvironment env = LauncherEnvironment(
            Data.Path(), QStringLiteral("/orva-ide-faultroad-%1").arg(getpid()), 90000, row.Peers);
        // A loopback gateway listens on an address of the row's own ("@gateway" in the patterns),
        // so that its fixed port is free beside another program's gateway.
        if (!env.contains("ORVA_SIM_UDP_GATEWAY_HOST"))
            env.insert("ORVA_SIM_UDP_GATEWAY_HOST", OwnLoopbackHost());
        Gateway = env.value("ORVA_SIM_UDP_GATEWAY_HOST");
        QString steps = QString::fromLatin1(row.Steps) + QStringLiteral("state after\n");
        if (row.Quiet)
            steps += QStringLiteral("wait 1500\nstate later\n");
        steps += QString::fromLatin1(row.Next) + QStringLiteral("state next\n");
        steps.replace(QStringLiteral("@testdata/"), TestDataPath(QString()));
        steps.replace(QStringLiteral("@data/"), Data.Path() + u'/');
        env.insert("ORVA_SIM_STEPS", steps);
        ASSERT_TRUE(RunLauncher(env, Data.File("demo.orvaprj"), Data.File("out"), 120000));
        All = Lines(Data.File("out"));
        for (const QString& box : Lines(Data.File("messages")))
            All << QStringLiteral("box|") + box;
        Events = Lines(Data.File("events"));
    }
    // A row's pattern, "@gateway" standing for the loopback gateway's address.
    QRegularExpression Pattern(const char* pattern) const {
        QString p = QString::fromLatin1(pattern);
        p.replace(QStringLiteral("@gateway"), QRegularExpression::escape(Gateway));
        return QRegularExpression(p);
    }
    bool Matches(const char* pattern) const { return !All.filter(Pattern(pattern)).isEmpty(); }
    // The count of requests the peer had by the state of that tag.
    int Sent(const QString& tag, const QString& peer) const {
        const QStringList lines = All.filter(QRegularExpression("^" + tag + "\\|sent\\|" + peer + "\\|"));
        return lines.isEmpty() ? -1 : lines.last().section(u'|', 3).toInt();
    }

    TTempDataDir Data;
    QStringList All, Events;
    QString Gateway;
};

// Rows are named by their names in the test list.
inline std::string RowName(const ::testing::TestParamInfo<TFaultRow>& info) {
    return std::string(info.param.Name);
}

} // namespace faultroads

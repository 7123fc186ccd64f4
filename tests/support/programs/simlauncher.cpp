// Linked beside the main of either program: before main runs, a simulated programmer bus takes the
// place of libusb, so the program can be tried by hand and driven end to end without hardware.
//
// The bus is set up from the environment:
//   ORVA_SIM_PROGRAMMERS  how many programmers are plugged in (default 1), with the simulator's
//                         default identity (for the console tool a PK-U2A with firmware 1.14, a
//                         programmer of its own table);
//   ORVA_SIM_DEVICES      instead, one programmer per comma-separated entry
//                         "type:firmware[:boot|:denied]", the device type in decimal, the firmware
//                         version in hexadecimal ("14:0114" is a PK-U2A with firmware 1.14), ":boot"
//                         when it runs its bootloader, ":denied" when the system refuses access to
//                         it (as without the udev rule);
//   ORVA_SIM_USB          "unavailable": the USB layer cannot start, as when the USB library
//                         fails: every listing finds nothing and the link says why;
//   ORVA_SIM_SHARED_BUS   a folder shared with other launched processes of the same programmers:
//                         a programmer one of them has open is busy for the others;
//   ORVA_SIM_MODULE       the module behind each programmer: "8" (default), "10" or "32" for the
//                         length of the identification it answers with, "none" for no module;
//   ORVA_SIM_MODULE_MODE  "programming": the module starts ready in programming mode;
//   ORVA_SIM_DEBUG        "1": the application uploaded into the module runs under the OS's
//                         debugger and stops at each of its breakpoint() calls in turn, its RAM a
//                         fixed pattern the debugger's views read;
//   ORVA_SIM_SCENARIO     a file of "Key=Value" lines (hexadecimal values, '#' for comments) that
//                         sets what the module reports: MID, OS (version byte), MCU (type and MCU
//                         byte), Build, CheckSum, OriginalBuild, Phy (RF band byte); and the OS it
//                         runs once it has taken an OS image whose last record writes the Flash word
//                         address ChangeAt: ChangeOS, ChangeBuild, ChangeCheckSum;
//   ORVA_SIM_TRACE        a file that receives every transfer of the run when the program ends;
//   ORVA_SIM_CLOCK        "virtual" runs the program on a clock that moves only when it waits
//                         (from 2026-01-01 00:00 UTC), so a long programming run costs no real time.
//   ORVA_SIM_INSTANCE_TABLE the shared instance table's name (tests keep their instances apart
//                         from each other): a shared-memory name, one "/" and then no other, such
//                         as /orva-x, never a file path (the launcher refuses one and ends);
//                         unset, launched programs share a table of their own, apart from the
//                         installed ORVA_IDE's;
//   ORVA_SIM_MESSAGES     a file that receives every message box as one line "kind|text" (carriage
//                         returns as "\r"); the box is not shown and answers with its first button;
//   ORVA_SIM_EVENTS       a file that receives "shown" when the main window is first shown and
//                         "front" each time another instance asks this one to come to the front;
//   ORVA_SIM_SCREENSHOT   a PNG file: once the main window is shown and settled, it is saved there
//                         and the window is closed (the program then ends as after File > Exit);
//   ORVA_SIM_OPEN_SOURCE  a C source shown in the editor once the main window is shown;
//   ORVA_SIM_CLOSE_MS     closes the main window that many milliseconds after it was shown (a
//                         dialog still waiting for the user, such as the connect's, closed first);
//   ORVA_SIM_CLOSE_FILE   closes the main window once this file exists (the same way);
//   ORVA_SIM_STATE        a file that receives what the main window shows of the USB device and
//                         the module, rewritten every 100 ms while it is shown and as the launcher
//                         closes it: "usb|<serial number>|<firmware>" for the device this instance
//                         holds, "panel|<n>|<text>" for each status panel ("progress|6" while a
//                         progress bar holds panel 6, "dark|<n>" for each panel in the dark look),
//                         "action|<name>|on" (or "off") for the commands that talk to the module,
//                         "log|<line>" for each
//                         Output log line, "upload|<line>" for each Upload log line,
//                         "term|<tx or rx>|<error text>|<hexadecimal data>" for each terminal log
//                         record, "midscan|list|<n>" and "midscan|log|<n>" for the rows of the
//                         service mode's MID list and log, and
//                         a line for each entry of the COM, UDP and cloud device lists
//                         (simdevicelists.h)
//                         and "sent|<peer>|<n>" for the requests each peer has had ("spi" the
//                         module's SPI frames, "prog" those written in programming mode,
//                         "coordinator", "service", "kit", "kitprog" the kit's ">PM" packets,
//                         "udp", "cloud", "network" what these three handed on to the network
//                         behind them), "mesh|parameters|<hexadecimal>" for the mesh
//                         coordinator's protocol, hops and FRC parameters as last written and
//                         "coordinator|tail|<request> <request> <request>" for its last three
//                         requests (dotted hexadecimal, oldest first), "service|tail|..." the same
//                         for the service tool's and "network|tail|..." for the network behind
//                         the kit, the gateway and the cloud;
//   ORVA_SIM_CONNECT      "1": once the window is shown, its device thread opens the first
//                         programmer and the device counts as ready;
//   ORVA_SIM_HOTPLUG      "off": once the window is shown, its count of the programmers every two
//                         seconds stops, so that it hears of a programmer gone only from the command
//                         that found it gone (a road then tells which of the two came first);
//   ORVA_SIM_TRIGGER      a command of the main window (an action's name) run once the window is
//                         shown with its project (after ORVA_SIM_CONNECT).
//                         When the command has ended, the Output and Upload log lines go to
//                         ORVA_SIM_OUTPUT (one line each, "O|" or "U|" first), the window is saved
//                         to ORVA_SIM_BUSY_SHOT as it looked while the command ran (a PNG), and it
//                         closes;
//   ORVA_SIM_MEMORY       a file that receives the first module's memories when the program ends:
//                         the Flash (0x4000 words, low byte first), the internal EEPROM (256 bytes)
//                         and the external EEPROM (16 KB);
//   ORVA_SIM_STEPS        a user's road (see simsteps.h) run once the window is shown (after
//                         ORVA_SIM_CONNECT, or while the connect waits for the user in a dialog);
//                         its lines go to ORVA_SIM_OUTPUT as each step ends and the window closes;
//   ORVA_SIM_ROAD_LIMIT_MS a road that has not ended after this many milliseconds (default 180000)
//                         writes "error|<the step it stands at>|..." with what that step waits for,
//                         and the program ends (exit 3); so does a program that has not closed 30 s
//                         after its road ended;
//   ORVA_SIM_STEP_LIMIT_MS how long one step waits for its control, state line or file before it
//                         gives up (default 120000, see simsteps.h).
// The other simulated peers (coordinator and mesh, service tool, USB gateways, serial kit, UDP
// gateway, cloud) and their fault plans are chosen by the variables in simpeers.cpp, all listed in
// the README's development section; ORVA_SIM_TRACE also receives their traces.
#include "common/instancetable.h"
#include "simpeers.h"
#ifdef ORVA_SIM_GUI
#include "common/usbdeviceinfo.h"
#include "device/myusbdevice.h"
#include "device/usbhotplug.h"
#include "ide/shell/ui/connectioncommands.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/mainactions.h"
#include "ide/shell/ui/mainstatusbar.h"
#include "logs/logterminaltable.h"
#include "logs/outputlogs.h"
#include "network/midscanlist.h"
#include "simdevicelists.h"
#include "simsteps.h"
#include "state/project.h"

#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#endif
#include "common/messagesink.h"
#include "common/namedlookup.h"
#include "platform/clock.h"
#include "platform/instancebus.h"
#include "platform/sharedmemory.h"
#include "sim/simbus.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace {

QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

// A name shm_open takes: "/" and then at least one character, none of them "/".
bool ValidSharedMemoryName(const QString& name) {
    return name.size() > 1 && name.startsWith(u'/') && name.indexOf(u'/', 1) < 0 && name.size() < 250;
}

// The table launched programs share when no test names one.
QString SimInstanceTableName() {
    return UserSharedMemoryName(QStringLiteral("ORVA_IDE4_5_Sim"));
}

constexpr uint32_t DefaultMID = 0x81023A5C;

uint32_t Hex(const std::map<QString, QString>& values, const char* key, uint32_t fallback) {
    const auto it = values.find(QString::fromLatin1(key).toUpper());
    bool ok = false;
    const uint32_t v = it == values.end() ? 0 : it->second.toUInt(&ok, 16);
    return ok ? v : fallback;
}

// The module answers as an RM-4x module with OS 4.02D unless the scenario says otherwise: in the IDE
// build 08D7, an OS of the shipped definitions, so the Change OS and Clone MID wizards take it; the
// console tool's runs keep build 08B8, whose unknown checksum their golden outputs show skipped.
#ifdef ORVA_SIM_GUI
constexpr uint32_t DefaultBuild = 0x08D7, DefaultCheckSum = 0x7E03;
#else
constexpr uint32_t DefaultBuild = 0x08B8, DefaultCheckSum = 0x1234;
#endif
void SetUpModule(SimModule& module, const QString& form, const std::map<QString, QString>& values) {
    if (form == QLatin1String("none")) {
        module.SetMode(SimModule::Mode::Absent);
        return;
    }
    module.SetMode(SimModule::Mode::Communication);
    const uint32_t mid = Hex(values, "MID", DefaultMID);
    const uint32_t build = Hex(values, "Build", DefaultBuild);
    const uint32_t original = Hex(values, "OriginalBuild", build);
    const uint32_t checksum = Hex(values, "CheckSum", DefaultCheckSum);
    const uint8_t phy = uint8_t(Hex(values, "Phy", 0x41));

    QByteArray id(8, '\0');
    for (int i = 0; i < 4; ++i)
        id[i] = char(mid >> (24 - 8 * i));
    id[4] = char(Hex(values, "OS", 0x42));
    id[5] = char(Hex(values, "MCU", 0x24));
    id[6] = char(build & 0xFF);
    id[7] = char(build >> 8);
    const int length = form.toInt();
    if (length == 10 || length == 32)
        id.append(QByteArray(length - 8, '\0'));

    const auto extendedOf = [original](uint32_t checksum) {
        QByteArray extended(16, '\0');
        extended[8] = char(checksum >> 8);
        extended[9] = char(checksum & 0xFF);
        extended[10] = char(original & 0xFF);
        extended[11] = char(original >> 8);
        extended[15] = 0x01;
        return extended;
    };
    module.SetIdentification(id, extendedOf(checksum));
    if (values.count(QStringLiteral("CHANGEAT"))) {
        QByteArray changed = id;
        const uint32_t newBuild = Hex(values, "ChangeBuild", build);
        changed[4] = char(Hex(values, "ChangeOS", uint8_t(id[4])));
        changed[6] = char(newBuild & 0xFF);
        changed[7] = char(newBuild >> 8);
        module.PlanOSChange(int(Hex(values, "ChangeAt", 0)), changed,
                            extendedOf(Hex(values, "ChangeCheckSum", checksum)));
    }
    // The RF band byte, where the newer and the older OS keep it. The RM-4x series (type nibbles
    // 2, 4, B, C and D) addresses its external EEPROM by 32-byte blocks; an OS from 4.01 on keeps
    // the passwords in the security area.
    const int series = uint8_t(id[5]) >> 4;
    const bool blocks = series == 0x2 || series == 0x4 || (series >= 0xB && series <= 0xD);
    const bool newerOS = uint8_t(id[4]) >= 0x41;
    module.EditMemories([phy, blocks, newerOS](SimMemories& m) {
        m.Eeprom[0xC0] = char(phy);
        m.Eeprom[0xDB] = char(phy);
        m.BlockExtEeprom = blocks;
        m.NewerOS = newerOS;
    });
}

// The application uploaded into the module runs under the OS's debugger (ORVA_SIM_DEBUG).
void RunUnderDebugger(SimModule& module, const std::map<QString, QString>& values) {
    const bool older = (Hex(values, "MCU", 0x24) & 0x07) == 3;
    QByteArray ram(13 * 0x80, '\0');
    for (int i = 0; i < ram.size(); ++i)
        ram[i] = char((i * 7 + 3) & 0xFF);
    module.SetDebugRam(ram, older ? 0x00A0 : 0x03A0);
    SimModule::DebugRun run;
    run.AppStartWord = older ? 0x1C00 : 0x3A00;
    run.OlderOS = older;
    module.SetDebugRun(run);
}

struct TSimLauncher {
    SimBus* Bus;
    // Never destroyed either: the program's links to them may live until the very end.
    TSimPeers* Peers = new TSimPeers;

    TSimLauncher() {
        // The simulated programmers exist only in launched programs: an ORVA_IDE started beside
        // them must never be handed one through a table it shares with them.
        const QString table = Env("ORVA_SIM_INSTANCE_TABLE");
        if (!table.isEmpty() && !ValidSharedMemoryName(table)) {
            std::fprintf(stderr,
                         "ORVA_SIM_INSTANCE_TABLE is a shared-memory name such as /orva-x (one \"/\" at the "
                         "start and no other), not a file path: %s\n",
                         qPrintable(table));
            std::_Exit(2);
        }
        SetInstanceTableName(table.isEmpty() ? SimInstanceTableName() : table);
        // Never destroyed: the program's links may live until the very end.
        Bus = new SimBus;
        std::map<QString, QString> values;
        QFile scenario(Env("ORVA_SIM_SCENARIO"));
        if (!scenario.fileName().isEmpty() && scenario.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QString& line : QString::fromUtf8(scenario.readAll()).split(u'\n')) {
                const int eq = line.indexOf(u'=');
                if (!line.trimmed().startsWith(u'#') && eq > 0)
                    values[line.left(eq).trimmed().toUpper()] = line.mid(eq + 1).trimmed();
            }
        }
        const QString form = Env("ORVA_SIM_MODULE").toLower();

        std::vector<SimProgrammer::Identity> identities;
        const QString devices = Env("ORVA_SIM_DEVICES");
        if (!devices.isEmpty()) {
            for (const QString& entry : devices.split(u',')) {
                const QStringList parts = entry.trimmed().split(u':');
                SimProgrammer::Identity id;
                id.DType = uint8_t(parts.value(0).toUInt());
                id.Version = uint16_t(parts.value(1).toUInt(nullptr, 16));
                id.BootLoader = parts.value(2) == QLatin1String("boot");
                id.AccessDenied = parts.value(2) == QLatin1String("denied");
                identities.push_back(id);
            }
        } else {
            const QString count = Env("ORVA_SIM_PROGRAMMERS");
            identities.resize(size_t(count.isEmpty() ? 1 : count.toInt()));
#ifndef ORVA_SIM_GUI
            // The console tool works only with the programmers of its own firmware table, where the
            // simulator's default identity is unknown: its default programmers are PK-U2As with
            // firmware 1.14.
            for (SimProgrammer::Identity& id : identities) {
                id.DType = 14;
                id.Version = 0x0114;
            }
#endif
        }
        for (size_t i = 0; i < identities.size(); ++i) {
            identities[i].Serial = 0x00A1B2C3 + uint32_t(i);
            SimModule& module = Bus->AddProgrammer(identities[i]).Module();
            SetUpModule(module, form, values);
            if (Env("ORVA_SIM_DEBUG") == QLatin1String("1"))
                RunUnderDebugger(module, values);
            if (form != QLatin1String("none") && Env("ORVA_SIM_MODULE_MODE") == QLatin1String("programming"))
                module.SetMode(SimModule::Mode::Programming);
        }
        if (Env("ORVA_SIM_USB") == QLatin1String("unavailable"))
            Bus->SetLinkFailure(QStringLiteral("USB access is not available (LIBUSB_ERROR_OTHER)"));
        if (const QString shared = Env("ORVA_SIM_SHARED_BUS"); !shared.isEmpty())
            Bus->ShareClaimsThrough(shared);
        Peers->SetUpOnBus(*Bus, Hex(values, "MID", DefaultMID));
        Bus->InstallAsFactory();
        if (Env("ORVA_SIM_CLOCK") == QLatin1String("virtual"))
            SetClock(new TVirtualClock);
    }

    ~TSimLauncher() {
        QFile memory(Env("ORVA_SIM_MEMORY"));
        if (!memory.fileName().isEmpty() && !Bus->Programmers().empty() &&
            memory.open(QIODevice::WriteOnly)) {
            const SimMemories m = Bus->Programmers().front()->Module().Memories();
            memory.write(m.FlashBytes(0, SimMemories::FlashWords));
            memory.write(m.Eeprom);
            memory.write(m.ExtEeprom);
        }
        QFile trace(Env("ORVA_SIM_TRACE"));
        if (trace.fileName().isEmpty() || !trace.open(QIODevice::WriteOnly | QIODevice::Text))
            return;
        for (SimProgrammer* p : Bus->Programmers())
            for (const QString& line : Bus->TraceLines(p->Key()))
                trace.write((p->Key() + u' ' + line + u'\n').toUtf8());
        for (const QString& line : Peers->TraceLines())
            trace.write((line + u'\n').toUtf8());
    }
} launcher;

void AppendLine(const QString& file, const QString& line) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        f.write((line + u'\n').toUtf8());
}

// What the main window shows of the device and the module, for the tests to read (the console
// tool's launcher has no window).
[[maybe_unused]] QStringList StateLines() {
    QStringList lines;
#ifdef ORVA_SIM_GUI
    if (!FormMain)
        return lines;
    if (InstanceDevice && InstanceDevice->ID != 0)
        lines << QStringLiteral("usb|") + InstanceDevice->SN.Text() + u'|' + InstanceDevice->Ver_S.Text();
    for (int i = 0; i < TMainStatusBar::PanelCount; ++i)
        lines << QStringLiteral("panel|%1|").arg(i) + FormMain->Status->Text(i);
    // Panel 6 while a progress bar holds it, and the panels in the dark look of a problem.
    if (FormMain->Status->ProgressShown())
        lines << QStringLiteral("progress|6");
    for (int i = 0; i < TMainStatusBar::PanelCount; ++i)
        if (FormMain->Status->PanelDark(i))
            lines << QStringLiteral("dark|%1").arg(i);
    for (int i = 0; i < TMainStatusBar::PanelCount; ++i)
        if (!FormMain->Status->HintTitle(i).isEmpty())
            lines << QStringLiteral("hint|%1|").arg(i) + FormMain->Status->HintTitle(i);
    // Whether the commands that talk to the module can be chosen now.
    for (const char* name : {"ActionUpload", "ActionErase", "ActionEraseFlash", "ActionModuleInfo",
                             "ActionEnterProg", "ActionConfiguration", "ActionKSMConnect"})
        if (const QAction* a = FormMain->Actions->Action(QString::fromLatin1(name)))
            lines << QStringLiteral("action|%1|%2").arg(QLatin1String(name), a->isEnabled() ? "on" : "off");
    for (const QString& line : OutputLogs().LogOut.Lines())
        lines << QStringLiteral("log|") + line;
    for (const QString& line : OutputLogs().LogUpload.Lines())
        lines << QStringLiteral("upload|") + line;
    // The terminal log: direction, error text and the packet's bytes of each record.
    for (int32_t i = 0; i < LogTerminalCount(); ++i) {
        const TData& r = LogTerminalData(i);
        lines << QStringLiteral("term|%1|%2|").arg(r.RX_TX ? QStringLiteral("rx") : QStringLiteral("tx"),
                                                  r.Error == ERRNO ? QString() : TerminalErrorToStr(r.Error)) +
                     RecordHData(r);
    }
    lines << DeviceListLines(*FormMain);
    // How many modules the service mode's MID list holds and how many sightings its log (a scan
    // adds those it hears).
    if (FormMain->MIDScanTree)
        lines << QStringLiteral("midscan|list|%1").arg(FormMain->MIDScanTree->Count());
    if (CurrentProject)
        lines << QStringLiteral("midscan|log|%1").arg(CurrentProject->RAKT.KSM.LogData.size());
    // How many requests each peer has had so far ("sent|spi|n" counts the module's SPI frames), so
    // a road can tell that nothing went out after an Abort.
    // "prog" counts the frames written in programming mode alone, which no device check sends.
    std::map<QString, int> sent{
        {QStringLiteral("spi"), 0}, {QStringLiteral("prog"), 0}, {QStringLiteral("kitprog"), 0}};
    for (const SimTransferRecord& r : launcher.Bus->Trace()) {
        if (!r.Written.isEmpty() && (uint8_t(r.Written[0]) == 0x01 || uint8_t(r.Written[0]) == 0x07))
            ++sent[QStringLiteral("spi")];
        if (!r.Written.isEmpty() && uint8_t(r.Written[0]) == 0x07)
            ++sent[QStringLiteral("prog")];
    }
    // "kitprog" counts the kit's programming packets alone, which its status checks never send.
    QStringList coordinator, service;
    for (const QString& line : launcher.Peers->TraceLines()) {
        ++sent[line.section(u' ', 0, 0)];
        if (line.startsWith(QLatin1String("kit >PM")))
            ++sent[QStringLiteral("kitprog")];
        if (line.startsWith(QLatin1String("coordinator ")))
            coordinator << line.section(u' ', 1).replace(u' ', u'.').toUpper();
        if (line.startsWith(QLatin1String("service ")))
            service << line.section(u' ', 1).replace(u' ', u'.').toUpper();
    }
    // The coordinator's and the service tool's last three requests, oldest first: what went out
    // last, and in which order.
    if (!coordinator.isEmpty())
        lines << QStringLiteral("coordinator|tail|") +
                     coordinator.mid(std::max<qsizetype>(0, coordinator.size() - 3)).join(u' ');
    if (!service.isEmpty())
        lines << QStringLiteral("service|tail|") +
                     service.mid(std::max<qsizetype>(0, service.size() - 3)).join(u' ');
    // "network" counts what the kit, the gateway and the cloud handed on to the network behind them,
    // which their own status checks never do.
    sent[QStringLiteral("network")] = launcher.Peers->NetworkRequests();
    if (const QStringList tail = launcher.Peers->NetworkTail(); !tail.isEmpty())
        lines << QStringLiteral("network|tail|") + tail.join(u' ');
    for (const auto& [peer, count] : sent)
        lines << QStringLiteral("sent|%1|%2").arg(peer).arg(count);
    // The mesh coordinator's parameters as the network's requests left them.
    if (const QByteArray parameters = launcher.Peers->MeshParameters(); !parameters.isEmpty())
        lines << QStringLiteral("mesh|parameters|") + QString::fromLatin1(parameters.toHex('.')).toUpper();
    // The shared table as every instance reads it: the devices listed and who uses them.
    if (InstanceTable) {
        for (int i = 0; i < std::min<int>(InstanceTable->DeviceCount, InstanceTableDeviceCapacity); ++i)
            lines << QStringLiteral("table|%1|used %2")
                         .arg(InstanceTable->Devices[i].SN.Text())
                         .arg(int(InstanceTable->Devices[i].Used));
        lines << QStringLiteral("slot|%1|leads %2")
                     .arg(InstanceSlot)
                     .arg(int(InstanceTableLeadingSlot(*InstanceTable) == InstanceSlot));
    }
#endif
    return lines;
}

void SaveState(const QString& file) {
#ifdef ORVA_SIM_GUI
    if (file.isEmpty() || !FormMain)
        return;
    const QStringList lines = StateLines();
    // Written whole, so a reader never sees half of it.
    QSaveFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        f.write((lines.join(u'\n') + u'\n').toUtf8());
        f.commit();
    }
#else
    Q_UNUSED(file);
#endif
}

QWindow* MainWindow() {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QLatin1String("FormMainWindow") && w->isExposed())
            return w;
    return nullptr;
}

#ifdef ORVA_SIM_GUI
void RunTrigger(QWindow* w, const QString& action);
void RunStepsAndClose(QWindow* w);
void RunStepsWhenSettled(QWindow* w);

// True while the first programmer is being opened.
bool gConnecting = false;

// The window's device thread opens the first programmer, which then counts as ready.
void ConnectFirstProgrammer() {
    if (Env("ORVA_SIM_CONNECT") != QLatin1String("1") || launcher.Bus->Programmers().empty() || !FormMain)
        return;
    SimProgrammer* p = launcher.Bus->Programmers().front();
    TmyUSBDevice* device = FormMain->USBDevice();
    device->SetDevice(TThreadDevice{p->Key(), p->GetIdentity().DType, p->GetIdentity().Version, false});
    gConnecting = true;
    device->ReOpen();
    gConnecting = false;
    FormMain->UpdateDeviceActions(true, false);
}

// Closes the window once no window waits for the user any more: one the road or the closing time
// did not answer (the service tool's parameters' box that the connect waits in) would otherwise keep
// the program running with its main window closed.
void CloseWhenNoDialogWaits(QWindow* w) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [w, poll] {
        if (QApplication::activeModalWidget()) {
            CloseWaitingWindow();
            return;
        }
        poll->stop();
        poll->deleteLater();
        w->close();
    });
    poll->start(50);
}
#endif

// Waits for the main window; reports it shown, then saves it, and closes it when asked to.
void WatchMainWindow(const QString& events, const QString& screenshot, int closeMs,
                     const QString& closeFile) {
    auto* timer = new QTimer(qApp);
    auto shownFor = std::make_shared<int>(-1);
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        QWindow* w = MainWindow();
        if (!w)
            return;
#ifdef ORVA_SIM_GUI
        // The device lists hold the local peers before the window counts as shown.
        if (*shownFor < 0 && FormMain) {
            ListLocalPeers(*FormMain, *launcher.Peers);
            launcher.Peers->ArmLocalFaults();
        }
        // The window hears of a device change only from a command that found the programmer gone.
        if (*shownFor < 0 && FormMain && Env("ORVA_SIM_HOTPLUG") == QLatin1String("off"))
            if (auto* hotplug = FormMain->Connection->findChild<TUSBHotplug*>())
                hotplug->Stop();
#endif
        if (*shownFor < 0 && !events.isEmpty())
            AppendLine(events, QStringLiteral("shown"));
#ifdef ORVA_SIM_GUI
        if (*shownFor < 0 && FormMain && !Env("ORVA_SIM_OPEN_SOURCE").isEmpty()) {
            const QString source = Env("ORVA_SIM_OPEN_SOURCE");
            FormMain->OpenSource(source, QFileInfo(source).fileName());
        }
#endif
#ifdef ORVA_SIM_GUI
        if (*shownFor < 0 && !Env("ORVA_SIM_STEPS").isEmpty()) {
            timer->stop();
            // The road is under way before the connect: a connect that asks the user (the service
            // tool's parameters' box) waits in a dialog that the road's first step answers. On a
            // busy machine that dialog can come while the connect still waits for the device.
            QTimer::singleShot(300, qApp, [w] { RunStepsWhenSettled(w); });
            ConnectFirstProgrammer();
            return;
        }
        // From the event loop: a connect that waits for the user in a dialog leaves this watch
        // running, so that the closing time still comes.
        if (*shownFor < 0 && Env("ORVA_SIM_TRIGGER").isEmpty())
            QTimer::singleShot(0, qApp, ConnectFirstProgrammer);
        if (*shownFor < 0 && !Env("ORVA_SIM_TRIGGER").isEmpty()) {
            timer->stop();
            QTimer::singleShot(300, qApp, [w] { RunTrigger(w, Env("ORVA_SIM_TRIGGER")); });
            return;
        }
#endif
        *shownFor += timer->interval();
        SaveState(Env("ORVA_SIM_STATE"));
        // Let the first showing and the docks' layout settle before the picture is taken.
        if (!screenshot.isEmpty()) {
            if (*shownFor < 1500)
                return;
            w->screen()->grabWindow(w->winId()).save(screenshot, "PNG");
        } else if ((closeMs <= 0 || *shownFor < closeMs) &&
                   (closeFile.isEmpty() || !QFile::exists(closeFile))) {
            return;
        }
        timer->stop();
        SaveState(Env("ORVA_SIM_STATE"));
#ifdef ORVA_SIM_GUI
        CloseWhenNoDialogWaits(w);
#else
        w->close();
#endif
    });
    timer->start(100);
}

#ifdef ORVA_SIM_GUI
// Runs one command of the main window as a user would from its menu, then reports and closes.
void RunTrigger(QWindow* w, const QString& action) {
    if (!FormMain)
        return;
    ConnectFirstProgrammer();
    // The window as it looks while the command runs: locked, progress and Cancel in the status bar.
    const QString busyShot = Env("ORVA_SIM_BUSY_SHOT");
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, qApp, [w, busyShot, watch] {
        QStatusBar* bar = FormMain ? FormMain->statusBar() : nullptr;
        auto* cancel = bar ? bar->findChild<QToolButton*>("ButtonCancelOperation") : nullptr;
        auto* progress = bar ? bar->findChild<QProgressBar*>() : nullptr;
        if (!busyShot.isEmpty() && cancel && cancel->isVisible() && progress && progress->isVisible() &&
            progress->value() > 0) {
            w->screen()->grabWindow(w->winId()).save(busyShot, "PNG");
            watch->stop();
        }
    });
    watch->start(50);
    if (QAction* a = FormMain->Actions->Action(action))
        a->trigger();
    watch->stop();
    const QString output = Env("ORVA_SIM_OUTPUT");
    if (!output.isEmpty()) {
        for (const QString& line : OutputLogs().LogOut.Lines())
            AppendLine(output, QStringLiteral("O|") + line);
        for (const QString& line : OutputLogs().LogUpload.Lines())
            AppendLine(output, QStringLiteral("U|") + line);
    }
    // A box the command left open would keep the program running once its window is closed.
    CloseWhenNoDialogWaits(w);
}
#endif

#ifdef ORVA_SIM_GUI
// The steps of the road that went through or failed so far, for the watch below.
std::atomic<int> gStepsDone{0};
// When the road ended (steady clock, ns), 0 while it runs.
std::atomic<int64_t> gRoadEndedNs{0};
// How long the program may take to close after its road has ended.
constexpr std::chrono::seconds kClosingLimit{30};

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A road that does not end writes the step it stands at and ends the program before the test
// that started it gives up: the test then reads how far the road came. The watch runs on a thread
// of its own, so a window thread that serves no events any more cannot stop it. It watches until
// the program has ended, its closing after the road included: a window left waiting for the user
// could keep it open.
void WatchRoad(const QString& output) {
    bool given = false;
    int limitMs = Env("ORVA_SIM_ROAD_LIMIT_MS").toInt(&given);
    if (!given || limitMs <= 0)
        limitMs = 180000;
    QString all = Env("ORVA_SIM_STEPS");
    all.replace(u';', u'\n');
    QStringList steps;
    for (const QString& raw : all.split(u'\n', Qt::SkipEmptyParts))
        if (const QString step = raw.trimmed(); !step.isEmpty() && !step.startsWith(u'#'))
            steps << step;
    std::thread([output, steps, limitMs] {
        const int64_t until = SteadyNs() + int64_t(limitMs) * 1000000;
        const int64_t closing = std::chrono::nanoseconds(kClosingLimit).count();
        for (;;) {
            const int64_t ended = gRoadEndedNs.load();
            if (SteadyNs() >= (ended ? std::max(until, ended + closing) : until))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const int at = gStepsDone.load();
        const QString step = at < steps.size() ? steps[at] : QStringLiteral("(after the last step)");
        // What the step was waiting for, so a road that ran out of time tells a window that never
        // came from a state that came too late.
        const QString waiting = SimStepWaitingFor();
        if (!output.isEmpty())
            AppendLine(
                output,
                gRoadEndedNs.load()
                    ? QStringLiteral("error|%1|the program did not close within %2 s after its road")
                          .arg(step)
                          .arg(kClosingLimit.count())
                    : QStringLiteral("error|%1|the road did not end within %2 s%3")
                          .arg(step)
                          .arg(limitMs / 1000)
                          .arg(waiting.isEmpty() ? QString() : QStringLiteral(", waiting: ") + waiting));
        std::_Exit(3);
    }).detach();
}

// Runs the road once the connect has ended or waits for the user in a window of its own.
void RunStepsWhenSettled(QWindow* w) {
    WatchRoad(Env("ORVA_SIM_OUTPUT"));
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, qApp, [w, poll] {
        if (gConnecting && !QApplication::activeModalWidget())
            return;
        poll->deleteLater();
        poll->stop();
        RunStepsAndClose(w);
    });
    poll->start(50);
}

// Runs the user's road of ORVA_SIM_STEPS, reports it with the window's state and closes the window.
void RunStepsAndClose(QWindow* w) {
    if (!FormMain)
        return;
    RunSimSteps(
        FormMain, Env("ORVA_SIM_STEPS"),
        [](const QString& line) {
            if (line.startsWith(QLatin1String("ok|")) || line.startsWith(QLatin1String("error|")))
                ++gStepsDone;
            if (const QString output = Env("ORVA_SIM_OUTPUT"); !output.isEmpty())
                AppendLine(output, line);
        },
        [w](bool) {
            gRoadEndedNs = SteadyNs();
            SaveState(Env("ORVA_SIM_STATE"));
            CloseWhenNoDialogWaits(w);
        },
        StateLines);
}
#endif

// The local peers run while the application does; the cloud's test certificate is trusted by this
// process alone.
void StartLocalPeers() {
    launcher.Peers->StartLocal();
    if (!launcher.Peers->CloudServer().isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(QStringLiteral(ORVA_SIM_TLS_DIR "/trusted.crt")));
        QSslConfiguration::setDefaultConfiguration(ssl);
    }
    qAddPostRoutine([] { launcher.Peers->StopLocal(); });
}

void StartUp() {
    StartLocalPeers();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QString messages = Env("ORVA_SIM_MESSAGES");
    if (!messages.isEmpty()) {
        SetMessageHandler([messages](const TMessageRequest& r) {
            AppendLine(messages, QString::number(int(r.TitleMsg)) + u'|' +
                                     QString(r.Text).replace(u'\r', QStringLiteral("\\r")));
            return 1;
        });
    }
    const QString events = Env("ORVA_SIM_EVENTS");
    if (!events.isEmpty()) {
        // A lookup of a name nothing registered is a fault the tests read from the events.
        SetUnknownNameHandler([events](const QString& kind, const QString& name) {
            AppendLine(events, QStringLiteral("unknown|") + kind + QLatin1Char('|') + name);
        });
        QTimer::singleShot(0, qApp, [events] {
            QObject::connect(&InstanceBus(), &TInstanceBus::BringToFrontRequested, qApp,
                             [events] { AppendLine(events, QStringLiteral("front")); });
        });
    }
    const QString screenshot = Env("ORVA_SIM_SCREENSHOT");
    const int closeMs = Env("ORVA_SIM_CLOSE_MS").toInt();
    const QString closeFile = Env("ORVA_SIM_CLOSE_FILE");
    const bool localPeers = !launcher.Peers->KitPort().isEmpty() || launcher.Peers->UDPGatewayPort() != 0 ||
                            !launcher.Peers->CloudServer().isEmpty();
    if (!screenshot.isEmpty() || closeMs > 0 || !closeFile.isEmpty() || !events.isEmpty() ||
        !Env("ORVA_SIM_TRIGGER").isEmpty() || !Env("ORVA_SIM_STEPS").isEmpty() || localPeers)
        WatchMainWindow(events, screenshot, closeMs, closeFile);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartUp)

// Linked beside the main of either program: before main runs, a simulated programmer bus takes the
// place of libusb, so the program can be tried by hand and driven end to end without hardware.
//
// The bus is set up from the environment:
//   ORVA_SIM_PROGRAMMERS  how many programmers are plugged in (default 1), with the simulator's
//                         default identity;
//   ORVA_SIM_DEVICES      instead, one programmer per comma-separated entry "type:firmware[:boot]",
//                         the device type in decimal, the firmware version in hexadecimal
//                         ("14:0114" is a PK-U2A with firmware 1.14), ":boot" when it runs its
//                         bootloader;
//   ORVA_SIM_MODULE       the module behind each programmer: "8" (default), "10" or "32" for the
//                         length of the identification it answers with, "none" for no module;
//   ORVA_SIM_SCENARIO     a file of "Key=Value" lines (hexadecimal values, '#' for comments) that
//                         sets what the module reports: MID, OS (version byte), MCU (type and MCU
//                         byte), Build, CheckSum, OriginalBuild, Phy (RF band byte);
//   ORVA_SIM_TRACE        a file that receives every transfer of the run when the program ends.
#include "sim/simbus.h"

#include <QFile>
#include <QString>

#include <cstdlib>
#include <map>

namespace {

QString Env(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

uint32_t Hex(const std::map<QString, QString>& values, const char* key, uint32_t fallback) {
    const auto it = values.find(QString::fromLatin1(key).toUpper());
    bool ok = false;
    const uint32_t v = it == values.end() ? 0 : it->second.toUInt(&ok, 16);
    return ok ? v : fallback;
}

// The module answers as an RM-4x module with OS 4.02D, build 08B8, unless the scenario says
// otherwise.
void SetUpModule(SimModule& module, const QString& form, const std::map<QString, QString>& values) {
    if (form == QLatin1String("none")) {
        module.SetMode(SimModule::Mode::Absent);
        return;
    }
    module.SetMode(SimModule::Mode::Communication);
    const uint32_t mid = Hex(values, "MID", 0x81023A5C);
    const uint32_t build = Hex(values, "Build", 0x08B8);
    const uint32_t original = Hex(values, "OriginalBuild", build);
    const uint32_t checksum = Hex(values, "CheckSum", 0x1234);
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

    QByteArray extended(16, '\0');
    extended[8] = char(checksum >> 8);
    extended[9] = char(checksum & 0xFF);
    extended[10] = char(original & 0xFF);
    extended[11] = char(original >> 8);
    extended[15] = 0x01;
    module.SetIdentification(id, extended);
    // The RF band byte, where the newer and the older OS keep it.
    module.EditMemories([phy](SimMemories& m) {
        m.Eeprom[0xC0] = char(phy);
        m.Eeprom[0xDB] = char(phy);
    });
}

struct TSimLauncher {
    SimBus* Bus;

    TSimLauncher() {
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
                identities.push_back(id);
            }
        } else {
            const QString count = Env("ORVA_SIM_PROGRAMMERS");
            identities.resize(size_t(count.isEmpty() ? 1 : count.toInt()));
        }
        for (size_t i = 0; i < identities.size(); ++i) {
            identities[i].Serial = 0x00A1B2C3 + uint32_t(i);
            SetUpModule(Bus->AddProgrammer(identities[i]).Module(), form, values);
        }
        Bus->InstallAsFactory();
    }

    ~TSimLauncher() {
        QFile trace(Env("ORVA_SIM_TRACE"));
        if (trace.fileName().isEmpty() || !trace.open(QIODevice::WriteOnly | QIODevice::Text))
            return;
        for (SimProgrammer* p : Bus->Programmers())
            for (const QString& line : Bus->TraceLines(p->Key()))
                trace.write((p->Key() + u' ' + line + u'\n').toUtf8());
    }
} launcher;

} // namespace

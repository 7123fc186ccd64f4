// 1,000 protocol requests to the coordinator over a serial kit on a pseudo-terminal (text commands
// and HDLC frames) and over a gateway on 127.0.0.1, against the time the peers take to answer plus
// the waits the protocol fixes (10 ms before a text-mode request to the coordinator). The peers'
// time is what their answer delays really took on this machine. Target: each transport within 1.05x
// of that time.
#include "device/com.h"
#include "device/udp.h"
#include "platform/internetconnection.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "sim/simudpgateway.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkInterface>

#include <cstdio>

namespace {

constexpr int Requests = 1000;
constexpr int PeerMs = 5; // the network's answer time per request

template <typename TSend>
void Run(const char* name, SimKROResponder& network, int fixedMsPerRequest, TSend send) {
    const int64_t before = network.DelayNsSpent();
    QElapsedTimer timer;
    timer.start();
    int failed = 0;
    for (int i = 0; i < Requests; ++i) {
        QByteArray request = QByteArray::fromHex("00000203FFFF");
        if (!send(request))
            ++failed;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double baseline =
        double(network.DelayNsSpent() - before) / 1e6 + double(fixedMsPerRequest) * Requests;
    const double ratio = ms / baseline;
    std::printf("%-22s %5d requests  %8.1f ms  baseline %8.1f ms  ratio %.3f (target <= 1.05): %s  failed %d\n",
                name, Requests, ms, baseline, ratio, ratio <= 1.05 ? "met" : "MISSED", failed);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SetInternetConnectedQuery([] { return true; });
    SimKROResponder network;
    network.SetTiming({0, PeerMs, 1, 8, 1});

    SimModule module;
    SimSerialKit kit(module, network);
    TTransportLists lists;
    {
        TCOM com(lists);
        com.SetExtraPorts({kit.PortName()});
        com.Settings.Port = kit.PortName();
        com.Protocol = pCDC_ORVA;
        if (!com.Open())
            return 1;
        Run("COM text commands", network, 10,
            [&](QByteArray& r) { return com.WriteKRO(r, 2, 1, false, false, 0, true); });
        com.Close();
        kit.SetMode(SimSerialKit::Mode::Hdlc);
        com.Protocol = pKRO;
        if (!com.Open())
            return 1;
        Run("COM HDLC frames", network, 0,
            [&](QByteArray& r) { return com.WriteKRO(r, 2, 1, false, false, 0, true); });
    }

    SimUDPGateway gateway(network);
    TUDP udp(lists);
    lists.UDPModes.append({QStringLiteral("ORVA gateway"), 0x22});
    udp.LocalPort = 0;
    udp.RemotePort = gateway.Port();
    udp.RemoteHost = QStringLiteral("127.0.0.1");
    udp.LocalIPIndex = int(TUDP::GetLocalIP().indexOf(QStringLiteral("127.0.0.1")));
    udp.Open();
    Run("UDP gateway", network, 0,
        [&](QByteArray& r) { return udp.WriteKRO(r, 2, 1, false, false, 0, true); });
    return 0;
}

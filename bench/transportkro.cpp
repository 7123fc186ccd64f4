// 1,000 protocol requests to the coordinator over a serial kit on a pseudo-terminal (text commands
// and HDLC frames) and over a gateway on 127.0.0.1, each against a bare peer: a minimal client that
// does the same exchange with the same simulated peer through a plain pseudo-terminal read and write
// or a plain UDP socket, blocking in the kernel for each answer (and keeping the 10 ms the protocol
// waits before a text-mode request to the coordinator). The runs are paired: rounds of 50 requests,
// the bare client and the transport one after the other (which goes first alternates), and the
// ratio is the median of the rounds' ratios, so a build that loads the machine for a while weighs on
// both sides of a pair alike. Target: each transport within 1.05x of its bare peer.
#include "device/com.h"
#include "device/hdlcframe.h"
#include "device/udp.h"
#include "device/udppacket.h"
#include "platform/internetconnection.h"
#include "sim/simkroresponder.h"
#include "sim/simmodule.h"
#include "sim/simserialkit.h"
#include "sim/simudpgateway.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int Rounds = 20;
constexpr int PerRound = 50;
constexpr int PeerMs = 5; // the network's answer time per request
constexpr int AnswerWaitMs = 3000;
const QByteArray Request = QByteArray::fromHex("00000203FFFF");

// One side of a pair: prepares (outside the time), then sends PerRound requests; false per failure.
struct TSide {
    std::function<bool()> Prepare;
    std::function<bool()> Send;
    std::function<void()> Finish;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void RunPaired(const char* name, TSide bare, TSide transport) {
    std::vector<double> ratios;
    double bareMs = 0, transportMs = 0;
    int failed = 0, bareFailed = 0;
    const auto timed = [](TSide& side, int& failures) {
        if (side.Prepare && !side.Prepare()) {
            failures += PerRound;
            return 0.0;
        }
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < PerRound; ++i)
            if (!side.Send())
                ++failures;
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (side.Finish)
            side.Finish();
        return ms;
    };
    for (int round = 0; round < Rounds; ++round) {
        double b, t;
        if (round % 2 == 0) {
            b = timed(bare, bareFailed);
            t = timed(transport, failed);
        } else {
            t = timed(transport, failed);
            b = timed(bare, bareFailed);
        }
        bareMs += b;
        transportMs += t;
        if (b > 0)
            ratios.push_back(t / b);
    }
    const double ratio = ratios.empty() ? 0 : Median(ratios);
    std::printf("%-18s %5d requests  %8.1f ms  bare peer %8.1f ms  median paired ratio %.3f "
                "(rounds %.3f..%.3f, target <= 1.05): %s  failed %d/%d\n",
                name, Rounds * PerRound, transportMs, bareMs, ratio,
                ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()),
                ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end()),
                ratio > 0 && ratio <= 1.05 ? "met" : "MISSED", failed, bareFailed);
    std::fflush(stdout);
}

// Reads from fd into buffer until complete(buffer) holds; false when nothing comes for a while (the
// descriptor's own read time-out).
bool ReadUntil(int fd, QByteArray& buffer, const std::function<bool(const QByteArray&)>& complete) {
    while (!complete(buffer)) {
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, n);
    }
    return true;
}

// The bare serial client: the kit's pseudo-terminal opened raw, one write per request, blocking
// reads until the answer is whole.
class TBarePty {
public:
    explicit TBarePty(const QString& port) : FPort(port.toLocal8Bit()) {}
    ~TBarePty() { Close(); }
    bool Open() {
        FFd = ::open(FPort.constData(), O_RDWR | O_NOCTTY);
        if (FFd < 0)
            return false;
        termios t{};
        ::tcgetattr(FFd, &t);
        ::cfmakeraw(&t);
        // A read blocks until a byte is there, or returns nothing after the answer wait.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = AnswerWaitMs / 100;
        ::tcsetattr(FFd, TCSANOW, &t);
        ::tcflush(FFd, TCIOFLUSH);
        return true;
    }
    void Close() {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    // ">DS" with the request; done when "<DS:OK" and the "<DR" answer with all its bytes are in.
    bool Text() {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const QByteArray out = ">DS" + QByteArray(1, char(Request.size())) + ':' + Request + '\r';
        if (::write(FFd, out.constData(), size_t(out.size())) != out.size())
            return false;
        QByteArray in;
        const bool ok = ReadUntil(FFd, in, [](const QByteArray& b) {
            const qsizetype dr = b.indexOf("<DR");
            return b.contains("<DS:OK\r") && dr >= 0 && b.size() > dr + 4 &&
                   b.size() >= dr + 5 + uint8_t(b[dr + 3]) + 1;
        });
        return ok;
    }
    // One HDLC frame out; done when a whole frame (two flags) is in.
    bool Hdlc() {
        static const QByteArray frame =
            EncodeHDLCFrame(reinterpret_cast<const uint8_t*>(Request.constData()), int(Request.size()));
        if (::write(FFd, frame.constData(), size_t(frame.size())) != frame.size())
            return false;
        QByteArray in;
        return ReadUntil(FFd, in, [](const QByteArray& b) { return b.count(HdlcFlag) >= 2; });
    }

private:
    QByteArray FPort;
    int FFd = -1;
};

// The bare UDP client: a socket on 127.0.0.1, one datagram per request, blocking receives until the
// gateway's acceptance and the module's answer are in.
class TBareUdp {
public:
    explicit TBareUdp(quint16 gatewayPort) {
        FFd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        const timeval wait{AnswerWaitMs / 1000, 0};
        ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        FTo.sin_family = AF_INET;
        FTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FTo.sin_port = htons(gatewayPort);
        TUDPPacket p;
        p.Code = UDPDefaultCode;
        p.Cmd = UDPCmdData;
        p.Data = Request;
        FDatagram = EncodeUDPPacket(p);
    }
    ~TBareUdp() { ::close(FFd); }
    bool Send() {
        if (::sendto(FFd, FDatagram.constData(), size_t(FDatagram.size()), 0,
                     reinterpret_cast<sockaddr*>(&FTo), sizeof FTo) != FDatagram.size())
            return false;
        bool accepted = false, answered = false;
        while (!accepted || !answered) {
            char d[600];
            const ssize_t n = ::recv(FFd, d, sizeof d, 0);
            if (n < 2)
                return false;
            accepted = accepted || uint8_t(d[1]) == UDPCmdData + 0x80;
            answered = answered || uint8_t(d[1]) == UDPCmdDataFromModule;
        }
        return true;
    }

private:
    int FFd = -1;
    sockaddr_in FTo{};
    QByteArray FDatagram;
};

} // namespace

// With an argument ("text", "hdlc" or "udp") only that transport runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const auto wanted = [&](const char* key) { return only.isEmpty() || only == key; };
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
        TBarePty pty(kit.PortName());
        const auto kro = [&] {
            QByteArray r = Request;
            return com.WriteKRO(r, 2, 1, false, false, 0, true);
        };
        // The transport and the bare client take turns at the port: each opens it for its rounds.
        const auto sides = [&](const std::function<bool()>& bareSend) {
            return std::pair<TSide, TSide>{{[&] { return pty.Open(); }, bareSend, [&] { pty.Close(); }},
                                           {[&] { return com.Open(); }, kro, [&] { com.Close(); }}};
        };
        com.Protocol = pCDC_ORVA;
        auto text = sides([&] { return pty.Text(); });
        if (wanted("text"))
            RunPaired("COM text commands", text.first, text.second);
        kit.SetMode(SimSerialKit::Mode::Hdlc);
        com.Protocol = pKRO;
        auto hdlc = sides([&] { return pty.Hdlc(); });
        if (wanted("hdlc"))
            RunPaired("COM HDLC frames", hdlc.first, hdlc.second);
    }

    SimUDPGateway gateway(network);
    TUDP udp(lists);
    lists.UDPModes.append({QStringLiteral("ORVA gateway"), UDPDefaultCode});
    udp.LocalPort = 0;
    udp.RemotePort = gateway.Port();
    udp.RemoteHost = QStringLiteral("127.0.0.1");
    udp.LocalIPIndex = int(TUDP::GetLocalIP().indexOf(QStringLiteral("127.0.0.1")));
    udp.Open();
    TBareUdp bare(gateway.Port());
    const auto kro = [&] {
        QByteArray r = Request;
        return udp.WriteKRO(r, 2, 1, false, false, 0, true);
    };
    if (wanted("udp"))
        RunPaired("UDP gateway", {{}, [&] { return bare.Send(); }, {}}, {{}, kro, {}});
    return 0;
}

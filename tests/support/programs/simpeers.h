#pragma once

// The simulated peers a launched program meets besides the programmers and their modules, chosen
// from the environment: a coordinator with its mesh, the service tool, USB gateways, the serial kit
// on a pseudo-terminal, the loopback UDP gateway and the local HTTPS cloud. Each keeps its fault
// plan (set from the environment too) and its trace.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class SimBus;

class TSimPeers {
public:
    TSimPeers();
    ~TSimPeers();

    // The peers that live behind the simulated programmers, set up before main runs; the coordinator
    // is the first programmer's module, which identifies itself with this MID.
    void SetUpOnBus(SimBus& bus, uint32_t coordinatorMID);
    // The peers with threads and sockets of their own, started once the application exists.
    void StartLocal();
    // The local peers' fault plans take effect (once the launcher has listed the peers).
    void ArmLocalFaults();
    // Ends the local peers (before the application goes); their traces are kept.
    void StopLocal();

    // Where the local peers are reached; empty or 0 for a peer that does not run.
    QString KitPort() const;
    // The kit speaks HDLC frames (else text commands).
    bool KitFramed() const;
    quint16 UDPGatewayPort() const;
    // The loopback address the UDP gateway listens on (127.0.0.1 unless ORVA_SIM_UDP_GATEWAY_HOST
    // names another).
    QString UDPGatewayHost() const;
    // The requests the network behind the kit, the gateway and the cloud has had.
    int NetworkRequests() const;
    // The last three requests the network behind them had (dotted hexadecimal, oldest first).
    QStringList NetworkTail() const;
    // The mesh coordinator's parameters as last written (protocol, hops, FRC); empty without a mesh.
    QByteArray MeshParameters() const;
    QString CloudServer() const; // host:port, without the scheme
    QString CloudUser() const;
    QString CloudPassword() const;

    // The trace of every peer but the programmers: one line each, the peer's name first.
    QStringList TraceLines() const;

private:
    struct TPeers;
    std::unique_ptr<TPeers> P;
};

// The fault plan of a programmer from its text (see the README's development section): entries
// "cmd[/spi]=kind[:arg][*times]" or "@index=kind[:arg]", separated by commas. Returns an error text,
// empty when the plan was taken.
class SimFaultPlan;
QString ParseProgrammerFaults(const QString& text, SimFaultPlan& plan);

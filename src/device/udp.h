#pragma once

#include "device/krotransportrequest.h"
#include "state/transportlists.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class TLogTerminalTable;
class TTransportHost;
class TUdpServer;
class THttpsClient;
class QObject;

enum TStatusUDP : uint8_t {
    UDP_NO,
    UDP_READY,
    UDP_DATAREAD_OK,
    UDP_DATAWRITE_OK,
    UDP_ETHERNET_NO,
    UDP_NOTACCESSIBLE,
    UDP_ERROR,
    UDP_LAN_ERROR,
    UDP_UNSPECIFIED_ERROR,
    UDP_PROTOCOL_ERROR,
    UDP_CRC_ERROR,
    UDP_KRO_ERROR,
    UDP_KRO_NORESPONSE,
};

// One row of a gateway search: the caption (HTML, grey when the answer was not an identification),
// the index into SearchData or -1, the IP text, the type text and the MAC as hint.
// The ports a new gateway connection and a gateway search start from: the program's listening port
// and the gateways' own.
constexpr int UDPDefaultLocalPort = 55000;
constexpr int UDPDefaultRemotePort = 55300;

struct TUDPSearchRow {
    QString Caption;
    int Tag = -1;
    QString IP;
    QString Type;
    QString Hint;
};

// Resolves a gateway's MAC to its address through the name-lookup service; returns the host or an
// empty text after telling the user why.
using TUDPNameLookup = std::function<QString(const QString& mac)>;

// The transport to modules behind gateways on the network: the gateway table, identification and
// search, and the request/reply exchange with the connected gateway. Replies and data from the
// module are read by the command that waits for them, or on the socket's listener thread while no
// command waits.
class TUDP {
public:
    TUDP(TTransportLists& lists, TTransportHost* host = nullptr);
    ~TUDP();
    TUDP(const TUDP&) = delete;
    TUDP& operator=(const TUDP&) = delete;

    QMap<int32_t, TUDPGWInfo>& UDPInfo() { return FLists.UDPInfo; }
    // The terminal log the received packets go to (the program's one unless set).
    void SetTerminalLog(TLogTerminalTable* table) { FTable = table; }
    // The address a search sends its identification to (the broadcast address unless set).
    void SetSearchAddress(const QString& address) { FSearchAddress = address; }
    // How a gateway reached over the WAN is found by its MAC: ResolveByMAC unless replaced.
    void SetNameLookup(TUDPNameLookup lookup) { FNameLookup = std::move(lookup); }
    // The name service asked there: the settings' DNSURL through a client of this transport's own,
    // unless another service and client are given (a local service of a test).
    void SetNameService(THttpsClient* client, const QString& serviceUrl);
    QString ResolveByMAC(const QString& mac);

    // Connection parameters, copied in before Open.
    int LocalPort = UDPDefaultLocalPort;
    int RemotePort = UDPDefaultRemotePort;
    QString RemoteHost;
    int LocalIPIndex = 0;
    bool Broadcast = false;
    uint8_t ProtokolMode = 0;

    void Open();
    void Close();
    bool Connected() const { return FConnected.load(); }

    void Check();
    void ModuleReset();
    bool GetTRInfo();
    bool Write(const uint8_t* data, int n);
    // One protocol request and its wait (see TKROTransportRequest); data receives the response.
    bool WriteKRO(QByteArray& data, uint8_t S, uint8_t M, bool noTimeout, bool shortWait, int base, bool N);

    bool Search(QList<TUDPSearchRow>& rows, const QString& interfaceName, int interfaceIndex, int remotePort,
                int localPort, int protocolIndex);
    bool Add(const QString& host, const QString& interfaceName, int interfaceIndex, int remotePort,
             int localPort, int protocolIndex, bool broadcast, bool dns, bool wan, const QString& mac);
    bool Update(int32_t key, const QString& interfaceName, int interfaceIndex);
    void Reset(int32_t key, const QString& interfaceName, int interfaceIndex);

    static bool ValidateMAC(const QString& text);
    static bool ValidateIP(const QString& text);
    static int ValidateHost(const QString& text);
    static QStringList GetLocalIP();

    TStatusUDP Status() const { return FStatus.load(); }
    void SetStatus(TStatusUDP s) { FStatus.store(s); }
    TStatusUDP StatusTx() const { return FStatusTx.load(); }
    uint8_t Error() const { return FError.load(); }
    uint8_t ModuleStatus() const { return FModuleStatus.load(); }
    std::array<uint8_t, 8> TRInfo() const;
    QList<TUDPGWInfo> SearchData() const;
    QString StatusToStr() const;

    std::atomic<bool> KROLog{false};
    std::atomic<bool>& Abort() { return FKRO.Abort; }
    // The packets the last protocol request set aside as answers to something else.
    QList<QByteArray> TakeKROSetAside() { return FKRO.TakeSetAside(); }

private:
    enum TMode : uint8_t { ModeIdle, ModeIdentify, ModeData, ModeKRO };
    struct TSendResult {
        bool Ok = false;
        bool HostUnknown = false;
        QString Error;
    };

    // Where a new table entry reaches its gateway.
    struct TEntryPlace {
        int InterfaceIndex, LocalPort, RemotePort, ProtocolIndex;
        bool WAN, DNS, Broadcast;
        QString Host;
    };
    void AddEntry(TUDPGWInfo gw, const TEntryPlace& place);
    uint8_t ProtocolCode(int index) const;
    TSendResult SendPacket(uint8_t code, uint8_t cmd, const QByteArray& data, const QString& host, int port);
    bool WaitReply(int ms) const;
    bool Request(uint8_t cmd, const QByteArray& data, bool write);
    // Reports "Local interface <name> not active." when the index names no local address.
    bool InterfaceActive(const QString& interfaceName, int interfaceIndex, int width);
    bool BindIdentify(const QString& interfaceName, int interfaceIndex, int localPort, bool broadcast,
                      int width);
    void FinishIdentify();
    void Receive(const QByteArray& datagram, const QHostAddress& sender);
    void ReceiveData(const QByteArray& datagram);
    void ReceiveIdentify(const QByteArray& datagram, const QHostAddress& sender);
    void KeepSearchAnswer(const TUDPGWInfo& gw);
    void Log(const QByteArray& bytes, bool kroSys);
    void Notify(bool flash);
    QString NotAccessible(const QString& host, bool device) const;

    TTransportLists& FLists;
    TTransportHost* FHost;
    TTransportHost* FDefaultHost;
    TLogTerminalTable* FTable = nullptr;
    QString FSearchAddress = QStringLiteral("255.255.255.255");
    TUDPNameLookup FNameLookup;
    THttpsClient* FNameClient = nullptr;
    std::unique_ptr<THttpsClient> FOwnNameClient; // made at the first lookup
    QString FNameServiceUrl;
    std::unique_ptr<QObject> FNotifier; // lives on the creating (user-interface) thread
    std::unique_ptr<TUdpServer> FServer;
    TKROTransportRequest FKRO;

    std::atomic<bool> FConnected{false};
    std::atomic<uint8_t> FMode{ModeIdle};
    std::atomic<bool> FBroadcastEnabled{false};
    std::atomic<bool> FReply{false};
    // The gateway's own reply to the command sent has come (not a damaged datagram).
    std::atomic<bool> FAnswered{false};
    std::atomic<uint8_t> FSentCmd{0};
    std::atomic<TStatusUDP> FStatus{UDP_NO};
    std::atomic<TStatusUDP> FStatusTx{UDP_NO};
    std::atomic<uint8_t> FError{0};
    std::atomic<uint8_t> FModuleStatus{0};

    mutable std::mutex FMutex; // filter address, TRInfo, search answers
    QHostAddress FFilter;
    std::array<uint8_t, 8> FTRInfo{};
    QList<TUDPGWInfo> FSearchData;
};

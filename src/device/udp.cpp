/*
 * Talks to gateways over UDP: sends commands, waits for their replies, runs protocol requests to
 * the module behind the gateway, and searches for, adds, updates and resets gateways. A command
 * clears the reply flags, sends one packet and waits, while Receive sorts incoming datagrams by
 * the current mode and sets status and flags before it wakes the waiter. Flags and statuses are
 * atomics; the sender filter, search answers and module information are guarded by FMutex.
 * Identification borrows the same server socket, so each BindIdentify must be followed by
 * FinishIdentify, which reopens an existing connection.
 */
#include "device/udp.h"

#include "common/displaynames.h"
#include "common/messagesink.h"
#include "device/httpsclient.h"
#include "device/transporthost.h"
#include "device/udppacket.h"
#include "device/udpserver.h"
#include "logs/logterminaltable.h"
#include "platform/clock.h"
#include "platform/internetconnection.h"
#include "state/networksettings.h"

#include <QHostInfo>
#include <QMetaObject>
#include <QNetworkInterface>
#include <QObject>
#include <QRegularExpression>

namespace {

const QString NoInternet =
    QStringLiteral("Requested operation cannot be performed because Internet connection is not available.");
// How long a request, an identification and a whole search wait for answers.
constexpr int ReplyWaitMs = 3000;
constexpr int NameServiceTimeoutMs = 5000;
// Subcommand of an identification answer that reports an error. It is also left in FError, by
// which Add and Update tell a gateway that answered with an error from one that did not answer.
constexpr uint8_t ErrorAnswer = 0x60;
// A search keeps one answer per sender and at most this many senders: whatever floods the port
// cannot grow the list without bound.
constexpr int SearchMaxGateways = 256;

// A literal address is taken without a lookup; a name is looked up, which blocks the caller, and
// its first IPv4 address is used. A null address means that the host is unknown.
QHostAddress ResolveHost(const QString& host) {
    QHostAddress address;
    if (address.setAddress(host.trimmed()))
        return address;
    const QHostInfo info = QHostInfo::fromName(host.trimmed());
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    return {};
}

// Trims the text and drops one leading "v" of either case: " v2.10" becomes "2.10".
QString WithoutV(QString text) {
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        text.remove(0, 1);
    return text;
}

// An IPv4 sender may be reported in its IPv6-mapped form; the conversion makes it equal to the
// plain address it stands for.
bool SameAddress(const QHostAddress& a, const QHostAddress& b) {
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace

TUDP::TUDP(TTransportLists& lists, TTransportHost* host)
    : FLists(lists), FDefaultHost(new TTransportHost), FNotifier(std::make_unique<QObject>()),
      FServer(std::make_unique<TUdpServer>(
          [this](const QByteArray& datagram, const QHostAddress& sender) { Receive(datagram, sender); })) {
    // FHost is never null after this: without a host the default one answers with its constants
    // and ignores notifications.
    FHost = host ? host : FDefaultHost;
    // The waits of this class use the server as their source, which is why the destructor detaches
    // it before the server is destroyed.
    FKRO.Wake().SetSource(FServer.get());
    SetNameLookup([this](const QString& mac) { return ResolveByMAC(mac); });
}

// The order matters: the wait source is detached while the server still exists, then the server
// goes, and with it the callback into Receive, and last the default host that Receive may still
// use.
TUDP::~TUDP() {
    FKRO.Wake().SetSource(nullptr);
    FServer.reset();
    delete FDefaultHost;
}

// ---- helpers

uint8_t TUDP::ProtocolCode(int index) const {
    // The index selects an entry of the protocol list, and the entry's code goes into the packet.
    // An index outside the list, such as -1, gives the default code.
    if (index >= 0 && index < FLists.UDPModes.size())
        return uint8_t(FLists.UDPModes[index].second);
    return UDPDefaultCode;
}

TUDP::TSendResult TUDP::SendPacket(uint8_t code, uint8_t cmd, const QByteArray& data, const QString& host,
                                   int port) {
    TSendResult r;
    // Flags and the expected command are set before the packet leaves, since the answer may be
    // received before the caller starts to wait. Clearing them later could lose that answer.
    FReply.store(false);
    FAnswered.store(false);
    FSentCmd.store(cmd);
    const QHostAddress to = ResolveHost(host);
    // An unknown host is kept apart from a failed send: callers report the first as not accessible
    // and the second as a network error with the text in Error.
    if (to.isNull()) {
        r.HostUnknown = true;
        return r;
    }
    TUDPPacket p;
    p.Code = code;
    p.Cmd = cmd;
    p.Data = data;
    r.Ok = FServer->Send(EncodeUDPPacket(p), to, quint16(port), r.Error);
    return r;
}

// True tells only that something ended the wait. A damaged datagram or a refusal sets FReply too,
// so the caller has to look at the status for the outcome.
bool TUDP::WaitReply(int ms) const {
    return FKRO.Wake().WaitFor(ms, [this] { return FReply.load(); });
}

// Returns a copy made under the lock, because ReceiveData may be filling the array on another
// thread.
std::array<uint8_t, 8> TUDP::TRInfo() const {
    std::lock_guard lock(FMutex);
    return FTRInfo;
}

QList<TUDPGWInfo> TUDP::SearchData() const {
    std::lock_guard lock(FMutex);
    return FSearchData;
}

void TUDP::Notify(bool flash) {
    TTransportHost* host = FHost;
    // The text is taken now, since the status may have changed by the time the queued call runs.
    // The call is bound to FNotifier and is dropped if that object is destroyed first.
    const QString text = StatusToStr();
    QMetaObject::invokeMethod(
        FNotifier.get(), [host, text, flash] { host->TransportStatus(iUDP, text, flash); },
        Qt::QueuedConnection);
}

void TUDP::Log(const QByteArray& bytes, bool kroSys) {
    TLogTerminalTable& table = FTable ? *FTable : LogTerminal();
    // Packets of a protocol request are logged in their own mode; others take the mode the host's
    // terminal is in. The error is ERRNO because this logs received data.
    const TTerminalMode mode = kroSys ? mKROSYS : FHost->TerminalMode();
    LogTransportPacket(table, true, bytes, mode, FHost->TerminalUseNumbers(), ERRNO);
    TTransportHost* host = FHost;
    QMetaObject::invokeMethod(
        FNotifier.get(), [host] { host->TerminalLogged(); }, Qt::QueuedConnection);
}

// For UDP_ERROR the gateway's code in FError completes the text. Statuses not listed, such as
// UDP_KRO_ERROR, give an empty string.
QString TUDP::StatusToStr() const {
    switch (FStatus.load()) {
    case UDP_READY:
        return QStringLiteral("<> Ready");
    case UDP_DATAREAD_OK:
        return QStringLiteral("<> Data read");
    case UDP_DATAWRITE_OK:
        return QStringLiteral("<> Data send");
    case UDP_ETHERNET_NO:
        return QStringLiteral("<> Internet connection is not available");
    case UDP_NOTACCESSIBLE:
        return QStringLiteral("<> UDP device not accessible");
    case UDP_ERROR: {
        QString text = QStringLiteral("<> UDP error - ");
        switch (FError.load()) {
        case 0x60:
            return text + QStringLiteral("TR buffer COM length");
        case 0x61:
            return text + QStringLiteral("SPI BUS busy");
        case 0x62:
            return text + QStringLiteral("TR CRCM Error");
        default:
            return text;
        }
    }
    case UDP_LAN_ERROR:
        return QStringLiteral("<> LAN error");
    case UDP_UNSPECIFIED_ERROR:
        return QStringLiteral("<> Unspecified error");
    case UDP_PROTOCOL_ERROR:
        return QStringLiteral("<> UDP protocol error");
    case UDP_CRC_ERROR:
        return QStringLiteral("<> CRC UDP protocol error");
    default:
        return QString();
    }
}

QStringList TUDP::GetLocalIP() {
    QStringList list;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            list << a.toString();
    return list;
}

// ---- connection

void TUDP::Open() {
    // The system's answer is loaded on the application's thread, which opens the connection, before
    // the device thread asks for it; a program that never uses the network never loads it.
    IsInternetConnected();
    // Open also runs on a connection that is already open, when FinishIdentify restores it, so the
    // old binding is released first.
    FServer->Unbind();
    const QStringList local = GetLocalIP();
    // The index counts the IPv4 addresses the machine has now. If it lies outside that list, the
    // server listens on all IPv4 interfaces.
    const QHostAddress bindTo = LocalIPIndex >= 0 && LocalIPIndex < local.size()
                                    ? QHostAddress(local[LocalIPIndex])
                                    : QHostAddress(QHostAddress::AnyIPv4);
    QString error;
    if (!FServer->Bind(bindTo, quint16(LocalPort), error)) {
        FStatus.store(UDP_LAN_ERROR);
        FConnected.store(false);
        return;
    }
    FBroadcastEnabled.store(Broadcast);
    {
        std::lock_guard lock(FMutex);
        // With broadcast on, Receive does not look at the filter, so it is left null. Otherwise
        // only datagrams from the configured gateway's address are accepted.
        FFilter = Broadcast ? QHostAddress() : ResolveHost(RemoteHost);
    }
    FMode.store(ModeData);
    FStatus.store(UDP_READY);
    FConnected.store(true);
}

void TUDP::Close() {
    FConnected.store(false);
    // In idle mode Receive drops the contents of a datagram that still arrives while the server is
    // being unbound.
    FMode.store(ModeIdle);
    FBroadcastEnabled.store(false);
    FServer->Unbind();
    FKRO.ForgetOwed();
}

// ---- requests to the connected gateway

bool TUDP::Request(uint8_t cmd, const QByteArray& data, bool write) {
    // A failed write must also leave its error in the transmit status, because the terminal log
    // takes the error from there.
    const auto fail = [&](TStatusUDP s) {
        FStatus.store(s);
        if (write)
            FStatusTx.store(s);
        return false;
    };
    if (!IsInternetConnected())
        return fail(UDP_ETHERNET_NO);
    const TSendResult sent = SendPacket(ProtocolCode(ProtokolMode), cmd, data, RemoteHost, RemotePort);
    if (!sent.Ok)
        return fail(sent.HostUnknown ? UDP_NOTACCESSIBLE : UDP_LAN_ERROR);
    // A broadcast write is not waited for, as ReceiveData takes no packet for a reply while
    // Broadcast is set. The result is false because no gateway confirmed it.
    if (write && Broadcast) {
        FStatus.store(UDP_READY);
        return false;
    }
    if (!WaitReply(ReplyWaitMs))
        return fail(UDP_NOTACCESSIBLE);
    return true;
}

void TUDP::Check() {
    Request(UDPCmdStatus, {}, false);
}

void TUDP::ModuleReset() {
    Request(UDPCmdModuleReset, {}, false);
}

bool TUDP::GetTRInfo() {
    {
        // Cleared before the request, so that a failed read leaves zeros and not the
        // identification of an earlier module.
        std::lock_guard lock(FMutex);
        FTRInfo.fill(0);
    }
    // The status is checked as well, because a damaged reply also ends the wait and makes Request
    // return true.
    return Request(UDPCmdModuleInfo, {}, false) && FStatus.load() == UDP_READY;
}

bool TUDP::Write(const uint8_t* data, int n) {
    // A length outside 0 to UDPMaxData is refused before anything is sent, with both statuses set.
    if (n < 0 || n > UDPMaxData) {
        FStatus.store(UDP_UNSPECIFIED_ERROR);
        FStatusTx.store(UDP_UNSPECIFIED_ERROR);
        return false;
    }
    if (!Request(UDPCmdData, QByteArray(reinterpret_cast<const char*>(data), n), true))
        return false;
    // Module data received just after the reply may have changed the general status to "data
    // read". The transmit status still holds the outcome of this write and is copied back.
    FStatus.store(FStatusTx.load());
    return FStatusTx.load() == UDP_DATAWRITE_OK;
}

// Runs in two steps: it waits until the gateway has accepted the packet, then until the module's
// response is complete. On success data is replaced by the response; on failure the reason is in
// FStatus.
bool TUDP::WriteKRO(QByteArray& data, uint8_t S, uint8_t M, bool noTimeout, bool shortWait, int base,
                    bool N) {
    // Leaves the request state on every return below: the request is ended first, then ordinary
    // data mode is restored.
    struct TModeBack {
        std::atomic<uint8_t>& Mode;
        TKROTransportRequest& KRO;
        ~TModeBack() {
            KRO.End();
            Mode.store(ModeData);
        }
    } back{FMode, FKRO};
    if (!IsInternetConnected()) {
        FStatus.store(UDP_ETHERNET_NO);
        return false;
    }
    if (data.size() > UDPMaxData) {
        FStatus.store(UDP_UNSPECIFIED_ERROR);
        return false;
    }
    // The request is begun before the mode changes and the packet leaves, because ReceiveData
    // hands a response to it only when both the mode and the request say that one is running.
    FKRO.Begin(data, S, M, N, FHost->KROVersion());
    FMode.store(ModeKRO);
    const TSendResult sent = SendPacket(ProtocolCode(ProtokolMode), UDPCmdData, data, RemoteHost, RemotePort);
    if (!sent.Ok) {
        FStatus.store(sent.HostUnknown ? UDP_NOTACCESSIBLE : UDP_LAN_ERROR);
        return false;
    }
    // The base time plus five seconds: a base of 300 gives 5300 ms. It limits the wait for the
    // gateway and, unless shortWait is set, is also passed to the wait for the response.
    const int margin = base + 5000;
    // The module's response may come before the gateway's reply, or that reply may be lost, so
    // either of them ends this wait.
    if (!FKRO.Wake().WaitFor(margin, [this] { return FReply.load() || FKRO.Responded(); })) {
        FStatus.store(UDP_NOTACCESSIBLE);
        return false;
    }
    // The gateway answered but did not accept the packet, so no response is waited for. The
    // transmit status is tested since module data may have overwritten the general one.
    if (FReply.load() && FStatusTx.load() != UDP_DATAWRITE_OK) {
        FStatus.store(FStatusTx.load());
        return false;
    }
    const TKROTransportRequest::TWait w =
        FKRO.Wait(shortWait ? 50 : margin, noTimeout, [this] { return FStatus.load() == UDP_KRO_ERROR; });
    if (w == TKROTransportRequest::TWait::KROError) {
        FStatus.store(UDP_KRO_ERROR);
        return false;
    }
    if (w == TKROTransportRequest::TWait::NoResponse) {
        // A request whose first byte is 0xFF counts as done without a response; the caller then
        // gets seven zero bytes.
        if (!data.isEmpty() && uint8_t(data[0]) == 0xFF) {
            data = QByteArray(7, '\0');
            return true;
        }
        FStatus.store(UDP_KRO_NORESPONSE);
        return false;
    }
    data = FKRO.Result();
    return true;
}

// ---- receiving (the waiting command's thread, or the listener's; one datagram at a time)

void TUDP::Receive(const QByteArray& datagram, const QHostAddress& sender) {
    // Unless broadcast is enabled, a datagram from another address than the filter's is dropped
    // without waking anyone. The lock is held only for the comparison, as the handlers below take
    // it themselves.
    if (!FBroadcastEnabled.load()) {
        std::lock_guard lock(FMutex);
        if (!SameAddress(sender, FFilter))
            return;
    }
    switch (FMode.load()) {
    case ModeData:
    case ModeKRO:
        ReceiveData(datagram);
        break;
    case ModeIdentify:
        ReceiveIdentify(datagram, sender);
        break;
    default:
        break;
    }
    // Comes after the handler, so a woken waiter finds flags and status already set. It is also
    // called when nothing changed; the waiter then tests its condition again and waits on.
    FKRO.Wake().Notify();
}

void TUDP::ReceiveData(const QByteArray& datagram) {
    TUDPPacket p;
    const TUDPParse parsed = ParseUDPPacket(datagram, p);
    if (parsed != TUDPParse::Ok) {
        // A damaged datagram ends the wait for the gateway's reply at once; one that comes after
        // the reply (in the same read) changes nothing of it: the command was answered.
        if (FAnswered.load())
            return;
        FStatusTx.store(parsed == TUDPParse::CrcError ? UDP_CRC_ERROR : UDP_PROTOCOL_ERROR);
        FStatus.store(FStatusTx.load());
        FReply.store(true);
        return;
    }
    const uint8_t sent = FSentCmd.load();
    // A reply carries the sent command plus 0x80, within one byte: command 0x01 is answered by
    // 0x81. A late reply to some other command does not match and is ignored further down.
    if (p.Id == 0 && p.Cmd == uint8_t(sent + 0x80) && !Broadcast) {
        switch (p.Cmd) {
        case UDPCmdStatus + 0x80:
            // A status reply without data counts as module status 0.
            FModuleStatus.store(p.Data.isEmpty() ? 0 : uint8_t(p.Data[0]));
            FStatus.store(UDP_READY);
            break;
        case UDPCmdData + 0x80:
        case UDPCmdModuleReset + 0x80:
            // Data and reset commands are answered by acceptance or by an error code. The code is
            // kept for StatusToStr and UDPError.
            if (p.SubCmd == UDPAccepted) {
                FStatus.store(UDP_DATAWRITE_OK);
            } else {
                FError.store(p.SubCmd);
                FStatus.store(UDP_ERROR);
            }
            Notify(true);
            break;
        case UDPCmdModuleInfo + 0x80: {
            // At most eight bytes are taken; a shorter answer leaves the rest zero.
            std::lock_guard lock(FMutex);
            FTRInfo.fill(0);
            for (int i = 0; i < 8 && i < p.Data.size(); ++i)
                FTRInfo[i] = uint8_t(p.Data[i]);
            FStatus.store(UDP_READY);
            break;
        }
        default:
            break;
        }
        // The transmit status is stored before the flags, so whoever sees FReply set reads the
        // outcome of this command. FAnswered then protects that outcome from a damaged datagram
        // that follows.
        FStatusTx.store(FStatus.load());
        FAnswered.store(true);
        FReply.store(true);
        return;
    }
    if (p.Cmd != UDPCmdDataFromModule)
        return;
    FStatus.store(UDP_DATAREAD_OK);
    // While a protocol request runs, module data belongs to it. FReply stays untouched here,
    // because WriteKRO takes that flag as the gateway's own reply and follows the response through
    // FKRO.
    if (FMode.load() == ModeKRO && FKRO.InProgress()) {
        if (KROLog.load())
            Log(p.Data, true);
        FKRO.Analyse(p.Data);
        return;
    }
    // Data outside a running request is still shown to FKRO, then reported and logged as ordinary
    // terminal traffic.
    FKRO.Stray(p.Data);
    Notify(true);
    Log(p.Data, false);
    FReply.store(true);
}

void TUDP::KeepSearchAnswer(const TUDPGWInfo& gw) {
    std::lock_guard lock(FMutex);
    for (TUDPGWInfo& kept : FSearchData) {
        if (kept.Sender == gw.Sender) {
            kept = gw; // the sender's latest answer stands
            return;
        }
    }
    // Once the list is full a new sender is dropped, while the loop above still updates the
    // senders already in it.
    if (FSearchData.size() < SearchMaxGateways)
        FSearchData.append(gw);
}

void TUDP::ReceiveIdentify(const QByteArray& datagram, const QHostAddress& sender) {
    TUDPPacket p;
    // Answers carry the checksum as every packet does; a damaged or forged one is no gateway.
    if (ParseUDPPacket(datagram, p) != TUDPParse::Ok || p.Id != 0)
        return;
    // Only answers to the identification request count; anything else on the port is not a gateway.
    if (p.Cmd != UDPCmdIdentify + 0x80)
        return;
    TUDPGWInfo gw;
    gw.Sender = sender.toString();
    // A gateway that answers with an error is kept as an unidentified entry named by its address,
    // so a search can show it and Add can report the communication error.
    if (p.SubCmd == ErrorAnswer) {
        FError.store(ErrorAnswer);
        gw.HostName = sender.toString();
        gw.Type = 255;
        gw.IDText = QStringLiteral("00000000");
        KeepSearchAnswer(gw);
        FReply.store(true);
        return;
    }
    QString text = QString::fromLatin1(p.Data);
    // The answer is text with one field per line. A leading line break is added if missing, so
    // that piece 0 is always empty and the fields have fixed places from 1 on.
    if (!text.startsWith(QLatin1String("\r\n")))
        text.prepend(QLatin1String("\r\n"));
    const QStringList lines = text.split(QLatin1String("\r\n"));
    // Ten pieces are required, so the indexes up to 8 used below exist. A shorter answer is
    // ignored and does not end the wait.
    if (lines.size() <= 9)
        return;
    gw.UserType = lines[1].trimmed();
    gw.Type = StrToDeviceType(gw.UserType);
    gw.FWVersion = WithoutV(lines[2]);
    gw.MAC = lines[3].trimmed();
    // Separators are made uniform, because Add and Update compare MAC texts directly.
    gw.MAC.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    QString digits = gw.MAC;
    digits.remove(QLatin1Char('-'));
    bool ok = false;
    // The identifier joins the type with the last six hex digits of the MAC: type 2 and
    // 00-11-22-AA-BB-CC give 0x02AABBCC, shown as "02AABBCC". If those digits are not hexadecimal,
    // it is 0.
    const uint32_t low = digits.mid(6).toUInt(&ok, 16);
    gw.ID = ok ? int32_t((low & 0xFFFFFF) + uint32_t(gw.Type) * 0x1000000u) : 0;
    gw.IDText = QStringLiteral("%1").arg(uint32_t(gw.ID), 8, 16, QLatin1Char('0')).toUpper();
    gw.HostName = lines[5].trimmed();
    gw.IP = lines[6].trimmed();
    gw.OSVersion = WithoutV(lines[7]);
    gw.PublicIP = lines[8].trimmed();
    gw.Identified = true;
    KeepSearchAnswer(gw);
    FReply.store(true);
}

// ---- identification and search (user-interface thread)

bool TUDP::InterfaceActive(const QString& interfaceName, int interfaceIndex, int width) {
    // The index refers to the current list of local IPv4 addresses, so an interface that has gone
    // down can make it invalid. The user is told here; callers just return.
    if (interfaceIndex >= 0 && interfaceIndex < GetLocalIP().size())
        return true;
    ShowInformation(QStringLiteral("Local interface ") + interfaceName + QStringLiteral(" not active."),
                    width);
    return false;
}

// Takes the server away from a running connection and binds it to the chosen interface for
// identification. After a failure the connection may already be unbound, so callers run
// FinishIdentify then too.
bool TUDP::BindIdentify(const QString& interfaceName, int interfaceIndex, int localPort, bool broadcast,
                        int width) {
    if (!InterfaceActive(interfaceName, interfaceIndex, width))
        return false;
    const QStringList local = GetLocalIP();
    FServer->Unbind();
    QString error;
    if (!FServer->Bind(QHostAddress(local[interfaceIndex]), quint16(localPort), error)) {
        ShowInformation(error, 300);
        return false;
    }
    FBroadcastEnabled.store(broadcast);
    {
        std::lock_guard lock(FMutex);
        // Answers of the previous search are removed before identification mode lets new ones in.
        FSearchData.clear();
    }
    FMode.store(ModeIdentify);
    return true;
}

void TUDP::FinishIdentify() {
    FMode.store(ModeData);
    FBroadcastEnabled.store(false);
    FServer->Unbind();
    // FConnected is not touched by identification, so it still tells whether a connection was open
    // and has to be bound again with its own settings.
    if (FConnected.load())
        Open();
}

QString TUDP::NotAccessible(const QString& host, bool device) const {
    return (device ? QStringLiteral("Device \"") : QStringLiteral("\"")) + host +
           QStringLiteral("\" is not accessible.");
}

bool TUDP::Search(QList<TUDPSearchRow>& rows, const QString& interfaceName, int interfaceIndex,
                  int remotePort, int localPort, int protocolIndex) {
    if (!IsInternetConnected()) {
        ShowInformation(NoInternet, 400);
        return false;
    }
    if (!BindIdentify(interfaceName, interfaceIndex, localPort, true, 400)) {
        FinishIdentify();
        return false;
    }
    SendPacket(ProtocolCode(protocolIndex), UDPCmdIdentify, {}, FSearchAddress, remotePort);
    // The number of gateways that will answer is unknown, so the full time is waited instead of
    // stopping at the first answer.
    Clock().SleepMs(ReplyWaitMs);
    // Answers are no longer taken from here on, which keeps the row tags in step with the list.
    FMode.store(ModeIdle);
    const QList<TUDPGWInfo> found = SearchData();
    for (int i = 0; i < found.size(); ++i) {
        const TUDPGWInfo& gw = found[i];
        TUDPSearchRow row;
        row.Caption =
            gw.Identified ? gw.HostName : QStringLiteral("<html><FONT color=\"#6D6D6D\">") + gw.HostName;
        // The tag is the index in SearchData, which stays valid until the next identification
        // clears that list. An entry that answered with an error gets -1.
        row.Tag = gw.Identified ? i : -1;
        // The address the gateway gives in its answer (empty for an error answer).
        row.IP = gw.IP;
        // Type 32 shows the type text the gateway sent; other types show the name belonging to
        // their number.
        row.Type = gw.Type == 32 ? gw.UserType : DeviceTypeToStr(uint8_t(gw.Type));
        row.Hint = gw.MAC;
        rows.append(row);
    }
    FinishIdentify();
    return true;
}

// Adds a gateway to the list after it has identified itself; a broadcast entry is added without
// asking anyone. Returns true only if an entry was added, and the user is told the reason for most
// refusals.
bool TUDP::Add(const QString& host, const QString& interfaceName, int interfaceIndex, int remotePort,
               int localPort, int protocolIndex, bool broadcast, bool dns, bool wan, const QString& mac) {
    FError.store(0);
    if (!IsInternetConnected()) {
        ShowInformation(NoInternet, 400);
        return false;
    }
    if (broadcast) {
        // A broadcast entry has no single gateway behind it, so the port pair alone decides
        // whether it already exists.
        for (const TUDPGWInfo& gw : std::as_const(FLists.UDPInfo))
            if (gw.Broadcast && gw.RemotePort == remotePort && gw.LocalPort == localPort) {
                ShowInformation(QStringLiteral("GW with the same configuration already exists."), 200);
                return false;
            }
        if (!InterfaceActive(interfaceName, interfaceIndex, 300))
            return false;
        TUDPGWInfo gw;
        gw.Identified = true;
        AddEntry(gw, {interfaceIndex, localPort, remotePort, protocolIndex, false, dns, true, host});
        return true;
    }
    // An interface that is not up is reported before the gateway is looked up by its MAC.
    if (!InterfaceActive(interfaceName, interfaceIndex, 300))
        return false;
    QString target = host;
    // For a WAN gateway with name service the given host is not used: its current address is
    // looked up by MAC. An empty result ends the call before the connection is disturbed.
    if (wan && dns) {
        target = FNameLookup ? FNameLookup(mac) : QString();
        if (target.isEmpty())
            return false;
    }
    if (!BindIdentify(interfaceName, interfaceIndex, localPort, false, 300)) {
        FinishIdentify();
        return false;
    }
    // The filter must be set before the request goes out, or Receive would compare the answer with
    // the address of the previous connection and drop it.
    const QHostAddress address = ResolveHost(target);
    {
        std::lock_guard lock(FMutex);
        FFilter = address;
    }
    bool result = false;
    const TSendResult sent = SendPacket(ProtocolCode(protocolIndex), UDPCmdIdentify, {}, target, remotePort);
    if (sent.Ok)
        WaitReply(ReplyWaitMs);
    FMode.store(ModeIdle);
    const QList<TUDPGWInfo> found = SearchData();
    // The order of the tests matters: first a local send failure, then a usable answer, then an
    // error answer. An unknown host falls through to the last case and is reported as not
    // accessible.
    if (!sent.Ok && !sent.HostUnknown) {
        ShowInformation(sent.Error, 300);
    } else if (!found.isEmpty() && found[0].Identified) {
        TUDPGWInfo gw = found[0];
        bool same = false;
        // The same gateway may be listed more than once if its ports, WAN setting, host or
        // protocol differ; only a match in all of them is a duplicate.
        for (const TUDPGWInfo& e : std::as_const(FLists.UDPInfo))
            same = same || (e.MAC == gw.MAC && e.RemotePort == remotePort && e.LocalPort == localPort &&
                            e.WAN == wan && e.RemoteHost == target && e.Mode == protocolIndex);
        if (same) {
            ShowInformation(QStringLiteral("GW with the same configuration already exists."), 200);
        } else {
            AddEntry(gw, {interfaceIndex, localPort, remotePort, protocolIndex, wan, dns, false, target});
            result = true;
        }
    } else if (FError.load() == ErrorAnswer) {
        ShowInformation(QStringLiteral("GW communication error."), 300);
    } else {
        ShowInformation(NotAccessible(target, false), 300);
    }
    FinishIdentify();
    return result;
}

// Takes the gateway's answer by value and adds the connection settings under a new key. Fields
// that belong to the user, such as the alias, start empty.
void TUDP::AddEntry(TUDPGWInfo gw, const TEntryPlace& place) {
    gw.Key = NextTransportKey(FLists.UDPInfo);
    gw.LocalIndex = place.InterfaceIndex;
    gw.LocalPort = place.LocalPort;
    gw.RemotePort = place.RemotePort;
    gw.Mode = uint8_t(place.ProtocolIndex);
    gw.WAN = place.WAN;
    gw.NameService = place.DNS;
    gw.Broadcast = place.Broadcast;
    gw.RemoteHost = place.Host;
    gw.Alias.clear();
    gw.QuickDevice = 0;
    gw.Connect = true;
    gw.Flag = 1;
    FLists.UDPInfo.insert(gw.Key, gw);
}

bool TUDP::Update(int32_t key, const QString& interfaceName, int interfaceIndex) {
    if (!FLists.UDPInfo.contains(key))
        return false;
    FError.store(0);
    if (!IsInternetConnected()) {
        ShowInformation(NoInternet, 400);
        return false;
    }
    if (!InterfaceActive(interfaceName, interfaceIndex, 300))
        return false;
    // A reference into the list: changes made below stay in the entry, including a newly resolved
    // host when the gateway then does not answer.
    TUDPGWInfo& gw = FLists.UDPInfo[key];
    if (gw.WAN && gw.NameService) {
        const QString resolved = FNameLookup ? FNameLookup(gw.MAC) : QString();
        if (resolved.isEmpty())
            return false;
        gw.RemoteHost = resolved;
    }
    if (!BindIdentify(interfaceName, interfaceIndex, gw.LocalPort, false, 300)) {
        FinishIdentify();
        return false;
    }
    {
        std::lock_guard lock(FMutex);
        FFilter = ResolveHost(gw.RemoteHost);
    }
    const TSendResult sent =
        SendPacket(ProtocolCode(gw.Mode), UDPCmdIdentify, {}, gw.RemoteHost, gw.RemotePort);
    if (sent.Ok)
        WaitReply(ReplyWaitMs);
    FMode.store(ModeIdle);
    const QList<TUDPGWInfo> found = SearchData();
    bool result = false;
    if (!sent.Ok && !sent.HostUnknown) {
        ShowInformation(sent.Error, 300);
        gw.Connect = false;
    } else if (found.isEmpty() || !found[0].Identified || found[0].MAC != gw.MAC) {
        ShowInformation(FError.load() == ErrorAnswer ? QStringLiteral("GW communication error.")
                                                     : NotAccessible(gw.RemoteHost, true),
                        300);
        gw.Connect = false;
    } else {
        const TUDPGWInfo& a = found[0];
        gw.HostName = a.HostName;
        gw.PublicIP = a.PublicIP;
        gw.IP = a.IP;
        gw.OSVersion = a.OSVersion;
        gw.FWVersion = a.FWVersion;
        // The interface is stored only after the gateway has answered through it.
        gw.LocalIndex = interfaceIndex;
        gw.Connect = true;
        result = true;
    }
    FinishIdentify();
    return result;
}

void TUDP::Reset(int32_t key, const QString& interfaceName, int interfaceIndex) {
    if (!FLists.UDPInfo.contains(key))
        return;
    FError.store(0);
    if (!IsInternetConnected()) {
        ShowInformation(NoInternet, 400);
        return;
    }
    if (!InterfaceActive(interfaceName, interfaceIndex, 300))
        return;
    TUDPGWInfo& gw = FLists.UDPInfo[key];
    if (gw.WAN && gw.NameService) {
        const QString resolved = FNameLookup ? FNameLookup(gw.MAC) : QString();
        if (resolved.isEmpty())
            return;
        gw.RemoteHost = resolved;
    }
    // The server is bound as for identification, but the answer to a reset is not evaluated:
    // ReceiveIdentify ignores replies to other commands.
    if (BindIdentify(interfaceName, interfaceIndex, gw.LocalPort, gw.Broadcast, 300)) {
        const TSendResult sent =
            SendPacket(ProtocolCode(gw.Mode), UDPCmdGatewayReset, {}, gw.RemoteHost, gw.RemotePort);
        if (sent.Ok) {
            // Holds the caller for two seconds after the command was sent, before the connection
            // is opened again.
            Clock().SleepMs(2000);
        } else {
            ShowInformation(sent.HostUnknown ? NotAccessible(gw.RemoteHost, false) : sent.Error, 300);
            gw.Connect = false;
        }
    }
    // Needed after a failed bind too, since the connection's binding was already released.
    FinishIdentify();
}

// ---- validation

bool TUDP::ValidateMAC(const QString& text) {
    // Six pairs of hex digits; each separator may be a colon or a hyphen, even mixed in one text.
    static const QRegularExpression re(QStringLiteral("^(?:[A-Fa-f0-9]{2}[:-]){5}(?:[A-Fa-f0-9]{2})$"));
    return re.match(text).hasMatch();
}

bool TUDP::ValidateIP(const QString& text) {
    // The limited broadcast address fits the pattern below and is therefore refused separately.
    if (text == QLatin1String("255.255.255.255"))
        return false;
    static const QRegularExpression re(
        QStringLiteral("^(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\."
                       "(25[0-5]|2[0-4][0-9]|"
                       "[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$"));
    return re.match(text).hasMatch();
}

int TUDP::ValidateHost(const QString& text) {
    // A text is an IPv4 address only when all four of its labels are numbers; "gw.site.example.com"
    // is a host name.
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+){3}$"));
    // A label has 1 to 63 characters and neither starts nor ends with a hyphen. An underscore is
    // accepted inside the first label only.
    static const QRegularExpression host(QStringLiteral(
        "^([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\\-_]{0,61}[a-zA-Z0-9])(\\.([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-"
        "Z0-9\\-]{0,61}[a-zA-Z0-9]))*$"));
    if (dotted.match(text).hasMatch() && !ValidateIP(text))
        return 1;
    return !text.isEmpty() && host.match(text).hasMatch() ? 0 : 2;
}

// ---- name service

void TUDP::SetNameService(THttpsClient* client, const QString& serviceUrl) {
    // The client stays the caller's and must outlive its use here. With a null client ResolveByMAC
    // makes its own, and with an empty address it takes the one from the network settings.
    FNameClient = client;
    FNameServiceUrl = serviceUrl;
}

// Asks the name service for the current address of the gateway with this MAC. An empty result
// means failure, and the function has then already shown the user a message.
QString TUDP::ResolveByMAC(const QString& mac) {
    if (!IsInternetConnected()) {
        ShowInformation(NoInternet, 400);
        return QString();
    }
    const QString serviceUrl = FNameServiceUrl.isEmpty() ? NetworkSettings.DNSURL : FNameServiceUrl;
    if (serviceUrl.isEmpty()) {
        ShowInformation(QStringLiteral("ORVA DNS is not accessible."), 300);
        return QString();
    }
    if (!FNameClient) {
        // The client made here is kept for later lookups.
        FOwnNameClient = std::make_unique<THttpsClient>();
        FOwnNameClient->SetTimeoutMs(NameServiceTimeoutMs);
        FNameClient = FOwnNameClient.get();
    }
    QString digits = mac;
    // The MAC is sent without separators: 00:11:22:AA:BB:CC becomes the query IP=001122AABBCC.
    digits.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
    QUrl url(serviceUrl);
    url.setPath(QStringLiteral("/"));
    url.setQuery(QStringLiteral("IP=") + QString::fromLatin1(QUrl::toPercentEncoding(digits)));
    const THttpsClient::TReply reply = FNameClient->Get(url);
    const QString text = QString::fromUtf8(reply.Body);
    switch (reply.Kind) {
    case THttpsClient::TReply::Ok:
        break;
    case THttpsClient::TReply::HttpError:
        // On an HTTP error the body of the service's answer is shown as the explanation.
        ShowInformation(text, 400);
        return QString();
    case THttpsClient::TReply::HostNotFound:
        ShowInformation(QStringLiteral("ORVA DNS is not accessible."), 300);
        return QString();
    default:
        ShowInformation(reply.ErrorText, 300);
        return QString();
    }
    // Captures the text after one of the three markers up to and including the next "<". From
    // "ORVADNS Message unknown<" it takes " unknown<"; cutting the last character and trimming
    // leave "unknown".
    static const QRegularExpression re(QStringLiteral("(?<=ORVADNS Message|Address:|<P>)(.*?\\x3C)"));
    QString found = re.match(text).captured(1);
    if (found.size() > 1)
        found.chop(1);
    found = found.trimmed();
    // The same place in the page holds either the address or a message, so what is not a valid
    // IPv4 address is shown to the user.
    if (ValidateIP(found))
        return found;
    ShowInformation(found, 400);
    return QString();
}

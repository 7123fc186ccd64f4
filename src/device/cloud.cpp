/*
 * Sends HTTPS GET requests to the cloud service and turns its text replies into a status, terminal
 * log rows and the table of accounts and gateways. Each request passes through Get, which leaves
 * the reply in FReplyText, so a caller has to finish reading that text before the next request
 * replaces it. Write and Check use the connected gateway's keys and report through FStatus. The
 * account functions take their credentials from the caller or from the table, and show failures as
 * messages instead.
 */
#include "device/cloud.h"

#include "common/messagesink.h"
#include "device/transporthost.h"
#include "logs/logterminaltable.h"
#include "platform/internetconnection.h"

#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>

namespace {

const QString NoInternet =
    QStringLiteral("Requested operation cannot be performed because Internet connection is not available.");

bool HasError(const QString& reply) {
    return reply.contains(QLatin1String("ERROR "));
}

// The number after "ERROR"; a message may follow it behind a further ";".
int ErrorNumber(const QString& reply) {
    // Without a match the capture is empty and toInt gives 0, so 0 stands for an error without a
    // readable number.
    static const QRegularExpression re(QStringLiteral("ERROR\\s*(\\d+)"));
    return re.match(reply).captured(1).toInt();
}

// A reply's fields each end in ";": the last one ends the text, the others part its fields.
QString AsMessage(QString reply) {
    // The closing ";" goes first, or it would turn into a trailing colon: "ERROR 4;No access;"
    // becomes "ERROR 4: No access".
    if (reply.endsWith(QLatin1Char(';')))
        reply.chop(1);
    return reply.replace(QLatin1Char(';'), QLatin1String(": "));
}

// Reads the text as unsigned, so that ids with the top bit set fit, and keeps the same bits as a
// signed key: "FFFFFFFF" gives -1. Text that is not a hexadecimal number gives 0.
int32_t HexId(const QString& text) {
    bool ok = false;
    return int32_t(text.toUInt(&ok, 16));
}

// Builds a table entry from what the list reply offers, an id and a name. The remaining texts show
// "N/A" and the password counts as missing until UpdateGW gets the gateway's own data.
TGWInfo NewGateway(const QString& idText, const QString& name) {
    TGWInfo gw;
    gw.IDText = idText.left(8);
    gw.ID = HexId(gw.IDText);
    // The type is the top byte of the id: "12ABCDEF" gives 0x12. The cast to unsigned comes first
    // because an id from 0x80000000 up is negative here and would divide to a wrong type.
    gw.Type = uint16_t(uint32_t(gw.ID) / 0x1000000u);
    gw.Alias = name.left(12);
    gw.State[gwPasswordMissing] = 1;
    const QString na = QStringLiteral("N/A");
    gw.IP = gw.Registration = gw.PasswordChange = gw.LastCommunication = na;
    gw.Users = QStringList{na};
    return gw;
}

// The list reply: one "id;name;" line per gateway.
// The gateways of a "list" reply, line by line: a line that cannot be read ends the list, and
// complete then tells that the list was cut short there.
QList<QPair<QString, QString>> ListLines(const QString& reply, bool* complete = nullptr) {
    // The id stops at the first ";", while the name may hold more of them, since only the ";" in
    // front of the line end closes it: "0A1B2C3D;Garden;north;" gives the name "Garden;north".
    static const QRegularExpression re(QStringLiteral("([^;\\r\\n]*);([^\\r\\n]*)?;\\r\\n"));
    QList<QPair<QString, QString>> lines;
    qsizetype at = 0;
    while (at < reply.size()) {
        // The match must start exactly at the offset. A free search would jump over an unreadable
        // line, and the caller would not learn that gateways are left out.
        const auto m = re.match(reply, at, QRegularExpression::NormalMatch,
                                QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            break;
        // A line with an empty id is passed over but does not end the list.
        if (!m.captured(1).isEmpty())
            lines.append({m.captured(1), m.captured(2)});
        at = m.capturedEnd();
    }
    // The offset reaches the end only when each line matched. An empty reply counts as complete,
    // too.
    if (complete)
        *complete = at >= reply.size();
    return lines;
}

} // namespace

// The given host is not owned and has to outlive this object; without one, the default host stands
// in, so FHost is never null. FNotifier belongs to the thread that constructs it, and the status
// messages queued by Check run there.
TCloud::TCloud(TTransportLists& lists, TTransportHost* host)
    : FLists(lists), FDefaultHost(std::make_unique<TTransportHost>()),
      FNotifier(std::make_unique<QObject>()) {
    FHost = host ? host : FDefaultHost.get();
}

// Defined here because the header only forward-declares TTransportHost and QObject, and unique_ptr
// needs the complete types to delete them.
TCloud::~TCloud() = default;

QString TCloud::ValidateName(const QString& text) {
    static const QRegularExpression re(QStringLiteral("(//?|www.?)(.*)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(2).trimmed() : text;
}

void TCloud::SetCloudName(const QString& name) {
    if (name != FCloudName)
        FCloudName = ValidateName(name);
}

// The SSL text carries the HTTP code because SetErrorStatus files HTTP errors under
// CLOUD_SSL_ERROR. CLOUD_NO has no text and gives an empty string.
QString TCloud::StatusToStr() const {
    switch (FStatus.load()) {
    case CLOUD_READY:
        return QStringLiteral("<> Ready");
    case CLOUD_DATAREAD_OK:
        return QStringLiteral("<> Data read");
    case CLOUD_DATAWRITE_OK:
        return QStringLiteral("<> Data send");
    case CLOUD_ETHERNET_NO:
        return QStringLiteral("<> Internet connection is not available");
    case CLOUD_NOTACCESSIBLE:
        return QStringLiteral("<> ORVA Cloud is not accessible");
    case CLOUD_ERROR:
        return QStringLiteral("<> ORVA Cloud error ") + QString::number(FCloudError);
    case CLOUD_LAN_ERROR:
        return QStringLiteral("<> LAN error");
    case CLOUD_SSL_ERROR:
        return QStringLiteral("<> SSL error ") + QString::number(FHTTPCode);
    case CLOUD_UNSPECIFIED_ERROR:
        return QStringLiteral("<> Unspecified error");
    default:
        return QString();
    }
}

// The values fill TKeys by position, so their order must follow the order of its members.
TCloud::TKeys TCloud::ConnectedKeys() const {
    return {FCloudName, CloudUser, CloudPwd, CloudGWSN, CloudGWPwd};
}

THttpsClient::TReply TCloud::Get(const TKeys& keys, const QString& command,
                                 const QList<QPair<QString, QString>>& extra) {
    QList<QPair<QString, QString>> items{{QStringLiteral("uid"), keys.User},
                                         {QStringLiteral("upw"), keys.Password}};
    // A null id leaves both gateway keys out, which is how Request asks for an account as a whole.
    // An empty id that is not null would still be sent.
    if (!keys.GatewayId.isNull()) {
        items.append({QStringLiteral("gid"), keys.GatewayId});
        items.append({QStringLiteral("gpw"), keys.GatewayPassword});
    }
    items.append({QStringLiteral("cmd"), command});
    items.append(extra);
    QByteArray query;
    for (const auto& [key, value] : items) {
        if (!query.isEmpty())
            query.append('&');
        // Encoding the value keeps a "&" or "=" in a password from splitting the query: "a&b" goes
        // out as "a%26b". The keys are fixed plain words and need none.
        query.append(key.toLatin1()).append('=').append(QUrl::toPercentEncoding(value));
    }
    QUrl url(QStringLiteral("https://") + keys.Server + QStringLiteral("/api/api.php"), QUrl::StrictMode);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    // The query holds the account's and perhaps the gateway's password, so the address kept for
    // URL() is the redacted one.
    FURL = RedactedUrl(url);
    THttpsClient::TReply reply = FClient.Get(url);
    // Stored for failed requests as well: ShowFailure shows this text when the server answered
    // with an HTTP error.
    FReplyText = QString::fromUtf8(reply.Body);
    FHTTPCode = reply.HttpCode;
    return reply;
}

void TCloud::SetErrorStatus(const THttpsClient::TReply& reply) {
    switch (reply.Kind) {
    case THttpsClient::TReply::HttpError:
        FStatus.store(CLOUD_SSL_ERROR);
        break;
    case THttpsClient::TReply::HostNotFound:
        FStatus.store(CLOUD_NOTACCESSIBLE);
        break;
    case THttpsClient::TReply::SocketError:
        FStatus.store(CLOUD_LAN_ERROR);
        break;
    default:
        FStatus.store(CLOUD_UNSPECIFIED_ERROR);
        break;
    }
}

// False (with the status set) when the request failed; an error reply sets CLOUD_ERROR and its number.
bool TCloud::ServiceAnswered(const THttpsClient::TReply& reply) {
    if (reply.Kind != THttpsClient::TReply::Ok) {
        SetErrorStatus(reply);
        return false;
    }
    // An error reply still returns true, because the service did answer. Callers that need success
    // must test HasError themselves, as Write and Check do.
    if (HasError(FReplyText)) {
        FCloudError = ErrorNumber(FReplyText);
        FStatus.store(CLOUD_ERROR);
    }
    return true;
}

void TCloud::ShowFailure(const THttpsClient::TReply& reply, bool show) {
    if (!show)
        return;
    switch (reply.Kind) {
    case THttpsClient::TReply::HttpError:
        ShowInformation(FReplyText, 400);
        break;
    case THttpsClient::TReply::HostNotFound:
        ShowInformation(QStringLiteral("ORVA Cloud is not accessible."), 300);
        break;
    default:
        ShowInformation(reply.ErrorText, 300);
        break;
    }
}

bool TCloud::Write(const QByteArray& data) {
    if (!IsInternetConnected()) {
        FStatus.store(CLOUD_ETHERNET_NO);
        return false;
    }
    // The bytes travel as upper-case hexadecimal text: 0x0A 0xFF is sent as "0AFF".
    const THttpsClient::TReply reply =
        Get(ConnectedKeys(), QStringLiteral("uplc"),
            {{QStringLiteral("data"), QString::fromLatin1(data.toHex().toUpper())}});
    if (!ServiceAnswered(reply))
        return false;
    // Status and result are judged apart: a reply without an error sets CLOUD_DATAWRITE_OK, but
    // the result is true only when the reply is exactly "OK;".
    if (!HasError(FReplyText))
        FStatus.store(CLOUD_DATAWRITE_OK);
    return FReplyText == QLatin1String("OK;");
}

bool TCloud::Check() {
    if (!IsInternetConnected()) {
        FStatus.store(CLOUD_ETHERNET_NO);
        return false;
    }
    // Taking the count and clearing it is one atomic step, so a count set from another thread
    // serves one poll and the following polls ask for new records again. A count of 5 sends
    // Count=5 and last=1, while 0 sends new=1.
    const int last = LastRecord.exchange(0);
    const QList<QPair<QString, QString>> extra =
        last < 1 ? QList<QPair<QString, QString>>{{QStringLiteral("new"), QStringLiteral("1")}}
                 : QList<QPair<QString, QString>>{{QStringLiteral("Count"), QString::number(last)},
                                                  {QStringLiteral("last"), QStringLiteral("1")}};
    const THttpsClient::TReply reply = Get(ConnectedKeys(), QStringLiteral("dnld"), extra);
    if (!ServiceAnswered(reply) || HasError(FReplyText))
        return false;
    // A poll without data ends as ready; the first record that carries data raises the status to
    // CLOUD_DATAREAD_OK below.
    FStatus.store(CLOUD_READY);
    FCloudError = 0;
    static const QRegularExpression record(
        QStringLiteral("([^;\\r\\n]*);([^;\\r\\n]*);([^;\\r\\n]*);\\r\\n"));
    auto it = record.globalMatch(FReplyText);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // A record with an empty second field is not logged and leaves the status alone.
        if (m.captured(2).isEmpty())
            continue;
        FStatus.store(CLOUD_DATAREAD_OK);
        const QString hex = m.captured(3);
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        LogTransportPacket(FTable ? *FTable : LogTerminal(), true, bytes, FHost->TerminalMode(),
                           FHost->TerminalUseNumbers(), ERRNO);
        // The queued call runs later in FNotifier's thread, so it takes copies of the host pointer
        // and of the text instead of this object. The text is thus the status of this record, even
        // if a later request has changed FStatus by then.
        TTransportHost* host = FHost;
        const QString text = StatusToStr();
        QMetaObject::invokeMethod(
            FNotifier.get(), [host, text] { host->TransportStatus(iCloud, text, true); },
            Qt::QueuedConnection);
    }
    // True means that the poll itself worked, with or without records.
    return true;
}

// The account-only requests ("list", "info") of the device manager.
bool TCloud::Request(const QString& server, const QString& user, const QString& password,
                     const QString& command) {
    if (!IsInternetConnected()) {
        ShowInformation(NoInternet, 400);
        return false;
    }
    // The two null strings keep the gateway keys out of the query. Failures are shown to the user
    // here and FStatus stays as it is; after success the caller finds the reply in FReplyText.
    const THttpsClient::TReply reply = Get({server, user, password, QString(), QString()}, command, {});
    if (reply.Kind != THttpsClient::TReply::Ok) {
        ShowFailure(reply, true);
        return false;
    }
    if (HasError(FReplyText)) {
        ShowInformation(AsMessage(FReplyText), 400);
        return false;
    }
    return true;
}

bool TCloud::Add(const QString& server, const QString& user, const QString& password, const QString& alias) {
    // Asking for the list first also tests the credentials: a refused account ends here. The reply
    // is needed again further down, so no other request may come between.
    if (!Request(server, user, password, QStringLiteral("list")))
        return false;
    // Server and user together identify an account, so the same user name on another server is
    // accepted.
    for (const TCloudInfo& c : std::as_const(FLists.CloudsInfo))
        if (c.Server == server && c.UserName == user) {
            ShowInformation(QStringLiteral("Same ORVA Cloud account already exists."), 200);
            return false;
        }
    TCloudInfo account;
    account.Server = server;
    account.UserName = user;
    account.Password = password;
    account.Alias = alias.left(30);
    account.Key = NextTransportKey(FLists.CloudsInfo);
    account.Available = true;
    // The gateways must be read before the "info" request below overwrites FReplyText.
    for (const auto& [id, name] : ListLines(FReplyText)) {
        const TGWInfo gw = NewGateway(id, name);
        account.Gateways.insert(gw.ID, gw);
    }
    if (!Request(server, user, password, QStringLiteral("info")))
        return false;
    // Cuts the ";" that ends the reply: "1.02;" is kept as "1.02".
    account.Version = FReplyText.left(FReplyText.size() - 1);
    account.State = 2;
    account.StateCount = 1;
    // Inserted only after both requests succeeded, so a failed Add leaves the table unchanged.
    FLists.CloudsInfo.insert(account.Key, account);
    return true;
}

void TCloud::Update(int32_t key) {
    if (!FLists.CloudsInfo.contains(key))
        return;
    // This reference and the loops below stay in use while the two callbacks run, so a callback
    // must not remove the account or any of its gateways from the table.
    TCloudInfo& account = FLists.CloudsInfo[key];
    // When the account cannot be queried, none of its gateways can be reached: those in use are
    // disconnected and all are marked offline, but they stay in the table.
    if (!Request(account.Server, account.UserName, account.Password, QStringLiteral("info"))) {
        for (TGWInfo& gw : account.Gateways) {
            if (gw.State[gwUsed] && OnDisconnectGateway)
                OnDisconnectGateway(key, gw.ID);
            gw.State[gwOnline] = 0;
        }
        return;
    }
    account.Version = FReplyText.left(FReplyText.size() - 1);
    if (!Request(account.Server, account.UserName, account.Password, QStringLiteral("list")))
        return;
    bool complete = true;
    // ListLines returns copies, which is why UpdateGW may replace FReplyText inside this loop
    // without disturbing it.
    for (const auto& [idText, name] : ListLines(FReplyText, &complete)) {
        const int32_t id = HexId(idText);
        if (account.Gateways.contains(id)) {
            TGWInfo& gw = account.Gateways[id];
            gw.Listed = true;
            gw.Alias = name.left(12);
            // Gateway data can be asked for only with its password. Messages are off, so that
            // several failing gateways do not each bring up a box.
            if (!gw.Password.isEmpty())
                UpdateGW(key, id, false);
        } else {
            TGWInfo gw = NewGateway(idText, name);
            gw.Listed = true;
            account.Gateways.insert(gw.ID, gw);
        }
    }
    // A list cut short by a line that cannot be read says nothing of the gateways after it: the
    // update ends there and removes none.
    if (!complete) {
        // The marks are cleared before leaving, because the next update relies on every mark
        // starting as false.
        for (TGWInfo& gw : account.Gateways)
            gw.Listed = false;
        return;
    }
    // Gateways the complete list did not name are removed; the others only lose their mark. The
    // callbacks come before the erase, while the entry and its id still exist, with the
    // disconnection ahead of the removal.
    for (auto it = account.Gateways.begin(); it != account.Gateways.end();) {
        if (it->Listed) {
            it->Listed = false;
            ++it;
            continue;
        }
        if (it->State[gwUsed] && OnDisconnectGateway)
            OnDisconnectGateway(key, it->ID);
        if (OnGatewayRemoved)
            OnGatewayRemoved(key, it->ID);
        it = account.Gateways.erase(it);
    }
}

bool TCloud::UpdateGW(int32_t key, int32_t id, bool showMessages) {
    // Tested before any access, because operator[] on the map would insert an empty account or
    // gateway for an unknown key.
    if (!FLists.CloudsInfo.contains(key) || !FLists.CloudsInfo[key].Gateways.contains(id))
        return false;
    if (!IsInternetConnected()) {
        if (showMessages)
            ShowInformation(NoInternet, 400);
        return false;
    }
    TCloudInfo& account = FLists.CloudsInfo[key];
    TGWInfo& gw = account.Gateways[id];
    const THttpsClient::TReply reply =
        Get({account.Server, account.UserName, account.Password, gw.IDText, gw.Password},
            QStringLiteral("info"), {});
    // A failed transfer says nothing about the gateway, so its online flag keeps its value.
    if (reply.Kind != THttpsClient::TReply::Ok) {
        ShowFailure(reply, showMessages);
        return false;
    }
    if (HasError(FReplyText)) {
        const int n = ErrorNumber(FReplyText);
        // Only these three error numbers put the gateway offline, and 11 also marks the password
        // as missing. Other errors leave both flags as they were.
        if (n == 4 || n == 5 || n == 11)
            gw.State[gwOnline] = 0;
        if (n == 11)
            gw.State[gwPasswordMissing] = 1;
        gw.State[gwInfoFlag6] = 0;
        if (showMessages)
            ShowInformation(AsMessage(FReplyText), 400);
        // The service refused the gateway: whoever connects through it must not go on.
        return false;
    }
    // Six fields, each closed by ";": registration, password change, last communication, users, IP
    // and a flag that may be empty. With the users "u1#u2" the fourth field becomes a list of two.
    static const QRegularExpression re(QStringLiteral("(.*);(.*);(.*);(.*);(.*);(.*)?;"));
    const QRegularExpressionMatch m = re.match(FReplyText);
    if (!m.hasMatch())
        return false;
    gw.Registration = m.captured(1);
    gw.PasswordChange = m.captured(2);
    gw.LastCommunication = m.captured(3);
    gw.IP = m.captured(5);
    gw.Users = m.captured(4).split(QLatin1Char('#'), Qt::SkipEmptyParts);
    gw.State[gwInfoFlag6] = m.captured(6) == QLatin1String("1");
    gw.State[gwPasswordMissing] = 0;
    // The service accepted the password, so the gateway counts as online unless the sixth field is
    // "1".
    gw.State[gwOnline] = !gw.State[gwInfoFlag6];
    return true;
}

bool TCloud::UpdateGWAlias(int32_t key, int32_t id) {
    if (!FLists.CloudsInfo.contains(key) || !FLists.CloudsInfo[key].Gateways.contains(id))
        return false;
    TCloudInfo& account = FLists.CloudsInfo[key];
    if (!Request(account.Server, account.UserName, account.Password, QStringLiteral("list")))
        return false;
    TGWInfo& gw = account.Gateways[id];
    bool complete = true;
    for (const auto& [idText, name] : ListLines(FReplyText, &complete))
        if (HexId(idText) == id) {
            gw.Alias = name.left(12);
            return true;
        }
    if (!complete)
        return false; // the gateway may stand after the line that cannot be read
    // Reached only when the whole list was read and the id was not in it. The service reported no
    // error, so the message is made up here.
    gw.State[gwOnline] = 0;
    ShowInformation(QStringLiteral("ERROR 4; Data access denied. The user has no access to given GW."), 400);
    return false;
}

bool TCloud::SetGWAlias(int32_t key, int32_t id, const QString& alias) {
    if (!FLists.CloudsInfo.contains(key) || !FLists.CloudsInfo[key].Gateways.contains(id))
        return false;
    if (!IsInternetConnected()) {
        ShowInformation(NoInternet, 400);
        return false;
    }
    const TCloudInfo& account = FLists.CloudsInfo[key];
    // On a const map operator[] returns a copy, which this reference keeps alive to the end of the
    // function.
    const TGWInfo& gw = account.Gateways[id];
    // The alias is sent inside double quotes, which Get encodes along with it: Garden goes out as
    // %22Garden%22.
    const THttpsClient::TReply reply =
        Get({account.Server, account.UserName, account.Password, gw.IDText, gw.Password},
            QStringLiteral("edit"), {{QStringLiteral("alias"), QLatin1Char('"') + alias + QLatin1Char('"')}});
    if (reply.Kind != THttpsClient::TReply::Ok) {
        ShowFailure(reply, true);
        return false;
    }
    // After an error the function runs on to the comparison below, which fails for an error text.
    // The alias in the table is not touched here; UpdateGWAlias reads it back from the service.
    if (HasError(FReplyText)) {
        FCloudError = ErrorNumber(FReplyText);
        ShowInformation(AsMessage(FReplyText), 400);
    }
    return FReplyText == QLatin1String("OK;");
}

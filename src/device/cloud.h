#pragma once

#include "device/httpsclient.h"
#include "state/transportlists.h"

#include <QString>

#include <atomic>
#include <functional>

class QObject;
class TLogTerminalTable;
class TTransportHost;

enum TStatusCloud : uint8_t {
    CLOUD_NO,
    CLOUD_READY,
    CLOUD_DATAREAD_OK,
    CLOUD_DATAWRITE_OK,
    CLOUD_ETHERNET_NO,
    CLOUD_NOTACCESSIBLE,
    CLOUD_ERROR,
    CLOUD_LAN_ERROR,
    CLOUD_SSL_ERROR,
    CLOUD_UNSPECIFIED_ERROR,
};

// The host of the maker's cloud service, which a new account starts from.
inline constexpr char OrvaCloudServer[] = "cloud.orva-ide.example";

// The transport to gateways through the maker's cloud service: data to a gateway (Write), a poll for
// what gateways delivered (Check), and the user's accounts and their gateways. Every request is one
// HTTPS GET of the service's script with the account, gateway and command keys, each value fully
// percent-encoded.
class TCloud {
public:
    TCloud(TTransportLists& lists, TTransportHost* host = nullptr);
    ~TCloud();

    QMap<int32_t, TCloudInfo>& CloudsInfo() { return FLists.CloudsInfo; }
    THttpsClient& Client() { return FClient; }
    void SetTerminalLog(TLogTerminalTable* table) { FTable = table; }
    // The device manager's reactions to a gateway that went away: its connection ends; it leaves
    // its quick-access slot.
    std::function<void(int32_t account, int32_t gateway)> OnDisconnectGateway;
    std::function<void(int32_t account, int32_t gateway)> OnGatewayRemoved;

    // The connected gateway.
    QString CloudName() const { return FCloudName; }
    void SetCloudName(const QString& name);
    static QString ValidateName(const QString& text);
    QString CloudUser, CloudPwd, CloudGWSN, CloudGWPwd, Alias;
    std::atomic<int> LastRecord{0};
    std::atomic<bool> Connected{false};

    bool Write(const QByteArray& data);
    bool Check();
    bool Add(const QString& server, const QString& user, const QString& password, const QString& alias);
    void Update(int32_t key);
    bool UpdateGW(int32_t key, int32_t id, bool showMessages);
    bool UpdateGWAlias(int32_t key, int32_t id);
    bool SetGWAlias(int32_t key, int32_t id, const QString& alias);

    TStatusCloud Status() const { return FStatus.load(); }
    QString StatusToStr() const;
    // The last request's address with its credentials removed.
    QString URL() const { return FURL; }

private:
    struct TKeys {
        QString Server, User, Password, GatewayId, GatewayPassword;
    };
    THttpsClient::TReply Get(const TKeys& keys, const QString& command,
                             const QList<QPair<QString, QString>>& extra);
    bool Request(const QString& server, const QString& user, const QString& password, const QString& command);
    void ShowFailure(const THttpsClient::TReply& reply, bool show);
    void SetErrorStatus(const THttpsClient::TReply& reply);
    bool ServiceAnswered(const THttpsClient::TReply& reply);
    TKeys ConnectedKeys() const;

    TTransportLists& FLists;
    TTransportHost* FHost;
    std::unique_ptr<TTransportHost> FDefaultHost;
    std::unique_ptr<QObject> FNotifier;
    TLogTerminalTable* FTable = nullptr;
    THttpsClient FClient;
    QString FCloudName;
    std::atomic<TStatusCloud> FStatus{CLOUD_NO};
    int FHTTPCode = 0;
    int FCloudError = 0;
    QString FReplyText;
    QString FURL;
};

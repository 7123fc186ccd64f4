#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

// The device lists of the COM, UDP and cloud transports as the settings file keeps them. The
// transports own one TTransportLists for the run; the settings file fills it at start and writes
// it back.

enum TCOMProtocol : uint8_t { pNone, pCDC_ORVA, pKRO };
// "None", "CDC ORVA" or "KRO HDLC", as the device lists and exports show it.
QString COMProtocolToStr(TCOMProtocol protocol);

// A COM device of the user.
struct TCOMDeviceInfo {
    int32_t Key = 0; // the number under which the settings file keeps it
    bool Used = false;
    bool Connect = false; // set when the port has been opened; cleared at start
    uint8_t State = 0;
    QString Alias; // at most 12 characters
    int32_t ID = 0;
    QString IDText;     // 8 hexadecimal digits
    uint16_t DType = 0; // top byte of the ID
    int32_t Ver_I = 0;  // 0 or less while the device has reported none
    bool UpdateFW = false;
    uint16_t UpdateFW_Ver = 0;
    QString Port = QStringLiteral("None");
    uint8_t BaudRate = 0; // list index + 1
    uint8_t StopBits = 0;
    uint8_t DataBits = 0;
    uint8_t Parity = 0;
    uint8_t FlowControl = 0;
    uint8_t QuickDevice = 0; // 0 none, 1 to 3
    TCOMProtocol Protocol = pNone;
    bool CDCDevice = false;
};

// A gateway reached over UDP.
struct TUDPGWInfo {
    int32_t Key = 0;
    bool Used = false;
    bool Connect = false;
    uint8_t State1 = 0;
    uint8_t State2 = 0;
    QString Alias; // at most 12 characters
    int32_t ID = 0;
    QString IDText;    // the ID as 8 hexadecimal digits
    uint16_t Type = 0; // top byte of the ID; 0x20 marks a user-defined gateway type
    QString UserType;  // at most 12 characters; only for IDs whose top byte is 0x20
    QString IP;
    QString PublicIP;
    int32_t LocalIndex = 0;
    int32_t LocalPort = 0;
    int32_t RemotePort = 0;
    QString MAC;
    QString RemoteHost;
    QString HostName; // at most 15 characters
    QString FWVersion;
    QString OSVersion;
    bool WAN = false;
    bool NameService = false;
    uint8_t QuickDevice = 0;
    uint8_t Mode = 0; // index into the gateway protocol modes
    bool Broadcast = false;
    uint8_t Flag = 0; // set to 1 at start
    // Not kept in the settings file: the entry comes from a valid identification answer; the
    // address that answer came from.
    bool Identified = false;
    QString Sender;
};

// The state bytes of a cloud gateway: used by this instance, online, its password is missing, the
// gateway reported itself offline (info field 6). The first and the fourth are cleared at start.
enum TGWState : uint8_t { gwUsed, gwOnline, gwPasswordMissing, gwInfoFlag6 };

// A gateway of a cloud account. The info fields of the service: 1 Registration, 2 PasswordChange,
// 3 LastCommunication, 4 Users (split at "#"), 5 IP.
struct TGWInfo {
    std::array<uint8_t, 4> State{}; // TGWState; the first and the fourth are cleared at start
    QString Password;               // at most 8 characters
    QString Alias;                  // at most 12 characters
    QString IP;
    QString IDText;
    int32_t ID = 0;
    uint16_t Type = 0;
    QStringList Users;
    QString Registration;
    QString PasswordChange;
    QString LastCommunication;
    uint8_t QuickDevice = 0;
    // Work marks of an account refresh (not kept in the settings file).
    bool Listed = false;
    bool Mark2 = false;
};

// A cloud account.
struct TCloudInfo {
    int32_t Key = 0;
    QString Version;
    QString Alias;    // at most 30 characters
    QString Server;   // host and path without the scheme
    QString UserName; // at most 100 characters
    QString Password; // at most 20 characters
    uint8_t Mode = 0; // 2 = new records only, else the last LastCount records
    bool Flag = false;
    int32_t LastCount = 0;
    QMap<int32_t, TGWInfo> Gateways;
    // Not kept in the settings file: 0 while being added, 2 after its information was read; the
    // number of refreshes; the account is usable.
    uint8_t State = 0;
    int32_t StateCount = 0;
    bool Available = false;
};

// A gateway type of the user's own, from the user-gateway definition file.
struct TUDPGWUserInfoItem {
    QString Name;
    QString Image;
    QString URL;
};

struct TTransportLists {
    QByteArray CloudNameH; // history streams, kept byte for byte
    QByteArray CloudUserH;
    QMap<int32_t, TCloudInfo> CloudsInfo;

    QByteArray UDPHost;
    QByteArray UDPMAC;
    QList<QPair<QString, int32_t>> UDPModes; // display name and mode number, in file order
    QMap<int32_t, TUDPGWInfo> UDPInfo;
    QList<TUDPGWUserInfoItem> UDPUserInfo;
    // The UDP transport's gateway kinds (section "UDPMode") and user-defined gateways, as the
    // settings load hands them over.
    void ProtocolAdd(const QString& name, int32_t code) { UDPModes.append({name, code}); }
    void UserInfoAdd(const QString& name, const QString& url, const QString& image) {
        UDPUserInfo.append(TUDPGWUserInfoItem{name, image, url});
    }

    QMap<int32_t, TCOMDeviceInfo> COMInfo;

    // The USB device the settings lock this instance to, when one is: the start registers it in
    // the instance table and disables "Release USB Device".
    std::optional<int32_t> LockedDevice;
};

// The key for a new entry of a device table: 1 for an empty table, else the largest key + 1.
template <typename T> int32_t NextTransportKey(const QMap<int32_t, T>& table) {
    return table.isEmpty() ? 1 : table.lastKey() + 1;
}

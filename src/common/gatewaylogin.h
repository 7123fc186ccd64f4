#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>

struct TGWUser;

// The gateway's side of a login as the login dialog needs it: the device thread's manual hold,
// the gateway login command and the write of the configuration that carries the PIN. The login
// data and the PIN hold secrets: an implementation never writes them to a log.
class TGatewayLoginPort {
public:
    virtual ~TGatewayLoginPort() = default;
    // Holds the device for a manual operation, waiting while a device check runs.
    virtual void BeginManual() = 0;
    virtual void EndManual() = 0;
    // Forgets and re-reads the module's identification and releases the USB in-use flag.
    virtual void PrepareLogin() = 0;
    // Takes the USB in-use flag again after a failed login.
    virtual void TakeDevice() = 0;
    // Runs the login command; false when the exchange failed, else `answer` is the gateway's code.
    virtual bool Login(const QByteArray& loginData, uint8_t& answer) = 0;
    // Runs the write-configuration command carrying the PIN; false without a result or OK status.
    virtual bool WritePIN(const QString& pin) = 0;
    virtual int32_t GatewayID() const = 0;
};

enum class TLoginOutcome { Accepted, NoResponse, Rejected };

class TGatewayLogin {
public:
    static constexpr uint8_t AnswerAccepted = 17;
    static const QString DefaultUser; // "orva"

    // User name, 0, ';', password, 0; both texts in the ANSI code page.
    static QByteArray LoginData(const QString& userName, const QString& password);
    // Characters that may be typed into the user name (32 to 126) and the PIN (digits).
    static bool UserNameCharAllowed(QChar c);
    static bool PinCharAllowed(QChar c);
    static bool LoginEnabled(const QString& userName, const QString& password);
    static bool PinComplete(const QString& pin);

    // The user name offered for a gateway: the remembered one (known) or the default.
    static QString OfferedUser(const QMap<int32_t, TGWUser>& users, int32_t gatewayID, bool& known);
    // After an accepted login: replace the gateway's entry, or add one unless the name is the default.
    static void RememberUser(QMap<int32_t, TGWUser>& users, int32_t gatewayID, const QString& userName);

    // The login of the password page. On Accepted the manual hold stays for the gateway tool;
    // otherwise the device is taken again and the hold ends.
    static TLoginOutcome Login(TGatewayLoginPort& port, const QString& userName, const QString& password,
                               QMap<int32_t, TGWUser>& users);
    // The PIN page: true when the gateway took the PIN. The hold stays either way; the dialog
    // ends it when it closes without success.
    static bool SendPIN(TGatewayLoginPort& port, const QString& pin);

    static QString PINInfo(int attempts);
};

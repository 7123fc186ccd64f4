/*
 * Runs the password and PIN logins of a gateway through a port object, and holds the input rules
 * and the remembered user names that go with them. The class keeps no state of its own: the caller
 * passes in the port and the user map, and a successful login updates the map.
 */
#include "common/gatewaylogin.h"

#include "common/ansitext.h"
#include "common/gwuser.h"

const QString TGatewayLogin::DefaultUser = QStringLiteral("orva");

// "orva" with "abc" gives 10 bytes: 4 for the name, its zero byte, the semicolon, 3 for the
// password and the last zero byte.
QByteArray TGatewayLogin::LoginData(const QString& userName, const QString& password) {
    QByteArray data = StringToAnsi(userName);
    data.append('\0');
    data.append(';');
    data.append(StringToAnsi(password));
    data.append('\0');
    return data;
}

// The name ends at its zero byte, so every printable ASCII character is its own, ';' included.
bool TGatewayLogin::UserNameCharAllowed(QChar c) {
    return c.unicode() >= 32 && c.unicode() <= 126;
}

// Comparing with '0' and '9' admits ASCII digits only, not the digits of other scripts.
bool TGatewayLogin::PinCharAllowed(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool TGatewayLogin::LoginEnabled(const QString& userName, const QString& password) {
    return !userName.isEmpty() && !password.isEmpty();
}

bool TGatewayLogin::PinComplete(const QString& pin) {
    return pin.size() == 4;
}

// An entry with an empty name counts as not known.
QString TGatewayLogin::OfferedUser(const QMap<int32_t, TGWUser>& users, int32_t gatewayID, bool& known) {
    const auto it = users.constFind(gatewayID);
    known = it != users.constEnd() && !it->UserName.isEmpty();
    return known ? it->UserName : DefaultUser;
}

void TGatewayLogin::RememberUser(QMap<int32_t, TGWUser>& users, int32_t gatewayID, const QString& userName) {
    auto it = users.find(gatewayID);
    // An existing entry is replaced even by the default name; otherwise the old name would be
    // offered again.
    if (it != users.end()) {
        it->UserName = userName;
        return;
    }
    if (userName != DefaultUser)
        users.insert(gatewayID, TGWUser{gatewayID, userName});
}

TLoginOutcome TGatewayLogin::Login(TGatewayLoginPort& port, const QString& userName, const QString& password,
                                   QMap<int32_t, TGWUser>& users) {
    port.BeginManual();
    port.PrepareLogin();
    QByteArray data = LoginData(userName, password);
    uint8_t answer = 0;
    const bool exchanged = port.Login(data, answer);
    data.fill('\0'); // the password does not outlive the exchange
    // The answer has a meaning only if the exchange succeeded.
    if (exchanged && answer == AnswerAccepted) {
        RememberUser(users, port.GatewayID(), userName);
        return TLoginOutcome::Accepted;
    }
    // The device is taken back while the manual hold still stands.
    port.TakeDevice();
    port.EndManual();
    return exchanged ? TLoginOutcome::Rejected : TLoginOutcome::NoResponse;
}

bool TGatewayLogin::SendPIN(TGatewayLoginPort& port, const QString& pin) {
    port.BeginManual();
    return port.WritePIN(pin);
}

QString TGatewayLogin::PINInfo(int attempts) {
    return QStringLiteral("Enter your PIN.\rNumber of attempts remaining: ") + QString::number(attempts);
}

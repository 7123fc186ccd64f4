#pragma once

#include "sim/simhttpsserver.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

class SimKROResponder;

// The cloud service's API ("/api/api.php") for one account, as its commands describe it: "list"
// gives one line "ID;name;" per gateway, "info" the account's version or, with a gateway id, its
// registration, password change, last communication, users ("#"-separated), IP and state; "edit"
// renames a gateway; "uplc" hands the data (hexadecimal) to the gateway's module, whose answers
// "dnld" returns as records "number;time;data;" (all unread ones with "new", else the last "Count").
// A wrong user, password or gateway password gets "ERROR 4;Data access denied.;". Thread-safe.
class SimCloudService {
public:
    struct Gateway {
        QString ID; // 8 hexadecimal digits, the device type first
        QString Name;
        QString Password;
        QString Users = QStringLiteral("orva#");
        QString IP = QStringLiteral("127.0.0.1");
    };
    // network: the module behind every gateway (nullptr: "uplc" data go nowhere).
    explicit SimCloudService(SimKROResponder* network = nullptr);

    QString User = QStringLiteral("orva");
    QString Password = QStringLiteral("secret");
    QString Version = QStringLiteral("1.00"); // the account information: the service's version
    QList<Gateway> Gateways;
    // The service's faults: an answer "ERROR 4;Data access denied.;" (a revoked account) or no
    // answer at all, for every request or only for one command ("uplc", ...), every time or for
    // the first Times requests it meets.
    struct Fault {
        enum Kind { None, Denied, Stall } What = None;
        QString Command; // empty: every command
        int Times = -1;  // below 0: every time
    };
    void SetFault(const Fault& f) {
        std::lock_guard lock(FMutex);
        FFault = f;
    }

    SimHttpsServer::Response Answer(const SimHttpsServer::Request& r);

private:
    const Gateway* FindGateway(const QString& id) const;

    SimKROResponder* FNetwork;
    mutable std::recursive_mutex FMutex;
    Fault FFault;
    QList<QByteArray> FRecords; // hexadecimal data of the module's packets, oldest first
    int FRead = 0;              // records "new" has returned
};

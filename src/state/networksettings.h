#pragma once

#include <QString>
#include <QStringList>

// Settings of the network transports that the settings file may hold but the program never writes.
struct TNetworkSettings {
    // The gateways' name-lookup service, asked for a gateway's address by its MAC.
    QString DNSURL = QStringLiteral("https://dns.orva-ide.example/");
    // Serial port names offered besides those the system lists (a kit's pseudo-terminal); ";"
    // separates them in the settings file.
    QStringList ExtraCOMPorts;
};

// The settings of the run.
inline TNetworkSettings NetworkSettings;

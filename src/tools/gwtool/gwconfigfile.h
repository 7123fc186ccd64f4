#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TGWConfig;

// What a ".gwcnfg" file records besides the configuration bytes.
struct TGWFileIdentity {
    int Type = 0;        // gateway type code; its model name names the section
    QString ID;          // the gateway's ID text
    uint8_t Version = 0; // configuration version
};

// Writes the configuration (`image`, ConfigSize bytes) to a gateway configuration file, with the
// login user and password blanked, readable by the owner only and replacing the old file whole.
// Reports the outcome in the Output log and, on failure, in the message box.
bool SaveGWConfigFile(const QString& fileName, const TGWFileIdentity& id, const TGWConfig& model,
                      const QByteArray& image);

// Reads a gateway configuration file made for this gateway type and configuration version into
// `image` (ConfigSize bytes, login user and password zero). A failure is reported and leaves
// `image` unchanged.
bool OpenGWConfigFile(const QString& fileName, int type, uint8_t version, int configSize,
                      const TGWConfig& model, QByteArray& image);

// The check byte of the data block: 0x5F XOR-ed with every byte.
uint8_t GWConfigCheckByte(const QByteArray& bytes);

// Whether a configuration image holds secrets of its own besides the login (keys, PINs, other
// passwords): a save tells the user so.
bool GWImageHoldsSecrets(const TGWConfig& model, const QByteArray& image);

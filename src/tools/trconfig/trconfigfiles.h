#pragma once

#include "common/config.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

struct TFileInPrj;

// The TR configuration files: the XML form, the same XML in a password-protected archive
// (".xmlzip") and the 34-byte ".trcnfg" export. Everything here works on SetupIDE.Config alone, so
// the project tree, the uploads and the network manager use it while no editor window exists.

// Where the configuration being read is going: a module attached in service mode or a network node
// fix the protocol version and the RF band the file must have.
struct TConfigContext {
    bool KSMactive = false;   // a module is attached in service mode
    bool NetworkMode = false; // a network node's configuration is edited or uploaded
};
// The context of this moment: the device thread's service mode and the network manager's flag.
TConfigContext CurrentConfigContext();

// The definition file of definition index 0, 1 or 2 in the definitions folder; empty otherwise.
QString GetDefinitionFileName(int index);

// The configuration document of the definition and values in config: root ConfigGroup with the
// protocol version of the definition, one child per written element in ascending ID.
QByteArray TRConfigXMLDocument(const TConfig& config);

// Writes the current configuration into fileName: plain XML, or when Config.Security a protected
// archive under the project's configuration password. 0 written, 1 failed (reported).
uint8_t SaveTRConfigXML(const QString& fileName);

// "3.00" when the file's major version has a definition, else "unknown" (false). content, when
// given, is the unpacked archive and fileName only names it in messages.
bool GetConfigFileVersion(const QString& fileName, bool showMessages, QString& version,
                          const QByteArray* content = nullptr);

// 0 nothing to say, 1 protection switched on without its password or key, 2 protected with them;
// only plain XML files of protocol version 3 or later are examined.
uint8_t GetSecurityState(const TFileInPrj& file);
// The project tree's image of a configuration file from its security state.
int ConfigFileImage(const TFileInPrj& file);

// Reads a configuration file into SetupIDE.Config: its definition, then its values into the
// elements. content, when given, is the unpacked archive (fileName names it in messages).
// 0 loaded; 1 version, protocol version or RF band do not suit; 2 invalid data or the definition
// did not load; 3 invalid data and the user asked for a new configuration.
uint8_t LoadTRConfigXML(const QString& fileName, bool showMessages, const QByteArray* content = nullptr);

// Reads a protected archive with the password the project remembers for it, or asks for it
// (askPassword fills the password and unpacks, false on Cancel) and remembers file and password for
// the session. False when cancelled; a wrong password leaves content empty, which the reader then
// reports as invalid data.
using TAskConfigPassword =
    std::function<bool(const QByteArray& archive, QByteArray& content, QString& password)>;
bool ReadConfigArchive(const QString& path, QByteArray& content, const TAskConfigPassword& askPassword);

// Writes the ".trcnfg" record of the current images (the record's marks go into DataF too); asks
// before replacing a file. buildImages, when given, brings the editor's values into the images once
// the file is to be written, so that a declined export leaves the editor as it was; without it the
// caller has built them. 0 written or declined, 1 failed (reported).
uint8_t ExportTRConfig(const QString& fileName, const std::function<void()>& buildImages = {});
// Reads and checks a ".trcnfg" record; 0 read (record holds its 34 bytes), 1 failed (reported).
uint8_t ReadTRConfigFile(const QString& fileName, QByteArray& record);

// The warning about passwords in a plain XML file is shown once a session; tests start afresh.
void ResetPlainPasswordWarning();

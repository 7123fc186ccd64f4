#pragma once

#include "common/configimage.h"

struct TXmlElement;

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace cmd {

// The configuration model of the run: the built-in definition last read, the values of a
// configuration file and the bytes built from them.
TConfig& TRConfig();

// Reads a built-in definition ("TR_config_1_00", "TR_config_2_00", "TR_config_3_00") into the
// model: 0 read, 1 the definition could not be read, 2 it breaks the definition format.
uint8_t LoadTRConfigDefinition(TConfig& config, const QString& resourceName);

// Reads the definition that suits the connected module and sets every element to its default,
// adjusted to the module (its type, OS version byte and RF band). A definition that cannot be read
// raises "Resource Error".
void SelectTRConfigResource(TConfig& config, uint8_t moduleType, uint8_t osVersion, uint8_t rfBand);

// Reads an XML TR configuration file: its definition and its values, put into the elements. A file
// that cannot be read raises FILE_READ, one that is no configuration FILE_FORMAT.
void LoadTRConfigXML(TConfig& config, const QString& fileName);
void LoadTRConfigRoot(TConfig& config, const TXmlElement& root);
// The images from the elements (the shared BuildConfigBytes); a hexadecimal secret with other
// characters raises FILE_INVALID_DATA.
void BuildConfigOrRaise(TConfig& config);
// Reads a ".trcnfg" file into DataF and DataE; 1 when its definition version does not suit the
// module's OS version byte, else 0.
int CheckTRCNFGFile(TConfig& config, const QString& fileName, uint8_t osVersion);

} // namespace cmd

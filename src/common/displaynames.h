#pragma once

#include "common/deviceinterface.h"
#include "common/orvaos.h"
#include "common/typemcu.h"
#include "common/typemodule.h"
#include "common/usbdeviceinfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct TModuleInfo;

// Names of MCUs and module types.
QString PICTypeToStr(TPICType pic);
QString GetModuleFamilyName(TPICType pic);
uint8_t PICTypeToCode(TPICType pic);
TPICType CodeToPICType(uint8_t code);
uint8_t MTypeToModuleIndex(uint8_t moduleType);
uint8_t ModuleIndexToMType(uint8_t index);
uint8_t GetModuleSeries(int index);
bool IsModuleInSeries(int index, int series);
QString GetModuleSeriesName(int series);
// `types` is the module-type table of the settings.
QString GetModuleTypeName(const QList<TTypeModule>& types, int index, bool withName, bool isKRM);
QString GetFCCIDText(int index, bool show);
// `originalOS` is the original-OS table of the settings.
QString GetOriginalOSText(const TOriginalOS& originalOS, const TModuleInfo& moduleInfo);

// Devices, interfaces and radio settings.
QString InterfaceToStr(TDeviceInterface deviceInterface);
QString DriverTypeToStr(TDriverType driverType);
QString DeviceTypeToStr(uint8_t deviceType);
uint8_t StrToDeviceType(const QString& name);
QString GetDeviceProductURL(uint8_t deviceType);
// The maker's page on MID change files (the Clone MID wizard's "here" links).
QString GetMIDChangeFilesURL();
int GetDeviceImageIndex(uint8_t deviceType);
QString RFPowerToStr(int level);
QString RFBandToStr(int band, bool withUnit);
QString BaudRateToStr(int index);
QString WifiSecurityToStr(int code);
// The name of entry index of the UDP transport's gateway protocols, else "unknown".
QString GetUDPProtocolName(int index, const QStringList& protocols);

// Versions.
QString ByteVersionToStr(uint8_t version);
QString ByteVersionBuildToStr(uint8_t version, uint16_t build);
QString OSVersionToStr(uint8_t version, TPICType pic);
QString WordVersionToStr(uint16_t version, uint8_t mask);

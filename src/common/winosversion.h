#pragma once

#include <QString>

#include <cstdint>

// The Windows versions the version decision knows, in this order.
enum TWin32OSType {
    osUnknown,
    osWin32s,
    osWin95,
    osWin95OSR2,
    osWin98,
    osWin98SE,
    osWinMe,
    osWinNT3Workstation,
    osWinNT3Server,
    osWinNT4Workstation,
    osWinNT4Server,
    osWin2000Workstation,
    osWin2000Server,
    osWinXP,
    osWinServer2003,
    osWinServer2003R2,
    osWinVista,
    osWinServer2008,
    osWinServer2008R2,
    osWin7,
    osWinServer2012,
    osWin8,
    osWinServer2012R2,
    osWin8Point1,
    osWin10,
    osWinServer2016
};

enum class TWin32NTType { Unknown, NotApplicable, Workstation, Server, AdvancedServer };

// What a Windows system answers to the version queries; the decision below is a pure function
// of it.
struct TWin32VersionFacts {
    bool ExtendedInfo = false; // the extended version query succeeded
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    uint32_t PlatformId = 0;
    uint32_t BuildNumber = 0;
    uint16_t SuiteMask = 0;
    uint8_t ProductType = 0;
    uint16_t NativeArchitecture = 0; // the native system's processor architecture
    bool RegistryReadable = false;   // the product options key opened
    QString RegistryProductType;     // its "ProductType" value
    bool ServerR2 = false;           // the system metric for Server 2003 R2
    bool AtLeast10 = false;          // the system confirms at least 10.0
    bool AtLeast63 = false;          // the system confirms at least 6.3
    bool WorkstationProduct = false; // the system confirms the workstation product type
    bool HasProductInfo = false;     // the product information query succeeded
    uint32_t ProductInfo = 0;
    bool IsWow64 = false;
};

// The version of the system the program runs on, read once at creation and rendered as text.
// Created without arguments it describes the running Linux system: distribution name, its
// version and the processor architecture, the kernel's version numbers, and whether the system
// is 64-bit. Created from Windows version facts it decides the Windows version and edition.
class TWin32OSVersion {
public:
    TWin32OSVersion();
    explicit TWin32OSVersion(const TWin32VersionFacts& facts);
    // A Linux description from its sources (os-release text, kernel version, architecture).
    static TWin32OSVersion FromLinux(const QString& osRelease, const QString& kernelVersion,
                                     const QString& cpuArchitecture);

    uint32_t MajorVersion() const { return FMajorVersion; }
    uint32_t MinorVersion() const { return FMinorVersion; }
    uint32_t BuildNumber() const { return FBuildNumber; }
    uint16_t SuiteMask() const { return FSuiteMask; }
    uint8_t ProductType() const { return FProductType; }
    uint16_t ProcessorArchitecture() const { return FProcessorArchitecture; }
    TWin32OSType OSType() const { return FOSType; }
    bool IsWOW64() const;

    TWin32NTType GetNTType() const;
    QString NameStr() const;
    QString EditionStr() const;
    QString AsString() const;

private:
    bool AtLeast(uint32_t major, uint32_t minor) const;

    TWin32OSType FOSType = osUnknown;
    bool FExtendedInfo = false;
    bool FIsMediaCenter = false;
    bool FIsStarterEdition = false;
    uint32_t FMajorVersion = 0;
    uint32_t FMinorVersion = 0;
    uint32_t FPlatformId = 0;
    uint16_t FSuiteMask = 0;
    uint32_t FBuildNumber = 0;
    uint8_t FProductType = 0;
    uint16_t FProcessorArchitecture = 0;
    TWin32VersionFacts FFacts;
    bool FLinux = false;
    QString FLinuxName;
    QString FLinuxEdition;
    bool FLinux64 = false;
};

// The edition name of a product information code; empty for codes without one.
QString Win32ProductName(uint32_t productType);

/*
 * Decides which operating system is described by a set of facts and renders it as one line of
 * text. Two paths fill the same fields: Windows facts go through the constructor's decision by
 * platform and version, while Linux texts are parsed by FromLinux, which the default constructor
 * feeds from the running system. FLinux records which path was taken, and the text methods test it
 * first to choose between stored Linux strings and the Windows tables. The Windows edition is not
 * stored but worked out on each call from the version fields and the retained facts.
 */
#include "common/winosversion.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

#include "platform/osrelease.h"

namespace {

// Indexed directly by TWin32OSType, so the entries must keep the order of that enum. The first
// two, for osUnknown and osWin32s, both read plain "Windows".
const char* const OSNames[] = {"Windows",
                               "Windows",
                               "Windows 95",
                               "Windows 95 OEM Service Release 2",
                               "Windows 98",
                               "Windows 98 Second Edition",
                               "Windows Me",
                               "Windows NT 3.0 Workstation",
                               "Windows NT 3.0 Server",
                               "Windows NT 4.0 Workstation",
                               "Windows NT 4.0 Server",
                               "Windows 2000 Workstation",
                               "Windows 2000 Server",
                               "Windows XP",
                               "Windows Server 2003",
                               "Windows Server 2003 R2",
                               "Windows Vista",
                               "Windows Server 2008",
                               "Windows Server 2008 R2",
                               "Windows 7",
                               "Windows Server 2012",
                               "Windows 8",
                               "Windows Server 2012 R2",
                               "Windows 8.1",
                               "Windows 10",
                               "Windows Server 2016"};
// Stops the build when a value is added at the end of the enum without a name here. It compares
// lengths only, so two swapped entries would still compile.
static_assert(std::size(OSNames) == osWinServer2016 + 1);

struct TProductName {
    uint32_t Code;
    const char* Name;
};

// Searched by Code and not by position, so gaps are harmless: 73 to 75 and 78, for example, have
// no row and yield an empty name.
const TProductName ProductNames[] = {
    {0, "Undefined"},
    {1, "Ultimate"},
    {2, "Home Basic"},
    {3, "Home Premium"},
    {4, "Enterprise"},
    {5, "Home Basic N"},
    {6, "Business"},
    {7, "Server Standard"},
    {8, "Server Datacenter (full installation)"},
    {9, "Windows Small Business Server"},
    {10, "Server Enterprise (full installation)"},
    {11, "Starter"},
    {12, "Server Datacenter (core installation)"},
    {13, "Server Standard (core installation)"},
    {14, "Server Enterprise (core installation)"},
    {15, "Server Enterprise for Itanium-based Systems"},
    {16, "Business N"},
    {17, "Web Server (full installation)"},
    {18, "HPC Edition"},
    {19, "Windows Storage Server 2008 R2 Essentials"},
    {20, "Storage Server Express"},
    {21, "Storage Server Standard"},
    {22, "Storage Server Workgroup"},
    {23, "Storage Server Enterprise"},
    {24, "Windows Server 2008 for Windows Essential Server Solutions"},
    {25, "Small Business Server Premium"},
    {26, "Home Premium N"},
    {27, "Enterprise N"},
    {28, "Ultimate N"},
    {29, "Web Server (core installation)"},
    {30, "Windows Essential Business Server Management Server"},
    {31, "Windows Essential Business Server Security Server"},
    {32, "Windows Essential Business Server Messaging Server"},
    {33, "Server Foundation"},
    {34, "Windows Home Server 2011"},
    {35, "Windows Server 2008 without Hyper-V for Windows Essential Server Solutions"},
    {36, "Server Standard without Hyper-V"},
    {37, "Server Datacenter without Hyper-V (full installation)"},
    {38, "Server Enterprise without Hyper-V (full installation)"},
    {39, "Server Datacenter without Hyper-V (core installation)"},
    {40, "Server Standard without Hyper-V (core installation)"},
    {41, "Server Enterprise without Hyper-V (core installation)"},
    {42, "Microsoft Hyper-V Server"},
    {43, "Storage Server Express (core installation)"},
    {44, "Storage Server Standard (core installation)"},
    {45, "Storage Server Workgroup (core installation)"},
    {46, "Storage Server Enterprise (core installation)"},
    {47, "Starter N"},
    {48, "Professional"},
    {49, "Professional N"},
    {50, "Windows Small Business Server 2011 Essentials"},
    {51, "Server For SB Solutions"},
    {52, "Standard Server Solutions"},
    {53, "Standard Server Solutions (core installation)\""},
    {54, "Server For SB Solutions EM"},
    {55, "Server For SB Solutions EM"},
    {56, "Solution Embedded Server"},
    {57, "Solution Embedded Server (core installation)"},
    {58, "Professional Embedded"},
    {59, "Windows Essential Server Solution Management"},
    {60, "Windows Essential Server Solution Additional"},
    {61, "Windows Essential Server Solution Management SVC"},
    {62, "Windows Essential Server Solution Additional SVC"},
    {63, "Small Business Server Premium (core installation"},
    {64, "Server Hyper Core V"},
    {65, "Embedded"},
    {66, "Not Supported"},
    {67, "Not Supported"},
    {68, "Not Supported"},
    {69, "Not Supported"},
    {70, "Not Supported"},
    {71, "Not Supported"},
    {72, "Server Enterprise (evaluation installation)"},
    {76, "Windows MultiPoint Server Standard (full installation)"},
    {77, "Windows MultiPoint Server Premium (full installation)"},
    {79, "Server Standard (evaluation installation)"},
    {80, "Server Datacenter (evaluation installation)"},
    {84, "Enterprise N (evaluation installation)"},
    {85, "Unknown PRODUCT_EMBEDDED_AUTOMOTIVE"},
    {86, "Unknown PRODUCT_EMBEDDED_INDUSTRY_A"},
    {87, "Unknown PRODUCT_THINPC"},
    {88, "Unknown PRODUCT_EMBEDDED_A"},
    {89, "Unknown PRODUCT_EMBEDDED_INDUSTRY"},
    {90, "Unknown PRODUCT_EMBEDDED_E"},
    {91, "Unknown PRODUCT_EMBEDDED_INDUSTRY_E"},
    {92, "Unknown PRODUCT_EMBEDDED_INDUSTRY_A_E"},
    {95, "Storage Server Workgroup (evaluation installation)"},
    {96, "Storage Server Standard (evaluation installation)"},
    {97, "Definition not found"},
    {98, "Home N"},
    {99, "Home China"},
    {100, "Home Single Language"},
    {101, "Home"},
    {103, "Professional with Media Center"},
    {123, "IoT Core"},
    {131, "IoT Core Commercial"},
};

// Windows' processor architecture codes for the native architecture names.
uint16_t ArchitectureCode(const QString& arch) {
    // The exact name "arm64" has to be tested before the "arm" prefix below, or 64-bit ARM would
    // get 5 instead of 12. A name that matches nothing, such as "i386", gets 0.
    if (arch == QLatin1String("x86_64"))
        return 9;
    if (arch == QLatin1String("arm64"))
        return 12;
    if (arch == QLatin1String("ia64"))
        return 6;
    if (arch.startsWith(QLatin1String("arm")))
        return 5;
    return 0;
}

} // namespace

QString Win32ProductName(uint32_t productType) {
    for (const TProductName& p : ProductNames)
        if (p.Code == productType)
            return QString::fromLatin1(p.Name);
    return {};
}

// The raw fields are copied before any decision because AtLeast and GetNTType read the members,
// not the facts passed in. A platform other than 0, 1 or 2 leaves the type at osUnknown and the
// build at 0.
TWin32OSVersion::TWin32OSVersion(const TWin32VersionFacts& f) : FFacts(f) {
    FExtendedInfo = f.ExtendedInfo;
    FMajorVersion = f.MajorVersion;
    FMinorVersion = f.MinorVersion;
    FPlatformId = f.PlatformId;
    if (FPlatformId == 0) {
        FOSType = osWin32s;
    } else if (FPlatformId == 1) {
        // On this platform the high word of the build number repeats the version, so only the low
        // word counts. For example 0x040A08AE becomes 0x08AE, which is 2222, and with minor
        // version 10 that selects osWin98SE.
        FBuildNumber = f.BuildNumber & 0xFFFF;
        if (FMinorVersion >= 90)
            FOSType = osWinMe;
        else if (FMinorVersion < 10)
            FOSType = FBuildNumber >= 1000 ? osWin95OSR2 : osWin95;
        else
            FOSType = FBuildNumber >= 2222 ? osWin98SE : osWin98;
    } else if (FPlatformId == 2) {
        FBuildNumber = f.BuildNumber;
        // Without the extended query both fields stay 0, and GetNTType then falls back to the
        // registry value. They have to be set before the GetNTType call below, which reads
        // FProductType.
        if (FExtendedInfo) {
            FSuiteMask = f.SuiteMask;
            FProductType = f.ProductType;
        }
        // Below 5.1 the architecture stays 0, whatever the facts hold.
        if (AtLeast(5, 1))
            FProcessorArchitecture = f.NativeArchitecture;
        const TWin32NTType nt = GetNTType();
        const bool server = nt == TWin32NTType::Server || nt == TWin32NTType::AdvancedServer;
        const bool workstation = FProductType == 1;
        // Shared by systems that report 10 or higher themselves and by those corrected to 10.0
        // below. It relies on the separately confirmed WorkstationProduct, not on FProductType,
        // and a minor version other than 0 is left as osUnknown.
        auto decide10 = [&] {
            if (FMinorVersion != 0)
                FOSType = osUnknown;
            else
                FOSType = f.WorkstationProduct ? osWin10 : osWinServer2016;
        };
        switch (FMajorVersion) {
        case 3:
            FOSType = server ? osWinNT3Server : osWinNT3Workstation;
            break;
        case 4:
            FOSType = server ? osWinNT4Server : osWinNT4Workstation;
            break;
        case 5:
            if (FMinorVersion == 0)
                FOSType = server ? osWin2000Server : osWin2000Workstation;
            else if (FMinorVersion == 1)
                FOSType = osWinXP;
            else
                FOSType = f.ServerR2 ? osWinServer2003R2 : osWinServer2003;
            break;
        case 6:
            if (FMinorVersion == 0) {
                FOSType = workstation ? osWinVista : osWinServer2008;
            } else if (FMinorVersion == 1) {
                FOSType = workstation ? osWin7 : osWinServer2008R2;
            } else if (f.AtLeast10) {
                // Newer Windows versions may report 6.2 to a program whose manifest does not
                // declare support for them, so the confirmed minimum versions override the
                // reported number. The test for 10 comes before the one for 6.3 because a system
                // at 10.0 satisfies both. The build number is kept as reported.
                FMajorVersion = 10;
                FMinorVersion = 0;
                decide10();
            } else if (f.AtLeast63) {
                // For example, a reported 6.2 with AtLeast63 set and product type 1 becomes 6.3
                // and osWin8Point1.
                FMajorVersion = 6;
                FMinorVersion = 3;
                FOSType = workstation ? osWin8Point1 : osWinServer2012R2;
            } else {
                FOSType = workstation ? osWin8 : osWinServer2012;
            }
            break;
        default:
            // Major versions 7 to 9 and those below 3 match no known system and end as osUnknown.
            if (FMajorVersion >= 10)
                decide10();
            else
                FOSType = osUnknown;
        }
    }
}

TWin32OSVersion TWin32OSVersion::FromLinux(const QString& osRelease, const QString& kernelVersion,
                                           const QString& cpuArchitecture) {
    // Empty facts have platform 0, for which the constructor chooses osWin32s, so the type must be
    // reset to osUnknown afterwards.
    TWin32OSVersion v{TWin32VersionFacts{}};
    v.FOSType = osUnknown;
    v.FLinux = true;
    const QHash<QString, QString> release = ParseOsRelease(osRelease);
    v.FLinuxName = release.value(QStringLiteral("NAME"), QStringLiteral("Linux"));
    // VERSION is preferred and VERSION_ID is used only when that key is absent. With "12
    // (bookworm)" and "x86_64" the edition becomes "12 (bookworm) x86_64"; with neither key it is
    // the architecture alone.
    QString version = release.value(QStringLiteral("VERSION"), release.value(QStringLiteral("VERSION_ID")));
    v.FLinuxEdition = version.isEmpty() ? cpuArchitecture : version + QLatin1Char(' ') + cpuArchitecture;
    // Kernel version "6.1.0-18-amd64": major, minor and the patch level as the build.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?")).match(kernelVersion);
    // A text that does not start with two dotted numbers leaves all three at 0. The third number
    // is optional: for "6.1" its capture is empty and toUInt gives a build of 0.
    if (m.hasMatch()) {
        v.FMajorVersion = m.captured(1).toUInt();
        v.FMinorVersion = m.captured(2).toUInt();
        v.FBuildNumber = m.captured(3).toUInt();
    }
    v.FProcessorArchitecture = ArchitectureCode(cpuArchitecture);
    // Judged from the name alone: "x86_64" and "arm64" count as 64-bit, "i386" does not.
    v.FLinux64 = cpuArchitecture.contains(QLatin1String("64"));
    return v;
}

TWin32OSVersion::TWin32OSVersion()
    : TWin32OSVersion(
          FromLinux(ReadOsRelease(), QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture())) {}

bool TWin32OSVersion::AtLeast(uint32_t major, uint32_t minor) const {
    return FMajorVersion > major || (FMajorVersion == major && FMinorVersion >= minor);
}

// On Linux the equivalent state is a process with 4-byte pointers on a 64-bit system; on Windows
// the answer comes straight from the facts.
bool TWin32OSVersion::IsWOW64() const {
    if (FLinux)
        return FLinux64 && sizeof(void*) == 4;
    return FFacts.IsWow64;
}

// The product type of the extended query takes precedence, and the registry is consulted only
// without it. AdvancedServer can therefore come only from the registry path, since product types 2
// and 3 both map to Server.
TWin32NTType TWin32OSVersion::GetNTType() const {
    if (FExtendedInfo) {
        if (FProductType == 1)
            return TWin32NTType::Workstation;
        if (FProductType == 2 || FProductType == 3)
            return TWin32NTType::Server;
        return TWin32NTType::Unknown;
    }
    if (FPlatformId != 2)
        return TWin32NTType::NotApplicable;
    // A key that could not be opened gives Unknown, while NotApplicable above is kept for
    // platforms outside the NT line.
    if (!FFacts.RegistryReadable)
        return TWin32NTType::Unknown;
    // Upper case makes the comparisons below independent of how the value is written.
    const QString value = FFacts.RegistryProductType.toUpper();
    if (value == QLatin1String("WINNT"))
        return TWin32NTType::Workstation;
    if (value == QLatin1String("LANMANNT"))
        return TWin32NTType::Server;
    if (value == QLatin1String("SERVERNT"))
        return TWin32NTType::AdvancedServer;
    return TWin32NTType::Unknown;
}

QString TWin32OSVersion::NameStr() const {
    if (FLinux)
        return FLinuxName;
    return QString::fromLatin1(OSNames[FOSType]);
}

// The branches up to major version 5 derive the edition from the product type and suite bits; from
// 6.0 on it comes from the product information code. Combinations that no branch names return an
// empty text.
QString TWin32OSVersion::EditionStr() const {
    if (FLinux)
        return FLinuxEdition;
    QString s;
    // Windows 95, 98 and Me also have major version 4. GetNTType returns neither a workstation nor
    // a server type for them, so their edition stays empty.
    if (FMajorVersion == 3 || FMajorVersion == 4) {
        switch (GetNTType()) {
        case TWin32NTType::Workstation:
            s = QStringLiteral("Workstation");
            break;
        case TWin32NTType::Server:
            s = QStringLiteral("Server");
            break;
        case TWin32NTType::AdvancedServer:
            s = QStringLiteral("Advanced Server");
            break;
        default:
            break;
        }
    } else if (FMajorVersion == 5 && FMinorVersion == 0) {
        // The order of the suite tests decides when several bits are set: a mask of 0x82 reads
        // "Datacenter Server" because 0x80 is tested before 0x02.
        if (FProductType == 1)
            s = QStringLiteral("Professional");
        else if (FSuiteMask & 0x80)
            s = QStringLiteral("Datacenter Server");
        else if (FSuiteMask & 0x02)
            s = QStringLiteral("Advanced Server");
        else
            s = QStringLiteral("Server");
    } else if (FMajorVersion == 5 && FMinorVersion == 1) {
        s = (FSuiteMask & 0x200) ? QStringLiteral("Home Edition") : QStringLiteral("Professional");
    } else if (FMajorVersion == 5 && FMinorVersion == 2 && FProductType != 1) {
        // These are the codes ArchitectureCode also uses: 6 for ia64 and 9 for x86_64. An Itanium
        // system with neither suite bit keeps an empty edition.
        if (FProcessorArchitecture == 6) {
            if (FSuiteMask & 0x80)
                s = QStringLiteral("Datacenter Edition for Itanium-based Systems");
            else if (FSuiteMask & 0x02)
                s = QStringLiteral("Enterprise Edition for Itanium-based Systems");
        } else if (FProcessorArchitecture == 9) {
            if (FSuiteMask & 0x80)
                s = QStringLiteral("Datacenter x64 Edition");
            else if (FSuiteMask & 0x02)
                s = QStringLiteral("Enterprise x64 Edition");
            else
                s = QStringLiteral("Standard x64 Edition");
        } else {
            // The first matching bit wins here too, so 0x4002 gives "Compute Cluster Edition" and
            // not "Enterprise Edition". "Standard Edition" is the fallback when none of the four
            // is set.
            if (FSuiteMask & 0x4000)
                s = QStringLiteral("Compute Cluster Edition");
            else if (FSuiteMask & 0x80)
                s = QStringLiteral("Datacenter Edition");
            else if (FSuiteMask & 0x02)
                s = QStringLiteral("Enterprise Edition");
            else if (FSuiteMask & 0x400)
                s = QStringLiteral("Web Edition");
            else
                s = QStringLiteral("Standard Edition");
        }
    }
    // None of the branches above handles version 6.0 or later, so the text is still empty here.
    // Code 48 gives "Professional", while a code without a row, such as 73, leaves it empty.
    if (AtLeast(6, 0) && FFacts.HasProductInfo) {
        const QString name = Win32ProductName(FFacts.ProductInfo);
        if (!name.isEmpty())
            s = name;
    }
    return s;
}

QString TWin32OSVersion::AsString() const {
    // A 64-bit Linux system reads "64-bit" whatever the process; the Windows rule names the
    // edition after the process running under WOW64.
    const bool bits64 = FLinux ? FLinux64 : IsWOW64();
    // For kernel "6.1.0-18-amd64" on x86_64, with NAME "Debian GNU/Linux" and VERSION "12
    // (bookworm)", this yields "Debian GNU/Linux 12 (bookworm) x86_64 (Version 6.1, Build 0,
    // 64-bit Edition)".
    return QStringLiteral("%1 %2 (Version %3.%4, Build %5, %6-bit Edition)")
        .arg(NameStr(), EditionStr())
        .arg(FMajorVersion)
        .arg(FMinorVersion)
        .arg(FBuildNumber)
        .arg(bits64 ? 64 : 32);
}

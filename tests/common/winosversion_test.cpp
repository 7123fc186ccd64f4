/*
 * Checks how raw version facts become an OS type, a version number, a name and an edition text,
 * and how Linux release data becomes the same kind of description. The Windows facts are filled in
 * by hand, so a case can describe a system other than the one the tests run on. A helper makes the
 * facts of an NT system, and a case then changes the fields that matter to it. The last test ends
 * by reading the running system, so there it checks the form of the text and not its content.
 */
#include "common/winosversion.h"

#include <gtest/gtest.h>

namespace {

// Facts of an NT system that could give extended version information. Product type 1 is a
// workstation and 3 a server. The build number is the same whatever version is asked for, so a
// test that compares a printed build must set its own, as EditionsAndText does with 19045.
TWin32VersionFacts NT(uint32_t major, uint32_t minor, uint8_t productType = 1) {
    TWin32VersionFacts f;
    f.ExtendedInfo = true;
    // Platform 2 is the NT family. The 95, 98 and Me rows use 1, and the Win32s row leaves the
    // facts untouched.
    f.PlatformId = 2;
    f.MajorVersion = major;
    f.MinorVersion = minor;
    f.BuildNumber = 9200;
    f.ProductType = productType;
    return f;
}

} // namespace

// The expected version is not always the reported one: a row that reports 6.2 with AtLeast10 set
// must come out as 10.0, and a server with AtLeast63 as 6.3.
TEST(Win32OSVersion, DecisionTable) {
    struct TCase {
        const char* Label;
        TWin32VersionFacts Facts;
        TWin32OSType Type;
        uint32_t Major, Minor;
    };
    // The facts are taken by value, so a change stays within its own row and the row can be
    // written as one expression.
    auto with = [](TWin32VersionFacts f, auto change) {
        change(f);
        return f;
    };
    const TCase cases[] = {
        {"win32s", with(TWin32VersionFacts{}, [](auto&) {}), osWin32s, 0, 0},
        {"95",
         with(TWin32VersionFacts{},
              [](auto& f) {
                  f.PlatformId = 1;
                  f.MajorVersion = 4;
                  f.BuildNumber = 950;
              }),
         osWin95, 4, 0},
        {"95 OSR2",
         with(TWin32VersionFacts{},
              [](auto& f) {
                  f.PlatformId = 1;
                  f.MajorVersion = 4;
                  // Windows 9x repeats the version in the upper word of the build number, here
                  // 0x0400 for 4.0. The version equals that of plain 95 above, so the build number
                  // must make the difference.
                  f.BuildNumber = 0x04001111;
              }),
         osWin95OSR2, 4, 0},
        {"98",
         with(TWin32VersionFacts{},
              [](auto& f) {
                  f.PlatformId = 1;
                  f.MajorVersion = 4;
                  f.MinorVersion = 10;
                  f.BuildNumber = 1998;
              }),
         osWin98, 4, 10},
        {"98 SE",
         with(TWin32VersionFacts{},
              [](auto& f) {
                  f.PlatformId = 1;
                  f.MajorVersion = 4;
                  f.MinorVersion = 10;
                  // Type, platform and version are as for 98; build 2222 against 1998 selects the
                  // second edition.
                  f.BuildNumber = 2222;
              }),
         osWin98SE, 4, 10},
        {"Me",
         with(TWin32VersionFacts{},
              [](auto& f) {
                  f.PlatformId = 1;
                  f.MajorVersion = 4;
                  f.MinorVersion = 90;
              }),
         osWinMe, 4, 90},
        {"NT4 server by registry",
         with(NT(4, 0),
              [](auto& f) {
                  // NT() has set product type 1, a workstation. Without extended information that
                  // value must not count, so the server result can come only from the registry
                  // text.
                  f.ExtendedInfo = false;
                  f.RegistryReadable = true;
                  f.RegistryProductType = "lanmannt";
              }),
         osWinNT4Server, 4, 0},
        {"NT3 unreadable registry", with(NT(3, 51), [](auto& f) { f.ExtendedInfo = false; }),
         osWinNT3Workstation, 3, 51},
        {"2000 server", NT(5, 0, 3), osWin2000Server, 5, 0},
        {"XP", NT(5, 1), osWinXP, 5, 1},
        {"2003 R2", with(NT(5, 2, 3), [](auto& f) { f.ServerR2 = true; }), osWinServer2003R2, 5, 2},
        {"Vista", NT(6, 0), osWinVista, 6, 0},
        {"2008 R2", NT(6, 1, 3), osWinServer2008R2, 6, 1},
        {"10 reported as 6.2",
         with(NT(6, 2), [](auto& f) { f.AtLeast10 = f.AtLeast63 = f.WorkstationProduct = true; }), osWin10,
         10, 0},
        {"2012 R2 reported as 6.2", with(NT(6, 2, 3), [](auto& f) { f.AtLeast63 = true; }), osWinServer2012R2,
         6, 3},
        {"8", NT(6, 2), osWin8, 6, 2},
        {"2016", NT(10, 0, 3), osWinServer2016, 10, 0},
        {"10.1", NT(10, 1), osUnknown, 10, 1},
        {"7.0", NT(7, 0), osUnknown, 7, 0},
    };
    // The label goes into the message because a failing row could not be told from the others by
    // its numbers alone.
    for (const TCase& c : cases) {
        const TWin32OSVersion v(c.Facts);
        EXPECT_EQ(v.OSType(), c.Type) << c.Label;
        EXPECT_EQ(v.MajorVersion(), c.Major) << c.Label;
        EXPECT_EQ(v.MinorVersion(), c.Minor) << c.Label;
    }
    // Without AtLeast63 a 6.2 server stays 2012, unlike the table's 2012 R2 row. Versions outside
    // the table still get a name: an 11.0 server that of 2016, a 9.0 workstation the bare family
    // name.
    EXPECT_EQ(TWin32OSVersion(NT(6, 2, 3)).NameStr(), "Windows Server 2012");
    EXPECT_EQ(TWin32OSVersion(NT(11, 0, 3)).NameStr(), "Windows Server 2016");
    EXPECT_EQ(TWin32OSVersion(NT(9, 0)).NameStr(), "Windows");
}

TEST(Win32OSVersion, EditionsAndText) {
    // Windows 2000 does not ask for the native architecture.
    TWin32VersionFacts w2k = NT(5, 0);
    // Set on purpose although it must not be used: the 0 expected next shows that the value was
    // ignored.
    w2k.NativeArchitecture = 9;
    EXPECT_EQ(TWin32OSVersion(w2k).ProcessorArchitecture(), 0);
    EXPECT_EQ(TWin32OSVersion(w2k).EditionStr(), "Professional");

    TWin32VersionFacts x64 = NT(5, 2, 3);
    x64.NativeArchitecture = 9;
    // The edition is put together from two facts: the suite bit gives "Enterprise" and native
    // architecture 9 gives "x64 Edition".
    x64.SuiteMask = 0x02;
    EXPECT_EQ(TWin32OSVersion(x64).EditionStr(), "Enterprise x64 Edition");
    x64.NativeArchitecture = 6;
    x64.SuiteMask = 0;
    EXPECT_EQ(TWin32OSVersion(x64).EditionStr(), "");
    x64.NativeArchitecture = 0;
    // Two suite bits are set but the text names only the compute cluster, so the order in which
    // the bits are tested matters.
    x64.SuiteMask = 0x4000 | 0x80;
    EXPECT_EQ(TWin32OSVersion(x64).EditionStr(), "Compute Cluster Edition");

    TWin32VersionFacts xp = NT(5, 1);
    xp.SuiteMask = 0x200;
    EXPECT_EQ(TWin32OSVersion(xp).EditionStr(), "Home Edition");

    TWin32VersionFacts ten = NT(6, 2);
    // AtLeast63 stays false here, so AtLeast10 alone must be enough to lift the reported 6.2 to
    // 10.0.
    ten.AtLeast10 = ten.WorkstationProduct = true;
    ten.HasProductInfo = true;
    ten.ProductInfo = 48;
    ten.BuildNumber = 19045;
    // A 32-bit process under WOW64 runs on a 64-bit system, so the text must name the system's
    // width and not the process's. Clearing the flag below turns it into "32-bit Edition".
    ten.IsWow64 = true;
    EXPECT_EQ(TWin32OSVersion(ten).AsString(),
              "Windows 10 Professional (Version 10.0, Build 19045, 64-bit Edition)");
    ten.ProductInfo = 102; // a gap in the table
    ten.IsWow64 = false;
    EXPECT_EQ(TWin32OSVersion(ten).AsString(), "Windows 10  (Version 10.0, Build 19045, 32-bit Edition)");

    EXPECT_EQ(Win32ProductName(53), "Standard Server Solutions (core installation)\"");
    EXPECT_EQ(Win32ProductName(63), "Small Business Server Premium (core installation");
    EXPECT_EQ(Win32ProductName(55), "Server For SB Solutions EM");
    EXPECT_EQ(Win32ProductName(70), "Not Supported");
    EXPECT_EQ(Win32ProductName(131), "IoT Core Commercial");
    // One past the last named product: the result is an empty text.
    EXPECT_EQ(Win32ProductName(132), "");
}

TEST(Win32OSVersion, DescribesTheRunningLinuxSystem) {
    // The quotes, the comment line and the similar keys NAME and VERSION are there for the parser:
    // the name must come from PRETTY_NAME, without its quotes.
    const QString release = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                            "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n# comment\nID=debian\n";
    // The kernel release "6.1.0-18-amd64" splits into version 6.1 and build 0; what follows the
    // third number is dropped.
    const TWin32OSVersion v = TWin32OSVersion::FromLinux(release, "6.1.0-18-amd64", "x86_64");
    EXPECT_EQ(v.AsString(), "Debian GNU/Linux 12 (bookworm) x86_64 (Version 6.1, Build 0, 64-bit Edition)");
    // Linux's x86_64 maps to the same number, 9, that the Windows facts use for x64.
    EXPECT_EQ(v.ProcessorArchitecture(), 9);

    // With no release text the name falls back to "Linux", while version, build and width still
    // come from the kernel release and the machine name.
    const TWin32OSVersion bare = TWin32OSVersion::FromLinux("", "5.10.7", "i386");
    EXPECT_EQ(bare.AsString(), "Linux i386 (Version 5.10, Build 7, 32-bit Edition)");

    // The running system gives a complete text.
    const TWin32OSVersion here;
    EXPECT_TRUE(here.AsString().contains("(Version ")) << here.AsString().toStdString();
    EXPECT_FALSE(here.NameStr().isEmpty());
}

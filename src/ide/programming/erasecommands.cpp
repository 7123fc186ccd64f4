// The erases: the module has no erase command of its own, so an area is erased by uploading a blank
// image of it through the ordinary load commands.
#include "common/displaynames.h"
#include "common/texthelpers.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/devicecommands.h"
#include "device/programmingcommands.h"
#include "device/programmingtexts.h"
#include "image/hexdata.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "state/setupide.h"

using namespace progtext;

namespace {

// Without a current project the first row is used. A type beyond the table gives a default row
// instead of a read past its end.
TMcuType ProjectMcuRow() {
    const int type = CurrentProject ? CurrentProject->FModuleType : 0;
    return type < SetupIDE.TypeModule.size() ? SetupIDE.TypeModule[type].Procesor : TMcuType{};
}

// Blank Flash packets for the word addresses start, start + 16, ... below stop.
int FlashPackets(uint32_t start, uint32_t stop) {
    // HexData must be cleared by the caller, because only the header bytes are set here. From
    // 0x3000 to 0x37BF the last address is 0x37B0, which makes 124 packets if the array has room;
    // kHexPacketCount keeps the loop inside it.
    int n = 0;
    for (uint32_t a = start; a < stop && n < kHexPacketCount; a += kFlashWordsPerPacket, ++n) {
        THexPacket& p = HexData.appData[size_t(n)];
        p[0] = kFlashPacketUsed;
        // The word address goes low byte first: 0x3A10 gives 0x10, then 0x3A.
        p[1] = uint8_t(a & 0xFF);
        p[2] = uint8_t(a >> 8);
    }
    HexData.countAppPacket = n;
    return n;
}

// Clears the image itself, unlike FlashPackets. The address is a single byte, so first + 32 * i
// must stay below 256: first 0x00 with count 5 gives 0x00, 0x20, 0x40, 0x60 and 0x80.
int EepromPackets(int first, int count) {
    HexData.Clear();
    for (int i = 0; i < count; ++i) {
        THexPacket& p = HexData.eepromData[size_t(i)];
        p[0] = 32;
        p[1] = uint8_t(first + 32 * i);
    }
    HexData.countEEPacket = count;
    return count;
}

// The wording that differs between areas, one row for each, so EraseArea and EraseAreaExecute can
// share one flow.
struct TAreaTexts {
    const char* Name;         // in the question and the success line
    // Not only shown: VerificationOn compares this string to choose its rule, so a changed
    // spelling here must be changed there too.
    const char* Verification; // "Flash", "Internal EEPROM", "External EEPROM"
    const char* LoadErrorLog;
    const char* LoadErrorBox;
    // The second line of the warning when the module does not match the project's type.
    const char* MismatchEnd;
    bool SpiUploadingAborted; // the SPI refusal logs "Uploading aborted" instead of "Erasing aborted"
};

// Indexed by TEraseArea, so the rows must keep the enum's order: Flash, Extended Flash, internal
// EEPROM, external EEPROM, Application Info.
const TAreaTexts kAreas[] = {
    {"Flash", "Flash", "Erasing Flash error", "Erasing Flash error.", "Can not be erased.", false},
    {"Extended Flash", "Flash", "Erasing Extended Flash error", "Erasing Extended Flash error.",
     "Can not be erased.", false},
    {"Internal EEPROM", "Internal EEPROM", "Erasing EEPROM error", "Erasing internal EEPROM error.",
     "Can not be uploaded.", true},
    {"External EEPROM", "External EEPROM", "Erasing external EEPROM error", "Erasing external EEPROM error.",
     "Can not be uploaded.", false},
    {"Application Info", "Internal EEPROM", "Erasing Application Info error",
     "Erasing Application Info error.", "Can not be uploaded.", true},
};

// Indexed by TEraseArea like kAreas; the name is given to TakeDevice and ReleaseDevice.
const char* const kEraseActions[] = {"ActionEraseFlash", "ActionEraseLicFlash", "ActionEraseEeprom",
                                     "ActionEraseEepromEx", "ActionEraseAppInfo"};

// The two Flash areas share the appData packets and LoadApp, so EraseArea chooses its counter,
// load command and error handling by this test.
bool IsFlash(TProgrammingCommands::TEraseArea a) {
    return a == TProgrammingCommands::eaFlash || a == TProgrammingCommands::eaFlashLic;
}

// Needs a current project, which it does not test for. The project's setting alone is not enough:
// the module must also qualify, and over the RF programmer verification is off.
bool VerificationOn(const char* kind) {
    const TProject& p = *CurrentProject;
    if (p.RFProgrammer.Active)
        return false;
    if (qstrcmp(kind, "Flash") == 0)
        return p.FFLASHVerification && ModuleInfo.MCU == PIC16LF1938 && ModuleInfo.OS_B >= 0x32;
    // Any kind other than "External EEPROM" uses the internal EEPROM setting, which also covers
    // Application Info.
    const bool flag = qstrcmp(kind, "External EEPROM") == 0 ? p.FEEEPROMVerification : p.FEEPROMVerification;
    // The build text is read as hexadecimal: "0727" passes and "0726" does not. Text that is not a
    // hexadecimal number converts to 0 and so counts as too old.
    return flag && ModuleInfo.OS_Build.toUInt(nullptr, 16) >= 0x727;
}

void LogVerification(const char* kind) {
    AddLog(QString::fromLatin1(kind) + (VerificationOn(kind) ? QStringLiteral(" verification enabled")
                                                             : QStringLiteral(" verification disabled")));
}

// Both conditions are needed, for example OS_B 0x37 with MType 8. The result selects the longer
// range and the larger packets in PrepareEraseEepromEx.
bool ExtendedExtEeprom() {
    return ModuleInfo.OS_B > 0x36 && ModuleInfo.MType > 7;
}

} // namespace

// One packet of 32 bytes, starting right behind the range of PrepareEraseEeprom, so the two erases
// do not overlap.
QString PrepareEraseAppInfo() {
    EepromPackets(0xA0, 1);
    return QStringLiteral("[0xA0 - 0xBF]");
}

// Five packets of 32 bytes make 160 bytes, 0x00 to 0x9F, and leave the Application Info range from
// 0xA0 untouched.
QString PrepareEraseEeprom() {
    EepromPackets(0x00, 5);
    return QStringLiteral("[0x00 - 0x9F]");
}

QString PrepareEraseEepromEx(bool extended) {
    HexData.Clear();
    const TMcuType mcu = ProjectMcuRow();
    const uint32_t start = mcu.EEepromStart;
    // The extended range is 0x3800 bytes longer, which is 448 more packets of 32 bytes.
    const uint32_t end = mcu.EEepromStop + (extended ? 0x3800u : 0u);
    // Serves as both packet length and address step, so the packets adjoin without gaps or
    // overlap.
    const uint32_t h = extended ? 32 : 16;
    int n = 0;
    for (uint32_t a = start; a < end && n < kHexPacketCount; a += h, ++n) {
        THexPacket& p = HexData.eeepromData[size_t(n)];
        p[0] = uint8_t(h);
        p[1] = uint8_t(a & 0xFF);
        p[2] = uint8_t(a >> 8);
    }
    HexData.countEEEPacket = n;
    // The logged range has 0x200 taken off both addresses, while the packets keep the full ones: a
    // start of 0x200 is shown as zero.
    return QStringLiteral("[0x") + UpperHex(start - 0x200) + QStringLiteral(" - 0x") + UpperHex(end - 0x200) +
           u']';
}

QString PrepareEraseFlash() {
    HexData.Clear();
    const TMcuType mcu = ProjectMcuRow();
    // The returned count is not needed here: FlashPackets also stores it in HexData, where
    // EraseArea reads it.
    FlashPackets(mcu.FlashStart, mcu.FlashStop);
    return QStringLiteral("[0x") + UpperHex(mcu.FlashStart) + QStringLiteral(" - 0x") +
           UpperHex(mcu.FlashStop) + u']';
}

QString PrepareEraseLicFlash(bool usb) {
    HexData.Clear();
    const TMcuType mcu = ProjectMcuRow();
    const TModuleInfo& m = ModuleInfo;
    // The tests below run in order and a later one overrides an earlier one. OS_B 0x34 with build
    // 0x380 first gets 0x3000 and then 0x3400, so changing their order changes the erased range.
    uint32_t start = mcu.FlashLicStart;
    if (m.MType > 7 && m.OS_B > 0x36 && usb)
        start = mcu.FlashLicStart - 0x100;
    if (m.OS_B < 0x35)
        start = 0x3000;
    if (m.OS_Build.toUInt(nullptr, 16) < 0x393)
        start = 0x3400;
    // From OS_B 0x34 on the end is fixed and the project's table is not used for it.
    const uint32_t stop = m.OS_B >= 0x34 ? 0x37BF : mcu.FlashLicStop;
    FlashPackets(start, stop);
    return QStringLiteral("[0x") + UpperHex(start) + QStringLiteral(" - 0x") + UpperHex(stop) + u']';
}

// Builds the area's blank image, writes it and reports the outcome. inUpload: the erase inside an
// upload, which reports a break of a Flash area not at all and every other failure of an EEPROM area
// with its load error texts.
bool TProgrammingCommands::EraseArea(TEraseArea area, bool inUpload, bool logVerification, bool& stop) {
    const TAreaTexts& t = kAreas[area];
    QString range;
    // Must come first: the Prepare functions fill HexData, and the progress bar and the load
    // commands below depend on that image and its packet counts.
    switch (area) {
    case eaFlash:
        range = PrepareEraseFlash();
        break;
    case eaFlashLic:
        range = PrepareEraseLicFlash(FDevice.DeviceInterface() == iUSB);
        break;
    case eaEeprom:
        range = PrepareEraseEeprom();
        break;
    case eaExtEeprom:
        range = PrepareEraseEepromEx(ExtendedExtEeprom());
        break;
    case eaAppInfo:
        range = PrepareEraseAppInfo();
        break;
    }
    FHost.ProgressText(QString());
    FHost.ProgressBar(area == eaExtEeprom ? HexData.countEEEPacket
                      : IsFlash(area)     ? HexData.countAppPacket
                                          : HexData.countEEPacket);
    if (logVerification)
        LogVerification(t.Verification);
    const TStatusLoad r = area == eaExtEeprom ? FCommands.LoadEEEP()
                          : IsFlash(area)     ? FCommands.LoadApp()
                                              : FCommands.LoadEEP();
    const QString verification = QString::fromLatin1(t.Verification);
    switch (r) {
    case LOAD_OK:
        AddLog(QStringLiteral("Erasing: <B><FONT color=\"#00AA00\">") + QString::fromLatin1(t.Name) +
               QStringLiteral("</FONT></B> ") + range + kOk);
        // The second line appears only when verification was in force for this module, by the same
        // test that LogVerification uses.
        if (VerificationOn(t.Verification))
            AddLog(verification + QStringLiteral(" verification") + kOk);
        return true;
    // A mismatch in an EEPROM area leaves stop false while the link is up, so a caller's loop goes
    // on with the next area. In a Flash area it ends the run.
    case LOAD_CRC_ERROR:
        AddLog(Red(verification + QStringLiteral(" verification error")));
        if (IsFlash(area))
            LoadErrorBox(FDevice.LinkLost(), kB12, 300, kB12Title);
        else
            LoadErrorBox(FDevice.LinkLost(), verification + QStringLiteral(" verification error."));
        // Without the programmer nothing after this erase can be done either.
        stop = IsFlash(area) || FDevice.LinkLost();
        return false;
    case LOAD_BREAK:
        // A break by the user ends the erase and whatever would follow it.
        stop = true;
        if (inUpload && IsFlash(area))
            return false;
        // Flash inside an upload has already returned without a message, so this branch serves the
        // erases outside an upload. An EEPROM area inside an upload falls through to the load
        // error texts.
        if (!inUpload || IsFlash(area)) {
            AddLog(Red(QStringLiteral("Erasing manually aborted")));
            Error(QStringLiteral("Erasing manually aborted."), 300);
            return false;
        }
        [[fallthrough]];
    case LOAD_ERROR:
        AddLog(Red(QString::fromLatin1(t.LoadErrorLog)));
        LoadErrorBox(FDevice.LinkLost(), QString::fromLatin1(t.LoadErrorBox));
        stop = true;
        return false;
    }
    // Any other result counts as a failure without a message, and stop keeps the value the caller
    // gave it.
    return false;
}

// Erases the areas of the project's FEraseBeforMask, which is separate from the EraseMask of the
// erase command. The result follows UploadAbort alone: an EEPROM verification error with the link
// up is reported, yet true can still be returned. An empty mask returns false.
bool TProgrammingCommands::EraseBeforeUpload() {
    const TEraseMask& m = Project().FEraseBeforMask;
    if (!m.Flash && !m.FlashLic && !m.EEPROM && !m.EEEPROM && !m.AppInf) {
        AddLog(kNoMemoryErase);
        AddLog(kErasingAborted);
        return false;
    }
    // A member that an earlier run may have left set; without the reset the loop would not start.
    UploadAbort = false;
    // In the order of TEraseArea, because the loop uses the area number as the index.
    const bool chosen[] = {m.Flash, m.FlashLic, m.EEPROM, m.EEEPROM, m.AppInf};
    for (int a = eaFlash; a <= eaAppInfo && !UploadAbort; ++a) {
        if (!chosen[a])
            continue;
        // Extended Flash shares its verification kind with Flash, and Application Info with the
        // internal EEPROM, so the line is logged once for each kind. With Flash and Extended Flash
        // both chosen only Flash logs it; Extended Flash alone logs it itself.
        const bool logLine = (a != eaFlashLic || !m.Flash) && (a != eaAppInfo || !m.EEPROM);
        bool stop = false;
        if (!EraseArea(TEraseArea(a), true, logLine, stop) && stop)
            UploadAbort = true;
    }
    return !UploadAbort;
}

// Erases all areas of EraseMask in one run: ask, enter programming mode, check the module, then go
// through the areas until one sets stop.
void TProgrammingCommands::ActionEraseExecute() {
    if (Manual())
        return;
    TProject& p = Project();
    const QString action = QStringLiteral("ActionErase");
    TakeDevice(action, true);
    try {
        StartSteps(QStringLiteral("Erasing started ...."));
        const TEraseMask& m = p.EraseMask;
        // Checked before the question, so the user is not asked to confirm an erase of nothing.
        if (!m.Flash && !m.FlashLic && !m.EEPROM && !m.EEEPROM && !m.AppInf) {
            AddLog(kNoMemoryErase);
            AddLog(kErasingAborted);
            SwitchAutoUploadOff();
        } else if (Ask(6, mtWarning, QStringLiteral("Are you sure to erase TR module memory?"), 460) ==
                   mrBoxFirst) {
            OutputLogs().SkipModuleLine = true;
            if (EnterProgModeOrReport(true, false)) {
                if (!FHost.CheckFastSPIMode())
                    throw EProgMarker("SPI Mode Incompatible");
                if (!FHost.ShowModuleInfo(true))
                    throw EProgMarker("Device info error");
                AddLog(ProgModeActivatedLine());
                FHost.SetStatusImage(3);
                // Reset before CheckEraseTarget, which reports a refusal only through this flag.
                // The loop tests it before its first area, so after a refusal nothing is erased.
                UploadAbort = false;
                CheckEraseTarget(QStringLiteral("Can not be erased."), true);
                const bool chosen[] = {m.Flash, m.FlashLic, m.EEPROM, m.EEEPROM, m.AppInf};
                for (int a = eaFlash; a <= eaAppInfo && !UploadAbort; ++a) {
                    if (!chosen[a])
                        continue;
                    const bool logLine = (a != eaFlashLic || !m.Flash) && (a != eaAppInfo || !m.EEPROM);
                    bool stop = false;
                    if (!EraseArea(TEraseArea(a), false, logLine, stop) && stop)
                        UploadAbort = true;
                }
                if (!UploadAbort)
                    UploadSound();
                // Reached after a refused target and after a failed area as well, so programming
                // mode is left in those cases too.
                FCommands.EndProgMode();
            }
        }
    } catch (const EProgMarker& e) {
        // These markers are thrown after programming mode was entered and jump over the
        // EndProgMode call above, so each branch makes it itself.
        if (e.Is("Device info error")) {
            AddLog(kInfoReadError);
            LoadErrorBox(FDevice.LinkLost(), QStringLiteral("TR module information read error."), 320);
            AddLog(kErasingAborted);
            FCommands.EndProgMode();
        } else if (e.Is("SPI Mode Incompatible")) {
            AddLog(kErasingAborted);
            FCommands.EndProgMode();
        }
    }
    // A declined question, a failed entry and a caught marker all end here, so the device is given
    // back under the name it was taken with.
    ReleaseDevice(action);
}

// A module on the programmer must match the project; over the RF programmer the user decides, and
// the programmer gets its parameters. Sets UploadAbort when the erase must not go on.
void TProgrammingCommands::CheckEraseTarget(const QString& mismatchEnd, bool wholeErase) {
    // On the programmer a mismatch ends the erase without a choice. The method returns normally,
    // so callers must test UploadAbort afterwards.
    if (!RFActive()) {
        if (!ModuleMcuMatches()) {
            Warning(QStringLiteral("TR Module does not match the type selected in the project.\r") +
                        mismatchEnd,
                    480);
            AddLog(kErasingAborted);
            UploadAbort = true;
        }
    } else if (Ask(3, mtConfirmation,
                   QStringLiteral("The Project is set to work with MCU ") + PICTypeToStr(HexData.hexPicType) +
                       QStringLiteral(".\rIDE can not check whether all target TRs match.\rErase anyway?"),
                   420) == mrBoxSecond) {
        AddLog(kErasingAborted);
        // Only the second button sets the flag; the remaining branches let the erase go on.
        UploadAbort = true;
    } else if (Project().RFProgrammer.Version != 0) {
        // With a programmer version other than 0 the RF mode is set and its parameters are logged;
        // wholeErase only shapes that log line.
        FCommands.SetRFProgMode();
        AddLog(RFParametersLine(wholeErase));
    } else {
        FDevice.SetBreakOn(false);
    }
}

// Erases one area with its own question and texts from kAreas. The steps up to the module check
// match ActionEraseExecute, so a change to one usually concerns the other.
void TProgrammingCommands::EraseAreaExecute(TEraseArea area) {
    if (Manual())
        return;
    const TAreaTexts& t = kAreas[area];
    const QString action = QString::fromLatin1(kEraseActions[area]);
    TakeDevice(action, true);
    try {
        StartSteps(QStringLiteral("Erasing started ...."));
        if (Ask(6, mtWarning,
                QStringLiteral("Are you sure to erase TR module memory: ") + QString::fromLatin1(t.Name) +
                    u'?',
                460) == mrBoxFirst) {
            OutputLogs().SkipModuleLine = true;
            if (EnterProgModeOrReport(true, false)) {
                if (!FHost.CheckFastSPIMode())
                    throw EProgMarker("SPI Mode Incompatible");
                if (!FHost.ShowModuleInfo(true))
                    throw EProgMarker("Device info error");
                AddLog(ProgModeActivatedLine());
                FHost.SetStatusImage(3);
                // Compares the connected module's OS, so it stands after the module info check:
                // 0x35 is refused and 0x36 is accepted.
                if (area == eaExtEeprom && ModuleInfo.OS_B < 0x36)
                    throw EProgMarker("Function not supported");
                // Extended Flash gets its verification line from EraseArea, through the
                // logVerification argument below. The other areas log it here, before the target
                // check, so it appears once either way.
                if (area != eaFlashLic)
                    LogVerification(t.Verification);
                UploadAbort = false;
                CheckEraseTarget(QString::fromLatin1(t.MismatchEnd), false);
                if (!UploadAbort) {
                    bool stop = false;
                    // With a single area there is no next one to hold back, so stop is not looked
                    // at; the sound plays only after a successful erase.
                    if (EraseArea(area, false, area == eaFlashLic, stop))
                        UploadSound();
                }
                FCommands.EndProgMode();
            }
        }
    } catch (const EProgMarker& e) {
        // As in ActionEraseExecute, a marker skips the EndProgMode call above, so each of these
        // branches ends programming mode itself.
        if (e.Is("Device info error")) {
            AddLog(kInfoReadError);
            LoadErrorBox(FDevice.LinkLost(), QStringLiteral("TR module information read error."), 320);
            AddLog(kErasingAborted);
            FCommands.EndProgMode();
        } else if (e.Is("SPI Mode Incompatible")) {
            AddLog(t.SpiUploadingAborted ? kUploadingAborted : kErasingAborted);
            FCommands.EndProgMode();
        } else if (e.Is("Function not supported")) {
            Warning(QStringLiteral("OS ") + ModuleInfo.OS +
                        QStringLiteral(" does not support erasing of external EEPROM."),
                    320);
            AddLog(kErasingAborted);
            FCommands.EndProgMode();
        }
    }
    ReleaseDevice(action);
}

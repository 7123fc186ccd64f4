/*
 * Decides whether the connected module can act as coordinator and records what it learns in the
 * project, MeshKRO and the network host. One check runs three steps that share the object's
 * fields: enumeration yields the version and capability bytes, the version step brings the project
 * into line with them, and the OS step shapes its request by the project's version index, so their
 * order is fixed. A refusal travels as an ENetworkError whose text is a key; the run catches it
 * and shows the matching message, or nothing when the key has none.
 */
#include "network/coordinatorcheck.h"

#include "common/displaynames.h"
#include "common/messagesink.h"
#include "common/moduleinfo.h"
#include "logs/outputlogs.h"
#include "network/krorequest.h"
#include "network/kroversion.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/peripheraltexts.h"
#include "state/project.h"
#include "state/setupide.h"

#include <cstring>

namespace {

constexpr const char* CustomError = "KRO Custom error";
constexpr const char* NoCoordinator = "KRO no coordinator";
constexpr const char* NoOS = "KRO no OS";
constexpr const char* NoEEEPROM = "KRO no EEEPROM";
constexpr const char* NoFRC = "KRO no FRC";
constexpr const char* ErrorOS = "ERROR OS";
constexpr const char* ErrorKROOS = "ERROR KRO OS";
constexpr const char* VersionError = "Version error";
constexpr const char* VersionErrorII = "ERROR version II";
constexpr const char* SPIIncompatible = "SPI Mode Incompatible";

const QString Unusable = QStringLiteral("\rThus, ORVNET Network Manager can not be used.");

TPICType PICOf(uint8_t mcuByte) {
    const int row = mcuByte & 0x0F;
    return row < SetupIDE.TypeMCU.size() ? SetupIDE.TypeMCU[row].PIC : MCUUNKNOWN;
}

// Texts of the refusals that have their own message.
QString RefusalText(const QString& failure, const QString& versionText, uint8_t os, uint8_t mcuByte,
                    uint8_t minimumOS, int& width) {
    width = 380;
    if (failure == QLatin1String(NoCoordinator))
        return QStringLiteral("Connected TR module is not an ORVNET Coordinator.") + Unusable;
    if (failure == QLatin1String(NoOS))
        return QStringLiteral("Connected TR module does not support the peripheral: OS.") + Unusable;
    if (failure == QLatin1String(NoEEEPROM))
        return QStringLiteral("Connected TR module does not support the peripheral: External EEPROM.") +
               Unusable;
    if (failure == QLatin1String(NoFRC))
        return QStringLiteral("Connected TR module does not support the peripheral: FRC.") + Unusable;
    if (failure == QLatin1String(ErrorOS))
        return QStringLiteral("Connected TR module does not support the KRO.") + Unusable;
    // The version switch has already run when this key is thrown, so KROVersionID names the
    // detected version, not the one the project had before.
    if (failure == QLatin1String(ErrorKROOS)) {
        const QList<TVersion> versions = KROVersions();
        const int id = CurrentProject ? CurrentProject->Terminal.KROVersionID : 0;
        const QString verS = id < versions.size() ? versions[id].VerS : QString();
        return QStringLiteral("ORVA OS version incompatibility with detected KRO version ") + verS +
               QStringLiteral(":\rDetected OS version: ") + OSVersionToStr(os, PICOf(mcuByte)) +
               QStringLiteral("\tRequired OS version: ") + OSVersionToStr(minimumOS, PIC16LF1938);
    }
    width = 350;
    if (failure == QLatin1String(VersionError))
        return QStringLiteral("Not supported KRO version.\rUpgrade ORVA IDE, please.");
    if (failure == QLatin1String(VersionErrorII))
        return QStringLiteral("Not supported KRO version (") + versionText +
               QStringLiteral(").\rUpgrade ORVA IDE, please.");
    // An empty result tells Run to show no message of its own, as for CustomError,
    // NetFail::KROError and SPIIncompatible.
    return QString();
}

class TCoordinatorCheck {
public:
    bool Run();

private:
    void Enumerate();
    void SwitchVersion();
    void ReadOS();
    void FillModuleInfo(const QByteArray& o);

    TNetworkHost& Host = NetworkHost();
    uint16_t A = 0;
    QByteArray D;
    uint16_t V = 0;
    QString T;
    // Stored before the OS tests throw, so that RefusalText can quote them; they are still 0 when
    // the check fails earlier.
    uint8_t OS = 0, McuByte = 0, MinimumOS = 0;
};

// Tries the request with header offset 2 and errors hidden, then falls back to offset 0 with
// errors shown. Whichever form answers fills D, from which the version and the required
// peripherals are tested.
void TCoordinatorCheck::Enumerate() {
    MeshKRO.HeaderOffset = 2;
    MeshKRO.ShowErrors = false;
    SetKRORequest(A, 0xFF, 0x3F);
    SendKRORequest();
    if (MeshKRO.State == ERRKRO_MISSING_CUSTOM_KRO_HANDLER) {
        const int answer =
            InfoShow(0, mtWarning,
                     QStringLiteral("ORVNET Network Manager cannot be used because Custom KRO Handler "
                                    "is not uploaded although it is enabled.\rWould you like to "
                                    "disable the handler and then restart the Coordinator?"),
                     cbYesNo, 380, 0);
        // The two requests carry out what the question offers, in its order. The check ends with
        // CustomError whatever the answer, so the module has to be checked again afterwards.
        if (answer == 1) { // Yes
            MeshKRO.ShowErrors = false;
            MeshKRO.HeaderOffset = 2;
            SetKRORequest(A, 2, 9, QByteArray::fromHex("050001"));
            SendKRORequest();
            SetKRORequest(A, 2, 8);
            SendKRORequest();
        }
        throw ENetworkError(CustomError);
    }
    // A reply of length 6 counts as a failed first try even when its state is ERRNO. In the
    // fallback RFMode is set to 1 up front, while the other branch takes it from byte 11 of the
    // reply.
    if (MeshKRO.State != ERRNO || MeshKRO.Length == 6) {
        MeshKRO.HeaderOffset = 0;
        SetKRORequest(A, 0xFF, 0x3F);
        MeshKRO.ShowErrors = true;
        MeshKRO.RFMode = 1;
        if (!SendKRORequest())
            throw ENetworkError(NetFail::KROError);
        if (MeshKRO.State != ERRNO)
            throw ENetworkError(VersionError);
        RequireKROData(12);
        D = KROResponseData();
    } else {
        RequireKROData(12);
        D = KROResponseData();
        MeshKRO.RFMode = uint8_t(D[11]);
    }
    // Low byte first: D[0] = 0x20 and D[1] = 0x02 give V = 0x0220 and T = "2.20". T drops bit 7 of
    // the low byte, so 0xA0 also reads "2.20" although V differs.
    V = uint16_t(uint8_t(D[0]) | uint8_t(D[1]) << 8);
    T = QString::asprintf("%X.%.2X", uint8_t(D[1]), uint8_t(D[0]) & 0x7F);
    const uint8_t peripherals = uint8_t(D[3]);
    if (!(peripherals & 0x01))
        throw ENetworkError(NoCoordinator);
    if (!(peripherals & 0x04))
        throw ENetworkError(NoOS);
    if (!(peripherals & 0x10))
        throw ENetworkError(NoEEEPROM);
    if (MeshKRO.RequireFRC && !(uint8_t(D[4]) & 0x20))
        throw ENetworkError(NoFRC);
}

void TCoordinatorCheck::SwitchVersion() {
    TProject& project = *CurrentProject;
    // The comparison includes bit 7, so a demo and a normal build of the same number count as
    // different. An unknown version throws before anything in the project changes. KROVersion is
    // assigned last because the log line still needs the old value.
    if (V != project.Terminal.KROVersion) {
        const int n = FindKROVersionIndex(V);
        if (n < 0)
            throw ENetworkError(VersionErrorII);
        AddLog(QStringLiteral("ORVNET Network Manager: KRO protocol changed from ") +
               KROVersionToStr(project.Terminal.KROVersion) + QStringLiteral(" to ") + KROVersionToStr(V));
        project.Terminal.KROVersionID = uint8_t(n);
        Host.KROVersionSwitched(n);
        LoadKRODefinition(SetupIDE.KRO, SetupIDE.PathConfiguration, n);
        project.Terminal.KROVersion = V;
    }
    if (!project.FKRO) {
        project.FKRO = true;
        Host.CheckKROTreeItem();
        project.Modifi();
    }
    const uint16_t pv = project.Terminal.KROVersion;
    Host.SetKROTreeItemText(QStringLiteral("<html>KRO version: ") + WordVersionToStr(pv, 0x7F) +
                            ((pv & 0x80) ? QStringLiteral(" Demo") : QString()));
    // Masking out the demo bit keeps it from inflating the number: 0x0290 becomes 0x0210 and stays
    // below the limit, while 0x02A0 becomes 0x0220 and passes.
    Host.EnableCoordinatorAddress((pv & 0xFF7F) >= 0x220);
}

void TCoordinatorCheck::ReadOS() {
    TMeshMapItem& c = MeshKRO.Coordinator;
    c.KROVersion = V;
    c.UserPeripherals = uint8_t(D[2]);
    c.HWPID = uint16_t(uint8_t(D[7]) | uint8_t(D[8]) << 8);
    c.HWPIDVersion = uint16_t(uint8_t(D[9]) | uint8_t(D[10]) << 8);
    c.EnumFlags = uint8_t(D[11]);

    // Version index 0 uses the four-byte request without a HWPID; later ones append 0xFFFF, which
    // makes six bytes. The index also sets the minimum OS: 0x34 passes the first test below in
    // both cases, but is refused with ErrorKROOS when the index is above 0.
    const bool withHwpid = CurrentProject->Terminal.KROVersionID > 0;
    SetKRORequest(A, 2, 0);
    if (withHwpid) {
        MeshKRO.Packet[4] = MeshKRO.Packet[5] = 0xFF;
        MeshKRO.Length = 6;
    } else {
        MeshKRO.Length = 4;
    }
    MinimumOS = withHwpid ? 0x35 : 0x33;
    // Only the enumeration's first try, which finds the header's form, fails unseen.
    MeshKRO.ShowErrors = true;
    if (!SendKRORequest())
        throw ENetworkError(NetFail::KROError);
    // The reads below go up to o[10], hence eleven bytes.
    RequireKROData(11);
    const QByteArray o = KROResponseData();
    OS = uint8_t(o[4]);
    McuByte = uint8_t(o[5]);
    if (OS < 0x34)
        throw ENetworkError(ErrorOS);
    if (OS < MinimumOS)
        throw ENetworkError(ErrorKROOS);

    c.Value = KROResponseValue();
    // Low byte first: 78 56 34 12 gives 0x12345678. Each byte is widened to unsigned before its
    // shift, so a top byte of 0x80 or more does not shift into a sign bit.
    c.MID = int32_t(uint32_t(uint8_t(o[0])) | uint32_t(uint8_t(o[1])) << 8 | uint32_t(uint8_t(o[2])) << 16 |
                    uint32_t(uint8_t(o[3])) << 24);
    c.OSVersion = OS;
    c.ModuleIndex = MTypeToModuleIndex(McuByte);
    c.PIC = PICOf(McuByte);
    c.OSBuild = uint16_t(uint8_t(o[6]) | uint8_t(o[7]) << 8);
    c.RSSI = uint8_t(o[8]);
    c.SupplyVoltage = uint8_t(o[9]);
    c.OSFlags = uint8_t(o[10]);
    c.RemoteBonds.clear();
    MeshKRO.CoordinatorRM4x = c.ModuleIndex > 7;
    if (!Host.CheckFastSPIModeKRO())
        throw ENetworkError(SPIIncompatible);
    MeshKRO.CoordinatorMID = QString::asprintf("%.8X", uint32_t(c.MID));
    Host.ShowCoordinatorMID(MeshKRO.CoordinatorMID);
    FillModuleInfo(o);
}

void TCoordinatorCheck::FillModuleInfo(const QByteArray& o) {
    const TMeshMapItem& c = MeshKRO.Coordinator;
    TModuleInfo info;
    info.ID = MeshKRO.CoordinatorMID;
    // o[3] is the top byte of the MID, so its highest bit alone sets KRM even for an OS version of
    // 0x40 or less.
    info.KRM = c.OSVersion > 0x40 || (uint8_t(o[3]) & 0x80);
    info.FCC = McuByte & 0x08;
    info.OS_B = c.OSVersion;
    info.OS = ByteVersionToStr(c.OSVersion) + (c.PIC == PIC16LF1938 ? QStringLiteral("D") : QString());
    info.OS_Build = QString::asprintf("%.4X", c.OSBuild);
    // Builds below 0x870 count as official without a lookup; later ones must be listed in
    // OriginalOS in the same form, four upper-case hex digits such as "0870".
    info.OS_Official = c.OSBuild < 0x870 || SetupIDE.OriginalOS.contains(info.OS_Build);
    info.MCU = TPICType(c.PIC);
    info.MType = c.ModuleIndex;
    info.IL = false;
    Host.SetConnectedModule(info);
}

bool TCoordinatorCheck::Run() {
    MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 2;
    // The MID is blanked first and set again only after the last test in ReadOS, so a refused
    // module leaves no earlier MID on display.
    Host.ShowCoordinatorMID(QString());
    MeshKRO.CoordinatorMID.clear();
    bool ok = false;
    const int a = Host.CoordinatorAddressText().trimmed().toInt(&ok);
    // Only decimal text from 0 to 65535 is accepted; empty text or "0x10" ends the check without a
    // message. The null test here is what lets the later steps dereference CurrentProject.
    if (!ok || a < 0 || a > 0xFFFF || !CurrentProject)
        return false;
    A = uint16_t(a);
    MeshKRO.Abort.store(false);
    Host.ClearTransportBreaks();
    // Marks the check as running; both exits below have to clear it, and the failing one does so
    // before its message box opens.
    MeshKRO.CoordinatorCheck = true;
    try {
        Enumerate();
        SwitchVersion();
        ReadOS();
    } catch (const ENetworkError& e) {
        MeshKRO.CoordinatorCheck = false;
        Host.ShowModuleInfo(false);
        int width = 380;
        const QString text = RefusalText(e.Text(), T, OS, McuByte, MinimumOS, width);
        if (!text.isEmpty())
            InfoShow(0, mtWarning, text, cbOK, width, 0);
        return false;
    }
    Host.ShowModuleInfo(true);
    MeshKRO.CoordinatorCheck = false;
    return true;
}

} // namespace

// A fresh object for each call means no version, OS or reply bytes carry over from an earlier
// check.
bool CheckCoordinator() {
    return TCoordinatorCheck().Run();
}

/*
 * Builds requests in MeshKRO.Packet, sends them through the network device or, in service mode,
 * through the host, and turns the outcome into MeshKRO.State, message boxes and exceptions. For a
 * normal request the order is SetKRORequest, SendKRORequest, RequireKROData, then KROResponseData,
 * all on the same buffer, so each request destroys the previous answer. HeaderOffset shifts every
 * position behind the first four bytes. The service-mode functions use the buffer without an
 * address, and their answers start at byte 0.
 */
#include "network/krorequest.h"

#include "common/messagesink.h"
#include "common/protocolconstants.h"
#include "network/meshkro.h"
#include "network/networkdevice.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "state/project.h"
#include "state/setupide.h"

#include <cstring>

namespace {

uint16_t ProjectKROVersion() {
    return CurrentProject ? CurrentProject->Terminal.KROVersion : 0;
}

void ErrorBox(const QString& text, const QString& title = QString()) {
    InfoShow(0, mtError, text, cbClose, 380, 2, title);
}

void WarningBox(const QString& text) {
    InfoShow(0, mtWarning, text, cbOK, 380, 0);
}

// The user's message of a thread failure; CoordinatorCheck words it for the check.
void ReportThreadFailure(const char* text) {
    // Silent after an abort or with ShowErrors off; the caller then learns of the failure only
    // from the result and from State.
    if (MeshKRO.Abort.load() || !MeshKRO.ShowErrors)
        return;
    // A programmer unplugged in the middle of an operation leaves the module unanswered too; the
    // user is told what actually went away.
    if (NetworkDevice().DeviceLost()) {
        ErrorBox(DeviceLostText());
        return;
    }
    const bool check = MeshKRO.CoordinatorCheck;
    const QString noKRO = QStringLiteral("Connected TR module does not support the KRO protocol.\rThus, "
                                         "ORVNET Network Manager can not be used.");
    const QString noSPI = QStringLiteral("Connected TR module is not in communication mode.");
    const QString unusable = QStringLiteral("\rThus, ORVNET Network Manager can not be used.");
    if (std::strcmp(text, "KRO error") == 0) {
        check ? WarningBox(noKRO) : ErrorBox(QStringLiteral("KRO protocol error"));
    } else if (std::strcmp(text, "KRO error no response") == 0) {
        check ? WarningBox(noKRO) : ErrorBox(QStringLiteral("KRO error: no response"));
    } else if (std::strcmp(text, "KRO error not SPI") == 0) {
        WarningBox(check ? noSPI + unusable : noSPI);
    } else if (std::strcmp(text, "KRO error SPI") == 0) {
        WarningBox(check ? noSPI + unusable : QStringLiteral("SPI communication error."));
    }
}

// Position of the first data byte, behind the response code at HeaderOffset + 4 and the value at
// HeaderOffset + 5. With HeaderOffset 2 the data starts at byte 8.
int DataStart() {
    return MeshKRO.HeaderOffset + 6;
}

} // namespace

TTerminalError KROResponseState(uint8_t code, uint16_t kroVersion) {
    return ProtocolError(code, kroVersion);
}

// Fills the packet with the address low byte first, then peripheral and command. The profile id is
// written only in the form with HeaderOffset 2; otherwise hwpid is ignored and callers that need
// it append it themselves. Two data bytes with HeaderOffset 2 give a Length of 8.
void SetKRORequest(uint16_t nadr, uint8_t pnum, uint8_t pcmd, const QByteArray& data, uint16_t hwpid) {
    uint8_t* p = MeshKRO.Packet;
    p[0] = uint8_t(nadr);
    p[1] = uint8_t(nadr >> 8);
    p[2] = pnum;
    p[3] = pcmd;
    const int s = MeshKRO.HeaderOffset;
    if (s == 2) {
        p[4] = uint8_t(hwpid);
        p[5] = uint8_t(hwpid >> 8);
    }
    // Data that does not fit behind the header is cut off without notice.
    const int n = std::min<int>(int(data.size()), int(sizeof MeshKRO.Packet) - 4 - s);
    std::memcpy(p + 4 + s, data.constData(), size_t(n));
    MeshKRO.Length = uint8_t(4 + s + n);
}

// False means that no usable answer came or, while ShowErrors is on, that the answer carried an
// error code and the user was told. With ShowErrors off, a short answer or an error code still
// returns true, so such callers must test MeshKRO.State as well.
bool SendKRORequest() {
    const char* failure = nullptr;
    TStatusKRO result = NetworkDevice().RunKROCommand();
    // A request that went unanswered because the programmer went away (also when the device was
    // closed before the request could go out) has lost the coordinator, not a node.
    if (result != KRO_OK && result != KRO_BREAK && NetworkDevice().DeviceLost())
        result = KRO_NOSPI;
    // Device failures set State here, while an answer that arrived gets its State from the
    // response code further down.
    switch (result) {
    case KRO_NO:
        MeshKRO.State = ERRKRO_NORESPONSE;
        failure = "KRO error no response";
        break;
    case KRO_NOSPI:
        MeshKRO.State = ERRSPI_NO;
        failure = "KRO error not SPI";
        break;
    case KRO_ERR:
        MeshKRO.State = ERRKRO;
        failure = "KRO error";
        break;
    case KRO_ERRSPI:
        MeshKRO.State = ERRSPI;
        failure = "KRO error SPI";
        break;
    case KRO_OK:
    case KRO_BREAK:
        break;
    }
    if (failure) {
        ReportThreadFailure(failure);
        return false;
    }
    const int codeAt = MeshKRO.HeaderOffset + 4;
    if (MeshKRO.Length <= codeAt) {
        // A response too short to carry its code.
        MeshKRO.State = ERRKRO;
        if (!MeshKRO.ShowErrors)
            return true;
        if (!MeshKRO.Abort.load())
            ErrorBox(QStringLiteral("Incorrect KRO data."));
        return false;
    }
    MeshKRO.State = KROResponseState(MeshKRO.Packet[codeAt], ProjectKROVersion());
    if (MeshKRO.State == ERRNO || !MeshKRO.ShowErrors)
        return true;
    // While a restore is running, this one code is explained as a differing access password
    // instead of by its general text.
    if (MeshKRO.Restoring && MeshKRO.State == ERRKRO_PDATA)
        ErrorBox(
            QStringLiteral("Restore process failed.\rPlease ensure that the restored TR module contains the "
                           "same\rAccess Password like the backed up TR module."),
            QStringLiteral("Restore Error"));
    else
        ErrorBox(QStringLiteral("KRO error: ") + TerminalErrorToStr(MeshKRO.State));
    return false;
}

// Returns a copy that survives the next request; it is empty when the answer ends before its data.
QByteArray KROResponseData() {
    const int from = DataStart();
    if (MeshKRO.Length <= from)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(MeshKRO.Packet + from), MeshKRO.Length - from);
}

// 0 stands both for a real zero and for an answer too short to hold the value.
uint8_t KROResponseValue() {
    const int at = MeshKRO.HeaderOffset + 5;
    return MeshKRO.Length > at ? MeshKRO.Packet[at] : 0;
}

// Must precede indexed access to KROResponseData, which may be shorter than expected. An abort
// suppresses the message but not the exception.
void RequireKROData(int n) {
    if (MeshKRO.Length >= DataStart() + n)
        return;
    if (!MeshKRO.Abort.load())
        ErrorBox(QStringLiteral("Incorrect KRO data."));
    throw ENetworkError(NetFail::KROError);
}

// Only bits 4 to 6 count, so 0x25 gives 640. From 0x10 on each step doubles the time, but step 0
// is 40 and does not follow that series.
int FRCResponseTime(uint8_t code) {
    switch (code & 0x70) {
    case 0x10:
        return 320;
    case 0x20:
        return 640;
    case 0x30:
        return 1280;
    case 0x40:
        return 2560;
    case 0x50:
        return 5120;
    case 0x60:
        return 10240;
    case 0x70:
        return 20480;
    default:
        return 40;
    }
}

// ---- service mode

namespace {

// Sends the head bytes followed by the data, cut to the packet size. ShowStatus and ShowErrors are
// switched on and stay on after the call.
bool SendKSM(std::initializer_list<uint8_t> head, const QByteArray& data = QByteArray()) {
    int n = 0;
    for (uint8_t b : head)
        MeshKRO.Packet[n++] = b;
    const int k = std::min<int>(int(data.size()), int(sizeof MeshKRO.Packet) - n);
    std::memcpy(MeshKRO.Packet + n, data.constData(), size_t(k));
    MeshKRO.Length = uint8_t(n + k);
    MeshKRO.ShowStatus = true;
    MeshKRO.ShowErrors = true;
    return NetworkHost().SendKSMRequest();
}

// The configuration of a service-mode read: 32 bytes under the read mask, then RFPGM and RF band.
bool StoreKSMConfiguration() {
    // Tested before anything is stored, so a short answer leaves the configuration in SetupIDE
    // untouched.
    if (MeshKRO.Length < 34)
        return false;
    TConfig& c = SetupIDE.Config;
    for (int i = 0; i < 32; ++i)
        c.KSMDataF[i] = MeshKRO.Packet[i] ^ ProtocolConstants::ConfigurationReadMask;
    c.KSMDataE[7] = MeshKRO.Packet[32];
    c.KSMDataE[11] = MeshKRO.Packet[33];
    return true;
}

void KSMOrFail(std::initializer_list<uint8_t> head) {
    if (!SendKSM(head))
        throw ENetworkError(NetFail::KROError);
}

} // namespace

bool KSMReadConfiguration() {
    if (!SendKSM({2, 2}))
        return false;
    return StoreKSMConfiguration();
}

// Sends 33 data bytes: the 32 configuration bytes as stored, without the read mask, and
// KSMDataE[7]. KSMDataE[11], which the read also fills, is not written.
bool KSMWriteConfiguration() {
    const TConfig& c = SetupIDE.Config;
    QByteArray data(reinterpret_cast<const char*>(c.KSMDataF.data()), 32);
    data.append(char(c.KSMDataE[7]));
    return SendKSM({2, 0x0F}, data);
}

// Packs several commands into one request. Each entry begins with its own length, including that
// byte, then peripheral 2, the command, two 0xFF bytes and its data; a zero length closes the
// chain. A password entry has 17 data bytes, so its length is 22. Both passwords plus the reset
// make 22 + 22 + 5 + 1 = 50 bytes.
bool KSMSetSecurity(bool reset) {
    const TConfig& c = SetupIDE.Config;
    QByteArray chain;
    auto embed = [&chain](uint8_t pcmd, const QByteArray& data) {
        chain.append(char(5 + data.size()));
        chain.append(char(2));
        chain.append(char(pcmd));
        chain.append(char(0xFF));
        chain.append(char(0xFF));
        chain.append(data);
    };
    auto password = [](uint8_t type, const TPWDByte& pwd) {
        return QByteArray(1, char(type)) + QByteArray(reinterpret_cast<const char*>(pwd.data()), 16);
    };
    if (c.DataE[0] == 1)
        embed(6, password(0, c.PWDAccess));
    if (c.DataE[2] == 1)
        embed(6, password(1, c.PWDUser));
    // The reset goes last, behind the password entries. When nothing is selected, the chain is
    // just the closing zero and is still sent.
    if (reset)
        embed(1, QByteArray());
    chain.append('\0');
    return SendKSM({2, 5}, chain);
}

// Reads enumeration, configuration, peripherals and node info in turn. The first failure ends the
// sequence quietly through the catch: parts already read stay, and later parts keep their earlier
// contents.
void KSMReadModuleInfo() {
    try {
        KSMOrFail({0xFF, 0x3F});
        // Cleared first, so that a short answer leaves zeros behind it rather than bytes of an
        // earlier module.
        std::memset(MeshKRO.KSMEnumeration.data(), 0, MeshKRO.KSMEnumeration.size());
        std::memcpy(MeshKRO.KSMEnumeration.data(), MeshKRO.Packet,
                    std::min<size_t>(MeshKRO.Length, MeshKRO.KSMEnumeration.size()));
        KSMOrFail({2, 2});
        if (!StoreKSMConfiguration())
            throw ENetworkError(NetFail::KROError);
        MeshKRO.KSMPeripherals.clear();
        for (int block = 0; block < 3; ++block) {
            KSMOrFail({0xFF, uint8_t(block * 14)});
            // Whole records only, at most 14 per block; entry 3 of block 2 becomes peripheral 31.
            const int entries = std::min(14, int(MeshKRO.Length) / 4);
            for (int k = 0; k < entries; ++k) {
                const uint8_t* e = MeshKRO.Packet + 4 * k;
                if (e[1] == 0)
                    continue;
                OrvNetMap::TPeripheral p;
                p.Number = uint8_t(block * 14 + k);
                p.ExtType = e[0];
                p.PerType = e[1];
                p.Par1 = e[2];
                p.Par2 = e[3];
                MeshKRO.KSMPeripherals.insert(p.Number, p);
            }
            // 56 bytes are 14 full records; any other length marks the last block.
            if (MeshKRO.Length != 56)
                break;
        }
        // The node info is requested only when the module lists peripheral 1; otherwise
        // KSMNodeInfo is not touched.
        if (MeshKRO.KSMPeripherals.contains(1)) {
            KSMOrFail({1, 0});
            std::memset(MeshKRO.KSMNodeInfo.data(), 0, MeshKRO.KSMNodeInfo.size());
            std::memcpy(MeshKRO.KSMNodeInfo.data(), MeshKRO.Packet,
                        std::min<size_t>(MeshKRO.Length, MeshKRO.KSMNodeInfo.size()));
        }
    } catch (const ENetworkError&) {
    }
}

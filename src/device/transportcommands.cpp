/*
 * Connects the device's command codes to the COM, UDP and cloud transports and reports the outcome
 * back to the device. The registered handlers call the transport, pass on its result and module
 * information, and show its status through Synchronize. Protocol requests over COM and UDP share
 * one template, which takes the request from the device's KRO state and writes the response over
 * it; the two differ in how a status becomes a result and in how the log is treated. COM uploads
 * run through a wrapper host that lets the user's break reach the transport.
 */
#include "device/transportcommands.h"

#include "common/messagesink.h"
#include "common/texthelpers.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/kroexchange.h"
#include "device/krosecrets.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/transporthost.h"
#include "device/transportterminal.h"
#include "device/udp.h"
#include "logs/logterminaltable.h"

#include <cstring>
#include <functional>

namespace {

void ShowCOM(TmyUSBDevice& d, TCOM& com, TTransportHost& host) {
    // The lambda below refers to this local text, so Synchronize must not return before the lambda
    // has run.
    const QString text = com.StatusToStr();
    d.Synchronize([&] { host.TransportStatus(iCOM, text, true); });
}

void ShowUDP(TmyUSBDevice& d, TUDP& udp, TTransportHost& host) {
    const QString text = udp.StatusToStr();
    d.Synchronize([&] { host.TransportStatus(iUDP, text, true); });
}

// Takes the module identification from a transport's information block (the 10-byte block of
// the identification, then the OS checksum and original build when the device can program).
void TakeModuleInfo(const uint8_t* block, bool upload, TProgModeHost& progHost) {
    DecodeModuleInfo(block, [&progHost](const QString& build) { return progHost.IsOriginalOS(build); });
    if (upload) {
        // The checksum has its high byte first, the build its low byte first: 0x12, 0x34 at 8 give
        // 0x1234, and 0xC8, 0x08 at 10 give 08C8. Without upload both fields keep their earlier
        // values.
        ModuleInfo.OS_CheckSum = uint16_t(block[8] << 8 | block[9]);
        ModuleInfo.OS_OriginalBuild = UpperHex(block[11], 2) + UpperHex(block[10], 2);
    }
}

// Hands the user's break of a COM upload to the transport, which looks at it while each packet
// waits for its reply.
class TCOMBreakHost : public TProgModeHost {
public:
    // The break source holds a reference to the device and stays installed for the life of this
    // object, so an instance should last just as long as one upload.
    TCOMBreakHost(TProgModeHost& host, TmyUSBDevice& d, TCOM& com) : FHost(host), FCom(com) {
        FCom.SetBreakOn(d.BreakOn());
        FCom.SetBreakSource([&d] { return d.TakeBreak(); });
    }
    ~TCOMBreakHost() override { FCom.SetBreakSource({}); }
    // Destroying a copy would remove the break source while the upload still needs it.
    TCOMBreakHost(const TCOMBreakHost&) = delete;
    TCOMBreakHost& operator=(const TCOMBreakHost&) = delete;
    void ProgressShow() override { FHost.ProgressShow(); }
    void ProgressRange(int p, int m) override { FHost.ProgressRange(p, m); }
    void ProgressStep() override { FHost.ProgressStep(); }
    void ProcessMessages() override { FHost.ProcessMessages(); }

private:
    TProgModeHost& FHost;
    TCOM& FCom;
};

// The logged request record, so that its error can follow once the transport knows it.
struct TLoggedRequest {
    int32_t Index = -1;
    uint32_t Generation = 0;
};

TLoggedRequest LogRequest(const QByteArray& request) {
    TLogTerminalAppend record(LogTerminal());
    // Without a record the default Index of -1 tells the caller that there is no error to set
    // later.
    if (!record)
        return {};
    record->RX_TX = false;
    // No error is known before the exchange; KROCommandUDP replaces this value afterwards, while
    // KROCommandCOM leaves it.
    record->Error = ERRNO;
    record->UseNumbers = false;
    record->TerminalMode = mKROSYS;
    record.SetData(request);
    record.Publish();
    return {record.Index(), record.Generation()};
}

// The result of a transport's protocol request as the device thread reports it; afterLog gets the
// logged request record (Index -1 when the request was not logged) once the exchange is over.
template <typename TTransport, typename TMap>
void KROCommandVia(TmyUSBDevice& d, TTransport& transport, TTransportHost& host, TMap mapStatus,
                   const std::function<void(const TLoggedRequest&)>& afterLog = {}) {
    TKROExchange& kro = d.KRO();
    d.SetResultKRO(KRO_ERR);
    const uint16_t version = host.KROVersion();
    const TKROTransportArgs args = KROTransportArgs(kro, version);
    // Goes in as the request and holds the response after a successful WriteKRO. The size is
    // capped at the packet buffer, whatever Length says.
    QByteArray data(reinterpret_cast<const char*>(kro.Packet), std::min<int>(kro.Length, sizeof kro.Packet));
    TLoggedRequest logged;
    // The masking touches the logged copy alone; data goes out as it is.
    if (kro.LogPackets)
        logged = LogRequest(MaskKROSecrets(kro.Packet, int(data.size()), kro.HeaderOffset));
    transport.KROLog = kro.LogPackets;
    // The transport has its own abort flag. Setting it from the request's flag clears one left by
    // an earlier exchange and keeps an Abort already made for this request.
    transport.Abort().store(kro.Abort.load());
    const bool ok = transport.WriteKRO(data, args.HeaderOffset, args.RFMode, args.Long, args.Broadcast,
                                       args.FrcTime, args.CoordinatorRM4x);
    for (const QByteArray& aside : transport.TakeKROSetAside())
        d.WriteLogOut(
            KROSetAsideText(reinterpret_cast<const uint8_t*>(aside.constData()), int(aside.size())));
    if (ok) {
        d.SetResultKRO(KRO_OK);
        // The response can differ in length from the request, so it is limited again. Bytes after
        // the new Length may still be the request's and must not be read as response.
        const int n = std::min<int>(int(data.size()), sizeof kro.Packet);
        std::memcpy(kro.Packet, data.constData(), n);
        kro.Length = uint8_t(n);
    } else if (transport.Abort().load()) {
        // The user's Abort ended the wait: no response, and the packet still holds the request,
        // which must not be read as one.
        d.SetResultKRO(KRO_NO);
    } else {
        d.SetResultKRO(mapStatus(transport.Status()));
    }
    // Runs after success, abort and error alike, also when nothing was logged, so the callback has
    // to test Index itself.
    if (afterLog)
        afterLog(logged);
}

} // namespace

void KROCommandCOM(TmyUSBDevice& d, TCOM& com, TTransportHost& host) {
    KROCommandVia(d, com, host, [](TStatusCOM s) {
        if (s == COM_ERROR)
            return KRO_ERRSPI;
        if (s == COM_KRO_ERROR)
            return KRO_ERR;
        if (s == COM_KRO_NORESPONSE)
            return KRO_NO;
        // The range depends on the order of the TStatusCOM enumerators, so adding or moving one
        // can change the result. The single statuses above are tested first and win over it.
        if (s >= COM_READY && s <= COM_DATA_WRITE_BUSY)
            return KRO_NOSPI;
        return KRO_ERR;
    });
    ShowCOM(d, com, host);
}

void KROCommandUDP(TmyUSBDevice& d, TUDP& udp, TTransportHost& host) {
    // The view must not show the request before its error is known.
    const bool logged = d.KRO().LogPackets;
    if (logged)
        host.HoldTerminalLogView(true);
    KROCommandVia(
        d, udp, host,
        [](TStatusUDP s) {
            switch (s) {
            case UDP_ERROR:
                return KRO_ERRSPI;
            case UDP_KRO_ERROR:
                return KRO_ERR;
            case UDP_KRO_NORESPONSE:
                return KRO_NO;
            case UDP_ETHERNET_NO:
            case UDP_NOTACCESSIBLE:
            case UDP_LAN_ERROR:
            case UDP_UNSPECIFIED_ERROR:
            case UDP_PROTOCOL_ERROR:
            case UDP_CRC_ERROR:
                return KRO_NOSPI;
            default:
                return KRO_ERR;
            }
        },
        [&udp](const TLoggedRequest& request) {
            if (request.Index >= 0)
                LogTerminal().SetError(request.Index, request.Generation, UDPError(udp));
        });
    // Released only after the callback has set the error. An early return added between the hold
    // and this line would leave the view held.
    if (logged)
        host.HoldTerminalLogView(false);
    ShowUDP(d, udp, host);
}

namespace {

void RegisterCOM(TmyUSBDevice& device, TCOM& com, TTransportHost& host, TProgModeHost& progHost) {
    // The handlers copy these pointers and run after this function has returned, so the objects
    // must live as long as the device can call them.
    TCOM* c = &com;
    TTransportHost* h = &host;
    TProgModeHost* p = &progHost;
    device.SetHandler(iCOM, CmdCheck, false, [c](TmyUSBDevice& d) {
        d.WriteLogOut(QStringLiteral("Command: Indicate connected USB device"));
        c->Blink();
    });
    device.SetHandler(iCOM, CmdReset, false, [c, h](TmyUSBDevice& d) {
        d.WriteLogOut(QStringLiteral("Command: TR Module Reset"));
        c->ModuleReset();
        ShowCOM(d, *c, *h);
    });
    for (TCmd code : {CmdProgMode, CmdProgMode2})
        device.SetHandler(iCOM, code, false, [c](TmyUSBDevice& d) {
            c->ProgMode();
            d.SetResult(c->Result());
        });
    device.SetHandler(iCOM, CmdEndProg, false, [c](TmyUSBDevice&) { c->EndProgMode(); });
    device.SetHandler(iCOM, CmdModuleInf, false, [c, h, p](TmyUSBDevice& d) {
        const bool ok = c->GetTRInfo();
        if (ok)
            TakeModuleInfo(c->TRInfo().data(), c->Upload.load(), *p);
        d.SetResult(ok);
        ShowCOM(d, *c, *h);
    });
    // Makes a handler out of a TCOM load method, so the uploads below differ only in code and
    // method. The break host lives for the one call, and a failed load is marked unanswered only
    // when the transport reports it so.
    const auto upload = [c, p](void (TCOM::*load)(TProgModeHost&)) {
        return [c, p, load](TmyUSBDevice& d) {
            TCOMBreakHost breakHost(*p, d, *c);
            (c->*load)(breakHost);
            d.SetResultLoad(c->ResultLoad());
            if (c->ResultLoad() == LOAD_ERROR && c->PMUnanswered())
                d.MarkUnanswered();
        };
    };
    device.SetHandler(iCOM, CmdLoadPlugin, true, upload(&TCOM::LoadPlugin));
    device.SetHandler(iCOM, CmdLoadApp, true, upload(&TCOM::LoadApp));
    device.SetHandler(iCOM, CmdLoadEEP, true, upload(&TCOM::LoadEEP));
    device.SetHandler(iCOM, CmdLoadEEEP, true, upload(&TCOM::LoadEEEP));
    device.SetHandler(iCOM, CmdSendCnfgW, true, upload(&TCOM::UploadConfig));
    device.SetHandler(iCOM, CmdSendCnfgR, true, upload(&TCOM::DownloadConfig));
    device.SetHandler(iCOM, cmdSetBondPWD, true, upload(&TCOM::SetAccessPWD));
    device.SetHandler(iCOM, cmdSetUserPWD, true, upload(&TCOM::SetUserPWD));
    // Unlike the uploads, this hands over the progress host itself, so no break source is
    // installed, and it has a second result to deliver.
    device.SetHandler(iCOM, CmdGetEEINITPHY, true, [c, p](TmyUSBDevice& d) {
        c->GetEEINITPHY(*p);
        d.SetResultLoad(c->ResultLoad());
        if (c->ResultLoad() == LOAD_ERROR && c->PMUnanswered())
            d.MarkUnanswered();
        d.SetResultB(c->ResultB());
    });
    device.SetHandler(iCOM, CmdKROCommand, false, [c, h](TmyUSBDevice& d) { KROCommandCOM(d, *c, *h); });

    device.SetCheckRoutine(iCOM, [c, h, p](TmyUSBDevice& d) {
        // Without a connection, or while the terminal repeats its sending, the round is skipped
        // and the shown status stays as it was.
        if (!c->Connected() || h->TerminalAutoRepeat())
            return;
        // With the other protocols the module is not asked; a fixed ready status is set without an
        // exchange.
        if (c->Protocol != pCDC_ORVA) {
            c->SetModuleStatus(0x3F);
            c->SetStatus(COM_READY);
            ShowCOM(d, *c, *h);
            return;
        }
        c->Check();
        const uint8_t status = c->ModuleStatus();
        // The module is identified when GetInfo asks for it, and only in programming (0x81) or
        // debugging (0x82) status with upload possible. Until these conditions meet, the flag
        // stays set and a later check tries again.
        if ((status == 0x81 || status == 0x82) && c->GetInfo() && c->Upload.load()) {
            if (c->GetTRInfo()) {
                const std::array<uint8_t, 16> info = c->TRInfo();
                TakeModuleInfo(info.data(), true, *p);
                d.Synchronize([h] { h->ShowModuleInfoSync(); });
                if (status == 0x82)
                    d.Synchronize([] {
                        ShowWarning(
                            QStringLiteral(
                                "TR module debugging mode detected.\rUSB CDC class does not support this "
                                "mode - "
                                "the ORVA IDE functionality will be limited.\rUpload an application without "
                                "debug() or breakpoint() ORVA OS functions to the TR module."),
                            300);
                    });
                // A zero in byte 15 is taken as the sign of an attached RAKT tool. The test does
                // not depend on the debugging one, so both warnings can appear in turn.
                if (info[15] == 0)
                    d.Synchronize([] {
                        ShowWarning(QStringLiteral(
                                        "RAKT service tool detected.\rUSB CDC class does not support this "
                                        "tool - the ORVA IDE functionality will be limited.\rSwitch the USB "
                                        "device to the Custom Device mode and remove the RAKT from the TR "
                                        "module."),
                                    300);
                    });
                d.SetResult(true);
            } else {
                d.SetResult(false);
            }
            // Cleared after a failed read too, so the following checks do not repeat it until the
            // flag is set again.
            c->SetGetInfo(false);
        }
        ShowCOM(d, *c, *h);
    });
}

void RegisterUDP(TmyUSBDevice& device, TUDP& udp, TTransportHost& host, TProgModeHost& progHost) {
    TUDP* u = &udp;
    TTransportHost* h = &host;
    TProgModeHost* p = &progHost;
    device.SetHandler(iUDP, CmdReset, false, [u, h](TmyUSBDevice& d) {
        d.WriteLogOut(QStringLiteral("Command: TR Module Reset"));
        u->ModuleReset();
        ShowUDP(d, *u, *h);
    });
    device.SetHandler(iUDP, CmdModuleInf, false, [u, h, p](TmyUSBDevice& d) {
        const bool ok = u->GetTRInfo();
        if (ok) {
            // UDP delivers eight bytes where TakeModuleInfo takes a longer block, so the rest is
            // zero. Passing false keeps those zeros from being stored as checksum and build.
            uint8_t block[16] = {};
            const std::array<uint8_t, 8> info = u->TRInfo();
            std::memcpy(block, info.data(), info.size());
            TakeModuleInfo(block, false, *p);
        }
        d.SetResult(ok);
        ShowUDP(d, *u, *h);
    });
    device.SetHandler(iUDP, CmdKROCommand, false, [u, h](TmyUSBDevice& d) { KROCommandUDP(d, *u, *h); });
    device.SetCheckRoutine(iUDP, [u, h](TmyUSBDevice& d) {
        if (!u->Connected() || h->TerminalAutoRepeat())
            return;
        u->Check();
        ShowUDP(d, *u, *h);
    });
}

void RegisterCloud(TmyUSBDevice& device, TCloud& cloud, TTransportHost& host) {
    TCloud* c = &cloud;
    TTransportHost* h = &host;
    device.SetCheckRoutine(iCloud, [c, h](TmyUSBDevice& d) {
        // There is no connection or auto-repeat test here as there is for COM and UDP, so the
        // cloud is checked in each round.
        c->Check();
        const QString text = c->StatusToStr();
        d.Synchronize([&] { h->TransportStatus(iCloud, text, true); });
        d.UpdateTerminalFill();
    });
}

} // namespace

void RegisterTransportHandlers(TmyUSBDevice& device, TCOM& com, TUDP& udp, TCloud* cloud,
                               TTransportHost& host, TProgModeHost& progHost) {
    RegisterCOM(device, com, host, progHost);
    RegisterUDP(device, udp, host, progHost);
    // Without a cloud its check routine is not registered, but the null pointer still goes on to
    // the terminal registration, which has to accept it.
    if (cloud)
        RegisterCloud(device, *cloud, host);
    RegisterTransportTerminalHandlers(device, com, udp, cloud, host);
}

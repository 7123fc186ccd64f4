/*
 * Sends what the terminal's Send commands produce over the serial, gateway and cloud transports
 * and keeps each packet in the terminal log with its outcome. A registered handler first gets the
 * bytes from the terminal command helpers, then passes them to the send function of its transport.
 * Serial and gateway packets go through SendLogged, which appends the record before the write and
 * adds the error after it; cloud packets are written first and logged afterwards. The error comes
 * from the transport's status right after the write, so nothing may use that transport in between.
 */
#include "device/transportterminal.h"

#include "device/cloud.h"
#include "device/com.h"
#include "device/myusbdevice.h"
#include "device/terminalcommands.h"
#include "device/transporthost.h"
#include "device/udp.h"
#include "logs/logterminaltable.h"
#include "state/project.h"

namespace {

const uint8_t* U8(const QByteArray& b) {
    return reinterpret_cast<const uint8_t*>(b.constData());
}

// Reads the status the last write left behind, so it must be called before the port is used again.
// A status without a case here is logged as no error.
TTerminalError COMError(const TCOM& com) {
    switch (com.Status()) {
    case COM_DATA_WRITE_CHECKSUM:
        return ERRCHECKSUM;
    case COM_ERROR:
        return ERRCOM;
    case COM_DATA_WRITE_BUSY:
        return ERRSPI;
    default:
        return ERRNO;
    }
}

// One sent packet over a transport that waits for the peer's acknowledgement: logged before it
// goes out, so that an answer arriving while the write waits is logged after its request, and
// given its error once the write has told it. The log view waits meanwhile, so that it never
// shows the record without its error.
template <typename TWrite>
void SendLogged(TmyUSBDevice& d, TTransportHost& host, const QByteArray& bytes, TTerminalMode mode,
                bool useNumbers, const QString& rendering, TWrite write) {
    host.HoldTerminalLogView(true);
    int32_t index = -1;
    uint32_t generation = 0;
    {
        // The block ends the append before the write starts. From then on the record is reached by
        // its index and generation, not through this object.
        TLogTerminalAppend record(LogTerminal());
        if (record) {
            record->RX_TX = false;
            record->Error = ERRNO;
            record->UseNumbers = useNumbers;
            record->TerminalMode = mode;
            record->sData = rendering;
            // The data is cut to the field's size before it is stored; the write below still sends
            // the whole packet.
            record.SetData(bytes.left(TerminalDataSize));
            index = record.Index();
            generation = record.Generation();
        }
    }
    d.UpdateTerminalFill();
    const TTerminalError error = write();
    // The index stays -1 when the log had no room. The packet is still sent then, but there is no
    // record to give an error to.
    if (index >= 0 && error != ERRNO)
        LogTerminal().SetError(index, generation, error);
    host.HoldTerminalLogView(false);
}

void SendUDP(TmyUSBDevice& d, TUDP& udp, TTransportHost& host, const QByteArray& bytes, TTerminalMode mode,
             bool useNumbers, const QString& rendering) {
    // The lambda runs inside SendLogged, while bytes and the references it captures are still
    // alive. The status text is reported before the error is derived, both from the same write.
    SendLogged(d, host, bytes, mode, useNumbers, rendering, [&] {
        udp.Write(U8(bytes), int(bytes.size()));
        host.TransportStatus(iUDP, udp.StatusToStr(), true);
        return UDPError(udp);
    });
}

void SendCOM(TmyUSBDevice& d, TCOM& com, TTransportHost& host, const QByteArray& bytes, TTerminalMode mode,
             bool useNumbers, const QString& rendering) {
    SendLogged(d, host, bytes, mode, useNumbers, rendering, [&] {
        com.Write(U8(bytes), int(bytes.size()));
        host.TransportStatus(iCOM, com.StatusToStr(), true);
        return COMError(com);
    });
}

void SendCloud(TmyUSBDevice& d, TCloud& cloud, TTransportHost& host, const QByteArray& bytes,
               TTerminalMode mode, bool useNumbers, const QString& rendering) {
    // The service answers a write at once, so the record can follow the write: whatever the module
    // answers comes with a later poll.
    const bool written = cloud.Write(bytes);
    // The LED is flashed directly here, which is why the status call below passes no flash.
    d.Host().FlashLED(1, 2);
    host.TransportStatus(iCloud, cloud.StatusToStr(), false);
    d.AppendTerminalRecord(false, U8(bytes), int(bytes.size()), written ? ERRNO : ERRCLOUD, mode, useNumbers,
                           rendering);
}

// The serial line of a plain serial device in terminal mode ends as the terminal says.
void AddLineEnd(const TCOM& com, TTerminalBytes& t) {
    // Nothing is added without an open project, for the pCDC_ORVA protocol or outside terminal
    // mode. Otherwise CR comes before LF, and each added byte puts one dot into the rendering:
    // "AB" with both set goes out as 41 42 0D 0A and its rendering grows by two dots.
    const TProject* p = CurrentProject;
    if (!p || com.Protocol == pCDC_ORVA || p->Terminal.Mode != mTerminal)
        return;
    if (p->Terminal.CR) {
        t.Bytes.append('\r');
        t.Rendering += u'.';
    }
    if (p->Terminal.LF) {
        t.Bytes.append('\n');
        t.Rendering += u'.';
    }
}

// Ends a protocol-request Send, whether or not its bytes could be made: the manual flag is cleared
// in both cases. The project's connect announcements are forgotten only on request and with a
// project open.
void EndKRO(TmyUSBDevice& d, bool forgetAnnouncements) {
    d.SetManual(false);
    TProject* p = CurrentProject;
    if (!forgetAnnouncements || !p)
        return;
    p->ForgetConnectAnnouncements();
}

} // namespace

// Goes by the transmit status, not the general one, because data arriving from the module
// overwrites the general status. For UDP_ERROR the code the gateway put in its reply selects the
// log error.
TTerminalError UDPError(const TUDP& udp) {
    switch (udp.StatusTx()) {
    case UDP_ERROR:
        switch (udp.Error()) {
        case 0x62:
            return ERRCRCM;
        case 0x61:
            return ERRSPI;
        case 0x60:
            return ERRDLEN;
        default:
            return ERRNO;
        }
    case UDP_UNSPECIFIED_ERROR:
        return ERRUDP;
    case UDP_PROTOCOL_ERROR:
        return ERRUDP_FRAME;
    case UDP_CRC_ERROR:
        return ERRUDP_CRC;
    case UDP_LAN_ERROR:
    case UDP_NOTACCESSIBLE:
        return ERRUDP_LAN;
    default:
        return ERRNO;
    }
}

void RegisterTransportTerminalHandlers(TmyUSBDevice& device, TCOM& com, TUDP& udp, TCloud* cloud,
                                       TTransportHost& host) {
    // The handlers keep these pointers by value, so the transports and the host must outlive the
    // device's handler table.
    TCOM* c = &com;
    TUDP* u = &udp;
    TTransportHost* h = &host;
    device.SetHandler(iCOM, CmdSendDatTerm, true, [c, h](TmyUSBDevice& d) {
        TTerminalBytes t;
        if (!TerminalSendBytes(d, t, false))
            return;
        AddLineEnd(*c, t);
        SendCOM(d, *c, *h, t.Bytes, mTerminal, t.UsedNumbers, t.Rendering);
    });
    device.SetHandler(iUDP, CmdSendDatTerm, true, [u, h](TmyUSBDevice& d) {
        TTerminalBytes t;
        if (TerminalSendBytes(d, t, false))
            SendUDP(d, *u, *h, t.Bytes, mTerminal, t.UsedNumbers, t.Rendering);
    });
    device.SetHandler(iCOM, CmdSendDatKRO, true, [c, h](TmyUSBDevice& d) {
        QByteArray bytes;
        if (TerminalKROBytes(d, bytes, 0))
            SendCOM(d, *c, *h, bytes, mKROTest, false, QString());
        // Runs after a failed preparation as well, so that the manual flag does not stay set.
        EndKRO(d, false);
    });
    device.SetHandler(iUDP, CmdSendDatKRO, true, [u, h](TmyUSBDevice& d) {
        QByteArray bytes;
        if (TerminalKROBytes(d, bytes, 0))
            SendUDP(d, *u, *h, bytes, mKROTest, false, QString());
        EndKRO(d, false);
    });
    // With no cloud transport the iCloud commands get no handler from this call.
    if (!cloud)
        return;
    device.SetHandler(iCloud, CmdSendDatTerm, true, [cloud, h](TmyUSBDevice& d) {
        TTerminalBytes t;
        if (TerminalSendBytes(d, t, false))
            SendCloud(d, *cloud, *h, t.Bytes, mTerminal, t.UsedNumbers, t.Rendering);
    });
    device.SetHandler(iCloud, CmdSendDatKRO, true, [cloud, h](TmyUSBDevice& d) {
        QByteArray bytes;
        // The result is kept because it also decides the end: connect announcements are forgotten
        // only when a request was made, even if the cloud write then failed.
        const bool ok = TerminalKROBytes(d, bytes, 0);
        if (ok)
            SendCloud(d, *cloud, *h, bytes, mKROTest, false, QString());
        EndKRO(d, ok);
    });
}

/*
 * Turns the text typed in the terminal into bytes, sends them to the module over USB and logs what
 * went out and came back. A text that cannot be converted ends the command with a message and
 * without a transfer. Otherwise a handler fills the device's shared buffers, runs the transfer,
 * shows the status, flashes the LED and appends its log records. The next transfer reuses those
 * buffers, so a reply is logged or copied out first.
 */
#include "device/terminalcommands.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "device/myusbdevice.h"
#include "image/hexline.h"
#include "logs/terminaldata.h"
#include "state/project.h"

#include <cstring>

namespace {

constexpr uint8_t SpiCmdKRO = 0xFA;
// The longest SPI frame the programmer carries.
constexpr int MaxFrameData = SpiMaxData;

const uint8_t* U8(const QByteArray& b) {
    return reinterpret_cast<const uint8_t*>(b.constData());
}

TTerminalMode ProjectMode() {
    return CurrentProject ? CurrentProject->Terminal.Mode : mNo;
}

void LedFlash(TmyUSBDevice& d, TStatusUSB s, uint8_t okImage = 1) {
    d.Host().FlashLED(s == USB_OK ? okImage : 0, 2);
}

void ShowPanel(TmyUSBDevice& d, int panel, const QString& text) {
    d.SetsModuleStatus(text);
    d.Host().ShowStatusPanel(panel, text);
}

// A received record of the SPI test: the bytes that came, or the count that came on a short reply.
// It lies deltaMs after the sent record: the sent record's own interval for a poll, 1 ms for the
// user's bytes.
void LogReceived(TmyUSBDevice& d, TStatusUSB s, const uint8_t* reply, int length, TTerminalMode mode,
                 double deltaMs) {
    if (s == USB_OK)
        d.AppendTerminalRecord(true, reply, length, ERRNO, mode, false, QString(), deltaMs);
    else if (s == USB_RECEIVELEN_ERROR)
        d.AppendTerminalRecord(true, reply, d.rxDLEN, ERRDLEN, mode, false, QString(), deltaMs);
}

// A short reply counts as sent without error here, because LogReceived marks it on the received
// record instead.
TTerminalError SentError(TStatusUSB s) {
    return s == USB_READ_ERROR ? ERRSPI : ERRNO;
}

} // namespace

// Without numbers the whole text is converted as Latin-1. With numbers the scan goes token by
// token and stops at the first bad one, keeping the bytes converted so far; A$0D#010 gives 0x41,
// 0x0D and 0x0A.
TTerminalBytes ConvertTerminalText(const QString& text, bool useNumbers, int maxDataLen) {
    TTerminalBytes r;
    if (!useNumbers) {
        r.Bytes = text.toLatin1();
        for (QChar c : text)
            r.Rendering += TerminalCharToHTML(c);
    } else {
        const QString color = QStringLiteral("<FONT color=\"#CA6500\">");
        for (int i = 0; i < text.size();) {
            const QChar c = text[i];
            if (c == u'$') {
                // Both digits must exist before they are read: in A$4 the mark is at 1, and 1 + 2
                // reaches the size 3, so the token is refused.
                if (i + 2 >= text.size() + 0 || !IsHexChar(text[i + 1]) || !IsHexChar(text[i + 2])) {
                    r.Error = QStringLiteral("Incorrect hex number.");
                    break;
                }
                r.Bytes.append(char(text.mid(i + 1, 2).toInt(nullptr, 16)));
                r.Rendering += color + text.mid(i, 3) + QStringLiteral("</FONT>");
                r.UsedNumbers = true;
                i += 3;
            } else if (c == u'#') {
                if (i + 3 >= text.size() + 0 || !text[i + 1].isDigit() || !text[i + 2].isDigit() ||
                    !text[i + 3].isDigit()) {
                    r.Error = QStringLiteral("Incorrect decimal number.");
                    break;
                }
                const int v = text.mid(i + 1, 3).toInt();
                if (v > 255) {
                    r.Error = QStringLiteral("The maximum decimal value is 255.");
                    break;
                }
                r.Bytes.append(char(v));
                r.Rendering += color + text.mid(i, 4) + QStringLiteral("</FONT>");
                r.UsedNumbers = true;
                i += 4;
            } else {
                // The low byte of the UTF-16 code unit is sent, so U+0141 goes out as 0x41.
                r.Bytes.append(char(c.unicode() & 0xFF));
                r.Rendering += TerminalCharToHTML(c);
                ++i;
            }
        }
        if (!r.Error.isEmpty())
            r.ErrorWidth = 300;
    }
    if (r.Bytes.size() > maxDataLen)
        r.LengthError =
            QStringLiteral("Number of bytes to send is max. ") + QString::number(maxDataLen) + QStringLiteral(".");
    return r;
}

bool ParseHexGroups(const QString& text, QByteArray& bytes) {
    // 210 characters make 70 groups, as many bytes as the buffers of HandleSendDatSPI hold; text
    // beyond that is dropped without an error.
    const QString t = text.left(210);
    bytes.clear();
    for (int i = 0; i < t.size(); i += 3) {
        // The separator at i + 2 is not checked and may be missing after the last group. A false
        // return leaves the groups before the bad one in bytes; an empty text is valid and gives
        // none.
        if (i + 1 >= t.size() || !IsHexChar(t[i]) || !IsHexChar(t[i + 1]))
            return false;
        bytes.append(char(t.mid(i, 2).toInt(nullptr, 16)));
    }
    return true;
}

// Polls the module with one SPI byte and, when its status announces data, reads them with a second
// frame. Status 0x45 makes n 5, and five zero bytes are sent because the reply brings one byte for
// each byte sent.
void HandleGetData(TmyUSBDevice& d) {
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0x01;
    d.DLEN = 1;
    TStatusUSB s = NO;
    d.TransferUSBThread(2, 1, 200, 800, s);
    ShowPanel(d, TDeviceThreadHost::StatusTextPanel, QStringLiteral("<> SPI test"));
    LedFlash(d, s);
    const TTerminalMode mode = ProjectMode();
    const double poll = d.AppendTerminalRecord(false, d.TxUSBBuffer + 1, 1, SentError(s), mode);
    uint8_t reply[64];
    std::memcpy(reply, d.RxUSBBuffer, sizeof reply);
    LogReceived(d, s, reply, 1, mode, poll);
    const int n = AnnouncedDataCount(reply[0]);
    if (n == 0)
        return;
    const uint8_t zeros[SpiMaxData] = {};
    TStatusUSB r = NO;
    d.SendFrame(0x01, SpiCmdData, uint8_t(n), zeros, 200, 200, r, 1);
    LedFlash(d, r, 2);
    const double read = d.AppendTerminalRecord(false, d.TxUSBBuffer64 + 1, n + 5, SentError(r), mSPItest);
    LogReceived(d, r, d.RxUSBBuffer64, n + 5, mSPItest, read);
}

void HandleSendDatSPI(TmyUSBDevice& d) {
    QByteArray bytes;
    if (!ParseHexGroups(d.TermSendText, bytes)) {
        ShowError(QStringLiteral("Incorrect data."), 200);
        return;
    }
    const int n = int(bytes.size());
    if (n == 0)
        return;
    uint8_t sent[70] = {}, received[70] = {};
    std::memcpy(sent, bytes.constData(), size_t(n));
    TStatusUSB s = NO;
    d.ClearBuffers();
    d.TxUSBBuffer[0] = 0x01;
    // The leading 0x01 takes one of the 64 packet bytes, so 63 typed bytes still fit and 64 need
    // the split at 34.
    if (n < 64) {
        std::memcpy(d.TxUSBBuffer + 1, sent, size_t(n));
        d.TransferUSBThread(n + 1, n, 200, 200, s);
        std::memcpy(received, d.RxUSBBuffer, size_t(n));
    } else {
        std::memcpy(d.TxUSBBuffer + 1, sent, 34);
        // The rest follows only if the first transfer succeeded; otherwise s keeps its error for
        // the log. The first reply is copied out before the buffers are cleared. For n = 70 the
        // second packet writes 37 bytes and reads 36.
        if (d.TransferUSBThread(35, 34, 200, 200, s)) {
            std::memcpy(received, d.RxUSBBuffer, 34);
            d.ClearBuffers();
            d.TxUSBBuffer[0] = 0x01;
            std::memcpy(d.TxUSBBuffer + 1, sent + 34, size_t(n - 34));
            d.TransferUSBThread(n - 33, n - 34, 200, 200, s);
            std::memcpy(received + 34, d.RxUSBBuffer, size_t(n - 34));
        }
    }
    ShowPanel(d, TDeviceThreadHost::StatusTextPanel, QStringLiteral("<> SPI test"));
    LedFlash(d, s);
    d.AppendTerminalRecord(false, sent, n, SentError(s), mSPItest);
    LogReceived(d, s, received, n, mSPItest, 1.0);
}

bool TerminalSendBytes(const TmyUSBDevice& d, TTerminalBytes& out, bool inSpiFrame) {
    const TProject* p = CurrentProject;
    // Without a project the frame limit applies; a project limit of 128 would be cut to 64 for an
    // SPI frame.
    int maxLen = p ? p->MaxDataLen : MaxFrameData;
    if (inSpiFrame)
        maxLen = std::min(maxLen, MaxFrameData);
    out = ConvertTerminalText(d.TermSendText, p && p->Terminal.UseNumbers, maxLen);
    if (!out.Error.isEmpty())
        ShowError(out.Error, out.ErrorWidth);
    if (!out.LengthError.isEmpty())
        ShowError(out.LengthError, 330);
    if (!out.Error.isEmpty() || !out.LengthError.isEmpty())
        return false;
    return !out.Bytes.isEmpty();
}

bool TerminalKROBytes(const TmyUSBDevice& d, QByteArray& bytes, int maxBytes) {
    if (!ParseHexGroups(d.TermSendText, bytes)) {
        ShowError(QStringLiteral("Incorrect data."), 200);
        return false;
    }
    const int n = int(bytes.size());
    if (maxBytes > 0 && n > maxBytes) {
        ShowError(QStringLiteral("Number of bytes to send is max. ") + QString::number(maxBytes) +
                      QStringLiteral("."),
                  330);
        return false;
    }
    // A field is swapped only when both its bytes are there, so a shorter request still passes: 12
    // 34 06 03 AB CD becomes 34 12 06 03 CD AB.
    if (n >= 2)
        std::swap(bytes[0], bytes[1]);
    if (n >= 6)
        std::swap(bytes[4], bytes[5]);
    return true;
}

void HandleSendDatTerm(TmyUSBDevice& d) {
    TTerminalBytes t;
    if (!TerminalSendBytes(d, t, true))
        return;
    const int n = int(t.Bytes.size());
    TStatusUSB s = NO;
    d.SendFrame(0x01, SpiCmdData, uint8_t(n | SpiWriteBit), U8(t.Bytes), 200, 200, s, 1);
    ShowPanel(d, TDeviceThreadHost::StatusTextPanel, QStringLiteral("<> Data send"));
    LedFlash(d, s);
    // Two status bytes, n data bytes and CRCS come before the status after the frame, which puts
    // it at n + 3; it tells whether the module accepted the CRCM.
    const bool ack = d.RxUSBBuffer64[n + 3] == SpiStatusCrcmOk;
    d.SetStavLED(ack ? 2 : 1);
    uint8_t data[70] = {};
    std::memcpy(data, d.TxUSBBuffer64 + 3, size_t(n + 1)); // the data and the CRCM
    d.AppendTerminalRecord(false, data, n, ack ? ERRNO : ERRCRCM, mTerminal, t.UsedNumbers, t.Rendering);
}

void HandleSendDatKRO(TmyUSBDevice& d) {
    QByteArray bytes;
    if (!TerminalKROBytes(d, bytes, SpiMaxFrameData)) {
        // A refused text must end the manual operation too, as the normal way out does below.
        d.SetManual(false);
        return;
    }
    const int n = int(bytes.size());
    TStatusUSB s = NO;
    d.SendFrame(0x01, SpiCmdKRO, uint8_t(n | SpiWriteBit), U8(bytes), 200, 200, s);
    // A missing confirmation stays ERRCRCM. The reply's own checksum is looked at only once the
    // module has confirmed the request's.
    TTerminalError error = ERRCRCM;
    if (s == USB_READ_ERROR)
        error = ERRSPI;
    else if (d.RxUSBBuffer64[n + 3] == SpiStatusCrcmOk)
        error = d.CheckCRCS64() ? ERRNO : ERRCRCS;
    d.SetStavLED(error == ERRNO ? 2 : 1);
    ShowPanel(d, TDeviceThreadHost::StatusTextPanel, QStringLiteral("<> Data send"));
    LedFlash(d, s);
    d.AppendTerminalRecord(false, U8(bytes), n, error, mKROTest);
    d.SetManual(false);
    if (TProject* p = CurrentProject)
        p->ForgetConnectAnnouncements();
}

void RegisterTerminalHandlers(TmyUSBDevice& d) {
    d.SetHandler(iUSB, CmdGetData, true, HandleGetData);
    d.SetHandler(iUSB, CmdSendDatSPI, true, HandleSendDatSPI);
    d.SetHandler(iUSB, CmdSendDatTerm, true, HandleSendDatTerm);
    d.SetHandler(iUSB, CmdSendDatKRO, true, HandleSendDatKRO);
}

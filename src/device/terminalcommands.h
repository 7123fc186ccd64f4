#pragma once

#include <QByteArray>
#include <QString>

class TmyUSBDevice;

// A terminal text turned into the bytes to send: the rendering for the log, whether number tokens
// were used, and the message when the text cannot be sent (nothing is sent then).
struct TTerminalBytes {
    QByteArray Bytes;
    QString Rendering;
    bool UsedNumbers = false;
    QString Error;
    int ErrorWidth = 0;
    // The byte count over maxDataLen, also after a scan error (on the bytes converted up to it):
    // shown after Error.
    QString LengthError;
};
// The terminal-mode conversion: with useNumbers "$" + two hexadecimal digits and "#" + three
// decimal digits are one byte each; the count is checked against maxDataLen.
TTerminalBytes ConvertTerminalText(const QString& text, bool useNumbers, int maxDataLen);
// The SPI and KRO test forms: groups of two hexadecimal digits and a separator (at most 210
// characters); false on a bad group.
bool ParseHexGroups(const QString& text, QByteArray& bytes);

// The text of the terminal's Send in terminal mode as bytes, checked against the project's byte
// limit (and, when the bytes travel in an SPI frame, against the longest frame); false, the message
// shown and nothing to send, when it cannot be sent.
bool TerminalSendBytes(const TmyUSBDevice& d, TTerminalBytes& out, bool inSpiFrame);
// The protocol request typed in the terminal, NADR and HWPID turned low byte first; false, the
// message shown, when it cannot be sent (a bad text, or more than maxBytes where the link carries no
// more; 0: no such limit). The caller ends the manual operation either way.
bool TerminalKROBytes(const TmyUSBDevice& d, QByteArray& out, int maxBytes);

// The terminal's commands on the USB interface (user-interface thread, while the device thread
// waits); the text to send is the device's TermSendText.
void HandleGetData(TmyUSBDevice& d);
void HandleSendDatSPI(TmyUSBDevice& d);
void HandleSendDatTerm(TmyUSBDevice& d);
void HandleSendDatKRO(TmyUSBDevice& d);

void RegisterTerminalHandlers(TmyUSBDevice& d);

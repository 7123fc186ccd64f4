/*
 * Runs single USB transactions through two shared 64-byte buffers and one link made on first use.
 * A caller fills TxUSB, and TransferUSB sends its first bytes and copies the reply to RxUSB. The
 * two device commands clear both buffers, set their bytes and let SendOnce open, transfer and
 * close.
 */
#include "device/usbtransfer.h"

#include "device/usblink.h"

#include <cstring>
#include <memory>

uint8_t TxUSB[64];
uint8_t RxUSB[64];

namespace {
std::unique_ptr<TUsbLink>& LinkHolder() {
    static std::unique_ptr<TUsbLink> link;
    return link;
}

void SendOnce(const QString& key, int n, int m) {
    TUsbLink& link = ProgramUsbLink();
    if (link.Open(key) != TUsbOpenResult::Ok)
        return;
    TStatusUSB status = NO;
    TransferUSB(n, m, 1000, 1000, status);
    link.Close();
}
} // namespace

TUsbLink& ProgramUsbLink() {
    if (!LinkHolder())
        LinkHolder() = CreateUsbLink();
    return *LinkHolder();
}

void ResetProgramUsbLink() {
    LinkHolder().reset();
}

bool TransferUSB(int n, int m, int writeTimeoutMs, int readTimeoutMs, TStatusUSB& status) {
    if (n < 1 || n > 64 || m < 0 || m > 64) {
        status = USB_SENDLEN_ERROR;
        return false;
    }
    const TUsbTransfer t = ProgramUsbLink().Transfer(QByteArray(reinterpret_cast<const char*>(TxUSB), n),
                                                     writeTimeoutMs, m, readTimeoutMs);
    status = t.Status;
    if (t.Status != USB_OK)
        return false;
    // Copied before the length check: when 3 of 5 bytes arrive, RxUSB holds those 3, its other
    // bytes stay as they were, and the call still fails.
    std::memcpy(RxUSB, t.Reply.constData(), std::min<size_t>(t.Reply.size(), sizeof RxUSB));
    if (t.Reply.size() < m) {
        status = USB_RECEIVELEN_ERROR;
        return false;
    }
    return true;
}

void IndicateUSBDevice(const QString& key) {
    std::memset(TxUSB, 0, sizeof TxUSB);
    std::memset(RxUSB, 0, sizeof RxUSB);
    TxUSB[0] = 0xFB;
    SendOnce(key, 1, 5);
}

void SetUSBDeviceSPIMode(const QString& key, bool fast) {
    std::memset(TxUSB, 0, sizeof TxUSB);
    std::memset(RxUSB, 0, sizeof RxUSB);
    TxUSB[0] = 0xEF;
    TxUSB[1] = fast ? 1 : 0;
    SendOnce(key, 2, 0);
}

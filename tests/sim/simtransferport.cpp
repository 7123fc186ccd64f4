/*
 * Carries the port's transfers over one link of the simulated bus, opened on construction. Each
 * transfer leaves its outcome in a shared status, from which an error can be raised afterwards.
 */
#include "sim/simtransferport.h"

#include "sim/simbus.h"

#include <algorithm>
#include <cstring>

SimTransferPort::SimTransferPort(SimBus& bus, const QString& key, uint16_t dType, int32_t version)
    : FLink(bus.CreateLink()), FDType(dType), FVersion(version) {
    FLink->Open(key);
}

bool SimTransferPort::TransferUSB(int writeLen, int readLen, int writeTimeout, TStatusUSB& status,
                                  uint8_t* readBuffer, const uint8_t* writeBuffer, int readTimeout) {
    const TUsbTransfer t = FLink->Transfer(QByteArray(reinterpret_cast<const char*>(writeBuffer), writeLen),
                                           writeTimeout, readLen, readTimeout);
    status = t.Status;
    if (status == USB_OK && readLen > 0) {
        // The copy is capped at the caller's buffer. A reply of 10 bytes to a request for 64 is
        // still copied, but the transfer then fails with the length error.
        std::memcpy(readBuffer, t.Reply.constData(), size_t(std::min<qsizetype>(t.Reply.size(), readLen)));
        if (t.Reply.size() < readLen)
            status = USB_RECEIVELEN_ERROR;
    }
    // Kept after the length check so that RaiseUSBError also reports a short reply.
    FStatus = status;
    return status == USB_OK;
}

void SimTransferPort::RaiseUSBError() const {
    cmd::RaiseUSBStatus(FStatus);
}

void SimTransferPort::SetSPIMode(bool fast) {
    const uint8_t request[2] = {0xEF, uint8_t(fast ? 1 : 0)};
    TStatusUSB status = NO;
    TransferUSB(2, 0, 1000, status, nullptr, request, 1000);
}

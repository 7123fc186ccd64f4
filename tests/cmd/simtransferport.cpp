#include "simtransferport.h"

#include "cmd/errorlist_cmd.h"

#include <cstring>

QByteArray Identification8(uint8_t osB, uint8_t mcuByte, uint16_t build) {
    QByteArray d(8, '\0');
    d[0] = char(0x81);
    d[1] = char(0x02);
    d[2] = char(0x3A);
    d[3] = char(0x5C);
    d[4] = char(osB);
    d[5] = char(mcuByte);
    d[6] = char(build & 0xFF);
    d[7] = char(build >> 8);
    return d;
}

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
        std::memcpy(readBuffer, t.Reply.constData(), size_t(std::min<qsizetype>(t.Reply.size(), readLen)));
        if (t.Reply.size() < readLen)
            status = USB_RECEIVELEN_ERROR;
    }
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

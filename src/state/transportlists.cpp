#include "state/transportlists.h"

QString COMProtocolToStr(TCOMProtocol protocol) {
    switch (protocol) {
    case pCDC_ORVA:
        return QStringLiteral("CDC ORVA");
    case pKRO:
        return QStringLiteral("KRO HDLC");
    default:
        return QStringLiteral("None");
    }
}

/*
 * Holds the current editor host, falling back to a static do-nothing host when none is installed.
 */
#include "tools/trconfig/configtransferhost.h"

namespace {

TConfigTransferHost gHeadless;
TConfigTransferHost* gHost = &gHeadless;

} // namespace

TConfigTransferHost& ConfigTransferHost() {
    return *gHost;
}

void SetConfigTransferHost(TConfigTransferHost* host) {
    gHost = host ? host : &gHeadless;
}

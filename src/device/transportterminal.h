#pragma once

#include "logs/terminaldata.h"

class TCOM;
class TUDP;
class TCloud;
class TmyUSBDevice;
class TTransportHost;

// The terminal's Send in terminal mode and its protocol-request Send over the serial, gateway and
// cloud transports (user-interface thread, while the device thread waits). Each sent packet is one
// terminal-log record whose error comes from the transport's status after the write.
void RegisterTransportTerminalHandlers(TmyUSBDevice& device, TCOM& com, TUDP& udp, TCloud* cloud,
                                       TTransportHost& host);

// The terminal-log error of a packet the gateway sent, by the outcome of its last write.
TTerminalError UDPError(const TUDP& udp);

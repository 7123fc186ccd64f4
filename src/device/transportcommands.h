#pragma once

class TCOM;
class TUDP;
class TCloud;
class TmyUSBDevice;
class TProgModeHost;
class TTransportHost;

// Fills the device thread's command tables and checks for the serial, gateway and cloud
// interfaces. The transports and hosts must outlive the thread. cloud may be null until the cloud
// transport is made.
void RegisterTransportHandlers(TmyUSBDevice& device, TCOM& com, TUDP& udp, TCloud* cloud,
                               TTransportHost& host, TProgModeHost& progHost);

// The protocol request of CmdKROCommand over the serial and gateway transports: the device's request
// block goes out through the transport's WriteKRO and the answer comes back into it.
void KROCommandCOM(TmyUSBDevice& device, TCOM& com, TTransportHost& host);
void KROCommandUDP(TmyUSBDevice& device, TUDP& udp, TTransportHost& host);

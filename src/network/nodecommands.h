#pragma once

// Short commands on one device of the network (the target is MeshKRO.NodeAddress: 0 the
// coordinator, a node, or 255 all nodes) and the readings of the coordinator's network parameters.
// Each runs as one network operation; false when it did not run to its end.

enum class TDeviceCommand { LEDOff, LEDOn, LEDPulse, Reset, Restart, OSRead };

// The window's "LED Red Off/On/Pulse", "Reset TR", "Restart TR" and "OS Read".
bool RunDeviceCommand(TDeviceCommand command);
// "Get Nodes Info": the bonded and discovered flags and counts read anew.
bool GetNodesInfo();
// The "Get" buttons: each reads the coordinator's value by writing a neutral one (the coordinator
// answers the previous value), stores it in the project and writes it back.
bool GetKROParams();
bool GetKROHops();
bool GetFRCParams();

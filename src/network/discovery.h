#pragma once

// Bringing the model up to date with the network; each one network operation, false when it did
// not run to its end.

// "Discovery": checks the coordinator's bonded count against its bonded map, runs the coordinator's
// discovery with the project's TX power and maximum zone, then reloads the network.
bool RunDiscovery();
// "ORVNET Network Map Update": reloads the network from the coordinator.
bool UpdateNetworkMap();
// "Enumerate": questions node MeshKRO.NodeAddress in depth (OS, prebonded modules, protocol and
// hardware profile, TR configuration, peripherals) and stores the answers in its record.
bool EnumerateNode();

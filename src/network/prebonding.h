#pragma once

// Prebonding: devices that collect the MIDs of modules asking to be bonded, for remote bonding.
// Without MeshKRO.SingleNode the command is a broadcast to all nodes (and the coordinator); with it
// (the map's popup) it addresses MeshKRO.NodeAddress. The mask byte is the project's Mask (the
// index of the window's mask item). False when the operation did not run to its end.
bool EnablePrebonding();
bool DisablePrebonding();
// "Clear flag: Prebonding provided": the prebonded MIDs of device MeshKRO.NodeAddress cleared.
bool ClearPrebonded();

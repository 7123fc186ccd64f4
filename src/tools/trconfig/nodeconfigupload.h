#pragma once

#include <functional>

// The TR configuration upload to the devices of the mesh network, through the coordinator: the
// image prepared in SetupIDE.Config goes to one address (MeshKRO.NodeAddress: 0 the coordinator, a
// node, through the remote coordinator's pass-through when the network manager works with one), or
// to all nodes as one broadcast or, in selective editing, as an acknowledged FRC broadcast of the
// changed bytes (or of a password) with a result per node in the progress dialog, where the user
// can try the unanswered nodes again. User-interface thread; the caller holds the device.

// One address. A failed request has reported itself and raises ENetworkError("KRO error").
void UploadToAddress();
// All nodes. Failures end here: "KRO error" also ends programming mode (endProgMode), an abort
// ends quietly.
void UploadToNetwork(const std::function<void()>& endProgMode);
// The dialog's Try Selected: the FRC transfer again, to the ticked nodes. Failures end quietly.
void UploadToNodes();

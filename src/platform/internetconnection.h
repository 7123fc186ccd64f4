#pragma once

#include <functional>

// True when the system reports a network connection (the reachability the network-information
// backend gives; true where no backend exists). Makes no request of its own. The backend is loaded by
// the first question asked on the application's thread (the transports ask there before their
// device-thread work: connecting, searching, adding or updating a gateway); until then other threads
// get true.
bool IsInternetConnected();

// Replaces the system's answer (tests); an empty function restores it.
void SetInternetConnectedQuery(std::function<bool()> query);

#pragma once

#include <functional>

// True when the system reports a network connection (the reachability the network-information
// backend gives; true where no backend exists). Makes no request of its own.
bool IsInternetConnected();

// Replaces the system's answer (tests); an empty function restores it.
void SetInternetConnectedQuery(std::function<bool()> query);

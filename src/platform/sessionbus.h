#pragma once

#include <functional>

// Whether no session message bus can be reached: no bus address in the environment, no bus socket
// of the user's session and no launcher program to start a bus.
bool SessionBusUnreachable();

// Runs `ask`, a first request for the session bus, with the bus address set to one that fails at
// once, then takes the address out of the environment again. Where no bus can be reached the
// message-bus library would still fork the whole process to look for its launcher along the
// program path, costly in a large process. Only while no other thread of the program runs: the
// environment has no lock.
void WithUnreachableSessionBus(const std::function<void()>& ask);

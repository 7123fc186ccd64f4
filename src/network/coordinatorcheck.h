#pragma once

// Makes sure the module behind the programmer (or the nested coordinator of the address field) is an
// ORVNET coordinator with a supported protocol version, the needed peripherals and a sufficient
// OS, switches the project to the coordinator's protocol version and reads its identity into
// MeshKRO.Coordinator. False after explaining the refusal in one message box.
bool CheckCoordinator();

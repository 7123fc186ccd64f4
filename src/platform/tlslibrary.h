#pragma once

// Loads the TLS libraries (OpenSSL's libssl and libcrypto, the versions the network library's
// TLS backend uses) and keeps them loaded; false when either cannot be loaded. The backend itself
// is set up at the first secure connection, not here.
bool LoadTlsLibraries();

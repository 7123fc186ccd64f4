#include "platform/tlslibrary.h"

#include <QLibrary>

#if __has_include(<openssl/opensslv.h>)
#include <openssl/opensslv.h>
#endif
#ifndef OPENSSL_SHLIB_VERSION
#define OPENSSL_SHLIB_VERSION 3
#endif

namespace {

// The major version in the libraries' file names (libssl.so.3).
QString LibraryVersion() {
    return QString::number(OPENSSL_SHLIB_VERSION);
}

} // namespace

bool LoadTlsLibraries() {
    // Asking the network library whether it supports TLS would set up its whole backend: OpenSSL's
    // configuration, providers, error texts and certificate store, several megabytes that stay
    // resident in every run although most never open a secure connection. The start needs to know
    // that the libraries are installed and load; the backend finds them loaded when a secure
    // connection first needs it. The handles are kept so that the libraries stay loaded.
    static QLibrary crypto(QStringLiteral("crypto"), LibraryVersion());
    static QLibrary ssl(QStringLiteral("ssl"), LibraryVersion());
    return crypto.load() && ssl.load();
}

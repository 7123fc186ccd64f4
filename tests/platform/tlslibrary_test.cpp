#include "platform/tlslibrary.h"

#include <QFile>
#include <QSet>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace {

// The files of the process's mappings whose names contain part.
QSet<QByteArray> MappedFiles(const char* part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (const qsizetype at = line.indexOf('/'); at >= 0 && line.mid(at).contains(part))
            files.insert(line.mid(at));
    return files;
}

} // namespace

// The start's check loads the very libraries the network library's TLS backend later uses: the
// backend's own set-up adds none of another version beside them, and secure connections work.
TEST(TlsLibrary, LoadsTheLibrariesTheNetworkBackendUses) {
    ASSERT_TRUE(LoadTlsLibraries());
    const QSet<QByteArray> loaded = MappedFiles("/libssl.so");
    ASSERT_EQ(loaded.size(), 1);
    ASSERT_EQ(MappedFiles("/libcrypto.so").size(), 1);

    EXPECT_TRUE(QSslSocket::supportsSsl());
    EXPECT_EQ(MappedFiles("/libssl.so"), loaded);
    EXPECT_EQ(MappedFiles("/libcrypto.so").size(), 1);
}

// Memory the HEX reader needs for a large file: a file of data records just under the 4 MB limit is
// loaded, and the growth of the peak resident memory during the load is printed as a multiple of
// the file's size, with the time the load took.
//
// Usage: bench_hexreader [kilobytes]   (default 4000)
#include "benchsupport.h"
#include "image/hexdata.h"
#include "image/hexline.h"
#include "image/hexreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

// Starts the peak anew at the present resident size.
void ResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// One data record of 16 bytes at a byte address, with its checksum.
QByteArray Record(uint16_t address) {
    QByteArray bytes;
    bytes.append(char(16)).append(char(address >> 8)).append(char(address & 0xFF)).append(char(0));
    for (int i = 0; i < 16; ++i)
        bytes.append(char(i & 1 ? 0x30 : i));
    int sum = 0;
    for (char c : bytes)
        sum += uint8_t(c);
    bytes.append(char(-sum & 0xFF));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 target = (argc > 1 ? std::max(16, atoi(argv[1])) : 4000) * qint64(1024);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.hex"));
    {
        QByteArray text;
        // Flash records of the common MCUs' application area, over and over, then the end record.
        for (uint32_t i = 0; text.size() + 64 < std::min(target, MaxImageFileSize - 16); ++i)
            text += Record(uint16_t(0x1C00 + (i % 0x200) * 16));
        text += ":00000001FF\r\n";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const qint64 size = QFile(path).size();
    auto hex = std::make_unique<THexData>();
    hex->Clear();

    const long before = ProcStatusKiB("VmRSS");
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    const THexLoadResult result = ReadHexFile(path, {}, {}, *hex);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const long peak = ProcStatusKiB("VmHWM");
    if (!result.Ok()) {
        std::fprintf(stderr, "the load failed (%d at line %d)\n", int(result.error), result.line);
        return 1;
    }
    const double grown = double(peak - before) * 1024.0;
    std::printf("HEX file of %lld bytes: loaded in %.1f ms, peak memory grew by %.0f KiB = %.2fx the file\n",
                static_cast<long long>(size), ms, grown / 1024.0, grown / double(size));
    return 0;
}

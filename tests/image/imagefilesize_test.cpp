/*
 * Two tests feed the same five readers, for text lines, HEX data, the HEX file's MCU, plug-ins and
 * firmware, with input that is no usable image, and check how each one refuses it. Each table row
 * wraps one reader in a lambda that takes a path and returns true when the refusal has the
 * expected form, so a single loop can drive readers with different signatures and error channels.
 * The first test varies the file size around MaxImageFileSize, the second passes a FIFO and then
 * an endless device under a time limit.
 */
#include "image/fwdata.h"
#include "image/hexline.h"
#include "image/hexreader.h"
#include "image/plugindata.h"
#include "testfifo.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Megabytes of line breaks are refused before their lines fill memory (they once read whole and
// passed as an empty image); every reader reports the file as unreadable.
TEST(ImageFileSize, ReadersRefuseAFileFarLargerThanAnyImage) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.hex"));
    {
        // The inner scope closes the file, which flushes it, before a reader opens the same path.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(MaxImageFileSize + 1, '\n')), MaxImageFileSize + 1);
    }
    const QString atLimit = dir.filePath(QStringLiteral("limit.hex"));
    {
        QFile f(atLimit);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text after the blanks is 15 bytes long: 2 for the first line break, 11 for the
        // record and 2 for the last break. The file is thus exactly MaxImageFileSize bytes, which
        // must still be accepted.
        ASSERT_EQ(f.write(QByteArray(MaxImageFileSize - 15, ' ') + "\r\n:00000001FF\r\n"), MaxImageFileSize);
    }
    QStringList lines;
    QString error;
    ASSERT_TRUE(ReadTextLines(atLimit, lines, &error)) << error.toStdString();
    // The blanks are one line and the record the other; the final line break does not add an empty
    // third one.
    EXPECT_EQ(lines.size(), 2);

    struct Case {
        const char* reader;
        std::function<bool(const QString&)> refuses;
    };
    const Case cases[] = {
        {"text lines",
         [&](const QString& f) {
             // Clearing the shared text keeps an earlier message from satisfying the check. The
             // list still holds the two lines read above, so the isEmpty() test also proves that a
             // refused read empties it.
             error.clear();
             return !ReadTextLines(f, lines, &error) && error.contains(QLatin1String("larger than 4 MB")) &&
                    lines.isEmpty();
         }},
        {"HEX",
         [](const QString& f) {
             THexData hex;
             return ReadHexFile(f, {}, {}, hex).error == THexLoadError::TooLarge;
         }},
        {"HEX MCU",
         [](const QString& f) {
             TMessageRecorder messages;
             return GetHexPicType(f, {}, true) == MCUUNKNOWN && messages.Messages.size() == 1 &&
                    messages.Messages[0].Text.contains(QLatin1String("larger than 4 MB"));
         }},
        {"plug-in",
         [](const QString& f) {
             auto plugin = std::make_unique<TPluginData>();
             QString reason;
             // The plug-in reader has no separate code for size: it returns Read here and for a
             // FIFO alike, so the reason text is what tells the two apart.
             return ReadPluginPackets(f, *plugin, &reason) == TPluginLoadError::Read &&
                    reason.contains(QLatin1String("larger than 4 MB"));
         }},
        {"firmware",
         [](const QString& f) {
             TMessageRecorder messages;
             QString version;
             // The recorder is local to the call, so the count covers this one load; the message
             // text is not compared.
             return !LoadFirmwareFile(f, 5, version, false) && messages.Messages.size() == 1;
         }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.refuses(big)) << c.reader;
}

// A device that never ends, or a FIFO (whose opening once waited for a writer for ever), is no
// image: every reader refuses it at once as a file it cannot read.
TEST(ImageFileSize, ReadersRefuseDevicesAndFifosAtOnce) {
    QTemporaryDir dir;
    struct Case {
        const char* reader;
        std::function<bool(const QString&)> refuses;
    };
    const Case cases[] = {
        {"text lines",
         [](const QString& f) {
             QStringList lines;
             QString error;
             return !ReadTextLines(f, lines, &error) &&
                    error.endsWith(QLatin1String("It is not a regular file.")) && lines.isEmpty();
         }},
        {"HEX",
         [](const QString& f) {
             THexData hex;
             // Unlike the oversized file, which gives TooLarge, an irregular file must give Read.
             return ReadHexFile(f, {}, {}, hex).error == THexLoadError::Read;
         }},
        {"HEX MCU",
         [](const QString& f) {
             TMessageRecorder messages;
             return GetHexPicType(f, {}, true) == MCUUNKNOWN && messages.Messages.size() == 1 &&
                    messages.Messages[0].Text.contains(QLatin1String("not a regular file"));
         }},
        {"plug-in",
         [](const QString& f) {
             auto plugin = std::make_unique<TPluginData>();
             QString reason;
             return ReadPluginPackets(f, *plugin, &reason) == TPluginLoadError::Read &&
                    reason.contains(QLatin1String("not a regular file"));
         }},
        {"firmware",
         [](const QString& f) {
             TMessageRecorder messages;
             QString version;
             return !LoadFirmwareFile(f, 5, version, false) && messages.Messages.size() == 1;
         }},
    };
    for (const Case& c : cases) {
        // Each reader gets a new FIFO under the same name, so the previous one must be gone by the
        // time the next is made.
        TTestFifo fifo(dir.filePath(QStringLiteral("image.hex")));
        ASSERT_TRUE(fifo.Made());
        // The order matters: the FIFO comes first, and the check at the top of the second round
        // sees whether that read had to be rescued. If so, the break skips the device for this
        // reader and the outer loop goes on to the next.
        for (const QString& path : {fifo.Path, QStringLiteral("/dev/zero")}) {
            // A reader that waited on the FIFO would also read the device without end.
            if (fifo.Rescued()) {
                ADD_FAILURE() << c.reader << " waited on the FIFO";
                break;
            }
            QElapsedTimer time;
            time.start();
            EXPECT_TRUE(c.refuses(path)) << c.reader << " " << path.toStdString();
            // The limit is in milliseconds and applies to each path separately.
            EXPECT_LT(time.elapsed(), 1000) << c.reader;
        }
    }
}

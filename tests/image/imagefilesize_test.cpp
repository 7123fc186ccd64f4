#include "image/fwdata.h"
#include "image/hexline.h"
#include "image/hexreader.h"
#include "image/plugindata.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Megabytes of line breaks, or a device that never ends, are refused before their lines fill memory
// (they once read whole and passed as an empty image); every reader reports the file as unreadable.
TEST(ImageFileSize, ReadersRefuseAFileFarLargerThanAnyImage) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.hex"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(MaxImageFileSize + 1, '\n')), MaxImageFileSize + 1);
    }
    const QString atLimit = dir.filePath(QStringLiteral("limit.hex"));
    {
        QFile f(atLimit);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(MaxImageFileSize - 15, ' ') + "\r\n:00000001FF\r\n"), MaxImageFileSize);
    }
    QStringList lines;
    QString error;
    ASSERT_TRUE(ReadTextLines(atLimit, lines, &error)) << error.toStdString();
    EXPECT_EQ(lines.size(), 2);

    struct Case {
        const char* reader;
        std::function<bool(const QString&)> refuses;
    };
    const Case cases[] = {
        {"text lines",
         [&](const QString& f) {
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
             return ReadPluginPackets(f, *plugin, &reason) == TPluginLoadError::Read &&
                    reason.contains(QLatin1String("larger than 4 MB"));
         }},
        {"firmware",
         [](const QString& f) {
             TMessageRecorder messages;
             QString version;
             return !LoadFirmwareFile(f, 5, version, false) && messages.Messages.size() == 1;
         }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.refuses(big)) << c.reader;
        EXPECT_TRUE(c.refuses(QStringLiteral("/dev/zero"))) << c.reader;
    }
}

#include "ide/build/compilermessages.h"
#include "ide/build/listingcheck.h"
#include "logs/outputlogs.h"
#include "testfifo.h"
#include "tools/debugger/breakpointfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The compiler's output files (its messages, its listing, its variable list) may be a FIFO, a
// device or a file far too large: each reader refuses it at once, where it once waited for a writer
// for ever or read without end.
TEST(CompilerOutputs, EachReaderRefusesAFifoADeviceAndAHugeFileAtOnce) {
    struct TReader {
        const char* Name;
        qint64 Limit;
        std::function<bool(const QString&)> Refuses;
    };
    const TReader readers[] = {
        {"messages", MaxErrFileSize,
         [](const QString& path) {
             TLineLog log(100);
             TBuildMessages messages(log);
             return !messages.ReadErrFile(path, QString());
         }},
        {"listing", MaxListingSize,
         [](const QString& path) {
             try {
                 ReadListingLines(path);
             } catch (const EListingFormat&) {
                 return true;
             }
             return false;
         }},
        {"variables", MaxVarFileSize,
         [](const QString& path) {
             QList<QByteArray> lines;
             return !ReadFileLines(path, lines) && lines.isEmpty();
         }},
    };
    QTemporaryDir dir;
    for (const TReader& reader : readers) {
        SCOPED_TRACE(reader.Name);
        TTestFifo fifo(dir.filePath(QStringLiteral("output")));
        ASSERT_TRUE(fifo.Made());
        const QString huge = dir.filePath(QStringLiteral("huge"));
        {
            QFile f(huge);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(reader.Limit + 1));
        }
        for (const QString& path : {fifo.Path, QStringLiteral("/dev/zero"), huge}) {
            // A reader that waited on the FIFO would also read the device without end.
            if (fifo.Rescued()) {
                ADD_FAILURE() << "waited on the FIFO";
                break;
            }
            EXPECT_TRUE(reader.Refuses(path)) << path.toStdString();
        }
        QFile::remove(huge);
    }
}

} // namespace

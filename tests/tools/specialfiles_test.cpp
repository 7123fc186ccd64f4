#include "common/meminifile.h"
#include "common/xmlelement.h"
#include "image/fwdata.h"
#include "network/meshkro.h"
#include "state/project.h"
#include "state/setupide.h"
#include "testfifo.h"
#include "testpaths.h"
#include "testsupport.h"
#include "tools/gwtool/gwconfig.h"
#include "tools/gwtool/gwconfigfile.h"
#include "tools/trconfig/trconfigfiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The files a user chooses in the IDE (a TR configuration in its three forms, a gateway
// description or configuration, a firmware file, any INI file) may be a FIFO or a device: each
// reader refuses it at once, where it once waited forever for a writer or read without end.
TEST(SpecialFiles, EveryReaderRefusesAFifoAndADeviceAtOnce) {
    CreateCurrentProject();
    SetupIDE.PathConfiguration = QString::fromUtf8(ORVA_CONFIG_DIR);
    SetupIDE.Config = TConfig();
    MeshKRO.ConfigLoaded = false;
    TMessageRecorder messages;
    struct TReader {
        const char* Name;
        std::function<bool(const QString&)> Refuses;
    };
    const TReader readers[] = {
        {"XML definition",
         [](const QString& path) {
             TXmlElement root;
             QString error;
             return !LoadXmlFile(path, root, &error) && error == QLatin1String("is not a regular file");
         }},
        {"gateway description",
         [](const QString& path) {
             TGWConfig config;
             int size = 0;
             return ReadGWDescriptionFile(path, 17, config, size) != gdOK;
         }},
        {"TR configuration XML", [](const QString& path) { return LoadTRConfigXML(path, false) == 2; }},
        {"TR configuration archive",
         [](const QString& path) {
             QByteArray content;
             bool empty = false;
             ReadConfigArchive(path, content, [&empty](const QByteArray& archive, QByteArray&, QString&) {
                 empty = archive.isEmpty();
                 return false;
             });
             return empty;
         }},
        {"TR configuration record",
         [](const QString& path) {
             QByteArray record;
             return ReadTRConfigFile(path, record) == 1 && record.isEmpty();
         }},
        {"firmware",
         [](const QString& path) {
             QString version;
             return !LoadFirmwareFile(path, 5, version, false);
         }},
        {"INI file",
         [](const QString& path) {
             const TMemIniFile ini(path);
             return !ini.IsLoaded() && ini.ErrorString().contains(QLatin1String("is not a regular file"));
         }},
    };
    QTemporaryDir dir;
    for (const TReader& reader : readers) {
        SCOPED_TRACE(reader.Name);
        TTestFifo fifo(dir.filePath(QStringLiteral("chosen")));
        ASSERT_TRUE(fifo.Made());
        for (const QString& path : {fifo.Path, QStringLiteral("/dev/zero")}) {
            // A reader that waited on the FIFO would also read the device without end.
            if (fifo.Rescued()) {
                ADD_FAILURE() << "waited on the FIFO";
                break;
            }
            QElapsedTimer time;
            time.start();
            EXPECT_TRUE(reader.Refuses(path)) << path.toStdString();
            EXPECT_LT(time.elapsed(), 1000) << path.toStdString();
        }
    }
    SetupIDE.Config = TConfig();
    FreeCurrentProject();
}

// An INI file far beyond any real one of its kind is refused with the reason in the Output log,
// and the reader of the kind reports it; a large project within its limit still opens.
TEST(SpecialFiles, IniFilesAreReadWithinTheLimitOfTheirKind) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.gwcnfg"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[NG-E2]\r\nVersion=1\r\nType=17\r\nData=");
        f.write(QByteArray((IniLimit::GatewayConfig), 'A'));
        f.write("\r\n");
    }
    {
        TOutputLogRecorder log;
        const TMemIniFile ini(big, IniLimit::GatewayConfig);
        EXPECT_FALSE(ini.IsLoaded());
        EXPECT_TRUE(ini.ErrorString().endsWith(QLatin1String("the file is larger than 1 MB.")))
            << ini.ErrorString().toStdString();
        ASSERT_EQ(log.Lines.size(), 1);
        EXPECT_TRUE(log.Lines[0].contains(QLatin1String("is larger than 1 MB")));
    }
    {
        TMessageRecorder messages;
        TGWConfig model;
        QByteArray image;
        EXPECT_FALSE(OpenGWConfigFile(big, 17, 1, 64, model, image));
        EXPECT_EQ(messages.Messages.size(), 1u);
        EXPECT_TRUE(image.isEmpty());
    }
    // The same file is well within the limit of a project.
    EXPECT_TRUE(TMemIniFile(big, IniLimit::Project).IsLoaded());
}

} // namespace

// Reads large inputs through the project and XML readers and prints the time of each: projects
// of 40,000 and 100,000 file entries, a TR configuration XML with 100,000 attributes on one
// element (refused before it is parsed), and one of the same size with a few attributes on each
// of many elements. The times should grow in step with the size.
#include "cmd/config_cmd.h"
#include "common/config.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The test fixture project with its C file list grown to `entries` copies of its first entry.
QByteArray ProjectWithEntries(const QByteArray& fixture, int entries) {
    const qsizetype at = fixture.indexOf("[C Files]\r\nExpand=1\r\n");
    const qsizetype first = fixture.indexOf("File0=", at);
    const qsizetype end = fixture.indexOf("\r\n\r\n", first);
    if (at < 0 || first < 0 || end < 0)
        return QByteArray();
    const QByteArray value = fixture.mid(first + 6, fixture.indexOf("\r\n", first) - first - 6);
    QByteArray list;
    list.reserve(qsizetype(entries) * (value.size() + 16));
    for (int i = 0; i < entries; ++i)
        list += "File" + QByteArray::number(i) + '=' + value + "\r\n";
    return fixture.left(first) + list + fixture.mid(end + 2);
}

void LoadProject(const QDir& dir, const QByteArray& fixture, int entries) {
    const QString path = dir.filePath(QStringLiteral("big%1.orvaprj").arg(entries));
    if (!WriteAll(path, ProjectWithEntries(fixture, entries))) {
        std::printf("project of %d entries: cannot write %s\n", entries, qPrintable(path));
        return;
    }
    TProject project;
    QElapsedTimer timer;
    timer.start();
    const bool loaded = project.LoadFilePrj(path);
    std::printf("project of %d entries (%lld bytes): %s in %lld ms, %zu entries read\n", entries,
                static_cast<long long>(QFile(path).size()), loaded ? "loaded" : "NOT LOADED",
                static_cast<long long>(timer.elapsed()), project.SourceFile.size());
}

void LoadConfigXml(const QDir& dir, const char* what, const QByteArray& xml) {
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    if (!WriteAll(path, xml))
        return;
    TConfig config;
    QString outcome = QStringLiteral("read");
    QElapsedTimer timer;
    timer.start();
    try {
        cmd::LoadTRConfigXML(config, path);
    } catch (const std::exception& e) {
        outcome = QStringLiteral("refused (%1)").arg(QString::fromLatin1(e.what()));
    }
    std::printf("TR configuration XML, %s (%lld bytes): %s in %lld ms\n", what,
                static_cast<long long>(xml.size()), qPrintable(outcome),
                static_cast<long long>(timer.elapsed()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SetupIDE.PathConfiguration = QStringLiteral(ORVA_CONFIG_DIR);
    // The project folder holds every file the fixture names, so only the reading is timed.
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("prj/logs"));
    QDir(root.path()).mkpath(QStringLiteral("prj/lib"));
    const QDir dir(root.filePath(QStringLiteral("prj")));
    for (const char* name : {"prj/main.c", "prj/lib/util.c", "prj/main.hex", "notes.txt"})
        WriteAll(root.filePath(QString::fromLatin1(name)), QByteArray());
    QByteArray fixture = ReadAll(QStringLiteral(ORVA_TEST_DATA_DIR "/project/roundtrip.orvaprj"));
    fixture.replace("@DIR@", root.filePath(QStringLiteral("prj")).toUtf8());
    if (fixture.isEmpty()) {
        std::printf("project fixture not found\n");
        return 1;
    }
    LoadProject(dir, fixture, 40000);
    LoadProject(dir, fixture, 100000);

    QByteArray attributes = "<ConfigGroup Name=\"Configurations\" Version=\"3.00\"";
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    attributes += "/>";
    LoadConfigXml(dir, "100,000 attributes on one element", attributes);

    QByteArray elements = "<ConfigGroup Name=\"Configurations\" Version=\"3.00\">";
    for (int id = 1; elements.size() < attributes.size(); ++id)
        elements += "<ConfigByte ID=\"" + QByteArray::number(id) + "\" Name=\"n\" Value=\"2\"/>";
    elements += "</ConfigGroup>";
    LoadConfigXml(dir, "a few attributes on each of many elements", elements);
    return 0;
}

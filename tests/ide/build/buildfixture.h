#pragma once

#include "fakecompiler.h"

#include "state/project.h"
#include "state/setupide.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A folder holding one C source for the build tests.
class TSourceFolder {
public:
    QString Dir() const { return FDir.path(); }
    QString File(const QString& name) const { return FDir.filePath(name); }

    // Writes the source (lines joined with CR LF) and returns its path.
    QString WriteSource(const QStringList& lines, const QString& name = QStringLiteral("main.c")) {
        const QString path = FDir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        return path;
    }

    QString ReadText(const QString& name) const {
        QFile f(FDir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir FDir;
};

// A C source with an application, a handler placed at its define and the markers given.
inline QStringList AppSource(const QStringList& body, const QString& flags = QString(),
                             const QStringList& handler = {QStringLiteral("    clrwdt();")}) {
    QStringList lines = {QStringLiteral("// FAKECC: ") + flags,
                         QStringLiteral("#define CUSTOM_HANDLER_ADDRESS 0x3A20"),
                         QStringLiteral("void APPLICATION(void)"), QStringLiteral("{")};
    lines << body << QStringLiteral("}") << QStringLiteral("bit CustomKroHandler()") << QStringLiteral("{")
          << handler << QStringLiteral("}");
    return lines;
}

// Fresh settings and a fresh project for an RM-41 module whose compiler is the stand-in.
inline TProject* NewBuildProject(int showBuildWindow = 1) {
    SetupIDE = TSetupIDE();
    SetupIDE.LoadHWDefinition();
    SetupIDE.KRO.Version = TKRO::KnownVersions();
    FreeCurrentProject();
    TProject* project = CreateCurrentProject();
    project->FCompiler = FakeCompilerPath();
    project->FCompilerOptions = QStringLiteral("-a -bu -Q -Vn -cif -dc");
    project->FModuleType = 8;
    project->FModuleOS = 12;
    project->FShowBuildWindow = showBuildWindow;
    return project;
}

// Makes path the project's one C source, selected.
inline void UseSourceFile(TProject& project, const QString& path) {
    TFileInPrj e;
    e.Name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    e.AbsPath = path;
    e.FileType = cFile;
    e.Using = true;
    e.Exists = true;
    project.SourceFile = {e};
}

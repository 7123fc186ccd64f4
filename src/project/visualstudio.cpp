/*
 * Turns an editor command template into a program and its arguments and starts it detached on a
 * source file. Connect has to succeed first: it looks the program up and sets FConnected, without
 * which OpenFile returns at once. Both split the stored command through EditorArguments, so the
 * program looked up is the one started. A failed lookup or start is passed to FOnError if it is
 * set.
 */
#include "project/visualstudio.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

struct TVersion {
    const char* Identifier;
    const char* Product;
};

// The position in the table is the version id: 2 gives "VisualStudio.DTE.8.0". Inserting or
// reordering rows changes what existing ids mean.
const TVersion Versions[] = {
    {"VisualStudio.DTE.7", "Microsoft VisualStudio 2002"},
    {"VisualStudio.DTE.7.1", "Microsoft VisualStudio 2003"},
    {"VisualStudio.DTE.8.0", "Microsoft VisualStudio 2005"},
    {"VisualStudio.DTE.9.0", "Microsoft VisualStudio 2008"},
    {"VisualStudio.DTE.10.0", "Microsoft VisualStudio 2010"},
    {"VisualStudio.DTE.11.0", "Microsoft VisualStudio 2012"},
    {"VisualStudio.DTE.12.0", "Microsoft VisualStudio 2013"},
    {"VisualStudio.DTE.13.0", "Microsoft VisualStudio 2014"},
    {"VisualStudio.DTE.14.0", "Microsoft VisualStudio 2015"},
    {"VisualStudio.DTE.15.0", "Microsoft VisualStudio 2017"},
};

} // namespace

TVisualStudio::TVisualStudio(const QString& editorCommand) : FCommand(editorCommand.trimmed()) {}

QString TVisualStudio::VersionIdentifier(uint8_t id) {
    return id < std::size(Versions) ? QString::fromLatin1(Versions[id].Identifier) : QString();
}

QString TVisualStudio::ProductName(uint8_t id) {
    return id < std::size(Versions) ? QString::fromLatin1(Versions[id].Product) : QString();
}

QStringList TVisualStudio::EditorArguments(const QString& editorCommand, const QString& fileName, int line,
                                           QString& program) {
    // Split before the placeholders are filled in, so a file path with spaces stays one argument.
    QStringList words = QProcess::splitCommand(editorCommand);
    program = words.isEmpty() ? QString() : words.takeFirst();
    // Zero and negative lines become 1.
    const QString lineText = QString::number(std::max(1, line));
    bool hasFile = false;
    bool hasLine = false;
    for (QString& w : words) {
        hasFile |= w.contains(QLatin1String("%f"));
        hasLine |= w.contains(QLatin1String("%l"));
        w.replace(QLatin1String("%f"), fileName);
        w.replace(QLatin1String("%l"), lineText);
    }
    if (!hasFile) {
        if (!hasLine)
            words << QLatin1Char('+') + lineText;
        words << fileName;
    }
    return words;
}

void TVisualStudio::Report(const QString& text) {
    if (FOnError)
        FOnError(text);
}

bool TVisualStudio::Connect(uint8_t VSversionID) {
    FVSversion = VersionIdentifier(VSversionID);
    QString program;
    EditorArguments(FCommand, QString(), 1, program);
    // A program with a slash is tested as a path; a bare name is searched for in PATH.
    const bool found =
        !FVSversion.isEmpty() && !program.isEmpty() &&
        (program.contains(QLatin1Char('/')) ? QFileInfo(program).isExecutable()
                                            : !QStandardPaths::findExecutable(program).isEmpty());
    if (!found) {
        Report(QStringLiteral("COM object access error.\rThe ") + ProductName(VSversionID) +
               QStringLiteral(" is not installed or") + QStringLiteral("\r") +
               QStringLiteral("wrong Microsoft Visual Studio version is selected."));
        return false;
    }
    FConnected = true;
    return true;
}

bool TVisualStudio::OpenFile(const QString& FileName, int LineNum) {
    if (!FConnected)
        return false;
    // The editor starts in the file's own folder, where a relative path would no longer resolve,
    // so it gets the absolute one.
    const QFileInfo fi(FileName);
    QString program;
    const QStringList args = EditorArguments(FCommand, fi.absoluteFilePath(), LineNum, program);
    if (!fi.isFile() || !QProcess::startDetached(program, args, fi.absolutePath())) {
        Report(QStringLiteral("The ") + FileName + QStringLiteral(" file cannot be opened by Visual Studio"));
        return false;
    }
    return true;
}

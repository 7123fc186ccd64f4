/*
 * Tries the candidate places in order and keeps the first file that loads and resolves the whole
 * list of functions.
 */
#include "common/programmodule.h"

#include <QCoreApplication>
#include <QLibrary>

bool LoadProgramModule(QLibrary& library, const char* fileName, const char* builtFile,
                       std::initializer_list<const char*> functions) {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromUtf8(fileName);
    const QString places[] = {dir + u'/' + name, dir + QStringLiteral("/../lib/orva-ide/") + name,
                              QString::fromUtf8(builtFile)};
    for (const QString& file : places) {
        library.setFileName(file);
        if (!library.load())
            continue;
        bool all = true;
        for (const char* function : functions)
            all = all && library.resolve(function);
        if (all)
            return true;
        // A file that loads but lacks a function must not stay loaded when the next place is tried
        // or the call fails.
        library.unload();
    }
    return false;
}

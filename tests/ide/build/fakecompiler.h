#pragma once

#include "testpaths.h"

#include <QString>
#include <QStringList>

// The stand-in compiler built with the tests (tests/support/programs/fakecc5x.cpp).
inline QString FakeCompilerPath() {
    return QStringLiteral(ORVA_BINARY_DIR "/tests/orva_fakecc5x");
}

#include <ostream>

// Readable QStrings in the test failures of this folder.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "[\n";
    for (const QString& s : l)
        *os << "  \"" << s.toStdString() << "\"\n";
    *os << "]";
}

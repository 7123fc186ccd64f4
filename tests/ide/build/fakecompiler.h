#pragma once

#include <QString>

// The stand-in compiler built with the tests (tests/support/programs/fakecc5x.cpp).
inline QString FakeCompilerPath() {
    return QStringLiteral(ORVA_BINARY_DIR "/tests/orva_fakecc5x");
}

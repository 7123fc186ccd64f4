# Precompiled headers: most of a file's compile time goes into parsing the same Qt, standard library
# and GoogleTest headers again. Each kind of target precompiles the headers most of its files use
# once; programs and test executables of the same kind reuse that precompiled header.
#
# Only headers from outside the project go in here: a change to our own headers must rebuild only the
# files that include them, and the precompiled header must stay the same in every checkout so that
# the compiler cache serves it (and every file compiled with it) from any worktree.

set(ORVA_PCH_CORE
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject> <QString>
    <QStringList>
    <algorithm> <array> <cstdint> <cstring> <functional> <memory> <optional> <vector>)

set(ORVA_PCH_GUI ${ORVA_PCH_CORE}
    <QAction> <QApplication> <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QMenu>
    <QPushButton> <QVBoxLayout> <QWidget>)

set(ORVA_PCH_TEST_EXTRA <QCoreApplication> <QTemporaryDir> <gtest/gtest.h>)

# Precompiles the headers that follow `target` for it (when ORVA_PCH is on).
function(orva_precompile target)
    if(ORVA_PCH)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# `target` compiles with the precompiled header of `owner`, which has the same compile flags.
function(orva_reuse_pch target owner)
    if(ORVA_PCH)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    endif()
endfunction()

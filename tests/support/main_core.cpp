#include <QCoreApplication>

#include <gtest/gtest.h>

#include "common/namedlookup.h"
#include "tsansuppressions.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A lookup of an action, menu or control by a name nothing registered fails the running test.
    SetUnknownNameHandler([](const QString& kind, const QString& name) {
        ADD_FAILURE() << kind.toStdString() << " \"" << name.toStdString() << "\" is not registered";
    });
    return RUN_ALL_TESTS();
}

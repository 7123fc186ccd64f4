#include <QApplication>

#include <gtest/gtest.h>

#include "common/namedlookup.h"
#include "common/ui/sharedstyleicons.h"
#include "openedurls.h"
#include "tsansuppressions.h"
#include "support/ui/clipcheck.h"

#include <QFile>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ShareStandardIcons(); // the style the program runs with
    TOpenedUrls::Instance().Install();
    ::testing::InitGoogleTest(&argc, argv);
    // A lookup of an action, menu or control by a name nothing registered fails the running test.
    SetUnknownNameHandler([](const QString& kind, const QString& name) {
        ADD_FAILURE() << kind.toStdString() << " \"" << name.toStdString() << "\" is not registered";
    });
    // Every window a test shows is looked at as it appears, and a window not drawn whole fails the
    // test that showed it (its pages are walked by the menu walk, not here: a test finds its windows
    // as it left them). ORVA_CLIP_REPORT=file adds the findings and the windows seen to that file.
    TClipWatch clip(false);
    clip.FailTests(true);
    const int result = RUN_ALL_TESTS();
    if (!qEnvironmentVariableIsEmpty("ORVA_CLIP_REPORT")) {
        QFile report(qEnvironmentVariable("ORVA_CLIP_REPORT"));
        if (report.open(QIODevice::Append))
            report.write(("windows: " + clip.WindowsSeen().join(", ") + "\n" + clip.Findings().join('\n') + "\n")
                             .toUtf8());
    }
    return result;
}

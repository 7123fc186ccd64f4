#include "common/messagesink.h"
#include "common/ui/mainwindowowner.h"
#include "ide/shell/ui/formmessage.h"
#include "project/setupidefile.h"
#include "state/setupide.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVA_IDE"));
    TFormMessage::Install();

    // Without its settings file the installation is incomplete: nothing else can start.
    SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
    if (!TSetupIDEFile::Exists()) {
        InfoShow(0, mtError, QStringLiteral("Incorrect instalation."), cbClose, 300, 2);
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ORVA IDE"));
    window.resize(1024, 700);
    SetMainWindowOwner(&window);
    window.show();
    return app.exec();
}

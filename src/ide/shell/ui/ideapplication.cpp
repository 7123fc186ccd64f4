#include "ide/shell/ui/ideapplication.h"

#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/ziparchive.h"
#include "ide/shell/commandline.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/formmessage.h"
#include "project/setupidefile.h"
#include "state/setupide.h"

#include <QApplication>
#include <QSslSocket>

#include <system_error>

int RunIDE(int argc, char* argv[], const std::function<void(TFormMain&)>& windowMade) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVA_IDE"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVA IDE"));
    if (!MessageHandlerInstalled())
        TFormMessage::Install();

    // Without its settings file the installation is incomplete: nothing else can start.
    SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
    if (!TSetupIDEFile::Exists()) {
        InfoShow(0, mtError, QStringLiteral("Incorrect instalation."), cbClose, 300, 2);
        return 1;
    }
    if (!QSslSocket::supportsSsl()) {
        InfoShow(0, mtError, QStringLiteral("Unable to load SSL library.\rReinstall ORVA IDE."), cbClose, 300,
                 2);
        return 1;
    }
    if (!ZipLibraryAvailable()) {
        InfoShow(0, mtError, QStringLiteral("Unable to load 7zip library.\rReinstall ORVA IDE."), cbClose,
                 300, 2);
        return 1;
    }
    try {
        InstanceRegistered = true;
        if (RegisterInstance(InstanceWindowId(), 3)) {
            InfoShow(0, mtWarning, QStringLiteral("Just 3 IDE instances can run at the same time."), cbOK,
                     400, 0);
            return 1;
        }
    } catch (const std::system_error& e) {
        InfoShow(0, mtError, QString::fromLocal8Bit(e.what()), cbClose, 300, 2);
        return 1;
    }

    int code = 0;
    {
        TFormMain window(app.arguments().mid(1));
        if (windowMade)
            windowMade(window);
        window.show();
        const QString project = StartProject(window.CommandLineProject(), SetupIDE.OpenProject,
                                             window.LastProject(), SetupIDE.DefaultProject);
        if (!project.isEmpty())
            window.OpenProject(project);
        code = QApplication::exec();
    }
    ReleaseInstance();
    return code;
}

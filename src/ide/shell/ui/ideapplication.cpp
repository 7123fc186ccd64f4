#include "ide/shell/ui/ideapplication.h"

#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/ziparchive.h"
#include "ide/shell/commandline.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/formmessage.h"
#include "platform/tlslibrary.h"
#include "project/setupidefile.h"
#include "state/setupide.h"

#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>

#include <system_error>
#include <thread>

namespace {

// Two shared stores of Qt take tens of milliseconds to fill and are first needed by the window's
// first frame: the font database (the system's font list) and the image-format plug-ins, all of
// which Qt loads with their libraries at the first picture read. Qt fills both under its own locks
// for any thread, so a worker fills them while the start-up checks run and the window is built.
class TFirstFramePreload {
public:
    TFirstFramePreload()
        : FWorker([] {
              QFontDatabase::families();
              static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\0\0\0\0:~\x9bU"
                                        "\0\0\0\nIDATx\x9c""c`\0\0\0\x02\0\x01H\xaf\xa4q\0\0\0\0IEND\xae""B`\x82";
              QByteArray picture = QByteArray::fromRawData(png, sizeof png - 1);
              QBuffer device(&picture);
              device.open(QIODevice::ReadOnly);
              QImageReader::imageFormat(&device); // asks every plug-in whether it reads this
          }) {}
    ~TFirstFramePreload() { FWorker.join(); }

private:
    std::thread FWorker;
};

} // namespace

int RunIDE(int argc, char* argv[], const std::function<void(TFormMain&)>& windowMade) {
    QApplication app(argc, argv);
    const TFirstFramePreload preload;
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
    if (!LoadTlsLibraries()) {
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

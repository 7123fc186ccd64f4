#include "ide/shell/ui/ideapplication.h"

#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/ui/sharedstyleicons.h"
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
#include <QIcon>
#include <QImageReader>

#include <future>
#include <latch>
#include <system_error>
#include <thread>

namespace {

// Three shared stores of Qt take milliseconds each to fill and are first needed while the window is
// built or drawn: the icon theme (its index file read and its folders searched, at the first
// standard picture), the font database (the system's font list) and the image-format plug-ins
// (loaded with their libraries at the first picture read). A worker fills them while the start-up
// checks run. Qt guards the fonts and the plug-ins with its own locks, so the window may be built
// while the worker is still at them; the icon theme has no lock, so nothing on this thread asks for
// a picture before the worker is done with it (`WaitForIconTheme`).
class TFirstFramePreload {
public:
    TFirstFramePreload()
        : FWorker([this] {
              QIcon::hasThemeIcon(QStringLiteral("document-open"));
              FIconTheme.count_down();
              QFontDatabase::families();
              static const char png[] =
                  "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\0\0\0\0:~\x9bU"
                  "\0\0\0\nIDATx\x9c\x63`\0\0\0\x02\0\x01H\xaf\xa4q\0\0\0\0IEND\xae\x42`\x82";
              QByteArray picture = QByteArray::fromRawData(png, sizeof png - 1);
              QBuffer device(&picture);
              device.open(QIODevice::ReadOnly);
              QImageReader::imageFormat(&device); // asks every plug-in whether it reads this
          }) {}
    ~TFirstFramePreload() {
        WaitForIconTheme();
        FWorker.join();
    }
    void WaitForIconTheme() { FIconTheme.wait(); }
    // Whether the TLS libraries and the zip library load: the start refuses to go on without them.
    // They are loaded by a thread of their own from the start on (the crypto library they bring is
    // large); its future waits for it when the start ends early.
    struct TLibraries {
        bool Tls = false;
        bool Zip = false;
    };
    TLibraries Libraries() { return FLibraries.get(); }

private:
    std::latch FIconTheme{1};
    std::thread FWorker;
    std::future<TLibraries> FLibraries = std::async(std::launch::async, [] {
        TLibraries loaded;
        loaded.Tls = LoadTlsLibraries();
        loaded.Zip = loaded.Tls && ZipLibraryAvailable();
        return loaded;
    });
};

} // namespace

int RunIDE(int argc, char* argv[], const std::function<void(TFormMain&)>& windowMade) {
    QApplication app(argc, argv);
    ShareStandardIcons();
    TFirstFramePreload preload;
    QApplication::setApplicationName(QStringLiteral("ORVA_IDE"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVA IDE"));
    if (!MessageHandlerInstalled())
        TFormMessage::Install();
    // A refusal's message box draws a standard picture, so it waits for the worker's icon theme.
    const auto refuse = [&preload](auto&&... args) {
        preload.WaitForIconTheme();
        InfoShow(std::forward<decltype(args)>(args)...);
        return 1;
    };

    // Without its settings file the installation is incomplete: nothing else can start.
    SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
    if (!TSetupIDEFile::Exists())
        return refuse(0, mtError, QStringLiteral("Incorrect instalation."), cbClose, 300, 2);
    const TFirstFramePreload::TLibraries libraries = preload.Libraries();
    if (!libraries.Tls)
        return refuse(0, mtError, QStringLiteral("Unable to load SSL library.\rReinstall ORVA IDE."), cbClose,
                      300, 2);
    if (!libraries.Zip)
        return refuse(0, mtError, QStringLiteral("Unable to load 7zip library.\rReinstall ORVA IDE."),
                      cbClose, 300, 2);
    try {
        InstanceRegistered = true;
        if (RegisterInstance(InstanceWindowId(), 3))
            return refuse(0, mtWarning, QStringLiteral("Just 3 IDE instances can run at the same time."),
                          cbOK, 400, 0);
    } catch (const std::system_error& e) {
        return refuse(0, mtError, QString::fromLocal8Bit(e.what()), cbClose, 300, 2);
    }

    int code = 0;
    {
        preload.WaitForIconTheme();
        TFormMain window(app.arguments().mid(1));
        if (windowMade)
            windowMade(window);
        // The start's project opens into the window before it first shows, so that the window is
        // laid out and drawn once, with the project, instead of twice.
        window.PrepareFirstShow();
        const QString project = StartProject(window.CommandLineProject(), SetupIDE.OpenProject,
                                             window.LastProject(), SetupIDE.DefaultProject);
        if (!project.isEmpty())
            window.OpenProject(project);
        window.show();
        code = QApplication::exec();
    }
    ReleaseInstance();
    return code;
}

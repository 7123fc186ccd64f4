#include "ide/shell/ui/ideapplication.h"

#include "common/instancetable.h"
#include "common/messagesink.h"
#include "common/ui/sharedstyleicons.h"
#include "common/ziparchive.h"
#include "ide/shell/commandline.h"
#include "ide/shell/helplaunchers.h"
#include "ide/shell/ui/formmain.h"
#include "ide/shell/ui/formmessage.h"
#include "platform/memorypages.h"
#include "platform/sessionbus.h"
#include "platform/tlslibrary.h"
#include "project/setupidefile.h"
#include "state/setupide.h"

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>

#include <future>
#include <latch>
#include <system_error>
#include <thread>

namespace {

// The standard pictures the main window draws in its first frame, in the order it asks for them.
constexpr QStyle::StandardPixmap StartPictures[] = {
    QStyle::SP_DriveNetIcon,
    QStyle::SP_FileIcon,
    QStyle::SP_DialogOpenButton,
    QStyle::SP_DialogCloseButton,
    QStyle::SP_FileDialogDetailedView,
    QStyle::SP_TitleBarNormalButton,
    QStyle::SP_TitleBarCloseButton,
    QStyle::SP_DirHomeIcon,
    QStyle::SP_DialogSaveButton,
    QStyle::SP_FileDialogNewFolder,
    QStyle::SP_FileDialogStart,
    QStyle::SP_BrowserReload,
    QStyle::SP_MediaSeekForward,
    QStyle::SP_ArrowUp,
    QStyle::SP_MessageBoxInformation,
    QStyle::SP_ComputerIcon,
    QStyle::SP_DialogNoButton,
    QStyle::SP_DialogDiscardButton,
    QStyle::SP_TitleBarContextHelpButton,
    QStyle::SP_TabCloseButton,
};

// Whether the TLS libraries and the zip library load: the start refuses to go on without them. They
// are loaded by a thread of its own beside the other workers (the crypto library they bring is
// large). Not before the application object: the loader's lock would hold up the loading of the
// display's platform plug-in.
struct TLibraries {
    bool Tls = false;
    bool Zip = false;
};

std::future<TLibraries> LoadLibraries() {
    return std::async(std::launch::async, [] {
        TLibraries loaded;
        loaded.Tls = LoadTlsLibraries();
        loaded.Zip = loaded.Tls && ZipLibraryAvailable();
        return loaded;
    });
}

// Three shared stores of Qt take milliseconds each to fill and are first needed while the window is
// built or drawn: the icon theme and the standard pictures (each decoded in every size it has, up to
// 128 pixels), the font database (the system's font list) and the image-format plug-ins (loaded
// with their libraries at the first picture read). Two workers fill them while the start-up checks
// run and the window is built. Qt guards the fonts and the plug-ins with its own locks and the
// shared style guards the icon theme and its pictures, so the window may be built meanwhile; only
// a search of the icon theme outside the style (a file's picture in the project tree) waits until
// the pictures are read (`WaitForPictures`).
class TFirstFramePreload {
public:
    TFirstFramePreload()
        : FPictures([this] {
              PrepareStandardIcons(StartPictures);
              FPicturesRead.count_down();
          }),
          FFonts([] {
              QFontDatabase::families();
              // The application font's fallback families (a font-configuration search) are kept for
              // every thread; measuring a text in it finds them.
              QFontMetrics(QGuiApplication::font()).horizontalAdvance(QStringLiteral("ORVA 4"));
          }) {}
    ~TFirstFramePreload() {
        FPictures.join();
        FFonts.join();
    }
    void WaitForPictures() { FPicturesRead.wait(); }

private:
    std::latch FPicturesRead{1};
    std::thread FPictures;
    std::thread FFonts;
};

// The first frame is drawn into the backing store's picture, memory the system hands out page by page
// at the first write to each (some 700 pages for a window of 1060 x 700). A worker asks for all of it
// at once while the window's thread still lays the window out, so that the first paint does not stop
// at every page. The backing store is sized now as the first paint would size it.
std::jthread PrepareFrameMemory(QWidget& window) {
    QBackingStore* store = window.backingStore();
    if (!store)
        return {};
    if (store->size() != window.size())
        store->resize(window.size());
    const auto* picture = dynamic_cast<const QImage*>(store->paintDevice());
    if (!picture || picture->isNull())
        return {};
    return std::jthread([bits = picture->constBits(), size = size_t(picture->sizeInBytes())] {
        PopulateWritablePages(bits, size);
    });
}

} // namespace

int RunIDE(int argc, char* argv[], const std::function<void(TFormMain&)>& windowMade) {
    // On X the window's pictures reach the server through shared memory unless this is set, and each
    // flush then waits for the server's completion event: the status LED's blink (a change every
    // 100 ms) woke the program's event-queue thread and its window thread several times a flush, most
    // of what the program did at rest. Sent over the connection a flush waits for nothing. The
    // variable is read only as the application connects to the display, so it is taken away again
    // at once: programs the IDE starts keep their own choice. A user's own setting holds.
    const bool sharedMemoryOff = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
    if (sharedMemoryOff)
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    if (sharedMemoryOff)
        qunsetenv("QT_XCB_NO_MITSHM");
    // Qt's accessibility bridge asks for the session bus when a control first asks whether an
    // assistive tool listens. Where no bus can be reached it is asked now, before the start's
    // workers run, with an address that fails at once.
    if (SessionBusUnreachable())
        WithUnreachableSessionBus([] { QAccessible::isActive(); });
    std::future<TLibraries> libraries = LoadLibraries();
    ShareStandardIcons();
    TFirstFramePreload preload;
    QApplication::setApplicationName(QStringLiteral("ORVA_IDE"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVA IDE"));
    if (!MessageHandlerInstalled())
        TFormMessage::Install();
    // Help pages, documents and web pages go to the desktop's opener, whose failure is reported.
    (new TDesktopOpener(&app))->Install();
    // A refusal's message box draws a standard picture: it is made once the workers are done with
    // the pictures.
    const auto refuse = [&preload](auto&&... args) {
        preload.WaitForPictures();
        InfoShow(std::forward<decltype(args)>(args)...);
        return 1;
    };

    // Without its settings file the installation is incomplete: nothing else can start.
    SetupIDE.DataPath = TSetupIDEFile::DefaultDataPath();
    if (!TSetupIDEFile::Exists())
        return refuse(0, mtError, QStringLiteral("Incorrect instalation."), cbClose, 300, 2);
    const TLibraries loaded = libraries.get();
    if (!loaded.Tls)
        return refuse(0, mtError, QStringLiteral("Unable to load SSL library.\rReinstall ORVA IDE."), cbClose,
                      300, 2);
    if (!loaded.Zip)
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
        TFormMain window(app.arguments().mid(1));
        if (windowMade)
            windowMade(window);
        // The project's tree searches the icon theme for its files' pictures.
        preload.WaitForPictures();
        // The start's project opens into the window before it first shows, so that the window is
        // laid out and drawn once, with the project, instead of twice.
        window.PrepareFirstShow();
        const QString project = StartProject(window.CommandLineProject(), SetupIDE.OpenProject,
                                             window.LastProject(), SetupIDE.DefaultProject);
        if (!project.isEmpty())
            window.OpenProject(project);
        window.show();
        const std::jthread frameMemory = PrepareFrameMemory(window);
        code = QApplication::exec();
    }
    ReleaseInstance();
    return code;
}

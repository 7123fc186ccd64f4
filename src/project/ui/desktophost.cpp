/*
 * Turns the main window's geometry, docks and toolbars into byte streams and back, and files them
 * under desktop names through TDesktopLayouts. The save methods take a fresh stream from Window
 * and pass it on with the project's file name. The load methods fetch a stream and hand it to the
 * matching apply method, an empty stream counting as nothing stored. Names and Current are edited
 * from outside and decide what an automatic save writes. Window must be set before a stream is
 * made or applied, as it is used unchecked.
 */
#include "project/ui/desktophost.h"

#include "project/desktoplayouts.h"
#include "state/project.h"

#include <QDataStream>
#include <QDockWidget>
#include <QIODevice>
#include <QMainWindow>
#include <QToolBar>

namespace {
// Versions given to saveState so that a dock stream is never applied as a toolbar stream.
constexpr int kLayoutVersion = 0x4C41;
constexpr int kToolBarVersion = 0x5442;
const quint32 kLayoutMagic = 0x4F524C59; // "ORLY"
} // namespace

// The project's callback captures this host, so it has to be cleared before the host is gone.
TDesktopHost::~TDesktopHost() {
    Attach(nullptr);
}

// FAttached remembers whose callback was set, apart from the public Project field, which others
// can reassign. Null only detaches.
void TDesktopHost::Attach(TProject* project) {
    if (FAttached)
        FAttached->OnSaveDesktop = nullptr;
    Project = FAttached = project;
    if (FAttached)
        FAttached->OnSaveDesktop = [this] { SaveCurrentDesktop(); };
}

QString TDesktopHost::ProjectFile() const {
    return Project ? Project->FFileName : QString();
}

QByteArray TDesktopHost::LayoutStream() const {
    QByteArray out;
    // The order magic, geometry, state and the pinned stream version must match ApplyLayout, or
    // stored desktops no longer read back.
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << kLayoutMagic << Window->saveGeometry() << Window->saveState(kLayoutVersion);
    return out;
}

bool TDesktopHost::ApplyLayout(const QByteArray& stream) {
    QDataStream s(stream);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QByteArray geometry, state;
    s >> magic >> geometry >> state;
    if (s.status() != QDataStream::Ok || magic != kLayoutMagic)
        return false;
    // Taken out first, the window stays out unless the desktop places it (Qt would otherwise leave
    // it where it was).
    QDockWidget* out = MayBeLeftOut;
    // Read before removeDockWidget, which hides the dock; the values are needed again if
    // restoreState refuses the stream.
    const Qt::DockWidgetArea area = out ? Window->dockWidgetArea(out) : Qt::NoDockWidgetArea;
    const bool shown = out && !out->isHidden();
    const bool floating = out && out->isFloating();
    if (out) {
        Window->removeDockWidget(out);
        out->setFloating(false);
    }
    const bool restored = Window->restoreState(state, kLayoutVersion);
    // No area and not floating means the dock is still out: after a successful restore
    // PlaceLeftOut docks it, after a refused one it returns to its old area, or to the right if it
    // had none.
    if (out && Window->dockWidgetArea(out) == Qt::NoDockWidgetArea && !out->isFloating()) {
        if (restored) {
            if (PlaceLeftOut)
                PlaceLeftOut(out);
        } else {
            // The arrangement stays as it was.
            Window->addDockWidget(area == Qt::NoDockWidgetArea ? Qt::RightDockWidgetArea : area, out);
            out->setFloating(floating);
            out->setVisible(shown);
        }
    }
    if (!restored)
        return false;
    if (ApplyGeometry)
        ApplyGeometry(geometry);
    else
        Window->restoreGeometry(geometry);
    return true;
}

QByteArray TDesktopHost::ToolBarStream() const {
    return Window->saveState(kToolBarVersion);
}

bool TDesktopHost::ApplyToolBar(const QByteArray& stream) {
    Window->setUpdatesEnabled(false);
    // Every toolbar starts visible on the top panel, so that an arrangement that cannot be applied
    // still leaves all of them reachable.
    for (QToolBar* tb : Window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        if (tb->isFloating() || Window->toolBarArea(tb) == Qt::LeftToolBarArea)
            Window->addToolBar(Qt::TopToolBarArea, tb);
        tb->setVisible(true);
    }
    const bool ok = Window->restoreState(stream, kToolBarVersion);
    Window->setUpdatesEnabled(true);
    return ok;
}

// Names is stored along with the stream, so a new name must be in the list before this is called.
void TDesktopHost::SaveLayout(const QString& name) {
    if (name == TDesktopLayouts::None)
        return;
    TDesktopLayouts::SaveLayout(name, LayoutStream(), Names, ProjectFile());
    if (Project)
        Project->LayoutItems = Names;
}

void TDesktopHost::SaveToolBar(const QString& name) {
    if (name == TDesktopLayouts::None)
        return;
    TDesktopLayouts::SaveToolBar(name, ToolBarStream(), ProjectFile());
}

void TDesktopHost::SaveCurrentDesktop() {
    if (Current <= 0 || Current >= Names.size())
        return;
    const QString name = Names[Current];
    SaveLayout(name);
    SaveToolBar(name);
}

bool TDesktopHost::LoadLayout(const QString& name) {
    const QByteArray stream = TDesktopLayouts::LoadLayout(name, ProjectFile());
    return !stream.isEmpty() && ApplyLayout(stream);
}

bool TDesktopHost::LoadToolBar(const QString& name) {
    const QByteArray stream = TDesktopLayouts::LoadToolBar(name, ProjectFile());
    return !stream.isEmpty() && ApplyToolBar(stream);
}

// The caller takes the name out of Names first, because the list passed on here is the one without
// it.
bool TDesktopHost::DeleteLayoutToolBar(const QString& name) {
    if (Project)
        Project->LayoutItems = Names;
    return TDesktopLayouts::DeleteLayoutToolBar(name, Names, ProjectFile());
}

void TDesktopHost::LoadUserLayoutToProject() {
    QStringList names;
    if (TDesktopLayouts::LoadUserLayoutToProject(ProjectFile(), names) && !names.isEmpty()) {
        Names = names;
        if (Project)
            Project->LayoutItems = names;
        if (OnNamesChanged)
            OnNamesChanged();
    }
}

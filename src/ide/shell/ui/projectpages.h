#pragma once

#include <QObject>

class TFormMain;
class TProjectPropertiesPage;

// The main window's project pages: the Project Properties page in the Documents window and the
// commands around it (showing it on a sub-page, the build commands' states, the hint switch and the
// desktop shortcut, and the toolbar buttons that open it on a right or
// middle press).
class TProjectPages : public QObject {
    Q_OBJECT
public:
    explicit TProjectPages(TFormMain& window);

    TProjectPropertiesPage* Properties = nullptr;

    // Shows the properties page on sub-page Page (1 to 5; 0 keeps the current one), scrolled to the
    // top or the bottom.
    void ShowProjectProperties(int page, bool scrollTop);
    // Build Target, Remove Item, Clean Target and Build Target + Upload by the project's C sources and
    // the device.
    void UpdateBuildActions();
    // Hints on or off, the project tree's fixed nodes included.
    void SetShowHints(bool value);
    // Launcher of the open project on the desktop; DesktopDir empty means the desktop's folder.
    bool ActionProjectShortcutExecute(const QString& desktopDir = QString());

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HookToolButton(const char* name, int page);
    TFormMain& FWindow;
};

#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;
struct TSystemInfoFacts;
class TMainActions;

// The Help and Tools menus' launchers: help files and documents, the maker's web pages, the
// Options dialog, the About box and the "What is this" mode.
class THelpCommands : public QObject {
    Q_OBJECT
public:
    struct THost {
        QWidget* Window = nullptr;
        std::function<bool()> Manual;       // a manual device operation runs
        std::function<bool()> SaveSettings; // writes the settings file
        // Read as the About box opens: both are known only once the window is first shown.
        std::function<QString()> ProgramVersion;
        std::function<QString()> OSLanguage;
        // The current device of the system information the About box copies.
        std::function<void(TSystemInfoFacts&)> DeviceFacts;
        QString ProgramDir;
    };
    THelpCommands(TMainActions& actions, THost host, QObject* parent = nullptr);

    void HelpIDE();
    void Document(int which);
    void WebPage(int page);
    void Options();
    void About();
    void HelpContext();
    // Opens the help at a topic; the viewer of this platform cannot jump to one, so the help file
    // opens at its start.
    void ShowTopic(int topic);

private:
    bool Busy() const { return FHost.Manual && FHost.Manual(); }
    void BringToFront();
    THost FHost;
};

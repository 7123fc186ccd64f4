#pragma once

#include <QObject>
#include <QString>

class QWidget;
class TFormMain;
struct TFileInPrj;
struct TConfigEditorHost;

// The main window's "TR Configuration" command: the editor on the project's configuration file in
// use, or on the definition's defaults when the project has none.
class TConfigurationCommand : public QObject {
    Q_OBJECT
public:
    // Lives as a child of the main window; connects the command, the project tree's configuration
    // items, the network manager's editor, File Properties and the reading of added files.
    explicit TConfigurationCommand(TFormMain& main);

    void ActionConfigurationExecute();
    // The editor as the network manager prepared it (a node's images, or a source file whose name
    // is in SetupIDE.Config.FFilePath).
    void RunForNetwork(const QString& caption);
    // The editor on the module attached in service mode (its images read by the session), with the
    // definition of the module's protocol version.
    void RunForServiceMode();
    // The project tree's Export of a configuration file, without the editor.
    void ExportConfigFile(const TFileInPrj& file);
    // What the editor needs of the main window.
    TConfigEditorHost Host();
    // The password page of the login dialog for a protected file; false on Cancel.
    static bool AskArchivePassword(QWidget* parent, const QByteArray& archive, QByteArray& content,
                                   QString& password);

private:
    // Reads a configuration file (a protected one through its password); the reader's result, or
    // -1 when the password was not given.
    int ReadFile(const QString& path, bool showMessages);
    bool LoadDefaultDefinition(int versionID);
    void Run(const QString& caption, bool moduleImages);

    TFormMain& FMain;
};

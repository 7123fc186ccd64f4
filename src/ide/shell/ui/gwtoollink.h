#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class QWidget;
class TFormMain;

// The main window's side of the gateway tool: the GW Tool command with its login, the device
// thread's online poll while the tool is open, the device-ready state passed on to the tool's
// buttons, and the Copy command on the tool's logs.
class TGWToolLink : public QObject {
    Q_OBJECT
public:
    explicit TGWToolLink(TFormMain& form);

    // Connects the command.
    void Attach();
    void ActionShowGWToolExecute();
    // The device rules' states of the tool's buttons and its re-login request, while the tool is open.
    void ApplyStates(const QHash<QString, bool>& enabled, bool relogin);
    bool ToolOpen() const;
    // The Copy command while the tool is open: true when the tool took the command (its logs are
    // the only targets then); `lines` holds the rows to copy.
    bool Copy(QWidget* focus, const QString& separator, QStringList& lines) const;

private:
    TFormMain& FForm;
};

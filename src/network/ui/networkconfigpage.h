#pragma once

#include "common/ui/unmadecommands.h"
#include "network/networkconfiguration.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TPagePlace;
class TValueFields;

// The network manager's " TR Config" page: the destination and source of a network device's TR
// configuration and the commands that configure, reset or restart it.
// The controls are made when the page is first shown or first needed (Make). Until then the page is
// as a project's start leaves it (the coordinator, the file source, the source group unchecked) and
// keeps the enabled state the rules give its commands.
class TNetworkConfigPage : public QObject {
    Q_OBJECT
public:
    // The controls go into `place` when it is first shown (its maker calls Make); they are then
    // registered by action name in commands, through which the window enables them.
    TNetworkConfigPage(TPagePlace* place, QHash<QString, QWidget*>& commands, QObject* parent);

    void Make();
    bool Made() const { return RadioButtonCfgC; }
    // Told once when the controls were made, with the widget holding them.
    std::function<void(QWidget* page)> OnMade;
    // The rules' commands of this page before it is made (afterwards they are in commands).
    TUnmadeCommands Unmade;
    // What the window's rules and the configuration upload ask of the page, made or not.
    bool AllNodesChosen() const;
    QString HWPIDText() const;
    bool SourceChecked() const;
    // The source group is unchecked while Configure TR cannot run (no network loaded yet, one being
    // reloaded or opened); it stays unchecked until the user checks it again.
    void ShowSourceChoice(bool available);
    void ChooseCoordinator();
    // The device is gone: the source group unchecked and disabled.
    void ClearSourceGroup();
    // Unchecks and disables the source group.
    void DropSourceChoice();

    // The page's inputs as the configuration commands read them.
    TCfgPageInput Input() const;
    // The commands; a refused input focuses the box at fault.
    void ConfigureTR();
    void ResetTR();
    void RestartTR();
    // Resolves the chosen configuration source and shows it.
    void CheckSource(bool showMessages);
    // Chooses the configuration file in a dialog; a file the configuration reader accepts for the
    // network becomes the source.
    void BrowseFile();
    // A project was opened: the coordinator, the file source and the default field texts again, the
    // source checked quietly.
    void ResetForProject();

    QRadioButton *RadioButtonCfgC = nullptr, *RadioButtonCfgN = nullptr, *RadioButtonCfgAll = nullptr;
    QComboBox* ComboBoxCfgNAddress = nullptr;
    QComboBox* ComboBoxCfgHWPID = nullptr;
    QGroupBox* GroupBoxSourceCfg = nullptr;
    QRadioButton *RadioButtonCfgXMLPrj = nullptr, *RadioButtonCfgXMLFile = nullptr;
    QLineEdit* TextCfgXMLProject = nullptr;
    QComboBox* ComboBoxCfgFile = nullptr;
    QPushButton* ButtonCfgBrowseFile = nullptr;
    QPushButton *Button28 = nullptr, *Button27 = nullptr, *Button29 = nullptr;
    // The address and hardware profile boxes.
    TValueFields* Fields = nullptr;
    // The file box's error mark.
    bool FileInvalid = false;

private:
    void Refused(TCfgPageField field);
    void SourceClicked(bool project);
    void SourceGroupClicked(bool checked);
    // Only the chosen destination's field is open: the node address or the hardware profile.
    void DestinationChanged();
    void SetFileInvalid(bool invalid);
    void Build(QWidget* page);
    TPagePlace* FPlace = nullptr;
    QHash<QString, QWidget*>& FCommands;
    bool FResetPending = false;
};

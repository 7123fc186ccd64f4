#pragma once

#include "network/networkconfiguration.h"

#include <QHash>
#include <QObject>
#include <QString>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TValueFields;

// The network manager's " TR Config" page: the destination and source of a network device's TR
// configuration and the commands that configure, reset or restart it.
class TNetworkConfigPage : public QObject {
    Q_OBJECT
public:
    // Builds the controls on page and registers the commands (by action name) in commands, through
    // which the window enables them.
    TNetworkConfigPage(QWidget* page, QHash<QString, QWidget*>& commands, QObject* parent);

    // The page's inputs as the configuration commands read them.
    TCfgPageInput Input() const;
    // The commands; a refused input focuses the box at fault.
    void ConfigureTR();
    void ResetTR();
    void RestartTR();
    // Leaving the address and hardware profile boxes checks them; a bad text marks the box.
    void NodeAddressLeft();
    void HWPIDLeft();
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
};

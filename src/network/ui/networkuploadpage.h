#pragma once

#include "network/uploadengine.h"

#include <QObject>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TValueFields;

// The " Upload" page of the control pager: the source, destination and value fields of an over-the-air
// upload and its three steps. The page only shows what the headless page rules return and hands its
// fields to the step operations.
class TNetworkUploadPage : public QObject {
    Q_OBJECT
public:
    // Fills `page`; `fromPanel` is the From column of the OS change information, created by the pager.
    TNetworkUploadPage(QWidget* page, QWidget* fromPanel);

    // The source radio buttons: the project's source kind, then the source check and the layout.
    void SourceChosen(TKROUpload upType);
    // Checks the source again (messages shown or not) and lays the page out.
    void CheckSource(bool showMessages);
    // Layout and enabled state by source mode and image kind.
    void UpdateUploadPage();
    // Enabled state of the three steps and of the page's groups.
    void EnableNetworkUpload();
    // The page's fields as the step operations read them; a valid typed address, length and checksum
    // go into the project's upload record, an invalid one is marked for the steps' field check.
    TUploadPage ReadPage();

    QGroupBox* GroupBoxSource = nullptr;
    QRadioButton *RadioButtonUploadHEXPoject = nullptr, *RadioButtonUploadPluginPoject = nullptr,
                 *RadioButtonUploadFile = nullptr;
    QLineEdit *TextUploadHEXProject = nullptr, *TextUploadPluginProject = nullptr;
    QComboBox* ComboBoxUploadFile = nullptr;
    QPushButton* ButtonBrowseFile = nullptr;
    QGroupBox* GroupBoxDestination = nullptr;
    QRadioButton *RadioButtonUploadC = nullptr, *RadioButtonUploadN = nullptr,
                 *RadioButtonUploadAll = nullptr;
    QLabel *LabelAddress = nullptr, *LabelHWPID = nullptr, *LabelType = nullptr,
           *LabelExternalEEPROM = nullptr, *LabelLength = nullptr, *LabelCheckSum = nullptr;
    QComboBox *ComboBoxNAddress = nullptr, *ComboBoxHWPID = nullptr, *ComboBoxType = nullptr,
              *ComboBoxEEAddress = nullptr, *ComboBoxLength = nullptr, *ComboBoxCheckSum = nullptr;
    QWidget *AdvPanelFrom = nullptr, *AdvPanelTo = nullptr;
    QLabel *LabelFromOS = nullptr, *LabelFromKRO = nullptr, *LabelFromType = nullptr,
           *LabelFromMode = nullptr, *LabelFromInterface = nullptr;
    QLabel *LabelToOS = nullptr, *LabelToKRO = nullptr, *LabelToType = nullptr, *LabelToMode = nullptr,
           *LabelToInterface = nullptr;
    QAction *ActionKROUpload = nullptr, *ActionKROVerify = nullptr, *ActionKROLoad = nullptr;
    // The address, length, checksum, hardware profile and node address fields.
    TValueFields* Fields = nullptr;
    QToolButton *ButtonUpload = nullptr, *ButtonVerify = nullptr, *ButtonLoad = nullptr;

private:
    void ApplySource(const TUploadSourceResult& r);
    void DestinationClicked(int tag);
    void SetFileMarked(bool marked);
    void SetHWPID(const QString& text, bool fixed);
    void RunStep(bool (*step)(const TUploadPage&));
    QWidget* FCaptions = nullptr; // the row captions of the OS change information
    bool FFileMarked = false;     // ComboBoxUploadFile's error mark
    int FDestination = 1;
};

#pragma once

#include "common/ui/unmadecommands.h"
#include "network/uploadengine.h"

#include <QObject>

#include <functional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TPagePlace;
class TValueFields;

// The " Upload" page of the control pager: the source, destination and value fields of an over-the-air
// upload and its three steps. The page only shows what the headless page rules return and hands its
// fields to the step operations.
// Few sessions upload over the air, so the controls are made only when the page is first shown or
// first needed (Make); until then the page keeps what the window's rules set on its source group and
// whether a project started it over, and shows that when made. The three steps exist from the start.
class TNetworkUploadPage : public QObject {
    Q_OBJECT
public:
    // The controls go into `place` when it is first shown (its maker calls Make).
    explicit TNetworkUploadPage(TPagePlace* place);

    // Makes the controls now if they are not made yet.
    void Make();
    bool Made() const { return GroupBoxSource; }
    // Told once when the controls were made, with the widget holding them.
    std::function<void(QWidget* page)> OnMade;
    // The source group's check and enabled state (kept while the controls are not made).
    bool SourceChecked() const;
    bool SourceEnabled() const;
    void SetSourceEnabled(bool enabled);
    // The device is gone: the source group unchecked and disabled.
    void ClearSourceGroup();
    // Unchecks and disables the source group and forgets that the user had it checked.
    void DropSourceChoice();

    // Checks the source again (messages shown or not) and lays the page out.
    void CheckSource(bool showMessages);
    // Layout and enabled state by source mode and image kind.
    void UpdateUploadPage();
    // Enabled state of the three steps and of the page's groups.
    void EnableNetworkUpload();
    // The page's fields as the step operations read them; a valid typed address, length and checksum
    // go into the project's upload record, an invalid one is marked for the steps' field check.
    TUploadPage ReadPage();
    // Browse...: a file chosen in the dialog becomes the file source.
    void BrowseFile();
    // A project was opened: the page starts over with the file source, the coordinator as the
    // destination and the default field texts, and checks its source quietly.
    void ResetForProject();
    // The value field of a TUploadPage::TField takes the focus.
    void FocusField(int field);

    // The open-file dialog of Browse... (start folder, filter "Name (*.ext)|*.ext|...", the filter
    // preselected from 1, title); an empty name when cancelled. Tests replace it.
    std::function<QString(const QString& folder, const QString& filter, int filterIndex,
                          const QString& title)>
        AskOpenFile;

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

signals:
    // The OS change information appeared or went: the control pager fits the page's height again.
    void layoutChanged();

private:
    void SourceClicked(TKROUpload upType, bool showMessages);
    void SourceGroupClicked(bool checked);
    // The file box and the connected module, as the source check reads them.
    TUploadSourceInput SourceInput() const;
    void ApplySource(const TUploadSourceResult& r);
    // What a source check gave, shown and laid out; a source that fell back to the file is checked.
    void ShowSource(const TUploadSourceResult& r, bool showMessages);
    void DestinationClicked(int tag);
    void SetFileMarked(bool marked);
    void SetHWPID(const QString& text, bool fixed);
    void RunStep(bool (*step)(const TUploadPage&));
    void Build(QWidget* page);
    // The page's controls usable or not as the device allows (the source group among them).
    void ShowPageEnabled(bool enabled);
    TPagePlace* FPlace = nullptr;
    // While the controls are not made: the source group as the rules left it (its enabled state kept
    // with the page's commands), and a project's start over still to be shown.
    static constexpr const char* kSourceGroup = "GroupBoxSource";
    TUnmadeCommands FUnmade;
    bool FSourceChecked = true;
    // The user's choice of the source group (checked: a source file), kept while the group is
    // unchecked for want of a usable network.
    bool FSourceWanted = true;
    bool FResetPending = false;
    bool FPageEnabled = true;
    QWidget* FCaptions = nullptr; // the row captions of the OS change information
    bool FFileMarked = false;     // ComboBoxUploadFile's error mark
    int FDestination = 1;
};

#pragma once

#include "tools/clonemid/clonemidmodule.h"

#include <QCursor>
#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The Clone MID wizard: a modal dialog that leads through a MID change step by step. From the Tools
// menu it offers Backup MID (the MID protection data of the module on the programmer into a backup
// file) and Set MID (the module on the programmer takes the identity of another one from a MID
// change file and that module's backup). Its KRO Clone form changes the MID of the network's
// coordinator over the radio, restoring the coordinator's networking data from a backup file first.
class TFormCloneMID : public QDialog {
    Q_OBJECT
public:
    // The dialog's result when Escape closed it.
    static constexpr int ModalAbort = 3;

    explicit TFormCloneMID(QWidget* parent = nullptr);
    ~TFormCloneMID() override;

    // The wizard while one exists (it is modal: one at a time), else nullptr.
    static TFormCloneMID* Instance();
    // The service-mode session ended while the wizard shows: Back and Next go off and stay off, so
    // no step works on a module that is no longer reached; Close remains.
    void SessionTerminated();

    // Prepares the KRO Clone form for the module with this MID (8 hexadecimal digits) and shows the
    // wizard modally.
    void StartKROClone(const QString& mid);
    // The preparation alone.
    void PrepareKROClone(const QString& mid);

    // Steps; each returns true when it succeeded.
    bool ReadBackupModule();
    bool SaveMIDBackup();
    bool ReadCloneTarget();
    bool WriteMID();
    bool LoadMIDChangeFile();
    bool LoadCloneBackup(bool KRO);
    bool KROClone();

    // The two actions of page 0.
    void ButtonBackupMIDClick();
    void ButtonSetMIDClick();
    void ButtonNextClick();
    void ButtonBackClick();
    void ButtonCloseClick();
    void ButtonAbortClick();
    void ButtonAbortMouseEnter();
    void ButtonAbortMouseLeave();
    void ButtonBrowseBackupClick();
    void ButtonBrowseChangeClick();
    void ButtonBrowseRestoreClick();
    void EditPathChange(const QString& text);
    void LabelWWWClick();

    // The main window's device for Backup MID and Set MID.
    TCloneMIDHost Host;
    // Asks for a file to save (tests replace it): folder, proposed name, filter "text|pattern", title.
    std::function<QString(const QString& folder, const QString& proposed, const QString& filter,
                          const QString& title)>
        AskSaveFile;

    // Asks for a file to open (tests replace it); the filter in the form "text|pattern".
    std::function<QString(const QString& folder, const QString& filter, const QString& title)> AskOpenFile;

    // The KRO Clone works on the module of a service-mode session; OnSessionEnded switches the
    // window back when the module took its new MID.
    bool ServiceMode = false;
    std::function<void()> OnSessionEnded;

    // 0 Backup MID, 1 Set MID, 2 KRO Clone.
    uint8_t Mode = 0;
    // The current step; 0 is the action page.
    uint8_t Step = 0;

    QLabel* LabelHeader = nullptr;
    QStackedWidget* Notebook = nullptr;
    // Page 0.
    QLabel* LabelKROInfo = nullptr;
    QPushButton* ButtonBackupMID = nullptr;
    QLabel* LabelBackupMIDInfo = nullptr;
    QPushButton* ButtonSetMID = nullptr;
    QLabel* LabelSetMIDInfo = nullptr;
    // Page 1: the Backup MID steps.
    QLabel* LabelNumBackup1 = nullptr;
    QLabel* LabelPromptBackup = nullptr;
    QLabel* LabelMID = nullptr;
    QLineEdit* TextMID = nullptr;
    QLabel* LabelNumBackup2 = nullptr;
    QLabel* LabelBackupFile = nullptr;
    QLabel* LabelBackupLocation = nullptr;
    QLineEdit* EditPathBackup = nullptr;
    QPushButton* ButtonBrowseBackup = nullptr;
    QLabel* LabelNumBackup3 = nullptr;
    QLabel* LabelBackupDone = nullptr;
    QLabel* LabelPathBackup = nullptr;
    // Page 2: the Set MID and KRO Clone steps.
    QLabel* LabelNum1 = nullptr;
    QLabel* LabelPrompt = nullptr;
    QLabel* LabelOldMID = nullptr;
    QLineEdit* TextOldMID = nullptr;
    QLabel* LabelNumChange = nullptr;
    QLabel* LabelChange = nullptr;
    QLabel* LabelChangeLocation = nullptr;
    QLineEdit* EditPathChangeMID = nullptr;
    QPushButton* ButtonBrowseChange = nullptr;
    QLabel* LabelPathChangeMID = nullptr;
    QLabel* LabelNewMID = nullptr;
    QLineEdit* TextNewMID = nullptr;
    QLabel* LabelNumRestore = nullptr;
    QLabel* LabelRestore = nullptr;
    QLabel* LabelRestoreLocation = nullptr;
    QLineEdit* EditPathRestoreMID = nullptr;
    QPushButton* ButtonBrowseRestore = nullptr;
    QLabel* LabelPathRestoreMID = nullptr;
    QLabel* LabelNumFinal = nullptr;
    QLabel* LabelFinal = nullptr;
    QLabel* LabelNumUpload = nullptr;
    QLabel* LabelUpload = nullptr;
    QProgressBar* ProgressBarInfo = nullptr;
    QPushButton* ButtonAbort = nullptr;
    QLabel* LabelNumResult = nullptr;
    QLabel* LabelResult = nullptr;
    QLineEdit* TextFinnalMID = nullptr;
    // The buttons below the pages.
    QPushButton* ButtonBack = nullptr;
    QPushButton* ButtonNext = nullptr;
    QPushButton* ButtonClose = nullptr;

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildSelectPage();
    void BuildBackupPage();
    void BuildSetMIDPage();
    void ShowSelectPage();
    void ShowBackupStep2(bool show);
    void ShowOldMIDRow(bool show);
    void ShowMIDChangeControls(bool show);
    void NextBackupMID();
    void BackBackupMID();
    void NextSetMID();
    void BackSetMID();
    void RunSetMID();
    // The controls of page 2 and their designed places.
    void Place(QWidget* w, int x, int y, int width, int height);
    void MoveRow(const QList<QWidget*>& row, int dy);
    void ShowMIDChangeEntry(bool show);
    void ShowRestoreControls(bool show);
    void ShowRestoreEntry(bool show);
    void ShowFinalQuestion(bool show);
    void ShowUploadRow(bool show);
    void ShowResultRow(bool show);
    void FailedEntry(QLineEdit* entry);
    QString BrowseFor(const QString& filter, const QString& title, const QString& extension);
    void ResetAbortCursor();

    QWidget* FPageSelect = nullptr;
    QWidget* FPageBackup = nullptr;
    QWidget* FPageSetMID = nullptr;
    bool FAbortCursor = false;
    QCursor SavedCursor;
    bool FSessionEnded = false;
};

// The network manager's "Clone": the wizard on its first page, captioned "Clone Wizard", runs the KRO
// Clone for the coordinator with this MID and is freed again.
void RunNetworkKROClone(QWidget* owner, const QString& coordinatorMID);

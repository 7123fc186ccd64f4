/*
 * Declares the options dialog, whose widgets are public members filled from a pending copy of the
 * settings. Clicks either update that copy directly or enable Apply, and ButtonApplyClick brings
 * both together before saving. The widgets belong to Qt's parent chain, so the raw pointers here
 * are not deleted by hand.
 */
#pragma once

#include "project/setupoptions.h"

#include <QDialog>

#include <array>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QToolButton;

// The Options dialog: edits the options part of the settings; Apply and OK copy them back and
// save the settings file through `save`.
class TFormSetupIDE : public QDialog {
    Q_OBJECT
public:
    // `save` is kept for the life of the dialog and called on each Apply, so whatever it captures
    // must live as long.
    explicit TFormSetupIDE(std::function<bool()> save, QWidget* parent = nullptr);
    ~TFormSetupIDE() override;

    // Called after Apply copied the options, before saving (hints, help file, breakpoint window).
    static inline std::function<void()> OnApplied;

    // Pages count from 0 to 5; another number shows page 0.
    void ShowPage(int index);
    int CurrentPage() const;

    QTreeWidget* TreeSetup = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonApply = nullptr;
    // Environment
    QCheckBox* CheckShowHint = nullptr;
    QComboBox* ComboBoxLanguage = nullptr;
    QCheckBox* CheckIDEUpdate = nullptr;
    QCheckBox* CheckORVANews = nullptr;
    QRadioButton* RadioClipboardSepSpace = nullptr;
    QRadioButton* RadioClipboardSepTab = nullptr;
    QRadioButton* RadioClipboardSepUser = nullptr;
    // Has 256 rows, one per character code; the row number is the separator value.
    QTableWidget* ColumnComboASCIITab = nullptr;
    QComboBox* ComboBoxKROLog = nullptr;
    // Directory
    QLineEdit* EditDefaultPrjDir = nullptr;
    QLineEdit* EditLogDir = nullptr;
    // Editors
    std::array<QRadioButton*, 4> RadioEditor{};
    // Read-only; filled through Browse and enabled for editor choice 3.
    QLineEdit* EditExternalEditor = nullptr;
    QPushButton* ButtonBrowseEditor = nullptr;
    QComboBox* ComboBoxVS = nullptr;
    QCheckBox* CheckAutoOpenEdit = nullptr;
    QGroupBox* AdvGroupBox6 = nullptr;
    QCheckBox* CheckBoxEditShowIDE = nullptr;
    QRadioButton* RadioButtonEditBuild = nullptr;
    QRadioButton* RadioButtonEditUpload = nullptr;
    // Project
    QCheckBox* CheckAutoSavePrj = nullptr;
    QCheckBox* CheckAutoSaveDesktop = nullptr;
    QCheckBox* CheckAutoSaveEdit = nullptr;
    // Index 0 to 2 stands for the stored values 1 to 3.
    std::array<QRadioButton*, 3> RadioOpen{};
    QLineEdit* EditDefaultPrj = nullptr;
    QPushButton* ButtonDefaultPrj = nullptr;
    QCheckBox* CheckWindowCentred = nullptr;
    // Warning
    QCheckBox* CheckBoxMisingfile = nullptr;
    QCheckBox* CheckBoxControlType = nullptr;
    QCheckBox* CheckBoxWarningRFProg = nullptr;
    QCheckBox* CheckBoxRFConnect = nullptr;
    QCheckBox* CheckBoxWarningOS = nullptr;
    QCheckBox* CheckBoxWarningSelect = nullptr;
    QCheckBox* CheckBoxWarningUpload = nullptr;
    QCheckBox* CheckBoxWarnigErase = nullptr;
    // Sound rows 1..6 at index 0..5
    std::array<QCheckBox*, 6> SoundBeep{};
    // Shows a path or the word Default; Pending.UseDefault tells which one applies.
    std::array<QLineEdit*, 6> SoundFile{};
    std::array<QToolButton*, 6> SoundPlay{};
    std::array<QPushButton*, 6> SoundDefault{};
    QCheckBox* CheckMessageBeep = nullptr;

    // True until the dialog is first activated; holds back the file change warning.
    bool Loading = true;
    // The pending choices the radio buttons and tables set.
    TSetupOptions Pending;

    void ButtonApplyClick();
    // Takes the row from 1 to 6, not the array index.
    void SpeedButton1Click(int row);
    void Button11Click(int row);

protected:
    void changeEvent(QEvent* event) override;
    // Common end of OK, Cancel and Escape; stores the current page.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildPages();
    void FormCreate();
    void CheckAutoSave(QObject* sender);
    void RadioEditClick(int editor);
    void RadioOpenClick(int start);
    void RadioClipboardSepClick(int choice);
    // Unlike the click handlers above, this takes the array index from 0 to 5.
    void SetSoundFile(int row, const QString& file);
    void Changed();

    // May be empty; ButtonApplyClick tests it before calling.
    std::function<bool()> FSave;
};

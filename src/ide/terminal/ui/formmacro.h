#pragma once

#include "ide/terminal/macroeditor.h"
#include "ide/terminal/macrowizard.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class TMacroPanel;
class TProject;

// The macro form: the macro editor, the rename page and the export and import wizards on one
// notebook. Each entry creates the form, shows it modally and frees it; the pages call the
// headless editor and wizard and show their state.
class TFormMacro : public QDialog {
    Q_OBJECT
public:
    TFormMacro(TProject& project, TMacroPanel* panel, const TTerminalFields& terminal, QWidget* owner);
    ~TFormMacro() override;

    // Entries: the modal result (QDialog::Accepted for OK).
    int EditMacro(int setNumber, int macroNumber, const TTermDataLimitInput& limit);
    int RenameMacroSet(QString& name);
    int ExportMacros(uint8_t popupKind, int activeSet);
    int ImportMacros();

    // The file dialogs of Browse (tests replace them); empty for none chosen.
    static std::function<QString(QWidget*, const QString& folder)> AskSaveFile;
    static std::function<QString(QWidget*, const QString& folder)> AskOpenFile;
    // The form while a dialog runs.
    static TFormMacro* Current;

    TMacroEditor Editor;
    TMacroWizard Wizard;

    QStackedWidget* Notebook1 = nullptr;
    QLineEdit* EditMacroName = nullptr;
    QLineEdit* EditMacroData = nullptr;
    QToolButton* ButtonTxData = nullptr;
    QToolButton* ButtonBase = nullptr;
    QCheckBox* CheckBoxConfirm = nullptr;
    QPushButton* ButtonOK = nullptr;
    QLineEdit* EditNameMacros = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPage(int page, const QString& caption);
    QWidget* BuildEditPage();
    QWidget* BuildRenamePage();
    QWidget* BuildExportPage();
    QWidget* BuildExport2Page();
    QWidget* BuildImportPage();
    QWidget* BuildImport2Page();
    QWidget* BuildImport3Page();
    void ShowEditor();
    void ShowExport();
    void ShowImport();
    void ToggleExportRow(int row);

    TProject& FProject;
    // Export and import pages.
    QLineEdit* EditDescription = nullptr;
    QLineEdit* EditPathExport = nullptr;
    std::array<QCheckBox*, 3> FExportKinds{};
    QPushButton* ButtonNextExp = nullptr;
    QGroupBox* GroupBoxExport = nullptr;
    QListWidget* TreeExport = nullptr;
    QPushButton* ButtonFinishExp = nullptr;
    QLineEdit* InfoDescription = nullptr;
    QLineEdit* EditPathImport = nullptr;
    std::array<QCheckBox*, 3> FImportKinds{};
    QRadioButton* RadioComplete = nullptr;
    QRadioButton* RadioUserSelect = nullptr;
    QPushButton* ButtonNext = nullptr;
    QLabel* LabelMacroSets = nullptr;
    std::array<QLabel*, 10> MacroImp{};
    std::array<QComboBox*, 10> MacroPrj{};
    QPushButton* ButtonFinish = nullptr;
    std::array<QLabel*, 6> FCounts{};
    bool FFilling = false;
};

#pragma once

#include "ide/terminal/macrofile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class TProject;
class TMacroPanel;

// One row of the export tree: a project set offered for export.
struct TExportTreeItem {
    QString Caption;
    bool Enabled = false; // the set holds macros
    bool Checked = false;
};

// One row of the import mapping page.
struct TImportMapRow {
    QString Imported;            // the imported set's name, empty when that set is not in use
    QStringList ProjectSets;     // "none" and the ten project sets of the kind
    std::array<bool, 11> Bold{}; // project sets in use
    int ItemIndex = 0;           // the project set that receives the imported set, 0 none
    bool ReadOnly = false;       // rows beyond the sets the file holds
};

// The export and import wizards of the macro form without their widgets: the kinds and sets
// chosen, the pages' steps and captions, and the copying of sets between the project and a macro
// file. Kinds are indexed 0 Terminal, 1 SPI test, 2 KRO test; set numbers run 1 to 10. A wizard
// lives for one dialog. User-interface thread only.
class TMacroWizard {
public:
    static inline const QString Next = QStringLiteral("Next >");
    static inline const QString Finish = QStringLiteral("Finish");

    TMacroWizard(TProject& project, TMacroPanel* panel);
    ~TMacroWizard();
    TMacroWizard(const TMacroWizard&) = delete;
    TMacroWizard& operator=(const TMacroWizard&) = delete;

    QString FDescription;
    uint8_t FFileType = 0;
    int FFileVersion = 0;
    uint8_t FExportStep = 0;
    uint8_t FImportStep = 0;
    std::array<TMacroSet, MacroKindCount> FImported{};
    std::array<std::array<bool, 10>, MacroKindCount> FExportSets{};
    std::array<std::array<uint8_t, 10>, MacroKindCount> FImportMap{};
    std::array<uint8_t, MacroKindCount> FImportCount{};

    // The kind boxes of the first page of either wizard and whether they can be changed.
    std::array<bool, MacroKindCount> Checked{};
    std::array<bool, MacroKindCount> KindEnabled{true, true, true};
    QString FileName; // EditPathExport / EditPathImport
    bool RadioComplete = true;
    QString FinishCaption = Next; // ButtonFinishExp / ButtonFinish

    // Export: the first page, with the popup's kind (1 to 3, 0 none) and its tab's set chosen.
    void ExportMacros(uint8_t popupKind, int activeSet);
    bool NextEnabled() const;
    // The file chosen with Browse gets the extension ".orvamcr"; an existing one is replaced only
    // after the user agreed. True when taken.
    bool ButtonBrowseExport(const QString& chosen);
    void ButtonNextExpClick();
    // "Next >" advances to the next checked kind; "Finish" writes the file. True when the dialog
    // ends (with OK).
    bool ButtonFinishExpClick();
    // "< Back": false when the first page returns.
    bool ButtonBackExpClick();
    std::array<TExportTreeItem, 10> ExportTree() const;
    QString ExportGroupCaption() const;
    void ToggleExportSet(int setNumber);
    void ButtonClearAllT(bool all);
    bool FinishExpEnabled() const;

    // Import: the first page; Browse reads the file (false: the dialog ends with Cancel).
    void ImportMacros();
    bool ButtonBrowseImport(const QString& chosen);
    // "Next >" on the first page: true when the complete-import page follows, false for mapping.
    bool ButtonNextClick();
    // Counters of the complete-import page: imported and cleared sets per kind.
    std::array<std::pair<int, int>, MacroKindCount> CompleteCounts() const;
    bool ButtonFinishClick(); // "Next >" advances; "Finish" imports the mapping: true when done
    bool ButtonBackClick();   // false when the first page returns
    QString LabelMacroSets() const;
    std::array<TImportMapRow, 10> ImportRows() const;
    // A project set chosen for imported set `row` (1 to 10); refused with a warning when another
    // row already maps to it.
    bool MacroPrjChange(int row, int choice);
    bool FinishImportEnabled() const;
    void Button3Click(); // complete import

private:
    int StepKind(uint8_t step) const { return step - 1; }
    bool Advance(uint8_t& step);
    bool Back(uint8_t& step);
    void AfterImport();

    TProject& FProject;
    TMacroPanel* FPanel;
};

/*
 * Drives the pages of macro export and import. Step 0 is the start page and steps 1 to 3 are the
 * pages of the Terminal, SPI and KRO kinds; Advance and Back skip unchecked kinds and set
 * FinishCaption, which decides whether the shared button moves on or finishes. Export collects
 * chosen sets in FExportSets and passes them to WriteMacroFile. Import reads a file into
 * FImported, then either replaces whole kinds in Button3Click or copies single sets by FImportMap
 * in ButtonFinishClick; both end in AfterImport.
 */
#include "ide/terminal/macrowizard.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "ide/terminal/macropanel.h"
#include "logs/outputlogs.h"
#include "project/macrosets.h"
#include "state/project.h"

#include <QDir>
#include <QFileInfo>

TMacroWizard::TMacroWizard(TProject& project, TMacroPanel* panel) : FProject(project), FPanel(panel) {}

TMacroWizard::~TMacroWizard() {
    // The popup's kind serves one wizard only.
    if (FPanel)
        FPanel->FMacroPopupKind = 0;
}

// The step logic counts on at least one checked kind, so this has to hold before the Next handlers
// are called.
bool TMacroWizard::NextEnabled() const {
    return Checked[0] || Checked[1] || Checked[2];
}

// Moves to the next checked kind's page, or returns false and leaves `step` alone when there is
// none. Step 0 goes to 1 without looking at Checked[0], so callers start at 0 only when Terminal
// is checked.
bool TMacroWizard::Advance(uint8_t& step) {
    if (step == 0)
        step = 1;
    else if (step == 1 && Checked[1])
        step = 2;
    else if (step == 1 && Checked[2])
        step = 3;
    else if (step == 2 && Checked[2])
        step = 3;
    else
        return false;
    bool later = false;
    // Step n shows kind n - 1, so counting from k = step looks at the kinds after this page. With
    // Terminal and KRO checked, step 1 finds KRO and keeps Next; step 3 has nothing after it and
    // gets Finish.
    for (int k = step; k < MacroKindCount; ++k)
        later = later || Checked[k];
    FinishCaption = later ? Next : Finish;
    return true;
}

// Returns false when no checked kind lies before this page, which means back to the start page.
// From step 3 with SPI unchecked it goes straight to 1 if Terminal is checked.
bool TMacroWizard::Back(uint8_t& step) {
    FinishCaption = Next;
    if (step == 2)
        step = Checked[0] ? 1 : 0;
    else if (step == 3)
        step = Checked[1] ? 2 : Checked[0] ? 1 : 0;
    else
        step = 0;
    return step != 0;
}

// Export

void TMacroWizard::ExportMacros(uint8_t popupKind, int activeSet) {
    for (auto& sets : FExportSets)
        sets.fill(false);
    Checked.fill(false);
    FileName.clear();
    FinishCaption = Next;
    // Opened from the tabs' popup menu, the wizard starts with that kind and set chosen. Any other
    // popupKind starts with nothing checked.
    if (popupKind >= 1 && popupKind <= 3) {
        Checked[popupKind - 1] = true;
        if (activeSet >= 1 && activeSet <= 10)
            FExportSets[popupKind - 1][activeSet - 1] = true;
    }
}

bool TMacroWizard::ButtonBrowseExport(const QString& chosen) {
    if (chosen.isEmpty())
        return false;
    const QFileInfo picked(chosen);
    // The last extension is replaced, so "a.b.txt" becomes "a.b.orvamcr". This may be another file
    // than the one picked, so the question about replacing is asked for the final path.
    const QString path = picked.dir().filePath(picked.completeBaseName() + QStringLiteral(".orvamcr"));
    if (QFileInfo::exists(path) && InfoShow(0, mtConfirmation,
                                            QStringLiteral("File \"") + QFileInfo(path).fileName() +
                                                QStringLiteral("\" already exists.\rReplace it?"),
                                            cbYesNo, 380, 1) != 1)
        return false;
    FileName = path;
    FProject.FMacroDir = QFileInfo(path).absolutePath();
    FProject.Modifi();
    return true;
}

void TMacroWizard::ButtonNextExpClick() {
    // Starts one step before the first checked kind so that Advance lands on it: with KRO alone, 2
    // becomes 3.
    FExportStep = Checked[0] ? 0 : Checked[1] ? 1 : 2;
    Advance(FExportStep);
}

// One button serves as Next and Finish. True means the export was carried out as far as it could
// be; WriteMacroFile reports its own result.
bool TMacroWizard::ButtonFinishExpClick() {
    if (FinishCaption == Next) {
        Advance(FExportStep);
        return false;
    }
    if (!FinishExpEnabled())
        return false;
    WriteMacroFile(FileName, FDescription, Checked, FExportSets, FProject.Macros);
    FProject.Modifi();
    if (FPanel)
        FPanel->ShowMacroSets();
    return true;
}

bool TMacroWizard::ButtonBackExpClick() {
    return Back(FExportStep);
}

QString TMacroWizard::ExportGroupCaption() const {
    static const QString captions[] = {QStringLiteral(" Terminal Macro Sets "),
                                       QStringLiteral(" SPI Macro Sets "),
                                       QStringLiteral(" KRO Macro Sets ")};
    return FExportStep >= 1 && FExportStep <= 3 ? captions[FExportStep - 1] : QString();
}

// Sets without data get a numbered placeholder and cannot be checked; ToggleExportSet and
// ButtonClearAllT keep to the same rule.
std::array<TExportTreeItem, 10> TMacroWizard::ExportTree() const {
    std::array<TExportTreeItem, 10> items;
    if (FExportStep < 1 || FExportStep > 3)
        return items;
    const int k = StepKind(FExportStep);
    const TMacroSet& sets = *MacroSetOf(FProject.Macros, mTerminal + k);
    for (int i = 0; i < 10; ++i) {
        if (sets[i].Used)
            items[i] = {sets[i].Name, true, FExportSets[k][i]};
        else
            items[i] = {QStringLiteral("Macro Set %1").arg(i + 1), false, false};
    }
    return items;
}

void TMacroWizard::ToggleExportSet(int setNumber) {
    if (FExportStep < 1 || FExportStep > 3 || setNumber < 1 || setNumber > 10)
        return;
    const int k = StepKind(FExportStep);
    if ((*MacroSetOf(FProject.Macros, mTerminal + k))[setNumber - 1].Used)
        FExportSets[k][setNumber - 1] = !FExportSets[k][setNumber - 1];
}

void TMacroWizard::ButtonClearAllT(bool all) {
    if (FExportStep < 1 || FExportStep > 3)
        return;
    const int k = StepKind(FExportStep);
    const TMacroSet& sets = *MacroSetOf(FProject.Macros, mTerminal + k);
    // With `all` false the selection of this kind is emptied; with true it takes exactly the sets
    // in use.
    for (int i = 0; i < 10; ++i)
        FExportSets[k][i] = all && sets[i].Used;
}

bool TMacroWizard::FinishExpEnabled() const {
    if (FinishCaption != Finish || FileName.isEmpty())
        return false;
    for (int k = 0; k < MacroKindCount; ++k)
        for (bool chosen : FExportSets[k])
            if (chosen && Checked[k])
                return true;
    return false;
}

// Import

void TMacroWizard::ImportMacros() {
    for (auto& map : FImportMap)
        map.fill(0);
    FinishCaption = Next;
}

bool TMacroWizard::ButtonBrowseImport(const QString& chosen) {
    // Cancelling the file dialog is no failure, so the earlier selection stays and true is
    // returned.
    if (chosen.isEmpty())
        return true;
    FileName = chosen;
    FProject.FMacroDir = QFileInfo(chosen).absolutePath();
    FProject.Modifi();
    // Read into a local first: when reading fails, the sets, counts and map of an earlier file
    // remain.
    TMacroFileContent content;
    if (!ReadMacroFileContent(chosen, content))
        return false;
    FImported = content.Sets;
    FImportCount = content.Count;
    FDescription = content.Description;
    FFileType = uint8_t(content.Type);
    FFileVersion = content.Version;
    // The map refers to sets by their row in the file, so assignments made for another file would
    // point at the wrong sets.
    for (auto& map : FImportMap)
        map.fill(0);
    Checked.fill(false);
    KindEnabled.fill(false);
    for (int k = 0; k < MacroKindCount; ++k) {
        // Type 3 does not say which kinds are present, so the counts decide; for the other types
        // the number is the kind itself.
        const bool offered = content.Type == 3 ? FImportCount[k] > 0 : content.Type == k;
        Checked[k] = KindEnabled[k] = offered;
    }
    return true;
}

bool TMacroWizard::ButtonNextClick() {
    // True leaves the step as it is: a complete import needs no pages for assigning sets.
    if (RadioComplete)
        return true;
    FImportStep = Checked[0] ? 0 : Checked[1] ? 1 : 2;
    Advance(FImportStep);
    return false;
}

std::array<std::pair<int, int>, MacroKindCount> TMacroWizard::CompleteCounts() const {
    std::array<std::pair<int, int>, MacroKindCount> counts{};
    for (int k = 0; k < MacroKindCount; ++k)
        if (Checked[k])
            counts[k] = {FImportCount[k], 10 - FImportCount[k]};
    return counts;
}

QString TMacroWizard::LabelMacroSets() const {
    static const QString labels[] = {QStringLiteral("Import Macro Sets - Terminal"),
                                     QStringLiteral("Import Macro Sets - SPI Test"),
                                     QStringLiteral("Import Macro Sets - KRO Test")};
    return FImportStep >= 1 && FImportStep <= 3 ? labels[FImportStep - 1] : QString();
}

std::array<TImportMapRow, 10> TMacroWizard::ImportRows() const {
    std::array<TImportMapRow, 10> rows;
    if (FImportStep < 1 || FImportStep > 3)
        return rows;
    const int k = StepKind(FImportStep);
    const TMacroSet& sets = *MacroSetOf(FProject.Macros, mTerminal + k);
    for (int i = 0; i < 10; ++i) {
        TImportMapRow& row = rows[i];
        const TMacros& imported = FImported[k][i];
        row.Imported = imported.Used ? imported.Name : QString();
        // "none" takes index 0, so an index in this list equals the project's set number and can
        // be stored in FImportMap as it is.
        row.ProjectSets << QStringLiteral("none");
        for (int j = 0; j < 10; ++j) {
            row.ProjectSets << sets[j].Name;
            row.Bold[j + 1] = sets[j].Used;
        }
        row.ItemIndex = FImportMap[k][i];
        // Rows past the file's count have no set to assign.
        row.ReadOnly = i >= FImportCount[k];
    }
    return rows;
}

// Rows and choices count from 1, with choice 0 for not imported. A refused choice leaves the map
// unchanged.
bool TMacroWizard::MacroPrjChange(int row, int choice) {
    if (FImportStep < 1 || FImportStep > 3 || row < 1 || row > 10 || choice < 0 || choice > 10)
        return false;
    auto& map = FImportMap[StepKind(FImportStep)];
    for (int r = 0; r < 10; ++r)
        if (choice != 0 && r != row - 1 && map[r] == choice) {
            InfoShow(0, mtWarning,
                     QStringLiteral("This Macro Set has already been assigned.\rPlease select another one."),
                     cbOK, 340, 0);
            return false;
        }
    map[row - 1] = uint8_t(choice);
    return true;
}

bool TMacroWizard::FinishImportEnabled() const {
    if (FinishCaption != Finish)
        return false;
    for (int k = 0; k < MacroKindCount; ++k)
        for (int i = 0; i < FImportCount[k]; ++i)
            if (Checked[k] && FImportMap[k][i] != 0)
                return true;
    return false;
}

bool TMacroWizard::ButtonFinishClick() {
    if (FinishCaption == Next) {
        Advance(FImportStep);
        return false;
    }
    if (!FinishImportEnabled())
        return false;
    for (int k = 0; k < MacroKindCount; ++k) {
        if (!Checked[k])
            continue;
        TMacroSet& sets = *MacroSetOf(FProject.Macros, mTerminal + k);
        for (int i = 0; i < FImportCount[k]; ++i) {
            // Row i of the file goes to project set a: with FImportMap[k][0] = 4 the file's first
            // set replaces set 4. Zero skips the row.
            const int a = FImportMap[k][i];
            if (a < 1 || a > 10)
                continue;
            const TMacros& from = FImported[k][i];
            // Position is not copied, so the project set keeps its tab, whatever place the set had
            // in the file.
            sets[a - 1].Name = from.Name;
            sets[a - 1].Macro = from.Macro;
            sets[a - 1].Used = from.Used;
        }
    }
    AfterImport();
    return true;
}

bool TMacroWizard::ButtonBackClick() {
    return Back(FImportStep);
}

// Complete import: each checked kind is replaced as a whole, while unchecked kinds keep their
// sets.
void TMacroWizard::Button3Click() {
    for (int k = 0; k < MacroKindCount; ++k) {
        if (!Checked[k])
            continue;
        TMacroSet& sets = *MacroSetOf(FProject.Macros, mTerminal + k);
        // All ten are cleared before copying, so with 3 sets in the file, sets 4 to 10 end up
        // empty and hold no old macros.
        for (int i = 0; i < 10; ++i) {
            ClearMacros(sets[i], i + 1, mTerminal + k);
            sets[i].Position = uint8_t(i);
        }
        for (int i = 0; i < FImportCount[k]; ++i) {
            const TMacros& from = FImported[k][i];
            sets[i].Name = from.Name;
            sets[i].Macro = from.Macro;
            sets[i].Used = from.Used;
        }
    }
    AfterImport();
}

// Common end of both imports, to be called once the project's sets are final: refilling the reply
// lists also publishes the auto-reply rules, which then use the imported macros. Without a panel
// this refresh is left out.
void TMacroWizard::AfterImport() {
    if (FPanel) {
        FPanel->ShowMacroSets();
        FPanel->FillReplyMacroLists();
    }
    FProject.Modifi();
    AddLog(QStringLiteral("Macros imported: <B>") + TextToHTML(FileName) + QStringLiteral("</B>"));
}

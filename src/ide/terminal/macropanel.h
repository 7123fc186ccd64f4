#pragma once

#include "logs/terminalfields.h"
#include "state/setmacros.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class TProject;

// A tab above the macro buttons: the set it shows (Tag, 1 to 10), caption and colour.
struct TMacroTab {
    uint8_t Tag = 0;
    QString Caption;
    uint32_t Color = 0; // blue-green-red
    bool OwnColor = true;
};

// A macro button: caption, bold while the macro holds data, HTML hint.
struct TMacroButton {
    QString Caption;
    bool Bold = false;
    QString Hint;
};

// A list of the auto-reply panel.
struct TReplyMacroList {
    QStringList Items;
    int ItemIndex = 0;
    QString Hint;
};

// The terminal's macro tabs, macro buttons and auto-reply lists without their widgets: the
// current terminal mode's macro sets shown on ten tabs and twelve buttons, a click using a macro,
// and the tabs' popup commands. The pane binds its widgets to these fields and repaints them after
// each call. User-interface thread only.
class TMacroPanel {
public:
    static constexpr uint32_t ColorTermUsed = 15658217;
    static constexpr uint32_t ColorTestUsed = 15260885;
    static constexpr uint32_t ColorUnused = 14206908;

    TMacroPanel(TProject& project, TTerminalFields& fields);
    ~TMacroPanel();
    TMacroPanel(const TMacroPanel&) = delete;
    TMacroPanel& operator=(const TMacroPanel&) = delete;

    // Loading a project shows its macro sets and history; saving one stores them first.
    void Attach();

    std::array<TMacroTab, 10> Tabs;
    int ActiveTab = 0;
    std::array<TMacroButton, 12> Buttons;
    std::array<TReplyMacroList, 3> ComboBoxTermRxM; // received macro of pairs 2 to 4
    std::array<TReplyMacroList, 4> ComboBoxTermTxM; // macro to send of pairs 1 to 4
    std::array<bool, 4> CheckBoxMRxTx{};            // pair active

    bool FMacroCtrlClick = false; // the last press on a macro button was a left press with Ctrl
    int FMacroPopupSet = 1;       // the set of the tab last right-clicked
    uint8_t FMacroPopupKind = 0;  // the mode when the tabs' popup menu opened, 0 after a wizard

    // Width in pixels of a caption in the measuring font (bold or regular) and the width of the
    // measuring label. Without a font the default counts 7 pixels a character.
    std::function<int(const QString&, bool)> TextWidth;
    int TestLengthWidth = 150;

    // The terminal's direct send of FSendText (the terminal pane).
    std::function<void()> SendTermData;
    // The rename page of the macro form: shows the name, true with the new name on OK.
    std::function<bool(QString&)> RenameDialog;

    // The sets of the current terminal mode; nullptr in other modes.
    TMacroSet* CurrentSets() const;
    // The set shown on the active tab.
    int ShownSet() const { return Tabs[ActiveTab].Tag; }

    // Tags 1 to 10 in order, or taken from the positions of a kind's sets.
    void InitTabTags();
    void TabTagsFromPositions(int kind);

    void ShowMacroSets();
    // Refills the auto-reply lists from the defined macros and publishes the rules anew.
    void FillReplyMacroLists();
    void SaveSendHistory(int mode);
    void LoadSendHistory(int mode);
    QString FitMacroCaption(const QString& text, bool bold) const;

    // A macro button released (1 to 12). True when the data field should take the focus.
    bool ButtonTermMacroClick(int macroNumber);

    // Tab events: before and after a change of the active tab, a tab dragged to another index.
    void PageControlMacrosChanging(int newIndex);
    void PageControlMacrosChange(int index);
    void MoveTab(int from, int to);
    // Right click on the tab row: the tab under the mouse (-1 for none) becomes the popup's set and
    // the active tab. True when Rename, Clear, Import and Export are enabled.
    bool PageControlMacrosContextPopup(int tabIndex);
    void MacrosPopupMenuPopup();
    // The auto-reply panel's offset below the macro panel when that is expanded or collapsed.
    int TerminalPanelMacroResized(bool expanded);

    // True when the Terminal kind's reply lists were refilled: the tabs then take the focus.
    bool ActionMacroPopupClearAllExecute();
    bool ActionMacroPopupClearExecute();
    bool ActionMacroPopupRenameExecute();

private:
    TProject& FProject;
    TTerminalFields& FFields;
    bool FAttached = false;
};

/*
 * Keeps the tabs, buttons and reply lists in step with the project's macro sets. Each tab's Tag
 * names the set it shows, and ShowMacroSets is the common refresh: it fills tabs and buttons from
 * the sets and writes the tab order back into their Position. Commands that change macros run it
 * together with FillReplyMacroLists, which also publishes the auto-reply rules. Attach hooks the
 * panel to loading and saving of the project, and a button click either fills the data field or
 * sends through SendTermData.
 */
#include "ide/terminal/macropanel.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "device/autoreply.h"
#include "logs/datatext.h"
#include "project/macrosets.h"
#include "state/project.h"

#include <algorithm>

TMacroPanel::TMacroPanel(TProject& project, TTerminalFields& fields) : FProject(project), FFields(fields) {
    InitTabTags();
}

// The callbacks set by Attach capture this panel, so they must not outlive it. The project is used
// here, so it has to outlive an attached panel.
TMacroPanel::~TMacroPanel() {
    if (FAttached) {
        FProject.OnMacrosLoaded = nullptr;
        FProject.OnMacrosSaving = nullptr;
    }
}

void TMacroPanel::Attach() {
    FAttached = true;
    FProject.OnMacrosLoaded = [this] {
        const int mode = FProject.Terminal.Mode;
        LoadSendHistory(mode);
        // Must come before ShowMacroSets, which stores the tab order into Position and would
        // otherwise overwrite the loaded positions with the old order. In a mode without macro
        // sets the Terminal kind supplies the order.
        TabTagsFromPositions(MacroSetOf(FProject.Macros, mode) ? mode : int(mTerminal));
        ShowMacroSets();
        IndexDefinedMacros(FProject.Macros);
        FillReplyMacroLists();
        // Copied after FillReplyMacroLists, which may have switched off pairs without a received
        // macro.
        CheckBoxMRxTx = FProject.Terminal.RxTxMacro.Used;
    };
    FProject.OnMacrosSaving = [this] {
        // Brings Position and the shown set's Used flag up to date before they are saved.
        ShowMacroSets();
        SaveSendHistory(FProject.Terminal.Mode);
    };
}

TMacroSet* TMacroPanel::CurrentSets() const {
    return MacroSetOf(FProject.Macros, FProject.Terminal.Mode);
}

void TMacroPanel::InitTabTags() {
    for (int i = 0; i < 10; ++i)
        Tabs[i].Tag = uint8_t(i + 1);
}

// Reverses Position, which gives a tab for each set, into Tag, which gives a set for each tab. The
// first set to claim a tab gets it; later claimants and positions of 10 or more wait for the
// second pass.
void TMacroPanel::TabTagsFromPositions(int kind) {
    const TMacroSet* sets = MacroSetOf(FProject.Macros, kind);
    if (!sets)
        return;
    // A position held twice leaves a tab without its set: such tabs take the sets left over, so
    // every tab still shows one set and no set is shown twice.
    std::array<uint8_t, 10> tags{};
    std::array<bool, 10> placed{};
    for (int j = 0; j < 10; ++j) {
        const int p = (*sets)[j].Position;
        if (p < 10 && tags[p] == 0) {
            tags[p] = uint8_t(j + 1);
            placed[j] = true;
        }
    }
    // Gaps are filled with the unplaced sets in ascending order. If sets 1 and 2 both hold
    // position 0 and the others their own, tab 0 shows set 1 and the empty tab 1 gets set 2. There
    // are as many gaps as unplaced sets, so `next` stays below 10.
    int next = 0;
    for (uint8_t& tag : tags) {
        if (tag != 0)
            continue;
        while (placed[next])
            ++next;
        placed[next] = true;
        tag = uint8_t(next + 1);
    }
    for (int p = 0; p < 10; ++p)
        Tabs[p].Tag = tags[p];
}

QString TMacroPanel::FitMacroCaption(const QString& text, bool bold) const {
    const auto width = [this, bold](const QString& s) {
        return TextWidth ? TextWidth(s, bold) : int(s.size()) * 7;
    };
    // Room for the "~" is set aside first. With the default 7 pixels a character and a width of
    // 150 the limit is 143: a name of 25 characters (175) is cut to 20 (140) and gets the mark,
    // 147 in all.
    const int limit = TestLengthWidth - width(QStringLiteral("~"));
    QString caption = text;
    while (!caption.isEmpty() && width(caption) > limit)
        caption.chop(1);
    if (caption.size() < text.size())
        caption += QLatin1Char('~');
    return caption;
}

// Changes the project as well as the view: each set's Position becomes the index of its tab, and
// Used of the shown set is worked out again. Without sets for the mode, tabs and buttons stay as
// they are.
void TMacroPanel::ShowMacroSets() {
    TMacroSet* sets = CurrentSets();
    if (!sets)
        return;
    const uint32_t used = FProject.Terminal.Mode == mTerminal ? ColorTermUsed : ColorTestUsed;
    for (int p = 0; p < 10; ++p) {
        TMacroTab& tab = Tabs[p];
        // Tags run from 1 to 10 and the array from 0, hence the subtraction; a Tag of 0 would
        // index before the array.
        TMacros& set = (*sets)[tab.Tag - 1];
        set.Position = uint8_t(p);
        tab.Caption = set.Name;
        tab.Color = set.Used ? used : ColorUnused;
        tab.OwnColor = p != ActiveTab;
    }
    TMacros& shown = (*sets)[ShownSet() - 1];
    // A set counts as used when at least one of its twelve macros is, so the flag starts false and
    // is raised in the loop.
    shown.Used = false;
    for (int i = 0; i < 12; ++i) {
        const TMacro& m = shown.Macro[i];
        TMacroButton& b = Buttons[i];
        b.Caption = FitMacroCaption(m.Name, m.Used);
        b.Bold = m.Used;
        const QString icon = m.Confirmation ? QStringLiteral("<IMG sc=\"idx:163\"> ")
                                            : QStringLiteral("<IMG sc=\"idx:164\"> ");
        b.Hint = QStringLiteral("<B><p>") + icon + TextToHTML(m.Name) +
                 QStringLiteral("<HR COLOR=\"#7B93B7\"></p></B>") +
                 (m.Used ? TextToHTML(m.Value) : QStringLiteral("No data"));
        if (m.Used)
            shown.Used = true;
    }
}

void TMacroPanel::FillReplyMacroLists() {
    TReciveTransmitMacro& pairs = FProject.Terminal.RxTxMacro;
    // The selected indices are read from `pairs` only after this call, which is given both the
    // macros and the pairs.
    const TReplyMacroItems items = RenumberReplyMacros(FProject.Macros, pairs);
    const auto fill = [&items](TReplyMacroList& list, const QString& first, int value) {
        // The fixed first entry takes index 0, so index n belongs to macro n - 1: a value of 3
        // selects the third macro and takes its hint from Values[2]. The fixed entry has no hint.
        list.Items = QStringList{first} + items.Items;
        list.ItemIndex = value;
        list.Hint = value != 0 && value <= items.Values.size() ? items.Values[value - 1] : QString();
    };
    for (int i = 0; i < 3; ++i)
        fill(ComboBoxTermRxM[i], QStringLiteral("none"), pairs.ReciveMacro[i + 1]);
    for (int i = 0; i < 4; ++i)
        fill(ComboBoxTermTxM[i], QStringLiteral("Data to send entry field"), pairs.TransmitMacro[i]);
    // A pair left without a received macro is switched off, not only its box: the flag is what is
    // saved and what the device thread answers by.
    for (int i = 0; i < 3; ++i)
        if (ComboBoxTermRxM[i].ItemIndex == 0) {
            pairs.Used[size_t(i + 1)] = false;
            CheckBoxMRxTx[size_t(i + 1)] = false;
        }
    // The lists follow every change of the macros; so do the rules the device thread answers by,
    // or a reply would still send an edited or cleared macro's old text.
    PublishAutoReplyRules(AutoReplyRulesOf(FProject));
}

// Stores the first ten entries and blanks the remaining slots, so older entries do not survive a
// shorter list. LoadSendHistory skips those blanks.
void TMacroPanel::SaveSendHistory(int mode) {
    std::array<QString, 10>* history = SendHistoryOf(FProject.Macros, mode);
    if (!history)
        return;
    const QStringList& items = FFields.ComboBoxTermSend.Items;
    for (int k = 0; k < 10; ++k)
        (*history)[k] = k < items.size() ? items[k] : QString();
}

void TMacroPanel::LoadSendHistory(int mode) {
    // Cleared before the history is looked up, so a mode without one shows an empty list and not
    // the previous mode's entries.
    FFields.ComboBoxTermSend.Items.clear();
    const std::array<QString, 10>* history = SendHistoryOf(FProject.Macros, mode);
    if (!history)
        return;
    for (const QString& entry : *history)
        if (!entry.isEmpty())
            FFields.ComboBoxTermSend.Items << entry;
}

// Uses the macro in one of two ways: put into the data field for editing, or sent at once. An
// unused or declined macro does nothing but return the focus answer.
bool TMacroPanel::ButtonTermMacroClick(int macroNumber) {
    TMacroSet* sets = CurrentSets();
    if (!sets || macroNumber < 1 || macroNumber > 12)
        return false;
    const int mode = FProject.Terminal.Mode;
    const TMacro& m = (*sets)[ShownSet() - 1].Macro[macroNumber - 1];
    const bool debug = FProject.FDebug;
    const auto focusField = [this] { return FFields.ComboBoxTermSend.Enabled; };
    if (!m.Used)
        return focusField();
    if (m.Confirmation && InfoShow(0, mtConfirmation, QStringLiteral("Are you sure to use macro: ") + m.Name,
                                   cbYesNo, 360, 1) != 1)
        return focusField();

    // Ctrl reverses the setting for one click: with MacroDirectly on, a plain click sends and a
    // Ctrl click fills the field; with it off, the other way round.
    const bool direct = FProject.Terminal.MacroDirectly != FMacroCtrlClick;
    const auto send = [this](const QString& text) {
        FFields.FSendText = text;
        if (SendTermData)
            SendTermData();
    };
    // A stored text that no longer converts is not sent: its message has been shown.
    const auto hexValue = [&m](QString& s) { return m.View != vDEC || ConvertDecHex(0, s); };

    if (mode == mTerminal) {
        if (!direct) {
            FFields.FSendText = m.Value;
            FFields.ComboBoxTermSend.Text = m.Value;
            // In Debug mode the field is still filled, but sending stays disabled.
            FFields.SendEnabled = !debug;
        } else if (debug) {
            InfoShow(0, mtWarning, QStringLiteral("Terminal can not send data in Debug mode."), cbOK, 360, 0);
            return false;
        } else {
            send(m.Value);
        }
    } else if (mode == mSPItest) {
        QString s = m.Value;
        if (!direct) {
            // The field has its own view, which may differ from the macro's, so the text is
            // converted to what the field shows.
            const Tview field = FProject.Terminal.EditDataSPI;
            if (m.View == vDEC && field == vHEX)
                ConvertDecHex(0, s);
            else if (m.View == vHEX && field == vDEC)
                ConvertDecHex(1, s);
            FFields.ComboBoxTermSend.Text = s;
            FFields.SendEnabled = !debug;
        } else if (hexValue(s)) {
            send(s);
        }
    } else {
        if (!direct) {
            SetKROHeaderText(m.Value, uint8_t(m.View), false, FFields, FProject.Terminal);
            FFields.SendEnabled = !debug;
        } else {
            QString s = m.Value;
            // Must precede the address replacement, which cuts by character position and fits only
            // text in hex form.
            if (!hexValue(s))
                return focusField();
            if (FProject.Terminal.LockNAdr) {
                // The locked address replaces the one stored with the macro.
                const TTermHeaderField& f = FFields.EditTermNAdr;
                bool ok = false;
                const uint nadr = f.Text.trimmed().toUInt(&ok, f.Hex ? 16 : 10);
                // An empty, unreadable or over 16-bit address sends nothing, so the address stored
                // with the macro is not used in its place.
                if (!ok || nadr > 0xFFFF)
                    return focusField();
                // Six characters, two hex bytes with their dots, are swapped. Decimal 300 is
                // 0x012C, so "00.05.1F" becomes "01.2C.1F".
                s = QStringLiteral("%1.%2.")
                        .arg(nadr >> 8, 2, 16, QLatin1Char('0'))
                        .arg(nadr & 0xFF, 2, 16, QLatin1Char('0'))
                        .toUpper() +
                    s.mid(6);
            }
            send(s);
        }
    }
    return focusField();
}

// Runs while ActiveTab still names the old tab: that one gets its own colour back and the new one
// gives it up.
void TMacroPanel::PageControlMacrosChanging(int newIndex) {
    Tabs[ActiveTab].OwnColor = true;
    if (newIndex >= 0 && newIndex < 10)
        Tabs[newIndex].OwnColor = false;
}

void TMacroPanel::PageControlMacrosChange(int index) {
    if (index >= 0 && index < 10)
        ActiveTab = index;
    ShowMacroSets();
}

// The tabs between the two places shift by one. Moving 1 to 4 turns A B C D E into A C D E B;
// moving 4 to 1 gives A E B C D.
void TMacroPanel::MoveTab(int from, int to) {
    if (from < 0 || from >= 10 || to < 0 || to >= 10 || from == to)
        return;
    const uint8_t shown = Tabs[ActiveTab].Tag;
    const TMacroTab moved = Tabs[from];
    if (from < to)
        std::rotate(Tabs.begin() + from, Tabs.begin() + from + 1, Tabs.begin() + to + 1);
    else
        std::rotate(Tabs.begin() + to, Tabs.begin() + from, Tabs.begin() + from + 1);
    Tabs[to] = moved;
    // The active tab follows its set and not its index, so the buttons keep showing the same
    // macros after the move.
    for (int p = 0; p < 10; ++p)
        if (Tabs[p].Tag == shown)
            ActiveTab = p;
    ShowMacroSets();
}

bool TMacroPanel::PageControlMacrosContextPopup(int tabIndex) {
    if (tabIndex < 0 || tabIndex >= 10)
        return false;
    // Clear and Rename act on this stored set number, so it must be set before the menu's commands
    // run.
    FMacroPopupSet = Tabs[tabIndex].Tag;
    if (tabIndex != ActiveTab) {
        PageControlMacrosChanging(tabIndex);
        PageControlMacrosChange(tabIndex);
    }
    return true;
}

void TMacroPanel::MacrosPopupMenuPopup() {
    FMacroPopupKind = uint8_t(FProject.Terminal.Mode);
}

int TMacroPanel::TerminalPanelMacroResized(bool expanded) {
    FProject.Modifi();
    return expanded ? 211 : 34;
}

bool TMacroPanel::ActionMacroPopupClearAllExecute() {
    TMacroSet* sets = CurrentSets();
    if (!sets || InfoShow(0, mtConfirmation, QStringLiteral("Clear all Macro Sets?"), cbYesNo, 250, 1) != 1)
        return false;
    // Tags are left alone, so the tabs keep their order: ShowMacroSets writes the positions again
    // from them.
    for (int j = 0; j < 10; ++j)
        ClearMacros((*sets)[j], j + 1, FProject.Terminal.Mode);
    ShowMacroSets();
    FillReplyMacroLists();
    FProject.Modifi();
    return FProject.Terminal.Mode == mTerminal;
}

bool TMacroPanel::ActionMacroPopupClearExecute() {
    TMacroSet* sets = CurrentSets();
    if (!sets || FMacroPopupSet < 1 || FMacroPopupSet > 10)
        return false;
    TMacros& set = (*sets)[FMacroPopupSet - 1];
    if (InfoShow(0, mtConfirmation, QStringLiteral("Clear Macro Set: ") + set.Name + QLatin1Char('?'),
                 cbYesNo, 300, 1) != 1)
        return false;
    ClearMacros(set, FMacroPopupSet, FProject.Terminal.Mode);
    ShowMacroSets();
    // Refilling also publishes the rules again, so a cleared macro is no longer answered with its
    // old text.
    FillReplyMacroLists();
    FProject.Modifi();
    return FProject.Terminal.Mode == mTerminal;
}

bool TMacroPanel::ActionMacroPopupRenameExecute() {
    TMacroSet* sets = CurrentSets();
    if (!sets || FMacroPopupSet < 1 || FMacroPopupSet > 10 || !RenameDialog)
        return false;
    // The dialog edits a copy; on cancel the set keeps its name.
    QString name = (*sets)[FMacroPopupSet - 1].Name;
    if (RenameDialog(name)) {
        (*sets)[FMacroPopupSet - 1].Name = name.left(100);
        FProject.Modifi();
    }
    const bool terminal = FProject.Terminal.Mode == mTerminal;
    if (terminal)
        FillReplyMacroLists();
    ShowMacroSets();
    return terminal;
}

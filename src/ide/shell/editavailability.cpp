/*
 * Turns a kind of control and a snapshot of facts about its selection, rows, clipboard and
 * terminal into the Enabled and Visible flags of the edit commands. No widget is read here: the
 * caller fills TEditFacts, and the rules write into the TEditActions it passes. Each of the three
 * menu functions handles the case without a control or with the wait window first, then switches
 * on the control, with small helpers for the tests that fields or lists share. As the flags are
 * written in place, the order of assignments counts, and one that a path skips keeps the value of
 * an earlier call.
 */
#include "ide/shell/editavailability.h"

#include "ide/shell/pastechecks.h"

namespace {

// An empty string on the clipboard still counts as text; only nullopt means there is none.
bool HasText(const TEditFacts& f) {
    return f.Clipboard.has_value();
}

// Copy and Cut by the field's selection.
void Sel(TEditActions& a, const TEditFacts& f) {
    a.Copy.Enabled = f.SelectionLength > 0;
    a.Cut.Enabled = f.SelectionLength > 0;
}

// Select All while not all of the text is selected.
void All(TEditActions& a, const TEditFacts& f) {
    // In an empty field both lengths are 0, so Select All is off there too.
    a.SelectAll.Enabled = f.SelectionLength != f.TextLength;
}

// The list counterpart of Sel and All: an empty list has 0 of 0 rows selected, which turns off
// both Copy and Select All.
void Rows(TEditActions& a, const TEditFacts& f) {
    a.Copy.Enabled = f.SelectedRows > 0;
    a.SelectAll.Enabled = f.SelectedRows != f.RowCount;
}

// The data fields of the terminal and the macro editor: any text in Terminal mode, else digits
// and dots of the chosen entry.
bool DataFieldPaste(const TEditFacts& f) {
    // In Terminal mode the content of the clipboard is not examined, and CaptionH plays no part.
    return f.TerminalModeText ? HasText(f) : CanPasteText(f.Clipboard, pcHexOrDecWithDot, f.CaptionH);
}

// The read-only texts: Copy by the selection, nothing that changes the text.
void ReadOnlyText(TEditActions& a, const TEditFacts& f) {
    a.Paste.Enabled = false;
    a.Copy.Enabled = f.SelectionLength > 0;
    a.Cut.Enabled = false;
    a.Clear.Enabled = false;
    All(a, f);
}

// Decides Resend and Copy to Terminal for a single selected record while auto repeat is off. The
// early returns write nothing, so the caller must have disabled both commands beforehand.
void ResendRule(TEditActions& a, const TEditFacts& f) {
    if (f.SelectedRows != 1 || f.AutoRepeat)
        return;
    const TTerminalMode r = f.RecordMode;
    const TTerminalMode m = f.TerminalMode;
    // A record of the terminal's current mode qualifies. In mKROTest, so does an mKROKSM or
    // mKROSYS record, unless the service tool is active without a KSM session: ServiceToolActive
    // true and KSMSession false leave both commands as they were.
    const bool decided =
        r == m || (m == mKROTest && (r == mKROKSM || r == mKROSYS) && (!f.ServiceToolActive || f.KSMSession));
    if (!decided)
        return;
    a.Resend.Enabled = f.RecordSent;
    // In mTerminal a record that was not sent can still be copied to the terminal, though not
    // resent; in the other modes both commands need a sent record.
    a.CopyToTerminal.Enabled = m == mTerminal || f.RecordSent;
}

} // namespace

// Only the Enabled halves change. Visibility stays as the last rules left it, also when a menu
// function ends here for ecNone.
void EnableEditActions(TEditActions& a) {
    a.Paste.Enabled = true;
    a.Cut.Enabled = true;
    a.Clear.Enabled = true;
    a.Copy.Enabled = true;
    a.SelectAll.Enabled = true;
}

void PopupEditMenuRules(TEditActions& a, TEditControl control, const TEditFacts& f) {
    if (control == ecNone) {
        EnableEditActions(a);
        return;
    }
    // These resets undo what another control's case did, such as the hidden Copy and Cut of
    // ecPassword, so a case below states only its differences. Paste has no reset and is set by
    // each case that handles a control.
    a.SelectAll.Enabled = true;
    a.ClearHistory.Visible = false;
    a.Clear.Enabled = true;
    a.Copy.Visible = true;
    a.Cut.Visible = true;
    switch (control) {
    case ecPassword:
        a.Paste.Enabled = CanPasteText(f.Clipboard, pcHexOrPrintable, f.PasswordHex);
        a.Copy = {false, false};
        a.Cut = {false, false};
        All(a, f);
        break;
    case ecTermSend:
        a.ClearHistory.Visible = true;
        a.Paste.Enabled = DataFieldPaste(f);
        Sel(a, f);
        All(a, f);
        break;
    case ecWatchComment:
    case ecMacroName:
    case ecMemoDescription:
        a.Paste.Enabled = HasText(f);
        Sel(a, f);
        All(a, f);
        break;
    case ecCompilerField:
        a.ClearHistory.Visible = true;
        a.Paste.Enabled = HasText(f);
        Sel(a, f);
        All(a, f);
        break;
    case ecServiceField:
    case ecEditMID:
        // The two kinds share their paste and selection rules, but only ecEditMID offers to clear
        // a history.
        a.ClearHistory.Visible = control == ecEditMID;
        a.Paste.Enabled = CanPasteText(f.Clipboard, pcHexOrDecWithDot, true);
        Sel(a, f);
        All(a, f);
        break;
    case ecUploadNumber:
        a.ClearHistory.Visible = true;
        a.Paste.Enabled = CanPasteText(f.Clipboard, pcHexNumber);
        Sel(a, f);
        All(a, f);
        break;
    case ecLengthField:
        a.ClearHistory.Visible = !f.ReadOnly;
        // The writable branch does not set Clear, because it was enabled before the switch. Copy
        // and Select All work in both states, while Cut also needs a writable field.
        if (f.ReadOnly) {
            a.Paste.Enabled = false;
            a.Clear.Enabled = false;
        } else {
            a.Paste.Enabled = CanPasteText(f.Clipboard, pcHexNumber);
        }
        a.Copy.Enabled = f.SelectionLength > 0;
        a.Cut.Enabled = f.SelectionLength > 0 && !f.ReadOnly;
        All(a, f);
        break;
    case ecMacroData:
        a.Paste.Enabled = DataFieldPaste(f);
        Sel(a, f);
        All(a, f);
        break;
    case ecProjectText:
    case ecNetworkField:
        ReadOnlyText(a, f);
        break;
    case ecFRCSelectInterval:
        a.ClearHistory.Visible = true;
        // This turns Clear off but leaves Clear History visible, since the two are separate
        // commands.
        ReadOnlyText(a, f);
        break;
    default:
        break;
    }
}

void EditMenuRules(TEditActions& a, TEditControl control, const TEditFacts& f) {
    // While the wait window is open the flags stay exactly as they were.
    if (f.InfoWindow)
        return;
    // The rules run in passes: this switch settles Clear, the next one Copy, and the last one
    // Paste, Cut and Select All. A new control kind has to be considered in each of them, or it
    // falls to the defaults, which disable everything but Select All.
    switch (control) {
    case ecLineLog:
    case ecTerminalLog:
    case ecBufferGrid:
    case ecTermSend:
    case ecWatchGrid:
    case ecTermField:
    case ecCompilerField:
    case ecServiceField:
    case ecEditMID:
    case ecMemoDescription:
        a.Clear.Enabled = true;
        break;
    default:
        a.Clear.Enabled = false;
        break;
    }
    switch (control) {
    case ecLineLog:
    case ecTerminalLog:
    case ecWatchGrid:
    case ecDeviceInfoTree:
    case ecTableViewTree:
        a.Copy.Enabled = f.SelectedRows > 0;
        break;
    case ecTermSend:
    case ecTermField:
    case ecCompilerField:
    case ecServiceField:
    case ecEditMID:
    case ecProjectText:
    case ecMemoDescription:
        a.Copy.Enabled = f.SelectionLength > 0;
        break;
    default:
        a.Copy.Enabled = false;
        break;
    }
    // The last switch sets Cut again for most kinds. This value is the one that remains for the
    // line logs, the terminal log and a filled tree, where it is false.
    a.Cut.Enabled = (control == ecCompilerField || control == ecMemoDescription) && f.SelectionLength > 0;
    switch (control) {
    case ecLineLog:
    case ecTerminalLog:
        a.SelectAll.Enabled = f.SelectedRows != f.RowCount;
        break;
    case ecTermSend:
        a.Paste.Enabled = DataFieldPaste(f);
        a.Cut.Enabled = f.SelectionLength > 0;
        All(a, f);
        break;
    case ecDeviceInfoTree:
    case ecTableViewTree:
        // The break inside the if leaves the switch, so a filled tree decides only Select All, and
        // an empty one goes on to disable Paste and Cut.
        if (f.RowCount > 0) {
            a.SelectAll.Enabled = f.SelectedRows != f.RowCount;
            break;
        }
        a.Paste.Enabled = false;
        a.Cut.Enabled = false;
        break;
    case ecTermField:
        a.Paste.Enabled = CanPasteText(f.Clipboard, pcHexOrDec, f.CaptionH);
        a.Cut.Enabled = f.SelectionLength > 0;
        All(a, f);
        break;
    case ecServiceField:
    case ecEditMID:
        a.Cut.Enabled = f.SelectionLength > 0;
        a.Paste.Enabled = CanPasteText(f.Clipboard, pcHexOrDec, true);
        All(a, f);
        break;
    case ecCompilerField:
    case ecMemoDescription:
        a.Paste.Enabled = HasText(f);
        a.Cut.Enabled = f.SelectionLength > 0;
        All(a, f);
        break;
    default:
        a.Paste.Enabled = false;
        a.Cut.Enabled = false;
        break;
    }
}

void LogPopupMenuRules(TEditActions& a, TEditControl control, const TEditFacts& f) {
    // Starts from a known state, because the cases below hide Clear, disable Save As or show extra
    // commands for their own control only. Inspect is not among these resets; every case that
    // handles a control sets its visibility.
    a.SelectAll = {true, true};
    a.Clear = {true, true};
    a.SaveAs.Enabled = true;
    a.CopyToHistory.Visible = false;
    a.ClearCount.Visible = false;
    a.RestoreCount.Visible = false;
    a.Resend.Visible = false;
    a.CopyToTerminal.Visible = false;
    a.Connect.Visible = false;
    a.CopyCaption = QStringLiteral("Copy");
    if (control == ecNone) {
        EnableEditActions(a);
        return;
    }
    switch (control) {
    case ecLineLog:
    case ecGWLogGSM:
    case ecPacketInspector:
    case ecGWLogList:
        a.Inspect.Visible = false;
        Rows(a, f);
        break;
    case ecTerminalLog:
        a.Inspect = {f.SelectedRows == 1, true};
        // Resend and Copy to Terminal begin visible but disabled, since ResendRule leaves them
        // alone when it reaches no decision.
        a.Resend = {false, true};
        a.CopyToTerminal = {false, true};
        ResendRule(a, f);
        Rows(a, f);
        break;
    case ecDeviceInfoTree:
    case ecTableViewTree:
        a.Inspect.Visible = false;
        a.Clear.Visible = false;
        a.SaveAs.Enabled = f.RowCount > 0;
        Rows(a, f);
        break;
    case ecMIDScanTree: {
        a.Inspect.Visible = false;
        a.CopyToHistory.Visible = true;
        a.ClearCount.Visible = true;
        a.RestoreCount.Visible = true;
        a.Connect.Visible = true;
        a.CopyCaption = QStringLiteral("Copy MID");
        const bool filled = f.RowCount > 0;
        a.Clear.Enabled = filled;
        a.SaveAs.Enabled = filled;
        a.ClearCount.Enabled = filled;
        a.RestoreCount.Enabled = filled;
        // Connecting needs one definite target. With one row selected at index 4, a known MID and
        // KSMConnectEnabled set it is offered; a second selected row or an index of -1 turns it
        // off.
        a.Connect.Enabled =
            f.SelectedRows == 1 && f.MIDSelectedRow != -1 && !f.MIDUnknown && f.KSMConnectEnabled;
        Rows(a, f);
        a.CopyToHistory.Enabled = f.SelectedRows > 0;
        break;
    }
    case ecMIDScanLog:
        a.Inspect.Visible = false;
        a.Clear.Enabled = f.RowCount > 0;
        a.SaveAs.Enabled = f.RowCount > 0;
        Rows(a, f);
        break;
    default:
        break;
    }
}

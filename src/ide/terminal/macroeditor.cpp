/*
 * Holds the state and rules of the macro editor, and the formatting of dotted bytes typed into a
 * data field. EditMacro copies a macro into the editor's fields and remembers its kind, set and
 * number; the key, change and button handlers then work on that copy. ButtonOKClick checks it, and
 * Store writes it back to the project and refreshes the panel, so Store has to follow a successful
 * EditMacro. DataKeyPress must run before DataChanged, which relies on its Backspace flag.
 * Terminal text stays free, while SPI and KRO data are bytes in hex or decimal.
 */
#include "ide/terminal/macroeditor.h"

#include "ide/terminal/macropanel.h"
#include "logs/datatext.h"
#include "project/macrosets.h"
#include "state/project.h"

#include <algorithm>

namespace {

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The text ends with a piece of `digits` digits and a separator, the piece at the start or after a
// separator.
bool EndsWithPiece(const QString& t, int digits) {
    const qsizetype n = t.size();
    if (n < digits + 1 || t[n - 1] != QLatin1Char('.'))
        return false;
    // Letters count as digits too, which lets hex pieces match: "1.A." ends with a piece of one
    // digit, "1A." does not.
    for (int i = 0; i < digits; ++i)
        if (!IsDigit(t[n - 2 - i]) && !(t[n - 2 - i].isLetter()))
            return false;
    const qsizetype start = n - 1 - digits;
    return start == 0 || t[start - 1] == QLatin1Char('.');
}

} // namespace

int TerminalDataLimit(const TTermDataLimitInput& in, const QString& text, int current) {
    bool small = false;
    int limit = current;
    int bonus = 0;
    if (in.Com) {
        small = in.ComDeviceType == 0 || in.ComDeviceType == 3 || in.ComDeviceType == 4 ||
                in.ComDeviceType == 6 || in.ComDeviceType == 7;
        if (in.ComNoProtocol)
            bonus = small ? 5 : 6;
        limit = (small ? 41 : 64) + bonus;
    } else if (in.ModuleType < 2) {
        small = true;
        limit = 41;
    } else if (in.ModuleType <= 12) {
        limit = 64;
    } else {
        return current;
    }
    if (!in.UseNumbers)
        return limit;
    // "#" with three decimal digits and "$" with two hexadecimal digits stand for one byte each.
    limit += 3 * int(text.count(QLatin1Char('#'))) + 2 * int(text.count(QLatin1Char('$')));
    // The cap stops the growth: on a limit of 64, one "#" gives 67, while 80 of them ask for 304
    // and get 256.
    const int cap = small ? (bonus ? 188 : 164) : (bonus ? 280 : 256);
    return std::min(limit, cap);
}

TEditedText FormatTypedDataText(const QString& text, int caret, bool hex, TDotCaret dotCaret) {
    TEditedText r{text, caret};
    QString& t = r.Text;
    const auto endsWithDot = [&t](int last) {
        for (int i = 1; i <= last && i <= t.size(); ++i)
            if (t[t.size() - i] == QLatin1Char('.'))
                return true;
        return false;
    };
    if (t.size() < 2)
        return r;
    if (hex) {
        // Hex pieces have two digits: "12" becomes "12." and "1." becomes "01.", the caret moving
        // on with the added character.
        if (!endsWithDot(2)) {
            t += QLatin1Char('.');
            r.Caret = caret + 1;
        } else if (EndsWithPiece(t, 1)) {
            t.insert(t.size() - 2, QLatin1Char('0'));
            r.Caret = caret + 1;
        } else if (t.endsWith(QLatin1String(".."))) {
            t.chop(1);
        }
    } else {
        if (t.size() >= 3 && !endsWithDot(3)) {
            const QString digits = t.right(3);
            t += QLatin1Char('.');
            // A byte ends at 255: "300" becomes "255.", and the caret, 3 + 2 = 5, is clamped below
            // to the text length 4.
            if (digits.toInt() > 255)
                t.replace(digits, QStringLiteral("255"));
            r.Caret = caret + 2;
        } else if (EndsWithPiece(t, 2)) {
            t.insert(t.size() - 3, QLatin1Char('0'));
            r.Caret = caret + 1;
        } else if (EndsWithPiece(t, 1)) {
            t.insert(t.size() - 2, QStringLiteral("00"));
            r.Caret = caret + 2;
        } else if (t.endsWith(QLatin1String(".."))) {
            t.chop(1);
        }
    }
    r.Caret = std::clamp(r.Caret, 0, int(t.size()));
    if (t.startsWith(QLatin1Char('.')) && r.Caret == 1)
        r.Caret = 0;
    // A dot typed after a dot inside the text stays (only a trailing one is dropped): the caret
    // steps back between the two, onto the empty piece (the terminal); in the macro editor a caret
    // between two dots steps back before them.
    const auto dot = [&t](int i) { return i >= 0 && i < t.size() && t[i] == QLatin1Char('.'); };
    // With "12..34" the caret goes from 4 to 3 in the first mode and from 3 to 2 in the second.
    if (dotCaret == TDotCaret::AfterDots ? dot(r.Caret - 2) && dot(r.Caret - 1)
                                         : dot(r.Caret - 1) && dot(r.Caret))
        --r.Caret;
    return r;
}

// The project and the terminal fields are kept by reference and must outlive the editor; the panel
// may be null.
TMacroEditor::TMacroEditor(TProject& project, TMacroPanel* panel, const TTerminalFields& terminal)
    : FProject(project), FPanel(panel), FTerminal(terminal) {}

bool TMacroEditor::EditMacro(int setNumber, int macroNumber) {
    const TMacroSet* sets = MacroSetOf(FProject.Macros, FProject.Terminal.Mode);
    if (!sets || setNumber < 1 || setNumber > 10 || macroNumber < 1 || macroNumber > 12)
        return false;
    // The kind is fixed here, so a later change of the terminal mode does not redirect Store to
    // other sets.
    FKind = FProject.Terminal.Mode;
    FSet = setNumber;
    FMacroNumber = uint8_t(macroNumber);
    const TMacro& m = (*sets)[setNumber - 1].Macro[macroNumber - 1];
    EditMacroName = m.Name;
    EditMacroData = m.Value;
    CheckBoxConfirm = m.Confirmation;
    if (FKind == mTerminal) {
        BaseVisible = false;
        UpperCase = false;
        // Must come after EditMacroData is set, since the limit can grow with the "#" and "$" in
        // it.
        TerminalLimit();
    } else {
        BaseVisible = true;
        UpperCase = true;
        BaseHex = m.View != vDEC;
        MaxLength = BaseHex ? 210 : 280;
    }
    return true;
}

void TMacroEditor::TerminalLimit() {
    MaxLength = TerminalDataLimit(LimitInput, EditMacroData, MaxLength);
}

void TMacroEditor::SelectPiece(const QString& piece) {
    // Selects the first occurrence; a piece that is not found leaves an empty selection at the
    // start.
    const qsizetype at = EditMacroData.indexOf(piece);
    SelStart = int(std::max<qsizetype>(at, 0));
    SelLength = at < 0 ? 0 : int(piece.size());
}

bool TMacroEditor::ButtonOKClick() {
    if (FKind == mTerminal || EditMacroData.isEmpty())
        return true;
    // Parses a copy, because on failure the same variable serves as the bad piece to select, and
    // EditMacroData must stay intact for that search.
    QString text = EditMacroData;
    uint8_t check = 0;
    if (!ParseDataText(text, BaseHex ? vHEX : vDEC, check)) {
        SelectPiece(text);
        return false;
    }
    EditMacroData = text;
    return true;
}

void TMacroEditor::Store() {
    TMacroSet* sets = MacroSetOf(FProject.Macros, FKind);
    // FSet stays 0 until EditMacro succeeds, so nothing is stored before that.
    if (!sets || FSet < 1 || FMacroNumber < 1)
        return;
    TMacros& set = (*sets)[FSet - 1];
    TMacro& m = set.Macro[FMacroNumber - 1];
    m.Name = EditMacroName.left(100);
    set.Used = true;
    m.Value = EditMacroData;
    m.Confirmation = CheckBoxConfirm;
    // An empty value marks the macro as unused, while its set stays marked as used.
    m.Used = !m.Value.isEmpty();
    if (FKind != mTerminal)
        m.View = BaseHex ? vHEX : vDEC;
    FProject.Modifi();
    if (FPanel)
        FPanel->ShowMacroSets();
}

void TMacroEditor::ButtonClearClick() {
    EditMacroName = QStringLiteral("M%1").arg(FMacroNumber);
    CheckBoxConfirm = false;
    EditMacroData.clear();
    Caret = 0;
}

bool TMacroEditor::DataKeyPress(QChar key) {
    if (FKind == mTerminal)
        return true;
    FBackspace = key == QLatin1Char('\b');
    if (key == QLatin1Char('\b') || key == QLatin1Char('\r') || key == QLatin1Char('.') || IsDigit(key))
        return true;
    const QChar lower = key.toLower();
    return BaseHex && lower >= QLatin1Char('a') && lower <= QLatin1Char('f');
}

void TMacroEditor::DataChanged(const QString& text, int caret) {
    if (FKind == mTerminal) {
        EditMacroData = text;
        Caret = caret;
        TerminalLimit();
        return;
    }
    const QString typed = UpperCase ? text.toUpper() : text;
    // After Backspace the text is taken as it is: formatting would turn "12", left from "12.",
    // straight back into "12.", and the dot could not be deleted.
    if (FBackspace) {
        FBackspace = false;
        EditMacroData = typed;
        Caret = caret;
        return;
    }
    const TEditedText r = FormatTypedDataText(typed, caret, BaseHex, TDotCaret::BetweenDots);
    EditMacroData = r.Text;
    Caret = r.Caret;
}

bool TMacroEditor::ButtonBaseClick() {
    if (FKind == mTerminal)
        return false;
    QString text = EditMacroData;
    if (!ConvertDecHex(BaseHex ? 1 : 0, text)) {
        SelectPiece(text);
        return false;
    }
    EditMacroData = text;
    BaseHex = !BaseHex;
    // A byte with its dot takes three characters in hex and four in decimal: 192 and 256 both hold
    // 64 bytes, 210 and 280 both hold 70.
    if (FKind == mKROTest)
        MaxLength = BaseHex ? 192 : 256;
    else
        MaxLength = BaseHex ? 210 : 280;
    if (!BaseHex || FKind == mSPItest)
        Caret = int(EditMacroData.size());
    return true;
}

void TMacroEditor::ButtonTxDataClick() {
    // Works on a copy that reaches EditMacroData only when no conversion or header step has
    // failed.
    QString data = FTerminal.ComboBoxTermSend.Text;
    if (FKind == mSPItest || FKind == mKROTest) {
        const Tview field = FKind == mSPItest ? FProject.Terminal.EditDataSPI : FProject.Terminal.EditDataKRO;
        // A terminal text that does not convert leaves the editor's data as it was.
        if (!BaseHex && field == vHEX && !ConvertDecHex(1, data))
            return;
        if (BaseHex && field == vDEC && !ConvertDecHex(0, data))
            return;
        if (FKind == mKROTest) {
            QString header;
            if (!GetKROHeaderText(BaseHex ? 0 : 1, header, FTerminal, FProject.Terminal))
                return;
            data = header + data;
        }
    }
    EditMacroData = data;
    Caret = int(data.size());
    if (FKind == mTerminal)
        TerminalLimit();
}

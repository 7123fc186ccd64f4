#pragma once

#include "logs/terminalfields.h"

#include <QChar>
#include <QString>

#include <cstdint>

class TProject;
class TMacroPanel;

// What limits the Terminal kind's data field: the device interface and the project's module.
struct TTermDataLimitInput {
    bool Com = false;           // the device interface is a COM port
    int ComDeviceType = 0;      // type of the COM device
    bool ComNoProtocol = false; // the COM port uses no protocol
    int ModuleType = 0;         // the project's module type number
    bool UseNumbers = false;    // the terminal's "Use Numbers"
};

// Length limit of the Terminal kind's data field for `text`; `current` stays for module types
// beyond the table.
int TerminalDataLimit(const TTermDataLimitInput& input, const QString& text, int current);

// A data field's text after a change, with its caret.
struct TEditedText {
    QString Text;
    int Caret = 0;
};

// Where the caret steps back by one after a change: right after ".." (the terminal's data field),
// or between two dots (the macro editor's).
enum class TDotCaret { AfterDots, BetweenDots };

// The automatic formatting of dotted bytes while typing: `text` and `caret` as after the change.
TEditedText FormatTypedDataText(const QString& text, int caret, bool hex,
                                TDotCaret dotCaret = TDotCaret::AfterDots);

// The macro editor and the rename page of the macro form without their widgets. User-interface
// thread only.
class TMacroEditor {
public:
    TMacroEditor(TProject& project, TMacroPanel* panel, const TTerminalFields& terminal);

    // The editor's fields.
    QString EditMacroName;
    QString EditMacroData;
    bool CheckBoxConfirm = false;
    bool BaseVisible = false; // the "H"/"D" button
    bool BaseHex = true;      // the button shows "H"
    bool UpperCase = false;
    int MaxLength = 0; // 0: no limit
    int SelStart = 0;  // selection of the data field
    int SelLength = 0;
    bool FBackspace = false;
    uint8_t FMacroNumber = 0;
    TTermDataLimitInput LimitInput;

    // Opens macro `macroNumber` (1 to 12) of set `setNumber` (1 to 10) of the current mode's kind.
    // False in a mode without macros.
    bool EditMacro(int setNumber, int macroNumber);
    // OK: checks SPI and KRO data; on a bad piece its message has been shown and the piece is
    // selected. True when the dialog ends with OK.
    bool ButtonOKClick();
    // Stores the edited macro into the project after the dialog ended with OK.
    void Store();
    void ButtonClearClick();
    // A key typed into the data field: false when it is dropped (SPI and KRO kinds keep Backspace,
    // Enter, "." and the digits of the base). Backspace skips the next formatting.
    bool DataKeyPress(QChar key);
    // The data field changed (typed text and caret); applies the formatting and the limit.
    void DataChanged(const QString& text, int caret);
    // The "H"/"D" button: converts the data to the other base. False when it does not convert.
    bool ButtonBaseClick();
    // "Tx Data": copies the terminal's data field, with the header in the KRO kind.
    void ButtonTxDataClick();

    // Rename page: the set's name on OK.
    QString EditNameMacros;
    void RenameMacroSet(const QString& name) { EditNameMacros = name; }
    QString RenamedName() const { return EditNameMacros.left(100); }

    int Caret = 0;

private:
    void SelectPiece(const QString& piece);
    void TerminalLimit();

    TProject& FProject;
    TMacroPanel* FPanel;
    const TTerminalFields& FTerminal;
    int FKind = 0;
    int FSet = 0;
};

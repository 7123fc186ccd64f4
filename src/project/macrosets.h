#pragma once

#include "state/setmacros.h"

#include <QString>
#include <QStringList>

class TProject;

// The macro sets of the project as the lines the project file and the macro file keep them in
// (stored as bytes with EncodeTextList and read with DecodeTextList), and the index of defined Terminal
// macros the auto-reply lists choose from.

// The macro sets of a terminal mode (mTerminal, mSPItest, mKROTest); nullptr for other modes.
TMacroSet* MacroSetOf(TSetMacros& macros, int kind);
const TMacroSet* MacroSetOf(const TSetMacros& macros, int kind);
// The send history of a terminal mode; nullptr for other modes.
std::array<QString, 10>* SendHistoryOf(TSetMacros& macros, int kind);

// Set `setNumber` (1 to 10) of a kind emptied: not used, its default name, every macro with its
// default name, no data, no confirmation and the kind's view. The position stays.
void ClearMacros(TMacros& set, int setNumber, int kind);

// All three kinds reset to defaults with positions 0 to 9, histories and auto-reply pairs cleared.
void InitMacroSets(TProject& project);

// The 1,932 macro-set lines: 3 x 10 sets of 63 lines, 30 history entries, 4 x 3 auto-reply lines.
QStringList SaveMacroSets(const TProject& project);
// Reads the same lines into the project. False, with the project's macros unchanged, when the list
// is shorter than the layout or a number line holds no number or one out of range.
bool LoadMacroSets(TProject& project, const QStringList& lines);

// Lines read one after another; a read past the end or a bad number marks the reader failed.
class TMacroLineReader {
public:
    explicit TMacroLineReader(const QStringList& lines) : FLines(lines) {}
    QString Text();
    bool Bool() { return Text() == QLatin1String("True"); }
    // A decimal number from 0 to maxValue.
    int Number(int maxValue);
    bool Failed() const { return FFailed; }

private:
    const QStringList& FLines;
    qsizetype FPos = 0;
    bool FFailed = false;
};

// One set as 63 lines: Name, Used, Position, then five lines per macro.
void AppendMacrosLines(const TMacros& set, QStringList& lines);
// Reads one set of 63 lines; the macro names are cut to 100 characters.
void ReadMacrosLines(TMacroLineReader& reader, TMacros& set);

// Rebuilds the index of defined Terminal macros.
void IndexDefinedMacros(TSetMacros& macros);

// The auto-reply choices renumbered through the index (a choice whose macro no longer holds data
// becomes 0) and the index rebuilt. Items are "<set name> : <macro name>" of the defined macros
// in index order (entry n is Items[n - 1]); Values their data.
struct TReplyMacroItems {
    QStringList Items;
    QStringList Values;
};
TReplyMacroItems RenumberReplyMacros(TSetMacros& macros, TReciveTransmitMacro& pairs);

#pragma once

#include <QString>
#include <QStringList>

class TProject;
struct TSetupIDE;

// The values the macros of a build-step command stand for; an empty value removes its macro.
struct TMacroValues {
    QString SourcePath;  // %PFE%: the selected C source, empty when none is selected
    QString TR;          // %TR%: the module's define
    QString OS;          // %OS%: the decimal OS value
    QString KRO;         // %KRO%: 3 upper-case hex digits, empty with the protocol off
    QString Config;      // %CFG%
    QString Hex;         // %HEX%
    QStringList Plugins; // %ORVA%: joined by ";"
};

// Where the file name of a path begins; paths may come from Windows users' projects, so either
// separator ends a folder.
qsizetype FileNameStart(const QString& path);

// The macro values of the open project.
TMacroValues ProjectMacroValues(const TProject& project, const TSetupIDE& setup);

// A command that starts with the word "cmd" and holds no "/c" gets " /c" after that word, so that
// "cmd dir" runs and ends like the user expects.
QString ApplyCmdRule(const QString& command);

// Replaces the known macros (%PFE%, %FE%, %PF%, %F%, %P%, %TR%, %OS%, %KRO%, %CFG%, %HEX%,
// %ORVA%, any letter case) in text, scanning from left to right; an inserted value is never
// scanned again, and an unknown %TOKEN% stays as it is.
QString ExpandMacros(const QString& text, const TMacroValues& values);

// Splits a command line into its words: blanks separate words, double quotes group blanks into
// one word and are removed, and "" inside quotes stands for one quote character.
QStringList SplitCommandLine(const QString& command);

// A step command ready to start: the program and its arguments. The command is split into words
// first and the macros are replaced inside each word afterwards, so a value holding blanks, quotes
// or shell characters stays one argument and is never read as a command.
struct TStepCommand {
    QString Program;
    QStringList Arguments;
    QString Text; // the whole command with the cmd rule and every macro replaced, for the logs
};
TStepCommand PrepareStepCommand(const QString& command, const TMacroValues& values);

#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

// The words the C source editor knows, read once from the binary syntax file: C words, ORVA OS
// functions with their parameter texts, ORVA OS registers, ORVA macros, PIC registers and PIC
// instructions. From them it derives the colour groups, the completion list, the parameter hints
// and the automatic case corrections that the editor is set up with.
class TOrvaEditor {
public:
    static constexpr qint64 SyntaxFileSize = 261664;
    enum TBlock { BlockA, BlockB, BlockC, BlockD, BlockE, BlockF, BlockCount };

    struct TRecord {
        QString Word;
        QString Param; // blocks A and B only
    };
    struct TWordGroup {
        QString Name;
        QColor Color;
        QStringList Words;
    };
    struct TCompletion {
        QString Text;
        int Kind = 0; // 1 C, 2 PIC, 4 ORVA macro, 5 ORVA function, 6 ORVA register
    };

    // Reads "<folder>/Syntax3_5.def". A missing file is reported and leaves the word lists empty
    // (true); a short file is reported as invalid (false).
    bool LoadSyntaxFile(const QString& configurationFolder);
    // Reads the file and, when that succeeds, builds the lists below; false when the editor keeps
    // its plain settings.
    bool Setup(const QString& configurationFolder);

    const std::vector<TRecord>& Block(TBlock b) const { return FBlocks[size_t(b)]; }
    std::vector<TWordGroup> Groups;
    std::vector<TCompletion> Completion;
    std::vector<std::pair<QString, QString>> Corrections; // typed text -> replacement
    QStringList ParamHints;

    // The colour of a completion kind.
    static QColor KindColor(int kind);

private:
    std::array<std::vector<TRecord>, BlockCount> FBlocks;
};

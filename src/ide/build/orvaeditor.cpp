/*
 * Builds the editor's word data from the syntax definition file. Setup empties its four lists, has
 * LoadSyntaxFile read the file into FBlocks, one list of records per block, and then derives
 * completion entries, highlight groups, parameter hints and correction pairs from them. A missing
 * file leaves the blocks empty but counts as success, while damaged data makes Setup return false
 * with its lists empty. The kind numbers given to completion entries are those that KindColor
 * turns into colors.
 */
#include "ide/build/orvaeditor.h"

#include "common/messagesink.h"

#include <QFile>

namespace {

// Records is the capacity that a block occupies in the file, used or not. Where WordField is
// smaller than RecordSize, the rest of the record is the field for Param.
struct TBlockLayout {
    int Records;
    int RecordSize;
    int WordField; // bytes of the word's short string, length byte included
};
// Indexed by block number, so the rows must keep the order of TBlock. With the header the blocks
// end at 64 + 261600 = 261664 bytes, which SyntaxFileSize has to cover, because records are found
// by offset alone.
constexpr TBlockLayout kLayout[TOrvaEditor::BlockCount] = {{200, 140, 31}, {200, 140, 31},  {200, 108, 108},
                                                           {200, 56, 56},  {800, 108, 108}, {800, 108, 108}};
constexpr int kHeaderSize = 64;
// Six 16-bit counts, low byte first, fill bytes 52 to 63, the end of the header.
constexpr int kCountOffset = 52;

// A short string in a field: the length byte is clamped to the field, so a damaged length never
// reads into the next field.
QString ShortString(const char* field, int fieldSize) {
    // A 31-byte field holds at most 30 characters, so a length byte of 255 is cut to 30.
    const int length = std::min(int(uint8_t(field[0])), fieldSize - 1);
    return QString::fromLatin1(field + 1, length);
}

// Joined as short strings: "word " at most 31 characters, the whole at most 131.
QString WordWithParam(const TOrvaEditor::TRecord& r) {
    // A 30-letter word takes 31 characters with its blank and leaves 131 - 31 = 100 for Param,
    // whose field can hold 108.
    return (r.Word + QLatin1Char(' ')).left(31) +
           r.Param.left(131 - std::min<int>(int(r.Word.size()) + 1, 31));
}

const char* const kCMacros[] = {"#define",
                                "#if",
                                "#elif",
                                "#ifdef",
                                "#ifndef",
                                "#include",
                                "#endif",
                                "#error",
                                "#warning",
                                "#message",
                                "#include",
                                "#undef",
                                "#asm",
                                "#endasm",
                                "#pragma",
                                "alignLsbOrigin",
                                "asm2var",
                                "assert",
                                "assume",
                                "cdata",
                                "chip",
                                "codepage",
                                "computedGoto",
                                "config",
                                "config_def",
                                "config_reg",
                                "config_reg2",
                                "data_area",
                                "inlineMath",
                                "interruptSaveCheck",
                                "library",
                                "location",
                                "mainStack",
                                "minorStack",
                                "optimize",
                                "origin",
                                "packedCdataStrings",
                                "rambank",
                                "#pragma rambase",
                                "#pragma ramdef",
                                "#pragma resetVector",
                                "#pragma return",
                                "#pragma sharedAllocation",
                                "#pragma stackLevels",
                                "#pragma unlockISR",
                                "#pragma updateBank",
                                "#pragma update_FSR",
                                "#pragma update_IRP",
                                "#pragma update_PAGE",
                                "#pragma update_RP",
                                "#pragma user_ID_addr",
                                "#pragma versionFile",
                                "#pragma wideConstData"};

} // namespace

// The colors repeat those of the groups in Setup and have to change with them: 1 is BlockA, 2 is
// BlockE and BlockF, 4 is BlockD, 5 is BlockB and 6 is BlockC.
QColor TOrvaEditor::KindColor(int kind) {
    switch (kind) {
    case 1:
        return QColor(0x0000FF);
    case 2:
        return QColor(0xC13962);
    case 4:
        return QColor(0x804000);
    case 5:
        return QColor(0x800000);
    case 6:
        return QColor(0x2C7878);
    default:
        return QColor(Qt::black);
    }
}

bool TOrvaEditor::LoadSyntaxFile(const QString& configurationFolder) {
    for (auto& b : FBlocks)
        b.clear();
    QFile file(configurationFolder + QStringLiteral("/Syntax3_5.def"));
    if (!file.exists()) {
        InfoShow(0, mtError, QStringLiteral("The syntax ORVA file not found.\rReinstall ORVA IDE."), cbClose,
                 350, 2);
        // True although nothing was loaded: Setup goes on, and its groups then hold only the
        // built-in macro and region words.
        return true;
    }
    auto invalid = [] {
        InfoShow(0, mtError,
                 QStringLiteral("The syntax ORVA file does not contain valid data.\rReinstall ORVA IDE."),
                 cbClose, 350, 2);
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return invalid();
    const QByteArray data = file.read(SyntaxFileSize);
    // A shorter file is refused, while bytes beyond SyntaxFileSize are not even read.
    if (data.size() < SyntaxFileSize)
        return invalid();
    int offset = kHeaderSize;
    for (int b = 0; b < BlockCount; ++b) {
        const TBlockLayout& l = kLayout[b];
        const int count =
            uint8_t(data[kCountOffset + 2 * b]) | (uint8_t(data[kCountOffset + 2 * b + 1]) << 8);
        // A count beyond the block's capacity cannot be right.
        if (count > l.Records) {
            // The blocks filled before this one go too, so a refused file leaves no partial word
            // lists.
            for (auto& blk : FBlocks)
                blk.clear();
            return invalid();
        }
        for (int i = 0; i < count; ++i) {
            const char* rec = data.constData() + offset + i * l.RecordSize;
            TRecord r;
            r.Word = ShortString(rec, l.WordField);
            // Only the first two blocks have a parameter field; Param stays empty in the others.
            if (b <= BlockB)
                r.Param = ShortString(rec + l.WordField, l.RecordSize - l.WordField);
            FBlocks[size_t(b)].push_back(r);
        }
        // Moves by the capacity, not the count: the second block starts at 64 + 200 * 140 = 28064
        // even when the first holds three records.
        offset += l.Records * l.RecordSize;
    }
    return true;
}

bool TOrvaEditor::Setup(const QString& configurationFolder) {
    Groups.clear();
    Completion.clear();
    Corrections.clear();
    ParamHints.clear();
    if (!LoadSyntaxFile(configurationFolder))
        return false;
    const auto& a = Block(BlockA);
    const auto& b = Block(BlockB);
    // The number beside each text is its kind for KindColor. Blocks B and A show their parameters,
    // the others the bare word.
    for (const TRecord& r : b)
        Completion.push_back({WordWithParam(r), 5});
    for (const TRecord& r : a)
        Completion.push_back({WordWithParam(r), 1});
    for (const TRecord& r : Block(BlockD))
        Completion.push_back({r.Word, 4});
    for (const TRecord& r : Block(BlockC))
        Completion.push_back({r.Word, 6});
    for (const TRecord& r : Block(BlockE))
        Completion.push_back({r.Word, 2});
    for (const TRecord& r : Block(BlockF))
        Completion.push_back({r.Word, 2});
    // Instructions are offered a second time in lower case, and the highlight group below lists
    // both spellings too.
    for (const TRecord& r : Block(BlockF))
        Completion.push_back({r.Word.toLower(), 2});

    auto words = [this](TBlock blk) {
        QStringList out;
        for (const TRecord& r : Block(blk))
            out << r.Word;
        return out;
    };
    QStringList instructions = words(BlockF);
    for (const TRecord& r : Block(BlockF))
        instructions << r.Word.toLower();
    QStringList macros;
    for (const char* m : kCMacros)
        macros << QString::fromLatin1(m);
    Groups = {{QStringLiteral("C Standard Default"), QColor(0x0000FF), words(BlockA)},
              {QStringLiteral("C ORVA"), QColor(0x800000), words(BlockB)},
              {QStringLiteral("REG ORVA"), QColor(0x2C7878), words(BlockC)},
              {QStringLiteral("REG PIC"), QColor(0xC13962), words(BlockE)},
              {QStringLiteral("INSTR PIC"), QColor(0xC13962), instructions},
              {QStringLiteral("Macro ORVA"), QColor(0x804000), words(BlockD)},
              {QStringLiteral("C macros"), QColor(0xAA8D2B), macros},
              {QStringLiteral("C Regions"),
               QColor(0x0000FF),
               {QStringLiteral("#region"), QStringLiteral("#endregion")}}};

    // A function with "()" has nothing to hint at. An empty Param differs from "()" and so still
    // adds an entry.
    for (const TRecord& r : b)
        if (r.Param != QLatin1String("()"))
            ParamHints << WordWithParam(r);

    // The first ORVA OS function gets no correction pair.
    for (size_t i = 1; i < b.size(); ++i)
        Corrections.emplace_back(b[i].Word.toUpper(), b[i].Word);
    // Each pair holds the upper-case form of a word and then the spelling from the file.
    for (TBlock blk : {BlockA, BlockC, BlockE, BlockF, BlockD})
        for (const TRecord& r : Block(blk))
            Corrections.emplace_back(r.Word.toUpper(), r.Word);
    // This pair changes more than case: it adds the parameter list.
    Corrections.emplace_back(QStringLiteral("APPLICATION"), QStringLiteral("APPLICATION(void)"));
    return true;
}

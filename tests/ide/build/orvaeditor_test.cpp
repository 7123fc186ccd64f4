/*
 * Feeds syntax files to TOrvaEditor::Setup and checks what it derives from them: word groups with
 * their colours, completion entries, call tips and corrections of letter case. TSyntaxWriter
 * builds a file in memory, where Add() puts records into six blocks, and Save() writes it under
 * the name Setup looks for, so Save() has to come before Setup(). Empty, short, damaged and
 * missing files follow, and at the end the file that comes with the program.
 */
#include "ide/build/orvaeditor.h"
#include "testpaths.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Writes a syntax file: the counts, then each block's records, padded to the fixed size.
struct TSyntaxWriter {
    QByteArray Data = QByteArray(TOrvaEditor::SyntaxFileSize, '\0');
    // Where blocks 0 to 5 start, and below the size of one record in each. The two tables must
    // agree: (28064 - 64) / 140 gives block 0 room for 200 records, (175264 - 88864) / 108 gives
    // block 4 room for 800.
    static constexpr int kOffsets[6] = {64, 28064, 56064, 77664, 88864, 175264};
    static constexpr int kSizes[6] = {140, 140, 108, 56, 108, 108};

    // Appends a record behind those already in the block. A wordLengthByte of 0 or more is stored
    // in place of the word's true length, which is how a damaged record is made.
    void Add(int block, const QByteArray& word, const QByteArray& param = {}, int wordLengthByte = -1) {
        // The count is 16 bits, low byte first, at 52 + 2 * block; block 5 uses bytes 62 and 63,
        // right before the first record at 64. The casts keep a byte above 127 from turning
        // negative where char is signed.
        const int count = uint8_t(Data[52 + 2 * block]) | uint8_t(Data[53 + 2 * block]) << 8;
        char* rec = Data.data() + kOffsets[block] + count * kSizes[block];
        rec[0] = char(wordLengthByte >= 0 ? wordLengthByte : word.size());
        memcpy(rec + 1, word.constData(), size_t(word.size()));
        // Only blocks 0 and 1 carry a parameter. Its length is at byte 31 and its text starts at
        // 32, which leaves bytes 1 to 30 for the word.
        if (block <= 1) {
            rec[31] = char(param.size());
            memcpy(rec + 32, param.constData(), size_t(param.size()));
        }
        Data[52 + 2 * block] = char(count + 1);
    }
    // A smaller size cuts off the end of the file. The file is closed when f goes out of scope, so
    // its bytes are written out before Setup() reads them.
    void Save(const QString& folder, qint64 size = TOrvaEditor::SyntaxFileSize) {
        QFile f(folder + "/Syntax3_5.def");
        f.open(QIODevice::WriteOnly);
        f.write(Data.left(size));
    }
};

TEST(OrvaEditor, AGoodFileGivesGroupsCompletionHintsAndCorrections) {
    TTempDataDir dir;
    TSyntaxWriter w;
    w.Add(0, "while", "(condition)");
    w.Add(1, "sendRF", "()");
    w.Add(1, "waitDelay", "(uns8 ticks)");
    w.Add(2, "bufferINFO");
    w.Add(3, "_ledr");
    w.Add(4, "PORTA");
    w.Add(5, "MOVLW");
    w.Save(dir.Path());
    TMessageRecorder messages;
    TOrvaEditor e;
    ASSERT_TRUE(e.Setup(dir.Path()));
    EXPECT_TRUE(messages.Messages.empty());

    // Copied into pairs to compare with a plain list. The order counts: blocks 1, 0, 3, 2, 4, 5,
    // and a word of block 5 is followed by its lower-case form.
    std::vector<std::pair<QString, int>> completion;
    for (auto& c : e.Completion)
        completion.emplace_back(c.Text, c.Kind);
    const std::vector<std::pair<QString, int>> expected{{"sendRF ()", 5},
                                                        {"waitDelay (uns8 ticks)", 5},
                                                        {"while (condition)", 1},
                                                        {"_ledr", 4},
                                                        {"bufferINFO", 6},
                                                        {"PORTA", 2},
                                                        {"MOVLW", 2},
                                                        {"movlw", 2}};
    EXPECT_EQ(completion, expected);
    // The while record has a parameter text as well but gives no hint, unlike waitDelay from block
    // 1.
    EXPECT_EQ(e.ParamHints, QStringList{"waitDelay (uns8 ticks)"}); // "()" gets no hint
    // The first ORVA function gets no correction; the rest map upper case to the file's form.
    const std::vector<std::pair<QString, QString>> corrections{{"WAITDELAY", "waitDelay"},
                                                               {"WHILE", "while"},
                                                               {"BUFFERINFO", "bufferINFO"},
                                                               {"PORTA", "PORTA"},
                                                               {"MOVLW", "MOVLW"},
                                                               {"_LEDR", "_ledr"},
                                                               {"APPLICATION", "APPLICATION(void)"}};
    EXPECT_EQ(e.Corrections, corrections);
    ASSERT_EQ(e.Groups.size(), 8u);
    EXPECT_EQ(e.Groups[4].Name, "INSTR PIC");
    EXPECT_EQ(e.Groups[4].Words, (QStringList{"MOVLW", "movlw"}));
    EXPECT_EQ(e.Groups[1].Color, QColor(0x800000));
}

TEST(OrvaEditor, EmptyShortMissingAndDamagedFiles) {
    TTempDataDir dir;
    // One editor goes through all four cases, so each Setup() must also replace what the one
    // before it loaded.
    TOrvaEditor e;
    {
        TSyntaxWriter w; // all counts 0: only the fixed groups and the one correction
        w.Save(dir.Path());
        TMessageRecorder messages;
        ASSERT_TRUE(e.Setup(dir.Path()));
        EXPECT_TRUE(e.Completion.empty());
        ASSERT_EQ(e.Corrections.size(), 1u);
        EXPECT_EQ(e.Corrections[0].first, "APPLICATION");
        // This group has its words even though every block of the file is empty.
        EXPECT_EQ(e.Groups[6].Words.size(), 53);
    }
    {
        TSyntaxWriter w;
        w.Add(0, "if");
        // A single missing byte is enough for Setup() to refuse the file and return false.
        w.Save(dir.Path(), TOrvaEditor::SyntaxFileSize - 1);
        TMessageRecorder messages;
        EXPECT_FALSE(e.Setup(dir.Path()));
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Text,
                  "The syntax ORVA file does not contain valid data.\rReinstall ORVA IDE.");
    }
    {
        // A word whose length byte claims more than its field holds is cut at the field.
        TSyntaxWriter w;
        w.Add(0, QByteArray(30, 'x'), "()", 200);
        w.Save(dir.Path());
        TMessageRecorder messages;
        ASSERT_TRUE(e.Setup(dir.Path()));
        // The length byte claims 200 and the field holds 30, so 30 characters are kept and the
        // parameter behind them stays out of the word.
        EXPECT_EQ(e.Block(TOrvaEditor::BlockA)[0].Word, QString(30, 'x'));
    }
    {
        QFile::remove(dir.File("Syntax3_5.def"));
        TMessageRecorder messages;
        // A missing file gives a message but still returns true, unlike a short one. The word
        // loaded in the case before is gone from the completion.
        EXPECT_TRUE(e.Setup(dir.Path()));
        EXPECT_EQ(messages.Messages[0].Text, "The syntax ORVA file not found.\rReinstall ORVA IDE.");
        EXPECT_TRUE(e.Completion.empty());
    }
}

// The syntax file that comes with the program (written from data/syntax/words.txt into the
// Configuration folder) loads without a message and colours the compiler's types and keywords, the
// OS functions with their call tips and the PIC words.
TEST(OrvaEditor, TheShippedSyntaxFileKnowsTheCompilersWords) {
    const QString folder = QStringLiteral(ORVA_BINARY_DIR "/Configuration");
    // Checked first because Setup() also returns true without a file; a missing file has size 0
    // here and stops the test.
    ASSERT_EQ(QFileInfo(folder + "/Syntax3_5.def").size(), TOrvaEditor::SyntaxFileSize);
    TMessageRecorder messages;
    TOrvaEditor e;
    ASSERT_TRUE(e.Setup(folder));
    // The text after << is evaluated only on failure, so Messages[0] is not touched while the list
    // is empty.
    EXPECT_TRUE(messages.Messages.empty()) << messages.Messages[0].Text.toStdString();
    const auto group = [&e](const char* name) {
        for (const TOrvaEditor::TWordGroup& g : e.Groups)
            if (g.Name == QLatin1String(name))
                return g.Words;
        // An unknown name gives an empty list, so a renamed group shows up as missing words.
        return QStringList();
    };
    const struct {
        const char* Group;
        QStringList Words;
    } cases[] = {{"C Standard Default", {"while", "void", "uns8", "uns16", "int8", "bit", "const"}},
                 {"C ORVA", {"APPLICATION", "waitDelay", "pulseLEDR"}},
                 {"REG ORVA", {"bufferRF", "bufferINFO"}},
                 {"REG PIC", {"STATUS", "PORTA", "INTCON"}},
                 {"INSTR PIC", {"MOVLW", "movlw", "GOTO", "goto"}}};
    for (const auto& c : cases)
        for (const QString& w : c.Words)
            EXPECT_TRUE(group(c.Group).contains(w)) << c.Group << ": " << w.toStdString();
    bool tip = false;
    for (const TOrvaEditor::TCompletion& c : e.Completion)
        tip = tip || (c.Text == "waitDelay (uns8 ticks)" && c.Kind == 5);
    EXPECT_TRUE(tip);
    EXPECT_TRUE(e.ParamHints.contains("waitDelay (uns8 ticks)"));
}

} // namespace

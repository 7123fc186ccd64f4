#include "ide/build/orvaeditor.h"
#include "ide/build/ui/sourceeditor.h"
#include "platform/clock.h"
#include "testfifo.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <Qsci/qsciapis.h>
#include <Qsci/qscilexer.h>

#include <gtest/gtest.h>

namespace {

// A syntax file with two ORVA OS functions in block B: "clearBuffer" without parameters, then
// "waitDelay" with the given ones (the first function gets no case correction).
void WriteSyntaxFile(const QString& path, const char* param) {
    QByteArray syntax(TOrvaEditor::SyntaxFileSize, '\0');
    syntax[54] = 2;
    auto record = [&](int i, const char* word, const char* text) {
        char* rec = syntax.data() + 28064 + 140 * i;
        rec[0] = char(strlen(word));
        memcpy(rec + 1, word, strlen(word));
        rec[31] = char(strlen(text));
        memcpy(rec + 32, text, strlen(text));
    };
    record(0, "clearBuffer", "()");
    record(1, "waitDelay", param);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(syntax);
}

void Type(QWidget& w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&w, &press);
    }
}

// Words typed in capitals take the syntax file's spelling when the word ends; the parameter
// list of a function is offered as its call tip.
TEST(SourceEditor, CorrectsTheCaseOfTypedWordsAndKnowsParameterHints) {
    TTempDataDir dir;
    WriteSyntaxFile(dir.File("Syntax3_5.def"), "(uns8 ticks; uns8 count)");
    TOrvaEditor words;
    ASSERT_TRUE(words.Setup(dir.Path()));
    TSourceEditor editor;
    editor.SetupMemo(words);
    auto* apis = static_cast<QsciAPIs*>(editor.lexer()->apis());
    bool prepared = false;
    QObject::connect(apis, &QsciAPIs::apiPreparationFinished, [&] { prepared = true; });

    Type(editor, "WAITDELAY(");
    EXPECT_EQ(editor.text(), "waitDelay(");
    int line, index;
    editor.getCursorPosition(&line, &index);
    EXPECT_EQ(index, 10);
    Type(editor, " WAITDELAYS CLEARBUFFER APPLICATION;");
    EXPECT_EQ(editor.text(), "waitDelay( WAITDELAYS CLEARBUFFER APPLICATION(void);");

    // The word list is prepared on a thread; the hints are there once it is done.
    QElapsedTimer wait;
    wait.start();
    while (!prepared && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(prepared);
    // Typing the opening bracket of a function with parameters shows its hint; one without shows none.
    editor.setText(QString());
    Type(editor, "clearBuffer(");
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE), 0);
    editor.setText(QString());
    Type(editor, "waitDelay(");
    EXPECT_NE(editor.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE), 0);
}

// The completion list the user opens shows each word with the mark of its group, in the group's
// colour: C words, ORVA OS functions, ORVA OS registers, ORVA macros, PIC registers and instructions.
TEST(SourceEditor, TheCompletionListMarksEachWordWithItsGroup) {
    TTempDataDir dir;
    QByteArray syntax(TOrvaEditor::SyntaxFileSize, '\0');
    const struct {
        int CountAt, BlockAt, RecordSize;
        const char* Word;
        int Kind;
    } rows[] = {{52, 64, 140, "zqStandard", 1},    {54, 28064, 140, "zqFunction", 5},
                {56, 56064, 108, "zqRegister", 6}, {58, 77664, 56, "zqMacro", 4},
                {60, 88864, 108, "zqPicReg", 2},   {62, 175264, 108, "ZQINSTR", 2}};
    for (const auto& r : rows) {
        syntax[r.CountAt] = 1;
        char* rec = syntax.data() + r.BlockAt;
        rec[0] = char(strlen(r.Word));
        memcpy(rec + 1, r.Word, strlen(r.Word));
        if (r.RecordSize == 140) {
            rec[31] = char(strlen("(uns8 x)"));
            memcpy(rec + 32, "(uns8 x)", strlen("(uns8 x)"));
        }
    }
    {
        QFile f(dir.File("Syntax3_5.def"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(syntax);
    }
    TOrvaEditor words;
    ASSERT_TRUE(words.Setup(dir.Path()));
    TSourceEditor editor;
    editor.SetupMemo(words);
    auto* apis = static_cast<QsciAPIs*>(editor.lexer()->apis());
    bool prepared = false;
    QObject::connect(apis, &QsciAPIs::apiPreparationFinished, [&] { prepared = true; });
    QElapsedTimer wait;
    wait.start();
    while (!prepared && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(prepared);

    // The entries come with the blank that ends each word in the list.
    QStringList list;
    apis->updateAutoCompletionList(QStringList{"zq"}, list);
    for (QString& entry : list)
        entry = entry.trimmed();
    list.sort();
    EXPECT_EQ(list, (QStringList{"zqFunction?5", "zqMacro?4", "zqPicReg?2", "zqRegister?6", "zqStandard?1",
                                 "zqinstr?2"}));
    list.clear();
    apis->updateAutoCompletionList(QStringList{"ZQ"}, list);
    EXPECT_EQ(list, QStringList{"ZQINSTR?2 "});

    // Typed, the list opens and takes the chosen word without its mark, also when the document
    // holds the word already (the list is the keyword list, every entry marked); a word only the
    // document knows is not offered.
    editor.show();
    editor.setFocus();
    editor.setText("zqFunction(1); zqLocal = 2;\n");
    editor.setCursorPosition(1, 0);
    Type(editor, "zqL");
    EXPECT_FALSE(editor.isListActive());
    Type(editor, "ocal zqF");
    ASSERT_TRUE(editor.isListActive());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&editor, &enter);
    EXPECT_EQ(editor.text(1), "zqLocal zqFunction");
}

// The correction rewrites code only: words in comments and string literals stay as typed, and a
// parameter list is never added where the user types one.
TEST(SourceEditor, CorrectsOnlyCodeAndNeverAddsWhatTheUserTypes) {
    TTempDataDir dir;
    WriteSyntaxFile(dir.File("Syntax3_5.def"), "(uns8 ticks)");
    TOrvaEditor words;
    ASSERT_TRUE(words.Setup(dir.Path()));
    TSourceEditor editor;
    editor.SetupMemo(words);
    const struct {
        const char* Typed;
        const char* Expected;
    } cases[] = {
        {"x = \"RETURN WAITDELAY APPLICATION\";", "x = \"RETURN WAITDELAY APPLICATION\";"},
        {"x = 'WAITDELAY';", "x = 'WAITDELAY';"},
        {"// WAITDELAY APPLICATION ", "// WAITDELAY APPLICATION "},
        {"/* WAITDELAY APPLICATION */ WAITDELAY;", "/* WAITDELAY APPLICATION */ waitDelay;"},
        {"void APPLICATION()", "void APPLICATION()"},
        {"void APPLICATION(void)", "void APPLICATION(void)"},
        {"void APPLICATION ()", "void APPLICATION ()"},
        {"void APPLICATION {", "void APPLICATION(void) {"},
        {"APPLICATION; (", "APPLICATION(void); ("},
        {"WAITDELAY(", "waitDelay("},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Typed);
        editor.setText(QString());
        Type(editor, QString::fromLatin1(k.Typed));
        EXPECT_EQ(editor.text(), QString::fromLatin1(k.Expected));
    }
}

// Every word group has its own colour: ORVA OS registers and ORVA macros are not drawn as ORVA OS
// functions.
TEST(SourceEditor, DrawsEachWordGroupInItsColour) {
    TTempDataDir dir;
    QByteArray syntax(TOrvaEditor::SyntaxFileSize, '\0');
    auto put = [&](int countAt, int blockAt, const char* word) {
        syntax[countAt] = 1;
        syntax[blockAt] = char(strlen(word));
        memcpy(syntax.data() + blockAt + 1, word, strlen(word));
    };
    put(54, 28064, "waitDelay");   // block B, ORVA OS function
    put(56, 56064, "bufferRF");    // block C, ORVA OS register
    put(58, 77664, "dpaMacro");    // block D, ORVA macro
    put(60, 88864, "PORTA");       // block E, PIC register
    QFile f(dir.File("Syntax3_5.def"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(syntax);
    f.close();
    TOrvaEditor words;
    ASSERT_TRUE(words.Setup(dir.Path()));
    TSourceEditor editor;
    editor.SetupMemo(words);
    const QString text = "waitDelay bufferRF dpaMacro PORTA while other";
    editor.setText(text);
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    auto colourOf = [&](const char* word) {
        // The style number comes back as a signed byte.
        const long style =
            editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)text.indexOf(word)) & 0xFF;
        const long bgr = editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, (unsigned long)style);
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    };
    EXPECT_EQ(colourOf("waitDelay"), QColor(0x800000));
    EXPECT_EQ(colourOf("bufferRF"), QColor(0x2C7878));
    EXPECT_EQ(colourOf("dpaMacro"), QColor(0x804000));
    EXPECT_EQ(colourOf("PORTA"), QColor(0xC13962));
    EXPECT_EQ(colourOf("while"), QColor(0x0000FF));
    EXPECT_NE(colourOf("other"), QColor(0x2C7878));
    // The words of these groups are still corrected as they are typed.
    editor.setText(QString());
    Type(editor, "DPAMACRO BUFFERRF;");
    EXPECT_EQ(editor.text(), "dpaMacro bufferRF;");

    // The region words are blue; the other directives keep the preprocessor colour. A colour
    // indicator over a character is drawn instead of its style's colour.
    auto drawnAt = [&](long position) {
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
        const long on =
            editor.SendScintilla(QsciScintillaBase::SCI_INDICATORALLONFOR, (unsigned long)position);
        long bgr = -1;
        for (unsigned long i = 0; i < 32; ++i)
            if (((on >> i) & 1) && editor.SendScintilla(QsciScintillaBase::SCI_INDICGETSTYLE, i) ==
                                       QsciScintillaBase::INDIC_TEXTFORE)
                bgr = editor.SendScintilla(QsciScintillaBase::SCI_INDICGETFORE, i);
        if (bgr < 0)
            bgr = editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE,
                                       (unsigned long)(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                                                            (unsigned long)position) &
                                                       0xFF));
        return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
    };
    const QString regions = "#region Pins\nint x;\n  #endregion\n#define A 1\n#regionx\n";
    editor.setText(regions);
    auto drawn = [&](const char* word, int offset = 0) { return drawnAt(regions.indexOf(word) + offset); };
    EXPECT_EQ(drawn("#region Pins"), QColor(0x0000FF));
    EXPECT_EQ(drawn("#region Pins", 6), QColor(0x0000FF));
    EXPECT_NE(drawn("Pins"), QColor(0x0000FF));
    EXPECT_EQ(drawn("#endregion", 9), QColor(0x0000FF));
    EXPECT_EQ(drawn("#define"), QColor(0xAA8D2B));
    EXPECT_EQ(drawn("#regionx"), QColor(0xAA8D2B));
    // Typing follows: a word pushed off the line's start loses the colour, one typed gains it.
    editor.insertAt("x ", 0, 0);
    EXPECT_NE(drawnAt(2), QColor(0x0000FF));
    editor.insertAt("#endregion\n", 1, 0);
    EXPECT_EQ(drawnAt(editor.positionFromLineIndex(1, 0)), QColor(0x0000FF));
}

TEST(SourceEditor, ColoursTheSyntaxFilesWordsAndLoadsAnsiSources) {
    TTempDataDir dir;
    QByteArray syntax(TOrvaEditor::SyntaxFileSize, '\0');
    // One ORVA OS function in block B ("waitDelay" with its parameters).
    syntax[54] = 1;
    char* rec = syntax.data() + 28064;
    rec[0] = 9;
    memcpy(rec + 1, "waitDelay", 9);
    rec[31] = 12;
    memcpy(rec + 32, "(uns8 ticks)", 12);
    QFile f(dir.File("Syntax3_5.def"));
    f.open(QIODevice::WriteOnly);
    f.write(syntax);
    f.close();

    TOrvaEditor words;
    ASSERT_TRUE(words.Setup(dir.Path()));
    TSourceEditor editor;
    // Before the words are set the plain C words are coloured.
    EXPECT_TRUE(QByteArray(editor.lexer()->keywords(1)).contains("while"));
    editor.SetupMemo(words);
    EXPECT_EQ(QByteArray(editor.lexer()->keywords(2)), "waitDelay");

    QFile src(dir.File("a.c"));
    src.open(QIODevice::WriteOnly);
    src.write("// caf\xe9\r\nvoid APPLICATION(void) {}\r\n");
    src.close();
    ASSERT_TRUE(editor.LoadFile(dir.File("a.c")));
    EXPECT_TRUE(editor.text().startsWith(QStringLiteral("// caf\u00e9")));
    EXPECT_FALSE(editor.isModified());
    EXPECT_FALSE(editor.LoadFile(dir.File("missing.c")));
    EXPECT_EQ(editor.FileName(), dir.File("a.c"));
    // A FIFO or a device in a source's or a listing's place is refused at once, the text kept.
    TTestFifo fifo(dir.File("pipe.lst"));
    ASSERT_TRUE(fifo.Made());
    EXPECT_FALSE(editor.LoadFile(fifo.Path));
    // An editor that waited on the FIFO would also read the device without end.
    ASSERT_FALSE(fifo.Rescued()) << "waited on the FIFO";
    EXPECT_FALSE(editor.LoadFile(QStringLiteral("/dev/zero")));
    EXPECT_EQ(editor.FileName(), dir.File("a.c"));
    EXPECT_TRUE(editor.text().startsWith(QStringLiteral("// caf\u00e9")));
}

// Undo takes typing back in bursts: one typed line at a time, and what was typed after a pause on
// its own.
TEST(SourceEditor, UndoTakesBackOneTypedLineOrBurstAtATime) {
    TVirtualClock clock;
    TScopedClock scoped(clock);
    clock.AdvanceMs(60000);
    TSourceEditor editor;
    auto enter = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(&editor, &press);
    };
    QString expected;
    for (int i = 1; i <= 12; ++i) {
        Type(editor, QStringLiteral("int line%1;").arg(i));
        enter();
        clock.AdvanceMs(100);
    }
    const QString whole = editor.text();
    ASSERT_TRUE(whole.endsWith("int line12;\n")) << whole.toStdString();
    editor.undo();
    EXPECT_EQ(editor.text(), whole.left(whole.indexOf("int line12;")));
    editor.undo();
    EXPECT_EQ(editor.text(), whole.left(whole.indexOf("int line11;")));

    editor.setText(QString());
    editor.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    Type(editor, "abc");
    clock.AdvanceMs(TSourceEditor::kTypingPauseMs + 1);
    Type(editor, "def");
    editor.undo();
    EXPECT_EQ(editor.text(), "abc");
}

} // namespace

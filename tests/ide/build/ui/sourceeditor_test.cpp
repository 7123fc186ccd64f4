#include "ide/build/orvaeditor.h"
#include "ide/build/ui/sourceeditor.h"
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
}

} // namespace

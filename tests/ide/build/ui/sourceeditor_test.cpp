#include "ide/build/orvaeditor.h"
#include "ide/build/ui/sourceeditor.h"
#include "testsupport.h"

#include <QFile>
#include <Qsci/qscilexer.h>

#include <gtest/gtest.h>

namespace {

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

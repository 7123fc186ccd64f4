#include "ide/build/ui/sourceeditor.h"

#include "common/ansitext.h"
#include "ide/build/orvaeditor.h"

#include <QFile>
#include <QFontDatabase>
#include <Qsci/qsciapis.h>
#include <Qsci/qscilexercpp.h>

namespace {

// The C lexer with the syntax file's words as its keyword sets: C words and macros as the first
// set, the ORVA OS words as the second, the PIC registers and instructions as the global classes.
class TOrvaLexer : public QsciLexerCPP {
public:
    using QsciLexerCPP::QsciLexerCPP;
    // The word list is prepared on a thread that asks the lexer; it ends while the lexer is whole.
    ~TOrvaLexer() override { delete apis(); }
    QByteArray Sets[3];
    // Until the syntax file's words are set, the plain C words are coloured.
    const char* keywords(int set) const override {
        const int index = set == 1 ? 0 : set == 2 ? 1 : set == 4 ? 2 : -1;
        if (index < 0 || Sets[index].isEmpty())
            return QsciLexerCPP::keywords(set);
        return Sets[index].constData();
    }
};

} // namespace

namespace {
// Comments green and italic, numbers orange, words in their groups' colours, all on white.
void ApplyStyles(QsciLexerCPP* lexer) {
    const struct {
        int Style;
        QColor Color;
        bool Bold;
    } styles[] = {{QsciLexerCPP::Keyword, QColor(0x0000FF), true},
                  {QsciLexerCPP::KeywordSet2, QColor(0x800000), true},
                  {QsciLexerCPP::GlobalClass, QColor(0xC13962), true},
                  {QsciLexerCPP::PreProcessor, QColor(0xAA8D2B), true},
                  {QsciLexerCPP::Comment, QColor(0x008000), false},
                  {QsciLexerCPP::CommentLine, QColor(0x008000), false},
                  {QsciLexerCPP::Number, QColor(0xFF8000), true},
                  {QsciLexerCPP::DoubleQuotedString, QColor(Qt::gray), false},
                  {QsciLexerCPP::SingleQuotedString, QColor(Qt::gray), false},
                  {QsciLexerCPP::Operator, QColor(0x000080), true}};
    for (const auto& s : styles) {
        lexer->setColor(s.Color, s.Style);
        QFont f = lexer->defaultFont(QsciLexerCPP::Default);
        f.setBold(s.Bold);
        f.setItalic(s.Style == QsciLexerCPP::Comment || s.Style == QsciLexerCPP::CommentLine);
        lexer->setFont(f, s.Style);
    }
}
} // namespace

TSourceEditor::TSourceEditor(QWidget* parent) : QsciScintilla(parent) {
    setObjectName(QStringLiteral("MemoEdit"));
    setUtf8(true);
    setMarginLineNumbers(0, true);
    setMarginWidth(0, QStringLiteral("00000"));
    setFolding(QsciScintilla::BoxedTreeFoldStyle);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
    setTabWidth(4);
    FLexer = new TOrvaLexer(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FLexer->setDefaultFont(font);
    FLexer->setFont(font);
    ApplyStyles(FLexer);
    setLexer(FLexer);
}

void TSourceEditor::SetupMemo(const TOrvaEditor& words) {
    auto* lexer = static_cast<TOrvaLexer*>(FLexer);
    auto join = [&](std::initializer_list<int> groups) {
        QStringList all;
        for (int g : groups)
            if (size_t(g) < words.Groups.size())
                for (const QString& w : words.Groups[size_t(g)].Words)
                    if (!w.contains(QLatin1Char(' ')) && !w.startsWith(QLatin1Char('#')))
                        all << w;
        return all.join(QLatin1Char(' ')).toLatin1();
    };
    // The C words are always coloured, also when the syntax file gave none.
    lexer->Sets[0] = QByteArray(lexer->QsciLexerCPP::keywords(1)) + ' ' + join({0, 6});
    lexer->Sets[1] = join({1, 2, 5});
    lexer->Sets[2] = join({3, 4});
    auto* apis = new QsciAPIs(lexer);
    for (const auto& c : words.Completion)
        apis->add(c.Text);
    apis->prepare();
    setAutoCompletionSource(QsciScintilla::AcsAll);
    setAutoCompletionThreshold(3);
    setCallTipsStyle(QsciScintilla::CallTipsContext);
    setLexer(lexer);
}

bool TSourceEditor::LoadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    setText(DecodeTextFile(f.readAll()));
    setModified(false);
    FFileName = path;
    return true;
}

void TSourceEditor::CloseFile() {
    clear();
    setModified(false);
    FFileName.clear();
}

#include "ide/build/ui/sourceeditor.h"

#include "common/ansitext.h"
#include "ide/build/compilermessages.h"
#include "ide/build/orvaeditor.h"
#include "platform/clock.h"
#include "platform/regularfile.h"

#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <Qsci/qsciapis.h>
#include <Qsci/qscilexercpp.h>

#include <algorithm>

namespace {

// The marker of the bookmarks (markers 1 and 2 mark the build's and the debugger's lines).
constexpr int kBookmark = 3;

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

namespace {
// Indicators of the build's marks: errors underlined red, warnings orange. Each filled range
// carries its row number as the indicator's value.
constexpr int kErrorIndicator = 8;
constexpr int kWarningIndicator = 9;
// The region words "#region" and "#endregion" are drawn blue over the preprocessor colour their
// lines take from the lexer.
constexpr int kRegionIndicator = 10;
} // namespace

TSourceEditor::TSourceEditor(QWidget* parent) : QsciScintilla(parent) {
    setObjectName(QStringLiteral("MemoEdit"));
    setUtf8(true);
    setMarginLineNumbers(0, true);
    setMarginWidth(0, QStringLiteral("00000"));
    // The bookmarks' margin.
    markerDefine(QsciScintilla::Bookmark, kBookmark);
    setMarkerBackgroundColor(QColor(0x30, 0x60, 0xC0), kBookmark);
    setMarginType(1, QsciScintilla::SymbolMargin);
    setMarginWidth(1, 14);
    setMarginMarkerMask(1, 1 << kBookmark);
    setFolding(QsciScintilla::BoxedTreeFoldStyle);
    setBraceMatching(QsciScintilla::SloppyBraceMatch);
    setTabWidth(4);
    indicatorDefine(QsciScintilla::SquiggleIndicator, kErrorIndicator);
    setIndicatorForegroundColor(QColor(0xD2, 0x00, 0x00), kErrorIndicator);
    indicatorDefine(QsciScintilla::SquiggleIndicator, kWarningIndicator);
    setIndicatorForegroundColor(QColor(0xCA, 0x65, 0x00), kWarningIndicator);
    SendScintilla(SCI_INDICSETSTYLE, kRegionIndicator, INDIC_TEXTFORE);
    setIndicatorForegroundColor(QColor(0x0000FF), kRegionIndicator);
    connect(this, &QsciScintilla::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int linesAdded, int, int, int, int, int) {
                if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
                    return;
                const int line = int(SendScintilla(SCI_LINEFROMPOSITION, position));
                MarkRegionWords(line, line + std::max(0, linesAdded));
                const long from = SendScintilla(SCI_POSITIONFROMLINE, line);
                const long to = SendScintilla(SCI_GETLINEENDPOSITION, line);
                for (int indicator : {kErrorIndicator, kWarningIndicator})
                    for (long pos = from; pos <= to;) {
                        if (SendScintilla(SCI_INDICATORVALUEAT, indicator, pos) != 0) {
                            emit ErrWarLineChanged(line);
                            return;
                        }
                        const long end = SendScintilla(SCI_INDICATOREND, indicator, pos);
                        if (end <= pos)
                            break;
                        pos = end;
                    }
            });
    FLexer = new TOrvaLexer(this);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FLexer->setDefaultFont(font);
    FLexer->setFont(font);
    ApplyStyles(FLexer);
    setLexer(FLexer);
    connect(this, &QsciScintilla::SCN_CHARADDED, this, [this](int ch) {
        if (FCorrections.isEmpty())
            return;
        int line, index;
        getCursorPosition(&line, &index);
        if (ch == '(')
            DropAddedParameters(line, index - 1);
        else if (ch != ' ' && ch != '\t')
            FAddedParameters = {};
        if (QChar(ch).isLetterOrNumber() || ch == '_')
            return;
        // The word ends before the character just typed.
        CorrectWordBefore(line, index - 1, QChar(ch));
    });
}

void TSourceEditor::MarkRegionWords(int firstLine, int lastLine) {
    SendScintilla(SCI_SETINDICATORCURRENT, kRegionIndicator);
    lastLine = std::min(lastLine, lines() - 1);
    for (int line = std::max(0, firstLine); line <= lastLine; ++line) {
        const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
        SendScintilla(SCI_INDICATORCLEARRANGE, start, end - start);
        // Only a directive that opens its line, and only the whole word. The indent and the words
        // are ASCII, so their characters count as the document's bytes.
        const QString text = this->text(line);
        qsizetype indent = 0;
        while (indent < text.size() &&
               (text[indent] == QLatin1Char(' ') || text[indent] == QLatin1Char('\t')))
            ++indent;
        for (const QLatin1StringView word : {QLatin1StringView("#region"), QLatin1StringView("#endregion")}) {
            const qsizetype after = indent + word.size();
            if (!QStringView(text).mid(indent).startsWith(word) ||
                (after < text.size() && (text[after].isLetterOrNumber() || text[after] == QLatin1Char('_'))))
                continue;
            SendScintilla(SCI_INDICATORFILLRANGE, start + indent, long(word.size()));
        }
    }
}

bool TSourceEditor::IsCodeAt(int line, int index) {
    const long position = positionFromLineIndex(line, index);
    // The lexer styles the text lazily: the part up to the word is styled first.
    const long styled = SendScintilla(SCI_GETENDSTYLED);
    if (styled <= position)
        SendScintilla(SCI_COLOURISE, styled, position + 1);
    // The style comes back as a signed byte. Styles from 128 on are the word groups drawn as
    // identifiers; below, inactive code has 64 added and the low six bits name the kind.
    const int style = int(SendScintilla(SCI_GETSTYLEAT, position)) & 0xFF;
    if (style >= 128)
        return true;
    switch (style & 0x3F) {
    case QsciLexerCPP::Comment:
    case QsciLexerCPP::CommentLine:
    case QsciLexerCPP::CommentDoc:
    case QsciLexerCPP::CommentLineDoc:
    case QsciLexerCPP::CommentDocKeyword:
    case QsciLexerCPP::CommentDocKeywordError:
    case QsciLexerCPP::PreProcessorComment:
    case QsciLexerCPP::PreProcessorCommentLineDoc:
    case QsciLexerCPP::TaskMarker:
    case QsciLexerCPP::DoubleQuotedString:
    case QsciLexerCPP::SingleQuotedString:
    case QsciLexerCPP::UnclosedString:
    case QsciLexerCPP::VerbatimString:
    case QsciLexerCPP::RawString:
    case QsciLexerCPP::TripleQuotedVerbatimString:
    case QsciLexerCPP::HashQuotedString:
    case QsciLexerCPP::EscapeSequence:
        return false;
    default:
        return true;
    }
}

void TSourceEditor::DropAddedParameters(int line, int bracket) {
    const TAddedParameters added = FAddedParameters;
    FAddedParameters = {};
    if (added.Text.isEmpty() || added.Line != line || bracket < added.End)
        return;
    const QString text = this->text(line);
    if (text.mid(added.End - int(added.Text.size()), int(added.Text.size())) != added.Text ||
        !text.mid(added.End, bracket - added.End).trimmed().isEmpty())
        return;
    // The user types the parameter list: the one the correction added goes.
    const long from = positionFromLineIndex(line, added.End - int(added.Text.size()));
    SendScintilla(SCI_DELETERANGE, from, positionFromLineIndex(line, added.End) - from);
}

void TSourceEditor::CorrectWordBefore(int line, int index, QChar typed) {
    const QString text = this->text(line);
    if (index < 0 || index > text.size())
        return;
    int start = index;
    while (start > 0 && (text.at(start - 1).isLetterOrNumber() || text.at(start - 1) == QLatin1Char('_')))
        --start;
    if (start == index)
        return;
    const QString word = text.mid(start, index - start);
    const auto it = FCorrections.constFind(word);
    // Words in comments and string literals are the user's text, not code.
    if (it == FCorrections.constEnd() || !IsCodeAt(line, start))
        return;
    QString replacement = it.value();
    // A replacement that adds a parameter list to the word: when the user opens one, only the
    // word's spelling is corrected.
    QString parameters;
    if (replacement.size() > word.size() && replacement.left(word.size()).compare(word, Qt::CaseInsensitive) == 0) {
        parameters = replacement.mid(word.size());
        if (parameters.startsWith(QLatin1Char('(')) && typed == QLatin1Char('('))
            parameters.clear();
        replacement = replacement.left(word.size()) + parameters;
    }
    if (replacement == word)
        return;
    int caretLine, caretIndex;
    getCursorPosition(&caretLine, &caretIndex);
    setSelection(line, start, line, index);
    replaceSelectedText(replacement);
    const int shift = int(replacement.size()) - (index - start);
    // The caret stays behind what was typed after the word.
    if (caretLine == line && caretIndex >= index)
        setCursorPosition(line, caretIndex + shift);
    if (parameters.startsWith(QLatin1Char('(')))
        FAddedParameters = {line, start + int(replacement.size()), parameters};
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
    lexer->Sets[0] = QByteArray(lexer->QsciLexerCPP::keywords(1)) + ' ' + join({0});
    lexer->Sets[1] = join({1});
    lexer->Sets[2] = join({3, 4});
    auto* apis = new QsciAPIs(lexer);
    // Each entry of the completion list carries the mark of its group, drawn in the group's colour
    // (the list's images are numbered by the completion kind).
    const int markSize = std::max(8, QFontMetrics(lexer->QsciLexer::defaultFont()).height() - 4);
    for (int kind : {1, 2, 4, 5, 6}) {
        QPixmap mark(markSize, markSize);
        mark.fill(Qt::transparent);
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TOrvaEditor::KindColor(kind));
        painter.drawRoundedRect(QRectF(1, 1, markSize - 2, markSize - 2), 2, 2);
        painter.end();
        registerImage(kind, mark);
    }
    // The mark follows the word, before what the entry adds to it (a parameter or description text).
    const auto marked = [](const QString& text, int kind) {
        qsizetype end = 0;
        while (end < text.size() && text[end] != QLatin1Char(' ') && text[end] != QLatin1Char('('))
            ++end;
        return text.left(end) + QLatin1Char('?') + QString::number(kind) + text.mid(end);
    };
    // A function is listed by its name; its parameters come as the hint below, so that one
    // without parameters gets none.
    for (const auto& c : words.Completion)
        apis->add(marked(c.Kind == 5 ? c.Text.left(c.Text.indexOf(QLatin1Char(' '))) : c.Text, c.Kind));
    // Parameter hints: the list takes "word(parameters)"; the file separates parameters with ";",
    // the hint shows them with ",". They are ORVA OS functions, marked as such.
    for (const QString& hint : words.ParamHints) {
        const int blank = hint.indexOf(QLatin1Char(' '));
        if (blank > 0)
            apis->add(marked(hint.left(blank), 5) +
                      hint.mid(blank + 1).replace(QLatin1Char(';'), QLatin1Char(',')));
    }
    apis->prepare();
    setCallTipsVisible(0);
    FCorrections.clear();
    for (const auto& [typed, replacement] : words.Corrections)
        if (typed != replacement)
            FCorrections.insert(typed, replacement);
    // The completion list is the syntax file's keyword list: a word also written in the document
    // would otherwise stand in the list without its group's mark.
    setAutoCompletionSource(QsciScintilla::AcsAPIs);
    setAutoCompletionThreshold(3);
    setCallTipsStyle(QsciScintilla::CallTipsContext);
    setLexer(lexer);
    // The groups beyond the lexer's keyword sets (ORVA OS registers, ORVA macros, the C macro
    // words) are identifiers drawn in their own colours.
    SendScintilla(SCI_FREESUBSTYLES);
    const struct {
        int Group;
        QColor Colour;
    } extra[] = {{2, QColor(0x2C7878)}, {5, QColor(0x804000)}, {6, QColor(0xAA8D2B)}};
    const long first = SendScintilla(SCI_ALLOCATESUBSTYLES, (unsigned long)QsciLexerCPP::Identifier, long(std::size(extra)));
    if (first < 0)
        return;
    const QFont font = lexer->font(QsciLexerCPP::Keyword);
    for (size_t i = 0; i < std::size(extra); ++i) {
        const auto style = (unsigned long)(first + long(i));
        const QByteArray list = join({extra[i].Group});
        SendScintilla(SCI_SETIDENTIFIERS, uintptr_t(style), list.constData());
        SendScintilla(SCI_STYLESETFORE, style, extra[i].Colour);
        SendScintilla(SCI_STYLESETBACK, style, QColor(Qt::white));
        SendScintilla(SCI_STYLESETFONT, uintptr_t(style), font.family().toUtf8().constData());
        SendScintilla(SCI_STYLESETSIZEFRACTIONAL, style, long(font.pointSizeF() * double(SC_FONT_SIZE_MULTIPLIER)));
        SendScintilla(SCI_STYLESETBOLD, style, 1L);
    }
    SendScintilla(SCI_COLOURISE, 0UL, -1L);
}

bool TSourceEditor::LoadFile(const QString& path) {
    // The source and the compiler's listing beside it are read only as regular files within the
    // limit: a FIFO or a device in their place would hold the window for ever or read without end.
    QByteArray bytes;
    if (ReadRegularFile(path, kMaxSourceBytes, bytes) != TReadFile::Ok)
        return false;
    TTextEncoding encoding = TTextEncoding::Ansi;
    setText(DecodeTextFile(bytes, &encoding));
    // Undo never brings back the text of another file or of the file before it was read again.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    FEncoding = int(encoding);
    FDiskDigest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    FRefusedDigest.clear();
    setModified(false);
    FFileName = path;
    return true;
}

bool TSourceEditor::SaveFile() {
    if (FFileName.isEmpty())
        return false;
    QSaveFile f(FFileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = EncodeTextFile(text(), TTextEncoding(FEncoding));
    f.write(bytes);
    if (!f.commit())
        return false;
    FDiskDigest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    FRefusedDigest.clear();
    setModified(false);
    emit FileWritten(FFileName);
    return true;
}

namespace {

// The digest of the file as it is on disk now; empty when it cannot be read.
QByteArray DiskDigestOf(const QString& path) {
    QByteArray bytes;
    if (path.isEmpty() || ReadRegularFile(path, TSourceEditor::kMaxSourceBytes, bytes) != TReadFile::Ok)
        return {};
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

bool TSourceEditor::DiskChanged() const {
    const QByteArray now = DiskDigestOf(FFileName);
    return !now.isEmpty() && now != FDiskDigest;
}

QByteArray TSourceEditor::UnansweredDiskChange() const {
    const QByteArray now = DiskDigestOf(FFileName);
    return now == FDiskDigest || now == FRefusedDigest ? QByteArray() : now;
}

void TSourceEditor::keyPressEvent(QKeyEvent* event) {
    // Typing is undone in bursts: a typed line ends with its line break, and a pause starts a new
    // burst (the editor itself would join all typing at adjacent places into one step).
    const bool newline = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool typed = newline || (!event->text().isEmpty() && event->text().at(0).isPrint() &&
                                   !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    if (typed && !isReadOnly()) {
        const int64_t now = Clock().NowMs();
        if (FTypedNewline || now - FLastTypedMs > kTypingPauseMs) {
            SendScintilla(SCI_BEGINUNDOACTION);
            SendScintilla(SCI_ENDUNDOACTION);
        }
        FLastTypedMs = now;
        FTypedNewline = newline;
    }
    QsciScintilla::keyPressEvent(event);
}

void TSourceEditor::contextMenuEvent(QContextMenuEvent* event) {
    // The commands of the menu act where the user clicked: the caret goes there first.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QPoint at = viewport()->mapFromGlobal(event->globalPos());
        const long position = SendScintilla(SCI_POSITIONFROMPOINT, at.x(), at.y());
        int line = 0, index = 0;
        lineIndexFromPosition(int(position), &line, &index);
        setCursorPosition(line, index);
    }
    emit ContextMenuAt(event->globalPos());
    event->accept();
}

void TSourceEditor::SetBuildMarks(const QList<TEditorMark>& marks) {
    const long length = SendScintilla(SCI_GETLENGTH);
    for (int indicator : {kErrorIndicator, kWarningIndicator}) {
        SendScintilla(SCI_SETINDICATORCURRENT, indicator);
        SendScintilla(SCI_INDICATORCLEARRANGE, 0, length);
    }
    for (const TEditorMark& m : marks) {
        const int line = m.Line - 1;
        if (line < 0 || line >= lines() || m.Length <= 0)
            continue;
        const long start = positionFromLineIndex(line, m.Column);
        SendScintilla(SCI_SETINDICATORCURRENT, m.Error ? kErrorIndicator : kWarningIndicator);
        SendScintilla(SCI_SETINDICATORVALUE, m.Number);
        SendScintilla(SCI_INDICATORFILLRANGE, start,
                      positionFromLineIndex(line, m.Column + m.Length) - start);
    }
}

int TSourceEditor::BuildMarkLine(bool error, int number) {
    const int indicator = error ? kErrorIndicator : kWarningIndicator;
    const long length = SendScintilla(SCI_GETLENGTH);
    for (long pos = 0; pos < length;) {
        if (SendScintilla(SCI_INDICATORVALUEAT, indicator, pos) == number)
            return int(SendScintilla(SCI_LINEFROMPOSITION, pos)) + 1;
        const long end = SendScintilla(SCI_INDICATOREND, indicator, pos);
        if (end <= pos)
            break;
        pos = end;
    }
    return 0;
}

void TSourceEditor::CloseFile() {
    clear();
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    setModified(false);
    FFileName.clear();
    FDiskDigest.clear();
    FRefusedDigest.clear();
}

void TSourceEditor::ToggleBookmark() {
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    if (HasBookmark(line))
        markerDelete(line, kBookmark);
    else
        markerAdd(line, kBookmark);
}

bool TSourceEditor::HasBookmark(int line) const {
    return (markersAtLine(line) & (1u << kBookmark)) != 0;
}

bool TSourceEditor::NextBookmark() {
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    int found = markerFindNext(line + 1, 1u << kBookmark);
    if (found < 0)
        found = markerFindNext(0, 1u << kBookmark);
    if (found < 0)
        return false;
    setCursorPosition(found, 0);
    ensureLineVisible(found);
    return true;
}

bool TSourceEditor::PreviousBookmark() {
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    int found = line > 0 ? markerFindPrevious(line - 1, 1u << kBookmark) : -1;
    if (found < 0)
        found = markerFindPrevious(lines() - 1, 1u << kBookmark);
    if (found < 0)
        return false;
    setCursorPosition(found, 0);
    ensureLineVisible(found);
    return true;
}

void TSourceEditor::ClearBookmarks() {
    markerDeleteAll(kBookmark);
}

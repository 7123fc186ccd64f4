#pragma once

#include <Qsci/qsciscintilla.h>

#include <QHash>

#include <cstdint>

class TOrvaEditor;
class QsciLexerCPP;
struct TEditorMark;

// The internal C source editor: C colouring with the syntax file's word groups, keyword
// completion from its list, and the file it shows.
class TSourceEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit TSourceEditor(QWidget* parent = nullptr);
    // Colours and completion from the syntax file's words.
    void SetupMemo(const TOrvaEditor& words);
    // Loads a file; false when it cannot be read (the editor then keeps its text).
    bool LoadFile(const QString& path);
    // Writes the text back to its file in the encoding it was read in (through a temporary file
    // renamed over it); false when it cannot be written.
    bool SaveFile();
    // The file changed on disk since the editor read or wrote it (a file that cannot be read now
    // is not taken for a change: saving reports it).
    bool DiskChanged() const;
    // The version on disk (a digest) when the user has not yet been asked about it: neither the
    // one last read or written nor one whose reload the user refused; empty otherwise.
    QByteArray UnansweredDiskChange() const;
    // The user keeps the editor's text over that version on disk: it is not asked about again
    // (saving over it still asks).
    void RefuseDiskChange(const QByteArray& version) { FRefusedDigest = version; }
    // Sources larger than this are not compared with the disk.
    static constexpr qint64 kMaxSourceBytes = 64 * 1024 * 1024;
    // Empties the editor and forgets the file.
    void CloseFile();
    QString FileName() const { return FFileName; }
    // A word typed as its correction key (its upper-case form) is replaced by the syntax file's
    // spelling once a character that cannot be part of a word follows it (typed), in code only:
    // words in comments and string literals stay as typed. A parameter list the replacement adds
    // is left out when the user opens one, and taken out again when the user opens one after it.
    void CorrectWordBefore(int line, int index, QChar typed = QChar());

    // Bookmarks: a mark in the margin of the caret's line, the caret moved to the next or the
    // previous marked line (round the end), all marks removed. Next and Previous are false when no
    // line is marked.
    void ToggleBookmark();
    bool NextBookmark();
    bool PreviousBookmark();
    void ClearBookmarks();
    bool HasBookmark(int line) const;
    // The build's error and warning underlines, each known by its row number; they move with the
    // text as it is edited.
    void SetBuildMarks(const QList<TEditorMark>& marks);
    // The current line (from 1) of an error or warning mark; 0 when the mark is gone.
    int BuildMarkLine(bool error, int number);

signals:
    // An edit changed a line (from 0) that holds an error or warning mark.
    void ErrWarLineChanged(int line);
    // The context menu was asked for at a screen position.
    void ContextMenuAt(const QPoint& globalPos);
    // The editor wrote its text to this file.
    void FileWritten(const QString& path);

public:
    // A pause in typing this long (ms) starts a new undo step.
    static constexpr int64_t kTypingPauseMs = 1000;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Whether the text at a place is code (not a comment or a string literal).
    bool IsCodeAt(int line, int index);
    void DropAddedParameters(int line, int bracket);
    // Draws the region words of these lines in their own colour.
    void MarkRegionWords(int firstLine, int lastLine);

    QHash<QString, QString> FCorrections;
    // The parameter list the last correction added (its text and the index after it on its line),
    // until something else than blanks is typed.
    struct TAddedParameters {
        int Line = -1;
        int End = 0;
        QString Text;
    } FAddedParameters;
    int FEncoding = 0; // TTextEncoding of the file
    QsciLexerCPP* FLexer = nullptr;
    QString FFileName;
    // The file's contents as last read or written (a digest).
    QByteArray FDiskDigest;
    // The version on disk whose reload the user refused (a digest; empty for none).
    QByteArray FRefusedDigest;
    // The last typed key (on the program's clock) and whether it was a line break.
    int64_t FLastTypedMs = 0;
    bool FTypedNewline = false;
};

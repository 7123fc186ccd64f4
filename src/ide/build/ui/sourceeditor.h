#pragma once

#include <Qsci/qsciscintilla.h>

#include <QHash>

class TOrvaEditor;
class QsciLexerCPP;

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
    // Empties the editor and forgets the file.
    void CloseFile();
    QString FileName() const { return FFileName; }
    // A word typed as its correction key (its upper-case form) is replaced by the syntax file's
    // spelling once a character that cannot be part of a word follows it.
    void CorrectWordBefore(int line, int index);

private:
    QHash<QString, QString> FCorrections;
    QsciLexerCPP* FLexer = nullptr;
    QString FFileName;
};

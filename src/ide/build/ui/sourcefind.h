#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSourceEditor;

// The source editor's search window: Find, Replace, and Incremental Find, which searches as the
// text is typed. It stays open beside the editor and acts on the editor it was opened for.
class TSourceFindDialog : public QDialog {
    Q_OBJECT
public:
    enum TMode { fmFind, fmReplace, fmIncremental };
    explicit TSourceFindDialog(QWidget* parent = nullptr);

    // Shows the window for an editor; the editor's selection (one line at most) is the first text
    // looked for.
    void Start(TSourceEditor* editor, TMode mode);
    TMode Mode() const { return FMode; }

    // The next place of the text after the caret (round the end); false when there is none.
    bool FindNext();
    // The found text is replaced, and the next one is found.
    bool ReplaceNext();
    // Every place of the text is replaced in one undoable step; the number replaced.
    int ReplaceAll();

    QLineEdit* EditFind = nullptr;
    QLineEdit* EditReplace = nullptr;
    QCheckBox* CheckCase = nullptr;
    QCheckBox* CheckWord = nullptr;
    QLabel* LabelStatus = nullptr;

private:
    bool SelectionMatches() const;
    void Incremental();
    void SetStatus(const QString& text);

    QPointer<TSourceEditor> FEditor;
    TMode FMode = fmFind;
    // Where an incremental search starts: each typed character searches again from there.
    int FStartLine = 0;
    int FStartIndex = 0;
    QLabel* FLabelReplace = nullptr;
    QPushButton* FButtonReplace = nullptr;
    QPushButton* FButtonReplaceAll = nullptr;
};

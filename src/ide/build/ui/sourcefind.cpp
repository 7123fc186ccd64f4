/*
 * Builds a non-modal search window and drives the editor's own QScintilla search from it. Start
 * binds an editor and a mode, chooses which widgets show and remembers a start position. The
 * buttons then lead to FindNext, ReplaceNext or ReplaceAll, while edits of the search text run
 * Incremental in the incremental mode. The editor is held through a QPointer, so the search
 * methods test it first and do nothing once it is destroyed.
 */
#include "ide/build/ui/sourcefind.h"

#include "ide/build/ui/sourceeditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the widgets once for the three modes; Start later shows or hides the replace row and its
// buttons. They are children of the dialog, so Qt deletes them with it.
TSourceFindDialog::TSourceFindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSourceFind"));
    setModal(false);
    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    EditReplace = new QLineEdit(this);
    EditReplace->setObjectName(QStringLiteral("EditReplace"));
    FLabelReplace = new QLabel(QStringLiteral("Replace with:"), this);
    CheckCase = new QCheckBox(QStringLiteral("Match case"), this);
    CheckWord = new QCheckBox(QStringLiteral("Whole words only"), this);
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelFindStatus"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Find what:"), this), 0, 0);
    fields->addWidget(EditFind, 0, 1);
    fields->addWidget(FLabelReplace, 1, 0);
    fields->addWidget(EditReplace, 1, 1);
    fields->addWidget(CheckCase, 2, 1);
    fields->addWidget(CheckWord, 3, 1);
    fields->addWidget(LabelStatus, 4, 0, 1, 2);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QVBoxLayout;
    auto* next = new QPushButton(QStringLiteral("Find Next"), this);
    next->setDefault(true);
    FButtonReplace = new QPushButton(QStringLiteral("Replace"), this);
    FButtonReplaceAll = new QPushButton(QStringLiteral("Replace All"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // Enter finds the next place wherever the focus is; the other buttons take only a click or
    // the space bar.
    for (QPushButton* b : {FButtonReplace, FButtonReplaceAll, close})
        b->setAutoDefault(false);
    for (QPushButton* b : {next, FButtonReplace, FButtonReplaceAll, close})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    // The minimum follows the font: when an x is 7 pixels wide, the field is at least 210 pixels
    // wide.
    EditFind->setMinimumWidth(EditFind->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 30);

    connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(FButtonReplace, &QPushButton::clicked, this, [this] { ReplaceNext(); });
    // ReplaceAll returns only a count, so its result text is made here; nothing found reads "0
    // occurrences replaced."
    connect(FButtonReplaceAll, &QPushButton::clicked, this, [this] {
        const int n = ReplaceAll();
        SetStatus(n == 1 ? QStringLiteral("1 occurrence replaced.")
                         : QString::number(n) + QStringLiteral(" occurrences replaced."));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // textEdited comes only from the user's typing, not from setText or clear, so Start can fill
    // the field without starting a search.
    connect(EditFind, &QLineEdit::textEdited, this, [this] {
        if (FMode == fmIncremental)
            Incremental();
    });
}

// Each call binds the window anew, so one dialog can serve several editors and modes. With a null
// editor the window still shows, but the searches return at once.
void TSourceFindDialog::Start(TSourceEditor* editor, TMode mode) {
    FEditor = editor;
    FMode = mode;
    const bool replace = mode == fmReplace;
    setWindowTitle(replace                 ? QStringLiteral("Replace")
                   : mode == fmIncremental ? QStringLiteral("Incremental Find")
                                           : QStringLiteral("Find"));
    FLabelReplace->setVisible(replace);
    EditReplace->setVisible(replace);
    FButtonReplace->setVisible(replace);
    FButtonReplaceAll->setVisible(replace);
    SetStatus(QString());
    if (editor) {
        const QString selected = editor->selectedText();
        // The field holds a single line, so a selection across lines is not taken over and the
        // earlier search text stays.
        if (!selected.isEmpty() && !selected.contains(QLatin1Char('\n')))
            EditFind->setText(selected);
        int line = 0, index = 0;
        editor->getCursorPosition(&line, &index);
        // The search as the user types starts where the selection starts.
        int lineTo = 0, indexTo = 0;
        // The caret may stand at the end of the selection. With columns 4 to 7 selected and the
        // caret at 7, getSelection puts 4 into index.
        if (editor->hasSelectedText())
            editor->getSelection(&line, &index, &lineTo, &indexTo);
        FStartLine = line;
        FStartIndex = index;
    }
    // Incremental mode starts empty even when a selection was just copied into the field.
    if (mode == fmIncremental)
        EditFind->clear();
    // The replace widgets may have been shown or hidden above, so the window is fitted again.
    adjustSize();
    show();
    raise();
    activateWindow();
    EditFind->setFocus();
    EditFind->selectAll();
}

void TSourceFindDialog::SetStatus(const QString& text) {
    LabelStatus->setText(text);
}

bool TSourceFindDialog::FindNext() {
    if (!FEditor || EditFind->text().isEmpty())
        return false;
    // Plain text, wrapping and forward. Without a start position QScintilla searches from the
    // caret, which a match leaves at its end, so repeated calls step from match to match.
    const bool found = FEditor->findFirst(EditFind->text(), false, CheckCase->isChecked(),
                                          CheckWord->isChecked(), true, true);
    SetStatus(found ? QString() : QStringLiteral("\"") + EditFind->text() + QStringLiteral("\" not found."));
    return found;
}

// Compares under the current case setting: a selected "Foo" equals "foo" with Match case off, but
// not with it on.
bool TSourceFindDialog::SelectionMatches() const {
    if (!FEditor || !FEditor->hasSelectedText())
        return false;
    const Qt::CaseSensitivity cs = CheckCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return FEditor->selectedText().compare(EditFind->text(), cs) == 0;
}

// The result tells whether a further place was found, so false can also follow a replacement that
// was made.
bool TSourceFindDialog::ReplaceNext() {
    if (!FEditor || FEditor->isReadOnly() || EditFind->text().isEmpty())
        return false;
    // The text found last is replaced; a caret elsewhere first goes to the next place.
    if (SelectionMatches())
        FEditor->replaceSelectedText(EditReplace->text());
    return FindNext();
}

int TSourceFindDialog::ReplaceAll() {
    if (!FEditor || FEditor->isReadOnly() || EditFind->text().isEmpty())
        return 0;
    int n = 0;
    // The loop has no early exit, so the begin and end of the undo action stay paired.
    FEditor->beginUndoAction();
    // From the top, without going round: a replacement that holds the text is not found again.
    bool found = FEditor->findFirst(EditFind->text(), false, CheckCase->isChecked(), CheckWord->isChecked(),
                                    false, true, 0, 0, false);
    // The search goes on behind the inserted text. Replacing "a" by "aa" in "aba" gives "aabaa"
    // and n = 2.
    while (found) {
        FEditor->replace(EditReplace->text());
        ++n;
        found = FEditor->findNext();
    }
    FEditor->endUndoAction();
    return n;
}

// Searches from the stored start, not from the caret, so a longer text can keep its match: "in"
// found at column 4 is tried there again as "int".
void TSourceFindDialog::Incremental() {
    if (!FEditor)
        return;
    // Deleting the whole text puts the caret back where the search began and removes a "not found"
    // message.
    if (EditFind->text().isEmpty()) {
        FEditor->setCursorPosition(FStartLine, FStartIndex);
        SetStatus(QString());
        return;
    }
    const bool found = FEditor->findFirst(EditFind->text(), false, CheckCase->isChecked(),
                                          CheckWord->isChecked(), true, true, FStartLine, FStartIndex);
    SetStatus(found ? QString() : QStringLiteral("\"") + EditFind->text() + QStringLiteral("\" not found."));
}

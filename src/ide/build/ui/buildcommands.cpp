/*
 * Ties the build driver to what the user sees. The driver reports through the TBuildUi methods,
 * which here either call the Build or progress window or emit a signal for other panes.
 * AttachEditor carries edits in the source editor back to the message rows, while MarkEditor
 * carries the messages into the editor; until an editor is attached, MarkEditor does nothing.
 */
#include "ide/build/ui/buildcommands.h"

#include "ide/build/compilermessages.h"
#include "ide/build/ui/buildwindow.h"
#include "ide/build/ui/sourceeditor.h"
#include "state/fileinprj.h"

// Driver is declared first and so built first: the two windows take its Messages and Control.
TBuildCommands::TBuildCommands(TProject& project, TSetupIDE& setup, TOutputLogs& logs, QWidget* windowParent)
    : QObject(windowParent), Driver(project, setup, logs, this),
      Window(new TBuildWindow(Driver.Messages, windowParent)),
      Progress(new TBuildProgress(Driver.Control, windowParent)) {}

TBuildCommands::~TBuildCommands() = default;

void TBuildCommands::BusyChanged(bool busy, bool upload) {
    Progress->SetBusy(busy, upload);
}

void TBuildCommands::BuildEnded() {
    Window->BuildFinished();
}

void TBuildCommands::SourceChecked(const TFileInPrj& source, bool exists) {
    emit SourceCheckedChanged(source.AbsPath, exists);
}

void TBuildCommands::SelectBuildPage(int page) {
    Window->SelectBuildNotebookPage(page);
}

void TBuildCommands::BuildCountsChanged(int, int, int) {
    Window->BuildFinished();
}

void TBuildCommands::AttachEditor(TSourceEditor* editor) {
    FEditor = editor;
    connect(editor, &QsciScintilla::textChanged, this, [this] {
        SyncBuildGridLines(Driver.Messages,
                           [this](bool error, int number) { return FEditor->BuildMarkLine(error, number); });
    });
    connect(editor, &TSourceEditor::ErrWarLineChanged, this,
            [this](int line) { Driver.Messages.GreyBuildRowsOfLine(line + 1); });
}

void TBuildCommands::MarkEditor(const TBuildMessages& messages) {
    if (FEditor) {
        FEditor->SetBuildMarks(EditorMarks(messages, [this](int line) -> QString {
            if (line < 1 || line > FEditor->lines())
                return QString();
            QString text = FEditor->text(line - 1);
            while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
                text.chop(1);
            return text;
        }));
    }
}

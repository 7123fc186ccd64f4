#include "ide/build/ui/buildcommands.h"

#include "ide/build/ui/buildwindow.h"
#include "state/fileinprj.h"

TBuildCommands::TBuildCommands(TProject& project, TSetupIDE& setup, TOutputLogs& logs, QWidget* windowParent)
    : QObject(windowParent), Driver(project, setup, logs, this),
      Window(new TBuildWindow(Driver.Messages, windowParent)),
      Progress(new TBuildProgress(Driver.Control, windowParent)) {}

TBuildCommands::~TBuildCommands() = default;

void TBuildCommands::BusyChanged(bool busy) {
    Progress->SetBusy(busy);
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

#pragma once

#include <QString>

class TBuildUi;
class TProject;
class TRunControl;
struct TSetupIDE;
class TOutputLogs;

// The user's commands around a build and an upload.
enum TBuildStepKind { bsPreBuild, bsPostBuild, bsPreUpload };

// A step command may run for an hour.
inline constexpr int kStepTimeoutMs = 3600000;

// Runs one step of the project (its switch is the caller's to check): logs the command, runs it
// with the runner in the selected C source's folder, shows its output in the Build or Upload log
// list, and reports a failure (not started, timed out, exit code not 0, anything on standard error)
// in the logs, the message box and the windows. Returns the step-error flag: true when the build or
// upload must end. An empty command is no error: the step is skipped with a note.
bool RunBuildStep(TBuildStepKind kind, TProject& project, const TSetupIDE& setup, TOutputLogs& logs,
                  TBuildUi* ui = nullptr, TRunControl* control = nullptr, int timeoutMs = kStepTimeoutMs);

#pragma once

#include <functional>

// What the parts above the project do when a project has been read: the logs of the previous
// project go with it, then the connected module is identified again (so that nothing the new
// identification logs is cleared). Each part registers its step once at start, where it is linked
// in; a successful load runs the steps stage by stage.
enum class TProjectOpenedStage { ForgetLogs, IdentifyModule };
void AddProjectOpenedStep(TProjectOpenedStage stage, std::function<void()> step);
void RunProjectOpenedSteps();

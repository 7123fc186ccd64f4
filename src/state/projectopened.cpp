/*
 * Collects callbacks tagged with a stage and runs them by stage, in registration order within
 * each.
 */
#include "state/projectopened.h"

#include <utility>
#include <vector>

namespace {
std::vector<std::pair<TProjectOpenedStage, std::function<void()>>>& ProjectOpenedSteps() {
    // Built on first use, so steps can be registered during static initialisation, whatever the
    // order of the source files.
    static std::vector<std::pair<TProjectOpenedStage, std::function<void()>>> steps;
    return steps;
}
} // namespace

void AddProjectOpenedStep(TProjectOpenedStage stage, std::function<void()> step) {
    ProjectOpenedSteps().emplace_back(stage, std::move(step));
}

void RunProjectOpenedSteps() {
    for (const TProjectOpenedStage stage :
         {TProjectOpenedStage::ForgetLogs, TProjectOpenedStage::IdentifyModule})
        for (const auto& [stepStage, step] : ProjectOpenedSteps())
            if (stepStage == stage)
                step();
}

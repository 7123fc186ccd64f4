#include "ide/shell/ui/questionturns.h"

void TQuestionTurns::Ask(std::function<void()> ask) {
    FWaiting.push_back(std::move(ask));
    AskWaiting();
}

void TQuestionTurns::Release() {
    FHeld = false;
    AskWaiting();
}

void TQuestionTurns::AskWaiting() {
    // A question asked while another waits for its answer (from that one's event loop) comes next,
    // once the one on the screen is answered.
    if (FAsking)
        return;
    while (!FHeld && !FWaiting.empty()) {
        const std::function<void()> ask = std::move(FWaiting.front());
        FWaiting.pop_front();
        FAsking = true;
        ask();
        FAsking = false;
    }
}

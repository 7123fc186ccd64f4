/*
 * Turns a project's auto-reply settings into a self-contained rule set and matches received
 * packets against it. AutoReplyRulesOf resolves macro numbers to texts, PublishAutoReplyRules
 * stores the set behind a mutex, and PublishedAutoReplyRules hands out a copy, so MatchAutoReply
 * needs neither the lock nor the project.
 */
#include "device/autoreply.h"

#include "logs/logterminal.h"
#include "state/project.h"

#include <mutex>

namespace {

std::mutex RulesMutex;
TAutoReplyRules Rules;

} // namespace

TAutoReplyRules AutoReplyRulesOf(const TProject& p) {
    TAutoReplyRules r;
    r.AutoReply = p.Terminal.AutoReply;
    r.Mode = p.Terminal.Mode;
    const TReciveTransmitMacro& pairs = p.Terminal.RxTxMacro;
    const auto& refs = p.Macros.ReciveTransmitMacro;
    // Choice m names entry m of the index: a set number and a macro number, both from 1.
    const auto macroText = [&](uint8_t m) -> QString {
        // Entry 0 is never used, and a number that leads nowhere gives an empty text instead of an
        // error.
        if (m == 0 || m >= refs.size())
            return QString();
        const int set = refs[m].Set, macro = refs[m].Macro;
        if (set < 1 || set > int(p.Macros.SetTermMacro.size()) || macro < 1 || macro > 12)
            return QString();
        return p.Macros.SetTermMacro[size_t(set - 1)].Macro[size_t(macro - 1)].Value;
    };
    for (size_t k = 0; k < 4; ++k) {
        r.Used[k] = pairs.Used[k];
        if (k > 0 && pairs.ReciveMacro[k] != 0)
            r.Received[k] = DecodeTerminalText(macroText(pairs.ReciveMacro[k]), p.Terminal.UseNumbers);
        // Number 0 selects the data field; macroText then leaves Transmit empty.
        r.DataField[k] = pairs.TransmitMacro[k] == 0;
        r.Transmit[k] = macroText(pairs.TransmitMacro[k]);
    }
    return r;
}

TAutoReplyRules PublishedAutoReplyRules() {
    std::lock_guard lock(RulesMutex);
    return Rules;
}

void PublishAutoReplyRules(const TAutoReplyRules& rules) {
    std::lock_guard lock(RulesMutex);
    Rules = rules;
}

TAutoReplyMatch MatchAutoReply(const TAutoReplyRules& rules, const QString& received) {
    TAutoReplyMatch m;
    if (!rules.AutoReply || rules.Mode != mTerminal)
        return m;
    size_t pair = 4;
    if (rules.Used[0]) {
        pair = 0;
    } else {
        // The loop stops at the first match. The isEmpty test keeps a pair without a received text
        // from answering an empty packet.
        for (size_t k = 1; k < 4 && pair == 4; ++k)
            if (rules.Used[k] && !rules.Received[k].isEmpty() && rules.Received[k] == received)
                pair = k;
    }
    if (pair == 4)
        return m;
    m.Matched = true;
    m.DataField = rules.DataField[pair];
    m.Text = rules.Transmit[pair];
    return m;
}

#pragma once

#include "state/terminal.h"

#include <QString>

#include <array>

class TProject;

// The terminal's auto-reply rules as the device thread reads them: a copy the user-interface thread
// publishes whenever the rules, the macros or the terminal mode change, so the device thread never
// reads the project while the user edits it.
struct TAutoReplyRules {
    bool AutoReply = false;
    TTerminalMode Mode = mNo;
    std::array<bool, 4> Used{};
    // Received text of pairs 2 to 4 with its number forms decoded; empty for "none".
    std::array<QString, 4> Received;
    // Text to send of each pair; DataField: the terminal's data field at the moment of the reply.
    std::array<QString, 4> Transmit;
    std::array<bool, 4> DataField{};
};

// The rules of a project (macro texts through its index of defined Terminal macros).
TAutoReplyRules AutoReplyRulesOf(const TProject& project);

// The published rules (any thread) and their publication (user-interface thread).
TAutoReplyRules PublishedAutoReplyRules();
void PublishAutoReplyRules(const TAutoReplyRules& rules);

// The reply to a packet received in Terminal mode: pair 1 answers anything, else the first of
// pairs 2 to 4 whose received text equals the packet. Matched false: no reply.
struct TAutoReplyMatch {
    bool Matched = false;
    bool DataField = false; // send the data field's text
    QString Text;
};
TAutoReplyMatch MatchAutoReply(const TAutoReplyRules& rules, const QString& received);

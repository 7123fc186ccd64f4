#pragma once

#include "ide/terminal/macropanel.h"
#include "ide/terminal/terminalcontrol.h"
#include "ide/terminal/terminaldevice.h"

#include <functional>

class TProject;
struct TTerminalFields;

// The terminal without its pane: the device host, the macro panel and the control, joined to the
// project's loading and saving. A loaded project's terminal takes its stored mode, its macros and
// its send history here whether the pane has been made or not; the pane shows this state.
class TTerminalSession {
public:
    TTerminalSession(TProject& project, TTerminalFields& fields);
    ~TTerminalSession();
    TTerminalSession(const TTerminalSession&) = delete;
    TTerminalSession& operator=(const TTerminalSession&) = delete;

    TTerminalDeviceHost Host;
    TMacroPanel Macros;
    TTerminalControl Control;
    // A project was loaded into the terminal (the pane shows it again).
    std::function<void()> OnProjectLoaded;

    TProject& Project() const { return FProject; }
    TTerminalFields& Fields() const { return FFields; }

private:
    TProject& FProject;
    TTerminalFields& FFields;
};

/*
 * Joins the macro panel and the control to the project: the panel sends through the control, and
 * each project load sets the collapse state and the mode before OnProjectLoaded is called.
 */
#include "ide/terminal/terminalsession.h"

#include "state/project.h"

TTerminalSession::TTerminalSession(TProject& project, TTerminalFields& fields)
    : Macros(project, fields), Control(project, fields, Macros, Host), FProject(project), FFields(fields) {
    Macros.SendTermData = [this] { Control.SendTermData(); };
    Macros.Attach();
    // A loaded project's terminal starts in its stored mode.
    const std::function<void()> loaded = FProject.OnMacrosLoaded;
    FProject.OnMacrosLoaded = [this, loaded] {
        // The callback found at construction runs first, so the steps below work on what it has
        // left.
        if (loaded)
            loaded();
        const int mode = FProject.Terminal.Mode;
        const TTerminal& t = FProject.Terminal;
        Control.MacroPanelCollapsed = mode == mSPItest   ? t.SPIColapsMacro
                                      : mode == mKROTest ? t.KROColapsMacro
                                                         : t.TerminalColapsMacro;
        // Nothing of the previous project's panel is stored into the loaded one.
        FProject.Terminal.Mode = mNo;
        // A stored mode outside mTerminal to mKROTest starts as mTerminal.
        Control.SetTerminalMode(mode >= mTerminal && mode <= mKROTest ? mode : int(mTerminal));
        if (OnProjectLoaded)
            OnProjectLoaded();
    };
}

TTerminalSession::~TTerminalSession() {
    FProject.OnMacrosLoaded = nullptr;
    FProject.OnMacrosSaving = nullptr;
}

#pragma once

// The program's entry routine: the start-up checks (settings file, TLS and archive libraries, at
// most three instances), the main window, the start project and the message loop. Returns the
// process's exit code.
int RunIDE(int argc, char* argv[]);

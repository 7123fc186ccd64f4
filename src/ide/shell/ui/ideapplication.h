#pragma once

#include <functional>

class TFormMain;

// The program's entry routine: the start-up checks (settings file, TLS and archive libraries, at
// most three instances), the main window, the start project and the message loop. Returns the
// process's exit code. windowMade, when given, runs once the main window is made, before it is
// shown (a benchmark watches the start's first frame through it).
int RunIDE(int argc, char* argv[], const std::function<void(TFormMain&)>& windowMade = {});

#pragma once

#include <array>

// The main window's dock windows: object name, caption, the code its header menu records and the
// tag of the View action that shows it (0: none).
struct TDockWindowInfo {
    const char* Name;
    const char* Caption;
    int HeaderCode;
    int ViewTag;
};

inline constexpr std::array<TDockWindowInfo, 20> DockWindows{{
    {"WinDocument", "Documents", 1, 14},
    {"WinEeprom", "Internal EEPROM", 2, 3},
    {"WinRAMusr", "User RAM", 3, 5},
    {"WinRam", "RAM", 4, 4},
    {"WinBufCOM", "Buffer COM", 5, 17},
    {"WinBufINFO", "Buffer INFO", 6, 18},
    {"WinBufRF", "Buffer RF", 7, 19},
    {"WinBufAUX", "Buffer AUX", 8, 20},
    {"WinWatch", "Watch", 9, 1},
    {"WinTerminal", "Terminal", 10, 9},
    {"WinTerminalLog", "Terminal Log", 11, 10},
    {"WinPacketInspect", "Packet Inspector", 12, 21},
    {"WinNetworkMap", "ORVNET Network Manager", 13, 22},
    {"WinProject", "Project", 14, 15},
    {"WinOutput", "Output", 15, 13},
    {"WinBuild", "Build", 16, 12},
    {"WinUploadLog", "Upload Log", 17, 16},
    {"WinUSBLog", "Communication Log", 18, 11},
    {"WinRAKT", "RAKT Service Tools", 19, 0},
    {"WinBreakPoints", "Breakpoints", 20, 2},
}};

// Index into DockWindows of the window a header code or a View action tag names; -1 for none.
inline int DockByHeaderCode(int code) {
    for (int i = 0; i < int(DockWindows.size()); ++i)
        if (DockWindows[size_t(i)].HeaderCode == code)
            return i;
    return -1;
}
inline int DockByViewTag(int tag) {
    if (tag <= 0)
        return -1;
    for (int i = 0; i < int(DockWindows.size()); ++i)
        if (DockWindows[size_t(i)].ViewTag == tag)
            return i;
    return -1;
}

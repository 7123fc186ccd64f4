#pragma once

#include <QString>

// Where a context-help click lands: the help topic shown for the control under the mouse. Some
// controls cover several topics, told apart by where on them the click fell or by the terminal's
// mode.
struct THelpPick {
    QString Name;       // the control under the mouse
    QString ParentName; // its parent
    int OwnTopic = 0;   // the topic the control (or its nearest parent) carries; 0 for none
    int DockOffset = 0; // the mouse's screen x minus the Left of the control's dock window
    int LocalX = 0;     // the mouse's x inside the control
    int LocalY = 0;     // the mouse's y inside the control
    int TerminalMode = 0;
};

// The topic to show; 0 when the click chooses none.
int RefineHelpTopic(const THelpPick& pick);
// The dock window whose Left a control's refinement measures from; empty for none.
QString HelpTopicDock(const QString& name);

// The topic a control carries by its name when it sets none itself (0: none).
int NamedHelpTopic(const QString& name);
// The project tree's topic for a click on a node, given by its top-level row and, below it, the row
// of its branch under that (-1 for the top-level node itself); top -1 for empty space.
int ProjectTreeHelpTopic(int top, int child);
// The device manager tree's topic by the interface of the selected device (TDeviceInterface).
int DeviceTreeHelpTopic(int deviceInterface);

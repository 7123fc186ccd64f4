#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QRadioButton;
class TDebugger;
class TProject;

// The debugger's options on the project's " Debug" properties page: clearing the debug data after
// a reset and an upload, the two auto-skip modes, the sound on auto-skipped stops, and the desktop
// switched to on a breakpoint and on leaving it.
class TDebugOptionsPage : public QWidget {
    Q_OBJECT
public:
    TDebugOptionsPage(TProject& project, TDebugger& debugger, QWidget* parent = nullptr);

    QCheckBox* CheckClearReset = nullptr;
    QCheckBox* CheckClearUpload = nullptr;
    QCheckBox* CheckAutoSkipOut = nullptr;
    QCheckBox* CheckAutoSkip = nullptr;
    QCheckBox* CheckSoundAlert = nullptr;
    // Breakpoint (0) and Skip Breakpoint (1): " None  ", " Last desktop  ", " Layout desktop  " by
    // their choice value, and the layout box.
    std::array<std::array<QRadioButton*, 3>, 2> LayoutChoice{};
    std::array<QComboBox*, 2> LayoutBox{};

    // The desktop layout names (entry 0 is "<none>").
    std::function<QStringList()> LayoutNames;
    // The auto-skip commands of the main window run when a box differs from the project.
    std::function<void()> ToggleAutoSkipOut;
    std::function<void()> ToggleAutoSkip;

    // The controls from the project.
    void Reload();

private:
    void ChoiceClicked(int which, int choice);
    TProject& P;
    bool FLoading = false;
};

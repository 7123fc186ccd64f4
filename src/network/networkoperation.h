#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// The choices an operation makes in the frame every network operation runs in.
struct TNetworkOperation {
    QString Action;                 // the operation's own command, disabled while it runs
    bool FocusPager = false;        // bring the network manager's map page forward first
    bool RequireFRC = false;        // the coordinator must have the FRC peripheral
    bool OnlyAtCoordinator = false; // check (and refresh the flags) only for the attached coordinator
    int RuntimeError = 0;           // "Runtime error n" for an unexpected failure; 0 shows nothing
    bool OwnsProgress = false;      // the operation opens the progress dialog; the frame closes it
    bool RefreshState = true;       // with OnlyAtCoordinator: the bonded and discovered flags are read
    bool ReloadState = false;       // with the check always run: the flags are read after it
    bool SkipCheck = false;         // the body checks the coordinator itself (or never)
    // A "KRO error" after the user's Abort, with the attached coordinator managed, resets it.
    bool AbortReset = false;
    // The terminal's auto-repeat goes on while the operation runs.
    bool KeepTermRepeat = false;
    // At the end the action is enabled exactly while the device is in service mode (the command
    // shares its action with the service mode's own), not by the connection.
    bool ActionFollowsServiceMode = false;
    // The operation shows its requests' progress in the status bar's panel: its start leaves the
    // panel as it stands.
    bool KeepStatusPanel = false;
    // The end leaves the panel's last text (the status of the operation's last request) for the user.
    bool KeepStatusAtEnd = false;
    // Runs once the device is held, before the coordinator check; false ends the operation there.
    std::function<bool()> BeforeCheck;
};

// Runs one network operation: holds the device, checks the coordinator, runs the body with the
// request flags prepared, turns its failures into the user's messages, and always restores the
// device, the cursors and the status bar. False when the check refused, the body failed, or
// another network operation is running.
bool RunNetworkOperation(const TNetworkOperation& op, const std::function<void()>& body);

// True while a network operation runs; a second one does not start.
bool NetworkOperationRunning();

// The operation ended well and its progress dialog stays open, reading "OK", until the user closes
// it. The first form leaves the bar at 0 of 0 and has the window wait; the second leaves it at 0 of
// 100 and serves events itself on the operation's clock.
void FinishInDialog();
void FinishInDialogPolled();

// Waits ms on the operation's clock while the window goes on serving its events (a device that
// restarts, for example).
void PauseServingEvents(int64_t ms);

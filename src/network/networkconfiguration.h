#pragma once

#include <QString>

// The TR configuration of network devices: reading a device's configuration for the configuration
// editor, and resetting or restarting the destination of the network manager's configuration page.

// The configuration page's inputs. The *Invalid flags are the error marks the page's input checks
// set on their boxes.
struct TCfgPageInput {
    enum class TDestination { Coordinator, Node, AllNodes };
    TDestination Destination = TDestination::Coordinator;
    int NodeAddress = 0;
    bool SourceFile = false; // the editor starts from the chosen configuration file
    bool FileTyped = false;  // the chosen source is a typed file name
    bool FileInvalid = false, FileEmpty = false, NodeAddressInvalid = false, HWPIDInvalid = false;
};
// The box that refused the inputs, which the page focuses.
enum class TCfgPageField { None, File, NodeAddress, HWPID };
// Checks the page's inputs; on a refusal shows "Invalid input parameters." and names the first
// offending box.
TCfgPageField CheckCfgPageInput(const TCfgPageInput& input, bool requireFile);

// The popup's "Configure TR" for device MeshKRO.NodeAddress: reads its configuration into the
// settings' configuration record and runs the editor. False when it did not get that far.
bool ConfigureNetworkTR();
// The page's "Configure TR": with a download (coordinator or one node, no source file) as the
// popup; without one the editor starts from the source file or, for all nodes, from the
// definition's defaults (only what the user changes is uploaded).
bool ConfigureTRFromPage(const TCfgPageInput& input);
// The page's "Reset TR" and "Restart TR": the destination (0, the node, or 255 for all nodes) is
// reset or restarted through the node commands.
bool ResetFromPage(const TCfgPageInput& input);
bool RestartFromPage(const TCfgPageInput& input);

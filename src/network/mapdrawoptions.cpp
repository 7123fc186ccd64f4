/*
 * Collects the coordinator address, the module types of the settings and, when a project is open,
 * its map view choices into one options value.
 */
#include "network/mapdrawoptions.h"

#include "state/project.h"
#include "state/setupide.h"

TMapDrawOptions MapDrawOptionsOfProject(const QString& coordinatorAddress) {
    TMapDrawOptions o;
    o.CoordinatorAddress = coordinatorAddress.isEmpty() ? QStringLiteral("0") : coordinatorAddress;
    // A pointer to the settings' own list, not a copy, so the list must outlive the options.
    o.ModuleTypes = &SetupIDE.TypeModule;
    if (CurrentProject) {
        // Values above 11 are drawn as 11.
        o.ValueType = std::min<uint8_t>(CurrentProject->ORVNETMap.MapViewValueType, 11);
        o.SelectFRC = CurrentProject->ORVNETMap.SelectFRC;
        o.ProjectKROVersion = CurrentProject->Terminal.KROVersion;
    }
    return o;
}

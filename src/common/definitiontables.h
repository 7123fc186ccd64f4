#pragma once

#include "common/cfgfirm.h"
#include "common/config.h"
#include "common/kro.h"
#include "common/markers.h"
#include "common/orvaos.h"

// The tables read from the definition files, held by the settings record beside the hardware
// tables built in code.
struct TDefinitionTables {
    TKRO KRO;
    TConfig Config;
    TFirmwareTable Firmware;
    TMarkers Markers;
    TORVAOS ORVAOS;
    TOriginalOS OriginalOS;
};

#pragma once

#include <QString>

// The common application-data folder: $ORVA_DATA_DIR when set (tests set it), else the XDG data
// home. Created with mode 0700 when missing. Files holding user data are written 0600.
QString CommonAppDataPath();

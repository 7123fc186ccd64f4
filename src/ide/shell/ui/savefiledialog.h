#pragma once

#include "network/exportcommands.h"

class QWidget;

// The save dialog of the export and archive commands. The commands ask before replacing a file
// themselves, so the dialog does not.
TAskSaveFile SaveFileDialog(QWidget* parent);

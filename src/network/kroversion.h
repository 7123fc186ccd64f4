#pragma once

#include "common/kro.h"

#include <QList>

#include <cstdint>

// The project's protocol version: Terminal.KROVersion and its index Terminal.KROVersionID into the
// settings' version list, chosen in the protocol version box or read from the module.

// The version list of the settings, or the known versions where the settings hold none.
QList<TVersion> KROVersions();

// The index of the version list's entry for the major version of `version` (-1 when the list has none).
int FindKROVersionIndex(uint16_t version);

// The user chose entry `index` of the version list: the project switches to it.
void KROVersionChange(int index);

// The version box's "Get": asks the module at the programmer for its protocol version (peripheral
// enumeration, in the form with the hardware profile id first) and switches the project to it. False
// when it did not complete.
bool GetKROVersion();

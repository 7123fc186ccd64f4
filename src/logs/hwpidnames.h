#pragma once

#include <QString>

#include <cstdint>

// Manufacturer of a hardware profile id from the standard definition's makers: "-" for id 0; for
// an uncertified id (low four bits all set) "-" or the empty text; "Unknown" when not listed.
QString GetManufacturerName(uint16_t hwpid, bool dashForUncertified);

// Product of a hardware profile id: "-" for id 0, "Non-certified" for an uncertified id, else the
// maker's product name or "Unknown".
QString GetProductName(uint16_t hwpid);

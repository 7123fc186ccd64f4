#pragma once

#include <QString>

#include <cstdint>

// The maker entry's key of a hardware profile id; -1 when the maker is not listed.
int32_t GetManufacturerKey(uint16_t hwpid);

// Manufacturer of a hardware profile id from the standard definition's makers: "-" for id 0; for
// an uncertified id (low four bits all set) "-" or the empty text; "Unknown" when not listed.
QString GetManufacturerName(uint16_t hwpid, bool dashForUncertified);

// Product of a hardware profile id: "-" for id 0, "Non-certified" for an uncertified id, else the
// maker's product name or "Unknown".
QString GetProductName(uint16_t hwpid);

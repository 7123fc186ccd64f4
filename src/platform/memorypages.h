#pragma once

#include <cstddef>

// Makes the memory pages of [begin, begin + size) present and writable at once, as a first write to
// each of them would one by one, without changing what they hold. Only the pages that lie wholly
// inside the range are touched. False where the system cannot do it (each page then comes at its
// first write, as without this call).
bool PopulateWritablePages(const void* begin, std::size_t size);

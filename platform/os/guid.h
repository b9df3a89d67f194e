// New globally unique identifiers (random, version 4). Safe to call from any thread.
#pragma once

#include <cstdint>

namespace platform {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};

// Fills guid from the system's random source; false when no randomness was available.
bool NewGuid(Guid& guid);

}  // namespace platform

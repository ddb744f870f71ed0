// The Statistics and Other info tables, one row per present player.
#pragma once
#include <cstdint>

#include "analysis/scan.h"

namespace tikvor {

void printStatisticsReport(const ScanResult& result, const PresenceFlags& presence,
                           std::uint32_t playerCount, std::uint32_t totalTics);

}  // namespace tikvor

#include "analysis/statistics_report.h"

namespace tikvor {

void printStatisticsReport(const ScanResult&, const PresenceFlags&, std::uint32_t, std::uint32_t) {}

}  // namespace tikvor

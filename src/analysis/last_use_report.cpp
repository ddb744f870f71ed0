#include "analysis/last_use_report.h"

namespace tikvor {

void printLastUseReport(const ScanResult&, const PresenceFlags&) {}

}  // namespace tikvor

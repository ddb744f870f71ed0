// The line that names the player, gametic and time of the last use action.
#pragma once
#include "analysis/scan.h"

namespace tikvor {

void printLastUseReport(const ScanResult& result, const PresenceFlags& presence);

}  // namespace tikvor

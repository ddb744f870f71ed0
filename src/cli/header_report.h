// The report every run prints once the demo has passed its checks: the name,
// the header's fields in words, the players present and the length.
#pragma once
#include <string>

#include "demo/open_demo.h"

namespace tikvor {

// Prints the report from the demo's name, header and figures. With no player
// present the length line says so.
void printHeaderReport(const OpenDemo& demo);

// The same report as text, line ends included.
std::string headerReportText(const OpenDemo& demo);

// Its lines on what follows the end marker; empty when nothing does.
std::string footerReportText(const Footer& footer);

}  // namespace tikvor

// The report every run prints once the demo has passed its checks: the name,
// the header's fields in words, the players present and the length.
#pragma once
#include <string>

#include "demo/open_demo.h"

namespace tikvor {

// The header's fields in the report's words: "1.9", "2.21"; the skill's
// name or "Unknown"; the rules' name or "Unknown (N)".
std::string versionText(const DemoHeader& header);
const char* skillName(const DemoHeader& header);
std::string rulesText(const DemoHeader& header);

// Prints the report from the demo's name, header and figures. With no player
// present the length line says so.
void printHeaderReport(const OpenDemo& demo);

// The same report as text, line ends included.
std::string headerReportText(const OpenDemo& demo);

// Its lines on what follows the end marker; empty when nothing does.
std::string footerReportText(const Footer& footer);

}  // namespace tikvor

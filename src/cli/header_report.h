// The report every run prints once the demo has passed its checks: the name,
// the header's fields in words, the players present and the length.
#pragma once
#include <string>
#include <vector>

#include "demo/open_demo.h"

namespace tikvor {

// The header's fields in the report's words: "1.9", "2.21"; the skill's
// name or "Unknown"; the rules' name or "Unknown (N)".
std::string versionText(const DemoHeader& header);
const char* skillName(const DemoHeader& header);
std::string rulesText(const DemoHeader& header);

// One line of the report: its field's name and what follows the colon.
// A line not `shown` is left out of the report (a classic layout's sizes, a
// compatibility level or footer of none) but has its value for a comparison.
struct ReportLine {
    const char* key;
    std::string value;
    bool shown = true;
};

// Every line of the report, in its order, those left out included.
std::vector<ReportLine> headerReportLines(const OpenDemo& demo);

// A line as the report prints it: the name in a column of 16, ": ", the value.
std::string reportLineText(const char* key, const std::string& value);

// Prints the report from the demo's name, header and figures. With no player
// present the length line says so.
void printHeaderReport(const OpenDemo& demo);

// The same report as text, line ends included.
std::string headerReportText(const OpenDemo& demo);

// Its lines on what follows the end marker; empty when nothing does.
std::string footerReportText(const Footer& footer);

}  // namespace tikvor

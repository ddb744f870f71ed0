// The step of -svg: the picture of the demo's inputs over time, drawn from
// what the scan gathered (or, with -diff, what the comparison gathered of
// two demos) and written to its file once the reports are out.
#pragma once
#include <string>

#include "analysis/scan.h"
#include "analysis/timeline.h"
#include "demo/open_demo.h"
#include "demo/outcome.h"
#include "picture/picture_title.h"

namespace tikvor {

// What the picture's title line tells of the demo: its name, version, the
// engine its footer names, skill, episode and map (the picture adds the
// players and the length).
PictureTitle pictureTitle(const OpenDemo& demo);

// The checks on the picture's target `path` (shown as `name`) before any
// demo is read for it: refuses the file that `demo` is, and what
// checkDemoTarget (write/temporary_demo.h) refuses.
Outcome checkPictureTarget(const std::string& path, const std::string& name, const OpenDemo& demo);

// Writes the document `svg` to `path` (shown as `name`) with SIGINT,
// SIGTERM and SIGHUP noted meanwhile; prints "Done!" when `done`.
Outcome drawPicture(const std::string& svg, const std::string& path, const std::string& name, bool done = true);

// Writes the picture of `demo` to `path` (shown as `name`) with
// SIGINT, SIGTERM and SIGHUP noted meanwhile, and prints "Done!".
Outcome drawDemoPicture(const OpenDemo& demo, const ScanResult& scan, const Timeline& timeline,
                        const std::string& path, const std::string& name);

}  // namespace tikvor

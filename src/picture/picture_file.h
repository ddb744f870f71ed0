// A picture put in its file the way the tool writes every new file
// (write/temporary_demo.h): into a temporary file beside the target, flushed
// and renamed over it once whole, an existing target held against other
// runs meanwhile and keeping its permission bits; on any failure the
// temporary file is removed and the target is as it was. A target that is
// no regular file (a device such as /dev/null) is written directly. Needs
// no terminal: the page of the browser writes its picture through it too.
#pragma once
#include <string>

#include "demo/outcome.h"
#include "write/temporary_demo.h"

namespace tikvor {

// The refusals' words for the files.
inline constexpr DemoWords PICTURE_WORDS{"no picture was written", "the picture", "the target is unchanged",
                                         "the picture"};

// Puts the document `svg` into the file `path`, shown in messages as
// `name`. The caller holds an InterruptionGuard (write/interruption.h) for
// it, and has refused a target that is a demo it reads.
Outcome writePicture(const std::string& svg, const std::string& path, const std::string& name);

}  // namespace tikvor

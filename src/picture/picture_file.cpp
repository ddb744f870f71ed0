#include "picture/picture_file.h"

#include "write/block_target.h"
#include "write/edit_refusal.h"
#include "write/temporary_demo.h"

namespace tikvor {

Outcome writePicture(const std::string& svg, const std::string& path, const std::string& name) {
    TemporaryDemo output;
    if (Outcome opened = openDemoTarget(output, path, name, PICTURE_WORDS); opened.refused) return opened;
    if (!writeBlock(output.target, reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()) ||
        !drainBlockTarget(output.target)) {
        // Bytes that went into a device or a pipe written directly stay
        // there: the refusal says how many.
        const std::string aftermath = targetAftermath(output, PICTURE_WORDS.aftermath);
        discardTemporaryDemo(output);
        return writeFailure(output.target, aftermath.c_str());
    }
    return commitTemporaryDemo(output);
}

}  // namespace tikvor

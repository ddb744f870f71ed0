#include "demo/open_demo.h"

namespace tikvor {

void workOutFigures(OpenDemo& demo) {
    demo.presence = presenceFlags(demo.header);
    demo.playerCount = countPlayers(demo.presence);
    demo.totalTics = demo.playerCount == 0 ? 0 : countTotalTics(demo.fileSize, demo.playerCount);
}

void closeDemo(OpenDemo& demo) {
    if (demo.file != nullptr) std::fclose(demo.file);
    demo.file = nullptr;
}

}  // namespace tikvor

#include "cli/picture_run.h"

#include "cli/header_report.h"
#include "demo/report_text.h"
#include "picture/picture_file.h"
#include "picture/time_axis.h"
#include "write/interruption.h"

namespace tikvor {

namespace {

const char* const SEPARATOR = "  \xC2\xB7  ";  // a middle dot between spaces

}  // namespace

std::string pictureTitle(const OpenDemo& demo) {
    const DemoHeader& h = demo.header;
    std::string title = demo.name + SEPARATOR + "version " + versionText(h);
    if (!demo.footer.recordedWith.empty()) title += SEPARATOR + demo.footer.recordedWith;
    appendFormatted(title, "%sskill %d = %s%sepisode %d, map %d%s", SEPARATOR, h.skill + 1, skillName(h), SEPARATOR,
                    h.episode, h.map, SEPARATOR);
    const char* between = "";
    for (int p = 0; p < MAX_PLAYERS; ++p) {
        if (demo.presence[p] == 0) continue;
        title += between + colourName(static_cast<std::uint16_t>(p));
        between = ", ";
    }
    appendFormatted(title, "%s%s (%lu gametics)", SEPARATOR, preciseClockText(demo.totalTics).c_str(),
                    static_cast<unsigned long>(demo.totalTics));
    return title;
}

Outcome drawDemoPicture(const OpenDemo& demo, const ScanResult& scan, const Timeline& timeline,
                        const std::string& path, const std::string& name) {
    TimelinePicture picture;
    picture.title = pictureTitle(demo);
    picture.totalTics = demo.totalTics;
    for (std::uint16_t position = 0; position < demo.playerCount; ++position)
        picture.players.push_back(playerAtPosition(demo.presence, position));
    picture.timeline = &timeline;
    picture.lastUseTic = scan.lastUseTic;
    picture.lastUsePosition = scan.lastUsePosition;
    Outcome outcome;
    {
        InterruptionGuard guard;
        outcome = writeTimelinePicture(picture, path, name);
    }
    if (outcome.refused) return outcome;
    reportf("Done!\n");
    return proceed();
}

}  // namespace tikvor

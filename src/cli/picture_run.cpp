#include "cli/picture_run.h"

#include "cli/header_report.h"
#include "demo/report_text.h"
#include "picture/picture_file.h"
#include "picture/timeline_picture.h"
#include "write/file_replace.h"
#include "write/interruption.h"

namespace tikvor {

PictureTitle pictureTitle(const OpenDemo& demo) {
    const DemoHeader& h = demo.header;
    PictureTitle title;
    title.demoName = demo.name;
    title.version = "version " + versionText(h);
    title.engine = demo.footer.recordedWith;
    appendFormatted(title.skill, "skill %d = %s", h.skill + 1, skillName(h));
    appendFormatted(title.map, "episode %d, map %d", h.episode, h.map);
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
    return drawPicture(drawTimeline(picture), path, name);
}

Outcome checkPictureTarget(const std::string& path, const std::string& name, const OpenDemo& demo) {
    const FileIdentity read = demo.file != nullptr ? identifyStream(demo.file) : identifyDescriptor(demo.fd);
    if (sameFile(identifyTarget(path), read))
        return refuse("Error: \"%s\" is the LMP itself; draw the picture into another file\n", name.c_str());
    return checkDemoTarget(path, name, PICTURE_WORDS);
}

Outcome drawPicture(const std::string& svg, const std::string& path, const std::string& name, bool done) {
    Outcome outcome;
    {
        InterruptionGuard guard;
        outcome = writePicture(svg, path, name);
    }
    if (outcome.refused) return outcome;
    if (done) reportf("Done!\n");
    return proceed();
}

}  // namespace tikvor

#include "edit/temporary_demo.h"

#include <cstdio>

#include "edit/edit_refusal.h"
#include "edit/interruption.h"

namespace tikvor {

Outcome lockForEdit(EditLock& lock, std::FILE* file, const std::string& path, const std::string& name,
                    const char* aftermath) {
    switch (lock.take(file, path)) {
    case LockStatus::Busy:
        return refuse("Error: \"%s\" is being edited by another run; %s\n", name.c_str(), aftermath);
    case LockStatus::Moved:
        return refuse("Error: \"%s\" was replaced by another run while this one read it; %s\n", name.c_str(),
                      aftermath);
    default:
        return proceed();
    }
}

Outcome createTemporaryDemo(TemporaryDemo& demo, const std::string& path, const std::string& name,
                            std::optional<std::uint32_t> mode, const DemoWords& words) {
    demo.path = path;
    demo.name = name;
    demo.words = &words;
    FileError error;
    demo.target.file = createTemporaryFile(path, mode, demo.temporaryPath, error);
    if (demo.target.file == nullptr)
        return refuse("Error: can't create a temporary file beside \"%s\" (%s); %s\n", name.c_str(), error.text(),
                      words.aftermath);
    demo.target.name = demo.temporaryPath;
    demo.written = identifyStream(demo.target.file);
    demo.replaces = true;
    return proceed();
}

Outcome openDemoTarget(TemporaryDemo& demo, const std::string& path, const std::string& name,
                       const DemoWords& words) {
    demo.path = path;
    demo.name = name;
    demo.words = &words;
    const FileIdentity reached = identifyTarget(path);
    std::optional<std::uint32_t> mode;
    if (reached.exists) {
        FileError error;
        std::FILE* existing = openForWriting(path, error);
        if (existing == nullptr && interruptionSignal() != 0) return interruptedRun(words.aftermath);
        if (existing == nullptr) return refuse("Error: can't open \"%s\"!\n", name.c_str());
        if (!reached.regular) {
            demo.target.file = existing;
            demo.target.name = name;
            demo.temporaryPath = path;
            demo.written = identifyStream(existing);
            return proceed();
        }
        Outcome locked = lockForEdit(demo.lock, existing, path, name, words.aftermath);
        mode = permissionBits(existing);
        std::fclose(existing);
        if (locked.refused) return locked;
        Outcome created = createTemporaryDemo(demo, path, name, mode, words);
        demo.target.name = name;
        return created;
    }
    if (Outcome created = createTemporaryDemo(demo, path, name, mode, words); created.refused)
        return refuse("Error: can't open \"%s\"!\n", name.c_str());
    demo.target.name = name;
    return proceed();
}

void discardTemporaryDemo(TemporaryDemo& demo) {
    if (demo.target.file != nullptr) std::fclose(demo.target.file);
    demo.target.file = nullptr;
    removeWrittenFile(demo.temporaryPath, demo.written);
}

Outcome commitTemporaryDemo(TemporaryDemo& demo) {
    const bool flushed = !demo.replaces || flushBlockTarget(demo.target);
    const bool closed = flushed && closeBlockTarget(demo.target);
    if (!closed || interruptionSignal() != 0) {
        discardTemporaryDemo(demo);
        return writeFailure(demo.target, demo.words->aftermath);
    }
    if (!demo.replaces) return proceed();
    FileError failed = replaceFile(demo.temporaryPath, demo.path);
    if (failed.failed() && interruptionSignal() != 0) {
        discardTemporaryDemo(demo);
        return interruptedRun(demo.words->aftermath);
    }
    if (failed.failed())
        return refuse("Error: could not put %s in the place of \"%s\" (%s); %s and %s was kept as \"%s\"\n",
                      demo.words->newDemo, demo.name.c_str(), failed.text(), demo.words->kept, demo.words->keptDemo,
                      demo.temporaryPath.c_str());
    return proceed();
}

}  // namespace tikvor

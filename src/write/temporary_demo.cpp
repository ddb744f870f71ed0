#include "write/temporary_demo.h"

#include <cstdio>
#include <utility>

#include "write/edit_refusal.h"
#include "write/interruption.h"

namespace tikvor {

namespace {

Outcome cannotOpen(const std::string& name, const FileError& error, const DemoWords& words) {
    return refuse("Error: can't open \"%s\" for writing (%s); %s\n", name.c_str(), error.text(), words.aftermath);
}

// Creates the temporary file for `demo.path`; its writer is named as the
// file created.
FileError createFile(TemporaryDemo& demo, std::optional<std::uint32_t> mode) {
    FileError error;
    demo.target.file = createTemporaryFile(demo.path, mode, demo.temporaryPath, error);
    if (demo.target.file == nullptr) return error;
    demo.target.name = demo.temporaryPath;
    demo.written = identifyStream(demo.target.file);
    demo.replaces = true;
    return {};
}

}  // namespace

Outcome lockForEdit(EditLock& lock, std::FILE* file, const std::string& path, const std::string& name,
                    const char* aftermath, LockKind kind) {
    switch (lock.take(file, path, kind)) {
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
    demo.path = followLinks(path);
    demo.name = name;
    demo.words = &words;
    if (FileError error = createFile(demo, mode); error.failed())
        return refuse("Error: can't create a temporary file beside \"%s\" (%s); %s\n", name.c_str(), error.text(),
                      words.aftermath);
    return proceed();
}

Outcome checkDemoTarget(const std::string& path, const std::string& name, const DemoWords& words) {
    // An empty name names no file; the temporary file would be made in the
    // current directory all the same, and left there when the rename fails.
    if (path.empty()) return refuse("Error: the name of the new file is empty; %s\n", words.aftermath);
    if (FileError error = checkTargetName(path); error.failed()) return cannotOpen(name, error, words);
    // A link that leads to no file: writing through it would create one
    // where it points, which nothing asked for.
    if (!identifyTarget(path).exists && identifyName(path).link)
        return refuse("Error: \"%s\" is a symbolic link that leads to no file; %s\n", name.c_str(), words.aftermath);
    if (const int stream = standardStreamAt(path); stream != 0)
        return refuse("Error: \"%s\" is the run's standard %s; %s\n", name.c_str(), stream == 1 ? "output" : "error",
                      words.aftermath);
    return proceed();
}

Outcome openDemoTarget(TemporaryDemo& demo, const std::string& path, const std::string& name,
                       const DemoWords& words) {
    demo.name = name;
    demo.words = &words;
    if (Outcome checked = checkDemoTarget(path, name, words); checked.refused) return checked;
    const FileIdentity reached = identifyTarget(path);
    // A regular file is replaced where it lies, a link to it kept; anything
    // else is opened by the name as typed.
    demo.path = reached.exists && !reached.regular ? path : followLinks(path);
    std::optional<std::uint32_t> mode;
    if (reached.exists) {
        // The open of a FIFO waits for its reader: an interruption noted
        // before it would wait with it.
        if (interruptionSignal() != 0) return interruptedRun(words.aftermath);
        FileError error;
        std::FILE* existing = openForWriting(demo.path, error);
        if (existing == nullptr && interruptionSignal() != 0) return interruptedRun(words.aftermath);
        if (existing == nullptr) return cannotOpen(name, error, words);
        if (!reached.regular) {
            demo.target.file = existing;
            demo.target.name = name;
            demo.temporaryPath = demo.path;
            demo.written = identifyStream(existing);
            return proceed();
        }
        Outcome locked = lockForEdit(demo.lock, existing, demo.path, name, words.aftermath);
        mode = permissionBits(existing);
        std::fclose(existing);
        if (locked.refused) return locked;
        Outcome created = createTemporaryDemo(demo, demo.path, name, mode, words);
        demo.target.name = name;
        return created;
    }
    if (FileError error = createFile(demo, mode); error.failed()) return cannotOpen(name, error, words);
    demo.target.name = name;
    return proceed();
}

Outcome holdUntilWhole(TemporaryDemo& demo) {
    if (demo.replaces || demo.target.file == nullptr || canSeek(demo.target.file)) return proceed();
    BlockTarget spool;
    FileError error;
    spool.file = createSpoolFile(spool.name, error);
    if (spool.file == nullptr)
        return refuse("Error: can't create a temporary file in \"%s\" for \"%s\" (%s); %s\n", spool.name.c_str(),
                      demo.name.c_str(), error.text(), demo.words->aftermath);
    demo.held = std::move(demo.target);
    demo.target = std::move(spool);
    return proceed();
}

TemporaryDemo::~TemporaryDemo() {
    if (target.file != nullptr || held.file != nullptr) discardTemporaryDemo(*this);
}

void discardTemporaryDemo(TemporaryDemo& demo) {
    if (demo.target.file != nullptr) std::fclose(demo.target.file);
    demo.target.file = nullptr;
    if (demo.held.file != nullptr) std::fclose(demo.held.file);
    demo.held.file = nullptr;
    removeWrittenFile(demo.temporaryPath, demo.written);
}

std::string targetAftermath(const TemporaryDemo& demo, const char* aftermath) {
    if (demo.replaces || demo.target.delivered == 0) return aftermath;
    std::string text;
    appendFormatted(text, "only the first %llu bytes of %s went into \"%s\"",
                    static_cast<unsigned long long>(demo.target.delivered), demo.words->newDemo, demo.name.c_str());
    return text;
}

namespace {

// The demo made whole in the temporary file of holdUntilWhole, written into
// the target held, which becomes the writer again; the temporary file is
// closed, and so gone. A failed write or read of the temporary file is
// refused naming it; a failed write into the target is left to the commit.
Outcome sendHeldDemo(TemporaryDemo& demo) {
    BlockTarget spool = std::move(demo.target);
    demo.target = std::move(demo.held);
    demo.held = BlockTarget{};
    Outcome sent;
    if (!drainBlockTarget(spool)) sent = writeFailure(spool, demo.words->aftermath);
    BlockReader reader = makeBlockReader(spool.file, spool.name, 0);
    while (!sent.refused) {
        const std::size_t have = fillReader(reader);
        if (reader.error != 0)
            sent = refuse("Error: could not read \"%s\" (%s); %s\n", spool.name.c_str(), FileError{reader.error}.text(),
                          targetAftermath(demo, demo.words->aftermath).c_str());
        if (have == 0 || sent.refused || !writeBlock(demo.target, readerData(reader), have)) break;
        skipBytes(reader, have);
    }
    std::fclose(spool.file);
    return sent;
}

}  // namespace

Outcome commitTemporaryDemo(TemporaryDemo& demo) {
    if (demo.held.file != nullptr) {
        if (Outcome sent = sendHeldDemo(demo); sent.refused) {
            discardTemporaryDemo(demo);
            return sent;
        }
    }
    const bool flushed = !demo.replaces || flushBlockTarget(demo.target);
    const bool closed = flushed && closeBlockTarget(demo.target);
    if (!closed || interruptionSignal() != 0) {
        discardTemporaryDemo(demo);
        return writeFailure(demo.target, targetAftermath(demo, demo.words->aftermath).c_str());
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

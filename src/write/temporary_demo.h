// A new demo's life from its creation to its place: written into a
// temporary file beside its target (in the target's directory, under a name
// no other run uses) through a BlockTarget, flushed to the disk, then put in
// the target's place by one rename, so that the target's name holds the old
// file or the whole new one at every moment. A demo that is not finished is
// removed again; one whose rename fails is kept under its temporary name,
// and the refusal says so. A target that is there is held against other
// runs' edits (EditLock) until the new demo has taken its place.
//
// Every edit that writes a demo goes through it: the cut, the pause removal
// and the append for the demo they replace, the copy for its output; and
// anything that makes a demo from no demo at all, since creating one needs
// only the target's name and the permission bits to give it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "demo/outcome.h"
#include "write/block_target.h"
#include "write/file_replace.h"

namespace tikvor {

// What the refusals say of the files, for the kind of demo written.
struct DemoWords {
    const char* aftermath;  // any refusal: "the LMP is unchanged"
    const char* newDemo;    // "could not put the edited LMP in the place of ...", "... bytes of the copy went into"
    const char* kept;       // "...; the LMP is unchanged and the edited one was kept as ..."
    const char* keptDemo;
};

// A demo edited into its own place.
inline constexpr DemoWords EDITED_LMP{"the LMP is unchanged", "the edited LMP", "the LMP is unchanged",
                                      "the edited one"};
// A demo written over another file, or as a new one.
inline constexpr DemoWords NEW_OUTPUT{"no copy was made", "the copy", "the output is unchanged", "the copy"};

struct TemporaryDemo {
    BlockTarget target;         // the writer; its name is the one write failures show
    std::string path;           // the target, as the rename will name it
    std::string name;           // the target's name in messages
    std::string temporaryPath;  // the file written: the temporary file, or `path` for a device
    FileIdentity written;       // that file, removed again when the demo is not finished
    EditLock lock;              // held on a target that is there, by openDemoTarget
    bool replaces = false;      // written into a temporary file, renamed at the end
    const DemoWords* words = &EDITED_LMP;
    // A target that cannot seek, held by holdUntilWhole while `target`
    // writes the unnamed temporary file that the demo is made in; its file
    // is null while none is held.
    BlockTarget held;

    TemporaryDemo() = default;
    TemporaryDemo(const TemporaryDemo&) = delete;
    TemporaryDemo& operator=(const TemporaryDemo&) = delete;
    // A demo neither committed nor discarded is discarded: memory that ran
    // short (std::bad_alloc) ends the run past every refusal of the edit.
    ~TemporaryDemo();
};

// Takes `lock` on the file open as `file` at `path` (shown as `name`) for
// an edit that will change or replace it (or, Shared, copy from it);
// refuses, saying `aftermath`, when another run holds it or has replaced it
// since this run opened it.
Outcome lockForEdit(EditLock& lock, std::FILE* file, const std::string& path, const std::string& name,
                    const char* aftermath, LockKind kind = LockKind::Exclusive);

// Creates the temporary file beside the file `path` leads to (followLinks:
// a symbolic link stays, the file it leads to is replaced), shown as
// `name`, with the permission bits `mode` or, without them, those a new
// file gets. Its writer
// is named as the temporary file. The caller holds the target's lock, when
// there is one. On refusal nothing is left.
Outcome createTemporaryDemo(TemporaryDemo& demo, const std::string& path, const std::string& name,
                            std::optional<std::uint32_t> mode, const DemoWords& words);

// The checks on a target that need its name alone, made by openDemoTarget
// and, before the work whose result it will take (a scan), by any step
// that writes one: refuses an empty name, a name the file system cannot
// take or links that lead on and on (checkTargetName), a symbolic link that
// leads to no file, and the run's own standard output or error (a file or
// a pipe), which the report or the progress line goes to: a new file
// there would take its place, or run through it.
Outcome checkDemoTarget(const std::string& path, const std::string& name, const DemoWords& words);

// Opens the target for a demo written whole from elsewhere (the output of a
// copy): an existing regular file is held with the lock and its permission
// bits are given to the temporary file created beside it; a new one gets
// those of any new file; a target that is there and is no regular file (a
// device such as /dev/null), which no rename may replace, is written
// directly. A symbolic link to a regular file stays, and the file it leads
// to is replaced. The writer is named as the target. Refuses, before
// anything is made, what checkDemoTarget refuses, and a target that is
// there and cannot be written or is held by another run.
Outcome openDemoTarget(TemporaryDemo& demo, const std::string& path, const std::string& name,
                       const DemoWords& words);

// For a target that openDemoTarget opened to be written directly and that
// cannot seek (a pipe, a FIFO, a terminal): the demo is made in an unnamed
// temporary file instead (createSpoolFile), where bytes may be written
// back at an offset (the stored figures), and goes into the target whole
// when committed; a demo that is not finished leaves nothing there. For
// any other target does nothing. Called before anything is written.
Outcome holdUntilWhole(TemporaryDemo& demo);

// Closes the writer and removes what was written; the caller says why.
void discardTemporaryDemo(TemporaryDemo& demo);

// What a refusal says became of the files: `aftermath`, unless bytes of the
// new demo have gone into a target written directly (a pipe, a device),
// where nothing takes them back: then how many went there.
std::string targetAftermath(const TemporaryDemo& demo, const char* aftermath);

// Flushes and closes the new demo and puts it in its target's place by one
// rename (or, held by holdUntilWhole, writes it into its target). When it
// cannot be flushed or closed, or an interruption has come, it is removed
// and the refusal says so; when the rename fails, the target is as it was
// and the new demo is kept under its temporary name.
Outcome commitTemporaryDemo(TemporaryDemo& demo);

}  // namespace tikvor

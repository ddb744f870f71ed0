// What the edit tests check after a run: the lines an edit printed and every
// file left in the scratch directory.
#pragma once
#include <map>
#include <string>

#include "support/scratch_dir.h"

namespace tikvor::test {

using Files = std::map<std::string, Bytes>;

// The output after the last announcement line ("--- ..."): what the edits
// and the view change printed, or the refusal.
std::string editOutput(const std::string& out);

void writeFiles(const ScratchDir& dir, const Files& files);

// Expects the directory to hold exactly `files`, byte for byte.
void expectFiles(const ScratchDir& dir, const Files& files);

// For a run in a child: drops root to the unprivileged user 65534, so that a
// file mode (a read-only demo, a directory closed to writing) counts; any
// other user is left as it is, since modes already hold for it.
void dropPrivileges();

}  // namespace tikvor::test

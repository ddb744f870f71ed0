#include "edit/view_change.h"

#include <cerrno>
#include <cstdio>

#include "write/edit_refusal.h"
#include "write/file_replace.h"
#include "write/interruption.h"

namespace tikvor {

void printViewChange(std::int16_t newView) {
    if (newView == NO_VIEW_CHANGE) return;
    std::printf("Changed view to Player %d's\n", static_cast<int>(static_cast<std::int16_t>(newView + 1)));
}

Outcome changeView(OpenDemo& demo, std::int16_t newView) {
    closeDemo(demo);
    if (newView == NO_VIEW_CHANGE) return proceed();
    if (interruptionSignal() != 0) return interruptedRun("the LMP's view was not changed");
    FileError error;
    std::FILE* file = openForUpdate(demo.path, error);
    if (file == nullptr) return demoNotWritable(demo.name, error);
    // One byte over one byte: a write either happens whole or not at all.
    errno = 0;
    bool written = fseeko(file, static_cast<off_t>(demo.layout.viewOffset), SEEK_SET) == 0 &&
                   std::fputc(newView & 0xFF, file) != EOF;
    if (!written) error = lastFileError();
    errno = 0;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = lastFileError();
    }
    if (!written)
        return refuse("Error: could not write \"%s\" (%s); its view was not changed\n", demo.name.c_str(),
                      error.text());
    printViewChange(newView);
    return proceed();
}

}  // namespace tikvor

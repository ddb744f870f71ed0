#include "write/edit_refusal.h"

#include "write/interruption.h"

namespace tikvor {

Outcome interruptedRun(const char* aftermath) {
    Outcome outcome = refuse("Error: interrupted by %s; %s\n", signalName(interruptionSignal()), aftermath);
    outcome.signal = interruptionSignal();
    return outcome;
}

Outcome writeFailure(const BlockTarget& target, const char* aftermath) {
    if (interruptionSignal() != 0) return interruptedRun(aftermath);
    return refuse("Error: could not write \"%s\" (%s); %s\n", target.name.c_str(), target.error.text(), aftermath);
}

Outcome demoNotWritable(const std::string& name, const FileError& error) {
    return refuse("Error: can't open \"%s\" for writing (%s); it is left unchanged\n", name.c_str(), error.text());
}

}  // namespace tikvor

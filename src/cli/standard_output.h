// Standard output as the run prints it: bytes unchanged, so that "\n" ends a
// line on every platform and a report redirected to a file is the same file.
#pragma once

namespace tikvor {

// Puts standard output, and standard error (where -dump refuses), in binary
// mode where the C library would otherwise turn "\n" into "\r\n" (Windows);
// elsewhere does nothing. Called by main before anything is printed.
void useBinaryStandardOutput();

// The same for standard input, which -compile reads as its text: its bytes
// as they come, line ends included.
void useBinaryStandardInput();

}  // namespace tikvor

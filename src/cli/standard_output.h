// Standard output as the run prints it: bytes unchanged, so that "\n" ends a
// line on every platform and a report redirected to a file is the same file;
// and checked at the end, so that a report that could not be written is
// never taken for one that was.
#pragma once

namespace tikvor {

// Puts standard output, and standard error (where -dump refuses), in binary
// mode where the C library would otherwise turn "\n" into "\r\n" (Windows);
// elsewhere does nothing. Called by main before anything is printed.
void useBinaryStandardOutput();

// The same for standard input, which -compile reads as its text: its bytes
// as they come, line ends included.
void useBinaryStandardInput();

// Opens the null device on each of standard input, output and error that
// the run was started without (closed, as `>&-` leaves it), the wrong way
// round: reading or writing it then fails as on a closed stream (EBADF),
// and no file the run opens takes its number, so that nothing printed ever
// goes into a demo. Called by main before anything is opened. Windows:
// does nothing.
void holdStandardStreams();

// Flushes standard output and checks that everything printed on it was
// written: when not, says so in one line on standard error ("Error: could
// not write the report (No space left on device)", without the reason when
// an earlier flush took it) and returns 1; else returns `status`. A write
// into a pipe that nobody reads ends the process by SIGPIPE before, as it
// ends other tools.
int checkReportWritten(int status);

}  // namespace tikvor

// Runs that fail part way or meet a hostile directory: every one ends with
// an "Error: " message and exit status 1, and leaves the demo as it was.
#include <gtest/gtest.h>

// The line that vsdiag-run adds when the command fails: GNU form, so that
// the filter rewrites it and counts it like any compiler's error.
#ifndef VSDIAG_FAILURE_LINE_H_
#define VSDIAG_FAILURE_LINE_H_

#include <string>
#include <string_view>

/// The command's text as the added line shows it: control characters as
/// blanks, so that it stays one line, and no text that could form a marker
/// of its own (a blank after a colon is left out; a text that begins with
/// "warning:" or "error:" is put in double quotes).
std::string shown_command(std::string_view text);

/// The added line, "vsdiag-run:1: error: " `what` and a line feed.
std::string failure_line(std::string_view what);

#endif  // VSDIAG_FAILURE_LINE_H_

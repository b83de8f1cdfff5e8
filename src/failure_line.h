// The line that vsdiag-run adds when the command fails: in the form of a
// GNU program's own error ("gcc: error: ..."), which names no file, so that
// no consumer lists it at a file and vsdiag's rule never rewrites it.
#ifndef VSDIAG_FAILURE_LINE_H_
#define VSDIAG_FAILURE_LINE_H_

#include <string>
#include <string_view>

/// The command's text as the added line shows it: control characters as
/// blanks, so that it stays one line.
std::string shown_command(std::string_view text);

/// The added line: "vsdiag-run: error: " `what` and `line_end`.
std::string failure_line(std::string_view what, std::string_view line_end);

#endif  // VSDIAG_FAILURE_LINE_H_
